// Formatting throughput, in MB/s of input, of a large local event log (16-byte
// records, with the share/defs definition files and event table loaded) and
// of an error log, measured side by side with xxd on the same file. The goal
// is to be at least as fast as xxd; the "vs_xxd" counter is the ratio, both
// measured in CPU time (user + system) of the work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TextFiles.h"
#include "decoding/TovFormatLog.h"
#include "framework/TovBytes.h"

namespace {

std::string Scratch() {
  static const support::ScratchDir dir("pelix-bench-format");
  return dir.Path().empty() ? std::string("/tmp") : dir.Path();
}

std::string Defs() { return std::string(PELIX_SOURCE_DIR) + "/share/defs"; }

using support::WriteBytes;

// A local event log mixing events that use templates and built-in renderings.
const std::string& EventLog() {
  static const std::string path = [] {
    constexpr size_t kRecords = 1 << 20;  // 16 MiB
    std::vector<uint8_t> img(kRecords * 16);
    std::mt19937 rng(7);
    static const uint8_t kEvents[][2] = {{0x02, 0x01}, {0x03, 0x01}, {0x03, 0x02}, {0x01, 0x01},
                                         {0x04, 0x01}, {0x07, 0x01}, {0x08, 0x01}, {0x0A, 0x02},
                                         {0x0C, 0x01}, {0x0C, 0x02}, {0x0D, 0x01}, {0x06, 0x02}};
    for (size_t i = 0; i < kRecords; ++i) {
      uint8_t* r = &img[i * 16];
      const auto& e = kEvents[rng() % (sizeof kEvents / sizeof kEvents[0])];
      r[0] = e[0];
      r[1] = e[1];
      for (int k = 2; k < 12; ++k) r[k] = static_cast<uint8_t>(rng() & 0x0F);
      PutBe32(r + 12, static_cast<uint32_t>(i * 37));
    }
    const std::string p = Scratch() + "/events.bin";
    WriteBytes(p, img);
    return p;
  }();
  return path;
}

const std::string& ErrorLog() {
  static const std::string path = [] {
    constexpr size_t kEntries = 1 << 19;  // 16 MiB
    std::vector<uint8_t> img(kEntries * 32);
    std::mt19937 rng(11);
    static const uint16_t kHec[] = {0x3810, 0x3820, 0x4101, 0x5001, 0x1234};
    for (size_t i = 0; i < kEntries; ++i) {
      uint8_t* e = &img[i * 32];
      for (int k = 0; k < 32; ++k) e[k] = static_cast<uint8_t>(rng());
      e[0] = static_cast<uint8_t>(0x80 | (e[0] & 0x3F));
      PutBe16(e + 19, kHec[rng() % 5]);
      e[25] = static_cast<uint8_t>(rng() % 16);
    }
    const std::string p = Scratch() + "/errors.bin";
    WriteBytes(p, img);
    return p;
  }();
  return path;
}

size_t FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

double ChildCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Best of three xxd runs on the file, in MB/s of CPU time (user + system),
// writing its output to a file as the formatter does. CPU time rather than
// wall time keeps the comparison fair on a shared, loaded machine.
double XxdRate(const std::string& path) {
  static std::map<std::string, double> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  const std::string cmd = "xxd '" + path + "' > '" + Scratch() + "/xxd.out'";
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const double c0 = ChildCpuSeconds();
    if (std::system(cmd.c_str()) != 0) return cache[path] = 0;
    const double s = ChildCpuSeconds() - c0;
    if (s > 0) best = std::max(best, static_cast<double>(FileSize(path)) / 1e6 / s);
  }
  std::remove((Scratch() + "/xxd.out").c_str());
  return cache[path] = best;
}

void Format(benchmark::State& state, const std::string& input, uint8_t type) {
  TovFormatRequest req;
  req.logType = type;
  req.inputPath = input;
  req.outputPath = Scratch() + "/out.fmt";
  req.systemPath = Defs() + "/system.h";
  req.hecPath = Defs() + "/hecq.h";
  req.eventTablePath = Defs() + "/eventtable.txt";
  const size_t bytes = FileSize(input);
  double seconds = 0;
  for (auto _ : state) {
    const double c0 = SelfCpuSeconds();
    CTovFormatLog log(req);
    const TovResult r = log.Run({});
    seconds += SelfCpuSeconds() - c0;
    if (r) state.SkipWithError("format failed");
  }
  std::remove(req.outputPath.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  const double rate = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6 / seconds;
  const double xxd = XxdRate(input);
  state.counters["MB/s"] = rate;
  state.counters["xxd_MB/s"] = xxd;
  state.counters["vs_xxd"] = xxd > 0 ? rate / xxd : 0;
}

void BM_FormatLocalEventLog(benchmark::State& state) { Format(state, EventLog(), kTovLogEvent24); }
void BM_FormatErrorLog(benchmark::State& state) { Format(state, ErrorLog(), kTovLogError); }

BENCHMARK(BM_FormatLocalEventLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FormatErrorLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove((Scratch() + "/events.bin").c_str());
  std::remove((Scratch() + "/errors.bin").c_str());
  rmdir(Scratch().c_str());
  return 0;
}

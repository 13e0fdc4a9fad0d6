// Log download throughput: CTovDebTask_GetLog fetching one log from q470-sim
// through a real debug control session, with both trace channels at level 7
// written to files. Two runs:
//   paced    q470-sim --baud 115200: the ratio of the data rate reached to
//            the protocol's limit on that line (a data packet of 253 data
//            bytes costs 258 bytes down and the 5-byte acknowledgement up, at
//            10 bits a byte); the goal is at least 0.97;
//   unpaced  q470-sim without pacing: MB/s.
// Needs the q470-sim program next to the benchmark.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ScratchDir.h"
#include "framework/TovBytes.h"
#include "SessionTool.h"

extern char** environ;

namespace {

constexpr double kBitsPerByte = 10;
/// Line time of one data packet of 253 bytes and its acknowledgement.
constexpr double kPacketBytes = 258 + 5;
constexpr double kPacketData = 253;

/// q470-sim as its own process, serving a pty; stopped with SIGTERM.
class SimProcess {
 public:
  SimProcess(const std::string& dir, unsigned baud, uint32_t logBytes) {
    const std::string scenario = dir + "/scenario.json";
    std::ofstream(scenario) << "{\"logs\": {\"sizes\": {\"2\": " << logBytes << "}}}\n";
    const std::string program = std::string(PELIX_BIN_DIR) + "/q470-sim";
    const std::string out = dir + "/sim.out";
    std::vector<std::string> args = {program, "--scenario", scenario, "--link", dir + "/tty"};
    // For finding where the time goes: PELIX_BENCH_TRANSCRIPT=file records
    // every packet with its time.
    if (const char* t = std::getenv("PELIX_BENCH_TRANSCRIPT")) {
      args.push_back("--transcript");
      args.push_back(t);
    }
    if (baud != 0) {
      args.push_back("--baud");
      args.push_back(std::to_string(baud));
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The first line of its output is the device it serves.
    for (int i = 0; i < 200 && pid_ > 0 && device_.empty(); ++i) {
      std::ifstream f(out);
      std::string line;
      if (std::getline(f, line) && f.good()) device_ = line;
      if (device_.empty()) usleep(25000);
    }
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& device() const { return device_; }

 private:
  pid_t pid_ = -1;
  std::string device_;
};

/// The median time between two progress reports (one per data packet) of
/// the last Run, in seconds: the stream's steady pace without the odd late
/// wake-up.
double MedianPacketSeconds(const support::SessionTool& tool) {
  std::vector<double> gaps;
  for (size_t i = 1; i < tool.progressTimes.size(); ++i) {
    gaps.push_back(std::chrono::duration<double>(tool.progressTimes[i] - tool.progressTimes[i - 1]).count());
  }
  if (gaps.empty()) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

/// Fetches log type 2 of node 0x31 once per iteration, with both trace
/// channels at the given level.
void FetchLog(benchmark::State& state, unsigned baud, uint32_t logBytes, int level) {
  // TMPDIR picks the file system the log and the traces go to.
  const support::ScratchDir scratch("pelix_logbench");
  const std::string& dir = scratch.Path();
  if (dir.empty()) {
    state.SkipWithError("no temp dir");
    return;
  }
  {
    SimProcess sim(dir, baud, logBytes);
    if (sim.device().empty()) {
      state.SkipWithError("q470-sim did not start");
    } else {
      support::SessionTool client(sim.device(), dir, 5000, level);
      const std::string file = dir + "/Eventlog node ACC1.bin";
      const std::vector<uint8_t> in = support::GetLogInput(0x31, 0x02, file);
      double bytes = 0, seconds = 0, packetSeconds = 0;
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> out = client.Run(in).out;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        if (!client.ok() || out.size() < 25 || Le32(out.data() + 8) != 0) {
          state.SkipWithError("the log was not fetched");
          break;
        }
        bytes += Le32(out.data() + 14);
        seconds += s;
        packetSeconds = MedianPacketSeconds(client);
      }
      if (seconds > 0) {
        const double rate = bytes / seconds;
        state.counters["MB/s"] = rate / 1e6;
        if (baud != 0) {
          const double limit = baud / kBitsPerByte / kPacketBytes * kPacketData;
          state.counters["limit_B/s"] = limit;
          state.counters["ratio"] = rate / limit;
          // The same ratio for one packet at the stream's steady pace.
          if (packetSeconds > 0) {
            state.counters["steady_ratio"] = kPacketBytes * kBitsPerByte / baud / packetSeconds;
          }
        }
      }
    }
  }
}

// Arguments: log bytes, trace level (7 is the goal's condition; 0 shows what
// the traces cost).
void BM_LogDownloadPaced115200(benchmark::State& state) {
  FetchLog(state, 115200, static_cast<uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
}
void BM_LogDownloadUnpaced(benchmark::State& state) {
  FetchLog(state, 0, static_cast<uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
}

}  // namespace

// About 6 s a fetch at 115200 baud (64 KiB); 2 MiB unpaced. The paced fetch
// runs five times: on a virtual machine single wake-ups now and then come
// tens of milliseconds late, so the median tells more than one run does.
BENCHMARK(BM_LogDownloadPaced115200)->Args({64 << 10, 7})->Args({64 << 10, 0})->UseManualTime()
    ->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogDownloadUnpaced)->Args({2 << 20, 7})->Args({2 << 20, 0})->UseManualTime()
    ->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

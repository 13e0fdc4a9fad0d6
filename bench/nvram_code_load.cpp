// NVRAM backup and restore and a library code load through the application's
// jobs (document, debug control link, progress polls answered on the GUI
// thread, both trace channels at level 7) against q470-sim paced as a
// 115200-baud line. Each run reports its wall time against the line-time
// floor: every byte the transcript shows on the line in either direction,
// 10 bits a byte (the protocol never has two packets under way at once).
//   BM_NvramBackupRestore   the default library's NVRAM: backup, then restore
//                           of that backup; ratio = floor / wall time per
//                           transfer, goal at least 0.95 each;
//   BM_LibraryCodeLoad      a library image of the given size (4 MiB for the
//                           goal), sent and programmed; same ratio and goal.
// The backup's wall time includes the simulated library's own preparation of
// the backup file (packing 1 MiB of NVRAM) before it answers the request.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/MurPxDoc.h"
#include "app/MurPxLink.h"
#include "app/MurPxUi.h"
#include "app/jobs/MurPxJob_CodeLoad.h"
#include "app/jobs/MurPxJob_Nvram.h"
#include "framework/TovLogger.h"
#include "platform/MessageBox.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

constexpr unsigned kBaud = 115200;
constexpr double kBitsPerByte = 10;

/// Answers every question with OK or Yes and runs progress displays as a
/// plain nested event loop.
class BenchUi final : public CMurPxUi {
 public:
  int MessageBox(const QString&, const QString&, uint32_t flags) override {
    return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  }
  std::optional<QString> PickFolder(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> OpenFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
  std::optional<QStringList> OpenFiles(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
  void RunProgress(CMurPxProgressOwner& owner) override {
    CMurPxLoopProgress display;
    display.Run(owner);
  }

 protected:
  std::any AskDialog(const DialogQuestion&) override { return {}; }
};

/// The simulated library on a paced pty with a transcript, and the tool's
/// document connected to it.
class Bench {
 public:
  Bench() {
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toUtf8());
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    q470sim::LoadScenario("{}", &cfg, &faults, &err);
    q470sim::ServerOptions opt;
    opt.link = Path("tty");
    opt.baud = kBaud;
    opt.transcript = Path("transcript.txt");
    if (!server_.Open(cfg, faults, opt, &err)) {
      error_ = "q470-sim: " + err;
      return;
    }
    server_.Start();
    ToolSettings s = ToolSettings::Defaults();
    s.port = QString::fromStdString(opt.link);
    doc_ = std::make_unique<CMurPxDoc>(s, MakeDebCtrlLink(), ui_);
    doc_->ConnectionSetUp();
    if (!doc_->IsPortOpen()) error_ = "the tool did not connect";
  }
  ~Bench() {
    doc_.reset();
    server_.Stop();
    // For finding where the time goes: PELIX_BENCH_TRANSCRIPT=file keeps
    // every packet with its time.
    if (const char* keep = std::getenv("PELIX_BENCH_TRANSCRIPT")) {
      std::ifstream in(Path("transcript.txt"), std::ios::binary);
      std::ofstream(keep, std::ios::binary) << in.rdbuf();
    }
  }
  const std::string& error() const { return error_; }
  /// Both trace channels at level (the tool runs with 7; 0 shows what the
  /// traces cost).
  void SetTraceLevel(int level) {
    doc_->Logger()->SetLevel(kTovChannelFlow, level);
    doc_->Logger()->SetLevel(kTovChannelPort, level);
  }
  CMurPxDoc& doc() { return *doc_; }
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

  /// Runs a job; its wall time and the line time of the bytes it moved.
  struct Timed {
    TovResult result = 0;
    double seconds = 0;
    double floorSeconds = 0;
  };
  Timed Time(CMurPxJob& job) {
    const std::streamoff from = TranscriptSize();
    const auto start = std::chrono::steady_clock::now();
    Timed t;
    t.result = job.Run(true);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.floorSeconds = static_cast<double>(WireBytesSince(from)) * kBitsPerByte / kBaud;
    return t;
  }

 private:
  std::streamoff TranscriptSize() const {
    std::ifstream f(Path("transcript.txt"), std::ios::binary | std::ios::ate);
    return f ? static_cast<std::streamoff>(f.tellg()) : 0;
  }
  /// Bytes on the line (both directions) recorded after offset.
  uint64_t WireBytesSince(std::streamoff offset) const {
    std::ifstream f(Path("transcript.txt"));
    f.seekg(offset);
    uint64_t bytes = 0;
    std::string line;
    while (std::getline(f, line)) {
      if (line.empty() || line[0] == '#') continue;
      // seconds direction kind hex... [; note]
      const size_t note = line.find(" ; ");
      std::istringstream in(line.substr(0, note));
      std::string seconds, dir, kind, hex;
      in >> seconds >> dir >> kind;
      if (kind == "DROP") continue;  // never reached the line
      while (in >> hex) ++bytes;
    }
    return bytes;
  }

  QTemporaryDir dir_;
  BenchUi ui_;
  q470sim::Server server_;
  std::unique_ptr<CMurPxDoc> doc_;
  std::string error_;
};

void Report(benchmark::State& state, const char* name, const Bench::Timed& t) {
  state.counters[std::string(name) + "_s"] = t.seconds;
  state.counters[std::string(name) + "_floor_s"] = t.floorSeconds;
  state.counters[std::string(name) + "_ratio"] = t.seconds > 0 ? t.floorSeconds / t.seconds : 0;
}

void BM_NvramBackupRestore(benchmark::State& state) {
  Bench bench;
  if (!bench.error().empty()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  bench.SetTraceLevel(static_cast<int>(state.range(0)));
  const QString prefix = QString::fromStdString(bench.Path("bench"));
  for (auto _ : state) {
    CMurPxJob_GetNVRAMBackup backup(bench.doc(), prefix, 0);
    const Bench::Timed b = bench.Time(backup);
    if (b.result != 0) {
      state.SkipWithError("the backup failed");
      break;
    }
    CMurPxJob_WriteNVRAM restore(bench.doc(), backup.File(), QString());
    const Bench::Timed r = bench.Time(restore);
    if (r.result != 0) {
      state.SkipWithError("the restore failed");
      break;
    }
    state.SetIterationTime(b.seconds + r.seconds);
    Report(state, "backup", b);
    Report(state, "restore", r);
  }
}

/// A library image of n bytes whose first header is the signature header.
void WriteLibraryImage(const std::string& path, size_t n) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 31 + 7);
  const uint8_t header[16] = {0, 0, 0, 0, 'B', '9', '9', '9', 0, 0, 0, 28, 0xA8, 0xCD, 0x49, 0xF5};
  std::copy(std::begin(header), std::end(header), b.begin());
  std::ofstream(path, std::ios::binary) << b;
}

void BM_LibraryCodeLoad(benchmark::State& state) {
  Bench bench;
  if (!bench.error().empty()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  bench.SetTraceLevel(static_cast<int>(state.range(1)));
  const std::string image = bench.Path("Full.bin");
  WriteLibraryImage(image, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CMurPxJob_DownloadLibCode load(bench.doc(), QString::fromStdString(image), QStringLiteral("B999"));
    const Bench::Timed t = bench.Time(load);
    if (t.result != 0) {
      state.SkipWithError("the code load failed");
      break;
    }
    state.SetIterationTime(t.seconds);
    Report(state, "load", t);
  }
}

}  // namespace

// Arguments: [image bytes,] trace level (7, as the tool runs, is the goal's
// condition; 0 shows what the traces cost). At 115200 baud the default
// NVRAM's backup and restore take about two seconds each, a 4 MiB image
// about six and a half minutes. One run each.
BENCHMARK(BM_NvramBackupRestore)->Arg(7)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LibraryCodeLoad)->Args({4 << 20, 7})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // The jobs' notifications are delivered through the Qt event loop.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

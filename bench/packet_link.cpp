// Packets per second through the debug port over a pseudo-terminal round
// trip: the tool side sends with WritePacket and takes each echoed reply with
// WaitForPacket; a peer thread on the master side echoes every packet.
// Measured with tracing off and with both trace channels at level 7 written
// to files the way the application starts them (flush-each-write off).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "ScratchDir.h"
#include "platform/Pty.h"
#include "platform/Serial.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"

namespace {

// CPU seconds of the whole process (tool threads, peer thread and logger
// writes alike); on a loaded machine a steadier measure than wall time.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class Owner : public CTovWmNotifier {
 public:
  Owner() { SetNotifyCount(2); }
  const char* GetClassName() const override { return "CTovDebCtrlManager"; }
  CTovLogger* GetLogger() override { return logger; }
  CTovLogger* logger = nullptr;
};

// The library's side of the cable: sends every whole packet straight back.
class Echo {
 public:
  explicit Echo(int master) : master_(master), thread_([this] { Run(); }) {}
  ~Echo() {
    stop_ = true;
    thread_.join();
  }

 private:
  bool ReadAll(uint8_t* p, size_t n) {
    return plat::ReadExact(master_, p, n, [this] { return stop_.load(); }, 100).transferred == n;
  }
  void Run() {
    uint8_t buf[CTovDebPacket::kMaxPacketSize];
    while (!stop_) {
      if (!ReadAll(buf, 2)) return;
      if (!ReadAll(buf + 2, static_cast<size_t>(buf[1]) + 1)) return;
      const size_t n = static_cast<size_t>(buf[1]) + 3;
      if (plat::WriteExact(master_, buf, n, [this] { return stop_.load(); }, 100).transferred != n)
        return;
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Both channels at level 7 in a fresh temp dir, named, limited and started
// as the application does, flush-each-write off.
struct TraceFiles {
  TraceFiles() {
    if (dir.Path().empty()) return;
    logger = std::make_unique<CTovCtrlLogger>();
    logger->SetFileName(1, dir.File("PelixErr.TOVLOG"));
    logger->SetFileName(2, dir.File("PelixPio.TOVLOG"));
    logger->SetLimits(1, 41943040, 5);
    logger->SetLimits(2, 10485760, 8);
    logger->SetLevel(1, 7);
    logger->SetLevel(2, 7);
    logger->StartLogging(1, 0);
    logger->StartLogging(2, 0);
  }
  support::ScratchDir dir{"pelix-bench"};
  std::unique_ptr<CTovCtrlLogger> logger;
};

void BM_PacketRoundTrip(benchmark::State& state) {
  const auto payload = static_cast<uint8_t>(state.range(0));
  const bool traced = state.range(1) != 0;

  plat::Pty pty;
  if (pty.Open() != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::unique_ptr<TraceFiles> trace;
  Owner owner;
  if (traced) {
    trace = std::make_unique<TraceFiles>();
    owner.logger = trace->logger.get();
  }
  {
    CTovDebPort port(&owner);
    port.SetName(pty.SlavePath());
    plat::Dcb dcb;
    dcb.BaudRate = 115200;
    port.SetDcb(dcb);
    if (port.Open() != 0) {
      state.SkipWithError("port did not open");
      return;
    }
    Echo echo(pty.MasterFd());

    uint8_t data[255];
    for (int i = 0; i < payload; ++i) data[i] = static_cast<uint8_t>(i * 7);
    CTovDebPacket packet;
    packet.Compose(data, payload);
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
      if (port.WritePacket(packet) != 0) {
        state.SkipWithError("write failed");
        break;
      }
      std::unique_ptr<CTovDebPacket> reply;
      if (port.WaitForPacket(5000, &reply) != 0) {
        state.SkipWithError("no reply");
        break;
      }
      benchmark::DoNotOptimize(reply.get());
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us/packet"] =
        state.iterations() ? cpu * 1e6 / static_cast<double>(state.iterations()) : 0.0;
    port.Close();
  }
}

// The tool's own share of a received packet, without the line: PutPacket (as
// the reader calls it) and WaitForPacket. With tracing on, this adds the
// level-7 entry with its dump, so the difference is the price of one entry.
void BM_QueueHandOver(benchmark::State& state) {
  const auto payload = static_cast<uint8_t>(state.range(0));
  const bool traced = state.range(1) != 0;
  std::unique_ptr<TraceFiles> trace;
  Owner owner;
  if (traced) {
    trace = std::make_unique<TraceFiles>();
    owner.logger = trace->logger.get();
  }
  CTovDebPort port(&owner);
  uint8_t data[255] = {};
  CTovDebPacket packet;
  packet.Compose(data, payload);
  for (auto _ : state) {
    if (port.PutPacket(std::make_unique<CTovDebPacket>(packet)) != 0) {
      state.SkipWithError("put failed");
      break;
    }
    std::unique_ptr<CTovDebPacket> got;
    if (port.WaitForPacket(0, &got) != 0) {
      state.SkipWithError("nothing queued");
      break;
    }
    benchmark::DoNotOptimize(got.get());
  }
}

BENCHMARK(BM_QueueHandOver)
    ->ArgNames({"payload", "trace7"})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({252, 0})
    ->Args({252, 1});

BENCHMARK(BM_PacketRoundTrip)
    ->ArgNames({"payload", "trace7"})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({252, 0})
    ->Args({252, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

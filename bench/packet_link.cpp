// Packets per second through the debug port over a pseudo-terminal round
// trip: the tool side sends with WritePacket and takes each echoed reply with
// WaitForPacket; a peer thread on the master side echoes every packet.
// Measured with tracing off and with both trace channels at level 7 written
// to files the way the application starts them (flush-each-write off).
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/Pty.h"
#include "platform/Serial.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"

namespace {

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

void BM_PacketRoundTrip(benchmark::State& state) {
  const auto payload = static_cast<uint8_t>(state.range(0));
  const bool traced = state.range(1) != 0;

  plat::Pty pty;
  if (pty.Open() != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::filesystem::path dir;
  std::unique_ptr<CTovCtrlLogger> logger;
  Owner owner;
  if (traced) {
    char tmpl[] = "/tmp/pelix_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
      state.SkipWithError("no temp dir");
      return;
    }
    dir = tmpl;
    logger = std::make_unique<CTovCtrlLogger>();
    logger->SetFileName(1, (dir / "PelixErr.TOVLOG").string());
    logger->SetFileName(2, (dir / "PelixPio.TOVLOG").string());
    logger->SetLimits(1, 41943040, 5);
    logger->SetLimits(2, 10485760, 8);
    logger->SetLevel(1, 7);
    logger->SetLevel(2, 7);
    logger->StartLogging(1, 0);
    logger->StartLogging(2, 0);
    owner.logger = logger.get();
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
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    port.Close();
  }
  if (logger) {
    logger.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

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

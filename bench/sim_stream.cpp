// How fast the simulator delivers: a log stream over the pseudo-terminal
// without line pacing (every packet acknowledged by a hand-written client),
// and the lh5 packing of an NVRAM image for backups.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ScratchDir.h"
#include "sim/Lh5.h"
#include "sim/Model.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "tests/sim/SimTestUtil.h"

namespace {

void BM_StreamOverPty(benchmark::State& state) {
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  const support::ScratchDir dir("q470simbench");
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  // With the 1 << 20 argument this yields {"logs": {"sizes": {"2": 1048576}}}, so the size of log
  // 2 follows the benchmark argument.
  q470sim::LoadScenario(R"({"logs": {"sizes": {"2": )" + std::to_string(size) + "}}}", &cfg, &faults, &err);
  q470sim::ServerOptions opt;
  opt.link = dir.File("tty");
  q470sim::Server server;
  if (!server.Open(cfg, faults, opt, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  server.Start();
  simtest::RawClient c(server.Path());
  size_t bytes = 0;
  for (auto _ : state) {
    c.Send({0x80, 0x01, 0x31, 0x02});
    q470sim::Bytes d;
    // This first reply is not acknowledged and not counted.
    c.Receive(&d);  // the primitive
    // Each later packet is acknowledged before it is looked at. A 2-byte packet starting with 0xA1
    // ends the stream, and so does a failed Receive. Every other packet adds its size less two
    // bytes.
    while (c.Receive(&d)) {
      c.Ack();
      if (d.size() == 2 && d[0] == 0xA1) break;
      bytes += d.size() - 2;
    }
  }
  // bytes adds up over all iterations, so the rate covers the whole run.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  server.Stop();
}
BENCHMARK(BM_StreamOverPty)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lh5PackNvramImage(benchmark::State& state) {
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  // An empty scenario leaves the library configuration at its defaults.
  q470sim::LoadScenario("", &cfg, &faults, &err);
  const q470sim::Library lib(cfg, faults);
  const q470sim::Bytes& img = lib.BuiltNvram();
  size_t packed = 0;
  // Only the size of the last encoding is kept, for the counter below.
  for (auto _ : state) packed = q470sim::Lh5Encode(img.data(), img.size()).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.size()));
  state.counters["packed_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_Lh5PackNvramImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

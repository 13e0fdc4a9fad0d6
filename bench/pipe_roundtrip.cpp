// Round trips of task records through the debug control's local socket: a
// client sends a record, the session runs it and the output comes back, in
// fragments of 65520 bytes for the large ones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovPipeClient.h"
#include "framework/TovTask.h"

namespace {

constexpr uint16_t kEchoId = 1901;

/// Output = input: the framework's own cost, no library behind it.
class CBenchTask_Echo : public CTovDebTask {
 public:
  using CTovDebTask::CTovDebTask;
  const char* GetClassName() const override { return "CBenchTask_Echo"; }
  const char* GetTaskName() const override { return "Echo"; }
  TovResult Execute() override {
    uint8_t* out = AllocOutput(InSize());
    if (out == nullptr) return tov::kDebNoOutput;
    std::copy(In() + kTovDebHeaderSize, In() + InSize(), out + kTovDebHeaderSize);
    return 0;
  }
};

const STovTaskEntry kBenchTable[] = {
    {18, kEchoId, TovNewTask<CBenchTask_Echo>},
    {18, 0, nullptr},
};

void BM_PipeEchoRoundTrip(benchmark::State& state) {
  TovSetTaskTable(kTovTaskTypeDebug, kBenchTable);
  const support::ScratchDir dir("pelix-bench");
  auto manager = std::make_unique<CTovDebCtrlManager>();
  manager->SetPipePath(dir.File("ZEL_TOV_DEBCTRL"));
  if (manager->StartListener() != 0) {
    state.SkipWithError("listener did not start");
    return;
  }
  {
    CTovPipeClient client;
    if (client.Connect(dir.File("ZEL_TOV_DEBCTRL")) != 0 || client.Identify("bench", 1, nullptr) != 0) {
      state.SkipWithError("client could not identify");
      return;
    }
    const std::vector<uint8_t> rec =
        TovMakeDebInput(kEchoId, static_cast<size_t>(state.range(0)));
    CTovPipeData reply;
    for (auto _ : state) {
      if (client.Transact(rec, &reply) != 0 || reply.Buffer.size() != rec.size()) {
        state.SkipWithError("round trip failed");
        break;
      }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                            static_cast<int64_t>(rec.size()));
  }
  manager.reset();  // waits until the client's session has ended
}
BENCHMARK(BM_PipeEchoRoundTrip)->Arg(0)->Arg(4096)->Arg(65521)->Arg(1 << 20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

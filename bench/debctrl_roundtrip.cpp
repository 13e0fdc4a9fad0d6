// Message commands per second through pelix-debctrl: a socket client runs
// CTovDebTask_GetNodeVersion (pattern M: message out, primitive, reply
// message, acknowledgement) against an unpaced simulated library, with both
// trace files at level 7.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "platform/UnixSocket.h"
#include "framework/TovBytes.h"
#include "framework/TovPipe.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

/// The simulator, pelix-debctrl serving it and a connected, identified client.
class Setup {
 public:
  // Brings up the simulator on a link in the scratch folder, starts pelix-debctrl on that link and
  // a socket beside it, then connects and identifies; any failure returns early and leaves ok_
  // false, which makes the benchmark skip.
  Setup() {
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    q470sim::ServerOptions opt;
    opt.link = dir_.File("ttyQ470");
    if (!q470sim::LoadScenario("", &cfg, &faults, &err) || !sim_.Open(cfg, faults, opt, &err)) return;
    sim_.Start();
    const std::string socket = dir_.File("ZEL_TOV_DEBCTRL");
    const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-debctrl";
    child_ = fork();
    if (child_ == 0) {
      execl(program.c_str(), program.c_str(), "--port", opt.link.c_str(), "--pipe", socket.c_str(),
            "--trace-dir", dir_.Path().c_str(), "--trace-level", "7", static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves the child without running the parent's exit
      // handlers.
      _exit(127);
    }
    // Up to 200 tries 50 ms apart, about 10 s, for pelix-debctrl to open its socket.
    for (int i = 0; i < 200 && plat::UnixSocket::Connect(socket, &client_) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!client_) return;
    // The identify record is a 12-byte header followed by the name's length, a zero, the name and
    // a closing zero: 12 + 2 + 5 + 1 = 20 bytes for "bench".
    std::vector<uint8_t> identify(12, 0);
    PutLe16(identify.data(), 17);
    PutLe16(identify.data() + 2, 1);
    const std::string name = "bench";
    identify.push_back(static_cast<uint8_t>(name.size()));
    identify.push_back(0);
    identify.insert(identify.end(), name.begin(), name.end());
    identify.push_back(0);
    ok_ = Call(identify).size() >= 16;
  }
  // Closes the client first, then ends and reaps pelix-debctrl so it has let go of the link before
  // the simulator stops.
  ~Setup() {
    client_.reset();
    if (child_ > 0) {
      kill(child_, SIGTERM);
      waitpid(child_, nullptr, 0);
    }
    sim_.Stop();
  }
  bool ok() const { return ok_; }
  // The header's task type is taken from the record's first two bytes. A send or receive failure,
  // or a 1 s timeout, returns an empty reply, which the callers' size checks reject.
  std::vector<uint8_t> Call(const std::vector<uint8_t>& record) {
    plat::UnixSocket* s = client_.get();
    STovPipePacketHeader h;
    h.TaskType = Le16(record.data());
    if (TovSendPipeMessage([s](const void* b, size_t n) { return s->WriteExact(b, n, 1000, {}); }, h,
                           record.data(), record.size()) != 0) {
      return {};
    }
    CTovPipeData reply;
    if (TovReceivePipeMessage([s](void* b, size_t n) { return s->ReadExact(b, n, 1000, {}); },
                              &reply) != 0) {
      return {};
    }
    return reply.Buffer;
  }

 private:
  // Declared first, so the folder is made before and removed after the simulator and the socket
  // that use it.
  support::ScratchDir dir_{"pelix-bench"};
  q470sim::Server sim_;
  pid_t child_ = -1;
  std::unique_ptr<plat::UnixSocket> client_;
  bool ok_ = false;
};

void BM_GetNodeVersionThroughPelixDebctrl(benchmark::State& state) {
  Setup setup;
  if (!setup.ok()) {
    state.SkipWithError("simulator or pelix-debctrl did not come up");
    return;
  }
  std::vector<uint8_t> record(15, 0);
  PutLe16(record.data(), 18);
  PutLe16(record.data() + 2, 1104);
  record[12] = record[13] = 0xFF;
  record[14] = 0x31;
  for (auto _ : state) {
    const std::vector<uint8_t> out = setup.Call(record);
    // A good reply is 18 bytes with a zero status in the little-endian word at offset 8.
    if (out.size() != 18 || Le32(out.data() + 8) != 0) {
      state.SkipWithError("GetNodeVersion failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// Real time, because most of each round trip runs in pelix-debctrl and the simulator, not in this
// thread's CPU time.
BENCHMARK(BM_GetNodeVersionThroughPelixDebctrl)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

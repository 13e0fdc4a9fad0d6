// The command tasks against the simulated library: the happy path of every
// command group through a real session, and end to end through
// pelix-debctrl and its local socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DebRig.h"
#include "ScratchDir.h"
#include "TransferSim.h"
#include "decoding/TovAnalyzeEventLog.h"
#include "decoding/TovFormatLog.h"
#include "framework/TovBytes.h"

using namespace rig;
using xfer::SimLibrary;

namespace {

/// pelix-debctrl as a child process; SIGTERM and a wait end it, also when
/// a test assertion leaves early.
class Service {
 public:
  Service(const std::string& program, const std::vector<std::string>& args) {
    // Built before fork: the child of a threaded process may only exec.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Service() { Stop(); }
  pid_t pid() const { return pid_; }
  /// Ends the service; its exit status, or -1 when it did not exit normally.
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    return Wait();
  }
  /// Waits until the program ends by itself; its exit status, or -1.
  int Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) status_ = WEXITSTATUS(status);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

std::string TextAt(const Bytes& out, size_t at) {
  std::string s;
  for (size_t i = at; i < out.size() && out[i] != 0; ++i) s += static_cast<char>(out[i]);
  return s;
}

struct SimCase {
  const char* name;
  Bytes input;
};

/// One task of every group, as the application and clients use them.
std::vector<SimCase> HappyPath() {
  return {
      {"CheckConnection", In(1003)},
      {"GetActiveNode", In(1011, {1})},
      {"GetNodeVersion", In(1104, {0x31})},
      {"GetCodeVersion", In(1026, {0x31})},
      {"GetNodeStatus", In(1032, {0x31})},
      {"GetLibStatus", In(1030)},
      {"ReadMemorySingle", In(1048, Cat({{0x31}, Le32(0x18000070), {4}}))},
      {"WriteMemorySingle", In(1092, Cat({{0x31}, Le32(0x18010000), {4}, {1, 2, 3, 4}}))},
      {"ReadMemory", In(1047, Cat({{0x31}, Le32(0x18000000), Le32(1000), rig::Le16(0)}))},
      {"ReadNodeCardVPD", In(1049, {0x31})},
      {"GetADCRegister", In(1012, {0x31})},
      {"GetMCPCardPass", In(1157, {0x41})},
      {"GetPowerStatus", In(1033, {0x31})},
      {"GetXYHand2EyeOffset", In(1034)},
      {"GetXYPosition", In(1035, {0})},
      {"GetFiducialData", In(1029, {3, 0, 0, 0, 0, 0})},
      {"GetAccessorCalOffset", In(1117, {0})},
      {"GetPEAInformation", In(1165, {0x01, 0x00})},
      {"LockIOStation", In(1038)},
      {"UnlockIOStation", In(1090)},
      {"GetOpePanelData", In(1111)},
      {"GetInstalledDevicesNum", In(1116)},
      {"GetInstalledFrameVPD", In(1097, {1})},
      {"GetLibrarySerialNumber", In(1131)},
      {"GetCalibOffsetMode", In(1147)},
      {"GetInstalledDriveType", In(1099, {1, 1})},
      {"GetInstalledDriveSerNum", In(1100, {1, 1})},
      {"CheckSRCConnection", In(1172, {0x22, 0x60})},
      {"GetCallHomeAccount", In(1013)},
      {"GetCallHomeUserID", In(1025)},
      {"GetCallHomeCustomerName", In(1015)},
      {"SetCallHomeCustomerName", In(1074, Text("Example Data Center", 33))},
      {"GetCallHomePrimaryIP", In(1018)},
      {"GetCallHomeFlags", In(1016)},
      {"GetCallHomeHeartbeatInterval", In(1139)},
  };
}

TEST(Simulator, HappyPathOfEveryCommandGroup) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  for (const SimCase& c : HappyPath()) {
    SCOPED_TRACE(c.name);
    const Tool::Result r = tool.Run(c.input);
    EXPECT_EQ(r.submit, 0u);
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  }
  // A few values the default library is known to hold.
  Tool::Result serial = tool.Run(In(1131));
  EXPECT_EQ(TextAt(serial.out, 14), "7854321");
  Tool::Result offset = tool.Run(In(1034));
  ASSERT_EQ(offset.out.size(), 22u);
  EXPECT_EQ(static_cast<int32_t>(::Le32(offset.out.data() + 14)), 120);
  EXPECT_EQ(static_cast<int32_t>(::Le32(offset.out.data() + 18)), -45);
}

TEST(Simulator, ServedToASocketClientThroughPelixDebctrl) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  const std::string socket = sim.scratch().dir() + "/ZEL_TOV_DEBCTRL";
  const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-debctrl";
  Service service(program, {"--port", sim.device(), "--pipe", socket, "--trace-dir", sim.scratch().dir()});
  ASSERT_GT(service.pid(), 0);
  {
    PipeClient client(socket);
    ASSERT_TRUE(client.Connected());
    EXPECT_GE(client.Identify("command tests"), 1);
    // A message command, a debug command with data, and a stream.
    const Bytes version = client.Call(In(1104, {0x31}));
    ASSERT_EQ(version.size(), 18u);
    EXPECT_EQ(::Le32(version.data() + 8), 0u);
    const Bytes code = client.Call(In(1026, {0x31}));
    ASSERT_GE(code.size(), 16u);
    EXPECT_EQ(::Le32(code.data() + 8), 0u);
    EXPECT_EQ(TextAt(code, 15), "A120");
    const Bytes vpd = client.Call(In(1049, {0x31}));
    ASSERT_GE(vpd.size(), 18u);
    EXPECT_EQ(::Le32(vpd.data() + 8), 0u);
    EXPECT_EQ(vpd.size(), 18u + ::Le32(vpd.data() + 14));
    // A refused argument comes back as a result, and the session goes on.
    const Bytes refused = client.Call(In(1040, Cat({{3}, Zeros(9)})));
    ASSERT_EQ(refused.size(), 46u);
    EXPECT_EQ(::Le32(refused.data() + 8), 0x20420011u);
    const Bytes again = client.Call(In(1104, {0x31}));
    ASSERT_EQ(again.size(), 18u);
    EXPECT_EQ(::Le32(again.data() + 8), 0u);

    // The local tasks: a fetched servo log formatted, a fetched event log
    // analysed for its CAN events.
    auto fetch = [&](uint8_t type, const std::string& file) {
      const Bytes name = Text(file, file.size() + 1);
      return client.Call(In(1031, Cat({{0x31, type}, rig::Le16(static_cast<uint16_t>(name.size())), name})));
    };
    const std::string servo = sim.scratch().dir() + "/servo.bin";
    ASSERT_EQ(::Le32(fetch(4, servo).data() + 8), 0u);
    TovFormatRequest req;
    req.logType = 4;
    req.inputPath = servo;
    req.outputPath = sim.scratch().dir() + "/servo.txt";
    const Bytes formatted = client.Call(tovformat::BuildFormatRequest(req));
    ASSERT_GE(formatted.size(), 12u);
    EXPECT_EQ(::Le32(formatted.data() + 8), 0u);
    EXPECT_GT(std::filesystem::file_size(req.outputPath), 0u);

    const std::string events = sim.scratch().dir() + "/events.bin";
    ASSERT_EQ(::Le32(fetch(2, events).data() + 8), 0u);
    const std::string table = sim.scratch().dir() + "/can.csv";
    const Bytes analysed = client.Call(BuildCanAnalysisRequest({events}, table));
    ASSERT_GE(analysed.size(), 24u);
    EXPECT_EQ(::Le32(analysed.data() + 8), 0u);
    EXPECT_TRUE(std::filesystem::exists(table));
  }
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_TRUE(std::filesystem::exists(sim.scratch().dir() + "/PelixErr.TOVLOG"));
}

// The library's line goes away under the service (the simulator ends, as an
// unplugged adapter would): the request fails instead of waiting, and once
// the device is back the next request opens it again.
TEST(PelixDebctrl, ALostLineIsOpenedAgainOnTheNextRequest) {
  xfer::Scratch dir;
  const std::string tty = dir.Path("ttyQ470");
  auto serve = [&] {
    auto server = std::make_unique<q470sim::Server>();
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    q470sim::ServerOptions opt;
    opt.link = tty;
    EXPECT_TRUE(q470sim::LoadScenario("", &cfg, &faults, &err) && server->Open(cfg, faults, opt, &err))
        << err;
    server->Start();
    return server;
  };
  std::unique_ptr<q470sim::Server> library = serve();
  const std::string socket = dir.Path("ZEL_TOV_DEBCTRL");
  Service service(std::string(PELIX_BIN_DIR) + "/pelix-debctrl",
                  {"--port", tty, "--pipe", socket, "--trace-dir", dir.dir()});
  ASSERT_GT(service.pid(), 0);
  PipeClient client(socket);
  ASSERT_TRUE(client.Connected());
  ASSERT_GE(client.Identify("line tests"), 1);
  const Bytes version = In(1026, {0x31});
  Bytes out = client.Call(version);
  ASSERT_GE(out.size(), 12u);
  EXPECT_EQ(::Le32(out.data() + 8), 0u);

  library.reset();
  out = client.Call(version);
  ASSERT_GE(out.size(), 12u);
  EXPECT_NE(::Le32(out.data() + 8), 0u) << "an answer from a library that is gone";

  library = serve();
  out = client.Call(version);
  ASSERT_GE(out.size(), 16u);
  EXPECT_EQ(::Le32(out.data() + 8), 0u) << std::hex << ::Le32(out.data() + 8);
  EXPECT_EQ(TextAt(out, 15), "A120");
  EXPECT_EQ(service.Stop(), 0);
}

TEST(PelixDebctrl, RefusesAPortItCannotOpenAndBadOptions) {
  const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-debctrl";
  const support::ScratchDir dir("pelix-debctrl");
  const struct {
    std::vector<std::string> args;
    int exit;
  } cases[] = {
      {{"--port", "/dev/no-such-tty", "--trace-dir", dir.Path()}, 1},
      {{"--trace-dir", dir.Path()}, 2},
      {{"--port", "/dev/null", "--speed", "fast"}, 2},
      {{"--port", "/dev/null", "--trace-level", "9"}, 2},
      {{"--port", "/dev/null", "--bogus"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Service run(program, c.args);
    EXPECT_EQ(run.Wait(), c.exit);
  }
}

}  // namespace

// The command tasks against the simulated library: the happy path of every
// command group through a real session, and end to end through
// pelix-debctrl and its local socket. Built once the simulator is part of
// the tree.
#include <gtest/gtest.h>

#if __has_include("sim/Server.h")

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "DebRig.h"
#include "framework/TovBytes.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

using namespace rig;

namespace {

/// The simulator served in-process on its own thread, on a pty in a temp dir.
class SimLibrary {
 public:
  SimLibrary() {
    char tmpl[] = "/tmp/pelix-cmdsim.XXXXXX";
    dir_ = mkdtemp(tmpl);
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    ok_ = q470sim::LoadScenario("", &cfg, &faults, &err);
    q470sim::ServerOptions opt;
    opt.link = dir_ + "/ttyQ470";
    ok_ = ok_ && server_.Open(cfg, faults, opt, &err);
    EXPECT_TRUE(ok_) << err;
    if (ok_) server_.Start();
  }
  ~SimLibrary() {
    server_.Stop();
    std::filesystem::remove_all(dir_);
  }
  bool ok() const { return ok_; }
  std::string path() const { return dir_ + "/ttyQ470"; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = false;
  q470sim::Server server_;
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
  Tool tool(sim.path(), "", 5000);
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
  const std::string socket = sim.dir() + "/ZEL_TOV_DEBCTRL";
  const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-debctrl";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "--port", sim.path().c_str(), "--pipe", socket.c_str(),
          "--trace-dir", sim.dir().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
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
    // A record the factory does not know still gets an answer.
    const Bytes unknown = client.Call(In(1999));
    ASSERT_GE(unknown.size(), 12u);
    EXPECT_NE(::Le32(unknown.data() + 8), 0u);
  }
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(sim.dir() + "/PelixErr.TOVLOG"));
}

}  // namespace

#endif

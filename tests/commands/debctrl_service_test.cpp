// pelix-debctrl as its clients meet it, against the simulated library: a
// client that leaves in the middle of a transfer does not spoil the next
// client's request, a client's long operations get the time-outs it asks
// for, and a task blocked on a library that does not answer ends when its
// client leaves or the service is told to stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "DebRig.h"
#include "TransferSim.h"
#include "framework/TovBytes.h"
#include "framework/TovPipeClient.h"
#include "framework/TovSesCtrl.h"
#include "decoding/TovFormatLog.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

using Clock = std::chrono::steady_clock;
using rig::Bytes;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// Lines of text that contain what.
int CountLines(const std::string& text, const std::string& what) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos ? 1 : 0;
  return n;
}

/// A built program as a child process, its stdout and stderr in files.
class Program {
 public:
  Program(const std::string& name, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& outFile, const std::string& errFile)
      : err_(errFile) {
    const std::string program = std::string(PELIX_BIN_DIR) + "/" + name;
    // Built before fork: the child of a threaded process may only exec.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, 1);
      dup2(err, 2);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    ::close(out);
    ::close(err);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// Waits until stderr says what; false after a minute.
  bool WaitForErr(const std::string& what) {
    for (int i = 0; i < 3000; ++i) {
      if (Err().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Err() const { return ReadText(err_); }
  /// Waits up to limit for the end: the exit status, or -1 when it did not
  /// exit normally in time (it is killed then).
  int Wait(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  /// SIGTERM, then Wait.
  int Terminate(std::chrono::seconds limit) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait(limit);
  }

 private:
  std::string err_;
  pid_t pid_ = -1;
};

class DebctrlService : public ::testing::Test {
 protected:
  /// Serves scenario (JSON on top of the default library) on a pty linked
  /// at "tty", with a transcript, then starts pelix-debctrl on it.
  void Start(const std::string& scenario = "{}") {
    StartLibrary(scenario);
    ASSERT_FALSE(HasFatalFailure());
    StartService();
  }
  void StartLibrary(const std::string& scenario) {
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    ASSERT_TRUE(q470sim::LoadScenario(scenario, &cfg, &faults, &err)) << err;
    q470sim::ServerOptions opt;
    opt.link = dir.Path("tty");
    opt.transcript = dir.Path("transcript");
    ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
    server.Start();
  }
  void StartService() {
    service = std::make_unique<Program>(
        "pelix-debctrl",
        std::vector<std::string>{"--port", dir.Path("tty"), "--pipe", Socket(), "--trace-dir", dir.dir()}, Env(),
        dir.Path("debctrl.out"), dir.Path("debctrl.err"));
    ASSERT_TRUE(service->WaitForErr("serving")) << service->Err();
  }
  /// A profile, traces and runtime folder of the test's own.
  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + dir.Path("config"), "XDG_STATE_HOME=" + dir.Path("state"),
            "XDG_RUNTIME_DIR=" + dir.dir()};
  }
  /// Runs pelix-cli with args to its end (at most four minutes): its exit
  /// status; its stderr goes to *err.
  int Cli(const std::vector<std::string>& args, std::string* err) {
    const std::string n = std::to_string(cliRuns_++);
    Program cli("pelix-cli", args, Env(), dir.Path("cli" + n + ".out"), dir.Path("cli" + n + ".err"));
    const int status = cli.Wait(std::chrono::seconds(240));
    *err = cli.Err();
    return status;
  }
  std::string Socket() const { return dir.Path("sock"); }

  /// A client connected and identified, with a generous limit on every wait.
  std::unique_ptr<CTovPipeClient> Client() {
    auto c = std::make_unique<CTovPipeClient>();
    c->TimeoutMs = 120000;
    uint32_t id = 0;
    EXPECT_EQ(c->Connect(Socket()), 0u);
    EXPECT_EQ(c->Identify("service tests", static_cast<uint32_t>(getpid()), &id), 0u);
    return c;
  }
  /// Sends record and returns the output record of the reply (empty when the
  /// connection failed).
  static Bytes Call(CTovPipeClient& c, const Bytes& record) {
    CTovPipeData reply;
    if (c.Transact(record, &reply) != 0) return {};
    return reply.Buffer;
  }
  static uint32_t Status(const Bytes& out) { return out.size() >= 12 ? Le32(out.data() + 8) : ~0u; }

  q470sim::Bytes Log(uint8_t node, uint8_t type) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      out = lib.Log(node, type, &ok);
    });
    return out;
  }
  /// Waits until the transcript holds at least n stream data packets.
  bool WaitForDataPackets(int n) {
    for (int i = 0; i < 3000; ++i) {
      if (CountLines(ReadText(dir.Path("transcript")), "L>T PKT 02 FF A0 00") >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  xfer::Scratch dir;
  q470sim::Server server;
  std::unique_ptr<Program> service;
  int faults = 0;  ///< "no answer" faults seen in the transcript so far

 private:
  int cliRuns_ = 0;
};

// A client that goes away in the middle of a log takes its transfer with it;
// the library's packets still on their way must not be taken for the answer
// to the next client's request, which has to come back whole.
TEST_F(DebctrlService, AClientLeavingMidTransferDoesNotSpoilTheNextRequest) {
  Start(R"({"logs": {"nodes": {"0x31": {"2": 2000000}}}})");
  ASSERT_FALSE(HasFatalFailure());
  const q470sim::Bytes errorLog = Log(0x31, 1);
  ASSERT_FALSE(errorLog.empty());
  int seen = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      std::unique_ptr<CTovPipeClient> leaving = Client();
      ASSERT_EQ(leaving->Send(xfer::GetLog(0x31, 2, dir.Path("event.bin"))), 0u);
      seen += 40;
      ASSERT_TRUE(WaitForDataPackets(seen));
    }  // gone without waiting for the answer
    std::unique_ptr<CTovPipeClient> next = Client();
    const std::string file = dir.Path("error" + std::to_string(round) + ".bin");
    const Bytes out = Call(*next, xfer::GetLog(0x31, 1, file));
    EXPECT_EQ(Status(out), 0u) << std::hex << Status(out);
    EXPECT_TRUE(xfer::ReadFile(file) == errorLog);
    seen = CountLines(ReadText(dir.Path("transcript")), "L>T PKT 02 FF A0 00");
  }
  EXPECT_EQ(service->Terminate(std::chrono::seconds(60)), 0);
}

// The library takes longer to prepare its NVRAM backup than the service's
// own time-outs allow. pelix-cli raises them around the backup as the GUI
// does, on the port (the GUI's own path) and through the service, whose
// session takes the raised values from its client; a client that asks for
// nothing keeps the service's own.
TEST_F(DebctrlService, ASlowlyPreparedNvramBackupGetsTheRaisedTimeoutsOnBothPaths) {
  StartLibrary(R"({"timing": {"backup_delay_ms": 7000}})");
  ASSERT_FALSE(HasFatalFailure());
  const size_t backupSize = Log(0xFD, 9).size();
  ASSERT_GT(backupSize, 435u);
  std::string err;
  EXPECT_EQ(Cli({"--port", dir.Path("tty"), "nvram-backup", dir.Path("port.bin")}, &err), 0) << err;
  EXPECT_EQ(std::filesystem::exists(dir.Path("port.bin")) ? std::filesystem::file_size(dir.Path("port.bin")) : 0,
            backupSize);

  StartService();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Cli({"--pipe", Socket(), "nvram-backup", dir.Path("pipe.bin")}, &err), 0) << err;
  EXPECT_EQ(std::filesystem::exists(dir.Path("pipe.bin")) ? std::filesystem::file_size(dir.Path("pipe.bin")) : 0,
            backupSize);

  std::unique_ptr<CTovPipeClient> plain = Client();
  const Bytes out = Call(*plain, xfer::GetLog(0xFD, 9, dir.Path("plain.bin")));
  EXPECT_NE(Status(out), 0u);
  EXPECT_EQ(service->Terminate(std::chrono::seconds(60)), 0);
}

// A task blocked on a library that does not answer, with a client's
// ten-minute time-outs: the client leaving ends it (the next client is
// served), and so does SIGTERM, after which the service exits.
TEST_F(DebctrlService, ABlockedTaskEndsWhenItsClientLeavesOrTheServiceStops) {
  Start(R"({"faults": {"no_answer": ["80 01 31 02"]}})");
  ASSERT_FALSE(HasFatalFailure());
  const Bytes silent = xfer::GetLog(0x31, 2, dir.Path("never.bin"));
  auto blocked = [&] {
    std::unique_ptr<CTovPipeClient> c = Client();
    EXPECT_EQ(c->SetTimeouts(600000, 600000, 600000), 0u);
    EXPECT_EQ(c->Send(silent), 0u);
    // The request is on the line (the library says nothing to it).
    ++faults;
    for (int i = 0; i < 3000 && CountLines(ReadText(dir.Path("transcript")), "fault: no answer") < faults; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return c;
  };
  blocked().reset();
  // The next client's request is answered well within the time-outs the
  // first one had raised.
  std::unique_ptr<CTovPipeClient> next = Client();
  next->TimeoutMs = 60000;
  const Bytes out = Call(*next, xfer::GetLog(0x31, 1, dir.Path("error.bin")));
  EXPECT_EQ(Status(out), 0u) << std::hex << Status(out);
  EXPECT_TRUE(xfer::ReadFile(dir.Path("error.bin")) == Log(0x31, 1));
  next.reset();

  std::unique_ptr<CTovPipeClient> waiting = blocked();
  EXPECT_EQ(service->Terminate(std::chrono::seconds(60)), 0);
  CTovPipeData reply;
  EXPECT_NE(waiting->Receive(&reply), 0u) << "an answer from a task that could not have completed";
}

// Input files are checked against the largest size their format allows
// before they are read: a sparse file of 2 GiB as a code image and as a log
// to format is refused at once, and nothing goes to the library.
TEST_F(DebctrlService, InputFilesLargerThanTheirFormatAllowsAreRefusedUnread) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string huge = dir.Path("huge.bin");
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
  ::close(fd);
  std::unique_ptr<CTovPipeClient> c = Client();
  const Bytes name = rig::Text(huge, huge.size() + 1);
  const Bytes load = Call(*c, rig::In(1007, rig::Cat({{0xFF}, rig::Le16(static_cast<uint16_t>(name.size())), name})));
  EXPECT_EQ(Status(load), 0x20420022u) << std::hex << Status(load);
  EXPECT_EQ(CountLines(ReadText(dir.Path("transcript")), "T>L PKT"), 0);

  TovFormatRequest req;
  req.logType = 4;
  req.inputPath = huge;
  req.outputPath = dir.Path("huge.txt");
  const Bytes formatted = Call(*c, tovformat::BuildFormatRequest(req));
  EXPECT_EQ(Status(formatted), 0x20420022u) << std::hex << Status(formatted);
  EXPECT_FALSE(std::filesystem::exists(req.outputPath));
  EXPECT_EQ(service->Terminate(std::chrono::seconds(60)), 0);
}

}  // namespace

// pelix-cli as a script meets it, against the simulated library: every
// command on the port and through a running pelix-debctrl, files byte for
// byte against what the simulator served, the --json result, exit statuses,
// and the failures (a device the user may not open, no debug control on
// the socket, a line cut in the middle of a log) named with their file or
// device and the result code's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "SimLibraryLog.h"
#include "SmallDisk.h"
#include "sim/Logs.h"
#include "sim/Model.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string AsText(const q470sim::Bytes& b) { return std::string(b.begin(), b.end()); }

/// A built program as a child process, its output in files.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
        const std::string& outFile, const std::string& errFile, bool asNobody = false)
      : out_(outFile), err_(errFile) {
    const std::string path = std::string(PELIX_BIN_DIR) + "/" + program;
    // Everything the child needs is built before fork: it may only exec.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, 1);
      dup2(err, 2);
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    ::close(out);
    ::close(err);
  }
  ~Child() { Stop(); }

  /// Waits (generously) for the end: the exit status, -1 when killed or
  /// still running after four minutes.
  int Wait() {
    for (int i = 0; i < 12000 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  bool WaitForErr(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait();
  }
  std::string Out() const { return ReadAll(out_); }
  std::string Err() const { return ReadAll(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

/// What one run of pelix-cli left.
struct CliRun {
  int status = -1;
  std::string out, err;
  json result;  ///< parsed stdout when --json was given
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(std::string(PELIX_BIN_DIR) + "/pelix-cli")) GTEST_SKIP() << "pelix-cli not built";
    ASSERT_FALSE(dir.Path().empty());
    fs::create_directory(dir.File("run"));
    fs::permissions(dir.File("run"), fs::perms::owner_all);
  }

  /// Serves scenario (JSON on top of the default library) on a pty linked
  /// at "tty" in the scratch folder.
  void StartLibrary(const std::string& scenario = "{}") {
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    ASSERT_TRUE(q470sim::LoadScenario(scenario, &cfg, &faults, &err)) << err;
    q470sim::ServerOptions opt;
    opt.link = Tty();
    ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
    server.Start();
  }
  std::string Tty() const { return dir.File("tty"); }
  std::string Socket() const { return dir.File("run/sock"); }
  std::vector<std::string> Env() const {
    return {"XDG_STATE_HOME=" + dir.File("state"), "XDG_RUNTIME_DIR=" + dir.File("run")};
  }

  /// Runs pelix-cli with args; parses stdout as JSON when "--json" is among them.
  CliRun Cli(const std::vector<std::string>& args, bool asNobody = false) {
    const std::string n = std::to_string(runs_++);
    Child child("pelix-cli", args, Env(), dir.File("out" + n), dir.File("err" + n), asNobody);
    CliRun r;
    r.status = child.Wait();
    r.out = child.Out();
    r.err = child.Err();
    // With standard output as the target file, the object goes to standard error.
    const bool dataOut = std::find(args.begin(), args.end(), "/dev/stdout") != args.end() ||
                         std::find(args.begin(), args.end(), "/proc/self/fd/1") != args.end();
    if (std::find(args.begin(), args.end(), "--json") != args.end() && !dataOut) {
      r.result = json::parse(r.out, nullptr, false);
      EXPECT_FALSE(r.result.is_discarded()) << r.out;
    }
    return r;
  }
  CliRun OnPort(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", Tty()});
    return Cli(args);
  }

  q470sim::Bytes Log(uint8_t node, uint8_t type) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      out = lib.Log(node, type, &ok);
    });
    return out;
  }
  q470sim::Bytes DriveDump(int frame, int position) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      if (const q470sim::DriveConfig* d = lib.FindDrive(frame, position)) out = q470sim::MakeDriveDump(lib, frame, *d);
    });
    return out;
  }

  support::ScratchDir dir{"pelix-cli-test"};
  q470sim::Server server;

 private:
  int runs_ = 0;
};

TEST_F(CliTest, EveryCommandOnThePortGivesWhatTheLibraryServed) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());

  CliRun r = OnPort({"identify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("Opened the debug port " + Tty() + " at 115200 baud.\n"));
  EXPECT_THAT(r.out, HasSubstr("Found Active Nodes: MDA1 OPC1 OPC2 ACC1 MCP1 MCP2 MCP3"));
  EXPECT_THAT(r.out, HasSubstr("Found library codelevel A120\nFound Number of Frames: 3\n"));
  EXPECT_EQ(r.err, "");  // the firmware advisory is a note, kept for --json

  r = OnPort({"--json", "identify"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.result["ok"], true);
  EXPECT_EQ(r.result["firmwareLevel"], "A120");
  EXPECT_EQ(r.result["driveFrames"], 3);
  ASSERT_EQ(r.result["nodes"].size(), 7u);
  EXPECT_EQ(r.result["nodes"][3], (json{{"id", "0x31"}, {"name", "ACC1"}}));
  EXPECT_THAT(r.result["messages"][0].get<std::string>(), HasSubstr("acceptable for the A120 level"));

  // The node by name and by number; only the answer on stdout.
  EXPECT_EQ(OnPort({"version", "ACC1"}).out, "A120\n");
  r = OnPort({"--json", "version", "0x31"});
  EXPECT_EQ(r.result["version"], "A120");

  // Log types by number and by name.
  struct {
    std::string node, type, file;
    uint8_t nodeId, typeId;
  } logs[] = {{"ACC1", "1", "error.bin", 0x31, 1},
              {"0x31", "servo-log", "servo.bin", 0x31, 4},
              {"OPC2", "NVRAM Event Log", "nvev.bin", 0x22, 3}};
  for (const auto& l : logs) {
    SCOPED_TRACE(l.type);
    r = OnPort({"--json", "get-log", l.node, l.type, dir.File(l.file)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.result["files"], json::array({dir.File(l.file)}));
    EXPECT_TRUE(ReadAll(dir.File(l.file)) == AsText(Log(l.nodeId, l.typeId)));
  }

  // A file the log cannot be written to.
  r = OnPort({"get-log", "ACC1", "1", dir.File("none/x.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr(dir.File("none/x.bin") + ": RC(00000003), The system cannot find the path"));

  r = OnPort({"drive-dump", "1", "3", dir.File("d")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadAll(dir.File("d_Frame_1_Drive_3_A.dmp")) == AsText(DriveDump(1, 3)));
  EXPECT_TRUE(ReadAll(dir.File("d_Frame_1_Drive_3_B.dmp")) == AsText(DriveDump(1, 3)));

  // The raw task: GetCodeVersion (1026) of node 0x31, output in hex.
  r = OnPort({"task", "18", "1026", "31"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "12 00 02 04 00 00 00 00 00 00 00 00 00 00 05 41 31 32 30 00\n");

  r = OnPort({"--json", "nvram-backup", dir.File("nv.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.result["files"], json::array({dir.File("nv.bin")}));
  EXPECT_EQ(r.result["events"].back(), dir.File("nv.bin"));  // not the private name it was fetched under
  EXPECT_EQ(fs::file_size(dir.File("nv.bin")), Log(0xFD, 9).size());
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".pelix-cli")));
  }
  r = OnPort({"--json", "nvram-header", dir.File("nv.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.result["codeLevel"], "A120");
  EXPECT_EQ(r.result["name"], "Q470 SIMULATED LIBRARY");
}

TEST_F(CliTest, CollectThroughDebctrlNamesFilesAsTheGuiAndRefusesToOverwrite) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  Child debctrl("pelix-debctrl", {"--port", Tty(), "--pipe", Socket(), "--trace-dir", dir.File("traces")}, Env(),
                dir.File("debctrl.out"), dir.File("debctrl.err"));
  ASSERT_TRUE(debctrl.WaitForErr("serving")) << debctrl.Err();

  CliRun r = Cli({"--pipe", Socket(), "identify"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("Connected to pelix-debctrl on " + Socket() + ".\nFound Active Nodes: MDA1"));

  const std::string logs = dir.File("logs");
  r = Cli({"--pipe", Socket(), "--json", "collect", logs, "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = r.result["files"];
  EXPECT_EQ(files.size(), 31u);
  for (const char* name : {"b Errorlog node ACC1.bin", "b Eventlog node MDA1.bin", "b VPD Data.txt",
                           "b Inventory Diff.csv", "b NVRAMDump node ACC1.bin"}) {
    EXPECT_THAT(files, ::testing::Contains(logs + "/" + name));
  }
  EXPECT_TRUE(ReadAll(logs + "/b Errorlog node ACC1.bin") == AsText(Log(0x31, 1)));
  EXPECT_TRUE(ReadAll(logs + "/b Eventlog node MCP2.bin") == AsText(Log(0x42, 2)));
  EXPECT_THAT(ReadAll(logs + "/b VPD Data.txt"), HasSubstr("7854321"));

  // The same batch again: refused without --force, before anything is fetched.
  const auto before = fs::last_write_time(logs + "/b Errorlog node ACC1.bin");
  r = Cli({"--pipe", Socket(), "collect", logs, "b"});
  EXPECT_EQ(r.status, 4);
  EXPECT_THAT(r.err, HasSubstr("files of the batch b exist in " + logs + "; add --force"));
  EXPECT_EQ(fs::last_write_time(logs + "/b Errorlog node ACC1.bin"), before);

  // A log through the socket too.
  r = Cli({"--pipe", Socket(), "get-log", "OPC2", "event-log", dir.File("ev.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir.File("ev.bin") + "\n");
  EXPECT_TRUE(ReadAll(dir.File("ev.bin")) == AsText(Log(0x22, 2)));
  EXPECT_EQ(debctrl.Stop(), 0);
}

TEST_F(CliTest, CollectListsTheFilesItWroteAndNoOthers) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  const std::string logs = dir.File("logs");
  fs::create_directory(logs);
  // Files of other batches whose names a wildcard of the batch name would match.
  for (const char* other : {"v Errorlog node ACC1.bin", "[v]1 VPD Data.txt"}) std::ofstream(logs + "/" + other) << "x";
  for (const std::string batch : {"[v]", ".h"}) {
    SCOPED_TRACE(batch);
    const CliRun r = OnPort({"--json", "--force", "collect", logs, batch});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = r.result["files"];
    EXPECT_EQ(files.size(), 31u);
    for (const std::string& f : files) {
      EXPECT_THAT(f, ::testing::StartsWith(logs + "/" + batch + " "));
      EXPECT_TRUE(fs::exists(f)) << f;
    }
    EXPECT_THAT(files, ::testing::Contains(logs + "/" + batch + " VPD Data.txt"));
    EXPECT_EQ(r.result["rescueFiles"], json::array());
  }
}

TEST_F(CliTest, NamesThatAreNotUtf8KeepTheirBytes) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  const std::string folder = dir.File("caf\xe9");
  const std::string file = folder + "/caf\xe9.bin";
  CliRun r = OnPort({"get-log", "ACC1", "1", file});
  EXPECT_EQ(r.status, 1);  // the folder is not there yet
  EXPECT_THAT(r.err, HasSubstr(file + ": RC(20420020)"));
  fs::create_directory(folder);
  r = OnPort({"get-log", "ACC1", "1", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file + "\n");
  EXPECT_TRUE(ReadAll(file) == AsText(Log(0x31, 1)));

  // A batch name and folder of such bytes: every file under them, none
  // under a replaced name, and a JSON result in spite of them.
  r = OnPort({"--json", "collect", folder + "/logs\xff", "b\xe9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.result["files"].size(), 31u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder + "/logs\xff")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 31u);
  for (const std::string& n : names) EXPECT_THAT(n, ::testing::StartsWith("b\xe9 ")) << n;
  EXPECT_TRUE(fs::exists(folder + "/logs\xff/b\xe9 Errorlog node ACC1.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);  // the log, the folder
}

TEST_F(CliTest, FailuresNameTheDeviceOrFileWithTheResultText) {
  // A line that stops in the middle of every data stream.
  StartLibrary(R"({"faults": {"cut_stream_after": 3}})");
  ASSERT_FALSE(HasFatalFailure());

  CliRun r = OnPort({"--json", "get-log", "ACC1", "errorlog", dir.File("cut.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.result["ok"], false);
  EXPECT_NE(r.result["result"], 0);
  EXPECT_THAT(r.err, HasSubstr("pelix-cli: " + dir.File("cut.bin") + ": RC("));
  EXPECT_FALSE(fs::exists(dir.File("cut.bin")));  // nothing that looks complete is left
  // What arrived is kept under the rescue name, which is listed and marked.
  const std::string rescue = dir.File("cut.error.bin");
  EXPECT_EQ(r.result["files"], json::array({rescue}));
  EXPECT_EQ(r.result["rescueFiles"], json::array({rescue}));
  EXPECT_THAT(r.result["events"], ::testing::Contains(rescue));
  EXPECT_TRUE(ReadAll(rescue) == AsText(Log(0x31, 1)).substr(0, 3 * 253));


  // No library, no debug control, a command line it does not take.
  struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {"missing device", {"--port", dir.File("ttyNone"), "identify"}, 3,
       {"Cannot open the debug port " + dir.File("ttyNone") + ": RC(00000002)", "There is no device"}},
      {"missing socket", {"--pipe", dir.File("run/none"), "identify"}, 3,
       {"cannot reach pelix-debctrl on the socket " + dir.File("run/none") + ": RC(00000002)", "Start it first"}},
      {"default socket", {"identify"}, 3, {"cannot reach pelix-debctrl on the socket " + dir.File("run/ZEL_TOV_DEBCTRL")}},
      {"unknown command", {"fetch"}, 2, {"unknown command 'fetch'", "usage: pelix-cli"}},
      {"both links", {"--port", "a", "--pipe", "b", "identify"}, 2, {"either --port or --pipe"}},
      {"bad node", {"version", "XYZ9"}, 2, {"unknown node 'XYZ9'"}},
      {"bad log type", {"get-log", "ACC1", "version", "x"}, 2, {"unknown log type 'version'"}},
      {"bad hex", {"task", "18", "1026", "3g"}, 2, {"bad hex '3g'"}},
      {"bad batch", {"collect", dir.File("l"), "../b"}, 2, {"bad batch name '../b'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& s : c.says) EXPECT_THAT(r.err, HasSubstr(s));
    EXPECT_EQ(r.out, "");
  }
  r = Cli({"--json", "--pipe", dir.File("run/none"), "identify"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.result["result"], 2);
  EXPECT_EQ(r.result["exitStatus"], 3);
}

/// The messages of a --json run as one text.
std::string Messages(const CliRun& r) {
  std::string all;
  for (const auto& m : r.result["messages"]) all += "\n" + m.get<std::string>();
  return all;
}

/// One JSON object ends the run, with the failure's code and its text.
void ExpectJsonFailure(const CliRun& r, int status, uint32_t result) {
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(r.result["ok"], false);
  EXPECT_EQ(r.result["exitStatus"], status);
  EXPECT_EQ(r.result["result"], result);
  char rc[16];
  std::snprintf(rc, sizeof rc, "RC(%08x)", result);
  EXPECT_THAT(r.result["resultText"].get<std::string>(), ::testing::StartsWith(rc));
}

TEST_F(CliTest, EveryExitWithoutALibraryEndsWithOneJsonObjectNamingTheCause) {
  const std::string file = dir.File("plain");
  std::ofstream(file) << "x";
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string none = dir.File("run/none");
  struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    uint32_t result;
    std::string says;
  } cases[] = {
      {"unknown command", {"--json", "fetch"}, 2, 87, "unknown command 'fetch'"},
      {"--json after a bad node", {"version", "XYZ9", "--json"}, 2, 87, "unknown node 'XYZ9'"},
      {"folder below a file", {"--json", "collect", file + "/logs", "b"}, 1, 267, file + " is not a folder"},
      {"folder that is a file", {"--json", "collect", file, "b"}, 1, 267, file + " is not a folder"},
      {"missing socket", {"--json", "--pipe", none, "identify"}, 3, 2,
       "cannot reach pelix-debctrl on the socket " + none},
      // A header is read from the file at hand: no library is asked.
      {"named pipe as backup file", {"--json", "--pipe", none, "nvram-header", fifo}, 1, 0x20420034,
       fifo + ": RC(00000780), The file cannot be accessed by the system: it is not a regular file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun r = Cli(c.args);
    ExpectJsonFailure(r, c.status, c.result);
    EXPECT_THAT(Messages(r), HasSubstr(c.says));
    EXPECT_THAT(r.err, HasSubstr(c.says));
    // A socket is no serial device: no cable advice.
    EXPECT_THAT(r.result.dump(), Not(HasSubstr("cable")));
  }

  const std::vector<uint8_t> backup = support::SimLibraryLog(0xFD, 9);
  ASSERT_FALSE(backup.empty());
  std::ofstream(dir.File("nv.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(backup.data()), static_cast<std::streamsize>(backup.size()));
  const CliRun r = Cli({"--json", "--pipe", none, "nvram-header", dir.File("nv.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.result["name"], "Q470 SIMULATED LIBRARY");
}

TEST_F(CliTest, AFolderThatMayNotBeWrittenIsReportedAsSuch) {
  // Root may write anything: it runs the program as an unprivileged user.
  const bool root = geteuid() == 0;
  const std::string ro = dir.File("ro");
  fs::create_directory(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  if (root) fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
  struct {
    std::string folder, says;
  } cases[] = {{ro + "/logs", "cannot create the folder " + ro + "/logs: RC(00000005), Access is denied."},
               {ro, "cannot write in the folder " + ro + ": RC(00000005), Access is denied."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const CliRun r = Cli({"--json", "--pipe", dir.File("run/none"), "collect", c.folder, "b"}, root);
    ExpectJsonFailure(r, 1, 5);
    EXPECT_THAT(Messages(r), HasSubstr(c.says));
  }
}

TEST_F(CliTest, AnIdentificationWithoutAnswerCarriesTheTimeout) {
  StartLibrary(R"({"faults": {"no_answer": ["54 01"]}})");
  ASSERT_FALSE(HasFatalFailure());
  const CliRun r = OnPort({"--json", "identify"});
  ExpectJsonFailure(r, 3, 1460);
  EXPECT_THAT(Messages(r), HasSubstr("the library did not answer on " + Tty() + ": RC(000005b4)"));
}

TEST_F(CliTest, FailedCommandsCarryTheFirstFailureAndNameTheirFiles) {
  // The accessor's error log is refused; NVRAM backups are not valid.
  StartLibrary(R"({"faults": {"refuse": [{"match": "80 01 31 01"}], "busy_backup": true}})");
  ASSERT_FALSE(HasFatalFailure());
  const std::string logs = dir.File("logs");
  CliRun r = OnPort({"--json", "collect", logs, "b"});
  ExpectJsonFailure(r, 1, 0x20420010);
  EXPECT_THAT(Messages(r), HasSubstr(logs + "/b Errorlog node ACC1.bin: RC(20420010)"));
  EXPECT_THAT(Messages(r), Not(HasSubstr("\nRC(")));  // no message without its file
  EXPECT_THAT(r.result["files"], Not(::testing::Contains(logs + "/b Errorlog node ACC1.bin")));
  EXPECT_THAT(r.result["files"], ::testing::Contains(logs + "/b VPD Data.txt"));

  r = OnPort({"--json", "nvram-backup", dir.File("nv.bin")});
  ExpectJsonFailure(r, 1, 0x20420042);
  EXPECT_THAT(Messages(r), HasSubstr("the NVRAM backup into " + dir.File("nv.bin") + ": RC(20420042)"));
  EXPECT_FALSE(fs::exists(dir.File("nv.bin")));

  // No drive 9 in frame 9: a failure, and no success line after it.
  r = OnPort({"drive-dump", "9", "9", dir.File("d")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Get Drive Log Failed (1)"));
  EXPECT_THAT(r.out, Not(HasSubstr("Complete")));
  EXPECT_THAT(r.err, HasSubstr("into " + dir.File("d_Frame_9_Drive_9_A.dmp") + ": RC("));
}

TEST_F(CliTest, StandardOutputAsTheTargetCarriesTheFileAlone) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  const std::string log = AsText(Log(0x31, 1));
  ASSERT_FALSE(log.empty());
  for (const std::string target : {"/dev/stdout", "/proc/self/fd/1"}) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(target + (json ? " --json" : ""));
      std::vector<std::string> args{"--port", Tty(), "get-log", "ACC1", "1", target};
      if (json) args.insert(args.begin(), "--json");
      const CliRun r = Cli(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == log) << r.out.size() << " bytes instead of " << log.size();
      // The lines go to standard error, the event line naming the target.
      EXPECT_THAT("\n" + r.err, HasSubstr(json ? "\"files\": [\n    \"" + target : "\n" + target + "\n"));
    }
  }
  const CliRun r = OnPort({"nvram-backup", "/dev/stdout"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The backup carries the time it was made, so only its size can be held
  // against the library's: no line of the run is mixed into it.
  EXPECT_EQ(r.out.size(), Log(0xFD, 9).size()) << r.err;
}

TEST_F(CliTest, AFormatterOutputThatIsItsInputIsRefusedBeforeAnythingIsWritten) {
  const std::vector<uint8_t> servo = support::SimLibraryLog(0x31, 4);
  const std::vector<uint8_t> backup = support::SimLibraryLog(0xFD, 9);
  ASSERT_FALSE(servo.empty());
  ASSERT_FALSE(backup.empty());
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir.File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir.File(name);
  };
  const std::string error = write("error.bin", servo);  // any bytes: nothing may be read
  const std::string nvram = write("nv.bin", backup);
  const std::string servoLog = write("servo.bin", servo);
  fs::create_symlink(nvram, dir.File("nv-link.txt"));
  struct {
    const char* type;
    std::string input, output;
  } cases[] = {{"1", error, error},
               {"9", nvram, dir.File("nv-link.txt")},
               {"4", servoLog, "/proc/self/root" + servoLog}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string before = ReadAll(c.input);
    Child run("pelix-format", {c.type, c.input, c.output}, Env(), dir.File("fout"), dir.File("ferr"));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_THAT(run.Err(), HasSubstr("pelix-format: " + c.output + ": is the input file " + c.input));
    EXPECT_EQ(run.Out(), "");
    EXPECT_TRUE(ReadAll(c.input) == before);
  }
  // Nothing else was written beside them (no report, no unpacked image).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"error.bin", "ferr", "fout", "nv-link.txt", "nv.bin", "run", "servo.bin"}));
}

TEST_F(CliTest, ADeviceTheUserMayNotOpenIsExplained) {
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  const std::string device = fs::read_symlink(Tty()).string();
  // Root may open anything: it runs the program as an unprivileged user.
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(device.c_str(), root ? 0600 : 0), 0);
  if (root) fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
  CliRun r = Cli({"--port", device, "identify"}, root);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Cannot open the debug port " + device + ": RC(00000005)"));
  EXPECT_THAT(r.err, HasSubstr("Your user may not open " + device));
  EXPECT_THAT(r.err, HasSubstr("dialout"));
  chmod(device.c_str(), 0620);
}

TEST_F(CliTest, FormatIsPelixFormat) {
  for (const char* program : {"pelix-format", "pelix-cli"}) {
    SCOPED_TRACE(program);
    std::vector<std::string> args{"4", dir.File("missing.bin"), dir.File("servo.txt")};
    const std::string name = std::string(program) == "pelix-cli" ? "pelix-cli format" : "pelix-format";
    if (std::string(program) == "pelix-cli") args.insert(args.begin(), "format");
    Child run(program, args, Env(), dir.File("fout"), dir.File("ferr"));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_THAT(run.Err(), HasSubstr(name + ": " + dir.File("missing.bin") + ": RC("));
    EXPECT_EQ(run.Out(), "");
  }
  // A servo log the simulator serves, formatted under either name: the same file.
  const std::vector<uint8_t> servo = support::SimLibraryLog(0x31, 4);
  ASSERT_FALSE(servo.empty());
  std::ofstream(dir.File("servo.bin"), std::ios::binary).write(reinterpret_cast<const char*>(servo.data()),
                                                               static_cast<std::streamsize>(servo.size()));
  Child format("pelix-format", {"4", dir.File("servo.bin"), dir.File("a.txt")}, Env(), dir.File("o1"), dir.File("e1"));
  Child cli("pelix-cli", {"format", "4", dir.File("servo.bin"), dir.File("b.txt")}, Env(), dir.File("o2"), dir.File("e2"));
  EXPECT_EQ(format.Wait(), 0) << format.Err();
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_EQ(cli.Out(), dir.File("b.txt") + "\n");
  EXPECT_TRUE(ReadAll(dir.File("b.txt")) == ReadAll(dir.File("a.txt")));
  EXPECT_FALSE(ReadAll(dir.File("a.txt")).empty());
}

// A fetch that the library refuses leaves an earlier file of its name as it
// was, on the port and through pelix-debctrl, for a log, a drive dump and a
// collection; a target that is no file is refused at once with its path and
// the platform's text, instead of holding the program.
TEST_F(CliTest, FailedFetchesKeepEarlierFilesAndTargetsThatAreNoFileAreRefused) {
  StartLibrary(R"({"faults": {"refuse": [{"match": "80 01 31 01"}, {"match": "70 00 01 01"}]}})");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.File("folder"));
  const std::string earlier = "earlier good copy";
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };

  auto check = [&](const std::vector<std::string>& link, const std::string& how) {
    SCOPED_TRACE(how);
    auto cli = [&](std::vector<std::string> args) {
      args.insert(args.begin(), link.begin(), link.end());
      return Cli(args);
    };
    const std::string log = dir.File(how + " X.bin");
    write(log, earlier);
    CliRun r = cli({"--json", "get-log", "ACC1", "1", log});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadAll(log), earlier);
    EXPECT_EQ(r.result["files"], json::array());

    const std::string dump = dir.File(how + " d");
    write(dump + "_Frame_1_Drive_1_A.dmp", earlier);
    r = cli({"--json", "drive-dump", "1", "1", dump});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadAll(dump + "_Frame_1_Drive_1_A.dmp"), earlier);
    EXPECT_EQ(r.result["files"], json::array());

    for (const std::string& target : {dir.File("fifo"), dir.File("folder")}) {
      r = cli({"get-log", "ACC1", "2", target});
      EXPECT_EQ(r.status, 1) << target;
      EXPECT_THAT(r.err, HasSubstr("pelix-cli: " + target + ": RC(00000005), Access is denied."));
    }
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
  };
  check({"--port", Tty()}, "port");

  Child debctrl("pelix-debctrl", {"--port", Tty(), "--pipe", Socket(), "--trace-dir", dir.File("traces")}, Env(),
                dir.File("debctrl.out"), dir.File("debctrl.err"));
  ASSERT_TRUE(debctrl.WaitForErr("serving")) << debctrl.Err();
  check({"--pipe", Socket()}, "pipe");

  // A collection over an earlier one: the refused log's earlier file stays
  // and is not listed among the files this run wrote.
  const std::string logs = dir.File("logs");
  fs::create_directory(logs);
  write(logs + "/b Errorlog node ACC1.bin", earlier);
  CliRun r = Cli({"--pipe", Socket(), "--json", "--force", "collect", logs, "b"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(ReadAll(logs + "/b Errorlog node ACC1.bin"), earlier);
  std::vector<std::string> files = r.result["files"];
  EXPECT_THAT(files, Not(::testing::Contains(logs + "/b Errorlog node ACC1.bin")));
  EXPECT_THAT(files, ::testing::Contains(logs + "/b VPD Data.txt"));
  EXPECT_EQ(files.size(), 30u);
  EXPECT_EQ(r.result["rescueFiles"], json::array());
  EXPECT_EQ(debctrl.Stop(), 0);
}

// A collection onto a disk that fills up: every file listed is on disk,
// the rescue files are marked as such, and the VPD report, which found no
// room, is neither listed nor left under its name.
TEST_F(CliTest, CollectOntoAFullDiskListsWhatWasWrittenAndMarksRescueFiles) {
  support::SmallDisk disk(support::SmallDisk::kTmpfs);
  if (!disk.Ready()) GTEST_SKIP() << "no tmpfs can be mounted here";
  StartLibrary();
  ASSERT_FALSE(HasFatalFailure());
  disk.Fill(256 * 1024);
  CliRun r = OnPort({"--json", "collect", disk.Path(), "b"});
  disk.Free();
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> files = r.result["files"];
  const std::vector<std::string> rescues = r.result["rescueFiles"];
  EXPECT_FALSE(files.empty());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(fs::exists(f));
    const bool rescue = f.ends_with(".error.bin");
    EXPECT_EQ(std::count(rescues.begin(), rescues.end(), f), rescue ? 1 : 0);
  }
  for (const std::string& f : rescues) EXPECT_THAT(files, ::testing::Contains(f));
  EXPECT_THAT(files, Not(::testing::Contains(disk.File("b VPD Data.txt"))));
  EXPECT_FALSE(fs::exists(disk.File("b VPD Data.txt")));
  // Nothing else is there: no file of the batch that is not listed, no
  // temporary file.
  for (const auto& e : fs::directory_iterator(disk.Path())) {
    const std::string name = e.path().filename().string();
    if (name == ".filler") continue;
    EXPECT_THAT(files, ::testing::Contains(e.path().string()));
  }
}

}  // namespace

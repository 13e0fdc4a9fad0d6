// The pelix-format program end to end: arguments to request, the files
// written on standard output (nothing there after a failure), the file
// concerned with the result code's text, and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <set>
#include <sstream>

#include "DefaultSimLibrary.h"
#include "format_test_support.h"

using namespace fmt_test;

namespace {

// Result of one run of the program; status stays -1 when popen fails or the program did not exit
// normally, so such runs never match an expected exit code.
struct Outcome {
  int status = -1;
  std::string out;  // standard output: the files written
  std::string err;  // standard error: the messages
};

// Runs the program through the shell, so args must be quoted by the caller wherever a path holds
// spaces. Stdout is read through the pipe, and stderr is diverted to a scratch file that is read
// back and deleted.
Outcome RunTool(const std::string& args, const ScratchDir& dir) {
  Outcome o;
  const std::string errFile = dir.File("stderr.txt");
  // The error-file path is single-quoted, so a scratch directory with spaces still works; stderr
  // must be redirected before popen, or the messages would go to the test's own terminal.
  const std::string cmd = std::string(PELIX_BIN_DIR) + "/pelix-format " + args + " 2>'" + errFile + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  const int st = pclose(p);
  // A child ended by a signal yields -1 rather than the signal number.
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  o.err = ReadFile(errFile);
  // Deleted so it never shows up when a test lists the files in the scratch directory.
  std::remove(errFile.c_str());
  return o;
}

// Duplicate lines collapse and order is lost, so callers can compare output against a directory
// listing.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.insert(l);
  return lines;
}

// Each test gets a fresh ScratchDir, so files left by one test cannot satisfy another's checks.
class PelixFormatTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails when the binary was not built into PELIX_BIN_DIR.
    if (!Exists(std::string(PELIX_BIN_DIR) + "/pelix-format")) GTEST_SKIP() << "pelix-format not built";
  }
  ScratchDir dir;
};

// Table-driven: each case gives the arguments, the exit status, the exact stdout and the exact
// stderr. A failing case prints nothing on stdout, and each error line names the file concerned.
TEST_F(PelixFormatTool, Runs) {
  std::vector<uint8_t> servo(20, 0);
  servo[0] = 1;
  const std::string in = dir.Write("servo.bin", servo);
  std::vector<uint8_t> bundle = {26, 0x31, 0, 0, 0, 16, 'A', '1', '0', '0'};
  bundle.resize(bundle.size() + 16, 0x01);
  std::vector<uint8_t> event = {31, 0x12, 0, 0, 0, 2, 'A', '1', '0', '0', 'o', 'k'};
  bundle.insert(bundle.end(), event.begin(), event.end());
  const std::string bin = dir.Write("lib.bin", bundle);
  const std::string defs = " --system " + DefsDir() + "/system.h --hec " + DefsDir() +
                           "/hecq.h --event-table " + DefsDir() + "/eventtable.txt ";
  // The parent folder is never created, which forces the path-not-found result.
  const std::string noFolder = dir.File("missing/x.fmt");
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"four-word servo", "4 " + in + " " + dir.File("s4.fmt"), 0, dir.File("s4.fmt") + "\n", ""},
      {"five-word servo", "--src 4 " + in + " " + dir.File("s5.fmt"), 0, dir.File("s5.fmt") + "\n", ""},
      {"bundle", defs + "241 " + bin + " " + dir.File("Lib.bin"), 0,
       dir.File("Lib_ServoLog_ACC1.fmt") + "\n" + dir.File("Lib_CartridgeStats_00.csv") + "\n", ""},
      {"unknown type", "7 " + in + " " + dir.File("x.fmt"), 1, "",
       "pelix-format: " + in + ": RC(20420011), The input parameters are invalid.\n"},
      {"missing input", "4 " + dir.File("none.bin") + " " + dir.File("x.fmt"), 1, "",
       "pelix-format: " + dir.File("none.bin") + ": RC(20420020), CreateFile is failed.\n"
       "pelix-format: " + dir.File("none.bin") + ": RC(00000002), The system cannot find the file specified.\n"},
      {"output folder missing", "4 " + in + " " + noFolder, 1, "",
       "pelix-format: " + noFolder + ": RC(20420020), CreateFile is failed.\n"
       "pelix-format: " + noFolder + ": RC(00000003), The system cannot find the path specified.\n"},
      {"bundle section cannot be written", defs + "241 " + bin + " " + dir.File("missing/Lib.bin"), 1, "",
       "pelix-format: " + dir.File("missing/Lib_ServoLog_ACC1.fmt") + ": RC(20420020), CreateFile is failed.\n"
       "pelix-format: " + dir.File("missing/Lib_ServoLog_ACC1.fmt") +
           ": RC(00000003), The system cannot find the path specified.\n"},
      {"definitions not given", "1 " + in + " " + dir.File("x.fmt"), 1, "",
       "pelix-format: log type 1 needs definition files (see --help): RC(20420022), ReadFile is failed.\n"},
      {"definitions missing", "--system " + dir.File("defs/system.h") + " 1 " + in + " " + dir.File("x.fmt"), 1, "",
       "pelix-format: " + dir.File("defs/system.h") + ": RC(20420022), ReadFile is failed.\n"},
      {"CAN analysis", "--can --output " + dir.File("can.csv") + " " + in, 0, dir.File("can.csv") + "\n", ""},
      {"CAN input missing", "--can --output " + dir.File("can2.csv") + " " + in + " " + dir.File("none.bin"), 1, "",
       "pelix-format: " + dir.File("none.bin") + ": RC(20420020), CreateFile is failed.\n"
       "pelix-format: " + dir.File("none.bin") + ": RC(00000002), The system cannot find the file specified.\n"},
      {"bad type", "300 " + in + " " + dir.File("x.fmt"), 2, "", "pelix-format: bad log type '300'\n"},
  };
  // SCOPED_TRACE labels every failed expectation with the case's name, since all cases share one
  // test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunTool(c.args, dir);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  // Only failing cases target x.fmt and can2.csv, so their absence shows that a failed run leaves
  // no partial output behind.
  EXPECT_FALSE(Exists(dir.File("x.fmt")));
  EXPECT_FALSE(Exists(dir.File("can2.csv")));
  // The five-word form with --src must still produce a complete servo report; the check is on its
  // final lines.
  EXPECT_THAT(ReadFile(dir.File("s5.fmt")), ::testing::EndsWith("\r\n;\r\n1000000 0000 0000 0000 0000\r\n"));
}

// The NVRAM report writes its tables and the unpacked image next to its
// input: every file the run leaves behind is listed, and only those.
TEST_F(PelixFormatTool, NvramReportListsItsSideFiles) {
  const auto sim = support::DefaultSimLibrary();
  ASSERT_TRUE(sim);
  bool ok = false;
  // The input name holds spaces, and the side files are derived from it, such as "B1 NVRAMDump
  // node LIB_UC.bin".
  const std::string in = dir.Write("B1 NVRAMDump node LIB.bin", sim->Log(0xFD, 9, &ok));
  ASSERT_TRUE(ok);
  std::filesystem::create_directory(dir.File("out"));
  const std::string report = dir.File("out/nvram.txt");
  // Quoted by hand, because RunTool passes the string to the shell unchanged.
  const Outcome o = RunTool("9 '" + in + "' " + report, dir);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  std::set<std::string> written;
  // Every regular file under the scratch tree except the input must appear on stdout. stderr.txt
  // has already been removed by RunTool.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    if (e.is_regular_file() && e.path() != in) written.insert(e.path().string());
  EXPECT_EQ(Lines(o.out), written);
  // The report itself is the first line printed, before the side files.
  EXPECT_EQ(o.out.substr(0, report.size() + 1), report + "\n");
  EXPECT_TRUE(written.count(dir.File("B1 NVRAMDump node LIB_UC.bin")));
  EXPECT_TRUE(written.count(dir.File("B1 NVRAMDump node LIB_cal_data.csv")));
  EXPECT_TRUE(written.count(dir.File("B1 NVRAMDump node LIB_UserAccountInfo.csv")));
  // The image, the report (with the directory-service block) and every
  // table are the library's secrets: only their owner may read them.
  for (const std::string& f : written) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    // Checks the permission bits only, masking off the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
}

// Ended by a signal halfway through a large report, the program leaves no
// temporary file; killed, it cannot help it, and the next run for that
// report removes what it left.
TEST_F(PelixFormatTool, NoTemporaryFileOutlivesTheProgram) {
  // A servo log of 24 MiB: about 45 MB of report, long enough in the
  // making to be interrupted.
  std::vector<uint8_t> servo(24u << 20, 0x5A);
  // 24 << 20 bytes is 25165824, large enough that the run is still writing when the signal
  // arrives.
  const std::string in = dir.Write("servo.bin", servo);
  std::filesystem::create_directory(dir.File("out"));
  const std::string report = dir.File("out/servo.txt");
  // Lists only the out folder, where the report and any temporary file appear.
  auto names = [&] {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("out"))) n.push_back(e.path().filename().string());
    return n;
  };
  // The three catchable signals must leave the folder empty. SIGKILL cannot be handled, so it
  // tests the cleanup done on the next run instead.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-format";
    const pid_t child = ::fork();
    if (child == 0) {
      // Output goes to /dev/null so a pipe that nobody reads cannot block the child.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), "4", in.c_str(), report.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails.
      _exit(127);
    }
    ASSERT_GT(child, 0);
    // Waits for the report's temporary file (or for the end of a run that
    // was quicker than the look).
    bool seen = false;
    int status = 0;
    bool ended = false;
    // Polls every 1 ms for up to 120000 rounds, about 120 s. It stops when a file appears or when
    // the child has already exited; WNOHANG lets the child be reaped without blocking.
    for (int i = 0; i < 120000 && !seen && !ended; ++i) {
      seen = !names().empty();
      if (!seen) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) ::usleep(1000);
      }
    }
    // Skips when the run ended before any file was seen, or when the child still exited normally
    // after the signal. GTEST_SKIP also abandons the remaining signals.
    if (ended || (::kill(child, sig) == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))) {
      GTEST_SKIP() << "the report was finished before the signal came";
    }
    ASSERT_TRUE(seen);
    // The child must have died from this very signal, not from some other exit.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    if (sig != SIGKILL) {
      EXPECT_TRUE(names().empty()) << names().front();
    } else {
      // The killed run leaves exactly one file, a hidden name starting with ".servo.txt.".
      ASSERT_EQ(names().size(), 1u);
      EXPECT_EQ(names().front().rfind(".servo.txt.", 0), 0u) << names().front();
      // The next run: the report, and nothing beside it.
      const std::string small = dir.Write("small.bin", std::vector<uint8_t>(16, 1));
      // A small input keeps the second run quick. Afterwards only the finished report may remain,
      // so the leftover must have been removed.
      EXPECT_EQ(RunTool("4 " + small + " " + report, dir).status, 0);
      EXPECT_EQ(names(), std::vector<std::string>{"servo.txt"});
    }
  }
}

TEST_F(PelixFormatTool, HelpNamesEveryLogType) {
  const Outcome o = RunTool("--help", dir);
  EXPECT_EQ(o.status, 0);
  // Leading spaces pin each log type to the start of a help entry, so a number inside other text
  // does not count.
  for (const char* t : {"  1 ", "  2, 3, 32", "  4 ", "  5 ", "  9 ", "  21 ", "  22, 23", "  10, 24, 25", "  241 ",
                        "--system", "--hec", "--event-table", "next to INPUT", "_UC.bin"})
    EXPECT_THAT(o.out, ::testing::HasSubstr(t));
}

}  // namespace

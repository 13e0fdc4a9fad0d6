// pelix-debctrl's start-up as its user meets it: a socket folder that is not
// private, a trace folder it cannot use, a device it may not open or that
// another program holds, a socket another service serves; each reported as
// such, with the folder, device or socket named; and the default trace
// folder created.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "platform/Pty.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// pelix-debctrl as a child process with its standard error in a file.
class Debctrl {
 public:
  /// env: NAME=value entries added to this process's environment; asNobody
  /// runs it as the unprivileged user (only root can).
  Debctrl(const support::ScratchDir& dir, const std::vector<std::string>& args,
          const std::vector<std::string>& extraEnv = {}, bool asNobody = false)
      : errFile_(dir.File("stderr.txt")) {
    const std::string program = std::string(PELIX_BIN_DIR) + "/pelix-debctrl";
    // Everything the child needs is built before fork: it may only exec.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err, 2);
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    ::close(err);
  }
  ~Debctrl() { Stop(); }

  /// Waits (generously) until the program ends by itself: its exit status,
  /// or -1 when it did not end or was killed.
  int Wait() {
    for (int i = 0; i < 3000 && pid_ > 0; ++i) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  /// Waits until standard error holds text (or the program ended).
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return Err().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait();
  }
  std::string Err() const { return ReadAll(errFile_); }

 private:
  std::string errFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

class DebctrlStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(std::string(PELIX_BIN_DIR) + "/pelix-debctrl")) GTEST_SKIP() << "pelix-debctrl not built";
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_EQ(line.Open(), 0u);
    fs::create_directory(dir.File("run"));
    fs::permissions(dir.File("run"), fs::perms::owner_all);
  }
  /// A private socket folder and an explicit trace folder, so that a case
  /// changes one thing at a time.
  std::vector<std::string> Args(const std::string& device) const {
    return {"--port", device, "--pipe", dir.File("run/sock"), "--trace-dir", dir.File("traces")};
  }

  support::ScratchDir dir{"pelix-debctrl-test"};
  plat::Pty line;
};

TEST_F(DebctrlStartup, FolderProblemsAreReportedAsSuch) {
  fs::create_directory(dir.File("open"));
  fs::permissions(dir.File("open"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(dir.File("plain")) << "x";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {"socket folder open to others",
       {"--port", line.SlavePath(), "--pipe", dir.File("open/sock"), "--trace-dir", dir.File("traces")},
       {"socket folder " + dir.File("open") + " is not private to your user", "mode 0700"}},
      {"socket folder missing",
       {"--port", line.SlavePath(), "--pipe", dir.File("none/sock"), "--trace-dir", dir.File("traces")},
       {"socket folder " + dir.File("none") + " does not exist"}},
      {"trace folder cannot be made",
       {"--port", line.SlavePath(), "--pipe", dir.File("run/sock"), "--trace-dir", dir.File("plain/traces")},
       {"cannot create the trace folder " + dir.File("plain/traces"), "--trace-dir"}},
      {"trace file cannot be opened",
       {"--port", line.SlavePath(), "--pipe", dir.File("run/sock"), "--trace-dir", dir.File("blocked")},
       {"cannot start logging in the trace folder " + dir.File("blocked"), "--trace-dir"}},
  };
  fs::create_directories(dir.File("blocked/PelixErr.TOVLOG"));  // a folder where the file goes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Debctrl run(dir, c.args);
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Err();
    for (const std::string& s : c.says) EXPECT_THAT(err, HasSubstr(s));
    EXPECT_THAT(err, Not(HasSubstr("debug port")));
  }
}

TEST_F(DebctrlStartup, ServesWithTracesInTheUsersStateFolder) {
  Debctrl run(dir, {"--port", line.SlavePath(), "--pipe", dir.File("run/sock")},
              {"XDG_STATE_HOME=" + dir.File("state")});
  ASSERT_TRUE(run.WaitFor("serving")) << run.Err();
  EXPECT_THAT(run.Err(), HasSubstr("serving " + line.SlavePath() + " on " + dir.File("run/sock")));
  EXPECT_TRUE(fs::is_regular_file(dir.File("state/pelix/PelixErr.TOVLOG")));
  EXPECT_TRUE(fs::is_regular_file(dir.File("state/pelix/PelixPio.TOVLOG")));
  {
    // A second service on the same socket, with a line of its own.
    plat::Pty other;
    ASSERT_EQ(other.Open(), 0u);
    support::ScratchDir second{"pelix-debctrl-test"};
    Debctrl again(second, {"--port", other.SlavePath(), "--pipe", dir.File("run/sock"), "--trace-dir",
                           second.File("traces")});
    EXPECT_EQ(again.Wait(), 1);
    EXPECT_THAT(again.Err(), HasSubstr("another program already serves the socket " + dir.File("run/sock")));
  }
  EXPECT_EQ(run.Stop(), 0);
}

TEST_F(DebctrlStartup, DevicesItCannotOpenAreExplained) {
  {
    SCOPED_TRACE("missing device");
    Debctrl run(dir, Args(dir.File("ttyNone")));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_THAT(run.Err(), HasSubstr("Cannot open the debug port " + dir.File("ttyNone") + ": RC(00000002)"));
    EXPECT_THAT(run.Err(), HasSubstr("There is no device " + dir.File("ttyNone")));
  }
  {
    SCOPED_TRACE("device held by another program");
    const int held = ::open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    Debctrl run(dir, Args(line.SlavePath()));
    EXPECT_EQ(run.Wait(), 1);
    ::close(held);
    EXPECT_THAT(run.Err(), HasSubstr("Another program is using " + line.SlavePath()));
  }
  {
    SCOPED_TRACE("device the user may not open");
    // Root may open anything: it runs the program as an unprivileged user,
    // with folders of that user's own.
    std::vector<std::string> args = Args(line.SlavePath());
    const bool root = geteuid() == 0;
    if (root) {
      fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
      for (const char* f : {"nobody-run", "nobody-traces"}) {
        fs::create_directory(dir.File(f));
        ASSERT_EQ(chown(dir.File(f).c_str(), kNobody, kNobody), 0);
        fs::permissions(dir.File(f), fs::perms::owner_all);
      }
      args = {"--port", line.SlavePath(), "--pipe", dir.File("nobody-run/sock"), "--trace-dir",
                dir.File("nobody-traces")};
      ASSERT_EQ(chmod(line.SlavePath().c_str(), 0600), 0);
    } else {
      ASSERT_EQ(chmod(line.SlavePath().c_str(), 0), 0);
    }
    Debctrl run(dir, args, {}, root);
    EXPECT_EQ(run.Wait(), 1) << run.Err();
    const std::string err = run.Err();
    EXPECT_THAT(err, HasSubstr("Cannot open the debug port " + line.SlavePath() + ": RC(00000005)"));
    EXPECT_THAT(err, HasSubstr("Your user may not open " + line.SlavePath()));
    // A pseudo-terminal belongs to the group tty, or root in some containers.
    struct stat st {};
    ASSERT_EQ(stat(line.SlavePath().c_str(), &st), 0);
    if (st.st_gid == 0) {
      EXPECT_THAT(err, HasSubstr("it belongs to the group root"));
    } else {
      const group* g = getgrgid(st.st_gid);
      const std::string name = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
      EXPECT_THAT(err, HasSubstr("member of the group that owns the device, " + name));
      EXPECT_THAT(err, HasSubstr("sudo usermod -aG"));
    }
    EXPECT_THAT(err, HasSubstr("dialout"));
  }
}

}  // namespace

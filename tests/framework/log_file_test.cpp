// The output-file writer on real files: a target appears only complete, an
// earlier file survives every failure, and nothing is left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SmallDisk.h"
#include "TextFiles.h"
#include "framework/TovLogFile.h"
#include "platform/Errors.h"

namespace {

namespace fs = std::filesystem;

using support::ReadText;
using support::WriteText;

// Names in the folder, hidden ones (a temporary file) included.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != ".filler") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Writing over an earlier file on a disk that fills up on the way: the
// earlier file stays, the data go to the rescue name or vanish, no temporary
// file is left; with room enough the new file replaces the old one.
TEST(LogFileTest, FullDiskKeepsTheEarlierFile) {
  const std::string data = Pattern(600 * 1024);
  const struct {
    const char* name;
    bool full;
    bool rescue;
  } cases[] = {
      {"room enough", false, false},
      {"full, no rescue", true, false},
      {"full, rescue", true, true},
  };
  for (const auto kind : {support::SmallDisk::kTmpfs, support::SmallDisk::kSimulated}) {
    for (const auto& c : cases) {
      support::SmallDisk disk(kind);
      if (!disk.Ready()) continue;  // no tmpfs here: the simulated disk stands in
      SCOPED_TRACE(std::string(disk.KindName()) + ": " + c.name);
      const std::string target = disk.File("Errorlog node ACC1.bin");
      const std::string rescue = disk.File("Errorlog node ACC1.error.bin");
      WriteText(target, "earlier good copy");
      if (c.full) disk.Fill(64 * 1024);

      CTovLogFile f;
      if (c.rescue) f.SetRescueName(rescue);
      ASSERT_EQ(0u, f.Create(target, false));
      f.AppendRaw(data.data(), data.size());
      EXPECT_EQ("earlier good copy", ReadText(target)) << "the target changed before Close";
      const TovResult r = f.Close();
      disk.Free();

      if (!c.full) {
        EXPECT_EQ(0u, r);
        EXPECT_EQ(data, ReadText(target));
        EXPECT_EQ(std::vector<std::string>{"Errorlog node ACC1.bin"}, Names(disk.Path()));
        continue;
      }
      EXPECT_EQ(tov::kDebWriteFileFailed, r);
      EXPECT_EQ(plat::kErrDiskFull, f.OsError());
      EXPECT_EQ("earlier good copy", ReadText(target));
      if (c.rescue) {
        const std::string saved = ReadText(rescue);
        EXPECT_FALSE(saved.empty());
        EXPECT_LT(saved.size(), data.size());
        EXPECT_EQ(data.substr(0, saved.size()), saved);
        EXPECT_EQ((std::vector<std::string>{"Errorlog node ACC1.bin", "Errorlog node ACC1.error.bin"}),
                  Names(disk.Path()));
      } else {
        EXPECT_EQ(std::vector<std::string>{"Errorlog node ACC1.bin"}, Names(disk.Path()));
      }
    }
  }
}

TEST(LogFileTest, CreateFailuresNameTheirCause) {
  support::ScratchDir dir;
  fs::create_directory(dir.File("folder"));
  const struct {
    std::string path;
    uint32_t os;
  } cases[] = {
      {dir.File("missing/out.txt"), plat::kErrPathNotFound},
      {dir.File("folder"), plat::kErrAccessDenied},
      {"", plat::kErrPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTovLogFile f;
    EXPECT_EQ(tov::kDebCreateFileFailed, f.Create(c.path, true));
    EXPECT_EQ(c.os, f.OsError());
    EXPECT_EQ(0u, f.Close());
  }
  // A folder the user may not write (root may write anywhere).
  if (::geteuid() != 0) {
    fs::permissions(dir.File("folder"), fs::perms::owner_read | fs::perms::owner_exec);
    CTovLogFile f;
    EXPECT_EQ(tov::kDebCreateFileFailed, f.Create(dir.File("folder/out.bin"), false));
    EXPECT_EQ(plat::kErrAccessDenied, f.OsError());
  }
  EXPECT_EQ(std::vector<std::string>{"folder"}, Names(dir.Path()));
}

// What a finished file looks like, and where an unfinished one goes.
TEST(LogFileTest, EndingsOfAFile) {
  support::ScratchDir dir;
  const std::string target = dir.File("report.txt");
  const std::string aside = dir.File("NVRAMfail.bin");

  {  // text mode; the mode of the file it replaces is kept
    WriteText(target, "old");
    ::chmod(target.c_str(), 0640);
    CTovLogFile f;
    ASSERT_EQ(0u, f.Create(target, true));
    f.Append("a\nb\n");
    f.Append('c');
    f.AppendRaw("\n", 1);
    ASSERT_EQ(0u, f.Close());
    EXPECT_EQ(0u, f.Close());
    EXPECT_EQ("a\r\nb\r\nc\n", ReadText(target));
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
  }
  {  // moved aside: the target stays
    CTovLogFile f;
    ASSERT_EQ(0u, f.Create(target, false));
    f.Append("dump");
    ASSERT_EQ(0u, f.CloseAs(aside));
    EXPECT_EQ("dump", ReadText(aside));
    EXPECT_EQ("a\r\nb\r\nc\n", ReadText(target));
  }
  {  // given up, explicitly or by destruction: nothing changes
    CTovLogFile f;
    ASSERT_EQ(0u, f.Create(target, false));
    f.Append("half");
    f.Discard();
    CTovLogFile g;
    ASSERT_EQ(0u, g.Create(dir.File("never.txt"), false));
    g.Append("half");
  }
  EXPECT_EQ("a\r\nb\r\nc\n", ReadText(target));
  EXPECT_EQ((std::vector<std::string>{"NVRAMfail.bin", "report.txt"}), Names(dir.Path()));

  // A device is written as it is: no file appears beside it.
  CTovLogFile dev;
  ASSERT_EQ(0u, dev.Create("/dev/null", true));
  dev.Append("gone\n");
  EXPECT_EQ(0u, dev.Close());
  for (const auto& e : fs::directory_iterator("/dev")) {
    EXPECT_NE(0u, e.path().filename().string().rfind(".null.", 0)) << e.path();
  }
}

// A link is followed: the file it points to is replaced, the link stays.
TEST(LogFileTest, LinkTargetIsReplaced) {
  support::ScratchDir dir;
  fs::create_directory(dir.File("real"));
  WriteText(dir.File("real/out.csv"), "old");
  fs::create_symlink(dir.File("real/out.csv"), dir.File("link.csv"));
  uint32_t os = 1;
  ASSERT_EQ(0u, TovWriteWholeFile(dir.File("link.csv"), "new", 3, &os));
  EXPECT_EQ(0u, os);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.csv")));
  EXPECT_EQ("new", ReadText(dir.File("real/out.csv")));
}

// Files that may hold secrets are private whatever the umask or an earlier
// file of the name allowed; other files keep the usual modes.
TEST(LogFileTest, PrivateFilesAreOwnerOnly) {
  support::ScratchDir dir;
  const mode_t umaskWas = ::umask(022);
  const struct {
    const char* name;
    bool privateFile;
    int earlierMode;  // -1: no earlier file
    uint32_t mode;
  } cases[] = {
      {"new private file", true, -1, 0600},
      {"private file over a readable one", true, 0644, 0600},
      {"new ordinary file", false, -1, 0644},
      {"ordinary file over a group-writable one", false, 0664, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.File(std::string(c.name) + ".bin");
    if (c.earlierMode >= 0) {
      WriteText(target, "old");
      ::chmod(target.c_str(), static_cast<mode_t>(c.earlierMode));
    }
    uint32_t os = 0;
    ASSERT_EQ(0u, TovWriteWholeFile(target, "new", 3, &os, std::string(), c.privateFile));
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(c.mode, st.st_mode & 07777);
    EXPECT_EQ("new", ReadText(target));
  }
  ::umask(umaskWas);
}

// What a fetch may be asked to write: a new name or a regular file; anything
// else is refused before a byte is fetched, and a pipe nobody reads never
// holds the writer.
TEST(LogFileTest, TargetsThatAreNoRegularFileAreRefused) {
  support::ScratchDir dir;
  fs::create_directory(dir.File("folder"));
  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  WriteText(dir.File("old.bin"), "old");
  fs::create_symlink(dir.File("fifo"), dir.File("link to fifo"));
  const struct {
    std::string path;
    uint32_t os;
  } cases[] = {
      {dir.File("new.bin"), 0},
      {dir.File("old.bin"), 0},
      {dir.File("missing/new.bin"), 0},  // refused when it is created
      {dir.File("folder"), plat::kErrAccessDenied},
      {dir.File("fifo"), plat::kErrAccessDenied},
      {dir.File("link to fifo"), plat::kErrAccessDenied},
      {"/dev/null", plat::kErrAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t os = 99;
    EXPECT_EQ(c.os == 0 ? 0u : tov::kDebCreateFileFailed, CTovLogFile::CheckTarget(c.path, &os));
    EXPECT_EQ(c.os, os);
  }
  // Written as it is (a formatter's output to a pipe), but without a reader
  // the open fails at once instead of waiting for one.
  CTovLogFile f;
  EXPECT_EQ(tov::kDebCreateFileFailed, f.Create(dir.File("fifo"), true));
  EXPECT_EQ(plat::kErrDeviceNotConnected, f.OsError());
}

// A temporary file beside a target whose writer died (killed, the machine
// lost power) is removed by the next write of that target; those of living
// writers, and of other targets, stay.
TEST(LogFileTest, AWriteRemovesTheTemporaryFilesDeadWritersLeftBesideItsTarget) {
  support::ScratchDir dir;
  const pid_t dead = ::fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(dead, ::waitpid(dead, nullptr, 0));
  const std::string deadTemp = ".out.bin." + std::to_string(dead) + "-7.tmp";
  const std::string livingTemp = ".out.bin." + std::to_string(::getppid()) + "-7.tmp";
  const std::string otherTarget = ".other.bin." + std::to_string(dead) + "-7.tmp";
  const std::string notATemp = ".out.bin.notes.tmp";
  for (const std::string& n : {deadTemp, livingTemp, otherTarget, notATemp}) WriteText(dir.File(n), "left");

  uint32_t os = 0;
  ASSERT_EQ(0u, TovWriteWholeFile(dir.File("out.bin"), "new", 3, &os));
  std::vector<std::string> kept{livingTemp, notATemp, otherTarget, "out.bin"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, Names(dir.Path()));
}

// A program ended by a signal takes its temporary files with it; a killed
// one cannot, and the next write of the target removes what it left.
TEST(LogFileTest, TemporaryFilesGoWhenTheProgramEndsOnASignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    support::ScratchDir dir;
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      plat::RemoveTemporaryFilesOnSignals();
      CTovLogFile f;
      if (f.Create(dir.File("out.bin"), false) != 0) _exit(2);
      f.Append("half a file");
      if (::write(ready[1], "r", 1) != 1) _exit(3);
      for (;;) ::pause();
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    ::close(ready[0]);
    ASSERT_EQ(1u, Names(dir.Path()).size()) << "the temporary file is there";
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the program ends on the signal";
    if (sig == SIGKILL) {
      EXPECT_EQ(1u, Names(dir.Path()).size());
      uint32_t os = 0;
      ASSERT_EQ(0u, TovWriteWholeFile(dir.File("out.bin"), "new", 3, &os));
      EXPECT_EQ(std::vector<std::string>{"out.bin"}, Names(dir.Path()));
    } else {
      EXPECT_TRUE(Names(dir.Path()).empty());
    }
  }
}

}  // namespace

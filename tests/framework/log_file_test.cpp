// The output-file writer on real files: a target appears only complete, an
// earlier file survives every failure, and nothing is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace

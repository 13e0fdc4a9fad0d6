/*
 * Tests how ToolSettings is loaded from and saved to a QSettings profile opened inside a
 * ProfileSandbox. The checks cover the defaults an empty profile yields, the section and key each
 * field is stored under, the round trip through Save and Load, and the fallback for values that
 * don't parse. Two free functions are also tested: WithTrailingSlash's normalisation of folder
 * paths and TraceFolder's use of XDG_STATE_HOME.
 */
#include <QDir>
#include <QSettings>

#include "AppTestSupport.h"
#include "app/MurPxSettings.h"

namespace {

// Nothing has been written to the sandbox profile, so every field comes from Load's defaults.
// Numbers fall back to the values below, and the code image path defaults to a folder under the
// user's home.
TEST(ToolSettings, EmptyProfileGivesEveryDefault) {
  ProfileSandbox sandbox;
  QSettings profile = ProfileSandbox::Profile();
  const ToolSettings s = ToolSettings::Load(profile);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.parity, 0);
  EXPECT_EQ(s.portSpeed, 115200);
  EXPECT_EQ(s.stopBits, 0);
  EXPECT_EQ(s.commandTimeout, 5000);
  EXPECT_EQ(s.responseTimeout, 5000);
  EXPECT_EQ(s.getLogTimeout, 5000);
  EXPECT_EQ(s.errorLogSize, 0);
  EXPECT_EQ(s.eventLogSize, 0);
  EXPECT_EQ(s.servoLogSize, 0);
  EXPECT_EQ(s.nvramEventSize, 0);
  EXPECT_EQ(s.nvramDumpSize, 0);
  EXPECT_EQ(s.fatalLogSize, 0);
  EXPECT_TRUE(s.port.isEmpty());
  EXPECT_EQ(s.codeImageFile, "Full.bin");
  EXPECT_EQ(s.codeImagePath, QDir::homePath() + "/Full/Build");
  EXPECT_TRUE(s.logFullFileName.isEmpty());
  EXPECT_TRUE(s.logsFolder.isEmpty());
}

// Every field lands under its own section and key, and reads back.
TEST(ToolSettings, EveryFieldIsWrittenUnderItsKeyAndReadBack) {
  ProfileSandbox sandbox;
  ToolSettings s;
  s.byteSize = 7;
  s.parity = 2;
  s.portSpeed = 9600;
  s.stopBits = 2;
  s.errorLogSize = 11;
  s.eventLogSize = 12;
  s.servoLogSize = 13;
  s.commandTimeout = 1001;
  s.responseTimeout = 1002;
  s.getLogTimeout = 1003;
  s.port = "/dev/ttyUSB3";
  s.codeImageFile = "L8420.bin";
  s.codeImagePath = "/srv/images";
  s.logFullFileName = "/tmp/x.log";
  s.logsFolder = "/home/fe/logs/";
  s.nvramEventSize = 14;
  s.nvramDumpSize = 15;
  s.fatalLogSize = 16;
  {
    QSettings profile = ProfileSandbox::Profile();
    s.Save(profile);
  }
  QSettings profile = ProfileSandbox::Profile();
  // Values are compared as strings, so a number stored as text and a stored integer both match.
  struct Row {
    const char* key;
    QVariant value;
  } rows[] = {
      {"Comm Settings/Byte Size", 7},          {"Comm Settings/Parity", 2},
      {"Comm Settings/Port Speed", 9600},      {"Comm Settings/StopBits", 2},
      {"Settings/ErrorLogSize", 11},           {"Settings/EventLogSize", 12},
      {"Settings/ServoLogSize", 13},           {"Settings/CommandTimeout", 1001},
      {"Settings/ResponseTimeout", 1002},      {"Settings/GetLogTimeout", 1003},
      {"Comm Settings/Port", "/dev/ttyUSB3"},  {"Code Image Location/File Name", "L8420.bin"},
      {"Code Image Location/Path Name", "/srv/images"},
      {"Log File Location/Full File Name", "/tmp/x.log"},
      {"Log File Location/Logs Folder", "/home/fe/logs/"},
      {"Settings/NvramEventSize", 14},         {"Settings/NvramDumpSize", 15},
      {"Settings/FatalLogSize", 16},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(profile.value(r.key).toString(), r.value.toString()) << r.key;
  }
  // The whole struct must also come back equal, which relies on ToolSettings' operator==.
  EXPECT_EQ(ToolSettings::Load(profile), s);
}

TEST(ToolSettings, UnreadableNumbersFallBackToTheirDefaults) {
  ProfileSandbox sandbox;
  {
    QSettings profile = ProfileSandbox::Profile();
    profile.setValue("Comm Settings/Port Speed", "fast");
    profile.setValue("Settings/CommandTimeout", "");
    profile.setValue("Comm Settings/Byte Size", 263);  // only the low byte is kept
  }
  QSettings profile = ProfileSandbox::Profile();
  const ToolSettings s = ToolSettings::Load(profile);
  // "fast" and the empty string don't convert to numbers, so Load uses the defaults 115200 and
  // 5000 instead.
  EXPECT_EQ(s.portSpeed, 115200);
  EXPECT_EQ(s.commandTimeout, 5000);
  EXPECT_EQ(s.byteSize, 7);
}

TEST(ToolSettings, FoldersAreStoredWithOneTrailingSlash) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"/home/fe/Logs", "/home/fe/Logs/"},
               {"/home/fe/Logs/", "/home/fe/Logs/"},
               {"/home/fe/Logs//", "/home/fe/Logs/"},
               {"/", "/"}};
  // Repeated trailing slashes collapse to one, a missing slash is added, and "/" alone stays "/".
  for (const auto& c : cases) EXPECT_EQ(WithTrailingSlash(c.in), c.out) << c.in;
}

TEST(ToolSettings, TraceFolderFollowsXdgStateHome) {
  ProfileSandbox sandbox;
  EXPECT_EQ(TraceFolder(), sandbox.Path() + "/state/pelix");
  qputenv("XDG_STATE_HOME", "relative/ignored");
  // A relative XDG_STATE_HOME is not used. The folder falls back to .local/state under the home
  // directory, as the XDG base directory rules require.
  EXPECT_EQ(TraceFolder(), QDir::homePath() + "/.local/state/pelix");
}

}  // namespace

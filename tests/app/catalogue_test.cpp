/*
 * Checks the app's fixed rules without a library or dialogs: how firmware levels compare and which
 * reference level and advice a level gets, how node ids become names and report lines, which
 * commands a level allows, the wording of outcome lines, the raised time-outs and the help topic
 * list. Most tests are tables of cases run in a loop, each failure message naming the command id
 * or level that broke.
 */
#include <gtest/gtest.h>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxCommands.h"
#include "app/MurPxHelpTopics.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "platform/MessageBox.h"

namespace {

// Byte order makes "A030" rank above "9710" ('A' is 0x41, '9' is 0x39), lowercase "b100" above
// "B480", and an empty level below any other.
TEST(FirmwareLevel, ComparesAsBytesSoLettersRankAboveDigits) {
  EXPECT_GT(CompareLevel("A030", "9710"), 0);
  EXPECT_GT(CompareLevel("b100", "B480"), 0);
  EXPECT_LT(CompareLevel("7375", "7376"), 0);
  EXPECT_EQ(CompareLevel("8420", "8420"), 0);
  EXPECT_LT(CompareLevel("", "4600"), 0);
}

// In every case the advice warns exactly when the level ranks above its reference, so the
// reference level itself ("8930", "9710") still passes; the warning names the reference, the other
// text names the level.
TEST(FirmwareAdvisory, PicksTheReferenceByTheLevelFamily) {
  struct {
    const char* level;
    const char* reference;
    bool warns;
  } cases[] = {
      {"8420", "8930", false}, {"8930", "8930", false}, {"8931", "8930", true},
      {"9700", "9710", false}, {"9711", "9710", true},  {"A020", "A030", false},
      {"A031", "A030", true},  {"A120", "A450", false}, {"A460", "A450", true},
      {"b120", "B180", true},  // small b ranks above every capital
      {"B120", "B180", false}, {"B200", "B480", false}, {"7385", "A450", false},
      {"", "A450", false},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ReferenceLevelFor(c.level), c.reference) << c.level;
    const FirmwareAdvisory a = AdviseOnFirmware(c.level);
    EXPECT_EQ(a.warning, c.warns) << c.level;
    if (c.warns) {
      EXPECT_EQ(a.text, std::string("This version of Pelix was released with library firmware level ") +
                            c.reference +
                            ". Please go to the QVS website and check if a more recent version of "
                            "Pelix is available.");
    } else {
      EXPECT_EQ(a.text, std::string("This version of Pelix is acceptable for the ") + c.level +
                            " level of library firmware.");
    }
  }
}

// 0x1_ gives MDA, 0x2_ OPC and 0x3_ ACC with the low nibble as number (0x10 gives MDA0); 0x4_ and
// 0x5_ give MCP counted from 0x40 (0x53 gives MCP19, 0x5F MCP31); 0x00, 0x0F, 0x60 and 0xED give
// NA.
TEST(NodeNames, FollowTheFileNameRule) {
  struct {
    uint8_t node;
    const char* name;
  } cases[] = {{0x11, "MDA1"}, {0x21, "OPC1"}, {0x31, "ACC1"}, {0x43, "MCP3"}, {0x53, "MCP19"},
               {0x10, "MDA0"}, {0x5F, "MCP31"}, {0x60, "NA"},  {0x0F, "NA"},   {0x00, "NA"},
               {0xED, "NA"}};
  for (const auto& c : cases) EXPECT_EQ(NodeFileName(c.node), c.name) << int(c.node);
}

// Every name is followed by a space; of the eleven nodes, nine fit on the first line, and MCP4 and
// MCP17 go on a second line indented by nine spaces.
TEST(ActiveNodeLines, PutNamesTenAndLaterOnAnIndentedSecondLine) {
  const std::vector<uint8_t> few = {0x21, 0x31};
  EXPECT_EQ(ActiveNodeLines(few), QStringList{"Found Active Nodes: OPC1 ACC1 "});
  const std::vector<uint8_t> many = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42, 0x43, 0x44, 0x51};
  EXPECT_EQ(ActiveNodeLines(many),
            (QStringList{"Found Active Nodes: MDA1 MDA2 OPC1 OPC2 ACC1 ACC2 MCP1 MCP2 MCP3 ",
                         "         MCP4 MCP17 "}));
}

// Each gate is tried on both sides of its edge: Accessor Gain passes from 7381 and fails at 8000
// and above, the pre-check passes from 8420 and refuses A120 as too high, the post-check refuses
// 8630 with the error icon, and a command without a gate passes even with an empty level.
TEST(Gates, DecideAtTheEdgeLevels) {
  const QString tooLow8420 =
      "This function is only valid on a library running firmware with a minimum level of 8420.";
  const QString tooHigh = "This function is not longer requiered on this Level of Firmware";
  const QString gain =
      "This function is only valid on a library running firmware with a minimum level of 7381 "
      "and a maximum of 8000.";
  struct {
    int id;
    const char* level;
    bool pass;
    QString message;
    uint32_t icon;
  } cases[] = {
      {kCmdAccessorGain, "A120", false, gain, plat::kMbIconInformation},
      {kCmdAccessorGain, "8000", false, gain, plat::kMbIconInformation},
      {kCmdAccessorGain, "7381", true, {}, 0},
      {kCmdAccessorGain, "7380", false, gain, plat::kMbIconInformation},
      {kCmdVx9PreCheck, "A120", false, tooHigh, plat::kMbIconInformation},
      {kCmdVx9PreCheck, "9590", true, {}, 0},
      {kCmdVx9PreCheck, "8420", true, {}, 0},
      {kCmdVx9PreCheck, "8419", false, tooLow8420, plat::kMbIconInformation},
      {kCmdVx9PostCheck, "8621", true, {}, 0},
      {kCmdVx9PostCheck, "8630", false, tooHigh, plat::kMbIconError},
      {kCmdVx9PostCheck, "8400", false, tooLow8420, plat::kMbIconInformation},
      {kCmdSetCalibOffsetMode, "7375", false,
       "This function is only valid on a machine running R7 code with a minimum of 7376.",
       plat::kMbIconInformation},
      {kCmdSetCalibOffsetMode, "7376", true, {}, 0},
      {kCmdSetImpactDetection, "8129", false,
       "This function is only valid on a library running firmware with a minimum level of 8130.",
       plat::kMbIconInformation},
      {kCmdSetImpactDetection, "8130", true, {}, 0},
      {kCmdNodeCardCheckType, "", true, {}, 0},
  };
  for (const auto& c : cases) {
    const GateVerdict v = CheckGate(c.id, c.level);
    EXPECT_EQ(v.pass, c.pass) << c.id << " at " << c.level;
    if (!c.pass) {
      EXPECT_EQ(v.message, c.message) << c.id << " at " << c.level;
      // Only the icon bits of the box flags (mask 0xF0) are compared.
      EXPECT_EQ(v.flags & 0xF0, c.icon) << c.id << " at " << c.level;
    }
  }
}

// Two spaces stand on each side of the bracketed name, and Failed keeps its capital.
TEST(Outcome, LinesFollowTheCommandPattern) {
  EXPECT_EQ(OutcomeLine("Set Calibration/Offset Mode", Outcome::Completed),
            "Command  <Set Calibration/Offset Mode>  was completed.");
  EXPECT_EQ(OutcomeLine("Set Calibration/Offset Mode", Outcome::Cancelled),
            "Command  <Set Calibration/Offset Mode>  was cancelled.");
  EXPECT_EQ(OutcomeLine("Clear ESData", Outcome::Failed), "Command  <Clear ESData>  was Failed.");
}

// Backup NVRAM raises both to 1200000 from 9000 on, A030 included since it ranks above; the
// shuttle loads raise only the first and leave no second, and Jiggle ERP raises nothing.
TEST(Timeouts, LongCommandsRaiseTheFirstTwo) {
  struct {
    int id;
    const char* level;
    bool raises;
    uint32_t first;
    std::optional<uint32_t> second;
  } cases[] = {
      {kCmdVx9PostCheck, "8620", true, 600000, 600000},
      {kCmdClearFrameDriveData, "8620", true, 10000, 10000},
      {kCmdRestoreNvram, "8620", true, 600000, 600000},
      {kCmdBackupNvram, "8999", true, 600000, 600000},
      {kCmdBackupNvram, "9000", true, 1200000, 1200000},
      {kCmdBackupNvram, "A030", true, 1200000, 1200000},
      {kBtnShuttleLoadCode, "8620", true, 90000, std::nullopt},
      {kCmdDirectShuttleCodeLoad, "", true, 90000, std::nullopt},
      {kCmdJiggleErp, "8620", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = RaisedTimeoutsFor(c.id, c.level);
    ASSERT_EQ(r.has_value(), c.raises) << c.id;
    // A command without raised time-outs has no values to compare.
    if (!r) continue;
    EXPECT_EQ(r->first, c.first) << c.id;
    EXPECT_EQ(r->second, c.second) << c.id;
  }
}

TEST(HelpTopics, TwentyFiveTopicsInTreeOrder) {
  const auto& topics = HelpTopics();
  ASSERT_EQ(topics.size(), 25u);
  EXPECT_STREQ(topics.front().title, "View Error Log");
  // Topic 7 joins a piece directly, with no space before "in", next to a piece starting on CR LF;
  // topic 1 has a tab-indented item followed by a blank line.
  EXPECT_STREQ(topics[19].title, "Directly Connecte Shuttle Car Code Load");
  EXPECT_STREQ(topics.back().title, "Set On/Offline Slots");
  // Pieces said to start on a new line begin with CR LF; the others join directly.
  const std::string cf = topics[7].text;
  EXPECT_NE(cf.find("to anotherin the same library"), std::string::npos);
  EXPECT_NE(cf.find("this file.\r\nA new CF.txt"), std::string::npos);
  const std::string wwnn = topics[1].text;
  EXPECT_NE(wwnn.find("\r\n\t4) Recalculate WWNN using the old algorithm B\r\n\r\nFor each option"),
            std::string::npos);
}

}  // namespace

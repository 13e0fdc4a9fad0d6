// Library "Get Logs" against the simulated library: the logs offered per
// node, the files and event-list lines of a collection, the split event log,
// failures that do not stop the collection, HEC/HECQ, and the VPD report byte
// for byte; plus the selection rules on their own.
#include <QFile>

#include "SmallDisk.h"
#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/jobs/MurPxJob_GetVPD.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/jobs/MurPxLogFiles.h"
#include "framework/TovResult.h"
#include "platform/Errors.h"

namespace {

using Tree = std::vector<std::pair<QString, std::vector<uint8_t>>>;

// Flattens the selection request's tree into node names with their log types. It keeps the order
// in which the dialog offers them, so a whole tree can be compared in one expectation.
Tree TreeOf(const SelectLogsRequest& r) {
  Tree t;
  for (const LogTreeNode& n : r.available) {
    std::vector<uint8_t> types;
    for (const auto& l : n.logs) types.push_back(l.type);
    t.emplace_back(n.name, types);
  }
  return t;
}

/// Answers the library log selection with picks, after checking its tree.
auto Choose(std::vector<LogChoice> picks, std::optional<Tree> expected = std::nullopt) {
  // The picks and the expected tree are copied into the lambda, because the dialog is answered
  // after Choose has returned. Each call checks the dialog's fixed texts and that a HEC_HECQ
  // callback is supplied. The tree is compared only when one is given.
  return [picks, expected](const SelectLogsRequest& r) -> std::optional<std::vector<LogChoice>> {
    EXPECT_EQ(r.availableTitle, "Available Nodes");
    EXPECT_EQ(r.noneChosenText, "Please select at least one Node to Get Logs");
    EXPECT_TRUE(static_cast<bool>(r.fromHecHecQ));
    if (expected) {
      EXPECT_EQ(TreeOf(r), *expected);
    }
    return picks;
  };
}

// Takes the first argument by value and appends the second, leaving the caller's bytes untouched.
q470sim::Bytes Concat(q470sim::Bytes a, const q470sim::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Adds helpers for the batch name "visit", which most collections here use.
class LibraryLogsTest : public WorkflowTest {
 protected:
  /// The selection, folder and batch name of one collection.
  void Script(std::vector<LogChoice> picks, const QString& batch = "visit") {
    // Queued in the order the collection asks: the log selection, then the folder picker answered
    // with LogsDir(), then the batch name.
    ui.ExpectDialog<SelectLogsRequest>(Choose(std::move(picks)))
        .ExpectPicker(kLogsFolderTitle, LogsDir())
        .ExpectAnswer<BatchNameRequest>(batch);
  }
  // For example, P("VPD Data.txt") gives LogsDir() + "/visit VPD Data.txt", the form the event
  // list uses for each file it names.
  QString P(const QString& rest) const { return LogsDir() + "/visit " + rest; }
  /// The closing line of a collection under the batch name "visit".
  QString Closing(int files, bool complete = true) const {
    // Closing(6) gives "Library log collection complete: 6 files in <LogsDir()>/, batch name
    // \"visit\".". A single file is written "1 file", and complete = false gives "ended with
    // failures".
    return QStringLiteral("Library log collection %1: %2 in %3/, batch name \"visit\".")
        .arg(complete ? "complete" : "ended with failures",
             files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files), LogsDir());
  }
  // Read as Latin-1 so the report can be compared as text.
  QString Vpd() const { return QString::fromLatin1(ReadFileText("visit VPD Data.txt")); }
  QByteArray ReadFileText(const QString& name) const {
    QFile f(LogsFile(name));
    // A file that cannot be opened reads as an empty array, so a missing file fails any comparison
    // with non-empty text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

// What the default library shows and hands out, and its VPD report as a
// whole: every frame, node and drive of the default scenario.
TEST_F(LibraryLogsTest, DefaultLibraryFetchesTheChosenLogsAndWritesTheVpdReport) {
  Connect();
  // The tree uses names such as OPC01, while the files use names such as OPC1. ACC01 offers all 11
  // types.
  const Tree offered = {{"XYC01", {2, 10}},
                        {"OPC01", {2, 3}},  // pass 2: not enhanced
                        {"SMC02", {2, 3}},
                        {"ACC01", {2, 1, 3, 9, 10, 21, 4, 25, 32, 36, 43}},
                        {"MCC01", {2, 21, 10}},
                        {"MCC02", {2, 21}},  // pass 2
                        {"MCC03", {2, 21, 10}},
                        {"Stats", {13, 14, 12, 15, 16}}};
  // Picks OPC1's event log, ACC1's event log, error log and NVRAM dump, and the Mount History
  // statistics; the full tree is checked as well.
  ui.ExpectDialog<SelectLogsRequest>(
        Choose({{0x21, {2}}, {0x31, {2, 1, 9}}, {kStatsNode, {13}}}, offered))
      .ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit");
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Completed);

  // Five logs and the report give Closing(6). The files appear in pick order, OPC1 before ACC1,
  // and stats type 13 is named Mount History.csv.
  EXPECT_EQ(NewEvents(), (QStringList{P("Eventlog node OPC1.bin"), P("Eventlog node ACC1.bin"),
                                      P("Errorlog node ACC1.bin"), P("NVRAMDump node ACC1.bin"),
                                      P("Mount History.csv"), P("VPD Data.txt"), Closing(6)}));
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();
  // The plain logs must match the simulator's images byte for byte.
  EXPECT_EQ(ReadFile("visit Eventlog node OPC1.bin"), LibraryLog(0x21, 2));
  EXPECT_EQ(ReadFile("visit Eventlog node ACC1.bin"), LibraryLog(0x31, 2));
  EXPECT_EQ(ReadFile("visit Errorlog node ACC1.bin"), LibraryLog(0x31, 1));
  // A backup is stamped when it is made: the same image, another stamp.
  EXPECT_EQ(ReadFile("visit NVRAMDump node ACC1.bin").size(), LibraryLog(0x31, 9).size());
  EXPECT_EQ(ReadFile("visit Mount History.csv"), LibraryLog(kStatsNode, 13));
  EXPECT_FALSE(LibraryLog(0x31, 9).empty());
  EXPECT_NE(std::find(ui.progressCaptions.begin(), ui.progressCaptions.end(), "Get Log Progress"),
            ui.progressCaptions.end());
  // The NVRAM dump is the third of three logs on ACC1, and ACC1 is the second of the three picked
  // nodes, hence "Node:  2/ 3,  LogType: 3/3".
  EXPECT_TRUE(std::find(ui.progressTexts.begin(), ui.progressTexts.end(),
                        "Retrieving NVRAM Dump ...\n\nNode:  2/ 3,  LogType: 3/3") != ui.progressTexts.end());
  // The time-outs raised for the NVRAM dump and the VPD report are back.
  uint32_t c = 0, r = 0, g = 0;
  doc->Link().GetTimeouts(&c, &r, &g);
  // All three time-outs read 5000 once the collection is over.
  EXPECT_EQ(std::vector<uint32_t>({c, r, g}), std::vector<uint32_t>({5000, 5000, 5000}));

  // The report is compared whole, CRLF endings included. The STE and IEE counts come from the
  // document's configuration and replace their placeholders.
  const QString vpd = Vpd();
  EXPECT_EQ(vpd, QString::fromLatin1(
                     "Pelix Version 5.23, Build Date: Aug 10 2015\r\n"
                     "\r\n"
                     "Frames Installed:             3\r\n"
                     "Frame  1:                     Q470 KB1 7854321\r\n"
                     "Frame  2:                     Q470 RA1 7854322\r\n"
                     "Frame  3:                     Q470 VA9 7854323\r\n"
                     "\r\n"
                     "numDriveFrames:               3\r\n"
                     "numDrives:                    5\r\n"
                     "numSTEs:                      VPD_STES\r\n"
                     "numIEEs:                      VPD_IEES\r\n"
                     "numMTEs:                      1\r\n"
                     "numLogLibs:                   1\r\n"
                     "numInstalledDTEs:             4\r\n"
                     "numInstalledCPs:              2\r\n"
                     "\r\n"
                     "Node Card:                    MDA1\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               XYC-E\r\n"
                     "Card PartNumber               19P4117\r\n"
                     "Card SerialNumber             11S11007936\r\n"
                     "Card CSPCount                 3\r\n"
                     "\r\n"
                     "Node Card:                    OPC1\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               OPC-S\r\n"
                     "Card PartNumber               19P4133\r\n"
                     "Card SerialNumber             11S21007952\r\n"
                     "Card CSPCount                 2\r\n"
                     "\r\n"
                     "Node Card:                    OPC2\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               SMC-E\r\n"
                     "Card PartNumber               19P4134\r\n"
                     "Card SerialNumber             11S22007953\r\n"
                     "Card CSPCount                 3\r\n"
                     "\r\n"
                     "Node Card:                    ACC1\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               ACC-E\r\n"
                     "Card PartNumber               19P4149\r\n"
                     "Card SerialNumber             11S31007968\r\n"
                     "Card CSPCount                 3\r\n"
                     "\r\n"
                     "Node Card:                    MCP1\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               MCP-E\r\n"
                     "Card PartNumber               19P4101\r\n"
                     "Card SerialNumber             11S41007984\r\n"
                     "Card CSPCount                 3\r\n"
                     "\r\n"
                     "Node Card:                    MCP2\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               MCP-S\r\n"
                     "Card PartNumber               19P4102\r\n"
                     "Card SerialNumber             11S42007985\r\n"
                     "Card CSPCount                 2\r\n"
                     "\r\n"
                     "Node Card:                    MCP3\r\n"
                     "Card Code Version:            A120\r\n"
                     "Card Identifier               MCP-E\r\n"
                     "Card PartNumber               19P4103\r\n"
                     "Card SerialNumber             11S43007986\r\n"
                     "Card CSPCount                 3\r\n"
                     "\r\n"
                     "Drive Installed:              4\r\n"
                     "Location:                     (F1, R1)\r\n"
                     "Inquiry String:               LTO5 FC DRIVE   \r\n"
                     "Drive Code Version:           E5A2\r\n"
                     "Host Attachment Type:         FC\r\n"
                     "Sled Type:                    Canister\r\n"
                     "Drive Serial Number:          1013000101\r\n"
                     "DCC Code Version:             C5A010\r\n"
                     "\r\n"
                     "Location:                     (F1, R2)\r\n"
                     "Inquiry String:               LTO6 FC DRIVE   \r\n"
                     "Drive Code Version:           F6B1\r\n"
                     "Host Attachment Type:         FC\r\n"
                     "Sled Type:                    Canister\r\n"
                     "Drive Serial Number:          1013000102\r\n"
                     "DCC Code Version:             C6B020\r\n"
                     "\r\n"
                     "Location:                     (F1, R3)\r\n"
                     "Inquiry String:               LTO2 SCSI DRIVE \r\n"
                     "Drive Code Version:           B2C7\r\n"
                     "Host Attachment Type:         LVD\r\n"
                     "Sled Type:                    Tray\r\n"
                     "Drive Serial Number:          1013000103\r\n"
                     "DCC Code Version:             N/A\r\n"
                     "\r\n"
                     "Location:                     (F2, R1)\r\n"
                     "Inquiry String:               LTO7 FC DRIVE   \r\n"
                     "Drive Code Version:           G7A3\r\n"
                     "Host Attachment Type:         FC\r\n"
                     "Sled Type:                    Canister\r\n"
                     "Drive Serial Number:          1013000201\r\n"
                     "DCC Code Version:             C7A001\r\n"
                     "\r\n")
                     .replace("VPD_STES", QString::number(doc->Config().numSTEs))
                     .replace("VPD_IEES", QString::number(doc->Config().numIEEs)));
}

// A service bay, a frame whose VPD cannot be read, a card whose VPD cannot
// be read and a drive that answers nothing: each is reported as failed in its
// place and the report is written all the same.
TEST_F(LibraryLogsTest, VpdReportShowsServiceBaysAndFailedItems) {
  // One frame with two drives, one service bay and no shuttle cars. The refusal rules make several
  // reads fail, some of them a fixed number of times.
  Connect(R"({"frames": [{"model": "KB1", "serial": "7854321", "drives": [
                {"position": 1, "type": 1, "subtype": 5, "serial": "1013000101", "inquiry": "LTO5 FC DRIVE",
                 "code": "E5A2", "interface": "FC", "sled": "canister", "dcc": "C5A010"},
                {"position": 2, "type": 1, "subtype": 2, "serial": "1013000102", "inquiry": "LTO2 SCSI DRIVE",
                 "code": "B2C7", "interface": "HVD", "sled": "tray", "dcc": ""}]}],
              "service_bays": [{"model": "SA1", "serial": "7801238"}],
              "shuttle_cars": [],
              "faults": {"refuse": [{"match": "msg 0x3A1", "times": 3}, {"match": "55 01 21"},
                                    {"match": "msg 0x162@0x41", "times": 1}, {"match": "msg 0x18B@0x41", "times": 1},
                                    {"match": "msg 0x18D@0x41", "times": 1}, {"match": "msg 0x188@0x41", "times": 1}]}})");
  // Each refused read shows this line, plus a newline, in a box.
  const QString refused = ResultLine(tov::kDebNoAck) + "\n";
  const QString noModel = "Failed to get LibraryModel.Get minimum set library log.";
  // The library model is read twice before the report: both reads fail.
  ui.ExpectBox(refused);
  Script({{0x31, {1}}});
  ui.ExpectBox(refused);
  // The run still completes: failed VPD items do not turn the outcome into a failure.
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Completed);
  // Two failed model reads, one log and the report. Closing(2) still says complete.
  EXPECT_EQ(NewEvents(), (QStringList{noModel, noModel, P("Errorlog node ACC1.bin"), P("VPD Data.txt"), Closing(2)}));

  // Builds one node card block. Every field except the code version comes from the arguments, with
  // CRLF endings and a blank line after.
  auto node = [](const char* name, const char* id, const char* part, const char* serial, const char* csp) {
    return QStringLiteral("Node Card:                    %1\r\n"
                          "Card Code Version:            A120\r\n"
                          "Card Identifier               %2\r\n"
                          "Card PartNumber               %3\r\n"
                          "Card SerialNumber             %4\r\n"
                          "Card CSPCount                 %5\r\n\r\n")
        .arg(QLatin1String(name), QLatin1String(id), QLatin1String(part), QLatin1String(serial), QLatin1String(csp));
  };
  const char* failedCard = "Failed to retrieve Node Card VPD.";
  const char* failedDrive = "Failed to retrieve Drive VPD.";
  // Expected report: the service bay line comes before the failed frame's line, which carries the
  // failure text in place of model and serial. OPC1's card has all four texts replaced by the
  // failure text. The first drive's six fields all take failedDrive through one %1. The second
  // drive's empty DCC shows N/A.
  const QString expected =
      QStringLiteral("Pelix Version 5.23, Build Date: Aug 10 2015\r\n"
                     "\r\n"
                     "Frames Installed:             1\r\n"
                     "Service Bay  A:               Q470 SA1 7801238\r\n"
                     "Frame  1: Failed to retrieve frame VPD data!\r\n"
                     "\r\n"
                     "numDriveFrames:               1\r\n"
                     "numDrives:                    2\r\n"
                     "numSTEs:                      %1\r\n"
                     "numIEEs:                      %2\r\n"
                     "numMTEs:                      1\r\n"
                     "numLogLibs:                   1\r\n"
                     "numInstalledDTEs:             2\r\n"
                     "numInstalledCPs:              0\r\n"
                     "\r\n")
          .arg(doc->Config().numSTEs)
          .arg(doc->Config().numIEEs) +
      node("MDA1", "XYC-E", "19P4117", "11S11007936", "3") +
      node("OPC1", failedCard, failedCard, failedCard, failedCard) +
      node("ACC1", "ACC-E", "19P4149", "11S31007968", "3") + node("MCP1", "MCP-E", "19P4101", "11S41007984", "3") +
      QStringLiteral("Drive Installed:              2\r\n"
                     "Location:                     (F1, R1)\r\n"
                     "Inquiry String:               %1\r\n"
                     "Drive Code Version:           %1\r\n"
                     "Host Attachment Type:         %1\r\n"
                     "Sled Type:                    %1\r\n"
                     "Drive Serial Number:          %1\r\n"
                     "DCC Code Version:             %1\r\n"
                     "\r\n"
                     "Location:                     (F1, R2)\r\n"
                     "Inquiry String:               LTO2 SCSI DRIVE \r\n"
                     "Drive Code Version:           B2C7\r\n"
                     "Host Attachment Type:         HVD\r\n"
                     "Sled Type:                    Tray\r\n"
                     "Drive Serial Number:          1013000102\r\n"
                     "DCC Code Version:             N/A\r\n"
                     "\r\n")
          .arg(QLatin1String(failedDrive));
  // Compared whole, as in the default test.
  EXPECT_EQ(Vpd(), expected);
}

// Two accessors at 9720, the second with a standard card: the long list for
// both, one type fewer for the standard card, and the inventory difference
// of both kept apart.
TEST_F(LibraryLogsTest, TwoAccessorsAt9720KeepTheirInventoryDifferencesApart) {
  // Firmware 9720 with two accessors, where node 0x32 has card pass 2.
  Connect(R"({"library": {"firmware_level": "9720", "accessors": 2},
              "nodes": {"0x32": {"card_pass": 2}}, "shuttle_cars": []})");
  ui.ExpectDialog<SelectLogsRequest>([](const SelectLogsRequest& r) -> std::optional<std::vector<LogChoice>> {
      const Tree t = TreeOf(r);
      std::map<QString, size_t> counts;
      for (const auto& [name, types] : t) counts[name] = types.size();
      // At 9720 ACC01 offers 11 types, and ACC02, with pass 2, offers one fewer.
      EXPECT_EQ(counts["ACC01"], 11u);
      EXPECT_EQ(counts["ACC02"], 10u);
      EXPECT_EQ(counts["XYC02"], 2u);
      // Type 36 from both accessors.
      return std::vector<LogChoice>{{0x31, {36}}, {0x32, {36}}};
    })
      .ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit");
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Completed);
  // With two accessors, each Inventory Diff file names its node; in the rules test a lone ACC1's
  // file has no node in its name. Two logs and the report make Closing(3).
  EXPECT_EQ(NewEvents(), (QStringList{P("Inventory Diff node ACC1.csv"), P("Inventory Diff node ACC2.csv"),
                                      P("VPD Data.txt"), Closing(3)}));
  // The second accessor's file holds that accessor's own log.
  EXPECT_EQ(ReadFile("visit Inventory Diff node ACC2.csv"), LibraryLog(0x32, 36));
}

// The event log comes in halves A and B from 7700 below A000, but on the 9
// levels only below 9700.
class SplitEventLogTest : public LibraryLogsTest,
                          public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(SplitEventLogTest, HalvesOrWhole) {
  // Each parameter pairs a firmware level with whether its event log comes in halves.
  const auto [level, split] = GetParam();
  // The event log (type 2) is given 4096 bytes.
  Connect(std::string(R"({"library": {"firmware_level": ")") + level + R"("}, "logs": {"sizes": {"2": 4096}}})");
  // Picks ACC1's error log and event log.
  Script({{0x31, {1, 2}}});
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Completed);
  if (split) {
    // Split: the error log, halves A and B, and the report make four files.
    EXPECT_EQ(NewEvents(), (QStringList{P("Errorlog node ACC1.bin"), P("Eventlog node ACC1 A.bin"),
                                        P("Eventlog node ACC1 B.bin"), P("VPD Data.txt"), Closing(4)}));
    const q470sim::Bytes a = LibraryLog(0x31, 2), b = LibraryLog(0x31, 2);
    EXPECT_EQ(ReadFile("visit Eventlog node ACC1 A.bin"), a);
    EXPECT_EQ(ReadFile("visit Eventlog node ACC1 B.bin"), b);
    // Together the two halves make the 4096 configured bytes.
    EXPECT_EQ(Concat(a, b).size(), 4096u);
    // The B half counts as a log of its own.
    for (const char* text : {"Retrieving Event Log ...\n\nNode:  1/ 1,  LogType: 2/3",
                             "Retrieving Event Log ...\n\nNode:  1/ 1,  LogType: 3/3"}) {
      // With halves, the two chosen types become three logs on the node, so the halves show as
      // LogType 2/3 and 3/3.
      EXPECT_NE(std::find(ui.progressTexts.begin(), ui.progressTexts.end(), text), ui.progressTexts.end()) << text;
    }
  } else {
    // Whole: three files, the event log in one piece of 4096 bytes.
    EXPECT_EQ(NewEvents(),
              (QStringList{P("Errorlog node ACC1.bin"), P("Eventlog node ACC1.bin"), P("VPD Data.txt"), Closing(3)}));
    EXPECT_EQ(ReadFile("visit Eventlog node ACC1.bin"), LibraryLog(0x31, 2));
    EXPECT_EQ(LibraryLog(0x31, 2).size(), 4096u);
  }
}

// 7800 gives halves; 9710 and A120 give the event log whole.
INSTANTIATE_TEST_SUITE_P(Levels, SplitEventLogTest,
                         ::testing::Values(std::make_pair("7800", true), std::make_pair("9710", false),
                                           std::make_pair("A120", false)));

// A node that refuses a log, and one whose card pass cannot be read: each is
// reported, the collection goes on, and the first failure is the outcome.
TEST_F(LibraryLogsTest, FailuresAreListedAndTheCollectionGoesOn) {
  Connect(R"({"faults": {"refuse": [{"match": "80 01 31 01"}, {"match": "msg 0x1F6@0x22"}]}})");
  const QString refused = ResultLine(tov::kDebNoAck);
  // The card pass failure's box comes before the selection, and the refused log's box comes after
  // the batch name.
  ui.ExpectBox(refused + "\n")
      .ExpectDialog<SelectLogsRequest>([](const SelectLogsRequest& r) -> std::optional<std::vector<LogChoice>> {
        // The shuttle manager whose pass is unknown counts as standard; it
        // offers the same either way.
        EXPECT_EQ(TreeOf(r)[2], (std::pair<QString, std::vector<uint8_t>>{"SMC02", {2, 3}}));
        // ACC1's event log, error log and NVRAM event log, in that order.
        return std::vector<LogChoice>{{0x31, {2, 1, 3}}};
      })
      .ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectBox(refused + "\n");
  // A failure makes the outcome Failed, although the later logs are still fetched.
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Failed);
  // Each file's path is listed before its fetch, so the refused error log's path still appears,
  // followed by its failure line. The summary failure and the report follow, and the closing
  // counts three files with failures.
  EXPECT_EQ(NewEvents(), (QStringList{"Node Card Pass Verification couldn't be completed.",
                                      P("Eventlog node ACC1.bin"), P("Errorlog node ACC1.bin"),
                                      "Failed to get library log. " + refused, P("NVRAMEventlog node ACC1.bin"),
                                      "Failed to Get Selected Library Logs." + refused, P("VPD Data.txt"),
                                      Closing(3, false)}));
  // The refused error log leaves no file behind.
  EXPECT_EQ(LogsFiles(), (QStringList{"visit Eventlog node ACC1.bin", "visit NVRAMEventlog node ACC1.bin",
                                      "visit VPD Data.txt"}));
}

// A folder that is not there: the file error and its hint for each log, and
// the report that cannot be written.
TEST_F(LibraryLogsTest, FileErrorsCarryTheirHint) {
  Connect();
  // A folder that does not exist.
  const QString gone = LogsDir() + "/gone";
  ui.ExpectDialog<SelectLogsRequest>(Choose({{0x31, {1}}}))
      .ExpectPicker(kLogsFolderTitle, gone)
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectBox(ResultLine(tov::kDebCreateFileFailed) + "\n")
      .ExpectBox(ResultLine(tov::kDebCreateFileFailed) + "\n");
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Failed);
  const QString created = ResultLine(tov::kDebCreateFileFailed);
  // The log's path and failure line are followed by the file-error lines for path not found, then
  // the summary and the report's failure. No file is counted.
  QStringList expected{gone + "/visit Errorlog node ACC1.bin", "Failed to get library log. " + created};
  expected << FileErrorLines(plat::kErrPathNotFound);
  expected << "Failed to Get Selected Library Logs." + created << "Failed to get Library VPD. " + created;
  expected << QStringLiteral("Library log collection ended with failures: 0 files in %1/, batch name \"visit\".")
                  .arg(gone);
  EXPECT_EQ(NewEvents(), expected);
  // The file-error lines end with the batch name hint.
  EXPECT_EQ(FileErrorLines(plat::kErrPathNotFound).last(), "Please check specified 'Batch Name'.");
}

TEST_F(LibraryLogsTest, CancelStopsAfterTheCurrentLogAndSkipsTheReport) {
  // 400000 bytes of event log keep the fetch running over several progress refreshes, so the
  // cancel lands while it runs.
  Connect(R"({"logs": {"sizes": {"2": 400000}}})");
  Script({{0x31, {2, 1}}});
  ui.CancelProgressAt(3, "Get Log Progress");
  // Cancelled rather than Failed. The error log picked second is never fetched, and the report is
  // skipped.
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Cancelled);
  // The event log's path is listed before the cancel line, even though its file is not kept.
  EXPECT_EQ(NewEvents(), (QStringList{P("Eventlog node ACC1.bin"), "Get Log Canceled by user"}));
  EXPECT_TRUE(NewBoxes().isEmpty());
  // A cancel is no failure: nothing of the cancelled log is kept.
  EXPECT_TRUE(LogsFiles().isEmpty()) << LogsFiles().join('|').toStdString();
}

// A log whose stream breaks: the earlier file of its name (another visit's)
// stays, what arrived is kept under the rescue name and the event list names
// that file; the files written are recorded, the rescue marked as such.
TEST_F(LibraryLogsTest, ABrokenStreamKeepsTheEarlierFileAndNamesTheRescueFile) {
  Connect(R"({"faults": {"cut_stream_after": 2}})", 1000);
  {
    // An earlier file under the same name, which must come through intact.
    QFile old(LogsFile("visit Errorlog node ACC1.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier good copy");
  }
  const QString noAck = ResultLine(tov::kDebNoAck);
  // The existing file raises the overwrite question, answered Yes, before the refusal box.
  ui.ExpectDialog<SelectLogsRequest>(Choose({{0x31, {1}}}))
      .ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectBox(QStringLiteral("Files allready exist do you wish to overwrite these files"), plat::kIdYes)
      .ExpectBox(noAck + "\n");
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Failed);
  // The rescue file is listed after the failure line, under the name with .error before the
  // extension.
  EXPECT_EQ(NewEvents(), (QStringList{P("Errorlog node ACC1.bin"), "Failed to get library log. " + noAck,
                                      P("Errorlog node ACC1.error.bin"),
                                      "Failed to Get Selected Library Logs." + noAck, P("VPD Data.txt"),
                                      Closing(1, false)}));
  EXPECT_EQ(ReadFileText("visit Errorlog node ACC1.bin"), "earlier good copy");
  const q470sim::Bytes rescue = ReadFile("visit Errorlog node ACC1.error.bin");
  // The rescue holds what arrived before the cut: 2 * 253 bytes.
  EXPECT_EQ(rescue.size(), 2u * 253);
  // The recorded written files are the rescue, flagged true, and the report, flagged false. The
  // earlier file is not among them.
  EXPECT_EQ(doc->WrittenFiles(), (std::vector<WrittenFile>{{P("Errorlog node ACC1.error.bin"), true},
                                                           {P("VPD Data.txt"), false}}));
}

// A disk that fills up: nothing is left that looks complete, neither the
// log nor the VPD report, and each failure is told with the disk's error.
TEST_F(LibraryLogsTest, AFullDiskLeavesNoReportAndTellsEachFailure) {
  Connect();
  // A small disk whose path serves as the target folder.
  support::SmallDisk disk;
  ASSERT_TRUE(disk.Ready());
  // Names the disk kind in any failure message.
  SCOPED_TRACE(disk.KindName());
  const QString dir = QString::fromStdString(disk.Path());
  ui.ExpectDialog<SelectLogsRequest>(Choose({{0x31, {1}}}))
      .ExpectPicker(kLogsFolderTitle, dir)
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectBox(ResultLine(tov::kDebWriteFileFailed) + "\n")
      .ExpectBox(ResultLine(tov::kDebWriteFileFailed) + "\n");
  // Filled only after the dialogs are scripted, just before Run.
  disk.Fill();
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Failed);
  // Freed before the test checks what was left on it.
  disk.Free();
  const QString written = ResultLine(tov::kDebWriteFileFailed);
  // Same shape as the missing-folder case, but with the disk-full file-error lines.
  QStringList expected{dir + "/visit Errorlog node ACC1.bin", "Failed to get library log. " + written};
  expected << FileErrorLines(plat::kErrDiskFull);
  expected << "Failed to Get Selected Library Logs." + written << "Failed to get Library VPD. " + written
           << "Library log collection ended with failures: 0 files in " + dir + "/, batch name \"visit\".";
  EXPECT_EQ(NewEvents(), expected);
  // Hidden files are included, so any leftover file is found. Only the filler may remain.
  QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  left.removeAll(QStringLiteral(".filler"));
  EXPECT_TRUE(left.isEmpty()) << left.join('|').toStdString();
  // No written file is recorded.
  EXPECT_TRUE(doc->WrittenFiles().empty());
}

// The ES descriptors' size differs from library to library: before their
// first fetch the display shows the bytes received, never a percentage that
// stops short; fetched again while the port stays open, a true percentage
// that reaches 100.
TEST_F(LibraryLogsTest, ProgressShowsBytesUntilALogsSizeIsKnownThenATruePercentage) {
  // ES descriptors of 60000 bytes, fetched from node 0x41.
  Connect(R"({"logs": {"sizes": {"21": 60000}}})");
  const QString head = "Retrieving ES Descriptors Log ...\n\nNode:  1/ 1,  LogType: 1/1";
  // Both batches run on one connection: the first fetch learns the log's size, and the second uses
  // it.
  for (const QString batch : {"first", "second"}) {
    SCOPED_TRACE(batch.toStdString());
    // Cleared so that each batch's refreshes are checked on their own.
    ui.progressRefreshes.clear();
    ui.ExpectDialog<SelectLogsRequest>(Choose({{0x41, {21}}}))
        .ExpectPicker(kLogsFolderTitle, LogsDir())
        .ExpectAnswer<BatchNameRequest>(batch);
    EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Completed);
    ui.ExpectAllAsked();
    std::vector<ProgressRefresh> shown;
    // Keeps only the refreshes of this log's progress.
    for (const ProgressRefresh& r : ui.progressRefreshes) {
      if (r.caption == "Get Log Progress" && r.text.startsWith(head)) shown.push_back(r);
    }
    // More than ten refreshes, so both the running and the final states are seen.
    ASSERT_GT(shown.size(), 10u);
    const ProgressRefresh& last = shown.back();
    if (batch == "first") {
      // Unknown until the log is complete.
      for (size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_EQ(shown[i].percent, kPercentUnknown) << shown[i].text.toStdString();
      }
      // The whole file's bytes are the last count shown.
      const QString whole = head + QStringLiteral(",  %1 bytes received")
                                       .arg(ReadFile(batch + " ESDescriptors node MCP1.bin").size());
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const ProgressRefresh& r) { return r.text == whole; }))
          << whole.toStdString();
    } else {
      // The percentage never goes down, and the text carries no byte count.
      int before = 0;
      for (const ProgressRefresh& r : shown) {
        EXPECT_GE(r.percent, before) << r.text.toStdString();
        before = r.percent;
        EXPECT_EQ(r.text, head);
      }
    }
    // Both batches end at 100, and each file is over 10000 bytes.
    EXPECT_EQ(last.percent, 100);
    EXPECT_GT(ReadFile(batch + " ESDescriptors node MCP1.bin").size(), 10000u);
  }
}

// "Set Logs based on HEC_HECQ": the two bytes go to the library and its
// codes choose the logs of every node; without the bytes nothing is asked.
TEST_F(LibraryLogsTest, HecHecQChoosesTheLogsTheLibraryNames) {
  Connect();
  // The dialog calls the HEC_HECQ callback twice. The first call is answered with the bytes 0x21,
  // 0x01, the second is cancelled, and the box follows the cancel.
  std::optional<std::vector<LogChoice>> fromHec, cancelled;
  ui.ExpectDialog<SelectLogsRequest>([&](const SelectLogsRequest& r) -> std::optional<std::vector<LogChoice>> {
      fromHec = r.fromHecHecQ();
      cancelled = r.fromHecHecQ();
      // Returning nullopt cancels the selection itself, so the run ends Cancelled.
      return std::nullopt;
    })
      .ExpectAnswer<HecHecQRequest>({0x21, 0x01})
      .ExpectCancel<HecHecQRequest>()
      .ExpectBox("You should enter a valid HEC_HECQ");
  EXPECT_EQ(Run(kBtnLibraryGetLogs), Outcome::Cancelled);
  // The simulator's CAN row: every card's event log (code 1), the frame
  // cards' fatal log (10) and ES data (code 3); the accessor adds its error
  // log, NVRAM dump and servo log.
  ASSERT_TRUE(fromHec.has_value());
  // Every card gets its event log (type 2). The three 0x4n nodes add 10 and 21, the accessor adds
  // 1, 9 and 4, and the stats logs come last.
  EXPECT_EQ(*fromHec, (std::vector<LogChoice>{{0x11, {2}},
                                              {0x21, {2}},
                                              {0x22, {2}},
                                              {0x31, {2, 1, 9, 4}},
                                              {0x41, {2, 10, 21}},
                                              {0x42, {2, 10, 21}},
                                              {0x43, {2, 10, 21}},
                                              {kStatsNode, {13, 14, 12, 15, 16}}}));
  EXPECT_FALSE(cancelled.has_value());
  // One line for the two calls.
  EXPECT_EQ(NewEvents(), QStringList{"Setting logs based on HEC_HECQ"});
}

// --- the rules on their own ----------------------------------------------------------

TEST(LibraryLogRules, OfferedTypesByKindLevelAndCard) {
  // The accessor's offer, in order. The cases use prefixes of it.
  const std::vector<uint8_t> acc = {2, 1, 3, 9, 10, 21, 4, 25, 32, 36, 43};
  // first(n) gives the first n types of that list.
  auto first = [&](size_t n) { return std::vector<uint8_t>(acc.begin(), acc.begin() + static_cast<long>(n)); };
  struct {
    uint8_t node;
    const char* level;
    bool enhanced;
    std::vector<uint8_t> types;
  } cases[] = {
      {0x31, "9720", true, first(11)},  {0x31, "9720", false, first(10)}, {0x31, "9710", true, first(11)},
      {0x31, "9709", true, first(8)},   {0x31, "9500", true, first(8)},   {0x31, "9500", false, first(7)},
      {0x3F, "A120", false, first(10)}, {0x11, "A120", true, {2, 10}},    {0x1F, "A120", false, {2}},
      {0x21, "A120", true, {2, 3, 10}}, {0x21, "8420", false, {2, 3}},    {0x22, "A120", false, {2, 3}},
      {0x2F, "A120", true, {2, 3}},     {0x41, "A120", true, {2, 21, 10}}, {0x53, "A120", false, {2, 21}},
      {kStatsNode, "", false, {13, 14, 12, 15, 16}},                      {0x60, "A120", true, {}},
      {0x10, "A120", true, {}},         {0x40, "A120", true, {}},
  };
  // Accessors: at 9720, 11 types if enhanced and 10 if standard; 11 at 9710 if enhanced; 8 at 9709
  // and 9500 if enhanced; 7 at 9500 if standard. 0x21 adds 10 to {2, 3} only when enhanced at
  // A120. The stats node ignores the level. 0x60, 0x10 and 0x40 get nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(OfferedLogTypes(c.node, c.level, c.enhanced), c.types)
        << int(c.node) << " " << c.level << " " << c.enhanced;
  }
}

TEST(LibraryLogRules, SplitEventLogLevels) {
  struct {
    const char* level;
    bool split;
  } cases[] = {{"7699", false}, {"7700", true}, {"7800", true}, {"8999", true}, {"9699", true},
               {"9700", false}, {"9710", false}, {"A000", false}, {"A120", false}, {"", false}};
  // Halves for levels from 7700 through 9699. 7699, 9700 and above, and the empty level give the
  // log whole.
  for (const auto& c : cases) EXPECT_EQ(EventLogIsSplit(c.level), c.split) << c.level;
  // "A02n" is not large, while "A02o" and "A120" are.
  EXPECT_FALSE(EsDescriptorsAreLarge("A02n"));
  EXPECT_TRUE(EsDescriptorsAreLarge("A02o"));
  EXPECT_TRUE(EsDescriptorsAreLarge("A120"));
}

TEST(LibraryLogRules, FileNames) {
  struct {
    uint8_t node, type;
    char half;
    bool nameNode;
    const char* name;
  } cases[] = {
      {0x31, 1, 0, false, "P Errorlog node ACC1.bin"},
      {0x31, 2, 0, false, "P Eventlog node ACC1.bin"},
      {0x31, 2, 'B', false, "P Eventlog node ACC1 B.bin"},
      {0x21, 3, 0, false, "P NVRAMEventlog node OPC1.bin"},
      {0x11, 4, 0, false, "P Servolog node MDA1.bin"},
      {0x31, 9, 0, false, "P NVRAMDump node ACC1.bin"},
      {0x31, 240, 0, false, "P NVRAMDump node ACC1.bin"},
      {0x53, 10, 0, false, "P FatalExceptionlog node MCP19.bin"},
      {kStatsNode, 12, 0, false, "P Fibre Port Statistics.csv"},
      {kStatsNode, 13, 0, false, "P Mount History.csv"},
      {kStatsNode, 14, 0, false, "P Drive Statistics.csv"},
      {kStatsNode, 15, 0, false, "P ZANO Data.txt"},
      {kStatsNode, 16, 0, false, "P Library Performance.csv"},
      {0x41, 21, 0, false, "P ESDescriptors node MCP1.bin"},
      {0x31, 25, 0, false, "P Event ES node ACC1.bin"},
      {0x31, 32, 0, false, "P Event VIO node ACC1.bin"},
      {0x31, 36, 0, false, "P Inventory Diff.csv"},
      {0x32, 36, 0, true, "P Inventory Diff node ACC2.csv"},
      {0x31, 43, 0, false, "P ErrorDevlog node ACC1.bin"},
  };
  // A nonzero half is added as " B" before the extension. Type 240 is named like type 9. The node
  // name is added to Inventory Diff only when nameNode is set. Stats types have their own names
  // with no node.
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryLogFileName("P", c.node, c.type, c.half, c.nameNode), c.name) << int(c.type);
  }
  // The tree names, where they differ from the progress names.
  EXPECT_STREQ(FindLibraryLogType(32)->treeName, "Event VIO ");
  EXPECT_STREQ(FindLibraryLogType(12)->progressName, "Fibre Port Statistics");
}

TEST(LibraryLogRules, HecCodesAndTheirLogs) {
  const struct {
    uint8_t code, type;
  } map[] = {{1, 2}, {2, 4}, {3, 21}, {4, 25}, {5, 32}, {0, 0}, {9, 9}, {10, 10}, {43, 43}};
  // Codes 1 to 5 map to 2, 4, 21, 25 and 32. 0, 9, 10 and 43 map to themselves.
  for (const auto& m : map) EXPECT_EQ(LogTypeOfHecCode(m.code), m.type) << int(m.code);

  // Codes by place: ACC 1-5, MCC 6-10, XYC 11, OPC 12, SMC 13; zeros ask for
  // nothing and the accessor's fixed 1, 9, 4 come once.
  const std::array<uint8_t, 13> codes = {4, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 5};
  // Traced: ACC places 1-5 hold 4, 2, 0, 0, 1, giving 25, 4 and 2. The fixed 1, 9 and 4 then add 1
  // and 9, since 4 is already there: {25, 4, 2, 1, 9}. The MCC and XYC places are 0, so 0x11 and
  // 0x41 get nothing. OPC's 1 gives 0x21 {2}, SMC's 5 gives 0x22 {32}, and the stats logs are
  // appended.
  EXPECT_EQ(LogsForHecCodes(codes, {0x11, 0x21, 0x22, 0x31, 0x41}),
            (std::vector<LogChoice>{{0x21, {2}}, {0x22, {32}}, {0x31, {25, 4, 2, 1, 9}},
                                    {kStatsNode, {13, 14, 12, 15, 16}}}));
}

TEST(LibraryLogRules, NodeCardVpdTexts) {
  // Builds a record of 18 zero bytes with the claimed image length at offset 14, followed by the
  // image.
  auto record = [](std::vector<uint8_t> image, uint32_t claimed) {
    std::vector<uint8_t> out(18, 0);
    out[14] = static_cast<uint8_t>(claimed);
    out.insert(out.end(), image.begin(), image.end());
    return out;
  };
  using Texts = std::vector<std::string>;
  struct {
    std::vector<uint8_t> image;
    uint32_t claimed;
    Texts texts;
  } cases[] = {
      // Other entries are passed over.
      {{0x80, 2, 'I', 'D', 0x01, 0x07, 0x80, 1, 'P'}, 9, {"ID", "P"}},
      // At most four texts.
      {{0x80, 1, 'a', 0x80, 1, 'b', 0x80, 1, 'c', 0x80, 1, 'd', 0x80, 1, 'e'}, 15, {"a", "b", "c", "d"}},
      // A text cut short by the image's end ends the list.
      {{0x80, 1, 'a', 0x80, 5, 'b', 'c'}, 7, {"a"}},
      // The image never reaches past the record, nor past its own length.
      {{0x80, 1, 'a', 0x80, 1, 'b'}, 200, {"a", "b"}},
      {{0x80, 1, 'a', 0x80, 1, 'b'}, 3, {"a"}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    // Reads the texts from each case's record, passing 4 as the second argument.
    EXPECT_EQ(tovreq::ReadNodeCardVpdTexts(record(c.image, c.claimed), 4), c.texts) << c.claimed;
  }
  // A 17-byte record, shorter than the 18-byte header, gives no list at all.
  EXPECT_EQ(tovreq::ReadNodeCardVpdTexts(std::vector<uint8_t>(17, 0), 4), std::nullopt);
}

TEST(LibraryLogRules, AllLogsOfALibrary) {
  // At 8420 with only 0x31 enhanced: 0x11 gets {2}, 0x31 the first eight accessor types, 0x41 {2,
  // 21}, and 0x60 nothing. The stats logs are added although the stats node is not in the list.
  EXPECT_EQ(AllLibraryLogs({0x11, 0x31, 0x41, 0x60}, "8420", {0x31}),
            (std::vector<LogChoice>{{0x11, {2}},
                                    {0x31, {2, 1, 3, 9, 10, 21, 4, 25}},
                                    {0x41, {2, 21}},
                                    {kStatsNode, {13, 14, 12, 15, 16}}}));
}

}  // namespace

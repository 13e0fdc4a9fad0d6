// Drive and shuttle-car "Get Logs" against the simulated library: what the
// engineer is asked, the event list, and the files byte for byte against
// what the simulator served; plus the shared steps (batch name, drive type
// filter, serial entry) on their own.
#include <QFile>
#include <fstream>
#include <iterator>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/MurPxPaths.h"
#include "app/jobs/MurPxJob_GetDriveDump.h"
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/workflows/Workflows.h"
#include "framework/TovResult.h"
#include <set>

namespace {

// Text of the overwrite question that the batch-name step shows when a file in the folder already
// starts with the chosen name; the tests below expect it word for word.
const QString kOverwrite = QStringLiteral("Files allready exist do you wish to overwrite these files");

/// Answers the drive selection by opening the frames' tabs (reading their
/// devices through the request, as the dialog does) and choosing picks.
auto ChooseDrives(std::vector<DrivePick> picks, std::vector<std::vector<int>>* enabled = nullptr) {
  // Captures the picks by value, so the lambda outlives the call that built it, and keeps
  // `enabled` as a pointer that may be null when the caller doesn't want to inspect it.
  return [picks, enabled](const SelectDrivesRequest& r) -> std::optional<std::vector<DrivePick>> {
    EXPECT_EQ(r.caption, "Select drives for log dumps");
    EXPECT_FALSE(r.single);
    for (int f = 0; f < r.frameCount; ++f) {
      // A frame's devices are taken from what the request already knows and read through
      // `readFrame` only when unknown, as the dialog does; that read is what leaves
      // `frames[1].drives` set after the run.
      std::optional<FrameDevices> devices = r.known[static_cast<size_t>(f)];
      if (!devices) devices = r.readFrame(f);
      // A frame whose devices can't be read adds no row to `enabled`, so the rows then cover fewer
      // frames than `frameCount`.
      if (!devices) continue;
      if (enabled) {
        enabled->emplace_back();
        // Each frame has 12 positions; the recorded numbers are 1-based positions whose device
        // passes the request's type filter.
        for (int p = 0; p < 12; ++p) {
          if (AcceptsDevice(r.typeFilter, (*devices)[static_cast<size_t>(p)])) enabled->back().push_back(p + 1);
        }
      }
    }
    // The picks are returned whatever the filter enabled, so this checks the dialog's inputs, not
    // the workflow's handling of disabled positions.
    return picks;
  };
}

class DriveLogsTest : public WorkflowTest {};

TEST_F(DriveLogsTest, DumpsEveryChosenDriveIntoItsTwoFiles) {
  Connect();
  std::vector<std::vector<int>> enabled;
  // The script follows the workflow's order: folder, then drives, then batch name. Picks are
  // zero-based `{frame, drive}`, so `{0, 1}` becomes `Frame_1_Drive_2` and `{1, 0}` becomes
  // `Frame_2_Drive_1` in the file names.
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectDialog<SelectDrivesRequest>(ChooseDrives({{0, 1}, {1, 0}}, &enabled))
      .ExpectAnswer<BatchNameRequest>("visit");
  EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Completed);

  // Frame 1 holds drives 1-3, frame 2 drive 1 and the record of a gone
  // drive at 4, frame 3 none.
  EXPECT_EQ(enabled, (std::vector<std::vector<int>>{{1, 2, 3}, {1}, {}}));
  const QString p = LogsDir() + "/visit";
  // Each drive logs its A file and then its B file, and one completion line follows the last
  // drive.
  EXPECT_EQ(NewEvents(), (QStringList{p + "_Frame_1_Drive_2_A.dmp", p + "_Frame_1_Drive_2_B.dmp",
                                      p + "_Frame_2_Drive_1_A.dmp", p + "_Frame_2_Drive_1_B.dmp",
                                      "Get Drive Log Complete"}));
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();
  const q470sim::Bytes f1d2 = DriveDump(1, 2);
  // Asserted so the comparisons below can't pass because both the file and the dump are empty.
  ASSERT_FALSE(f1d2.empty());
  // Both halves of a drive hold the same bytes the simulator served for that drive.
  EXPECT_EQ(ReadFile("visit_Frame_1_Drive_2_A.dmp"), f1d2);
  EXPECT_EQ(ReadFile("visit_Frame_1_Drive_2_B.dmp"), f1d2);
  EXPECT_EQ(ReadFile("visit_Frame_2_Drive_1_A.dmp"), DriveDump(2, 1));
  EXPECT_EQ(ReadFile("visit_Frame_2_Drive_1_B.dmp"), DriveDump(2, 1));
  // The device lists read for the dialog stay known, and the time-outs are back.
  EXPECT_TRUE(doc->Config().frames[1].drives.has_value());
  // Only the middle value returned by `GetTimeouts` is checked; it must be back at 5000 once the
  // dumps are done.
  uint32_t c = 0, r = 0, g = 0;
  doc->Link().GetTimeouts(&c, &r, &g);
  EXPECT_EQ(r, 5000u);
  // The chosen folder became the logs folder.
  EXPECT_EQ(doc->Settings().logsFolder, LogsDir() + "/");
}

TEST_F(DriveLogsTest, ABatchNameThatIsNotUtf8KeepsItsBytes) {
  Connect();
  // Raw bytes of the folder path, so `std::ofstream` creates files whose names hold exactly the
  // bytes given.
  const std::string folder = PathToBytes(LogsDir());
  // A file of this batch (asks to overwrite), and one whose name shows the
  // same on screen but holds other bytes (no clash).
  std::ofstream(folder + "/d\xe9 old.bin") << "x";
  std::ofstream(folder + "/d\xef\xbf\xbd_Frame_1_Drive_3_A.dmp") << "other batch";
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<SelectDrivesRequest>({{0, 2}})
      .ExpectAnswer<BatchNameRequest>(PathFromBytes("d\xe9"))
      .ExpectBox(kOverwrite, plat::kIdYes);
  EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Completed);
  for (const char* half : {"A", "B"}) {
    // The dumps are opened by raw byte path and in binary mode, so neither the name nor the
    // contents are re-encoded.
    std::ifstream in(folder + "/d\xe9_Frame_1_Drive_3_" + half + ".dmp", std::ios::binary);
    const q470sim::Bytes got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, DriveDump(1, 3)) << half;
  }
  // The look-alike file must still hold its text, showing the clash check and the writes compare
  // bytes.
  std::ifstream other(folder + "/d\xef\xbf\xbd_Frame_1_Drive_3_A.dmp");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), std::istreambuf_iterator<char>()), "other batch");
}

TEST_F(DriveLogsTest, AFailedADumpSkipsItsBAndTheNextDriveIsStillDumped) {
  // The simulator refuses each request whose bytes match the pattern; here that is the dump of the
  // first chosen drive.
  Connect(R"({"faults": {"refuse": [{"match": "70 00 01 01"}]}})");
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<SelectDrivesRequest>({{0, 0}, {0, 2}})
      .ExpectAnswer<BatchNameRequest>("v");
  EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Completed);
  const QString p = LogsDir() + "/v";
  // No success line after a failure.
  EXPECT_EQ(NewEvents(), (QStringList{p + "_Frame_1_Drive_1_A.dmp", "Get Drive Log Failed (1)",
                                      p + "_Frame_1_Drive_3_A.dmp", p + "_Frame_1_Drive_3_B.dmp"}));
  // The refused dump leaves no file behind.
  EXPECT_EQ(LogsFiles(), (QStringList{"v_Frame_1_Drive_3_A.dmp", "v_Frame_1_Drive_3_B.dmp"}));
  EXPECT_EQ(ReadFile("v_Frame_1_Drive_3_B.dmp"), DriveDump(1, 3));
}

// A failed dump is reported; an earlier file of its name is another visit's
// good dump and stays as it was.
TEST_F(DriveLogsTest, AFailedLastDumpIsReportedAndLeavesAnEarlierFileOfItsName) {
  Connect(R"({"faults": {"refuse": [{"match": "70 00 01 01"}]}})");
  {
    QFile old(LogsFile("v_Frame_1_Drive_1_A.dmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older dump");
  }
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<SelectDrivesRequest>({{0, 0}})
      .ExpectAnswer<BatchNameRequest>("v")
      .ExpectBox(kOverwrite, plat::kIdYes)
      .ExpectBox(ResultLine(0x20420010) + "\n", plat::kIdOk);
  // Here the failure is the last dump, so the command ends as Failed; in the test above a later
  // good drive let it end as Completed.
  EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Failed);
  // `mid(1)` skips the file-name line logged before the dump was tried.
  EXPECT_EQ(NewEvents().mid(1), (QStringList{"Get Drive Log Failed (1)",
                                             "Failed to get Drive Log. " + ResultLine(0x20420010)}));
  EXPECT_EQ(LogsFiles(), QStringList{"v_Frame_1_Drive_1_A.dmp"});
  EXPECT_EQ(ReadFile("v_Frame_1_Drive_1_A.dmp"), (q470sim::Bytes{'o', 'l', 'd', 'e', 'r', ' ', 'd', 'u', 'm', 'p'}));
  // The document records no written file for a dump that failed.
  EXPECT_TRUE(doc->WrittenFiles().empty());
}

TEST_F(DriveLogsTest, CancelStopsAfterTheCurrentDump) {
  // Large dumps, so the cancel requested at progress step 3 lands while the first drive is still
  // being dumped.
  Connect(R"({"frames": [{"model": "KB1", "serial": "7854321",
                          "drives": [{"position": 1, "dump_size": 400000},
                                     {"position": 2, "dump_size": 400000}]}]})");
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<SelectDrivesRequest>({{0, 0}, {0, 1}})
      .ExpectAnswer<BatchNameRequest>("c");
  // Cancels at the third progress update.
  ui.CancelProgressAt(3);
  EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Cancelled);
  const QStringList events = NewEvents();
  EXPECT_TRUE(events.contains("Get Drive Logs Code Canceled by user")) << events.join('|').toStdString();
  EXPECT_FALSE(events.contains("Get Drive Log Complete"));
  // The second drive is never started: there is no event and no file for it.
  EXPECT_FALSE(events.contains(LogsDir() + "/c_Frame_1_Drive_2_A.dmp"));
  EXPECT_FALSE(QFile::exists(LogsFile("c_Frame_1_Drive_2_A.dmp")));
  EXPECT_TRUE(NewBoxes().isEmpty());  // a cancel is no error
}

TEST_F(DriveLogsTest, CancellingAQuestionEndsTheCommandWithNothingSent) {
  Connect();
  struct Case {
    const char* what;
    std::function<void(ScriptedUi&, const QString&)> script;
  };
  // Each case cancels a different question; for the folder, a picker answer of `nullopt` is the
  // cancel.
  const Case cases[] = {
      {"folder", [](ScriptedUi& u, const QString&) { u.ExpectPicker(kLogsFolderTitle, std::nullopt); }},
      {"drives",
       [](ScriptedUi& u, const QString& dir) {
         u.ExpectPicker(kLogsFolderTitle, dir).ExpectCancel<SelectDrivesRequest>();
       }},
      {"batch name",
       [](ScriptedUi& u, const QString& dir) {
         u.ExpectPicker(kLogsFolderTitle, dir)
             .ExpectAnswer<SelectDrivesRequest>({{0, 0}})
             .ExpectCancel<BatchNameRequest>();
       }},
  };
  // `ExpectAllAsked` after each run checks that the case's script was used up before the next case
  // adds its own.
  for (const Case& c : cases) {
    c.script(ui, LogsDir());
    EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Cancelled) << c.what;
    ui.ExpectAllAsked();
  }
  // Across all three cancels nothing was logged and no file was written.
  EXPECT_TRUE(NewEvents().isEmpty());
  EXPECT_TRUE(LogsFiles().isEmpty());
}

// --- the batch-name step --------------------------------------------------------

class BatchNameTest : public WorkflowTest {
 protected:
  // Builds the document without `Connect`, because only the batch-name step runs; the empty file
  // starts with "visit", so that name clashes.
  void SetUp() override {
    doc = std::make_unique<CMurPxDoc>(ToolSettings::Defaults(), MakeDebCtrlLink(), ui);
    QFile f(LogsFile("visit Errorlog node ACC1.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Runs only the batch-name step and returns the folder joined to the name with "/", or `nullopt`
  // when the engineer cancels.
  std::optional<QString> Ask() {
    CMurPxWorkflowContext ctx(*doc, kBtnDriveGetLogs);
    return ctx.BatchName(LogsDir());
  }
};

TEST_F(BatchNameTest, ExistingFilesAskToOverwrite) {
  // Yes takes the name.
  ui.ExpectAnswer<BatchNameRequest>("visit").ExpectBox(kOverwrite, plat::kIdYes);
  EXPECT_EQ(Ask(), LogsDir() + "/visit");
  ui.ExpectAllAsked();
  // Enter answers No: nothing is overwritten by a stray key.
  EXPECT_NE(ui.boxes.back().flags & plat::kMbDefButton2, 0u);
  // No asks for the name again, showing the one refused.
  ui.ExpectAnswer<BatchNameRequest>("visit")
      .ExpectBox(kOverwrite, plat::kIdNo)
      .ExpectDialog<BatchNameRequest>([](const BatchNameRequest& r) {
        EXPECT_EQ(r.name, "visit");
        return std::optional<QString>("visit2");
      });
  EXPECT_EQ(Ask(), LogsDir() + "/visit2");
  ui.ExpectAllAsked();
  // Cancel after No ends the step.
  ui.ExpectAnswer<BatchNameRequest>("visit").ExpectBox(kOverwrite, plat::kIdNo).ExpectCancel<BatchNameRequest>();
  EXPECT_EQ(Ask(), std::nullopt);
  ui.ExpectAllAsked();
  // A name no file starts with is taken without a question; wildcards are
  // only characters of the name.
  ui.ExpectAnswer<BatchNameRequest>("vis*");
  EXPECT_EQ(Ask(), LogsDir() + "/vis*");
}

TEST(PathBytes, EveryByteSurvivesTheQStringAndUtf8StaysReadable) {
  // The cases mix valid UTF-8 with byte runs that are not valid UTF-8; every one must come back
  // byte for byte.
  const std::string cases[] = {"caf\xe9.bin", "\xff\xfe\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbc",
                               "\xed\xb2\x80",  // an encoded surrogate is no character
                               "\xc3", "\xe0\x80\xaf", "a\xf4\x90\x80\x80z", ""};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(PathToBytes(PathFromBytes(bytes)), bytes) << bytes;
  }
  // Valid UTF-8 turns into the matching characters and back, so readable names show as typed.
  EXPECT_EQ(PathFromBytes("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
  EXPECT_EQ(PathToBytes(QStringLiteral("caf\u00e9 \U0001F4FC")), "caf\xc3\xa9 \xf0\x9f\x93\xbc");
}

TEST_F(BatchNameTest, EmptyNamesAndNamesThatLeaveTheFolderAreRefused) {
  for (const char* bad : {"", " ", "   ", "../up", "a/b", "a\\b", "tab\there", "..", "line\nbreak"}) {
    // Each bad name brings a box holding `BatchNameProblem`'s own text, then the name is asked
    // again and "ok" is accepted.
    ui.ExpectAnswer<BatchNameRequest>(QString::fromUtf8(bad))
        .ExpectBox(BatchNameProblem(QString::fromUtf8(bad)), plat::kIdOk)
        .ExpectAnswer<BatchNameRequest>("ok");
    EXPECT_FALSE(BatchNameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_EQ(Ask(), LogsDir() + "/ok") << bad;
    ui.ExpectAllAsked();
  }
  EXPECT_EQ(BatchNameProblem(" "),
            "The batch name must not be empty or only blanks. Please enter a batch name.");
  // Only a name that is wholly blanks is refused; a leading blank, dots and dashes are allowed.
  for (const char* good : {"Visit 2024-03-14", "a.b", "x_1", " v"}) {
    EXPECT_TRUE(BatchNameProblem(QString::fromUtf8(good)).isEmpty()) << good;
  }
}

// --- shared value rules ------------------------------------------------------------

TEST(DriveTypeFilter, AcceptsByTypeAndSubtype) {
  struct {
    uint8_t filter, type;
    uint16_t subtype;
    bool accepted;
  } cases[] = {
      {kAnyDevice, 1, 5, true},    {kAnyDevice, 3, 0, true},   {kAnyDevice, 0, 0, false},
      {kQ811OrQ812, 3, 0, true},   {kQ811OrQ812, 1, 3, true},  {kQ811OrQ812, 1, 7, true},
      {kQ811OrQ812, 1, 2, false},  {kQ811OrQ812, 1, 8, false}, {kQ811OrQ812, 2, 5, false},
      {1, 1, 9, true},             {1, 3, 0, false},           {3, 3, 1, true},
      {kQ811OrQ812, 0, 5, false},
  };
  // The cases show that `kAnyDevice` takes any device whose type isn't 0, that `kQ811OrQ812` takes
  // type 3 or type 1 with subtype 3 to 7, and that a plain number takes that type with any
  // subtype.
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptsDevice(c.filter, {c.type, c.subtype}), c.accepted)
        << int(c.filter) << " " << int(c.type) << "/" << c.subtype;
  }
}

TEST(SerialEntry, ValidityAndDriveCaptions) {
  struct {
    const char* serial;
    bool valid;
  } cases[] = {{"7854321", true}, {"A1B2C3", true}, {"0000000", false}, {"0", false},
               {"", false},       {"12 34", false}, {"12-34", false},   {"00001", true},
               {"ÄB12", false}};
  // In these cases an ASCII letter-and-digit serial is valid unless it is all zeros; blanks,
  // dashes, non-ASCII letters and the empty string are refused.
  for (const auto& c : cases) EXPECT_EQ(IsValidSerialNumber(QString::fromUtf8(c.serial)), c.valid) << c.serial;
  // Device {1, 5} gets the Q812 caption and a length of 10, and the 13-character serial is cut to
  // its first 10 characters, "ABCDEFGHIJ".
  const SerialNumberRequest q812 = DriveSerialRequest({1, 5}, "ABCDEFGHIJKLM");
  EXPECT_EQ(q812.caption, "Enter Q812 Drive Serial Number");
  EXPECT_EQ(q812.maxLength, 10);
  EXPECT_EQ(q812.serial, "ABCDEFGHIJ");
  // Device {3, 0} gets the Q811 caption and a length of 12.
  const SerialNumberRequest q811 = DriveSerialRequest({3, 0}, "X");
  EXPECT_EQ(q811.caption, "Enter Q811 Drive Serial Number");
  EXPECT_EQ(q811.maxLength, 12);
  // A request that isn't built for a drive keeps the default length of 7.
  EXPECT_EQ(SerialNumberRequest{}.maxLength, 7);
}

TEST(NodeNames, OneFunctionTwoRules) {
  struct {
    uint8_t node;
    const char* file;
    const char* tree;
  } cases[] = {{0x11, "MDA1", "XYC01"}, {0x21, "OPC1", "OPC01"}, {0x22, "OPC2", "SMC02"},
               {0x31, "ACC1", "ACC01"}, {0x41, "MCP1", "MCC01"}, {0x53, "MCP19", "MCC19"},
               {0xED, "NA", "Stats"},   {0x60, "NA", "NA"},      {0x0F, "NA", "NA"}};
  for (const auto& c : cases) {
    // The same node maps to two names: 0x22 is "OPC2" under the File rule and "SMC02" under the
    // Tree rule, and nodes outside the known ranges give "NA".
    EXPECT_EQ(NodeName(c.node, NodeNameRule::File), c.file) << int(c.node);
    EXPECT_EQ(NodeName(c.node, NodeNameRule::Tree), c.tree) << int(c.node);
  }
  // Node 0x22 gives frame 2 and car 1; node 0x60 gives 16 for both.
  EXPECT_EQ(ShuttleFrameNumber(0x22), 2);
  EXPECT_EQ(ShuttleFrameNumber(0x60), 16);
  EXPECT_EQ(ShuttleCarNumber(0x22), 1);
  EXPECT_EQ(ShuttleCarNumber(0x60), 16);
}

// --- shuttle cars ----------------------------------------------------------------------

class ShuttleLogsTest : public WorkflowTest {};

TEST_F(ShuttleLogsTest, FetchesTheChosenLogsOfTheConnectedCar) {
  Connect();
  // For shuttle cars the log selection comes before the folder and batch-name questions, the
  // reverse of the drive workflow.
  ui.ExpectDialog<SelectLogsRequest>([](const SelectLogsRequest& r) -> std::optional<std::vector<LogChoice>> {
      EXPECT_EQ(r.availableTitle, "Connected Shuttle Cars");
      EXPECT_EQ(r.noneChosenText, "Please select at least one Node to get Logs");
      EXPECT_EQ(r.available.size(), 1u);
      if (r.available.size() != 1) return std::nullopt;
      EXPECT_EQ(r.available[0].name, "Shuttle Frame 02");
      EXPECT_EQ(r.available[0].logs.size(), 8u);
      EXPECT_EQ(r.available[0].logs[7].name, "Fatal Exception Log");
      // Chooses logs 1 and 5 of node 0x22, the only connected car; the files must match what the
      // simulator serves for those two logs.
      return std::vector<LogChoice>{{0x22, {1, 5}}};
    })
      .ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("car");
  EXPECT_EQ(Run(kBtnShuttleGetLogs), Outcome::Completed);
  const QString p = LogsDir() + "/car";
  // The completion line counts the files and repeats the folder, with its trailing "/", and the
  // batch name.
  EXPECT_EQ(NewEvents(), (QStringList{p + " SRC_EventLog 34.bin", p + "  34.bin",
                                      "Shuttle car log collection complete: 2 files in " + LogsDir() +
                                          "/, batch name \"car\"."}));
  EXPECT_EQ(ReadFile("car SRC_EventLog 34.bin"), ShuttleLog(0x22, 1));
  EXPECT_EQ(ReadFile("car  34.bin"), ShuttleLog(0x22, 5));
  EXPECT_FALSE(ShuttleLog(0x22, 1).empty());
  EXPECT_EQ(ui.progressCaptions.back(), "Get Shuttle Log Progress");
}

TEST_F(ShuttleLogsTest, AStationThatDoesNotAnswerIsReportedAndNoCarIsOffered) {
  Connect(R"({"faults": {"no_answer": ["msg 0x7A2"]}})", 1000);
  // A station that doesn't answer logs a timeout, then shows one box and offers no car, so the
  // command ends as Cancelled.
  ui.ExpectBox("Not available Shuttle Cars were detected\n\nNo shuttle car answered through its shuttle manager.");
  EXPECT_EQ(Run(kBtnShuttleGetLogs), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), (QStringList{"Timeout waiting response of Shuttle Station.",
                                      "Not available Shuttle Cars were detected"}));
  EXPECT_EQ(ui.boxes.back().caption, "Shuttle Not Connected");
}

TEST_F(ShuttleLogsTest, ALibraryWithoutShuttleManagersHasNoCandidate) {
  // The simulated library's only car entry is node 0xFF, and the expected box says it has no
  // shuttle manager card.
  Connect(R"({"shuttle_cars": [{"node": "0xFF"}]})");
  // One box says it all.
  for (const int button : {kBtnShuttleGetLogs, kBtnShuttleLoadCode}) {
    ui.ExpectBox("Not available Shuttle Cars were detected\n\nThis library has no shuttle manager card, so "
                 "it has no shuttle cars to reach.");
    EXPECT_EQ(Run(button), Outcome::Cancelled);
    ui.ExpectAllAsked();
    EXPECT_EQ(ui.boxes.back().caption, "Shuttle Not Connected");
  }
  // Each of the two runs logs the line once.
  EXPECT_EQ(NewEvents(), (QStringList{"Not available Shuttle Cars were detected",
                                      "Not available Shuttle Cars were detected"}));
}

}  // namespace

// --- shared jobs against the simulator --------------------------------------------------

#include "app/MurPxHelpTopics.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_Devices.h"

namespace {

class SharedJobsTest : public WorkflowTest {};

TEST_F(SharedJobsTest, FrameVpdAndServiceBaysFillTheConfiguration) {
  Connect(R"({"service_bays": [{"model": "SA1", "serial": "7854399"}]})");
  // `Run(true)` returns 0 when every frame's VPD and the service bays were read.
  CMurPxJob_GetFramesVPD job(*doc);
  ASSERT_EQ(job.Run(true), 0u);
  const CMurPxCfgSysData& cfg = doc->Config();
  EXPECT_EQ(cfg.frames[0].model, "KB1");
  EXPECT_EQ(cfg.frames[0].machineType, "Q470");
  EXPECT_EQ(cfg.frames[1].model, "RA1");
  EXPECT_EQ(cfg.frames[2].serial, "7854323");
  EXPECT_EQ(cfg.numServiceBays, 1);
  EXPECT_EQ(cfg.serviceBays[0].model, "SA1");
  EXPECT_TRUE(NewBoxes().isEmpty());
}

TEST_F(SharedJobsTest, TableDrivenJobsReadTheirOutput) {
  // Only requests matching "msg 0x3A1" are refused, so the two card-pass jobs succeed and the
  // frame-VPD job further down fails.
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x3A1"}]}})");
  struct {
    uint8_t node;
    uint8_t cardType;
  } cases[] = {{0x21, 2}, {0x31, 3}};
  for (const auto& c : cases) {
    // A job is built from its table row, its request and the reader that parses the reply;
    // `Output` gives the parsed value, here the card type.
    auto job = TaskJob(*doc, jobrow::kCheckNodeCardPass, tovreq::CheckNodeCardPass(c.node),
                       tovreq::ReadCardPass);
    ASSERT_EQ(job.Run(true), 0u) << int(c.node);
    EXPECT_EQ(job.Output(), c.cardType) << int(c.node);
  }
  EXPECT_EQ(ui.progressCaptions.back(), "Retrieve Card Pass Information Progress");
  // A failing one: its box, and the handler's line from the row.
  CMurPxWorkflowContext ctx(*doc, kBtnDriveGetLogs);
  auto job = TaskJob(*doc, jobrow::kGetInstalledFrameModel, tovreq::GetInstalledFrameVPD(1),
                     tovreq::ReadFrameVpd);
  // The failure line comes from the job's own row; `RunJob` logs it followed by the result line of
  // the returned code.
  const TovResult r = ctx.RunJob(job, QString::fromLatin1(jobrow::kGetInstalledFrameModel.failureLine));
  EXPECT_NE(r, 0u);
  EXPECT_EQ(NewEvents(), QStringList{"Failed to retrieve frame model. " + ResultLine(r)});
}

TEST(CommandTable, RowsNameExistingHelpTopicsAndEveryIdOnce) {
  std::set<int> ids;
  for (const CommandRow& row : CommandTable()) {
    // `insert(...).second` is false for an id already seen, which catches duplicate command ids.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    // A row without a help topic only takes part in the id check.
    if (row.helpTopic == nullptr) continue;
    bool found = false;
    for (const HelpTopic& t : HelpTopics()) found = found || std::string(t.title) == row.helpTopic;
    EXPECT_TRUE(found) << row.helpTopic;
  }
  // The drive Get Logs button leads to `RunDriveGetLogs`, the workflow the tests above run.
  EXPECT_EQ(FindCommand(kBtnDriveGetLogs)->workflow, &RunDriveGetLogs);
}

}  // namespace

// The library maintenance procedures against the simulated library: NVRAM
// erase, ES data reset, clearing a frame's drive data, slot states, capacity
// on demand, the high-density frame checks (with the slot budget and the
// calibration verdicts as tables) and the I/O station test.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QListWidget>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/MurPxMaintenance.h"
#include "app/MurPxMaintenanceRequests.h"
#include "app/dialogs/MurPxDlgMaintenance.h"
#include "app/jobs/MurPxJob.h"
#include "framework/TovResult.h"

namespace {

// Eight spaces start each frame-class line and each budget line of the pre-installation report.
const QString kIndent = "        ";
const QStringList kHead = {"The library is configured with the following active frames:", ""};
const QStringList kBudgetHead = {
    "", "", "The following frames can be added while staying within the currently supported slot limit:", ""};

// The expected report opens with its heading and a blank line, then the given class lines, then
// two blank lines, the budget heading and one more blank line.
QStringList Frames(const QStringList& classes) { return kHead + classes + kBudgetHead; }

// more is spliced in right after the closing quote of the firmware level, inside the library
// object, so it must begin with a comma: Level("8620", R"(, "calibration_delta": 1270)") gives
// {"library": {"firmware_level": "8620", "calibration_delta": 1270}}.
std::string Level(const char* level, const std::string& more = "") {
  return std::string(R"({"library": {"firmware_level": ")") + level + "\"" + more + "}}";
}

// The text a message box shows for a result code, as FormatResultCode spells it.
QString Box(TovResult r) { return QString::fromStdString(FormatResultCode(r)); }

// --- slot budget --------------------------------------------------------------------------

struct BudgetCase {
  // Also the test name suffix, so it must be unique and usable as a gtest name.
  const char* name;
  // Model code of each frame, in frame order, as passed to PreInstallationLines.
  std::vector<std::string> models;
  // The whole expected report, heading included.
  QStringList lines;
};

// A library with no room left ends the report with one unindented line that carries its own
// newline, instead of the indented budget lines.
std::vector<BudgetCase> BudgetCases() {
  const QString k = kIndent;
  return {
      {"TwoBaseFramesVa9Family",
       {"KA1", "KA1"},
       Frames({k + "2 KA1 frames", k + "0 Rxx frame", k + "0 VA9 frame"}) +
           QStringList{k + "if 1 VA9 frame is added, up to 11 number of Rxx frames can also be added",
                       k + "if 2 VA9 frames are added, up to 9 number of Rxx frames can also be added",
                       k + "if 3 VA9 frames are added, up to 6 number of Rxx frames can also be added",
                       k + "if 4 VA9 frames are added, up to 4 number of Rxx frames can also be added",
                       k + "if 5 VA9 frames are added, up to 1 number of Rxx frames can also be added",
                       k + "more than 5 VA9 frames are not supported with current configuration"}},
      {"AllUnitsUsedVa9",
       std::vector<std::string>(16, "KA1"),
       Frames({k + "16 KA1 frames", k + "0 Rxx frame", k + "0 VA9 frame"}) + QStringList{"no frames can be added\n"}},
      {"AllUnitsUsedVc9",
       {"KC1", "VC9", "VC9", "VC9", "VC9", "VC9"},
       Frames({k + "1 KC1 frame", k + "0 Rxx frame", k + "5 VC9 frames"}) + QStringList{"no frames can be added\n"}},
      {"MixedNamesAndCombinedLines",
       {"KB1", "RA1", "VA9"},
       Frames({k + "1 KB1 frame", k + "1 RA1 frame", k + "1 VA9 frame"}) +
           QStringList{k + "if 1 VC9 frame is added, up to 8 number of RA1 frames can also be added",
                       k + "if 2 VC9 frames are added, up to 5 number of RA1 frames can also be added",
                       k + "if 3 VC9 frames are added, up to 2 number of RA1 frames can also be added",
                       k + "more than 3 VC9 frames are not supported with current configuration",
                       k + "if 1 VA9 frame is added, up to 9 number of RA1 frames can also be added",
                       k + "if 2 VA9 frames are added, up to 6 number of RA1 frames can also be added",
                       k + "if 3 VA9 frames are added, up to 4 number of RA1 frames can also be added",
                       k + "if 4 VA9 frames are added, up to 1 number of RA1 frames can also be added",
                       k + "more than 4 VA9 frames are not supported with current configuration",
                       k + "if 1 VC9 and 1 VA9 frames are added, up to 6 number of Rxx frames can also be added",
                       k + "if 1 VC9 and 2 VA9 frames are added, up to 3 number of Rxx frames can also be added",
                       k + "if 1 VC9 and 3 VA9 frames are added, up to 1 number of Rxx frames can also be added",
                       k + "if 2 VC9 and 1 VA9 frames are added, up to 3 number of Rxx frames can also be added",
                       k + "if 2 VC9 and 2 VA9 frames are added, up to 0 number of Rxx frames can also be added",
                       k + "if 3 VC9 and 1 VA9 frames are added, up to 0 number of Rxx frames can also be added",
                       k + "more than 3 VC9 and 1 VA9 frames are not supported with current configuration"}},
      // Both models: the class line counts each; names of one class that
      // share their second character keep it.
      {"BothModelsAndSharedSecondCharacter",
       {"KB1", "KB2", "RC1", "RB1", "VC9", "VA9"},
       Frames({k + "2 KBx frames", k + "2 Rxx frames", k + "2 Vxx frames (1 VC9, 1 VA9)"}) +
           QStringList{k + "if 1 VC9 frame is added, up to 3 number of Rxx frames can also be added",
                       k + "if 2 VC9 frames are added, up to 0 number of Rxx frames can also be added",
                       k + "more than 2 VC9 frames are not supported with current configuration",
                       k + "if 1 VA9 frame is added, up to 4 number of Rxx frames can also be added",
                       k + "if 2 VA9 frames are added, up to 1 number of Rxx frames can also be added",
                       k + "more than 2 VA9 frames are not supported with current configuration",
                       k + "if 1 VC9 and 1 VA9 frames are added, up to 1 number of Rxx frames can also be added",
                       k + "more than 1 VC9 and 1 VA9 frames are not supported with current configuration"}},
      // Seven VA9 frames lie past the table's end: they count as its last entry.
      {"CountPastTheTableClamps",
       std::vector<std::string>(7, "VA9"),
       Frames({k + "0 Kxx frame", k + "0 Rxx frame", k + "7 VA9 frames"}) +
           QStringList{k + "no VA9 frames can be added, but up to 1 number of Rxx frames can also be added"}},
  };
}

// Each BudgetCase becomes one test of the pure report function; no simulator is involved.
class BudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, ListsWhatCanBeAdded) {
  EXPECT_EQ(PreInstallationLines(GetParam().models), GetParam().lines);
}

// The name generator returns the case name, so a failure reads e.g.
// PreInstallation/BudgetTest.ListsWhatCanBeAdded/AllUnitsUsedVc9.
INSTANTIATE_TEST_SUITE_P(PreInstallation, BudgetTest, ::testing::ValuesIn(BudgetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pass runs from 1260 to 1280 inclusive; outside it the verdict gives the signed distance from
// 1270 in tenths with one decimal, e.g. 1281 gives (1281 - 1270) / 10 = +1.1 and 1100 gives -17.0.
TEST(PostInstallation, VerdictsAtTheLimits) {
  const std::vector<std::pair<int, QString>> cases = {
      {1259, "Fail (-1.1)"}, {1260, "Pass"}, {1270, "Pass"}, {1280, "Pass"}, {1281, "Fail (+1.1)"}, {1300, "Fail (+3.0)"},
      {1100, "Fail (-17.0)"}};
  for (const auto& [d, verdict] : cases) EXPECT_EQ(CalibrationVerdict(d), verdict) << d;
}

TEST(PostInstallation, FrameUsesItsOwnTwoValuesAndTheAdviceComesOnce) {
  // Thirty-two readings: frame i + 1 is judged on the pair v[i] and v[i + 16] alone, not on its
  // neighbours' values.
  std::array<uint32_t, 32> v{};
  // Frames 1 to 16 end up 1270 to 1285 apart, so frames 1 to 11 fall in the pass band and 12 to 16
  // would fail.
  for (size_t i = 0; i < 16; ++i) {
    v[i] = 1000 * static_cast<uint32_t>(i);
    v[i + 16] = v[i] + 1270 + static_cast<uint32_t>(i);  // frame i + 1 lies 1270 + i apart
  }
  // Only VA9 and VC9 frames are judged; KA1 and RA1 read Skip, and the firmware advice comes once
  // after a blank line, not once per frame.
  EXPECT_EQ(PostInstallationLines({"KA1", "VA9", "VC9", "RA1", "VA9"}, v),
            (QStringList{"Frame 1:  KA1   - Skip", "Frame 2:  VA9   - Pass", "Frame 3:  VC9   - Pass",
                         "Frame 4:  RA1   - Skip", "Frame 5:  VA9   - Pass", "", "Please upgrade your Firmware."}));
  // Frame 11 now lies 1281 apart, just outside the band, while frames 1 to 10 stay at 1270 to 1279
  // and pass.
  v[16 + 10] = v[10] + 1281;
  // The twelfth model is empty, so the list stops after frame 11; mid(10, 2) takes frame 11's line
  // and the blank before the advice.
  EXPECT_EQ(PostInstallationLines({"VA9", "VA9", "VA9", "VA9", "VA9", "VA9", "VA9", "VA9", "VA9", "VA9", "VC9", ""}, v)
                .mid(10, 2),
            (QStringList{"Frame 11:  VC9   - Fail (+1.1)", ""}));
  // A frame without a model code ends the list.
  EXPECT_EQ(PostInstallationLines({"VA9", "", "VA9"}, v).size(), 3);
}

// --- through the simulator --------------------------------------------------------------------

class MaintenanceTest : public WorkflowTest {
 protected:
  // Matching elements are copied out inside Inspect, so the result stays usable after the callback
  // returns.
  std::vector<q470sim::Element> StorageWhere(const std::function<bool(const q470sim::Element&)>& pred) {
    std::vector<q470sim::Element> out;
    server.Inspect([&](q470sim::Library& lib) {
      for (const auto& [a, e] : lib.Elements())
        if (e.kind == q470sim::Element::kStorage && pred(e)) out.push_back(e);
    });
    return out;
  }
  // A node the simulator does not have counts as not erased, as does any nonzero NVRAM byte.
  bool NvramErased(uint8_t node) {
    bool erased = false;
    server.Inspect([&](q470sim::Library& lib) {
      const q470sim::NodeCard* card = lib.Node(node);
      erased = card && std::all_of(card->nvram->begin(), card->nvram->end(), [](uint8_t b) { return b == 0; });
    });
    return erased;
  }
};

TEST_F(MaintenanceTest, PreInstallationCheckListsTheLibrarysFrames) {
  // The default simulated library has KB1, RA1 and VA9 frames; the expectation is built with
  // PreInstallationLines itself, so this checks that the workflow feeds it those models in frame
  // order.
  Connect(Level("8620"));
  ui.ExpectDialog<FrameCheckReportRequest>([](const FrameCheckReportRequest& r) {
    EXPECT_EQ(r.caption, "Vx9 Frame Pre-installation Check");
    EXPECT_EQ(r.lines, PreInstallationLines({"KB1", "RA1", "VA9"}));
    return true;
  });
  EXPECT_EQ(Run(kCmdVx9PreCheck), Outcome::Completed);
}

// Each parameter pairs the distance the simulator reports with the verdict expected for the VA9
// frame.
class CalibrationTest : public MaintenanceTest, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(CalibrationTest, PostInstallationCheckJudgesTheSimulatorsCalibration) {
  const int delta = GetParam().first;
  const char* const verdict = GetParam().second;
  // calibration_delta sets the distance the simulator's calibration data shows.
  Connect(Level("8620", R"(, "calibration_delta": )" + std::to_string(delta)));
  ui.ExpectDialog<FrameCheckReportRequest>([verdict](const FrameCheckReportRequest& r) {
    EXPECT_EQ(r.caption, "Vx9 Frame Post-installation Check");
    // Through the workflow the report starts with a blank line, and only the VA9 frame is judged.
    EXPECT_EQ(r.lines, (QStringList{"", "Frame 1:  KB1   - Skip", "Frame 2:  RA1   - Skip",
                                    "Frame 3:  VA9   - " + QString::fromLatin1(verdict), "",
                                    "Please upgrade your Firmware."}));
    return true;
  });
  EXPECT_EQ(Run(kCmdVx9PostCheck), Outcome::Completed);
}

INSTANTIATE_TEST_SUITE_P(Deltas, CalibrationTest,
                         ::testing::Values(std::make_pair(1270, "Pass"), std::make_pair(1281, "Fail (+1.1)"),
                                           std::make_pair(1259, "Fail (-1.1)")));

TEST_F(MaintenanceTest, PostInstallationCheckWithoutCalibrationData) {
  // Refusing messages that match 40 01 makes the calibration read fail; the user sees the result
  // code, then the support advice, and one event joins the failure text with the result line.
  Connect(R"({"library": {"firmware_level": "8620"}, "faults": {"refuse": [{"match": "40 01"}]}})");
  ui.ExpectBox(Box(tov::kDebNoAck)).ExpectBox("Failed to get calibration data. Please contact support.");
  EXPECT_EQ(Run(kCmdVx9PostCheck), Outcome::Failed);
  EXPECT_EQ(NewEvents(), QStringList{"Failed to get FSA Calibration Data." + ResultLine(tov::kDebNoAck)});
}

TEST_F(MaintenanceTest, NvramEraseGoesOnlyToActiveNodes) {
  // With the default single accessor the erase reaches nodes 0x31 and 0x21.
  Connect();
  ui.ExpectBox("Are you sure you want to Clear NVRAM", plat::kIdYes)
      .ExpectBox("NVRAM has been cleared.  Please power cycle the library.");
  EXPECT_EQ(Run(kCmdClearNvram), Outcome::Completed);
  // One event is logged for the whole erase, not one per node.
  EXPECT_EQ(NewEvents(), QStringList{"NVRAM Kill messages Send"});
  EXPECT_TRUE(NvramErased(0x31));
  EXPECT_TRUE(NvramErased(0x21));
  EXPECT_EQ(ui.boxes.back().caption, "NVRAM Clear - Pelix");
}

TEST_F(MaintenanceTest, NvramEraseReachesTheSecondAccessorAndReportsARefusal) {
  // With a second accessor the erase goes to 0x31, then 0x21, then 0x32; refusing the message to
  // 0x21 leaves 0x31 erased and stops before 0x32.
  Connect(R"({"library": {"accessors": 2}, "faults": {"refuse": [{"match": "msg 0x1E7@0x21"}]}})");
  ui.ExpectBox("Are you sure you want to Clear NVRAM", plat::kIdYes).ExpectBox(Box(tov::kDebNoAck));
  EXPECT_EQ(Run(kCmdClearNvram), Outcome::Failed);
  EXPECT_EQ(NewEvents(), QStringList{"Error errocured trying to Kill NVRAM."});
  EXPECT_TRUE(NvramErased(0x31));
  EXPECT_FALSE(NvramErased(0x21));
  EXPECT_FALSE(NvramErased(0x32));  // the refusal ended the job before it
}

TEST_F(MaintenanceTest, NvramEraseNotConfirmedSendsNothing) {
  Connect();
  // Answering No ends the command before any erase is sent, and no event is logged.
  ui.ExpectBox("Are you sure you want to Clear NVRAM", plat::kIdNo);
  Run(kCmdClearNvram);
  EXPECT_FALSE(NvramErased(0x31));
  EXPECT_TRUE(NewEvents().isEmpty());
}

TEST_F(MaintenanceTest, EsDataResetFromTheDialogThenTheAuditAdvice) {
  Connect();
  // Every storage element is taken offline and every other element put online, so the reset shows
  // as no storage element left offline.
  server.Inspect([](q470sim::Library& lib) {
    for (auto& [a, e] : lib.Elements()) e.offline = e.kind == q470sim::Element::kStorage;
  });
  ui.ExpectDialog<ClearEsDataRequest>([](const ClearEsDataRequest& r) {
      // Calling the request's resetEsData from the handler performs the reset against the
      // simulator and reports success.
      EXPECT_TRUE(r.resetEsData());
      return true;
    })
      .ExpectBox("POR the library in order to run a complete audit.");
  EXPECT_EQ(Run(kCmdClearEsData), Outcome::Completed);
  EXPECT_TRUE(StorageWhere([](const q470sim::Element& e) { return e.offline; }).empty());
}

// The dialog is built from a hand-made request whose reset only counts its calls.
TEST(ClearEsDataDialog, EnterOnOpeningResetsNothing) {
  int resets = 0;
  ClearEsDataRequest r;
  r.resetEsData = [&resets] {
    ++resets;
    return true;
  };
  CMurPxDlgClearEsData d(r, nullptr);
  d.show();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return goes first to the focused widget, or the dialog when nothing has focus, then to the
  // dialog itself; neither may run the reset or close the dialog.
  QApplication::sendEvent(d.focusWidget() != nullptr ? d.focusWidget() : &d, &enter);
  QApplication::sendEvent(&d, &enter);
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(d.isVisible());
}

TEST_F(MaintenanceTest, EsDataResetRefusedShowsTheResultAndStillAdvises) {
  // Refusing message 0x186 makes resetEsData return false; the dialog then closes without an
  // answer.
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x186"}]}})");
  ui.ExpectDialog<ClearEsDataRequest>([](const ClearEsDataRequest& r) {
      EXPECT_FALSE(r.resetEsData());
      return std::optional<bool>();
    })
      .ExpectBox(Box(tov::kDebNoAck))
      .ExpectBox("POR the library in order to run a complete audit.");
  // The failure box and the audit advice still appear, yet the run counts as Cancelled because the
  // dialog gave no answer.
  EXPECT_EQ(Run(kCmdClearEsData), Outcome::Cancelled);
}

TEST_F(MaintenanceTest, ClearFrameDriveDataRemovesTheGhostDrive) {
  Connect();
  ui.ExpectDialog<ClearFrameDriveDataRequest>([](const ClearFrameDriveDataRequest& r) {
    // Each frame is offered as its number and model code, two spaces apart.
    EXPECT_EQ(r.frames, (QStringList{"Frame 1  KB1", "Frame 2  RA1", "Frame 3  VA9"}));
    // Frame 2 with drive 0 clears the whole frame, so the events name no drive, unlike the frame
    // 1, drive 3 run below.
    return ClearFrameDriveDataRequest::Result{2, 0};
  });
  EXPECT_EQ(Run(kCmdClearFrameDriveData), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{"Starting cleaning process on frame 2", "The drives data on Frame 2 has been cleared.",
                                      "All the Drive's Data has been cleared.",
                                      "Please POR the library in order to see the changes."}));
  // Afterwards the drive at frame 2, position 4 is gone while the one at position 1 remains.
  server.Inspect([](q470sim::Library& lib) {
    EXPECT_EQ(lib.FindDrive(2, 4), nullptr);
    EXPECT_NE(lib.FindDrive(2, 1), nullptr);
  });
}

TEST_F(MaintenanceTest, ClearFrameDriveDataStopsWhenTheFramesCannotBeRead) {
  // Refusing 0x3A1 fails the frame read before any dialog, so only the result box appears.
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x3A1"}]}})");
  ui.ExpectBox(Box(tov::kDebNoAck));
  EXPECT_EQ(Run(kCmdClearFrameDriveData), Outcome::Failed);
  EXPECT_EQ(NewEvents(), QStringList{"Frame VPD Retrieved failed."});
}

TEST_F(MaintenanceTest, ClearFrameDriveDataWithoutAFrameAndWithARefusal) {
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x5C2"}]}})");
  // An answer without a frame is refused with a box, the run is Cancelled, and it logs nothing:
  // the events checked below all come from the second run.
  ui.ExpectAnswer<ClearFrameDriveDataRequest>({std::nullopt, 0}).ExpectBox("No frame was selected!");
  EXPECT_EQ(Run(kCmdClearFrameDriveData), Outcome::Cancelled);
  // Frame 1, drive 3 is sent and refused through the 0x5C2 fault, giving a result box, a Failed
  // outcome and three events.
  ui.ExpectAnswer<ClearFrameDriveDataRequest>({1, 3}).ExpectBox(Box(tov::kDebNoAck));
  EXPECT_EQ(Run(kCmdClearFrameDriveData), Outcome::Failed);
  EXPECT_EQ(NewEvents(), (QStringList{"Starting cleaning process on frame 1, drive 3",
                                      "Failed to Clear Drive Data for Frame 1. " + ResultLine(tov::kDebNoAck),
                                      "Failed to clear drives data for frame 1"}));
}

struct SlotCase {
  // Names the instantiated test.
  const char* name;
  // What the dialog answers: frame, column and row as typed text, then whether those slots go
  // offline.
  SlotStateRequest::Result answer;
  // Whether the workflow accepts that answer.
  bool valid;
};

class SlotStateTest : public MaintenanceTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotStateTest, NumbersOutsideTheLibraryAreRefused) {
  Connect();
  const SlotCase& c = GetParam();
  // An accepted answer completes at once with a single success event.
  if (c.valid) {
    ui.ExpectAnswer<SlotStateRequest>(c.answer);
    EXPECT_EQ(Run(kCmdSetOnOfflineSlots), Outcome::Completed);
    EXPECT_EQ(NewEvents(), QStringList{"The slot status has been changed successfully."});
    return;
  }
  // A rejected answer shows Invalid data and the dialog opens again with the typed values;
  // cancelling it ends the run, logs the cancel event and leaves every slot online.
  ui.ExpectAnswer<SlotStateRequest>(c.answer)
      .ExpectBox("Invalid data")
      .ExpectDialog<SlotStateRequest>([&c](const SlotStateRequest& r) {
        EXPECT_EQ(r.shown, c.answer);  // asked again with what was typed
        return std::optional<SlotStateRequest::Result>();
      });
  EXPECT_EQ(Run(kCmdSetOnOfflineSlots), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Command  <Set On/Offline Slots>  was cancelled."});
  EXPECT_EQ(ui.boxes.back().caption, "Set On/Offline");
  EXPECT_TRUE(StorageWhere([](const q470sim::Element& e) { return e.offline; }).empty());
}

// Zero stands for all in each field; the rejected answers are frames 4 and 256 in a three-frame
// library, column 19, row 61, a negative column, 1O with a letter O, and an empty frame.
INSTANTIATE_TEST_SUITE_P(
    Slots, SlotStateTest,
    ::testing::Values(SlotCase{"AllSlots", {"0", "0", "0", true}, true},
                      SlotCase{"OneSlot", {"3", "10", "16", true}, true},
                      SlotCase{"FrameWrapsToAll", {"256", "1", "1", true}, false},
                      SlotCase{"FrameNotInLibrary", {"4", "1", "1", true}, false},
                      SlotCase{"ColumnPastEighteen", {"1", "19", "1", true}, false},
                      SlotCase{"RowPastSixty", {"1", "1", "61", true}, false},
                      SlotCase{"Negative", {"1", "-1", "1", true}, false},
                      SlotCase{"NotANumber", {"1", "1O", "1", true}, false},
                      SlotCase{"Empty", {"", "1", "1", false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, SlotStatesReachExactlyTheSlotsNamed) {
  Connect();
  // Column 0 means every column of frame 3, here only in row 16, set offline.
  ui.ExpectAnswer<SlotStateRequest>({"3", "0", "16", true});
  EXPECT_EQ(Run(kCmdSetOnOfflineSlots), Outcome::Completed);
  const auto offline = StorageWhere([](const q470sim::Element& e) { return e.offline; });
  EXPECT_EQ(offline.size(), 10u);  // frame 3's ten columns, row 16
  for (const auto& e : offline) EXPECT_TRUE(e.frame == 3 && e.row == 16);
  // All zeros with offline false brings every slot of the library back online.
  ui.ExpectAnswer<SlotStateRequest>({"0", "0", "0", false});
  EXPECT_EQ(Run(kCmdSetOnOfflineSlots), Outcome::Completed);
  EXPECT_TRUE(StorageWhere([](const q470sim::Element& e) { return e.offline; }).empty());
}

TEST_F(MaintenanceTest, CapacityOnDemandOffersOnlyTheHighDensityFrames) {
  // The picker lists only the VC9 and VA9 frames, with their frame numbers, in frame order.
  Connect(R"({"frames": [{"model": "KB1"}, {"model": "VC9"}, {"model": "RA1"}, {"model": "VA9"}]})");
  ui.ExpectDialog<SelectHdFrameRequest>([](const SelectHdFrameRequest& r) -> std::optional<int> {
    std::vector<std::pair<int, QString>> offered;
    for (const auto& f : r.frames) offered.emplace_back(f.number, f.model);
    EXPECT_EQ(offered, (std::vector<std::pair<int, QString>>{{2, "VC9"}, {4, "VA9"}}));
    CMurPxDlgSelectHdFrame d(r, nullptr);
    EXPECT_EQ(d.Frames()->count(), 2);
    // The combo shows each as Frame n (model); index 1 is frame 4, and Result returns that frame
    // number.
    EXPECT_EQ(d.Frames()->itemText(1), "Frame 4 (VA9)");
    d.Frames()->setCurrentIndex(1);
    return d.Result();
  });
  EXPECT_EQ(Run(kCmdEnableCodSFrames), Outcome::Completed);
  EXPECT_EQ(NewEvents(), QStringList{"CoD feature was turned on for frame 4."});
  server.Inspect([](q470sim::Library& lib) { EXPECT_TRUE(lib.CoD(4)); });
  // Cancelling the picker turns nothing on and the run counts as Cancelled.
  ui.ExpectCancel<SelectHdFrameRequest>();
  EXPECT_EQ(Run(kCmdEnableCodSFrames), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"CoD feature was turned on for frame 4."});
}

TEST_F(MaintenanceTest, CapacityOnDemandIsRefusedForAFrameThatIsNotHighDensity) {
  // The default library: KB1, RA1 and a VA9 frame. The library refuses a
  // base frame and a frame it does not have; the tool says it failed.
  Connect();
  // Frame 1 is the KB1 base frame and 16 lies beyond the library; each is sent as chosen and
  // refused, and ExpectAllAsked checks each pass used its expectations before the next.
  for (int frame : {1, 16}) {
    SCOPED_TRACE(frame);
    ui.ExpectAnswer<SelectHdFrameRequest>(frame).ExpectBox(Box(tov::kDebNoAck));
    EXPECT_EQ(Run(kCmdEnableCodSFrames), Outcome::Failed);
    EXPECT_EQ(NewEvents().back(), "CoD feature was not turned. " + ResultLine(tov::kDebNoAck));
    server.Inspect([frame](q470sim::Library& lib) { EXPECT_FALSE(lib.CoD(frame)); });
    ui.ExpectAllAsked();
  }
}

TEST_F(MaintenanceTest, CapacityOnDemandWithoutAHighDensityFrameAsksNothing) {
  Connect(R"({"frames": [{"model": "KA1"}, {"model": "RA1"}]})");
  // Without a VC9 or VA9 frame the command only explains itself in a box: no picker and no event.
  ui.ExpectBox("The library has no high-density frame, so capacity on demand cannot be turned on.");
  EXPECT_EQ(Run(kCmdEnableCodSFrames), Outcome::Cancelled);
  EXPECT_TRUE(NewEvents().isEmpty());
}

// --- I/O station test -------------------------------------------------------------------------

const QStringList kDefaultStations = {"Frame 1 Upper IO Station LTO",         "Frame 1 Lower IO Station LTO",
                                      "Frame 2 (Upper Left IO station) LTO",  "Frame 2 (Upper Right IO station) LTO",
                                      "Frame 2 (Lower Left IO station) LTO",  "Frame 2 (Lower Right IO station) LTO"};

TEST_F(MaintenanceTest, IoFullTestMovesTheDiagnosticCartridgeAndCollectsTheLogs) {
  Connect();
  std::map<uint16_t, std::string> before;
  server.Inspect([&](q470sim::Library& lib) {
    // Every element's volser is recorded first, to check afterwards that each cartridge went back.
    for (const auto& [a, e] : lib.Elements()) before[a] = e.volser;
  });
  // The I/O test asks for a logs folder, then a batch name that prefixes each file, then shows its
  // dialog.
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("io")
      .ExpectDialog<IoFullTestRequest>([](const IoFullTestRequest& r) {
        EXPECT_EQ(r.stations, kDefaultStations);
        EXPECT_EQ(r.accessors, 1);
        // problem(i) is empty on every line, so each default station can be tested.
        for (int i = 0; i < r.stations.size(); ++i) EXPECT_EQ(r.problem(i), "") << i;
        // Stations 0 and 3 on accessor 1 with all three log options on; the last flag is the servo
        // log, as the dialog test at the end shows.
        return IoFullTestRequest::Result{{0, 3}, 1, true, true, true};
      });
  EXPECT_EQ(Run(kCmdIoFullTest), Outcome::Completed);
  // The events and files cover both event logs and the accessor's servo log, each file named after
  // the batch name io.
  EXPECT_EQ(NewEvents(), (QStringList{"Collecting Event Log node ACC_1.", "Collecting Event Log node XY_1",
                                      "Collecting Servo Log node ACC_1.", "IO Full Test completed correctly."}));
  EXPECT_EQ(LogsFiles(), (QStringList{"io EventLog nodeACC_1.bin", "io EventLog nodeXY1.bin",
                                      "io ServoLog nodeACC_1.bin", "io_NVRAM_Dump.bin"}));
  // The servo log file holds exactly the bytes LibraryLog(0x31, 4) returns.
  EXPECT_EQ(ReadFile("io ServoLog nodeACC_1.bin"), LibraryLog(0x31, 4));
  q470sim::Bytes backup;
  server.Inspect([&](q470sim::Library& lib) { backup = lib.BackupFile(0x31); });
  // The dump is the accessor's NVRAM backup (made anew for each request).
  EXPECT_EQ(ReadFile("io_NVRAM_Dump.bin").size(), backup.size());
  // Every cartridge is back where it was.
  server.Inspect([&](q470sim::Library& lib) {
    for (const auto& [a, e] : lib.Elements()) EXPECT_EQ(e.volser, before[a]) << a;
  });
  // The progress texts include the last of eight cartridge moves.
  EXPECT_TRUE(std::find(ui.progressTexts.begin(), ui.progressTexts.end(), "Moving Cartridges 8 of 8.") !=
              ui.progressTexts.end());
}

struct StationCase {
  const char* name;
  // Simulator scenario JSON passed to Connect.
  std::string scenario;
  // Expected station lines, in order.
  QStringList stations;
  QStringList problems;  ///< per line
};

class IoStationTest : public MaintenanceTest, public ::testing::WithParamInterface<StationCase> {};

TEST_P(IoStationTest, LinesAndWhatEachLacks) {
  // Each case cancels at the dialog, so only the lines and their problems are checked, and the run
  // logs Canceled by user.
  const StationCase& c = GetParam();
  Connect(c.scenario);
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("io")
      .ExpectDialog<IoFullTestRequest>([&c](const IoFullTestRequest& r) {
        EXPECT_EQ(r.stations, c.stations);
        QStringList problems;
        for (int i = 0; i < r.stations.size(); ++i) problems << r.problem(i);
        EXPECT_EQ(problems, c.problems);
        return std::optional<IoFullTestRequest::Result>();
      });
  EXPECT_EQ(Run(kCmdIoFullTest), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Canceled by user."});
}

const QString kNoVexCartridge = "There is no VEX Diagnostic cartridge to perform the test";
const QString kNoLtoCartridge = "There is no LTO Diagnostic cartridge to perform the test";

// A small I/O station leaves only frame 1's upper station; a four-door RA1 frame with VEX media
// adds four VEX stations; each missing diagnostic cartridge or VEX frame is reported on every line
// it affects, while the LTO line in the first case stays testable.
INSTANTIATE_TEST_SUITE_P(
    Stations, IoStationTest,
    ::testing::Values(
        StationCase{"FourDoorVexFrameWithoutItsCartridge",
                    R"({"library": {"vex_diagnostic": false, "io_station": "small"},
                        "frames": [{"model": "KB1"}, {"model": "RA1", "media": "VEX", "four_door": true}]})",
                    {"Frame 1 Upper IO Station LTO", "Frame 2 (Upper Left IO station) VEX",
                     "Frame 2 (Upper Right IO station) VEX", "Frame 2 (Lower Left IO station) VEX",
                     "Frame 2 (Lower Right IO station) VEX"},
                    {"", kNoVexCartridge, kNoVexCartridge, kNoVexCartridge, kNoVexCartridge}},
        StationCase{"NoLtoCartridge", R"({"library": {"lto_diagnostic": false}})", kDefaultStations,
                    QStringList(6, kNoLtoCartridge)},
        StationCase{"VexStationWithoutVexFrame",
                    R"({"library": {"io_media": "VEX"}, "frames": [{"model": "KB1"}]})",
                    {"Frame 1 Upper IO Station VEX", "Frame 1 Lower IO Station VEX"},
                    QStringList(2, "There is no VEX frame to perform the test")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, IoFullTestRefusedMoveIsReported) {
  // Refusing 0x003 stops the test with a result box, a Failed outcome and two events.
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x003"}]}})");
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("io")
      .ExpectAnswer<IoFullTestRequest>({{1}, 1, false, false, true})
      .ExpectBox(Box(tov::kDebNoAck));
  EXPECT_EQ(Run(kCmdIoFullTest), Outcome::Failed);
  EXPECT_EQ(NewEvents(), (QStringList{"Couldn't Execute IO Full Test" + ResultLine(tov::kDebNoAck),
                                      "Cannot Complete IO Full test."}));
}

TEST(IoFullTestDialog, ACheckedStationThatCannotBeTestedIsUncheckedAndOkNeedsOne) {
  IoFullTestRequest r;
  r.stations = {"Frame 1 Upper IO Station LTO", "Frame 2 (Upper Left IO station) VEX"};
  r.accessors = 2;
  r.problem = [](int line) { return line == 1 ? kNoVexCartridge : QString(); };
  CMurPxDlgIoFullTest d(r, nullptr);
  QStringList told;
  // tell collects messages instead of showing them.
  d.tell = [&told](const QString& t) { told << t; };
  EXPECT_EQ(d.Accessor()->count(), 2);
  // Accepting with no station checked tells the user and leaves the dialog unaccepted, so result()
  // is still 0.
  d.accept();
  EXPECT_EQ(told, QStringList{"No IO Station is selected."});
  EXPECT_EQ(d.result(), 0);
  // Checking a line that has a problem unchecks it at once and tells its problem text.
  d.Stations()->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(d.Stations()->item(1)->checkState(), Qt::Unchecked);
  d.Stations()->item(0)->setCheckState(Qt::Checked);
  // Accessor index 1 comes back as accessor 2 in the result, since accessors are numbered from 1.
  d.Accessor()->setCurrentIndex(1);
  d.ServoLog()->setChecked(true);
  EXPECT_EQ(told, (QStringList{"No IO Station is selected.", kNoVexCartridge}));
  // Only station 0 and accessor 2, with the servo log as the only option on.
  EXPECT_EQ(d.Result(), (IoFullTestRequest::Result{{0}, 2, false, false, true}));
}

}  // namespace

// The drive procedures and "Reset FC WWNNs" against the simulated library:
// the drive chosen, what the engineer is asked, what the library holds
// afterwards, and every event line and box; then the world-wide node name
// candidates on their own and the dialogs these procedures add.
#include <QAbstractButton>
#include <QPushButton>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/MurPxWwnn.h"
#include "app/dialogs/MurPxDlgDriveVpd.h"
#include "app/dialogs/MurPxDlgWwnnReset.h"
#include "app/jobs/MurPxJob.h"
#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"
#include "framework/TovResult.h"

namespace {

// Builds a scenario fragment holding one "refuse" fault whose match is the given text; callers
// splice it after the frame key inside the outer braces, so the result is only valid JSON as part
// of that object.
std::string Refuse(const char* match) {
  return std::string(R"("faults": {"refuse": [{"match": ")") + match + R"("}]})";
}

/// Answers the single-drive choice as the dialog would: checks its caption
/// and filter, reads every frame's devices, notes the positions it offers
/// (1-based, frame by frame) and picks one drive (nullopt: Cancel).
auto ChooseOneDrive(QString caption, uint8_t filter, std::optional<DrivePick> pick,
                    std::vector<std::vector<int>>* offered = nullptr) {
  // Captures caption, filter, pick and the offered pointer by value, so the list behind the
  // pointer must outlive the call made during Run; each test passes a local that does.
  return [=](const SelectDrivesRequest& r) -> std::optional<std::vector<DrivePick>> {
    EXPECT_EQ(r.caption, caption);
    EXPECT_TRUE(r.single);
    EXPECT_EQ(r.typeFilter, filter);
    for (int f = 0; f < r.frameCount; ++f) {
      // Takes the devices the request already knows for frame f and reads the frame through the
      // request only when none are known, as the dialog would.
      std::optional<FrameDevices> devices = r.known[static_cast<size_t>(f)];
      if (!devices) devices = r.readFrame(f);
      // A frame that could not be read adds no list at all, so offered holds one list per readable
      // frame, not one per frame.
      if (!offered || !devices) continue;
      offered->emplace_back();
      // Every frame is scanned at 12 positions and stored 1-based: in the Q811 frame the Q811 at
      // index 0 and the Q812 at index 1 give {1, 2}, while the LTO2 at index 2 fails the filter.
      for (int p = 0; p < 12; ++p) {
        if (AcceptsDevice(r.typeFilter, (*devices)[static_cast<size_t>(p)])) offered->back().push_back(p + 1);
      }
    }
    // A missing pick answers as Cancel; otherwise exactly one drive is returned, since the request
    // is single.
    if (!pick) return std::nullopt;
    return std::vector<DrivePick>{*pick};
  };
}

class DriveProceduresTest : public WorkflowTest {
 protected:
  // Copies the simulated library's drive at the 1-based frame and position, or returns a default
  // DriveConfig when FindDrive finds nothing.
  q470sim::DriveConfig Drive(int frame, int position) {
    q470sim::DriveConfig d;
    server.Inspect([&](q470sim::Library& lib) {
      if (const q470sim::DriveConfig* found = lib.FindDrive(frame, position)) d = *found;
    });
    return d;
  }
};

// --- "Change Q811/Q812 Serial Number" ------------------------------------------

const QString kSerialCaption = "Select drive for change drive serial number";
// The double spaces around the command name are part of the event text and must match exactly.
const QString kSerialCancelled = "Command  <Change Q811/Q812 Serial Number>  was cancelled.";
/// One frame holding a Q811 drive at 1, a Q812 (LTO5) at 2 and an LTO2 at 3.
const std::string kQ811Frame = R"("frames": [{"model": "KB1", "serial": "7854321", "drives": [
    {"position": 1, "type": 3, "subtype": 0, "serial": "Q811SERIAL12"},
    {"position": 2, "type": 1, "subtype": 5, "serial": "1013000102"},
    {"position": 3, "type": 1, "subtype": 2, "serial": "1013000103"}]}])";

// One row per variant; faults empty means the frame alone, and entryCaption empty means the serial
// entry dialog is not scripted at all.
struct SerialCase {
  const char* name;
  std::string faults;          ///< scenario keys after the frame
  std::optional<DrivePick> pick;
  QString entryCaption;        ///< empty: no entry is asked
  int entryLength = 0;
  QString prefilled;
  std::optional<QString> answer;
  QString serialAfter;         ///< the chosen drive's serial afterwards
  QStringList events;
  QStringList boxes;
  Outcome outcome;
};

class DriveSerialTest : public DriveProceduresTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(DriveSerialTest, EntryFollowsTheDriveTypeAndTheLibraryKeepsTheAnswer) {
  const SerialCase& c = GetParam();
  // With faults "" the scenario is just {frames}; otherwise the fault key follows after a comma,
  // e.g. {frames, "faults": ...}.
  Connect("{" + kQ811Frame + (c.faults.empty() ? "" : ", " + c.faults) + "}");
  std::vector<std::vector<int>> offered;
  ui.ExpectDialog<SelectDrivesRequest>(ChooseOneDrive(kSerialCaption, kQ811OrQ812, c.pick, &offered));
  // The drive-choice-cancelled and read-refused cases never reach the entry, so scripting it there
  // would leave an unanswered expectation.
  if (!c.entryCaption.isEmpty()) {
    ui.ExpectDialog<SerialNumberRequest>([&c](const SerialNumberRequest& r) {
      EXPECT_EQ(r.caption, c.entryCaption);
      EXPECT_EQ(r.maxLength, c.entryLength);
      EXPECT_EQ(r.serial, c.prefilled);
      return c.answer;
    });
  }
  // The expected boxes go through RefusalBoxes once and that same list is both scripted and
  // compared afterwards, so the two cannot disagree.
  const QStringList boxes = RefusalBoxes(c.boxes);
  for (const QString& b : boxes) ui.ExpectBox(b);
  // Every variant is offered the same drives regardless of faults or answers, because the choice
  // comes before any read or write.
  EXPECT_EQ(Run(kCmdChangeDriveSerial), c.outcome);

  // Q811 and Q812 drives are offered, the LTO2 drive is not.
  EXPECT_EQ(offered, (std::vector<std::vector<int>>{{1, 2}}));
  EXPECT_EQ(NewEvents(), RefusalEvents(c.events));
  EXPECT_EQ(NewBoxes(), boxes);
  // DrivePick positions are 0-based while Drive takes 1-based ones, so pick {0, 1} reads Drive(1,
  // 2); its serial stays 1013000102 when the entry is cancelled.
  if (c.pick) {
    EXPECT_EQ(QString::fromStdString(Drive(1, c.pick->position + 1).serial), c.serialAfter);
  }
}

// The entry length follows the drive type (12 for the Q811, 10 for the Q812), and a refused write
// leaves the old serial in place while still failing the run.
INSTANTIATE_TEST_SUITE_P(
    Variants, DriveSerialTest,
    ::testing::Values(
        SerialCase{"Q811TwelveCharacters", "", DrivePick{0, 0}, "Enter Q811 Drive Serial Number", 12,
                   "Q811SERIAL12", QString("NEWQ811SER99"), "NEWQ811SER99",
                   {"Drive serial number has been modified. "}, {}, Outcome::Completed},
        SerialCase{"Q812TenCharacters", "", DrivePick{0, 1}, "Enter Q812 Drive Serial Number", 10,
                   "1013000102", QString("AB12345678"), "AB12345678",
                   {"Drive serial number has been modified. "}, {}, Outcome::Completed},
        SerialCase{"EntryCancelled", "", DrivePick{0, 1}, "Enter Q812 Drive Serial Number", 10, "1013000102",
                   std::nullopt, "1013000102", {kSerialCancelled}, {}, Outcome::Cancelled},
        SerialCase{"DriveChoiceCancelled", "", std::nullopt, "", 0, "", std::nullopt, "", {kSerialCancelled},
                   {}, Outcome::Cancelled},
        SerialCase{"ReadRefused", Refuse("msg 0x18D"), DrivePick{0, 0}, "", 0, "", std::nullopt,
                   "Q811SERIAL12", {"Failed to retrieve drive serial. %R"}, {"%R"}, Outcome::Failed},
        SerialCase{"WriteRefused", Refuse("msg 0x17C"), DrivePick{0, 0}, "Enter Q811 Drive Serial Number", 12,
                   "Q811SERIAL12", QString("NEWQ811SER99"), "Q811SERIAL12",
                   {"Failed to set drive serial. %R"}, {"%R"}, Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "Update LTO Drive VPD" ----------------------------------------------------------

TEST_F(DriveProceduresTest, LtoDriveVpdShowsWhatTheDriveHoldsAndWritesTheChoice) {
  // The default scenario is used; the LTO2 drive the comment below names is frame 1 position 3,
  // picked as DrivePick{0, 2}.
  Connect();
  // Frame 1 drive 3 is an LTO2 SCSI drive: LVD, tray.
  std::vector<std::vector<int>> offered;
  ui.ExpectDialog<SelectDrivesRequest>(
        ChooseOneDrive("Select drive for update drive VPD", 1, DrivePick{0, 2}, &offered))
      .ExpectDialog<DriveVpdRequest>([](const DriveVpdRequest& r) {
        // The dialog is handed the drive's current attachment {0, 0}; the answer {2, 1} must land
        // in the drive's interface and sled fields.
        EXPECT_EQ(r.current, (tovreq::DriveAttachment{0, 0}));
        return std::optional<tovreq::DriveAttachment>(tovreq::DriveAttachment{2, 1});
      });
  EXPECT_EQ(Run(kCmdUpdateLtoDriveVpd), Outcome::Completed);
  EXPECT_EQ(offered, (std::vector<std::vector<int>>{{1, 2, 3}, {1}, {}}));
  EXPECT_EQ(NewEvents(), QStringList{"Drive VPD has been modified. "});
  const q470sim::DriveConfig d = Drive(1, 3);
  EXPECT_EQ(d.interface, 2);
  EXPECT_EQ(d.sled, 1);
}

// Cancelling the attachment dialog after a drive was chosen still counts as a cancelled command
// and leaves the interface at 0.
TEST_F(DriveProceduresTest, LtoDriveVpdCancelledChangesNothing) {
  Connect();
  ui.ExpectDialog<SelectDrivesRequest>(ChooseOneDrive("Select drive for update drive VPD", 1, DrivePick{0, 2}))
      .ExpectCancel<DriveVpdRequest>();
  EXPECT_EQ(Run(kCmdUpdateLtoDriveVpd), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Command  <Update LTO Drive VPD>  was cancelled."});
  EXPECT_EQ(Drive(1, 3).interface, 0);
}

// --- "Purge Drive Flash Dump" --------------------------------------------------------

class PurgeTest : public DriveProceduresTest {
 protected:
  /// Purges frame 2 drive 1 and checks the lines, boxes and the library.
  void Purge(const std::string& scenario, const QStringList& events, const QStringList& boxes, bool purged) {
    // Frame 2 drive 1 is DrivePick{1, 0}: both indices are 0-based, and the event lines print them
    // 1-based.
    Connect(scenario);
    ui.ExpectDialog<SelectDrivesRequest>(
        ChooseOneDrive("Select drive for purge drive flash dump", kAnyDevice, DrivePick{1, 0}));
    for (const QString& b : RefusalBoxes(boxes)) ui.ExpectBox(b);
    // A refused purge is Failed, not Cancelled; the library's purge flag is then expected to stay
    // false.
    EXPECT_EQ(Run(kCmdPurgeDriveFlashDump), purged ? Outcome::Completed : Outcome::Failed);
    EXPECT_EQ(NewEvents(), RefusalEvents(events));
    server.Inspect([&](q470sim::Library& lib) { EXPECT_EQ(lib.FlashDumpPurged(2, 1), purged); });
  }
};

TEST_F(PurgeTest, SuccessNamesTheDrive) {
  Purge("{}", {"Purge drive flash dump successfully. Frame:2, Drive:1"}, {}, true);
}

// A refusal yields two lines: the refusal itself with its %R part, then the summary naming the
// drive.
TEST_F(PurgeTest, FailureNamesTheDrive) {
  Purge("{" + Refuse("msg 0x189") + "}",
        {"Failed to purge drive flash dump. %R", "Purge drive flash dump failed. Frame:2, Drive:1"}, {"%R"},
        false);
}

// With no pick the command ends at the drive choice, so no purge request and no box follow.
TEST_F(DriveProceduresTest, PurgeCancelledAtTheDriveChoice) {
  Connect();
  ui.ExpectDialog<SelectDrivesRequest>(
      ChooseOneDrive("Select drive for purge drive flash dump", kAnyDevice, std::nullopt));
  EXPECT_EQ(Run(kCmdPurgeDriveFlashDump), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Command  <Purge drive flash dump>  was cancelled."});
}

// --- "Reset FC WWNNs" ------------------------------------------------------------------

TEST(WwnnCandidates, FromTheFrameSerialNumber) {
  // Each row lists the three candidate names expected for one frame serial.
  struct Case {
    std::string serial;
    uint32_t newAlgorithm, oldA, oldB;
  };
  const Case cases[] = {
      // r5 = 34567, r7 = 1234567.
      {"1234567", 0x20F700, 0x4F700, 0x107700},
      // Below 10000 the difference wraps before the mask.
      {"0001234", 0x1EC200, 0x2C200, 0x1EC200},
      // Conversion stops at the first non-digit: r5 = 0 ("A4321"), r7 = 78.
      {"78A4321", 0x19F000, 0x1F000, 0x1A3E00},
      // Fewer than 7 characters: no candidates.
      {"123456", 0, 0, 0},
      {"123456 ", 0, 0, 0},  // as the library pads it
      {"", 0, 0, 0},
  };
  // SCOPED_TRACE tags any failure with the serial, since all rows share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const WwnnCandidates w = ComputeWwnnCandidates(c.serial);
    EXPECT_EQ(w.newAlgorithm, c.newAlgorithm);
    EXPECT_EQ(w.oldA, c.oldA);
    EXPECT_EQ(w.oldB, c.oldB);
    // Any() is expected to follow the new-algorithm candidate alone: in every row either all three
    // are zero or that one is non-zero.
    EXPECT_EQ(w.Any(), c.newAlgorithm != 0);
    // The high half is filled only when a candidate exists; short or empty serials leave it 0.
    EXPECT_EQ(w.high, w.Any() ? 0x50050763u : 0u);
  }
  // The text is the high and low words as 16 upper-case hex digits, the low word zero-padded to 8
  // (0x20F700 becomes 0020F700), followed by one trailing space.
  EXPECT_EQ(WwnnText(0x50050763, 0x20F700), "WWNN: 500507630020F700 ");
}

// One row per model and serial; recalculation and warning say which dialogs are scripted, and
// nameAfter nullopt means both NVRAM names must equal the value read before the run.
struct WwnnCase {
  const char* name;
  std::string scenario;  ///< frame 1's model and serial, faults
  bool recalculation;    ///< dialog 147 is shown (candidates from the serial)
  std::optional<int> option;
  bool warning;          ///< the warning is shown
  bool goOn = false;     ///< ... and answered CONTINUE
  std::optional<uint64_t> nameAfter;  ///< the name the library holds afterwards (nullopt: unchanged)
  QStringList events;
  QStringList boxes;
  Outcome outcome;
};

// Builds a complete scenario object with a single frame of the given model and serial; any extra
// keys, such as a Refuse fragment, follow inside the same braces.
std::string Frame1(const char* model, const char* serial, const std::string& more = "") {
  return std::string(R"({"frames": [{"model": ")") + model + R"(", "serial": ")" + serial + R"("}])" +
         (more.empty() ? "" : ", " + more) + "}";
}

const QString kWwnnSent = "Command  <Reset FC WWNNs>  was sent to library.";
const QString kWwnnCancelled = "Command  <Reset FC WWNNs>  was cancelled.";
// The text, spelling included, must match the event line exactly.
const QString kNoRecalculation =
    "Failed to calculate get Frame Serial Number. Option of recalcuration not supported.";

class WwnnResetTest : public WorkflowTest, public ::testing::WithParamInterface<WwnnCase> {
 protected:
  // Reads the eight name bytes at the world-wide-node-name offset of the node's NVRAM, most
  // significant first: bytes 50 05 07 63 00 20 F7 00 give 0x500507630020F700.
  uint64_t NameIn(uint8_t node) {
    uint64_t name = 0;
    server.Inspect([&](q470sim::Library& lib) {
      const q470sim::Bytes& nv = lib.Nvram(node);
      for (uint32_t i = 0; i < 8; ++i) name = name << 8 | nv[q470::nvram::cfg::kWorldWideNodeName + i];
    });
    return name;
  }
};

TEST_P(WwnnResetTest, ModelAndSerialDecideWhatIsOfferedAndSent) {
  const WwnnCase& c = GetParam();
  Connect(c.scenario);
  // Read before Run so that rows which must leave the name alone can compare against it.
  const uint64_t before = NameIn(0x31);
  // The option index returned is 0-based into the four options; index 0, the current algorithm,
  // has an empty name because the library computes it itself.
  if (c.recalculation) {
    ui.ExpectDialog<WwnnResetRequest>([&c](const WwnnResetRequest& r) {
      EXPECT_EQ(r.options, (QStringList{"Recalculate WWNN using the current library algorithm",
                                        "Recalculate WWNN using the new correct algorithm",
                                        "Recalculate WWNN using the old algorithm A ",
                                        "Recalculate WWNN using the old algorithm B "}));
      // Frame serial 1234567.
      EXPECT_EQ(r.names, (QStringList{"", "WWNN: 500507630020F700 ", "WWNN: 500507630004F700 ",
                                      "WWNN: 5005076300107700 "}));
      // nullopt is the dialog's Cancel; 4 lies past the last option and is reported as invalid.
      return c.option;
    });
  }
  if (c.warning) {
    // A nullopt answer to the warning cancels the command; true continues it.
    ui.ExpectDialog<WarningRequest>([&c](const WarningRequest& r) {
      EXPECT_EQ(r.caption, "WARNING !");
      EXPECT_EQ(r.lines.back(), "Are you sure you want to reset the WWNNs ?");
      return c.goOn ? std::optional<bool>(true) : std::nullopt;
    });
  }
  const QStringList boxes = RefusalBoxes(c.boxes);
  for (const QString& b : boxes) ui.ExpectBox(b);
  // Outcome and event lines are checked before the NVRAM, because Run performs every write.
  EXPECT_EQ(Run(kCmdResetFcWwnn), c.outcome);
  EXPECT_EQ(NewEvents(), RefusalEvents(c.events));
  EXPECT_EQ(NewBoxes(), boxes);
  // Both library addresses were written: every accessor and every other card.
  for (uint8_t node : {0x31, 0x21}) EXPECT_EQ(NameIn(node), c.nameAfter.value_or(before)) << int(node);
}

// Only KB1 with a seven-character serial gets the recalculation dialog; a short KB1 serial and the
// KA models fall back to the warning, the KC1 row cancels at it, and the RA1 model is rejected
// before any dialog.
INSTANTIATE_TEST_SUITE_P(
    Models, WwnnResetTest,
    ::testing::Values(
        WwnnCase{"KB1NewAlgorithm", Frame1("KB1", "1234567"), true, 1, false, false, 0x500507630020F700ull,
                 {kWwnnSent}, {}, Outcome::Completed},
        WwnnCase{"KB1OldAlgorithmB", Frame1("KB1", "1234567"), true, 3, false, false, 0x5005076300107700ull,
                 {kWwnnSent}, {}, Outcome::Completed},
        // The current algorithm: the library computes the name from (0, 0).
        WwnnCase{"KB1CurrentAlgorithm", Frame1("KB1", "1234567"), true, 0, false, false, 0ull, {kWwnnSent},
                 {}, Outcome::Completed},
        WwnnCase{"KB1Cancelled", Frame1("KB1", "1234567"), true, std::nullopt, false, false, std::nullopt,
                 {kWwnnCancelled}, {}, Outcome::Cancelled},
        WwnnCase{"KB1InvalidOption", Frame1("KB1", "1234567"), true, 4, false, false, std::nullopt,
                 {"Invalid option is selcted. " + kWwnnCancelled}, {}, Outcome::Cancelled},
        WwnnCase{"KB1ShortSerialWarns", Frame1("KB1", "123456"), false, std::nullopt, true, true, 0ull,
                 {kNoRecalculation, kWwnnSent}, {}, Outcome::Completed},
        WwnnCase{"KA2WarningContinue", Frame1("KA2", "1234567"), false, std::nullopt, true, true, 0ull,
                 {kWwnnSent}, {}, Outcome::Completed},
        WwnnCase{"KC1WarningCancel", Frame1("KC1", "1234567"), false, std::nullopt, true, false, std::nullopt,
                 {kWwnnCancelled}, {}, Outcome::Cancelled},
        WwnnCase{"OtherModelRejected", Frame1("RA1", "1234567"), false, std::nullopt, false, false,
                 std::nullopt, {"Command  <Reset FC WWNNs>  was rejected. This Library Model is RA1."}, {},
                 Outcome::Cancelled},
        WwnnCase{"ModelUnreadable", Frame1("KB1", "1234567", Refuse("msg 0x3A1")), false, std::nullopt, false,
                 false, std::nullopt, {"Failed to retrieve frame model. %R", "Failed to get Frame information."},
                 {"%R"}, Outcome::Failed},
        // The accessor does not read the new name back: named as not updated.
        WwnnCase{"AccessorNotUpdated", Frame1("KA1", "1234567", Refuse("40 01 31")), false, std::nullopt,
                 true, true, 0ull,
                 {kWwnnSent, "The operation failed to update the following node cards: ACC.",
                  "Please power cycle the library and retry the operation.",
                  "If the failure continues to occur, contact your next level of support."},
                 {}, Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the dialogs -------------------------------------------------------------------------

TEST(DriveProcedureDialogs, DriveVpdPresetsAndNeedsBothChoices) {
  {
    // Attachment {1, 0} presets interface 1 and FRU 0, so Submit is enabled at once.
    CMurPxDlgDriveVpd d(DriveVpdRequest{{1, 0}}, nullptr);
    EXPECT_EQ(d.windowTitle(), "Update LTO Drive VPD");
    EXPECT_TRUE(d.Interface(1)->isChecked());
    EXPECT_TRUE(d.Fru(0)->isChecked());
    EXPECT_TRUE(d.SubmitButton()->isEnabled());
    d.Interface(2)->click();
    d.Fru(1)->click();
    EXPECT_EQ(d.Result(), (tovreq::DriveAttachment{2, 1}));
    // The interface buttons are exclusive: clicking interface 2 clears interface 1.
    EXPECT_FALSE(d.Interface(1)->isChecked()) << "one interface at a time";
  }
  // A value the dialog does not know presets nothing: Submit waits for a choice.
  CMurPxDlgDriveVpd unknown(DriveVpdRequest{{7, 0}}, nullptr);
  // Interface 7 matches no button, so nothing is checked; the submit button stays disabled until
  // an interface is clicked, after which the result is {0, 0}.
  EXPECT_FALSE(unknown.SubmitButton()->isEnabled());
  unknown.Interface(0)->click();
  EXPECT_TRUE(unknown.SubmitButton()->isEnabled());
  EXPECT_EQ(unknown.Result(), (tovreq::DriveAttachment{0, 0}));
}

// With no option chosen the result is -1 and Continue is disabled; choosing option 1 enables it
// and makes the result 1.
TEST(DriveProcedureDialogs, WwnnResetContinuesOnlyWithAnOption) {
  WwnnResetRequest r;
  r.options = {"Recalculate WWNN using the current library algorithm",
               "Recalculate WWNN using the new correct algorithm"};
  r.names = {"", "WWNN: 500507630020F700 "};
  CMurPxDlgWwnnReset d(r, nullptr);
  EXPECT_FALSE(d.ContinueButton()->isEnabled());
  EXPECT_EQ(d.Result(), -1);
  d.Option(1)->click();
  EXPECT_TRUE(d.ContinueButton()->isEnabled());
  EXPECT_EQ(d.Result(), 1);
  // The accessible description is the name without its trailing space.
  EXPECT_EQ(d.Option(1)->accessibleDescription(), "WWNN: 500507630020F700");
}

}  // namespace

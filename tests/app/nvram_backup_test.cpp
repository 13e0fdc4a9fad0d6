// NVRAM backup and restore against the simulated library: the round trip
// (backup, a new comment in the file's header, restore: the library's NVRAM
// is what it was), the busy library, the serial-number comparison before a
// restore (frame, library and operator-panel serials, the typed serial), and
// files that fail their checks. Plus the dialogs' own rules.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgNvram.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_Nvram.h"
#include "app/workflows/NvramSteps.h"
#include "formats/NvramBackup.h"
#include "framework/TovResult.h"
#include "sim/Backup.h"

namespace {

using q470sim::Bytes;

// The confirmation box that opens every restore. Answering OK moves on to the file picker, and
// Cancel ends the run before any file is chosen.
const QString kQvs = QStringLiteral("This option should only be executed as instructed by QVS.");
const QString kSelectNvram = QStringLiteral("Select NVRAM Image");
// Address where the library's NVRAM starts in its memory map; DisturbNvram writes at an offset
// from it.
constexpr uint32_t kNvramBase = 0x18000000;

// Message-box text for a result code as FormatResultCode renders it, so an expected box matches
// the workflow's wording exactly.
QString BoxText(TovResult code) { return QString::fromStdString(FormatResultCode(code)); }

// Fixture whose helpers read and change the simulated library through server.Inspect, which runs
// the callback against the live library object.
class NvramTest : public WorkflowTest {
 protected:
  /// The library's NVRAM image (the first accessor's, which backups copy).
  Bytes Nvram() {
    Bytes b;
    // Copies the image out inside the callback, so the caller holds a snapshot to compare before
    // and after a restore.
    server.Inspect([&](q470sim::Library& lib) { b = lib.Nvram(0xFD); });
    return b;
  }
  /// Changes some bytes of the library's NVRAM, so that a restore shows.
  void DisturbNvram() {
    server.Inspect([](q470sim::Library& lib) {
      // Sixteen distinct bytes; the round-trip test asserts the image then differs from its
      // snapshot before it restores.
      const uint8_t junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      // Written at offset 0x100 past the NVRAM base; the write must be accepted for the
      // disturbance to count.
      ASSERT_TRUE(lib.WriteMemory(0x31, kNvramBase + 0x100, junk, sizeof junk));
    });
  }
  /// A backup file of the library's NVRAM as the library would make it, with
  /// another serial number; returns its path.
  QString BackupFileWithSerial(const std::string& serial, const QString& name = "other.bin") {
    Bytes file;
    server.Inspect([&](q470sim::Library& lib) {
      // Header fields for the simulator's backup writer. The serial is what a restore compares,
      // and user_data is the comment that must come back unchanged.
      q470sim::BackupInfo info;
      info.code_level = "A120";
      info.serial = serial;
      info.name = "ANOTHER LIBRARY";
      info.user_data = "kept for the restore";
      // Stamps the header with the library's own clock rather than the host's.
      info.time = lib.ClockNow();
      file = q470sim::MakeBackupFile(lib.Nvram(0xFD), info);
    });
    // The file goes into the logs folder under the given name; QFile's destructor closes and
    // flushes it when the function returns.
    QFile f(LogsFile(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    return LogsFile(name);
  }
  // Kind of the last upload the library received; kNone means nothing was uploaded, which proves
  // no restore reached the library.
  q470sim::Upload::Kind LastUploadKind() {
    q470sim::Upload::Kind k = q470sim::Upload::kNone;
    server.Inspect([&](q470sim::Library& lib) { k = lib.LastUpload().kind; });
    return k;
  }
  // GetTimeouts fills three values; only the first two are returned and the third is dropped.
  std::pair<uint32_t, uint32_t> Timeouts() {
    uint32_t c = 0, r = 0, g = 0;
    doc->Link().GetTimeouts(&c, &r, &g);
    return {c, r};
  }
};

TEST_F(NvramTest, BackupWithANewCommentRestoresTheLibraryAsItWas) {
  Connect();
  const Bytes original = Nvram();
  // The backup's name is built from the chosen folder, the batch name typed below, and the fixed "
  // NVRAMBackup node ACC.bin" suffix.
  const QString file = LogsDir() + "/visit NVRAMBackup node ACC.bin";
  // Scripted answers in the order the workflow asks: logs folder, batch name "visit", then the
  // comment dialog, whose header is checked before the new comment is returned.
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectDialog<NvramBackupRequest>([&](const NvramBackupRequest& r) {
        EXPECT_EQ(r.header.file, file);
        EXPECT_EQ(r.header.serial, "7854321");
        EXPECT_EQ(r.header.name, "Q470 SIMULATED LIBRARY");
        EXPECT_EQ(r.header.codeVersion, "A120");
        // The header time reads as two digits, two digits, four digits, then hours and minutes.
        EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$").match(r.header.dateTime).hasMatch())
            << r.header.dateTime.toStdString();
        // A fresh backup carries an empty comment, so the dialog opens blank.
        EXPECT_EQ(r.header.comment, "");
        return std::optional<QString>("Before the accessor swap");
      });
  EXPECT_EQ(Run(kCmdBackupNvram), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{file, "Retrieving NVRAM Header", "Updating NVRAM User Field",
                                      "Update NVRAM User Field successfully"}));
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();
  // After the backup the first two link timeouts are 5000 each.
  EXPECT_EQ(Timeouts(), (std::pair<uint32_t, uint32_t>{5000, 5000}));

  // The file took the comment and still passes every check; the size the
  // library reported (in packets) is kept for the next backup.
  uint32_t os = 0;
  // CheckBackupFile returns 0 when every check passes; os is an out value not looked at here.
  EXPECT_EQ(CheckBackupFile(file, &os), 0u);
  const Bytes saved = ReadFile("visit NVRAMBackup node ACC.bin");
  // Guard so the comment slice below stays inside the file.
  ASSERT_GT(saved.size(), 434u);
  // The comment field is read as 30 bytes from kBhUserData; the 24-character comment is followed
  // by six zero bytes.
  const std::string comment(saved.begin() + q470::kBhUserData, saved.begin() + q470::kBhUserData + 30);
  EXPECT_EQ(comment, std::string("Before the accessor swap\0\0\0\0\0\0", 30));
  // The stored size is the file length in 253-byte packets, rounded up: a 506-byte file gives (506
  // + 252) / 253 = 2, and a 507-byte file gives 3.
  EXPECT_EQ(doc->Settings().nvramDumpSize, static_cast<int32_t>((saved.size() + 252) / 253));

  DisturbNvram();
  ASSERT_NE(Nvram(), original);
  // Restore script: confirm, pick the file just written, then accept the restore dialog after
  // checking it shows the new comment, the frame serial and no warning.
  ui.ExpectBox(kQvs, plat::kIdOk)
      .ExpectPicker(kSelectNvram, file)
      .ExpectDialog<NvramRestoreRequest>([&](const NvramRestoreRequest& r) {
        EXPECT_EQ(r.header.comment, "Before the accessor swap");
        EXPECT_EQ(r.targetSerial, "7854321");
        EXPECT_TRUE(r.warning.isEmpty());
        return std::optional<bool>(true);
      });
  EXPECT_EQ(Run(kCmdRestoreNvram), Outcome::Completed);
  // The first four new events are left out; the rest show the header read, the serial match and
  // the restore.
  EXPECT_EQ(NewEvents().mid(4),
            (QStringList{"Retrieving NVRAM Header", "Serial Number in NVRAM file match to Serial Number from NVRAM.",
                         "Restoring NVRAM file", "Restoring NVRAM file Complete",
                         "NVRAM Restore compleated succefully."}));
  // The restore put the image back byte for byte, undoing DisturbNvram.
  EXPECT_TRUE(Nvram() == original);
  EXPECT_EQ(Timeouts(), (std::pair<uint32_t, uint32_t>{5000, 5000}));
  EXPECT_EQ(ui.progressCaptions.back(), "Restore NVRAM File Progress");
}

TEST_F(NvramTest, ABusyLibraryIsReportedWithItsTwoLines) {
  // The busy_backup fault makes the simulated library refuse to give a usable backup.
  Connect(R"({"faults": {"busy_backup": true}})");
  const QString busy = ResultLine(kNvramBackupBusy);
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("busy")
      .ExpectBox(BoxText(kNvramBackupBusy));
  // Failed run. Its events are the file path, the busy result line, two lines of advice, and a
  // closing line that repeats the result.
  EXPECT_EQ(Run(kCmdBackupNvram), Outcome::Failed);
  EXPECT_EQ(NewEvents(), (QStringList{LogsDir() + "/busy NVRAMBackup node ACC.bin", busy,
                                      "Unable to retrieve NVRAM backup file. This is a normal for a busy machine.",
                                      "Please retry operation with little or no operation on the machine.",
                                      "Failed to get NVRAM Backup. " + busy}));
  // No packet count is stored when the backup fails, so the setting keeps its 0.
  EXPECT_EQ(doc->Settings().nvramDumpSize, 0);
  // The library's unusable backup is kept aside, not under the backup's name.
  EXPECT_EQ(LogsFiles(), QStringList{"NVRAMfail.bin"});
}

TEST_F(NvramTest, CancellingTheCommentKeepsTheBackup) {
  Connect();
  // Cancelling the comment dialog still leaves a completed run and a backup file on disk.
  ui.ExpectPicker(kLogsFolderTitle, LogsDir()).ExpectAnswer<BatchNameRequest>("b").ExpectCancel<NvramBackupRequest>();
  EXPECT_EQ(Run(kCmdBackupNvram), Outcome::Completed);
  EXPECT_EQ(NewEvents().mid(1), (QStringList{"Retrieving NVRAM Header", "Update NVRAM User Field canceled by user"}));
  // Every scripted answer of the first run must have been used before the second script starts.
  ui.ExpectAllAsked();
  ui.ExpectPicker(kLogsFolderTitle, LogsDir())
      .ExpectAnswer<BatchNameRequest>("c")
      .ExpectDialog<NvramBackupRequest>([](const NvramBackupRequest& r) { return std::optional<QString>(r.header.comment); });
  EXPECT_EQ(Run(kCmdBackupNvram), Outcome::Completed);
  EXPECT_EQ(NewEvents().back(), "No updated user data.");
  uint32_t os = 0;
  // The first backup, whose comment dialog was cancelled, still passes every check.
  EXPECT_EQ(CheckBackupFile(LogsFile("b NVRAMBackup node ACC.bin"), &os), 0u);
}

/// One row of the serial-number comparison before a restore.
struct SerialCase {
  const char* what;
  const char* scenario;
  const char* fileSerial;
  const char* shown;  // "Target Library information"
  bool warned;
  // Further scripted answers queued after the restore dialog; empty when the workflow asks nothing
  // more.
  std::function<void(ScriptedUi&)> afterDialog;
  bool restored;
  QStringList lines;  // event lines after the dialog
  // Defaults from restored, which is declared earlier and so already initialised; a case can still
  // give its own outcome, such as Cancelled.
  Outcome outcome = restored ? Outcome::Completed : Outcome::Failed;
};
// Lets gtest name each case by its what text.
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.what; }

const QString kDifferent = QStringLiteral("Failed to restore NVRAM file because it is for a different library.");
const QString kProvide = QStringLiteral("Do you want to provide the serial number to match with NVRAM file?");
const QString kTryAgain = QStringLiteral("Serial number provided does not match. Try again?");
const QString kMatch = QStringLiteral("Serial Number in NVRAM file match to Serial Number from NVRAM.");
const QStringList kRestoring{"Restoring NVRAM file", "Restoring NVRAM file Complete",
                             "NVRAM Restore compleated succefully."};
// Events when the serial comparison ends the restore without uploading.
const QStringList kRefused{"NVRAM Backup file is for a different library.", "Failed to restore NVRAM file."};
const QString kOpcOnly = QStringLiteral(
    "Only the serial number held by the operator panel (OPC) matches the NVRAM file. Contact next level of "
    "support before you proceed.\n\nDo you want to restore the NVRAM file?");
// A library serial that differs from the frame's, with yet another serial in the operator panel.
constexpr char kAccAndOpc[] = R"({"library": {"serial": "7000001", "opc_serial": "7854399"}})";

class RestoreSerialTest : public NvramTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(RestoreSerialTest, TargetSerialDecidesWhatIsAsked) {
  const SerialCase& c = GetParam();
  Connect(c.scenario);
  // The file carries the case's serial, while the library's own serials come from the scenario.
  const QString file = BackupFileWithSerial(c.fileSerial);
  DisturbNvram();
  ui.ExpectBox(kQvs, plat::kIdOk)
      .ExpectPicker(kSelectNvram, file)
      .ExpectDialog<NvramRestoreRequest>([&](const NvramRestoreRequest& r) {
        EXPECT_EQ(r.header.serial, c.fileSerial);
        EXPECT_EQ(r.header.comment, "kept for the restore");
        EXPECT_EQ(r.targetSerial, c.shown);
        // A case is warned exactly when the dialog's warning text is not empty.
        EXPECT_EQ(!r.warning.isEmpty(), c.warned);
        if (c.warned) {
          EXPECT_EQ(r.warning, "Warning: Inconsistent library S/N detected in machine configuration. Contact "
                               "next level of support before you proceed.");
        }
        return std::optional<bool>(true);
      });
  // Queues the answers that follow the restore dialog before the command runs.
  if (c.afterDialog) c.afterDialog(ui);
  EXPECT_EQ(Run(kCmdRestoreNvram), c.outcome) << c.what;
  // The first new event is left out; the rest must equal the case's lines.
  EXPECT_EQ(NewEvents().mid(1), c.lines) << c.what;
  // Only restored cases leave an NVRAM upload as the library's last one.
  EXPECT_EQ(LastUploadKind(), c.restored ? q470sim::Upload::kNvram : q470sim::Upload::kNone) << c.what;
  if (c.restored) {
    // The file's comment went back with it, unchanged.
    const Bytes sent = ReadFile("other.bin");
    // Only the 20 bytes of the comment text are compared, not any padding after it.
    EXPECT_EQ(std::string(sent.begin() + q470::kBhUserData, sent.begin() + q470::kBhUserData + 20),
              "kept for the restore");
  }
}

// The match cases show the serial that matched and go straight to the restore. The panel-only
// cases show both serials with a warning and ask a yes/no question first. The service-bay case
// shows only the library serial and never consults the panel. The typed-serial cases compare what
// is typed against the file's serial.
INSTANTIATE_TEST_SUITE_P(
    Serials, RestoreSerialTest,
    ::testing::Values(
        SerialCase{"frame serial matches", "{}", "7854321", "7854321", false, {}, true,
                   QStringList{kMatch} + kRestoring},
        SerialCase{"library serial matches", R"({"library": {"serial": "7000001"}})", "7000001", "7000001", false,
                   {}, true, QStringList{kMatch} + kRestoring},
        SerialCase{"only the panel's copy matches: confirmed", kAccAndOpc, "7854399", "7000001 (ACC)  7854399 (OPC)",
                   true, [](ScriptedUi& u) { u.ExpectBox(kOpcOnly, plat::kIdYes); }, true,
                   QStringList{kMatch} + kRestoring},
        SerialCase{"only the panel's copy matches: declined", kAccAndOpc, "7854399", "7000001 (ACC)  7854399 (OPC)",
                   true, [](ScriptedUi& u) { u.ExpectBox(kOpcOnly, plat::kIdNo); }, false,
                   QStringList{"Restore NVRAM file Canceled by user"}, Outcome::Cancelled},
        SerialCase{"a service bay: the panel is not asked",
                   R"({"library": {"serial": "7000001", "opc_serial": "7854399"},
                       "service_bays": [{"model": "HA1", "serial": "7854390"}]})",
                   "7854399", "7000001", false,
                   [](ScriptedUi& u) { u.ExpectBox(kDifferent).ExpectBox(kProvide, plat::kIdNo); }, false, kRefused},
        SerialCase{"wrong serial typed, no retry", "{}", "9999999", "7854321", false,
                   [](ScriptedUi& u) {
                     // The serial dialog is prefilled with the target serial and takes at most
                     // seven characters; a mismatch offers a retry, which is declined here.
                     u.ExpectBox(kDifferent)
                         .ExpectBox(kProvide, plat::kIdYes)
                         .ExpectDialog<SerialNumberRequest>([](const SerialNumberRequest& r) {
                           EXPECT_EQ(r.serial, "7854321");
                           EXPECT_EQ(r.maxLength, 7);
                           return std::optional<QString>("1234567");
                         })
                         .ExpectBox(kTryAgain, plat::kIdNo);
                   },
                   false, kRefused},
        SerialCase{"the file's serial typed at the second try", "{}", "9999999", "7854321", false,
                   [](ScriptedUi& u) {
                     // The first typed serial mismatches and the retry is accepted; the second
                     // matches the file, so the events go straight to the restore lines without
                     // the match line.
                     u.ExpectBox(kDifferent)
                         .ExpectBox(kProvide, plat::kIdYes)
                         .ExpectAnswer<SerialNumberRequest>("9999998")
                         .ExpectBox(kTryAgain, plat::kIdYes)
                         .ExpectAnswer<SerialNumberRequest>("9999999");
                   },
                   true, kRestoring}));

TEST_F(NvramTest, FilesThatFailTheirChecksAreNeverRestored) {
  Connect();
  // A valid file for this library's serial; every case damages a fresh copy of these bytes.
  const Bytes good = [&] {
    const QString p = BackupFileWithSerial("7854321", "good.bin");
    return ReadFile("good.bin");
  }();
  // The big-endian value at kBhHeaderSize is taken as h. The cases treat it as where the data
  // starts, with the header checksum in the four bytes just before it.
  const uint32_t h = q470sim::Be32(&good[q470::kBhHeaderSize]);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    TovResult why;
  } cases[] = {
      {"a byte of the data", [h](Bytes& b) { b[h + 40] ^= 0x10; }, tov::kDebBadNvramBodyChecksum},
      {"a comment edited by hand", [](Bytes& b) { b[q470::kBhUserData] = 'X'; }, tov::kDebBadNvramHeaderChecksum},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 100); }, tov::kDebBadNvramSize},
      {"not a backup file", [](Bytes& b) { b[3] = 'x'; }, tov::kDebBadNvramSignature},
      {"not valid for a restore",
       [h](Bytes& b) {
         q470sim::PutBe32(&b[q470::kBhValidForBackup], 0);
         q470sim::PutBe32(&b[h - 4], q470::BackupChecksum(b.data(), h - 4));
       },
       kNvramBackupBusy},
  };
  for (const Case& c : cases) {
    // Truncate drops any tail left by a longer earlier write of damaged.bin.
    Bytes b = good;
    c.damage(b);
    QFile f(LogsFile("damaged.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
    f.close();
    const QString why = ResultLine(c.why);
    ui.ExpectBox(kQvs, plat::kIdOk)
        .ExpectPicker(kSelectNvram, LogsFile("damaged.bin"))
        .ExpectBox("The NVRAM backup file cannot be restored:\n" + LogsFile("damaged.bin") + "\n\n" + why);
    EXPECT_EQ(Run(kCmdRestoreNvram), Outcome::Failed) << c.what;
    ui.ExpectAllAsked();
    // Only the last two events are compared: the failed check and the cancellation.
    EXPECT_EQ(NewEvents().mid(NewEvents().size() - 2),
              (QStringList{"The NVRAM backup file failed its checks: " + why, "Restore NVRAM Canceled by header error"}))
        << c.what;
  }
  // A file that cannot be read says why as well.
  uint32_t os = 0;
  // A missing file fails with kDebCreateFileFailed and stores a system code in os; BackupCheckText
  // then appends that code's result line.
  EXPECT_EQ(CheckBackupFile(LogsFile("missing.bin"), &os), tov::kDebCreateFileFailed);
  EXPECT_EQ(BackupCheckText(tov::kDebCreateFileFailed, os), ResultLine(tov::kDebCreateFileFailed) + " " + ResultLine(2));
  EXPECT_EQ(LastUploadKind(), q470sim::Upload::kNone);
}

TEST_F(NvramTest, CancellingTheFileOrTheDialogRestoresNothing) {
  Connect();
  const QString file = BackupFileWithSerial("7854321");
  // Cancelling the confirmation ends the run before the file picker.
  ui.ExpectBox(kQvs, plat::kIdCancel);
  EXPECT_EQ(Run(kCmdRestoreNvram), Outcome::Cancelled);
  // A nullopt picker answer means no file was chosen.
  ui.ExpectBox(kQvs, plat::kIdOk).ExpectPicker(kSelectNvram, std::nullopt);
  EXPECT_EQ(Run(kCmdRestoreNvram), Outcome::Cancelled);
  ui.ExpectBox(kQvs, plat::kIdOk).ExpectPicker(kSelectNvram, file).ExpectCancel<NvramRestoreRequest>();
  EXPECT_EQ(Run(kCmdRestoreNvram), Outcome::Cancelled);
  // The three runs together leave exactly these three events.
  EXPECT_EQ(NewEvents(), (QStringList{"NVRAM Restore Canceled by user.", "Retrieving NVRAM Header",
                                      "Restore NVRAM file Canceled by user"}));
  EXPECT_EQ(LastUploadKind(), q470sim::Upload::kNone);
}

// --- the dialogs ------------------------------------------------------------------------

/// Presses OK on the next message box the dialog under test shows.
void AcceptNextMessageBox(QString* text) {
  // A zero-delay timer runs the callback inside the modal loop that the dialog's own message box
  // starts.
  QTimer::singleShot(0, [text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Takes the first visible message box among the top-level widgets, records its text, and
      // closes it.
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        *text = box->text();
        box->accept();
        return;
      }
    }
  });
}

TEST(NvramDialogs, SerialEntryRefusesZerosAndKeepsTheDialogOpen) {
  SerialNumberRequest r;
  r.serial = "7854321";
  CMurPxDlgEnterSerial d(r, nullptr);
  d.show();
  // An all-zero serial is refused.
  d.SerialEdit()->setText("0000000");
  QString shown;
  AcceptNextMessageBox(&shown);
  // accept() validates first; the queued callback closes the error box it shows.
  d.accept();
  EXPECT_EQ(shown, kInvalidSerialText);
  EXPECT_TRUE(d.isVisible());
  // Refused input leaves the dialog open and not accepted.
  EXPECT_NE(d.result(), QDialog::Accepted);
  d.SerialEdit()->setText("9999999");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Result(), "9999999");
}

TEST(NvramDialogs, TheCommentKeepsToWhatAHeaderHolds) {
  NvramBackupRequest r;
  // Header fields in order: file, serial, name, code version, date/time, comment.
  r.header = {"/logs/v NVRAMBackup node ACC.bin", "7854321", "Q470 SIMULATED LIBRARY", "A120",
              "03/14/2024 09:26", "old"};
  CMurPxDlgNVRAMBackup d(r, nullptr);
  EXPECT_EQ(d.Result(), "old");
  d.CommentEdit()->setPlainText(QString(310, QLatin1Char('x')));
  // Text longer than 300 characters is cut to 300.
  EXPECT_EQ(d.Result().size(), 300);
  d.CommentEdit()->setPlainText(QStringLiteral("line\nbreak \u20AC caf\u00E9"));
  // Line breaks are removed and characters outside Latin-1, such as the euro sign, are dropped,
  // while é stays.
  EXPECT_EQ(d.Result(), QStringLiteral("linebreak  caf\u00E9"));
  // CommentBytes encodes é as one Latin-1 byte.
  EXPECT_EQ(CommentBytes(d.Result()), "linebreak  caf\xE9");
}

TEST(NvramDialogs, RestoreShowsItsWarningOnlyWhenThereIsOne) {
  NvramRestoreRequest r;
  r.header.serial = "7854321";
  r.targetSerial = "7000001 (ACC)  7854321 (OPC)";
  CMurPxDlgNVRAMRestore plain(r, nullptr);
  // An empty warning keeps the warning label hidden.
  EXPECT_TRUE(plain.Warning()->isHidden());
  EXPECT_EQ(plain.TargetSerial()->text(), r.targetSerial);
  EXPECT_TRUE(plain.TargetSerial()->isReadOnly());
  r.warning = "Warning: ...";
  CMurPxDlgNVRAMRestore warned(r, nullptr);
  EXPECT_FALSE(warned.Warning()->isHidden());
  EXPECT_EQ(warned.ContinueButton()->text(), "&Continue");
}

}  // namespace

// Renders the main window connected to the simulated library, a job's
// progress dialog and the dialogs into PNG files, and checks that each one
// renders. With PELIX_SCREENSHOT_DIR set the files go there (that is how
// docs/screenshots is made); otherwise into a temporary folder.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "WorkflowFixture.h"
#include "app/MurPelixApp.h"
#include "app/MurPxDoc.h"
#include "app/MurPxMainFrame.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "commands/TovDebRequests.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

/// The folder the pictures go to.
QString ShotDir() {
  // Function-local static, created on first call and kept until the program exits, so every test
  // shares one scratch folder.
  static QTemporaryDir scratch;
  const QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  // An empty variable also falls back to the scratch folder.
  return dir.isEmpty() ? scratch.path() : dir;
}

/// A picture that was written and reads back with a plausible size.
void ExpectPicture(const QString& file, int minWidth, int minHeight) {
  // QImage loads the file back; it is null when the file is missing or not a readable picture.
  const QImage image(file);
  ASSERT_FALSE(image.isNull()) << file.toStdString();
  EXPECT_GE(image.width(), minWidth) << file.toStdString();
  EXPECT_GE(image.height(), minHeight) << file.toStdString();
}

/// Asks the library for its level eight times, and grabs its dialog halfway.
class ShotJob final : public CMurPxJob {
 public:
  ShotJob(CMurPxDoc& doc, QString path) : CMurPxJob(doc), path_(std::move(path)) {
    SetProgressText("Get Log Progress....");
    SetProgressCaption("Get Log Progress");
    SetDisplayFlags(kDefaultDisplayFlags | ShowCancel);
  }
  int GetStepCount() const override { return 8; }
  // Each step sends the GetCodeVersion request; if the input cannot be stored the job ends at
  // once.
  int BuildTask() override { return StoreTaskInput(tovreq::GetCodeVersion(0)) ? kJobSend : kJobOver; }
  int ProcessOutput(std::span<const uint8_t>) override {
    // A failed step ends the job without a picture.
    if (TaskFailed()) return kJobOver;
    // At step 4, pending events are processed so the dialog paints before it is grabbed. The cast
    // gives null unless the display is the real progress dialog.
    if (GetStep() == 4) {
      QApplication::processEvents();
      if (auto* dlg = dynamic_cast<CMurPxDlgJobProgress*>(Display())) dlg->grab().save(path_);
    }
    return kJobSend;
  }

 private:
  QString path_;
};

TEST(Screenshots, MainWindowAndProgressDialog) {
  const QString dir = ShotDir();
  ProfileSandbox sandbox;
  q470sim::Server server;
  q470sim::ServerOptions opt;
  opt.link = (sandbox.Path() + "/ttyQ470").toStdString();
  // Starts the simulator on a link path inside the sandbox, using a scenario with firmware level
  // 8420.
  ASSERT_NO_FATAL_FAILURE(StartSimulator(server, R"({"library": {"firmware_level": "8420"}})", opt.link));
  {
    // QSettings leaves scope at the block's end, so the port is written before the app reads its
    // profile.
    QSettings profile = ProfileSandbox::Profile();
    profile.setValue("Comm Settings/Port", QString::fromStdString(opt.link));
  }
  ScriptedUi ui;
  // Makes jobs show a real CMurPxDlgJobProgress, which ShotJob needs for its grab.
  ui.realProgressDialog = true;
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  ASSERT_TRUE(app.InitInstance(false));
  app.Frame()->ShowAndConnect();
  app.Doc()->ConnectionSetUp();
  // Lets the connected window paint before it is grabbed.
  QApplication::processEvents();
  EXPECT_TRUE(app.Frame()->grab().save(dir + "/main-window.png"));
  {
    ShotJob job(*app.Doc(), dir + "/progress-dialog.png");
    // Run(true) returns 0 on success; the job is destroyed before ExitInstance.
    EXPECT_EQ(job.Run(true), 0u);
  }
  app.ExitInstance();
  server.Stop();
  // The pictures are checked after the server stops, each against its own minimum size.
  ExpectPicture(dir + "/main-window.png", 400, 300);
  ExpectPicture(dir + "/progress-dialog.png", 200, 50);
}

}  // namespace


// The dialogs need no library.
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/dialogs/MurPxDlgAbout.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgHelpTopics.h"

namespace {

TEST(Screenshots, Dialogs) {
  const QString dir = ShotDir();
  ToolSettings s = ToolSettings::Defaults();
  s.port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0";
  CMurPxDlgCommProperties comm(s, nullptr, {"/dev/ttyS0", "/dev/ttyUSB0"});
  comm.show();
  EXPECT_TRUE(comm.grab().save(dir + "/comm-properties.png"));
  CMurPxDlgHelpTopics help(nullptr);
  // Selects the second child of the first top-level topic before the grab.
  help.Tree()->setCurrentItem(help.Tree()->topLevelItem(0)->child(1));
  help.show();
  EXPECT_TRUE(help.grab().save(dir + "/help-topics.png"));
  CMurPxDlgAbout about(nullptr);
  about.show();
  EXPECT_TRUE(about.grab().save(dir + "/about.png"));
  for (const char* name : {"/comm-properties.png", "/help-topics.png", "/about.png"}) {
    ExpectPicture(dir + name, 100, 50);
  }
}

}  // namespace

// Remote service and the library settings: each dialog as its workflow
// fills it from the simulated library.
#include <QRegularExpression>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgCallHomeConfig.h"
#include "app/dialogs/MurPxDlgSetting.h"

namespace {

/// Renders dialog D for every question of request R into <slug of its
/// caption>.png; answers answer(request) (an empty any cancels).
template <class D, class R>
void ShootQuestions(ScriptedUi& ui, QStringList& files,
                    std::function<std::any(const R&)> answer = [](const R&) { return std::any(); }) {
  // Installs the hook for this request's dialog id, replacing any earlier one. files is captured
  // by reference, so it must outlive every run that asks.
  ui.onAsk[R::kDialog] = [&files, answer](const DialogQuestion& q) {
    const R& request = q.As<R>();
    D dialog(request, nullptr);
    dialog.show();
    QApplication::processEvents();
    // Slug: the lower-cased title with each run of other characters turned into one dash and
    // trailing dashes chopped; "Call Home Config!" becomes "call-home-config".
    QString slug = dialog.windowTitle().toLower();
    slug.replace(QRegularExpression("[^a-z0-9]+"), "-");
    while (slug.endsWith('-')) slug.chop(1);
    files << ShotDir() + "/" + slug + ".png";
    EXPECT_TRUE(dialog.grab().save(files.back()));
    // The default answer, an empty std::any, cancels the question after the shot.
    return answer(request);
  };
}

class RemoteServiceScreenshots : public WorkflowTest {};

TEST_F(RemoteServiceScreenshots, Dialogs) {
  Connect(R"({"library": {"firmware_level": "7500"},
             "call_home": {"password": "Pw9xK2", "switch_port": ["0x31", "0x32"], "wti_switch": true}})");
  QStringList files;
  ShootQuestions<CMurPxDlgCallHomeConfig, CallHomeConfigRequest>(ui, files);
  ShootQuestions<CMurPxDlgSetting, SettingDialogRequest>(ui, files);
  // Each command runs its workflow, and every question of the two hooked types is shot along the
  // way.
  for (int id : {kBtnRemoteService, kCmd10CharVolser, kCmdEnableKirt, kCmdHdSingleDeepOffset,
                 kCmdInventoryChecksum, kCmdJiggleErp, kCmdLibrarySerialLength, kCmdAccessorGain,
                 kCmdSetCalibOffsetMode}) {
    Run(id);
  }
  // Raises the level in the tool's own config, not the simulator's, before the one command that
  // checks it.
  doc->Config().firmwareLevel = "8420";  // the impact detection gate
  Run(kCmdSetImpactDetection);
  // One picture for each of the ten runs.
  ASSERT_EQ(files.size(), 10);
  for (const QString& f : files) ExpectPicture(f, 150, 60);
}

}  // namespace

// Drive, world-wide node name, gripper and node-card procedures: each dialog
// as its workflow fills it from the simulated library.
#include "app/dialogs/MurPxDlgDriveVpd.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgNodeChoice.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgTextReport.h"
#include "app/dialogs/MurPxDlgWarning.h"
#include "app/dialogs/MurPxDlgWwnnReset.h"

namespace {

class ServiceProcedureScreenshots : public WorkflowTest {};

TEST_F(ServiceProcedureScreenshots, Dialogs) {
  Connect();
  QStringList files;
  // The drive choice picks frame 1's first drive, a Q812 (LTO5) drive.
  ShootQuestions<CMurPxDlgSelectDriveLogs, SelectDrivesRequest>(ui, files, [](const SelectDrivesRequest&) {
    return std::any(std::vector<DrivePick>{{0, 0}});
  });
  ShootQuestions<CMurPxDlgEnterSerial, SerialNumberRequest>(ui, files);
  ShootQuestions<CMurPxDlgDriveVpd, DriveVpdRequest>(ui, files);
  ShootQuestions<CMurPxDlgWwnnReset, WwnnResetRequest>(ui, files);
  ShootQuestions<CMurPxDlgWarning, WarningRequest>(ui, files);
  ShootQuestions<CMurPxDlgNodeChoice, NodeChoiceRequest>(ui, files);
  ShootQuestions<CMurPxDlgTextReport, TextReportRequest>(ui, files);
  Run(kCmdChangeDriveSerial);  // the drive choice and the Q812 entry
  Run(kCmdUpdateLtoDriveVpd);  // the drive choice again (same file) and the VPD
  Run(kCmdResetFcWwnn);        // frame 1 is a KB1 with serial 7854321
  Run(kCmdSetGripperType);     // its warning
  Run(kCmdResetCfCard);
  Run(kCmdNodeCardCheckType);
  // A KA1 library is warned before its reset.
  server.Inspect([](q470sim::Library& lib) { lib.config().frames[0].model = "KA1"; });
  Run(kCmdResetFcWwnn);
  // Questions with the same title save to the same file, so the count is of distinct pictures.
  files.removeDuplicates();
  EXPECT_EQ(files.size(), 9) << files.join(' ').toStdString();
  for (const QString& f : files) ExpectPicture(f, 150, 60);
}

}  // namespace

// The log-collection dialogs, filled from the simulated library.
#include <QAbstractButton>
#include <QTreeWidget>
#include "app/dialogs/MurPxDlgBatchName.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"

namespace {

TEST(Screenshots, LogCollectionDialogs) {
  const QString dir = ShotDir();
  ProfileSandbox sandbox;
  q470sim::Server server;
  q470sim::ServerOptions opt;
  opt.link = (sandbox.Path() + "/ttyQ470").toStdString();
  ASSERT_NO_FATAL_FAILURE(StartSimulator(
      server, R"({"shuttle_cars": [{"node": "0x22"}, {"node": "0x25"}, {"node": "0x60"}]})", opt.link));
  ScriptedUi ui;
  ui.realProgressDialog = true;
  ToolSettings s = ToolSettings::Defaults();
  s.port = QString::fromStdString(opt.link);
  {
    // The doc lives in this block, so it is destroyed before server.Stop.
    CMurPxDoc doc(s, MakeDebCtrlLink(), ui);
    doc.ConnectionSetUp();
    ASSERT_TRUE(doc.IsPortOpen());
    CMurPxWorkflowContext ctx(doc, kBtnDriveGetLogs);

    CMurPxDlgBatchName batch(BatchNameRequest{"Visit 2024-03-14"}, nullptr);
    batch.show();
    EXPECT_TRUE(batch.grab().save(dir + "/batch-name.png"));

    CMurPxDlgSelectDriveLogs drives(DriveSelectionRequest(ctx, kAnyDevice, false), nullptr);
    // Ticks two drive boxes so the picture shows a selection.
    drives.Box(0, 0)->setChecked(true);
    drives.Box(0, 2)->setChecked(true);
    drives.show();
    EXPECT_TRUE(drives.grab().save(dir + "/select-drives.png"));

    CMurPxJob_GetConnectedShuttleCars cars(doc);
    // Asks the simulator which shuttle cars are connected; their list fills the shuttle log
    // dialog.
    ASSERT_EQ(cars.Run(true), 0u);
    CMurPxDlgSelectLogs logs(ShuttleLogsRequest(cars.Connected()), nullptr);
    logs.SetChosen({{0x22, {1, 2, 7}}});
    logs.Current()->expandAll();
    logs.show();
    EXPECT_TRUE(logs.grab().save(dir + "/select-shuttle-logs.png"));

    // Title, maximum length 7 and the prefilled serial.
    CMurPxDlgEnterSerial serial(SerialNumberRequest{"Enter Serial Number", 7, "7854321"}, nullptr);
    serial.show();
    EXPECT_TRUE(serial.grab().save(dir + "/enter-serial.png"));
  }
  server.Stop();
  for (const char* name : {"/batch-name.png", "/select-drives.png", "/select-shuttle-logs.png",
                           "/enter-serial.png"}) {
    ExpectPicture(dir + name, 100, 50);
  }
}

}  // namespace

// The code-load and NVRAM dialogs, shown by their workflows against the
// simulated library.
#include <QRadioButton>

#include "WorkflowFixture.h"
#include "app/dialogs/MurPxDlgNvram.h"
#include "app/dialogs/MurPxDlgSelectDrive.h"
#include "app/dialogs/MurPxDlgSelectFrame.h"
#include "sim/Backup.h"

namespace {

/// The workflow fixture as a plain object, so that its pictures belong to
/// the Screenshots suite.
class ShotRig final : public WorkflowTest {
 public:
  // An empty TestBody lets the fixture be built as a plain object; the using lines make its
  // protected members reachable from the test.
  void TestBody() override {}
  using WorkflowTest::Connect;
  using WorkflowTest::LogsDir;
  using WorkflowTest::LogsFile;
  using WorkflowTest::Run;
  using WorkflowTest::server;
  using WorkflowTest::ui;
};

/// Shows a dialog, saves its picture and checks it.
void Shoot(QDialog& d, const QString& file, int minHeight = 150) {
  // Shows the dialog and processes events so it is laid out and painted before the grab.
  d.show();
  QApplication::processEvents();
  EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
  ExpectPicture(file, 200, minHeight);
}

TEST(Screenshots, CodeLoadAndNvramDialogs) {
  const QString dir = ShotDir();
  ShotRig rig;
  // The operator panel still holds the serial number of the file below.
  rig.Connect(R"({"library": {"opc_serial": "7854399"}})");

  rig.ui.ExpectDialog<SelectCodeLoadDrivesRequest>([&](const SelectCodeLoadDrivesRequest& r) {
    CMurPxDlgSelectDrive d(r, nullptr);
    d.PositionButton(1)->setChecked(true);
    d.PreferenceButton(1)->setChecked(true);
    Shoot(d, dir + "/select-drives-for-code-load.png");
    // An empty optional cancels the code load after the shot.
    return std::optional<CodeLoadTarget>();
  });
  rig.Run(kBtnDriveLoadCode);
  rig.ui.ExpectDialog<SelectCodeLoadDrivesRequest>([&](const SelectCodeLoadDrivesRequest& r) {
    CMurPxDlgSelectDrive d(r, nullptr);
    d.FrameButton(1)->setChecked(true);
    d.PositionButton(0)->setChecked(true);
    Shoot(d, dir + "/select-ports-for-code-load.png");
    return std::optional<CodeLoadTarget>();
  });
  rig.Run(kBtnControlPortLoadCode);

  rig.ui.ExpectDialog<SelectShuttleFrameRequest>([&](const SelectShuttleFrameRequest& r) {
    CMurPxDlgSelectFrame d(r, nullptr);
    Shoot(d, dir + "/select-frame.png", 60);
    return std::optional<uint8_t>();
  });
  rig.Run(kBtnShuttleLoadCode);

  rig.ui.ExpectPicker(kLogsFolderTitle, rig.LogsDir())
      .ExpectAnswer<BatchNameRequest>("visit")
      .ExpectDialog<NvramBackupRequest>([&](const NvramBackupRequest& r) {
        CMurPxDlgNVRAMBackup d(r, nullptr);
        Shoot(d, dir + "/nvram-backup.png");
        return std::optional<QString>("Before the accessor swap in frame 2");
      });
  rig.Run(kCmdBackupNvram);

  // A file of this library whose serial number only the panel still holds.
  q470sim::Bytes file;
  rig.server.Inspect([&](q470sim::Library& lib) {
    // The serial matches only the panel's serial set in the scenario above.
    q470sim::BackupInfo info{"A120", "7854399", "Q470 SIMULATED LIBRARY", "Before the accessor swap", true,
                             true, lib.ClockNow()};
    file = q470sim::MakeBackupFile(lib.Nvram(0xFD), info);
  });
  QFile out(rig.LogsFile("older.bin"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
  out.close();
  rig.ui.ExpectBox("This option should only be executed as instructed by QVS.", plat::kIdOk)
      .ExpectPicker("Select NVRAM Image", rig.LogsFile("older.bin"))
      .ExpectDialog<NvramRestoreRequest>([&](const NvramRestoreRequest& r) {
        CMurPxDlgNVRAMRestore d(r, nullptr);
        Shoot(d, dir + "/nvram-restore.png");
        // An empty optional cancels the restore, so nothing is uploaded.
        return std::optional<bool>();
      });
  rig.Run(kCmdRestoreNvram);
  // All scripted answers must have been used by the four workflows.
  rig.ui.ExpectAllAsked();
}

}  // namespace

// The library log and CAN analysis dialogs, filled from the simulated
// library as the workflows fill them.
#include "app/dialogs/MurPxDlgAnalyzeCan.h"
#include "app/dialogs/MurPxDlgHecHecQ.h"
#include "app/dialogs/MurPxDlgSelectActiveNodes.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include <QLineEdit>

namespace {

TEST(Screenshots, LibraryLogAndCanDialogs) {
  const QString dir = ShotDir();
  ProfileSandbox sandbox;
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  // Loads the empty scenario into the configuration and faults; err holds the reason if it fails.
  ASSERT_TRUE(q470sim::LoadScenario("{}", &cfg, &faults, &err));
  q470sim::ServerOptions opt;
  opt.link = (sandbox.Path() + "/ttyQ470").toStdString();
  q470sim::Server server;
  // Opens the link first, then starts serving.
  ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
  server.Start();
  ScriptedUi ui;
  {
    ToolSettings s = ToolSettings::Defaults();
    s.port = QString::fromStdString(opt.link);
    CMurPxDoc doc(s, MakeDebCtrlLink(), ui);
    doc.ConnectionSetUp();
    ASSERT_TRUE(doc.IsPortOpen());
    CMurPxWorkflowContext ctx(doc, kBtnLibraryGetLogs);
    const std::set<uint8_t> enhanced = EnhancedNodes(ctx);

    SelectLogsRequest logs;
    logs.availableTitle = "Available Nodes";
    logs.noneChosenText = "Please select at least one Node to Get Logs";
    logs.available = LibraryLogTree(doc.Config().activeNodes, doc.Config().firmwareLevel, enhanced);
    // The HEC/HECQ entry returns no choices.
    logs.fromHecHecQ = [] { return std::optional<std::vector<LogChoice>>(); };
    CMurPxDlgSelectLogs select(logs, nullptr);
    // Preselects logs for two nodes so the chosen list shows entries.
    select.SetChosen({{0x31, {2, 1, 9}}, {kStatsNode, {13, 14}}});
    select.show();
    EXPECT_TRUE(select.grab().save(dir + "/select-library-logs.png"));

    CMurPxDlgHecHecQ hec(HecHecQRequest{}, nullptr);
    hec.Byte0()->setText("41");
    hec.Byte1()->setText("02");
    hec.show();
    EXPECT_TRUE(hec.grab().save(dir + "/hec-hecq.png"));

    CMurPxDlgAnalyzeCan can(AnalyzeCanRequest{}, nullptr);
    can.show();
    EXPECT_TRUE(can.grab().save(dir + "/analyze-can.png"));

    CMurPxDlgSelectActiveNodes nodes(SelectActiveNodesRequest{doc.Config().activeNodes}, nullptr);
    nodes.show();
    EXPECT_TRUE(nodes.grab().save(dir + "/select-active-nodes.png"));
  }
  server.Stop();
  for (const char* name : {"/select-library-logs.png", "/hec-hecq.png", "/analyze-can.png", "/select-active-nodes.png"}) {
    ExpectPicture(dir + name, 150, 60);
  }
}

}  // namespace

// A question whose safe answer is the default, a refused connection speed
// and the progress of a log whose size is not known yet.
#include <QComboBox>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "platform/MessageBox.h"

namespace {

/// Grabs the message box that the next modal loop shows into file, then
/// closes it with its default button.
void GrabNextBox(const QString& file) {
  QTimer::singleShot(0, [file] {
    // Looks up the active modal widget inside the queued callback, which runs once the box's modal
    // loop has started.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->grab().save(file);
      // Closes the box with its default button, so the call that showed it returns that button's
      // answer.
      box->defaultButton()->click();
    }
  });
}

class StillOwner final : public CMurPxProgressOwner {
 public:
  // A look with a cancel button and fixed caption and text; the other callbacks do nothing, so the
  // dialog only shows what Refresh gives it.
  Look ProgressLook() const override {
    Look look;
    look.cancel = true;
    look.caption = "Get Log Progress";
    look.text = "Get Log Progress....";
    return look;
  }
  void OnProgressShown(CMurPxProgressDisplay&) override {}
  void OnCancelPressed() override {}
};

TEST(Screenshots, SafeDefaultsAndUnknownSizes) {
  const QString dir = ShotDir();
  CMurPxWidgetUi widgets;
  GrabNextBox(dir + "/safe-default-question.png");
  // kMbDefButton2 makes the second button, No, the default, so the grabbed box closes with kIdNo.
  EXPECT_EQ(widgets.MessageBox("Are you sure you want to Clear NVRAM", "Caution!!!",
                               plat::kMbYesNo | plat::kMbIconWarning | plat::kMbDefButton2),
            plat::kIdNo);

  CMurPxDlgCommProperties comm(ToolSettings::Defaults(), nullptr, {"/dev/ttyUSB0"});
  comm.show();
  // A speed that is not a number is refused: accept() shows a box, GrabNextBox closes it, and the
  // dialog stays open.
  comm.SpeedCombo()->setEditText("12x");
  GrabNextBox(dir + "/comm-properties-refused-speed.png");
  comm.accept();
  EXPECT_TRUE(comm.isVisible());

  StillOwner owner;
  CMurPxDlgJobProgress progress(owner, nullptr);
  progress.show();
  // kPercentUnknown shows progress without a known total, next to a count of bytes received.
  progress.Refresh(kPercentUnknown, "Get Log Progress",
                   "Retrieving ES Descriptors Log ...\n\nNode:  1/ 1,  LogType: 1/1,  571799 bytes received");
  QApplication::processEvents();
  EXPECT_TRUE(progress.grab().save(dir + "/progress-dialog-unknown-size.png"));
  for (const char* name :
       {"/safe-default-question.png", "/comm-properties-refused-speed.png", "/progress-dialog-unknown-size.png"}) {
    ExpectPicture(dir + name, 100, 50);
  }
}

}  // namespace

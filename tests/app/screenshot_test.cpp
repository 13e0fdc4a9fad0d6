// Renders the main window connected to the simulated library, a job's
// progress dialog and the dialogs into PNG files, and checks that each one
// renders. With PELIX_SCREENSHOT_DIR set the files go there (that is how
// docs/screenshots is made); otherwise into a temporary folder.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "AppTestSupport.h"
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
  static QTemporaryDir scratch;
  const QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  return dir.isEmpty() ? scratch.path() : dir;
}

/// A picture that was written and reads back with a plausible size.
void ExpectPicture(const QString& file, int minWidth, int minHeight) {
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
  int BuildTask() override { return StoreTaskInput(tovreq::GetCodeVersion(0)) ? kJobSend : kJobOver; }
  int ProcessOutput(std::span<const uint8_t>) override {
    if (TaskFailed()) return kJobOver;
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
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  ASSERT_TRUE(q470sim::LoadScenario(R"({"library": {"firmware_level": "8420"}})", &cfg, &faults, &err));
  q470sim::ServerOptions opt;
  opt.link = (sandbox.Path() + "/ttyQ470").toStdString();
  q470sim::Server server;
  ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
  server.Start();
  {
    QSettings profile = ProfileSandbox::Profile();
    profile.setValue("Comm Settings/Port", QString::fromStdString(opt.link));
  }
  ScriptedUi ui;
  ui.realProgressDialog = true;
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  ASSERT_TRUE(app.InitInstance(false));
  app.Frame()->ShowAndConnect();
  app.Doc()->ConnectionSetUp();
  QApplication::processEvents();
  EXPECT_TRUE(app.Frame()->grab().save(dir + "/main-window.png"));
  {
    ShotJob job(*app.Doc(), dir + "/progress-dialog.png");
    EXPECT_EQ(job.Run(true), 0u);
  }
  app.ExitInstance();
  server.Stop();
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
void Shoot(ScriptedUi& ui, QStringList& files,
           std::function<std::any(const R&)> answer = [](const R&) { return std::any(); }) {
  ui.onAsk[R::kDialog] = [&files, answer](const DialogQuestion& q) {
    const R& request = q.As<R>();
    D dialog(request, nullptr);
    dialog.show();
    QApplication::processEvents();
    QString slug = dialog.windowTitle().toLower();
    slug.replace(QRegularExpression("[^a-z0-9]+"), "-");
    while (slug.endsWith('-')) slug.chop(1);
    files << ShotDir() + "/" + slug + ".png";
    EXPECT_TRUE(dialog.grab().save(files.back()));
    return answer(request);
  };
}

class RemoteServiceScreenshots : public WorkflowTest {};

TEST_F(RemoteServiceScreenshots, Dialogs) {
  Connect(R"({"library": {"firmware_level": "7500"},
             "call_home": {"password": "Pw9xK2", "switch_port": ["0x31", "0x32"], "wti_switch": true}})");
  QStringList files;
  Shoot<CMurPxDlgCallHomeConfig, CallHomeConfigRequest>(ui, files);
  Shoot<CMurPxDlgSetting, SettingDialogRequest>(ui, files);
  for (int id : {kBtnRemoteService, kCmd10CharVolser, kCmdEnableKirt, kCmdHdSingleDeepOffset,
                 kCmdInventoryChecksum, kCmdJiggleErp, kCmdLibrarySerialLength, kCmdAccessorGain,
                 kCmdSetCalibOffsetMode}) {
    Run(id);
  }
  doc->Config().firmwareLevel = "8420";  // the impact detection gate
  Run(kCmdSetImpactDetection);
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
  Shoot<CMurPxDlgSelectDriveLogs, SelectDrivesRequest>(ui, files, [](const SelectDrivesRequest&) {
    return std::any(std::vector<DrivePick>{{0, 0}});
  });
  Shoot<CMurPxDlgEnterSerial, SerialNumberRequest>(ui, files);
  Shoot<CMurPxDlgDriveVpd, DriveVpdRequest>(ui, files);
  Shoot<CMurPxDlgWwnnReset, WwnnResetRequest>(ui, files);
  Shoot<CMurPxDlgWarning, WarningRequest>(ui, files);
  Shoot<CMurPxDlgNodeChoice, NodeChoiceRequest>(ui, files);
  Shoot<CMurPxDlgTextReport, TextReportRequest>(ui, files);
  Run(kCmdChangeDriveSerial);  // the drive choice and the Q812 entry
  Run(kCmdUpdateLtoDriveVpd);  // the drive choice again (same file) and the VPD
  Run(kCmdResetFcWwnn);        // frame 1 is a KB1 with serial 7854321
  Run(kCmdSetGripperType);     // its warning
  Run(kCmdResetCfCard);
  Run(kCmdNodeCardCheckType);
  // A KA1 library is warned before its reset.
  server.Inspect([](q470sim::Library& lib) { lib.config().frames[0].model = "KA1"; });
  Run(kCmdResetFcWwnn);
  files.removeDuplicates();
  EXPECT_EQ(files.size(), 9) << files.join(' ').toStdString();
  for (const QString& f : files) ExpectPicture(f, 150, 60);
}

}  // namespace

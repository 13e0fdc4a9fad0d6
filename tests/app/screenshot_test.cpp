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
  ASSERT_TRUE(q470sim::LoadScenario("{}", &cfg, &faults, &err));
  q470sim::ServerOptions opt;
  opt.link = (sandbox.Path() + "/ttyQ470").toStdString();
  q470sim::Server server;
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
    logs.fromHecHecQ = [] { return std::optional<std::vector<LogChoice>>(); };
    CMurPxDlgSelectLogs select(logs, nullptr);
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

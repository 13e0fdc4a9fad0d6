// Renders the main window (connected to a scripted library) and a job's
// progress dialog into PNG files, for the screenshots kept under
// docs/screenshots. Runs only when PELIX_SCREENSHOT_DIR names a folder.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include "AppTestSupport.h"
#include "ScriptedLink.h"
#include "app/MurPelixApp.h"
#include "app/MurPxDoc.h"
#include "app/MurPxMainFrame.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "framework/TovBytes.h"

namespace {

class ShotJob final : public CMurPxJob {
 public:
  ShotJob(CMurPxDoc& doc, QString path) : CMurPxJob(doc), path_(std::move(path)) {
    SetProgressText("Get Log Progress....");
    SetProgressCaption("Get Log Progress");
    SetDisplayFlags(kDefaultDisplayFlags | ShowCancel);
  }
  int GetStepCount() const override { return 8; }
  int BuildTask() override { return AllocTaskInput(1031, 14) ? kJobSend : kJobOver; }
  int ProcessOutput(std::span<const uint8_t>) override {
    ClearTaskInput();
    if (GetStep() == 3) {
      QApplication::processEvents();
      ProgressDialog()->grab().save(path_);
      return kJobOver;
    }
    return kJobSend;
  }

 private:
  QString path_;
};

TEST(Screenshots, MainWindowAndProgressDialog) {
  const QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "PELIX_SCREENSHOT_DIR not set";
  ProfileSandbox sandbox;
  {
    QSettings profile = ProfileSandbox::Profile();
    profile.setValue("Comm Settings/Port", "/dev/ttyUSB0");
  }
  ScriptedUi ui;
  ScriptedLink* link = nullptr;
  CMurPelixApp app(ui, [&] {
    auto l = std::make_unique<ScriptedLink>();
    link = l.get();
    link->script = [](std::span<const uint8_t> in) {
      ScriptedReply r;
      switch (Le16(in.data() + 2)) {
        case kTaskGetActiveNode: r.payload = {11, 0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42, 0x43, 0x44, 0x45}; break;
        case kTaskGetCodeVersion: r.payload = {5, '8', '4', '2', '0', 0}; break;
        case kTaskGetInstalledDevicesNum:
          r.payload.assign(19, 0);
          PutLe16(r.payload.data(), 5);
          break;
        default: break;
      }
      return r;
    };
    return l;
  });
  ASSERT_TRUE(app.InitInstance(false));
  app.Frame()->ShowAndConnect();
  app.Doc()->ConnectionSetUp();
  link->Join();
  QApplication::processEvents();
  EXPECT_TRUE(app.Frame()->grab().save(dir + "/main-window.png"));
  {
    ShotJob job(*app.Doc(), dir + "/progress-dialog.png");
    job.Run(true);
    link->Join();
  }
  app.ExitInstance();
}

}  // namespace

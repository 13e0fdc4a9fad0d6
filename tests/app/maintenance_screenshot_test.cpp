// Renders the library maintenance dialogs against the simulated library: each
// procedure runs up to its dialog, which is built from the request the
// workflow made and grabbed. With PELIX_SCREENSHOT_DIR set the files go
// there (docs/screenshots is made that way); otherwise into a temporary folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "WorkflowFixture.h"
#include "app/dialogs/MurPxDlgMaintenance.h"

namespace {

// A plain TEST reaches the fixture through this subclass: TestBody gets an empty body so the
// fixture can be constructed directly, and the using-declarations make the needed members public.
struct SimRig final : WorkflowTest {
  void TestBody() override {}
  using WorkflowTest::Connect;
  using WorkflowTest::doc;
  using WorkflowTest::LogsDir;
  using WorkflowTest::server;
  using WorkflowTest::ui;
};

TEST(Screenshots, MaintenanceDialogs) {
  QTemporaryDir scratch;
  QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  // The scratch folder lives until the test ends, so when no screenshot folder is set the
  // read-back check at the bottom still finds the files.
  if (dir.isEmpty()) dir = scratch.path();
  // Each name starts with a slash because it is appended straight to the folder path; processing
  // events after show lets the dialog lay out and paint before the grab.
  auto shoot = [&dir](QDialog& w, const char* name) {
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + name));
    w.hide();
  };

  SimRig rig;
  // Every procedure below runs, in order, against this one connected simulator.
  rig.Connect(R"({"library": {"firmware_level": "8620", "accessors": 2}})");

  rig.ui.ExpectDialog<ClearEsDataRequest>([&](const ClearEsDataRequest& r) {
          CMurPxDlgClearEsData d(r, nullptr);
          // Reset is clicked before the grab so the picture shows the dialog after the reset has
          // run.
          d.ResetButton()->click();
          shoot(d, "/clear-esdata.png");
          // Returning true lets the workflow go on to the audit advice box expected next.
          return std::optional<bool>(true);
        })
      .ExpectBox("POR the library in order to run a complete audit.");
  RunCommandWorkflow(*rig.doc, kCmdClearEsData);

  rig.ui.ExpectDialog<ClearFrameDriveDataRequest>([&](const ClearFrameDriveDataRequest& r) {
    CMurPxDlgClearFrameDriveData d(r, nullptr);
    // Selecting the second row only shapes the picture; the dialog still answers with nothing.
    d.Frames()->setCurrentRow(1);
    shoot(d, "/clear-frame-drive-data.png");
    // Returning no result answers the dialog as cancelled, so the workflow stops after the
    // picture.
    return std::optional<ClearFrameDriveDataRequest::Result>();
  });
  RunCommandWorkflow(*rig.doc, kCmdClearFrameDriveData);

  rig.ui.ExpectDialog<SlotStateRequest>([&](const SlotStateRequest& r) {
    CMurPxDlgSetOnOffSlots d(r, nullptr);
    // The typed frame and the ticked Offline box only shape the picture; nothing is set on the
    // library.
    d.Frame()->setText("2");
    d.Offline()->setChecked(true);
    shoot(d, "/set-on-offline-slots.png");
    return std::optional<SlotStateRequest::Result>();
  });
  RunCommandWorkflow(*rig.doc, kCmdSetOnOfflineSlots);

  rig.ui.ExpectDialog<SelectHdFrameRequest>([&](const SelectHdFrameRequest& r) {
    CMurPxDlgSelectHdFrame d(r, nullptr);
    shoot(d, "/select-hd-frame.png");
    return std::optional<int>();
  });
  // The high-density frame picker is reached through the capacity-on-demand command.
  RunCommandWorkflow(*rig.doc, kCmdEnableCodSFrames);

  rig.ui.ExpectDialog<FrameCheckReportRequest>([&](const FrameCheckReportRequest& r) {
    CMurPxDlgFrameCheckReport d(r, nullptr);
    shoot(d, "/vx9-pre-installation-check.png");
    return std::optional<bool>(true);
  });
  RunCommandWorkflow(*rig.doc, kCmdVx9PreCheck);

  // Both checks ask through the same request type, so each run gets its own expectation and its
  // own dialog.
  rig.ui.ExpectDialog<FrameCheckReportRequest>([&](const FrameCheckReportRequest& r) {
    CMurPxDlgFrameCheckReport d(r, nullptr);
    shoot(d, "/vx9-post-installation-check.png");
    return std::optional<bool>(true);
  });
  RunCommandWorkflow(*rig.doc, kCmdVx9PostCheck);

  // The I/O test asks for the logs folder and a batch name before its dialog, and the expectations
  // are queued in that order.
  rig.ui.ExpectPicker(kLogsFolderTitle, rig.LogsDir())
      .ExpectAnswer<BatchNameRequest>("shot")
      .ExpectDialog<IoFullTestRequest>([&](const IoFullTestRequest& r) {
        CMurPxDlgIoFullTest d(r, nullptr);
        // tell is replaced with a no-op so no message box opens while the dialog is on screen.
        d.tell = [](const QString&) {};
        d.Stations()->item(0)->setCheckState(Qt::Checked);
        d.AccLog()->setChecked(true);
        shoot(d, "/io-full-test.png");
        return std::optional<IoFullTestRequest::Result>();
      });
  RunCommandWorkflow(*rig.doc, kCmdIoFullTest);
  // Checks that every queued expectation was used up by the runs above.
  rig.ui.ExpectAllAsked();

  for (const char* name : {"/clear-esdata.png", "/clear-frame-drive-data.png", "/set-on-offline-slots.png",
                           "/select-hd-frame.png", "/vx9-pre-installation-check.png",
                           "/vx9-post-installation-check.png", "/io-full-test.png"}) {
    // Each picture is read back from disk; a null image means the file is missing or unreadable.
    EXPECT_FALSE(QImage(dir + name).isNull()) << name;
  }
}

}  // namespace

// Renders "Memory Validation Correction" against the simulated library: a
// structure read from the accessor with a parsed line's bytes marked, and a
// structure of a backup file the simulator made with a byte being edited.
// With PELIX_SCREENSHOT_DIR set the files go there (docs/screenshots is made
// that way); otherwise into a temporary folder.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include "WorkflowFixture.h"
#include "app/dialogs/MurPxDlgMemoryValidationCorrection.h"

namespace {

/// The workflow fixture's simulator and document outside a fixture test.
struct SimRig final : WorkflowTest {
  void TestBody() override {}
  using WorkflowTest::Connect;
  using WorkflowTest::doc;
  using WorkflowTest::LogsFile;
  using WorkflowTest::server;
  using WorkflowTest::ui;
};

TEST(Screenshots, MemoryValidationCorrection) {
  QTemporaryDir scratch;
  QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = scratch.path();

  SimRig rig;
  rig.Connect(R"({"library": {"accessors": 2}})");
  q470sim::Bytes backup;
  rig.server.Inspect([&](q470sim::Library& lib) { backup = lib.BackupFile(0x31); });
  const QString file = rig.LogsFile("B1_NVRAM.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(backup.data()), static_cast<qint64>(backup.size()));
  }

  auto shoot = [&dir](QWidget& w, const char* name) {
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + name));
  };
  rig.ui.ExpectBox("Perform this function ONLY under the guidance of QVS", plat::kIdOk)
      .ExpectDialog<MemoryValidationRequest>([&](const MemoryValidationRequest& r) {
        CMurPxDlgMemoryValidationCorrection d(rig.ui, r, nullptr);
        d.show();
        // The drive encryption policies from the accessor, the key server
        // of the first drive marked.
        d.ReadFromLibrary();
        d.SelectSection(0);
        d.ParsedView()->setCurrentIndex(d.ParsedView()->model()->index(5, 0));
        shoot(d, "/memory-validation.png");

        // Frame 1's IPv6 ports from the backup file, a byte being edited.
        rig.ui.ExpectPicker("Select NVRAM Backup files", file);
        d.LoadFromFile();
        d.StructureButton(6)->click();
        d.SelectSection(1);
        const QModelIndex cell = d.RawView()->model()->index(2, 3);
        d.RawView()->setCurrentIndex(cell);
        d.RawView()->edit(cell);
        shoot(d, "/memory-validation-file.png");
        return std::optional<bool>(true);
      });
  EXPECT_EQ(RunCommandWorkflow(*rig.doc, kCmdMemoryVerification), Outcome::Completed);
  rig.ui.ExpectAllAsked();

  for (const char* name : {"/memory-validation.png", "/memory-validation-file.png"}) {
    const QImage image(dir + name);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_GE(image.width(), 800) << name;
    EXPECT_GE(image.height(), 400) << name;
  }
}

}  // namespace

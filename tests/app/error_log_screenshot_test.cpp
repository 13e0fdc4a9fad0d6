// Renders the error-log viewer with the simulated library's error log and
// both decoded-entry forms into PNG files, and checks that each renders.
// With PELIX_SCREENSHOT_DIR set the files go there (docs/screenshots is made
// that way); otherwise into a temporary folder.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/dialogs/MurPxDlgDecodedErrorLogEntry.h"
#include "app/dialogs/MurPxDlgViewErrorLog.h"
#include "decoding/TovErrorLog.h"
#include "SimLibraryLog.h"

namespace {

TEST(Screenshots, ErrorLogViewerAndDecodedEntries) {
  QTemporaryDir scratch;
  QString dir = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = scratch.path();

  const std::vector<uint8_t> log = support::SimLibraryLog(0x31, 1);
  ASSERT_FALSE(log.empty());
  QFile f(scratch.path() + "/B1 Errorlog node ACC1.bin");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(log.data()), static_cast<qint64>(log.size()));
  f.close();

  ScriptedUi ui;
  ui.ExpectPicker("Open", f.fileName());
  CMurPxDlgViewErrorLog viewer(ui, {scratch.path()}, nullptr);
  ASSERT_TRUE(viewer.Open());
  viewer.show();
  // An entry with a trailer, followed by one without; both with codes the
  // tables name.
  const auto lines = tovelog::ListLines(log.data(), log.size());
  auto trailer = [&](size_t i) { return i < lines.size() && tovelog::IsTrailerLine(lines[i]); };
  auto named = [&](size_t i) { return tovelog::DecodeLine(lines[i]).hecHecqText != tovelog::kUnknownCode; };
  int row = -1;
  for (size_t i = 1; i + 1 < lines.size() && row < 0; ++i) {
    if (trailer(i) && !trailer(i + 1) && !trailer(i + 2) && named(i - 1) && named(i + 1)) {
      row = static_cast<int>(i) - 1;
    }
  }
  ASSERT_GE(row, 0);
  // As wide as a line, as on a laptop screen (the test screen is narrower).
  viewer.resize(viewer.List()->sizeHintForColumn(0) + 60, viewer.height());
  viewer.List()->setCurrentRow(row);
  viewer.List()->scrollToItem(viewer.List()->item(row), QAbstractItemView::PositionAtCenter);
  QApplication::processEvents();
  EXPECT_TRUE(viewer.grab().save(dir + "/view-error-log.png"));

  // Each decoded form as the GUI builds it from its request.
  auto shoot = [&dir](const char* file, const char* button) {
    return [&dir, file, button](const DecodedEntryRequest& r) {
      std::unique_ptr<CMurPxDlgDecodedErrorLogEntry> d;
      if (r.trailer.isEmpty()) {
        d = std::make_unique<CMurPxDlgDecodedErrorLogEntry>(r, nullptr);
      } else {
        d = std::make_unique<CMurPxDlgDecodedErrorLogWTrail>(r, nullptr);
      }
      d->show();
      QApplication::processEvents();
      EXPECT_TRUE(d->grab().save(dir + file));
      d->findChild<QPushButton*>(button)->click();
      return std::optional<DecodedEntryResult>(d->Result());
    };
  };
  ui.ExpectDialog<DecodedEntryRequest>(shoot("/decoded-entry-trailer.png", "next"))
      .ExpectDialog<DecodedEntryRequest>(shoot("/decoded-entry.png", "close"));
  viewer.DecodeRow(row);
  ui.ExpectAllAsked();

  for (const char* name : {"/view-error-log.png", "/decoded-entry-trailer.png", "/decoded-entry.png"}) {
    const QImage image(dir + name);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_GE(image.width(), 250) << name;
    EXPECT_GE(image.height(), 200) << name;
  }
}

}  // namespace

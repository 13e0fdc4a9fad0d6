// The error-log viewer as the engineer uses it: picking and listing a log,
// opening entries with a double click or Enter, walking with Prev and Next,
// saving the list, and the command that opens it from the main window.
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>

#include "AppTestSupport.h"
#include "ScratchDir.h"
#include "app/MurPelixApp.h"
#include "app/MurPxCommands.h"
#include "app/MurPxMainFrame.h"
#include "app/dialogs/MurPxDlgDecodedErrorLogEntry.h"
#include "app/dialogs/MurPxDlgViewErrorLog.h"
#include "platform/Errors.h"
#include "decoding/TovErrorLog.h"
#include "SimLibraryLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

/// An entry with op code op, HEC/HECQ hec and a move from slot 0x0412 to
/// destination dest.
Bytes Entry(uint8_t op, uint16_t hec, uint16_t dest = 0x0100) {
  Bytes e(32, 0);
  const uint32_t stamp = 2u << 30 | 4u << 26 | 3u << 22 | 14u << 17 | 9u << 12 | 26u << 6 | 53u;
  for (int i = 0; i < 4; ++i) e[static_cast<size_t>(i)] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
  e[4] = op;
  e[7] = 0x04;
  e[8] = 0x12;
  e[9] = static_cast<uint8_t>(dest >> 8);
  e[10] = static_cast<uint8_t>(dest);
  e[13] = 0x42;
  e[19] = static_cast<uint8_t>(hec >> 8);
  e[20] = static_cast<uint8_t>(hec);
  return e;
}

/// A trailer: source F1 C2 R3, destination F2 C0 R4, volser "ABC123L5".
Bytes Trailer() {
  Bytes t(32, 0);
  t[4] = 0xFF;
  const uint8_t loc[] = {1, 2, 3, 2, 0, 4};
  std::copy(std::begin(loc), std::end(loc), t.begin() + 5);
  t[14] = 1;
  const std::string v = "ABC123L5";
  std::copy(v.begin(), v.end(), t.begin() + 15);
  return t;
}

/// Lines: 0 trailer, 1 move with trailer 2, 3 entry (op 5E), 4 move to 0x0400 with trailer 5.
Bytes Fixture() {
  Bytes b;
  for (const Bytes& e : {Trailer(), Entry(0xA5, 0x2512), Trailer(), Entry(0x5E, 0x4088),
                         Entry(0xA5, 0xB58A, 0x0400), Trailer()})
    b.insert(b.end(), e.begin(), e.end());
  return b;
}

/// What one decoded-entry dialog showed.
struct Shown {
  QString dialog, hecText, opName;
  std::optional<QPoint> asked;  ///< the position the request gave
  QPoint pos;                   ///< where the dialog built from it sat
  QString destination;
};

class ErrorLogViewer : public ::testing::Test {
 public:
  QString Write(const std::string& name, const Bytes& bytes) {
    QFile f(QString::fromStdString(dir.File(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return f.fileName();
  }
  QString Folder() const { return QString::fromStdString(dir.Path()); }
  /// A viewer with the fixture listed (the picker answered with it).
  std::unique_ptr<CMurPxDlgViewErrorLog> OpenFixture() {
    fixture = Write("errors.bin", Fixture());
    ui.ExpectPicker("Open", fixture);
    auto v = std::make_unique<CMurPxDlgViewErrorLog>(ui, ViewErrorLogRequest{Folder()}, nullptr);
    EXPECT_TRUE(v->Open());
    EXPECT_EQ(v->List()->count(), 6);
    return v;
  }
  /// Expects a decoded-entry dialog: shows the request in the dialog the GUI
  /// would build, records what it showed, moves it and presses button.
  ErrorLogViewer& ExpectDecoded(const char* button) {
    ui.ExpectDialog<DecodedEntryRequest>([this, button](const DecodedEntryRequest& r) {
      std::unique_ptr<CMurPxDlgDecodedErrorLogEntry> dlg;
      if (r.trailer.isEmpty()) {
        dlg = std::make_unique<CMurPxDlgDecodedErrorLogEntry>(r, nullptr);
      } else {
        dlg = std::make_unique<CMurPxDlgDecodedErrorLogWTrail>(r, nullptr);
      }
      Shown s{dlg->objectName(), dlg->Field("hecHecqText")->text(), dlg->Field("opCodeText")->text(),
              r.position, dlg->pos(), {}};
      if (QLineEdit* kind = dlg->Field("destinationKind")) {
        s.destination = kind->text() + "|" + dlg->Field("destinationLocation")->text();
      }
      shown.push_back(s);
      dlg->move(100 + 10 * static_cast<int>(shown.size()), 50);
      dlg->findChild<QPushButton*>(button)->click();
      return std::optional<DecodedEntryResult>(dlg->Result());
    });
    return *this;
  }

  void TearDown() override { ui.ExpectAllAsked(); }

  support::ScratchDir dir;
  ScriptedUi ui;
  QString fixture;
  std::vector<Shown> shown;
};

TEST_F(ErrorLogViewer, ListsTheFileInAFixedFont) {
  auto v = OpenFixture();
  const Bytes bytes = Fixture();
  const auto lines = tovelog::ListLines(bytes.data(), bytes.size());
  for (int i = 0; i < v->List()->count(); ++i) EXPECT_EQ(v->List()->item(i)->text().toStdString(), lines[static_cast<size_t>(i)]);
  EXPECT_TRUE(QFontInfo(v->List()->font()).fixedPitch());
  EXPECT_EQ(QFontInfo(v->List()->font()).pixelSize(), 13);
  EXPECT_EQ(v->windowTitle(), "View Error Log");
  EXPECT_EQ(v->FileName(), fixture);
  EXPECT_TRUE(ui.boxes.empty());
  // Every control is reachable from the keyboard and named.
  EXPECT_EQ(v->findChild<QLabel*>()->buddy(), v->List());
  EXPECT_NE(v->List()->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(v->SaveButton()->isDefault());
}

TEST_F(ErrorLogViewer, CancelOrAnUnreadableFileOpensNothing) {
  struct Case {
    std::optional<QString> file;
    bool box;
  } cases[] = {
      {std::nullopt, false},
      {QString::fromStdString(dir.File("missing.bin")), true},
      {QString::fromStdString(dir.Path()), true},  // a folder
  };
  for (const Case& c : cases) {
    ScriptedUi asked;
    asked.ExpectPicker("Open", c.file);
    if (c.box) {
      asked.ExpectBox(QStringLiteral("The file %1 could not be read.\n%2")
                          .arg(*c.file, QString::fromStdString(plat::ErrorText(c.file == Folder() ? 5 : 2))));
    }
    CMurPxDlgViewErrorLog v(asked, {}, nullptr);
    EXPECT_FALSE(v.Open());
    asked.ExpectAllAsked();
  }
}

TEST_F(ErrorLogViewer, EnterOpensTheEntryAndNextWalksToTheEnd) {
  auto v = OpenFixture();
  v->show();
  ExpectDecoded("next").ExpectDecoded("next").ExpectDecoded("next");
  ui.ExpectBox("Invalid line is selected.");  // Next after the last entry's trailer
  v->List()->setCurrentRow(2);  // the trailer of the entry on line 1
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(v->List(), &enter);

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].dialog, "decodedErrorLogWTrailDialog");
  EXPECT_EQ(shown[0].hecText, "MCP in frame 12 not responding on CAN bus.");
  EXPECT_EQ(shown[0].destination, "Drive|F02,R04");
  EXPECT_EQ(shown[0].asked, std::nullopt);
  EXPECT_EQ(shown[1].dialog, "decodedErrorLogEntryDialog");
  EXPECT_EQ(shown[1].opName, "Unknown code");
  EXPECT_EQ(shown[1].hecText, "Gripper #1 unable to get cartridge.");
  EXPECT_EQ(shown[2].dialog, "decodedErrorLogWTrailDialog");
  EXPECT_EQ(shown[2].hecText, "Calibration encountered a missing fiducial on column A.");
  EXPECT_EQ(shown[2].destination, "|");  // a move to 0x0400 names no location
  // Each dialog opens where the one before was left.
  EXPECT_EQ(shown[1].asked, QPoint(110, 50));
  EXPECT_EQ(shown[1].pos, QPoint(110, 50));
  EXPECT_EQ(shown[2].pos, QPoint(120, 50));
  EXPECT_EQ(v->List()->currentRow(), 4);
}

TEST_F(ErrorLogViewer, PrevStopsAtTheTopAndATrailerNeedsItsEntry) {
  auto v = OpenFixture();
  ExpectDecoded("prev").ExpectDecoded("prev");
  // Before line 1 lies only the trailer on the first line.
  ui.ExpectBox("The trailer record didn't have the primary record.\n");
  v->DecodeRow(3);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].opName, "Unknown code");
  EXPECT_EQ(shown[1].opName, "Move Medium");
  EXPECT_EQ(v->List()->currentRow(), 1);

  shown.clear();
  ui.ExpectBox("The trailer record didn't have the primary record.\n");
  v->DecodeRow(0);
  EXPECT_TRUE(shown.empty());

  // Escape counts as Close and ends the walk.
  ui.ExpectDialog<DecodedEntryRequest>([](const DecodedEntryRequest& r) {
    CMurPxDlgDecodedErrorLogEntry d(r, nullptr);
    d.reject();
    EXPECT_EQ(d.Result().button, kDecodedClose);
    return std::optional<DecodedEntryResult>(d.Result());
  });
  v->DecodeRow(3);
}

TEST_F(ErrorLogViewer, SaveToFileWritesTheListWithCrLf) {
  auto v = OpenFixture();
  const QString saved = QString::fromStdString(dir.File("saved"));  // no extension: ".txt" is added
  ui.ExpectPicker("Save As", saved);
  v->SaveButton()->click();
  QFile file(saved + ".txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray want;
  for (int i = 0; i < v->List()->count(); ++i) want += v->List()->item(i)->text().toLatin1() + "\r\n";
  EXPECT_EQ(file.readAll(), want);

  const QString nowhere = Folder() + "/no-such-folder/saved.txt";
  ui.ExpectPicker("Save As", nowhere)
      .ExpectBox(QStringLiteral("The file %1 could not be written.\n%2")
                     .arg(nowhere, QString::fromStdString(plat::ErrorText(3))));
  v->SaveButton()->click();
}

TEST_F(ErrorLogViewer, SavingOverTheViewedLogIsRefusedAndKeepsTheLog) {
  auto v = OpenFixture();
  const QString link = QString::fromStdString(dir.File("link.bin"));
  ASSERT_TRUE(QFile::link(fixture, link));
  // The log itself, through a link, and through /proc.
  for (const QString& target : {fixture, link, QStringLiteral("/proc/self/root") + fixture}) {
    SCOPED_TRACE(target.toStdString());
    ui.ExpectPicker("Save As", target)
        .ExpectBox(QStringLiteral("The file %1 could not be written.\nIt is the error log being viewed; "
                                  "choose another name.")
                       .arg(target));
    v->SaveButton()->click();
    QFile log(fixture);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray kept = log.readAll();
    EXPECT_TRUE(kept == QByteArray(reinterpret_cast<const char*>(Fixture().data()), 6 * 32));
  }
}

TEST_F(ErrorLogViewer, ResizingKeepsTheListAndButtonsInPlace) {
  auto v = OpenFixture();
  v->show();
  v->resize(600, 400);
  EXPECT_EQ(v->List()->geometry(), QRect(10, 10, 580, 300));
  EXPECT_EQ(v->SaveButton()->geometry().right() + 1, 295);
  EXPECT_EQ(v->CloseButton()->x(), 305);
  EXPECT_EQ(v->SaveButton()->y(), 340);
  EXPECT_EQ(v->CloseButton()->y(), 340);
  v->resize(100, 100);
  EXPECT_EQ(v->size(), QSize(250, 200));
}

// From the main window, with no library: the command asks the viewer, which
// picks the simulator's error log bundle from the logs folder.
TEST_F(ErrorLogViewer, OpensFromTheMainWindowWithoutALibrary) {
  ProfileSandbox sandbox;
  const Bytes bundle = support::SimLibraryLog(0x31, 241);
  const QString file = Write("B1 Bundle node ACC1.bin", bundle);
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  ASSERT_TRUE(app.InitInstance(false));
  int listed = -1;
  ui.ExpectDialog<ViewErrorLogRequest>([&](const ViewErrorLogRequest& r) -> std::optional<QString> {
      EXPECT_EQ(r.startFolder, app.Doc()->Settings().logsFolder);
      CMurPxDlgViewErrorLog viewer(ui, r, nullptr);
      if (!viewer.Open()) return std::nullopt;
      listed = viewer.List()->count();
      return viewer.FileName();
    })
      .ExpectPicker("Open", file);
  app.Frame()->RunCommand(kCmdViewErrorLog);
  EXPECT_EQ(listed, static_cast<int>(tovelog::ListLines(bundle.data(), bundle.size()).size()));
  EXPECT_GT(listed, 0);
  app.ExitInstance();
}

}  // namespace

// Windows that grow: the main window keeps the form whole at its least size
// and gives added room to the event list; the file pickers open large
// enough for their name, size and date columns and keep the size the
// engineer leaves them at.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include "AppTestSupport.h"
#include "app/MurPelixApp.h"
#include "app/MurPxLink.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxView.h"
#include "app/MurPxWidgetUi.h"

namespace {

TEST(MainWindow, GrowsWithTheEventListAndNeverCutsTheForm) {
  ProfileSandbox sandbox;
  ScriptedUi ui;
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  ASSERT_TRUE(app.InitInstance(false));
  CMurPxMainFrame* frame = app.Frame();
  frame->FitToForm();
  frame->show();
  QApplication::processEvents();

  // The form's size is the least; the window may grow and be maximized.
  const QSize least = frame->size();
  EXPECT_EQ(frame->minimumSize(), least);
  EXPECT_GT(frame->maximumWidth(), 4000);
  EXPECT_GT(frame->maximumHeight(), 4000);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(frame->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);

  QListWidget* events = frame->View()->EventList();
  auto* library = frame->View()->findChild<QGroupBox*>("groupLibrary");
  ASSERT_NE(library, nullptr);
  const QSize eventsAtLeast = events->size();
  const int groupHeight = library->height();

  // Room added goes to the event list; the groups keep their height.
  frame->resize(least + QSize(240, 300));
  QApplication::processEvents();
  EXPECT_EQ(events->height(), eventsAtLeast.height() + 300);
  EXPECT_EQ(events->width(), eventsAtLeast.width() + 240);
  EXPECT_EQ(library->height(), groupHeight);

  // Forced smaller, the window stays at the form's size with every button whole.
  frame->resize(400, 300);
  QApplication::processEvents();
  EXPECT_EQ(frame->size(), least);
  for (QPushButton* b : frame->View()->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(frame)) continue;
    const QRect inFrame(b->mapTo(frame, QPoint(0, 0)), b->size());
    EXPECT_TRUE(frame->rect().contains(inFrame)) << b->text().toStdString();
  }
  EXPECT_GE(events->height(), eventsAtLeast.height());
  frame->hide();
  app.ExitInstance();
}

/// What a picker looked like when it was shown; the picker is then resized
/// to resizeTo (when valid) and cancelled.
struct PickerSeen {
  bool shown = false;
  QSize size;
  QStringList columnsCut;
};

class NextPicker final : public QObject {
 public:
  explicit NextPicker(QSize resizeTo) : resizeTo_(resizeTo) { qApp->installEventFilter(this); }
  ~NextPicker() override { qApp->removeEventFilter(this); }
  PickerSeen seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* picker = qobject_cast<QFileDialog*>(watched);
    if (picker == nullptr || event->type() != QEvent::Show || seen.shown) return false;
    seen.shown = true;
    QPointer<QFileDialog> p(picker);
    QTimer::singleShot(0, this, [this, p] {
      if (p == nullptr) return;
      seen.size = p->size();
      // With PELIX_SCREENSHOT_DIR set, the picker is kept as a picture too.
      const QString shots = qEnvironmentVariable("PELIX_SCREENSHOT_DIR");
      if (!shots.isEmpty() && !resizeTo_.isValid()) p->grab().save(shots + "/file-picker.png");
      auto* view = p->findChild<QTreeView*>(QStringLiteral("treeView"));
      if (view == nullptr || !view->isVisible()) {
        seen.columnsCut << "no detail view";
      } else {
        QHeaderView* header = view->header();
        const int width = view->viewport()->width();
        for (int column = 0; column < header->count(); ++column) {
          const QString name = view->model()->headerData(column, Qt::Horizontal).toString();
          if (name == "Type") continue;  // the size and the date matter, the kind less
          if (header->isSectionHidden(column) ||
              header->sectionViewportPosition(column) + header->sectionSize(column) > width) {
            seen.columnsCut << name;
          }
        }
      }
      if (resizeTo_.isValid()) p->resize(resizeTo_);
      p->reject();
    });
    return false;
  }

 private:
  QSize resizeTo_;
};

TEST(FilePicker, OpensWithItsColumnsWholeAndKeepsTheSizeItWasLeftAt) {
  ProfileSandbox sandbox;
  for (const char* name : {"B1 Errorlog node ACC1.bin", "visit before the accessor swap Eventlog node OPC1.bin"}) {
    QFile f(sandbox.Path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("log");
  }
  CMurPxWidgetUi ui;
  {
    NextPicker next({1100, 700});
    EXPECT_EQ(ui.OpenFile("Open", sandbox.Path(), "unformatted log (*.bin)"), std::nullopt);
    ASSERT_TRUE(next.seen.shown);
    EXPECT_GE(next.seen.size.width(), kFilePickerSize.width());
    EXPECT_GE(next.seen.size.height(), kFilePickerSize.height());
    EXPECT_TRUE(next.seen.columnsCut.isEmpty()) << next.seen.columnsCut.join(", ").toStdString();
  }
  EXPECT_EQ(ProfileSandbox::Profile().value(kFilePickerSizeKey).toSize(), QSize(1100, 700));
  // The next picker, of any kind, opens at that size.
  {
    NextPicker next({});
    EXPECT_EQ(ui.OpenFiles("Select binary Event Log file.", sandbox.Path(), "unformatted log (*.bin)"),
              std::nullopt);
    ASSERT_TRUE(next.seen.shown);
    EXPECT_EQ(next.seen.size, QSize(1100, 700));
    EXPECT_TRUE(next.seen.columnsCut.isEmpty()) << next.seen.columnsCut.join(", ").toStdString();
  }
  {
    NextPicker next({});
    EXPECT_EQ(ui.PickFolder("Select the folder for collected logs", sandbox.Path()), std::nullopt);
    EXPECT_EQ(next.seen.size, QSize(1100, 700));
  }
}

}  // namespace

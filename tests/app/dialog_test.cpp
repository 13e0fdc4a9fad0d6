// The log-collection dialogs on their own: a request in, the widgets driven
// as the engineer would, the result out.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/dialogs/MurPxDlgBatchName.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"

namespace {

/// Frame devices with LTO drives (type 1, sub-type 5) at the given positions (1-based).
FrameDevices Drives(std::initializer_list<int> positions, uint8_t type = 1, uint16_t subtype = 5) {
  FrameDevices d{};
  for (int p : positions) d[static_cast<size_t>(p - 1)] = {type, subtype};
  return d;
}

std::vector<int> EnabledPositions(const CMurPxDlgSelectDriveLogs& dlg, int frame) {
  std::vector<int> on;
  for (int p = 0; p < 12; ++p) {
    if (dlg.Box(frame, p)->isEnabled()) on.push_back(p + 1);
  }
  return on;
}

TEST(SelectDrivesDialog, ReadsEachFrameOnceAndKeepsChecksPerFrame) {
  int reads = 0;
  SelectDrivesRequest r;
  r.frameCount = 3;
  r.known = {Drives({1, 2, 3}), std::nullopt, std::nullopt};
  r.readFrame = [&](int f) -> std::optional<FrameDevices> {
    ++reads;
    if (f == 2) return std::nullopt;  // unreadable
    return Drives({4});
  };
  CMurPxDlgSelectDriveLogs dlg(r, nullptr);
  EXPECT_EQ(dlg.Tabs()->count(), 3);
  EXPECT_EQ(dlg.Tabs()->tabText(1), "Frame 2");
  EXPECT_EQ(reads, 0);  // frame 1 was known
  EXPECT_EQ(EnabledPositions(dlg, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.Box(0, 1)->click();
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  dlg.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(EnabledPositions(dlg, 1), std::vector<int>{4});
  dlg.Box(1, 3)->click();
  dlg.Tabs()->setCurrentIndex(2);
  EXPECT_TRUE(EnabledPositions(dlg, 2).empty());
  dlg.Tabs()->setCurrentIndex(0);
  dlg.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(reads, 2);  // frame 2 once, frame 3 (unreadable) once so far
  EXPECT_EQ(dlg.Result(), (std::vector<DrivePick>{{0, 1}, {1, 3}}));
  dlg.Box(0, 1)->click();
  dlg.Box(1, 3)->click();
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
}

TEST(SelectDrivesDialog, SingleChoiceAndTheTypeFilter) {
  SelectDrivesRequest r;
  r.caption = "Select drive for change drive serial number";
  r.single = true;
  r.typeFilter = kQ811OrQ812;
  r.frameCount = 2;
  FrameDevices f1 = Drives({1}, 3, 0);           // a Q811
  f1[1] = {1, 5};                                  // a Q812 (LTO sub-type 5)
  f1[2] = {1, 2};                                  // an older LTO drive
  r.known = {f1, Drives({2}, 3, 0)};
  CMurPxDlgSelectDriveLogs dlg(r, nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Select drive for change drive serial number");
  EXPECT_EQ(EnabledPositions(dlg, 0), (std::vector<int>{1, 2}));
  dlg.Box(0, 0)->click();
  dlg.Box(0, 1)->click();
  EXPECT_EQ(dlg.Result(), (std::vector<DrivePick>{{0, 1}}));
  // Another frame's tab clears this frame's choice.
  dlg.Tabs()->setCurrentIndex(1);
  EXPECT_TRUE(dlg.Result().empty());
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.Box(1, 1)->click();
  EXPECT_EQ(dlg.Result(), (std::vector<DrivePick>{{1, 1}}));
}

SelectLogsRequest TwoCars() {
  SelectLogsRequest r;
  r.availableTitle = "Connected Shuttle Cars";
  r.noneChosenText = "Please select at least one Node to get Logs";
  for (uint8_t car : {0x22, 0x23}) {
    LogTreeNode n{car, QStringLiteral("Shuttle Frame %1").arg(car - 32, 2, 10, QLatin1Char('0')), {}};
    for (uint8_t t = 0; t < 3; ++t) n.logs.push_back({t, QStringLiteral("Log %1").arg(t)});
    r.available.push_back(n);
  }
  return r;
}

TEST(SelectLogsDialog, MovesNodesAndLogsBetweenTheTrees) {
  CMurPxDlgSelectLogs dlg(TwoCars(), nullptr);
  QStringList told;
  dlg.tell = [&](const QString& t) { told << t; };
  EXPECT_EQ(dlg.Available()->headerItem()->text(0), "Connected Shuttle Cars");

  // Nothing chosen: OK refuses.
  dlg.accept();
  EXPECT_EQ(told, QStringList{"Please select at least one Node to get Logs"});
  EXPECT_EQ(dlg.result(), QDialog::Rejected);

  // ">" on a log moves that log under its node; on a node, the node's rest.
  QTreeWidgetItem* car23 = dlg.Available()->topLevelItem(1);
  dlg.Available()->setCurrentItem(car23->child(2));
  dlg.AddButton()->click();
  dlg.Available()->setCurrentItem(dlg.Available()->topLevelItem(0));
  dlg.AddButton()->click();
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {0, 1, 2}}, {0x23, {2}}}));
  EXPECT_EQ(dlg.Available()->topLevelItemCount(), 1);

  // "<" brings a log back into its place; "<<" and ">>" move everything.
  dlg.Current()->setCurrentItem(dlg.Current()->topLevelItem(0)->child(1));
  dlg.RemoveButton()->click();
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {0, 2}}, {0x23, {2}}}));
  dlg.RemoveAllButton()->click();
  EXPECT_TRUE(dlg.Result().empty());
  told.clear();
  dlg.RemoveAllButton()->click();
  EXPECT_EQ(told, QStringList{"Error could not get Node Available to Add"});
  dlg.AddAllButton()->click();
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {0, 1, 2}}, {0x23, {0, 1, 2}}}));

  // ">" and "<" with nothing highlighted say so.
  told.clear();
  dlg.Current()->clearSelection();
  dlg.RemoveButton()->click();
  dlg.AddButton()->click();
  EXPECT_EQ(told, (QStringList{"Select a node first", "Select node to Add first"}));
}

/// Enter pressed on w as the keyboard delivers it (to the widget with focus).
void PressEnter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(w, &release);
}

TEST(SelectLogsDialog, EnterInEitherTreeMovesTheItemAndNeverStartsTheDownload) {
  CMurPxDlgSelectLogs dlg(TwoCars(), nullptr);
  QStringList told;
  dlg.tell = [&](const QString& t) { told << t; };
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QTreeWidget* left = dlg.Available();
  left->setFocus();
  left->setCurrentItem(left->topLevelItem(0)->child(1));

  // Enter moves the log across and keeps the keyboard on the next log, so
  // a selection is built key by key; the dialog stays open.
  PressEnter(left);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {1}}}));
  ASSERT_NE(left->currentItem(), nullptr);
  EXPECT_TRUE(left->currentItem()->isSelected());
  EXPECT_EQ(left->currentItem()->text(0), "Log 2");
  // After a node's last log the keyboard goes on to the next node; Enter
  // on a node moves all its logs, and the keyboard goes back to what is left.
  PressEnter(left);
  EXPECT_EQ(left->currentItem()->text(0), "Shuttle Frame 03");
  PressEnter(left);
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {1, 2}}, {0x23, {0, 1, 2}}}));
  EXPECT_EQ(left->currentItem()->text(0), "Log 0");
  EXPECT_TRUE(left->currentItem()->isSelected());

  // In "Current Logs" Enter moves back.
  QTreeWidget* right = dlg.Current();
  right->setFocus();
  right->setCurrentItem(right->topLevelItem(1));
  PressEnter(right);
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {1, 2}}}));
  EXPECT_TRUE(dlg.isVisible());

  // Enter on a focused move button presses that button, not "Get Logs".
  right->setCurrentItem(right->topLevelItem(0)->child(0));
  dlg.RemoveButton()->setFocus();
  PressEnter(dlg.RemoveButton());
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x22, {2}}}));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();

  // The download starts from "Get Logs" only.
  dlg.findChild<QPushButton*>("getLogsButton")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(SelectLogsDialog, SetChosenPutsAChoiceIntoCurrentLogs) {
  CMurPxDlgSelectLogs dlg(TwoCars(), nullptr);
  dlg.SetChosen({{0x23, {1, 0}}, {0x99, {1}}});
  EXPECT_EQ(dlg.Result(), (std::vector<LogChoice>{{0x23, {0, 1}}}));
}

TEST(SerialEntryDialog, RefusesAnInvalidEntryAndKeepsItsLimit) {
  SerialNumberRequest r;
  r.serial = "785432199";
  CMurPxDlgEnterSerial dlg(r, nullptr);
  QStringList told;
  dlg.tell = [&](const QString& t) { told << t; };
  EXPECT_EQ(dlg.SerialEdit()->text(), "7854321");
  EXPECT_EQ(dlg.SerialEdit()->maxLength(), 7);
  dlg.SerialEdit()->setText("0000000");
  dlg.accept();
  EXPECT_EQ(told, QStringList{"Invalid serial number - please enter a valid serial number."});
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  dlg.SerialEdit()->setText("78A4321");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Result(), "78A4321");
}

TEST(DialogConventions, InputsHaveBuddyLabelsWithMnemonics) {
  CMurPxDlgBatchName batch(BatchNameRequest{"visit"}, nullptr);
  CMurPxDlgEnterSerial serial(SerialNumberRequest{}, nullptr);
  CMurPxDlgSelectLogs logs(TwoCars(), nullptr);
  for (QDialog* d : std::initializer_list<QDialog*>{&batch, &serial, &logs}) {
    int inputs = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
      if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QTreeWidget*>(w)) continue;
      ++inputs;
      const QLabel* buddy = nullptr;
      for (QLabel* l : d->findChildren<QLabel*>()) {
        if (l->buddy() == w) buddy = l;
      }
      ASSERT_NE(buddy, nullptr) << d->windowTitle().toStdString() << " " << w->objectName().toStdString();
      EXPECT_TRUE(buddy->text().contains('&')) << buddy->text().toStdString();
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_GT(inputs, 0) << d->windowTitle().toStdString();
  }
  EXPECT_EQ(batch.windowTitle(), "Enter Log Batch Name");
  EXPECT_EQ(batch.Result(), "visit");
}

}  // namespace

// Every dialog of the tool, as the GUI shows it, checked for what a keyboard
// user and a screen reader meet: Tab walks the inputs in the order they are
// seen (top to bottom, left to right) and comes back round without a trap,
// no Alt letter is used twice, and every visible text can be read from the
// accessibility interface (as a name or a description). Each registered
// dialog is asked through the widget UI with a typical request, every tab
// page included; the dialogs made elsewhere are built directly.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "app/MurPxMaintenanceRequests.h"
#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgAbout.h"
#include "app/dialogs/MurPxDlgHelpTopics.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "app/dialogs/MurPxDlgMemoryValidationCorrection.h"
#include "app/dialogs/MurPxDlgViewErrorLog.h"

namespace {

// Builds the label that the problem messages use for a widget. It tries the accessible name, then
// a button's text, then the object name, and finally the class name, so the result is never empty.
QString NameOf(const QWidget* w) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) return b->text();
  if (!w->objectName().isEmpty()) return w->objectName();
  return QString::fromLatin1(w->metaObject()->className());
}

/// Shown text without mnemonic marks, markup or line breaks.
QString Plain(QString text) {
  // Rich text is turned into plain text first, so tags and entities never count as shown words.
  if (Qt::mightBeRichText(text)) text = QTextDocumentFragment::fromHtml(text).toPlainText();
  // A doubled "&&" is a literal ampersand. It is parked as \x01 so that removing the single
  // mnemonic marks leaves it intact, and then it is restored. For example, "Save && &Quit" becomes
  // "Save & Quit".
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QChar(1), QLatin1Char('&'));
  // simplified() folds line breaks and runs of spaces into single spaces, so a wrapped label still
  // matches a one-line accessible name.
  return text.simplified();
}

/// The child of ancestor that holds w (or w itself).
const QWidget* ChildHolding(const QWidget* ancestor, const QWidget* w) {
  while (w != nullptr && w->parentWidget() != ancestor) w = w->parentWidget();
  // If w's parent is already ancestor, w itself is returned. If w is not under ancestor at all,
  // the walk runs off the top and the result is nullptr.
  return w;
}

/// Whether b comes after a when reading the dialog: compared where their
/// branches part, b's branch lies below a's, or beside it to the right.
bool ComesAfter(const QWidget* a, const QWidget* b) {
  // Climbs from b to the first widget that is a or holds a. That widget is the lowest widget
  // containing both, where their branches part.
  const QWidget* common = b;
  while (common != nullptr && !(common == a || common->isAncestorOf(a))) common = common->parentWidget();
  // When one widget holds the other, such as a group box and an input inside it, the pair counts
  // as in order.
  if (common == nullptr || common == a || common == b) return true;  // one holds the other
  // Geometry is relative to the parent, so only the two children of the common widget share a
  // coordinate system and can be compared.
  const QRect ra = ChildHolding(common, a)->geometry();
  const QRect rb = ChildHolding(common, b)->geometry();
  // Lets neighbouring widgets overlap by up to 4 pixels without breaking the order, as layout
  // spacing can produce.
  constexpr int kSlack = 4;
  // b starts on a later row. For example, with ra.top 10 and height 20, any rb.top of 26 or more
  // counts as below.
  if (rb.top() >= ra.top() + ra.height() - kSlack) return true;
  // The two rectangles share some vertical span, so they sit on one row. Only then does
  // left-to-right decide the order.
  const bool sameRow = rb.top() < ra.top() + ra.height() && ra.top() < rb.top() + rb.height();
  return sameRow && rb.left() >= ra.left() + ra.width() - kSlack;
}

// sendEvent delivers the key synchronously. The focus has therefore already moved when this
// returns, and the caller can read focusWidget() straight away.
void Tab(QWidget* to) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(to, &release);
}

/// Presses Tab until the focus comes back to where it started: the order is
/// a cycle, and going round it steps back (from the last input to the
/// first) exactly once when it follows the reading order.
QStringList FocusProblems(QDialog& d) {
  // Focus only moves inside the active window. The dialog is activated, and pending events are
  // processed so that its initial focus is set.
  QApplication::setActiveWindow(&d);
  QApplication::processEvents();
  // If nothing in the dialog holds the focus yet, one Tab gives it to the first input in the
  // chain.
  if (QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() != &d) Tab(&d);
  QWidget* start = QApplication::focusWidget();
  if (start == nullptr || start->window() != &d) return {"nothing takes the keyboard focus"};
  std::vector<QWidget*> cycle{start};
  // The cap of 200 steps bounds the walk for dialogs with a very long chain.
  for (int step = 0; step < 200; ++step) {
    Tab(QApplication::focusWidget());
    QWidget* now = QApplication::focusWidget();
    // Reaching the start again closes the cycle. Every input met on the way is in cycle, in Tab
    // order.
    if (now == start) break;
    if (now == nullptr || now->window() != &d) return {"Tab leaves the dialog after " + NameOf(cycle.back())};
    // Focus staying on the same widget after Tab means that widget swallows the key, for example
    // an editor that inserts tabs.
    if (now == cycle.back()) return {"Tab is kept by " + NameOf(now)};
    // Meeting an input seen before, other than start, means the chain loops through a subset and
    // start is never reached again.
    if (std::find(cycle.begin(), cycle.end(), now) != cycle.end()) {
      return {"Tab goes round without coming back to " + NameOf(start)};
    }
    cycle.push_back(now);
  }
  // Counts the steps whose next input does not come after the current one, including the wrap from
  // the last input back to the first. For a column A, B, C the steps A→B and B→C are forward and
  // C→A is back, giving exactly 1.
  int backSteps = 0;
  for (size_t i = 0; i < cycle.size(); ++i) {
    if (!ComesAfter(cycle[i], cycle[(i + 1) % cycle.size()])) ++backSteps;
  }
  // A single-input cycle, or one with at most one back step (the wrap), follows the reading order.
  if (cycle.size() < 2 || backSteps <= 1) return {};
  QStringList names;
  for (QWidget* w : cycle) names << NameOf(w);
  return {"Tab order is not the reading order: " + names.join(" -> ")};
}

/// Alt letters of the visible labels, buttons, group boxes and tabs, each
/// of which must lead to one place only.
QStringList MnemonicProblems(QDialog& d) {
  // Maps each Alt key, in its text form, to every owner that claims it. A key with two or more
  // owners is a clash.
  std::map<QString, QStringList> owners;
  auto add = [&owners](const QString& text, const QString& owner) {
    // QKeySequence::mnemonic gives Alt plus the letter after a single "&", and an empty sequence
    // when the text has none.
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) owners[key.toString()] << owner;
  };
  for (QWidget* w : d.findChildren<QWidget*>()) {
    // isVisibleTo judges visibility relative to the dialog, so widgets on hidden tab pages are
    // left out until their page is shown.
    if (!w->isVisibleTo(&d)) continue;
    // A label's mnemonic only acts when it has a buddy to send the focus to, so labels without one
    // are ignored.
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() != nullptr) add(l->text(), Plain(l->text()));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // A button whose text carries a "&" letter already gets that key as its shortcut, which
      // add() records below. The explicit shortcut is only recorded on its own when the text has
      // no mnemonic, so the same key is not counted twice for one button.
      if (QKeySequence::mnemonic(b->text()).isEmpty() && !b->shortcut().isEmpty()) {
        owners[b->shortcut().toString()] << NameOf(b);
      }
      add(b->text(), Plain(b->text()));
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title(), Plain(g->title()));
    if (auto* t = qobject_cast<QTabBar*>(w)) {
      // Every tab title counts, not just the current one, because each Alt letter switches to its
      // page.
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i), Plain(t->tabText(i)));
    }
  }
  QStringList problems;
  for (const auto& [key, who] : owners) {
    if (who.size() > 1) problems << key + " is used by " + who.join(", ");
  }
  return problems;
}

/// Every visible text a user can read is there for a screen reader too.
QStringList AccessibleTextProblems(QDialog& d) {
  QStringList problems;
  // Texts with no letter or digit, such as the "<" and ">>" arrow buttons, are skipped.
  auto check = [&problems](QWidget* w, const QString& shown) {
    const QString text = Plain(shown);
    if (text.isEmpty() || !text.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]")))) return;
    // With no accessible interface the heard text stays empty, so any readable text is reported as
    // a problem.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    // Name and description are joined by a newline. The shown text has been simplified and holds
    // no newline, so it must match inside one of the two, never across both.
    const QString heard = iface == nullptr ? QString()
                                           : Plain(iface->text(QAccessible::Name)) + "\n" +
                                                 Plain(iface->text(QAccessible::Description));
    if (!heard.contains(text)) problems << "\"" + text + "\" is heard as \"" + heard.simplified() + "\"";
  };
  for (QWidget* w : d.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&d)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) check(l, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) check(g, g->title());
  }
  return problems;
}

/// All three checks on the dialog as shown, then on every other page of
/// each tab widget.
QStringList Problems(QDialog& d) {
  // The page that is current on entry is checked first, in the same pass as the rest of the
  // dialog.
  QStringList all = FocusProblems(d) + MnemonicProblems(d) + AccessibleTextProblems(d);
  for (QTabWidget* tabs : d.findChildren<QTabWidget*>()) {
    if (!tabs->isVisibleTo(&d)) continue;
    for (int i = 0; i < tabs->count(); ++i) {
      // The page that was current on entry has already been checked.
      if (i == tabs->currentIndex()) continue;
      // Showing a page makes its widgets visible to the dialog. The events are processed so that
      // their geometry and the focus chain are settled before the checks run.
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      for (const QString& p : FocusProblems(d) + MnemonicProblems(d) + AccessibleTextProblems(d)) {
        // Each problem is prefixed with its page's title, so a failure names the tab it was found
        // on.
        all << "[" + tabs->tabText(i) + "] " + p;
      }
    }
  }
  return all;
}

/// Checks the next dialog that is shown (once its modal loop runs), then
/// closes it with Cancel.
class NextDialog final : public QObject {
 public:
  // The filter is installed on the application, so it sees the Show event of a dialog created deep
  // inside ui.Ask. It is removed again on destruction.
  NextDialog() { qApp->installEventFilter(this); }
  ~NextDialog() override { qApp->removeEventFilter(this); }
  // Only the first dialog shown is checked. Any later Show event is ignored.
  bool seen = false;
  QString title;
  QStringList problems;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* d = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && d != nullptr && d->isWindow() && !seen) {
      seen = true;
      // QPointer becomes null if the dialog is deleted before the timer fires, which the callback
      // tests first.
      QPointer<QDialog> shown(d);
      // A zero timeout runs once an event loop spins, which is the dialog's own modal loop. The
      // dialog is then on screen with its layout done when Problems runs.
      QTimer::singleShot(0, this, [this, shown] {
        if (shown == nullptr) return;
        title = shown->windowTitle();
        problems = Problems(*shown);
        // reject() ends the modal loop, so ui.Ask returns and the caller can read the results.
        shown->reject();
      });
    }
    // Events are only observed, never consumed.
    return false;
  }
};

/// Asks one request through the widget UI and reports the dialog's problems.
template <class R>
QStringList AskAndCheck(CMurPxWidgetUi& ui, const R& request) {
  // The watcher lives just for this one request, so a later request's dialog is not caught by it.
  NextDialog next;
  ui.Ask(request);
  if (!next.seen) return {QStringLiteral("no dialog was shown")};
  return next.problems;
}

// Used for dialogs that are not asked through the UI. The dialog is shown non-modally, and events
// are processed so that it has geometry and focus before checking. It is hidden again afterwards.
QStringList ShowAndCheck(QDialog& d) {
  d.show();
  QApplication::processEvents();
  QStringList p = Problems(d);
  d.hide();
  return p;
}

// Positions are 1-based: position p fills element p-1 with device {1, 5}. An empty list leaves
// every element at its default value.
FrameDevices Drives(std::initializer_list<int> positions) {
  FrameDevices f{};
  for (int p : positions) f[static_cast<size_t>(p - 1)] = {1, 5};
  return f;
}

NvramHeaderView Header() {
  return {"/logs/B1 NVRAM.bin", "7854321", "Q470 SIMULATED LIBRARY", "A120", "2026/12/14 10:20:30",
          "before the accessor swap"};
}

// type is the request type, matched against the UI's registered dialogs. name appears in the trace
// of a failing case.
struct Case {
  std::type_index type;
  const char* name;
  std::function<QStringList(CMurPxWidgetUi&)> check;
};

// The request is captured by value, so each case keeps its own copy after Cases() returns.
template <class R>
Case Ask(const char* name, R request) {
  return {std::type_index(typeid(R)), name,
          [request](CMurPxWidgetUi& ui) { return AskAndCheck(ui, request); }};
}

std::vector<Case> Cases() {
  CommPropertiesRequest comm{ToolSettings::Defaults(), {"/dev/ttyS0", "/dev/ttyUSB0"}, {}};

  SelectDrivesRequest drives;
  drives.frameCount = 3;
  // One state per frame. Frames 1 and 3 are given, frame 3 with no devices. Frame 2 is unknown, so
  // readFrame supplies it.
  drives.known = {Drives({1, 2, 5}), std::nullopt, Drives({})};
  drives.readFrame = [](int) { return std::optional<FrameDevices>(Drives({3})); };
  // A copy of the same frames, with single choice and its own caption.
  SelectDrivesRequest oneDrive = drives;
  oneDrive.single = true;
  oneDrive.caption = "Select drive for purge drive flash dump";

  SelectLogsRequest logs;
  logs.availableTitle = "Available Nodes";
  logs.noneChosenText = "Please select at least one Node to Get Logs";
  logs.available = {{0x31, "ACC1", {{1, "Error Log"}, {2, "Event Log"}}}, {0x21, "OPC1", {{1, "Error Log"}}}};
  logs.fromHecHecQ = [] { return std::optional<std::vector<LogChoice>>(); };
  // The same nodes under another title, and with no fromHecHecQ callback.
  SelectLogsRequest cars = logs;
  cars.availableTitle = "Connected Shuttle Cars";
  cars.fromHecHecQ = nullptr;

  SelectCodeLoadDrivesRequest codeLoad;
  codeLoad.offerAll = true;
  codeLoad.frameCount = 2;
  codeLoad.known = {Drives({1, 2}), std::nullopt};
  codeLoad.readFrame = [](int) { return std::optional<FrameDevices>(Drives({4})); };
  // The same frames as the drive case, asked for control ports.
  SelectCodeLoadDrivesRequest ports = codeLoad;
  ports.kind = tovreq::DeviceKind::ControlPort;

  CallHomeConfigRequest callHome;
  callHome.rules.frameCount = 3;
  callHome.rules.caps.mccPresent = {true, true, true};
  callHome.rules.caps.ethernet = {true, false, true};

  SettingDialogRequest checks;
  checks.caption = "Enable KIRT";
  checks.lines = {"Enable/Disable KIRT feature"};
  checks.options = {{"Enabled", "", true}};
  checks.currentLabel = "Current status is:";
  checks.currentValue = "Enabled";
  SettingDialogRequest inventory;
  inventory.caption = "Inventory Checksum";
  inventory.options = {{"Inventory Checksum", "", true}, {"Inventory Auto Correct", "", false}};
  SettingDialogRequest choice;
  choice.caption = "Library Serial Number Length";
  choice.options = {{"5 characters", "", false}, {"7 characters", "", true}};
  choice.exclusive = true;
  choice.acceptText = "Submit";
  SettingDialogRequest button;
  button.caption = "Accessor Gain Setting";
  button.lines = {"The library is currently using the default gain setting."};
  button.acceptText = "Enable New Accessor Gain Setting";

  NvramRestoreRequest restore{Header(), "7854399",
                              "The serial number of the library is different from the one in the file."};
  NvramRestoreRequest cleanRestore{Header(), "7854321", ""};

  WwnnResetRequest wwnn;
  wwnn.options = {"Recalculate WWNN using the current library algorithm",
                  "Recalculate WWNN using the new correct algorithm",
                  "Recalculate WWNN using the old algorithm A ", "Recalculate WWNN using the old algorithm B "};
  wwnn.names = {"", "WWNN: 500E09E000012300 ", "WWNN: 500E09E000012400 ", "WWNN: 500E09E000012500 "};
  WarningRequest warning;
  warning.lines = {"This procedure resets the world-wide node names.", "Are you sure you want to reset the WWNNs ?"};
  NodeChoiceRequest node;
  node.nodes = {{0x31, "ACC1"}, {0x21, "OPC1"}};

  ClearEsDataRequest esData;
  esData.resetEsData = [] { return true; };
  IoFullTestRequest io;
  io.stations = {"Frame 1 Upper IO Station LTO", "Frame 1 Lower IO Station LTO"};
  io.accessors = 2;
  io.problem = [](int) { return QString(); };
  SelectHdFrameRequest hd;
  hd.frames = {{3, "VA9"}, {5, "VC9"}};

  DecodedEntryRequest entry;
  entry.line = "0001 2026/12/14 10:20:30 ACC1 A5 2512";
  DecodedEntryRequest entryWithTrailer = entry;
  entryWithTrailer.trailer = "0002 trailer";

  return {
      Ask("Comm Properties", comm),
      Ask("Batch name", BatchNameRequest{"visit"}),
      Ask("Drives for log dumps", drives),
      Ask("One drive", oneDrive),
      Ask("Library logs", logs),
      Ask("Shuttle-car logs", cars),
      Ask("Serial number", SerialNumberRequest{"Enter Serial Number", 7, "7854321"}),
      Ask("Remote service", callHome),
      Ask("Setting with a check box", checks),
      Ask("Setting with two check boxes", inventory),
      Ask("Setting with a choice", choice),
      Ask("Setting that is a button", button),
      Ask("Drive VPD", DriveVpdRequest{}),
      Ask("WWNN reset", wwnn),
      Ask("Warning", warning),
      Ask("Node choice", node),
      Ask("Text report", TextReportRequest{"Node Card Type Check", "All node cards are enhanced node cards"}),
      Ask("Code load drives", codeLoad),
      Ask("Code load ports", ports),
      Ask("Shuttle frame", SelectShuttleFrameRequest{{0x22, 0x60}}),
      Ask("NVRAM backup", NvramBackupRequest{Header()}),
      Ask("NVRAM restore with a warning", restore),
      Ask("NVRAM restore", cleanRestore),
      Ask("HEC_HECQ", HecHecQRequest{}),
      Ask("CAN analysis", AnalyzeCanRequest{}),
      Ask("Active nodes", SelectActiveNodesRequest{{0x11, 0x21, 0x31, 0x41}}),
      Ask("Clear ESData", esData),
      Ask("Clear frame drive data", ClearFrameDriveDataRequest{{"Frame 1 KB1", "Frame 2 RA1"}}),
      Ask("Slot states", SlotStateRequest{}),
      Ask("HD frame", hd),
      Ask("Frame check report", FrameCheckReportRequest{"Vx9 Frame Post-installation Check",
                                                        {"", "Frame 1:  KB1   - Skip"}}),
      Ask("IO Full Test", io),
      Ask("Decoded entry", entry),
      Ask("Decoded entry with trailer", entryWithTrailer),
      // These two ask their own questions through the UI they are given;
      // they are built directly, with a UI that answers nothing.
      {std::type_index(typeid(ViewErrorLogRequest)), "Error-log viewer",
       [](CMurPxWidgetUi&) {
         ScriptedUi quiet;
         // The dialog gets the quiet UI rather than the shared one, so any question it asks
         // returns without a dialog.
         CMurPxDlgViewErrorLog d(quiet, ViewErrorLogRequest{}, nullptr);
         return ShowAndCheck(d);
       }},
      {std::type_index(typeid(MemoryValidationRequest)), "Memory validation",
       [](CMurPxWidgetUi&) {
         ScriptedUi quiet;
         MemoryValidationRequest r;
         r.sources = {{"ACC_1", 0x31}, {"OPC_1", 0x21}};
         r.codeLevel = "A120";
         CMurPxDlgMemoryValidationCorrection d(quiet, r, nullptr);
         return ShowAndCheck(d);
       }},
  };
}

TEST(EveryDialog, TabFollowsTheReadingOrderMnemonicsAreUniqueAndTextsAreHeard) {
  // One UI serves every case. covered collects each case's request type, including the two built
  // directly.
  CMurPxWidgetUi ui;
  std::set<std::type_index> covered;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    covered.insert(c.type);
    // Each check either asks its request through ui or builds its dialog itself. It returns the
    // found problems, each as one line.
    const QStringList problems = c.check(ui);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
  }
  // A dialog added to the registry needs a case here.
  for (const std::type_index& t : ui.RegisteredDialogs()) {
    // Every registered dialog type must appear exactly once in covered.
    EXPECT_TRUE(covered.count(t) == 1) << "no case for the dialog of " << t.name();
  }
}

/// The shell's own dialogs, made by the main window.
class StillJob final : public CMurPxProgressOwner {
 public:
  // The owner reports a fixed look and ignores both the show and the cancel callbacks, so the
  // progress dialog stays still while it is checked.
  Look ProgressLook() const override { return {true, true, true, "Retrieving Frame VPD ...", "Get VPD"}; }
  void OnProgressShown(CMurPxProgressDisplay&) override {}
  void OnCancelPressed() override {}
};

TEST(EveryDialog, TheShellsOwnDialogsToo) {
  CMurPxDlgAbout about(nullptr);
  // The streamed message is only evaluated when the expectation fails, so the dialog is shown and
  // checked a second time just to print its problems.
  EXPECT_TRUE(ShowAndCheck(about).isEmpty()) << ShowAndCheck(about).join("\n").toStdString();
  CMurPxDlgHelpTopics help(nullptr);
  EXPECT_TRUE(ShowAndCheck(help).isEmpty()) << ShowAndCheck(help).join("\n").toStdString();
  StillJob job;
  CMurPxDlgJobProgress progress(job, nullptr);
  EXPECT_TRUE(ShowAndCheck(progress).isEmpty()) << ShowAndCheck(progress).join("\n").toStdString();
}

}  // namespace

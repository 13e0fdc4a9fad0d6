/*
 * Builds the main window around the document's form. It draws the program icon, creates the four
 * menus and keeps each menu action in a map keyed by command id. Every action, view button and
 * quit request goes through RunCommand, which handles the port, dialog and exit commands itself
 * and hands any other id to the command catalogue. Enabled states are re-read from the catalogue
 * when a menu opens, after each command and on document updates. The constructor registers the
 * frame as a view and title callback, and the destructor removes both. ShowAndConnect sizes,
 * centres and shows the window before setting up the connection.
 */
#include "app/MurPxMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "app/MurPxWidgetUi.h"
#include "app/MurPxView.h"
#include "app/dialogs/MurPxDlgAbout.h"
#include "app/dialogs/MurPxDlgHelpTopics.h"

namespace {

// Every coordinate is a fraction of size, so one drawing serves all icon sizes; the pen width is
// at least 1: for size 16, 16/24 is about 0.67, so 1.0 is used, while size 48 gives 2.
QPixmap DrawCartridge(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const QRectF body(s * 0.08, s * 0.16, s * 0.84, s * 0.68);
  p.setPen(QPen(QColor(20, 40, 70), qMax(1.0, s / 24)));
  p.setBrush(QColor(40, 90, 160));
  p.drawRoundedRect(body, s * 0.08, s * 0.08);
  // The label and the reel window.
  p.setBrush(QColor(240, 240, 230));
  p.drawRect(QRectF(s * 0.18, s * 0.24, s * 0.64, s * 0.18));
  p.setBrush(QColor(25, 25, 25));
  p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.15, s * 0.15);
  p.setBrush(QColor(200, 200, 200));
  // The hub is drawn after the dark reel, with the same centre, so it stays visible on top.
  p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.05, s * 0.05);
  return pm;
}

}  // namespace

QIcon PelixIcon() {
  // The lambda runs once, on the first call, and the same icon is returned afterwards; with six
  // sizes, QIcon can choose a close one for each use.
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128}) i.addPixmap(DrawCartridge(size));
    return i;
  }();
  return icon;
}

CMurPxMainFrame::CMurPxMainFrame(CMurPxDoc& doc, QWidget* parent)
    : QMainWindow(parent), doc_(doc), catalogue_(doc) {
  setObjectName(QStringLiteral("pelixMainFrame"));
  setWindowIcon(PelixIcon());
  // Caption, system menu, minimize and maximize boxes and a sizing border:
  // the form's size is the least, and a larger window gives the event list
  // the room.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

  commandsMenu_ = menuBar()->addMenu(QStringLiteral("&Commands"));
  commandsMenu_->setObjectName(QStringLiteral("menuCommands"));
  // Each catalogue entry becomes an action whose triggered signal runs its id.
  for (const CommandInfo& c : CommandsMenu()) AddAction(commandsMenu_, c.id, QString::fromLatin1(c.text));

  QMenu* port = menuBar()->addMenu(QStringLiteral("Comm &Port"));
  port->setObjectName(QStringLiteral("menuCommPort"));
  AddAction(port, kCmdOpenCommPort, QStringLiteral("&Open Comm Port"));
  AddAction(port, kCmdCloseCommPort, QStringLiteral("&Close Comm Port"));
  port->addSeparator();
  AddAction(port, kCmdCommProperties, QStringLiteral("Comm &Properties..."));

  QMenu* setUp = menuBar()->addMenu(QStringLiteral("&Set Up"));
  setUp->setObjectName(QStringLiteral("menuSetUp"));
  AddAction(setUp, kCmdEnableServiceCommands, QStringLiteral("&Enable Servie Commands"));
  AddAction(setUp, kCmdLogFileLocation, QStringLiteral("&Log File Location..."));

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("menuHelp"));
  // AddAction returns the action, so the standard help-contents key can be attached here.
  AddAction(help, kCmdHelpTopics, QStringLiteral("&Help Topics"))->setShortcut(QKeySequence::HelpContents);
  help->addSeparator();
  AddAction(help, kCmdAbout, QStringLiteral("&About"));

  for (QMenu* m : {commandsMenu_, port, setUp, help}) {
    // States are refreshed just before any menu opens, so each item reflects the catalogue at that
    // moment.
    connect(m, &QMenu::aboutToShow, this, &CMurPxMainFrame::UpdateCommandStates);
  }

  view_ = new CMurPxView(doc_, this);
  setCentralWidget(view_);
  connect(view_, &CMurPxView::commandRequested, this, &CMurPxMainFrame::RunCommand);
  // A quit from the view becomes kCmdExit, so it meets the same running-job check as the menu
  // command.
  connect(view_, &CMurPxView::quitRequested, this, [this] { RunCommand(kCmdExit); });

  // The destructor clears this callback, so the document does not call into a destroyed frame.
  doc_.onTitleChanged = [this](const QString& t) { SetTitle(t); };
  doc_.AddView(this);
  SetTitle(doc_.Title());
  UpdateCommandStates();
}

CMurPxMainFrame::~CMurPxMainFrame() {
  doc_.RemoveView(this);
  doc_.onTitleChanged = nullptr;
}

// If an id is added twice, actions_ keeps only the last action, but the earlier one stays in its
// menu and still runs the command.
QAction* CMurPxMainFrame::AddAction(QMenu* menu, int id, const QString& text) {
  QAction* a = menu->addAction(text);
  a->setObjectName(QStringLiteral("action%1").arg(id));
  a->setData(id);
  connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
  actions_[id] = a;
  return a;
}

QAction* CMurPxMainFrame::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMurPxMainFrame::SetTitle(const QString& docTitle) {
  setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(kPelixTitle), docTitle));
}

void CMurPxMainFrame::UpdateCommandStates() {
  // Every registered id is asked of the catalogue, including the ones RunCommand handles itself.
  for (auto& [id, action] : actions_) action->setEnabled(catalogue_.IsCommandEnabled(id));
}

void CMurPxMainFrame::OnUpdate(int hint) {
  // New-message hints leave the action states as they are; every other hint refreshes them.
  if (hint != HintNewMessages) UpdateCommandStates();
}

void CMurPxMainFrame::RunCommand(int id) {
  // While a job runs, every command is dropped, exit included, and states are not refreshed.
  if (doc_.JobRunning()) return;
  switch (id) {
    case kCmdOpenCommPort:
      // The open state is checked first, so repeating open or close does nothing.
      if (!doc_.IsPortOpen()) doc_.OpenPort();
      break;
    case kCmdCloseCommPort:
      if (doc_.IsPortOpen()) doc_.ClosePort();
      break;
    case kCmdCommProperties: doc_.CommProperties(); break;
    case kCmdLogFileLocation: doc_.PickLogsFolder(); break;
    case kCmdEnableServiceCommands: break;
    case kCmdHelpTopics: {
      CMurPxDlgHelpTopics dlg(this);
      dlg.exec();
      break;
    }
    case kCmdAbout: {
      CMurPxDlgAbout dlg(this);
      dlg.exec();
      break;
    }
    // close() passes through closeEvent, which can still refuse.
    case kCmdExit: close(); break;
    default: catalogue_.Execute(id); break;
  }
  // A command may change the port or job state, so states are re-read after each one.
  UpdateCommandStates();
}

void CMurPxMainFrame::FitToForm() {
  view_->adjustSize();
  // The view's hint is widened to at least 760x500: a hint of 700x520 becomes 760x520. The frame
  // then fits around it, menu bar included, and that size becomes its minimum.
  const QSize client = view_->sizeHint().expandedTo(QSize(760, 500));
  view_->setMinimumSize(client);
  adjustSize();
  setMinimumSize(sizeHint());
  resize(sizeHint());
}

void CMurPxMainFrame::ShowAndConnect() {
  FitToForm();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centred in the primary screen's available area, leaving out taskbars; with no primary
    // screen, the position is left to the window system.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // The zero timer queues the connection setup until after show() returns and the event loop runs,
  // so the window appears before setup starts.
  QTimer::singleShot(0, this, [this] { doc_.ConnectionSetUp(); });
}

void CMurPxMainFrame::closeEvent(QCloseEvent* event) {
  // A job's dialog is modal; the window manager's close button may still
  // reach the frame, and the job must finish first.
  if (doc_.JobRunning()) {
    event->ignore();
    return;
  }
  // closing_ makes closed() fire only once, even if further close events arrive.
  if (!closing_) {
    closing_ = true;
    emit closed();
  }
  event->accept();
}

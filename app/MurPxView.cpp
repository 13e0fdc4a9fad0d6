/*
 * Builds the main form, turns button clicks into commandRequested or quitRequested, and follows
 * the document's update hints. The constructor fills buttons_ by control id and working_ with the
 * buttons that connection state switches together, then registers with the document; the
 * destructor unregisters. OnUpdate switches working_ on or off, appends the document's pending
 * messages to the event list, and refreshes the shuttle tips on every hint except new messages.
 */
#include "app/MurPxView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MurPxCommands.h"

namespace {
// Buttons of one group share a mnemonic: Alt+L moves between the Load Code
// buttons, Alt+G between the Get Logs buttons.
const QString kLoadCode = QStringLiteral("&Load Code");
const QString kGetLogs = QStringLiteral("&Get Logs");
}  // namespace

CMurPxView::CMurPxView(CMurPxDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  setObjectName(QStringLiteral("pelixView"));
  // Every button goes through makeButton, so it gets an objectName from its id, is stored in
  // buttons_, and reports its id when clicked. autoDefault is off, so Enter in the form presses
  // none of them.
  auto makeButton = [this](int id, const QString& text, QWidget* owner) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    buttons_[id] = b;
    connect(b, &QPushButton::clicked, this, [this, id] {
      if (id == kBtnQuit) {
        emit quitRequested();
      } else {
        emit commandRequested(id);
      }
    });
    return b;
  };

  struct Group {
    const char* title;
    int loadId;
    int logsId;
  };
  const Group groups[] = {{"Library", kBtnLibraryLoadCode, kBtnLibraryGetLogs},
                          {"Drive", kBtnDriveLoadCode, kBtnDriveGetLogs},
                          {"Control Port", kBtnControlPortLoadCode, kBtnControlPortGetLogs},
                          {"Shuttle Car", kBtnShuttleLoadCode, kBtnShuttleGetLogs}};
  auto* groupRow = new QHBoxLayout;
  for (const Group& g : groups) {
    auto* box = new QGroupBox(QString::fromLatin1(g.title), this);
    // The object name drops the spaces, so "Control Port" gives groupControlPort.
    box->setObjectName(QStringLiteral("group%1").arg(QString::fromLatin1(g.title).remove(' ')));
    auto* v = new QVBoxLayout(box);
    v->addWidget(makeButton(g.loadId, kLoadCode, box));
    v->addWidget(makeButton(g.logsId, kGetLogs, box));
    groupRow->addWidget(box);
  }

  auto* remote = makeButton(kBtnRemoteService, QStringLiteral("Configure &Remote Service"), this);
  auto* remoteRow = new QHBoxLayout;
  remoteRow->addWidget(remote);
  remoteRow->addStretch(1);

  auto* eventBox = new QGroupBox(QStringLiteral("Event List"), this);
  events_ = new QListWidget(eventBox);
  events_->setObjectName(QStringLiteral("eventList"));
  events_->setSelectionMode(QAbstractItemView::SingleSelection);
  events_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The event list uses a fixed-width font; the TypeWriter hint steers font matching when no
  // family named Monospace exists.
  QFont mono = events_->font();
  mono.setStyleHint(QFont::TypeWriter);
  mono.setFamily(QStringLiteral("Monospace"));
  events_->setFont(mono);
  auto* ev = new QVBoxLayout(eventBox);
  ev->addWidget(events_);

  auto* quit = makeButton(kBtnQuit, QStringLiteral("&Quit"), this);
  auto* quitRow = new QHBoxLayout;
  quitRow->addStretch(1);
  quitRow->addWidget(quit);

  auto* main = new QVBoxLayout(this);
  main->addLayout(groupRow);
  main->addLayout(remoteRow);
  main->addWidget(eventBox, 1);
  main->addLayout(quitRow);

  // The control port's Get Logs has nothing behind it and is never enabled.
  buttons_[kBtnControlPortGetLogs]->setEnabled(false);
  // This is every button except Quit and the control port's Get Logs. OnUpdate enables and
  // disables these together.
  for (int id : {kBtnDriveGetLogs, kBtnLibraryGetLogs, kBtnRemoteService, kBtnLibraryLoadCode,
                 kBtnDriveLoadCode, kBtnControlPortLoadCode, kBtnShuttleLoadCode,
                 kBtnShuttleGetLogs}) {
    working_.push_back(buttons_[id]);
  }
  // Tab order reads the groups left to right, each Load Code then Get Logs.
  QWidget* prev = nullptr;
  for (const Group& g : groups) {
    for (int id : {g.loadId, g.logsId}) {
      // The first button has no predecessor; each later one follows the previous, giving Library
      // Load, Library Logs, Drive Load and so on.
      if (prev) setTabOrder(prev, buttons_[id]);
      prev = buttons_[id];
    }
  }
  setTabOrder(prev, remote);
  setTabOrder(remote, events_);
  setTabOrder(events_, quit);

  // The tips depend on the document's configuration, so they are set once here and again on later
  // hints.
  UpdateShuttleTips();
  doc_.AddView(this);
}

void CMurPxView::UpdateShuttleTips() {
  QString load = QStringLiteral(
      "Load code into a shuttle car through its shuttle manager. A car cabled to this computer: "
      "Commands, Directly Connected Shuttle Car Code Load.");
  QString logs = QStringLiteral("Collect the logs of the shuttle cars that answer through their shuttle managers.");
  const std::vector<uint8_t>& nodes = doc_.Config().activeNodes;
  // The note is added only when the node list is non-empty and holds no shuttle car node. An empty
  // list leaves the plain tips.
  if (!nodes.empty() && std::none_of(nodes.begin(), nodes.end(), IsShuttleCarNode)) {
    const QString none = QStringLiteral("\nThis library has no shuttle manager card, so it has no shuttle cars.");
    load += none;
    logs += none;
  }
  buttons_[kBtnShuttleLoadCode]->setToolTip(load);
  buttons_[kBtnShuttleGetLogs]->setToolTip(logs);
}

CMurPxView::~CMurPxView() { doc_.RemoveView(this); }

QPushButton* CMurPxView::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

void CMurPxView::OnUpdate(int hint) {
  if (hint != HintNewMessages) UpdateShuttleTips();
  switch (hint) {
    case HintConnected:
      for (QPushButton* b : working_) b->setEnabled(true);
      break;
    case HintDisconnected:
      for (QPushButton* b : working_) b->setEnabled(false);
      break;
    case HintNewMessages:
      // Each line taken from the document is appended and made the current row, so the selection
      // follows the newest entry.
      for (const QString& line : doc_.TakePendingMessages()) {
        events_->addItem(line);
        events_->setCurrentRow(events_->count() - 1);
      }
      break;
    case HintLibraryOnly:
      // For a library-only hint, all working buttons go off first, and then only the three
      // library-side buttons come back on.
      for (QPushButton* b : working_) b->setEnabled(false);
      for (int id : {kBtnLibraryGetLogs, kBtnLibraryLoadCode, kBtnRemoteService}) {
        buttons_[id]->setEnabled(true);
      }
      break;
    default: break;
  }
}

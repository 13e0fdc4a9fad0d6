/*
 * Splits a request's nodes and their logs between two trees. Each item stores its node's index in
 * request_.available and its log's index, or -1 for a node header. A move deletes the item in one
 * tree and recreates it in the other through MoveLog, which keeps nodes and logs sorted by index.
 * The buttons, double clicks, Enter (via eventFilter), SetChosen and the HEC button all move items
 * through MoveSelected, MoveAll or MoveLog. Result turns the right tree back into ids and types
 * from the request, and accept refuses to close while Result is empty. All refusals go through
 * tell.
 */
#include "app/dialogs/MurPxDlgSelectLogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {
// Item data: the node's index in the request, and the log's (-1 for a node).
constexpr int kNodeRole = Qt::UserRole;
// Distinguishes a node header (-1) from a log item, whose value indexes that node's logs.
constexpr int kLogRole = Qt::UserRole + 1;

// Builds one of the two trees, named by title for accessibility and by name for lookup, with
// expand decorations shown.
QTreeWidget* MakeTree(QWidget* parent, const QString& title, const char* name) {
  auto* t = new QTreeWidget(parent);
  t->setObjectName(QLatin1String(name));
  t->setHeaderLabel(title);
  // The buddy label above the tree carries its title.
  t->setHeaderHidden(true);
  t->setAccessibleName(title);
  t->setMinimumSize(220, 340);
  t->setRootIsDecorated(true);
  t->setHeaderHidden(true);  // the buddy label above names the tree
  return t;
}
}  // namespace

CMurPxDlgSelectLogs::CMurPxDlgSelectLogs(SelectLogsRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)) {
  setObjectName(QStringLiteral("selectLogsDialog"));
  setWindowTitle(QString::fromLatin1(SelectLogsRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The default shows a message box over the dialog; tell is public and can be replaced before any
  // button is used.
  tell = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

  left_ = MakeTree(this, request_.availableTitle, "availableTree");
  right_ = MakeTree(this, QStringLiteral("Current Logs"), "currentTree");
  auto* leftLabel = new QLabel(QStringLiteral("&%1:").arg(request_.availableTitle), this);
  leftLabel->setBuddy(left_);
  auto* rightLabel = new QLabel(QStringLiteral("C&urrent Logs:"), this);
  rightLabel->setBuddy(right_);

  add_ = new QPushButton(QStringLiteral(">"), this);
  addAll_ = new QPushButton(QStringLiteral(">>"), this);
  remove_ = new QPushButton(QStringLiteral("<"), this);
  removeAll_ = new QPushButton(QStringLiteral("<<"), this);
  // One row per move button: object name, accessible name and Alt+arrow shortcut (Shift for the
  // move-all buttons), with a tooltip naming the action and its key.
  const struct {
    QPushButton* b;
    const char* name;
    const char* accessible;
    QKeySequence key;
  } moves[] = {{add_, "addButton", "Add", QKeySequence(Qt::ALT | Qt::Key_Right)},
               {addAll_, "addAllButton", "Add all", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right)},
               {remove_, "removeButton", "Remove", QKeySequence(Qt::ALT | Qt::Key_Left)},
               {removeAll_, "removeAllButton", "Remove all",
                QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left)}};
  auto* moveColumn = new QVBoxLayout;
  moveColumn->addStretch(1);
  for (const auto& m : moves) {
    m.b->setObjectName(QLatin1String(m.name));
    m.b->setAccessibleName(QLatin1String(m.accessible));
    m.b->setShortcut(m.key);
    m.b->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(m.accessible), m.key.toString()));
    // Enter on a focused move button presses that button, never "Get Logs".
    m.b->setAutoDefault(true);
    moveColumn->addWidget(m.b);
  }
  moveColumn->addStretch(1);

  // Add and Remove share MoveSelected with the trees swapped, and each has its own message for
  // when nothing is selected.
  connect(add_, &QPushButton::clicked, this,
          [this] { MoveSelected(left_, right_, QStringLiteral("Select node to Add first")); });
  connect(remove_, &QPushButton::clicked, this,
          [this] { MoveSelected(right_, left_, QStringLiteral("Select a node first")); });
  connect(addAll_, &QPushButton::clicked, this, [this] { MoveAll(left_, right_); });
  connect(removeAll_, &QPushButton::clicked, this, [this] { MoveAll(right_, left_); });
  // A double click on an item moves it across; so does Enter (eventFilter),
  // which the trees keep from reaching the dialog's default button.
  connect(left_, &QTreeWidget::itemActivated, this, [this] { add_->click(); });
  connect(right_, &QTreeWidget::itemActivated, this, [this] { remove_->click(); });
  left_->installEventFilter(this);
  right_->installEventFilter(this);

  auto* grid = new QGridLayout;
  grid->addWidget(leftLabel, 0, 0);
  grid->addWidget(rightLabel, 0, 2);
  grid->addWidget(left_, 1, 0);
  grid->addLayout(moveColumn, 1, 1);
  grid->addWidget(right_, 1, 2);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("&Get Logs"), QDialogButtonBox::AcceptRole)->setObjectName(
      QStringLiteral("getLogsButton"));
  buttons->addButton(QDialogButtonBox::Cancel);
  // The HEC button exists only when the request supplies the callback.
  if (request_.fromHecHecQ) {
    auto* hec = buttons->addButton(QStringLiteral("Set Logs based on &HEC_HECQ"),
                                   QDialogButtonBox::ActionRole);
    hec->setObjectName(QStringLiteral("hecButton"));
    connect(hec, &QPushButton::clicked, this, [this] {
      // Starts from an empty "Current Logs" (already empty is no error here).
      if (right_->topLevelItemCount() > 0) MoveAll(right_, left_);
      // When the callback yields nothing, "Current Logs" stays empty.
      if (auto chosen = request_.fromHecHecQ()) SetChosen(*chosen);
    });
  }
  // This connects to the overriding accept, so the empty-choice check runs before closing.
  connect(buttons, &QDialogButtonBox::accepted, this, &CMurPxDlgSelectLogs::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addWidget(buttons);

  // Every log of every node starts on the left; a null source makes MoveLog only insert.
  for (size_t n = 0; n < request_.available.size(); ++n) {
    for (size_t l = 0; l < request_.available[n].logs.size(); ++l) {
      MoveLog(nullptr, left_, static_cast<int>(n), static_cast<int>(l));
    }
  }
  left_->expandAll();
  // Highlights the first node so the keyboard can move it at once.
  if (left_->topLevelItemCount() > 0) left_->setCurrentItem(left_->topLevelItem(0));
}

// Relies on top-level items being sorted by node index. For example, with nodes 0 and 3 present, a
// search for node 2 stops at index 1, and a new header for it is inserted there, between them.
QTreeWidgetItem* CMurPxDlgSelectLogs::NodeItem(QTreeWidget* tree, int node, bool create) {
  int at = 0;
  for (; at < tree->topLevelItemCount(); ++at) {
    QTreeWidgetItem* it = tree->topLevelItem(at);
    const int n = it->data(0, kNodeRole).toInt();
    if (n == node) return it;
    if (n > node) break;  // nodes stay in the order offered
  }
  if (!create) return nullptr;
  // A new header is labelled with the node's name and stores log -1.
  auto* item = new QTreeWidgetItem(QStringList{request_.available[static_cast<size_t>(node)].name});
  item->setData(0, kNodeRole, node);
  item->setData(0, kLogRole, -1);
  tree->insertTopLevelItem(at, item);
  item->setExpanded(true);
  return item;
}

// First takes the log out of the source tree, deleting the node header once its last log is gone.
// It then inserts the log into the target in log-index order, creating the header if needed.
void CMurPxDlgSelectLogs::MoveLog(QTreeWidget* from, QTreeWidget* to, int node, int log) {
  if (from != nullptr) {
    if (QTreeWidgetItem* parent = NodeItem(from, node, false)) {
      for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->data(0, kLogRole).toInt() == log) {
          delete parent->takeChild(i);
          break;
        }
      }
      if (parent->childCount() == 0) delete parent;
    }
  }
  QTreeWidgetItem* parent = NodeItem(to, node, true);
  int at = 0;
  while (at < parent->childCount() && parent->child(at)->data(0, kLogRole).toInt() < log) ++at;
  // A log already in the target is not added twice; SetChosen relies on this when a type is chosen
  // again.
  if (at < parent->childCount() && parent->child(at)->data(0, kLogRole).toInt() == log) return;
  auto* item = new QTreeWidgetItem(
      QStringList{request_.available[static_cast<size_t>(node)].logs[static_cast<size_t>(log)].name});
  item->setData(0, kNodeRole, node);
  item->setData(0, kLogRole, log);
  parent->insertChild(at, item);
  parent->setExpanded(true);
}

bool CMurPxDlgSelectLogs::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == left_ || watched == right_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Accepts plain Return or Enter, and Enter on the keypad; any other modifier such as Shift or
    // Ctrl lets the key through.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier) {
      (watched == left_ ? add_ : remove_)->click();
      return true;  // consumed: the download starts from "Get Logs" only
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CMurPxDlgSelectLogs::MoveSelected(QTreeWidget* from, QTreeWidget* to, const QString& noneText) {
  QTreeWidgetItem* item = from->currentItem();
  // The current item can be unselected, for example after a Ctrl+click, and that counts as nothing
  // highlighted.
  if (item == nullptr || !item->isSelected()) {
    tell(noneText);
    return;
  }
  const int node = item->data(0, kNodeRole).toInt();
  const int log = item->data(0, kLogRole).toInt();
  // Where the keyboard goes on: the first item after the moved one that
  // stays in this tree, else the last one before it.
  std::vector<std::pair<int, int>> order;
  size_t at = 0;
  // Records the tree's items top-down as (node, log) pairs before moving, because the move deletes
  // items. For example, in [(0,-1),(0,0),(0,1),(1,-1),(1,0)], moving (0,0) gives at 1, and (0,1)
  // becomes current afterwards.
  for (QTreeWidgetItemIterator it(from); *it != nullptr; ++it) {
    if (*it == item) at = order.size();
    order.emplace_back((*it)->data(0, kNodeRole).toInt(), (*it)->data(0, kLogRole).toInt());
  }
  // A log moves alone, while a node header moves all its logs.
  if (log >= 0) {
    MoveLog(from, to, node, log);
  } else {
    std::vector<int> logs;
    // The indices are copied first because each MoveLog deletes a child, and deletes the header
    // itself after the last one.
    for (int i = 0; i < item->childCount(); ++i) logs.push_back(item->child(i)->data(0, kLogRole).toInt());
    for (int l : logs) MoveLog(from, to, node, l);
  }
  QTreeWidgetItem* next = nullptr;
  for (size_t i = at + 1; i < order.size() && next == nullptr; ++i) next = Find(from, order[i].first, order[i].second);
  // Counts down from at-1 to 0; used only when nothing after the moved item remains in this tree.
  for (size_t i = at; i-- > 0 && next == nullptr;) next = Find(from, order[i].first, order[i].second);
  if (next != nullptr) from->setCurrentItem(next);
}

QTreeWidgetItem* CMurPxDlgSelectLogs::Find(QTreeWidget* tree, int node, int log) {
  QTreeWidgetItem* parent = NodeItem(tree, node, false);
  // A log of -1 asks for the header itself; a missing header gives nullptr.
  if (parent == nullptr || log < 0) return parent;
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->data(0, kLogRole).toInt() == log) return parent->child(i);
  }
  return nullptr;
}

// Shows an error when the source tree is empty. Otherwise it keeps taking the first header until
// none are left: MoveLog deletes each header after its last log, and a header without logs is
// deleted directly, so the loop always shrinks the tree.
void CMurPxDlgSelectLogs::MoveAll(QTreeWidget* from, QTreeWidget* to) {
  if (from->topLevelItemCount() == 0) {
    tell(QStringLiteral("Error could not get Node Available to Add"));
    return;
  }
  while (from->topLevelItemCount() > 0) {
    QTreeWidgetItem* n = from->topLevelItem(0);
    const int node = n->data(0, kNodeRole).toInt();
    std::vector<int> logs;
    for (int i = 0; i < n->childCount(); ++i) logs.push_back(n->child(i)->data(0, kLogRole).toInt());
    for (int l : logs) MoveLog(from, to, node, l);
    if (logs.empty()) delete n;
  }
}

// For each choice, every node whose id matches has each log whose type is listed moved from left
// to right. Logs already on the right stay there, and unknown ids or types are ignored.
void CMurPxDlgSelectLogs::SetChosen(const std::vector<LogChoice>& choice) {
  for (const LogChoice& c : choice) {
    for (size_t n = 0; n < request_.available.size(); ++n) {
      if (request_.available[n].id != c.id) continue;
      const auto& logs = request_.available[n].logs;
      for (uint8_t type : c.types) {
        for (size_t l = 0; l < logs.size(); ++l) {
          if (logs[l].type == type) MoveLog(left_, right_, static_cast<int>(n), static_cast<int>(l));
        }
      }
    }
  }
}

// Headers on the right appear in node-index order and their logs in log-index order, so ids and
// types come out in the order offered. A header with no logs adds nothing.
std::vector<LogChoice> CMurPxDlgSelectLogs::Result() const {
  std::vector<LogChoice> out;
  for (int i = 0; i < right_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* n = right_->topLevelItem(i);
    const auto& node = request_.available[static_cast<size_t>(n->data(0, kNodeRole).toInt())];
    LogChoice c;
    c.id = node.id;
    for (int k = 0; k < n->childCount(); ++k) {
      c.types.push_back(node.logs[static_cast<size_t>(n->child(k)->data(0, kLogRole).toInt())].type);
    }
    if (!c.types.empty()) out.push_back(c);
  }
  return out;
}

// With nothing chosen, the request's text is shown and the dialog stays open.
void CMurPxDlgSelectLogs::accept() {
  if (Result().empty()) {
    tell(request_.noneChosenText);
    return;
  }
  QDialog::accept();
}

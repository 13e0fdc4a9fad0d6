/*
 * Shows a tree with one root, "Commands", whose children are the entries of HelpTopics() in their
 * order. Each child keeps its index in kTopicRole, and making it current shows that entry's text
 * in the read-only pane on the right.
 */
#include "app/dialogs/MurPxDlgHelpTopics.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MurPxHelpTopics.h"
#include "app/dialogs/MurPxDlgKeyboard.h"

namespace {
// Item data role for a topic's index into HelpTopics(); the root stores -1.
constexpr int kTopicRole = Qt::UserRole + 1;
}

CMurPxDlgHelpTopics::CMurPxDlgHelpTopics(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("helpTopicsDialog"));
  setWindowTitle(QStringLiteral("Help Topics"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("helpTree"));
  tree_->setHeaderHidden(true);
  auto* root = new QTreeWidgetItem(tree_, QStringList{QStringLiteral("Commands")});
  root->setData(0, kTopicRole, -1);
  const auto& topics = HelpTopics();
  for (size_t i = 0; i < topics.size(); ++i) {
    auto* item = new QTreeWidgetItem(root, QStringList{QString::fromLatin1(topics[i].title)});
    item->setData(0, kTopicRole, static_cast<int>(i));
  }
  root->setExpanded(true);
  // The tree's minimum width fits the long title text measured here, plus 60 pixels.
  tree_->setMinimumWidth(tree_->fontMetrics().horizontalAdvance(
      QStringLiteral("Directly Connecte Shuttle Car Code Load")) + 60);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("helpText"));
  text_->setReadOnly(true);
  text_->setMinimumSize(420, 360);
  // The topics indent their options by one tab; keep that a short indent.
  text_->setTabStopDistance(text_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // A null item comes when the tree has no current item left; nothing changes then.
    if (item == nullptr) return;
    const int i = item->data(0, kTopicRole).toInt();
    // The root has no text of its own and leaves the last one in place.
    if (i < 0) return;
    QString text = QString::fromLatin1(HelpTopics()[static_cast<size_t>(i)].text);
    // Each CR LF pair becomes a single line end before display.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(text);
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(tree_);
  // Only the text pane stretches, so extra width goes to it; resize below gives a starting size
  // without fixing it.
  row->addWidget(text_, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(row, 1);
  v->addWidget(buttons);
  resize(840, 440);
  // Called last, once the tree, text pane and Close button are all in their layouts.
  TabInVisualOrder(this);
}

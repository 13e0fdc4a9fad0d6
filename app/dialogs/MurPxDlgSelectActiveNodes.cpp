/*
 * Lists the request's node numbers as checkable rows labelled by NodeFileName, all checked at the
 * start, with each node number kept in its item's data. A spin box gives the times within the
 * request's limits, and a check box gives "Current MCC Last", which starts checked. Result
 * collects the checked nodes in row order, along with both values. Continue is enabled only while
 * at least one node is checked, and this is recomputed on every item change.
 */
#include "app/dialogs/MurPxDlgSelectActiveNodes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MurPxCfgSysData.h"

namespace {
// The item data role that holds each row's node number, since the shown text is a file name.
constexpr int kNodeRole = Qt::UserRole;
}  // namespace

CMurPxDlgSelectActiveNodes::CMurPxDlgSelectActiveNodes(const SelectActiveNodesRequest& request,
                                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("selectActiveNodesDialog"));
  setWindowTitle(QString::fromLatin1(SelectActiveNodesRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("nodeTree"));
  tree_->setAccessibleName(QStringLiteral("Active Nodes"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setMinimumSize(220, 170);
  for (uint8_t node : request.nodes) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(NodeFileName(node))});
    // Result reads the node back from here instead of parsing the label.
    item->setData(0, kNodeRole, node);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    tree_->addTopLevelItem(item);
  }
  // The first row is made current, so the keyboard starts on a node; an empty list has no current
  // row.
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  auto* treeLabel = new QLabel(QStringLiteral("&Active Nodes:"), this);
  treeLabel->setBuddy(tree_);

  times_ = new QSpinBox(this);
  times_->setObjectName(QStringLiteral("times"));
  times_->setAccessibleName(QStringLiteral("Times"));
  times_->setRange(SelectActiveNodesRequest::kMinTimes, SelectActiveNodesRequest::kMaxTimes);
  times_->setValue(SelectActiveNodesRequest::kMinTimes);
  times_->setToolTip(QStringLiteral("How many times each event log is fetched in a row"));
  times_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* timesLabel = new QLabel(QStringLiteral("&Times:"), this);
  timesLabel->setBuddy(times_);
  mccLast_ = new QCheckBox(QStringLiteral("Current &MCC Last"), this);
  mccLast_->setObjectName(QStringLiteral("currentMccLast"));
  mccLast_->setChecked(true);
  auto* form = new QFormLayout;
  form->addRow(timesLabel, times_);
  form->addRow(mccLast_);

  auto* buttons = new QDialogButtonBox(this);
  continue_ = buttons->addButton(QStringLiteral("&Continue"), QDialogButtonBox::AcceptRole);
  continue_->setObjectName(QStringLiteral("continueButton"));
  continue_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // itemChanged fires when a check box changes, so each check or uncheck re-runs the Continue
  // rule.
  connect(tree_, &QTreeWidget::itemChanged, this, &CMurPxDlgSelectActiveNodes::UpdateContinue);

  auto* v = new QVBoxLayout(this);
  v->addWidget(treeLabel);
  v->addWidget(tree_);
  v->addLayout(form);
  v->addWidget(buttons);
  // Sets the starting state: with no nodes offered, Continue starts disabled.
  UpdateContinue();
}

// Builds the whole Result and tests only whether its node list is empty.
void CMurPxDlgSelectActiveNodes::UpdateContinue() { continue_->setEnabled(!Result().nodes.empty()); }

SelectActiveNodesRequest::Result CMurPxDlgSelectActiveNodes::Result() const {
  SelectActiveNodesRequest::Result r;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = tree_->topLevelItem(i);
    // The value was stored from a uint8_t, so narrowing it back loses nothing.
    if (item->checkState(0) == Qt::Checked) r.nodes.push_back(static_cast<uint8_t>(item->data(0, kNodeRole).toUInt()));
  }
  r.times = times_->value();
  r.currentMccLast = mccLast_->isChecked();
  return r;
}

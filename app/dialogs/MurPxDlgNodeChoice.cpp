/*
 * Shows the request's node cards as a single-selection list, one row per node in request order,
 * and maps the selected row back to that node's id. Submit stays disabled until a row is selected,
 * and either Submit or a double click accepts the dialog. The list's height is fixed from its row
 * count, so short lists leave no blank space and long ones scroll.
 */
#include "app/dialogs/MurPxDlgNodeChoice.h"

#include <QDialogButtonBox>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CMurPxDlgNodeChoice::CMurPxDlgNodeChoice(const NodeChoiceRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  setObjectName(QStringLiteral("nodeChoiceDialog"));
  setWindowTitle(request.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("nodes"));
  list_->setAccessibleName(QStringLiteral("Node Cards"));
  for (const NodeChoiceRequest::Node& n : request.nodes) list_->addItem(n.name);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // As tall as the list (up to twelve rows); longer lists scroll.
  const int rows = std::clamp(list_->count(), 4, 12);
  // A list of two nodes still gets room for four rows, and one of twenty nodes is shown as twelve
  // rows with a scroll bar; the frame is counted on both edges, plus 4 pixels.
  list_->setFixedHeight(rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth() + 4);
  list_->setMinimumWidth(260);
  auto* label = new QLabel(QStringLiteral("Choose the &node card:"), this);
  label->setBuddy(list_);

  auto* buttons = new QDialogButtonBox(this);
  submit_ = buttons->addButton(QStringLiteral("&Submit"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  submit_->setDefault(true);
  submit_->setEnabled(false);
  // Only a card the engineer selected is submitted, never one that merely
  // has the focus frame.
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { submit_->setEnabled(!list_->selectedItems().isEmpty()); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(list_);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

// Rows were added in the order of request_.nodes and are never reordered, so the selected row's
// index is also its index into that vector; with nothing selected the result is 0.
uint8_t CMurPxDlgNodeChoice::Result() const {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return 0;
  return request_.nodes[static_cast<size_t>(list_->row(chosen.front()))].id;
}

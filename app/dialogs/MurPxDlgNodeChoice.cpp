#include "app/dialogs/MurPxDlgNodeChoice.h"

#include <QDialogButtonBox>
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
  list_->setMinimumWidth(240);
  auto* label = new QLabel(QStringLiteral("&Node Cards:"), this);
  label->setBuddy(list_);

  auto* buttons = new QDialogButtonBox(this);
  submit_ = buttons->addButton(QStringLiteral("&Submit"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  submit_->setDefault(true);
  submit_->setEnabled(false);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { submit_->setEnabled(row >= 0); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(list_);
  v->addWidget(buttons);
}

uint8_t CMurPxDlgNodeChoice::Result() const {
  const int row = list_->currentRow();
  return row >= 0 ? request_.nodes[static_cast<size_t>(row)].id : 0;
}

/*
 * Offers the request's shuttle cars in a drop-down list, each labelled by ShuttleFrameLabel and
 * carrying the car's id byte as its item data. Result reads that byte back from the current item,
 * so the first car is the answer unless the user picks another. OK is disabled when there are no
 * cars.
 */
#include "app/dialogs/MurPxDlgSelectFrame.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CMurPxDlgSelectFrame::CMurPxDlgSelectFrame(const SelectShuttleFrameRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("selectFrameDialog"));
  setWindowTitle(QString::fromLatin1(SelectShuttleFrameRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("shuttleFrame"));
  combo_->setAccessibleName(QStringLiteral("Shuttle car frame"));
  // The car byte travels as item data, and Result converts it back with toUInt.
  for (uint8_t car : request.cars) combo_->addItem(ShuttleFrameLabel(car), QVariant(car));
  auto* label = new QLabel(QStringLiteral("Shuttle car in &frame:"), this);
  label->setBuddy(combo_);
  auto* form = new QFormLayout;
  form->addRow(label, combo_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // With no cars there is nothing to return, so OK stays disabled and only Cancel can close the
  // dialog.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!request.cars.empty());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

uint8_t CMurPxDlgSelectFrame::Result() const {
  // An empty list has no current data, which converts to 0.
  return static_cast<uint8_t>(combo_->currentData().toUInt());
}

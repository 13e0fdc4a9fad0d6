/*
 * Asks for one serial number, preset from the request and cut to its maximum length, and keeps the
 * dialog open until the entry passes IsValidSerialNumber. OK and Enter both go through the
 * overridden accept, which reports a refusal through tell.
 */
#include "app/dialogs/MurPxDlgEnterSerial.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

CMurPxDlgEnterSerial::CMurPxDlgEnterSerial(const SerialNumberRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("enterSerialDialog"));
  setWindowTitle(request.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  tell = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  // left trims the preset to fit: a ten-character serial with maxLength 8 starts as its first
  // eight characters.
  edit_ = new QLineEdit(request.serial.left(request.maxLength), this);
  edit_->setObjectName(QStringLiteral("serialNumber"));
  edit_->setMaxLength(request.maxLength);
  edit_->setMinimumWidth(220);
  edit_->setAccessibleName(QStringLiteral("Serial Number"));
  edit_->selectAll();
  auto* label = new QLabel(QStringLiteral("&Serial Number:"), this);
  label->setBuddy(edit_);
  auto* form = new QFormLayout;
  form->addRow(label, edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMurPxDlgEnterSerial::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

QString CMurPxDlgEnterSerial::Result() const { return edit_->text(); }

// On a refusal the entry is refocused and selected, so the engineer can type over it at once; only
// an entry that passes reaches QDialog::accept.
void CMurPxDlgEnterSerial::accept() {
  if (!IsValidSerialNumber(edit_->text())) {
    tell(QString::fromLatin1(kInvalidSerialText));
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  QDialog::accept();
}

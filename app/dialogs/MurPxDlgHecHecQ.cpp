/*
 * Two hexadecimal edits, one per byte, with OK enabled only while neither is empty; Result turns
 * each edit's text into a byte. The validator keeps each edit to at most two hex digits, which is
 * what lets that conversion always fit a byte.
 */
#include "app/dialogs/MurPxDlgHecHecQ.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
QLineEdit* HexByteEdit(QWidget* parent, const char* name, const QString& accessible) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setAccessibleName(accessible);
  e->setMaxLength(2);
  // The pattern accepts zero to two hex digits in either case, so an edit can be emptied but never
  // holds more than FF.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), e));
  // The placeholder shows only on an empty edit and is no value; an empty edit still keeps OK
  // disabled.
  e->setPlaceholderText(QStringLiteral("00"));
  // Four wide characters plus a 12-pixel margin, room for the two digits.
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
  return e;
}
}  // namespace

CMurPxDlgHecHecQ::CMurPxDlgHecHecQ(const HecHecQRequest& /*request*/, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("hecHecQDialog"));
  setWindowTitle(QString::fromLatin1(HecHecQRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* intro = new QLabel(QStringLiteral("Enter HEC_HECQ to get the default logs"), this);
  byte0_ = HexByteEdit(this, "hecByte0", QStringLiteral("Byte 0"));
  byte1_ = HexByteEdit(this, "hecByte1", QStringLiteral("Byte 1"));
  auto* label0 = new QLabel(QStringLiteral("Byte &0:"), this);
  label0->setBuddy(byte0_);
  auto* label1 = new QLabel(QStringLiteral("Byte &1:"), this);
  label1->setBuddy(byte1_);
  auto* hint = new QLabel(QStringLiteral("Hexadecimal, for example 41 and 02."), this);
  auto* form = new QFormLayout;
  form->addRow(label0, byte0_);
  form->addRow(label1, byte1_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(byte0_, &QLineEdit::textChanged, this, &CMurPxDlgHecHecQ::UpdateOk);
  connect(byte1_, &QLineEdit::textChanged, this, &CMurPxDlgHecHecQ::UpdateOk);

  auto* v = new QVBoxLayout(this);
  v->addWidget(intro);
  v->addLayout(form);
  v->addWidget(hint);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
  // Runs once after building, when both edits are empty, so OK starts disabled.
  UpdateOk();
}

void CMurPxDlgHecHecQ::UpdateOk() {
  ok_->setEnabled(!byte0_->text().isEmpty() && !byte1_->text().isEmpty());
}

// Each text is read in base 16: "41" gives 0x41 (65) and "2" gives 2. With at most two digits the
// value never exceeds 255, so the cast loses nothing.
HecHecQRequest::Result CMurPxDlgHecHecQ::Result() const {
  return {static_cast<uint8_t>(byte0_->text().toUInt(nullptr, 16)),
          static_cast<uint8_t>(byte1_->text().toUInt(nullptr, 16))};
}

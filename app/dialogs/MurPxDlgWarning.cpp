/*
 * Builds a fixed-size dialog with the style's warning icon beside one word-wrapped label per
 * request line, above CONTINUE and CANCEL buttons that accept and reject the dialog.
 */
#include "app/dialogs/MurPxDlgWarning.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CMurPxDlgWarning::CMurPxDlgWarning(const WarningRequest& request, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("warningDialog"));
  setWindowTitle(request.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* icon = new QLabel(this);
  // The icon takes the style's message-box icon size, so it matches the style's standard message
  // boxes.
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  for (const QString& line : request.lines) {
    auto* l = new QLabel(line, this);
    l->setWordWrap(true);
    // The minimum width stops word wrapping from squeezing each line into a narrow column.
    l->setMinimumWidth(380);
    texts->addWidget(l);
  }
  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(this);
  // Only CONTINUE carries a mnemonic (Alt+O); CANCEL is the default button and takes the focus.
  continue_ = buttons->addButton(QStringLiteral("C&ONTINUE"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
  cancel_->setDefault(true);
  cancel_->setFocus();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addLayout(body);
  v->addWidget(buttons);
  // SetFixedSize ties the dialog to its layout's size hint, so the user cannot resize it.
  v->setSizeConstraint(QLayout::SetFixedSize);
}

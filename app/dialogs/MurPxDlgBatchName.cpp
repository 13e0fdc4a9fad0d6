/*
 * Asks for the name that prefixes the files of one log collection in a single line edit, preset
 * from the request and fully selected, with OK and Cancel. Result reads the edit's current text,
 * so it returns whatever was typed, even after Cancel.
 */
#include "app/dialogs/MurPxDlgBatchName.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CMurPxDlgBatchName::CMurPxDlgBatchName(const BatchNameRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("batchNameDialog"));
  setWindowTitle(QString::fromLatin1(BatchNameRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  edit_ = new QLineEdit(request.name, this);
  edit_->setObjectName(QStringLiteral("batchName"));
  edit_->setMinimumWidth(320);
  // Selecting the preset name lets the first keystroke replace it, while an arrow key keeps it for
  // editing.
  edit_->selectAll();
  auto* label = new QLabel(QStringLiteral("&Batch Name:"), this);
  label->setBuddy(edit_);
  edit_->setAccessibleName(QStringLiteral("Batch Name"));
  auto* hint = new QLabel(
      QStringLiteral("Every file of this collection starts with this name."), this);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(edit_);
  v->addWidget(hint);
  v->addWidget(buttons);
  // The dialog takes the size its layout asks for and cannot be resized.
  v->setSizeConstraint(QLayout::SetFixedSize);
}

QString CMurPxDlgBatchName::Result() const { return edit_->text(); }

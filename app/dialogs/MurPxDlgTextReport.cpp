/*
 * Builds a dialog that shows the request's text read-only under the request's caption, with one
 * Close button that rejects the dialog.
 */
#include "app/dialogs/MurPxDlgTextReport.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMurPxDlgTextReport::CMurPxDlgTextReport(const TextReportRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("textReportDialog"));
  setWindowTitle(request.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("report"));
  text_->setReadOnly(true);
  // The text keeps its CR LF line ends; the edit shows each as one break.
  QString shown = request.text;
  // Only the CR LF pair is replaced; a lone CR or LF stays in the text as it is.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text_->setPlainText(shown);
  text_->setAccessibleName(request.caption);
  text_->setMinimumSize(380, 140);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close is the default button, so Enter closes the dialog as Escape does; either way the dialog
  // is rejected, while Result still answers true.
  buttons->button(QDialogButtonBox::Close)->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(text_);
  v->addWidget(buttons);
}

/*
 * Asks where the CAN analysis gets its event logs. Each source button records a CanLogSource in
 * source_ and accepts, while Close rejects. The request carries nothing the dialog uses.
 */
#include "app/dialogs/MurPxDlgAnalyzeCan.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CMurPxDlgAnalyzeCan::CMurPxDlgAnalyzeCan(const AnalyzeCanRequest& /*request*/, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("analyzeCanDialog"));
  setWindowTitle(QString::fromLatin1(AnalyzeCanRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* intro = new QLabel(
      QStringLiteral("Condense the CAN events of the node cards' event logs into one table.\n"
                     "Fetch the event logs from the library now, or analyse event logs saved before."),
      this);

  auto* buttons = new QDialogButtonBox(this);
  // Both source buttons take AcceptRole, but their clicks are handled by the per-button
  // connections below. Nothing here connects the box's accepted signal.
  library_ = buttons->addButton(QStringLiteral("Get Logs from &Library"), QDialogButtonBox::AcceptRole);
  library_->setObjectName(QStringLiteral("fromLibraryButton"));
  files_ = buttons->addButton(QStringLiteral("Analyze logs from &Hard Drive"), QDialogButtonBox::AcceptRole);
  files_->setObjectName(QStringLiteral("fromFilesButton"));
  close_ = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
  close_->setObjectName(QStringLiteral("closeButton"));
  // Pressing Enter picks fetching from the library.
  library_->setDefault(true);
  connect(library_, &QPushButton::clicked, this, [this] {
    source_ = CanLogSource::Library;
    accept();
  });
  connect(files_, &QPushButton::clicked, this, [this] {
    source_ = CanLogSource::Files;
    accept();
  });
  // Close, and Escape through QDialog's reject, leave source_ as it was.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(intro);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

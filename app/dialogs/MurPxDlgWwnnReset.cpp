/*
 * Builds a dialog with one radio button per request option, beside the request's name at the same
 * index whenever that name is not empty, shown in the system's fixed font. All buttons sit in one
 * exclusive QButtonGroup, so at most one is checked, and Result scans options_ for it. CONTINUE
 * stays disabled until an option is checked, and it accepts the dialog.
 */
#include "app/dialogs/MurPxDlgWwnnReset.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/MurPxDlgSetting.h"

CMurPxDlgWwnnReset::CMurPxDlgWwnnReset(const WwnnResetRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("wwnnResetDialog"));
  setWindowTitle(QString::fromLatin1(WwnnResetRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* intro = new QLabel(QStringLiteral("Choose how the drives' world-wide node names are reset:"), this);

  // used gathers the mnemonic letters taken so far, so the options and CONTINUE each get their own
  // letter; CANCEL gets none.
  QString used;
  auto* group = new QButtonGroup(this);
  auto* grid = new QGridLayout;
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (qsizetype i = 0; i < request.options.size(); ++i) {
    const QString option = request.options[i].trimmed();
    auto* b = new QRadioButton(WithMnemonic(option, used), this);
    b->setAccessibleName(option);
    // When names is shorter than options, the later options get an empty description and no name
    // label.
    const QString name = i < request.names.size() ? request.names[i].trimmed() : QString();
    b->setAccessibleDescription(name);
    group->addButton(b, static_cast<int>(i));
    options_.push_back(b);
    grid->addWidget(b, static_cast<int>(i), 0);
    if (!name.isEmpty()) {
      auto* l = new QLabel(name, this);
      l->setFont(fixed);
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      grid->addWidget(l, static_cast<int>(i), 1);
    }
  }
  grid->setColumnMinimumWidth(1, 200);
  grid->setHorizontalSpacing(16);

  auto* buttons = new QDialogButtonBox(this);
  continue_ = buttons->addButton(WithMnemonic(QStringLiteral("CONTINUE"), used), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
  continue_->setDefault(true);
  continue_->setEnabled(false);
  // idToggled fires on every check and uncheck; once any option is checked the exclusive group
  // keeps one checked, so CONTINUE stays enabled from then on.
  connect(group, &QButtonGroup::idToggled, this, [this] { continue_->setEnabled(Result() >= 0); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(intro);
  v->addLayout(grid);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

// Answers the index of the first checked button, e.g. 2 when the third option is chosen, and -1
// before any choice.
int CMurPxDlgWwnnReset::Result() const {
  for (size_t i = 0; i < options_.size(); ++i) {
    if (options_[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

/*
 * Shows two groups of radio buttons, one for the drive's interface type and one for its FRU type,
 * each preset to the index the request carries. Every toggle rechecks both groups, and Submit is
 * enabled only while each group has a checked button. Result then reads the two checked positions
 * back as indices into the same name lists.
 */
#include "app/dialogs/MurPxDlgDriveVpd.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/MurPxDlgSetting.h"

namespace {

/// A group of radio buttons, one per name, the one of value checked (if any).
QGroupBox* Choice(QWidget* parent, const QString& title, const QStringList& names, uint8_t value,
                  QString& used, std::vector<QAbstractButton*>& buttons) {
  // Each radio button excludes the others within this box only, so the two groups are chosen
  // independently. A value past the end of names leaves every button unchecked, which keeps Submit
  // disabled until the engineer picks one.
  auto* box = new QGroupBox(title, parent);
  box->setAccessibleName(title);
  auto* v = new QVBoxLayout(box);
  for (qsizetype i = 0; i < names.size(); ++i) {
    auto* b = new QRadioButton(WithMnemonic(names[i], used), box);
    b->setAccessibleName(title + QLatin1Char(' ') + names[i]);
    b->setChecked(i == value);
    buttons.push_back(b);
    v->addWidget(b);
  }
  return box;
}

}  // namespace

CMurPxDlgDriveVpd::CMurPxDlgDriveVpd(const DriveVpdRequest& request, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("driveVpdDialog"));
  setWindowTitle(QString::fromLatin1(DriveVpdRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // One used string goes to every WithMnemonic call in the dialog, the Submit button's included,
  // so all of its labels are made against the same record.
  QString used;
  auto* groups = new QHBoxLayout;
  groups->addWidget(Choice(this, QStringLiteral("Interface Type"), kDriveInterfaceNames,
                           request.current.host, used, interfaces_));
  groups->addWidget(Choice(this, QStringLiteral("FRU Type"), kDriveFruNames, request.current.sled,
                           used, frus_));

  auto* buttons = new QDialogButtonBox(this);
  submit_ = buttons->addButton(WithMnemonic(QStringLiteral("Submit"), used), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  submit_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QAbstractButton* b : interfaces_) connect(b, &QAbstractButton::toggled, this, &CMurPxDlgDriveVpd::UpdateSubmit);
  for (QAbstractButton* b : frus_) connect(b, &QAbstractButton::toggled, this, &CMurPxDlgDriveVpd::UpdateSubmit);
  // Sets Submit's first state from the preset buttons, since no toggle has fired yet.
  UpdateSubmit();

  auto* v = new QVBoxLayout(this);
  v->addLayout(groups);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

namespace {
// Index of the first checked button, or -1 when none is; a group's buttons exclude each other, so
// at most one can match.
int Checked(const std::vector<QAbstractButton*>& buttons) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}
}  // namespace

void CMurPxDlgDriveVpd::UpdateSubmit() { submit_->setEnabled(Checked(interfaces_) >= 0 && Checked(frus_) >= 0); }

// Meaningful after Submit, when UpdateSubmit has made sure both groups have a checked button and
// each index is in range.
tovreq::DriveAttachment CMurPxDlgDriveVpd::Result() const {
  return {static_cast<uint8_t>(Checked(interfaces_)), static_cast<uint8_t>(Checked(frus_))};
}

// "Update LTO Drive VPD": the drive's interface type (LVD, HVD, FC) and FRU
// type (Tray, Canister), preset from what the drive reported; "Submit"
// answers the chosen pair once both are chosen.
#pragma once

#include <QDialog>
#include <vector>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QPushButton;

class CMurPxDlgDriveVpd final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgDriveVpd(const DriveVpdRequest& request, QWidget* parent);
  tovreq::DriveAttachment Result() const;

  QAbstractButton* Interface(int value) const { return interfaces_.at(static_cast<size_t>(value)); }
  QAbstractButton* Fru(int value) const { return frus_.at(static_cast<size_t>(value)); }
  QPushButton* SubmitButton() const { return submit_; }

 private:
  void UpdateSubmit();

  std::vector<QAbstractButton*> interfaces_;
  std::vector<QAbstractButton*> frus_;
  QPushButton* submit_;
};

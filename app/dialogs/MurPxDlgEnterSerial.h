// "Enter Serial Number" (and the drive captions): letters and digits, not
// all zeros; an invalid entry is refused with a warning and the dialog stays.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QLineEdit;

class CMurPxDlgEnterSerial final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgEnterSerial(const SerialNumberRequest& request, QWidget* parent);
  QString Result() const;
  QLineEdit* SerialEdit() const { return edit_; }
  /// OK: checks the entry first.
  void accept() override;

 private:
  QLineEdit* edit_;
};

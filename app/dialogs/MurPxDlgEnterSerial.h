// "Enter Serial Number" (and the drive captions): letters and digits, not
// all zeros; an invalid entry is refused with a warning and the dialog stays.
#pragma once

#include <QDialog>
#include <functional>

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

  /// Shows the dialog's refusals ("Select a node first" ...); a message box
  /// over the dialog unless replaced (tests record them).
  std::function<void(const QString&)> tell;

 private:
  QLineEdit* edit_;
};

// "HEC_HECQ": the two bytes of a HEC/HECQ code, entered in hexadecimal, for
// "Set Logs based on HEC_HECQ".
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QLineEdit;
class QPushButton;

class CMurPxDlgHecHecQ final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgHecHecQ(const HecHecQRequest& request, QWidget* parent);
  /// The two bytes (meaningful after OK).
  HecHecQRequest::Result Result() const;

  QLineEdit* Byte0() const { return byte0_; }
  QLineEdit* Byte1() const { return byte1_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  /// OK is enabled while both edits hold one or two hexadecimal digits.
  void UpdateOk();

  QLineEdit* byte0_;
  QLineEdit* byte1_;
  QPushButton* ok_;
};

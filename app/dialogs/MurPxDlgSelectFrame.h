// "Select Frame ": which shuttle car gets the code, by the frame its
// station is in (a drop-down list; the first car is chosen at first).
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QComboBox;

class CMurPxDlgSelectFrame final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSelectFrame(const SelectShuttleFrameRequest& request, QWidget* parent);
  /// The chosen car's id byte.
  uint8_t Result() const;
  QComboBox* Frames() const { return combo_; }

 private:
  QComboBox* combo_;
};

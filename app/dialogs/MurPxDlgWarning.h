// A warning that asks whether to go on: a warning icon, the request's lines,
// "CONTINUE" and "CANCEL". CANCEL is the default, so Enter and Escape never
// start what the warning is about.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QPushButton;

class CMurPxDlgWarning final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgWarning(const WarningRequest& request, QWidget* parent);
  /// True: CONTINUE (only asked after accept).
  bool Result() const { return true; }

  QPushButton* ContinueButton() const { return continue_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QPushButton* continue_;
  QPushButton* cancel_;
};

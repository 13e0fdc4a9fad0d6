// "Reset FC WWNNs": the four ways to reset the drives' world-wide node
// names, each beside the name it would give; "CONTINUE" answers the chosen
// option once one is chosen.
#pragma once

#include <QDialog>
#include <vector>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QPushButton;

class CMurPxDlgWwnnReset final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgWwnnReset(const WwnnResetRequest& request, QWidget* parent);
  /// The chosen option (-1: none).
  int Result() const;

  QAbstractButton* Option(int index) const { return options_.at(static_cast<size_t>(index)); }
  QPushButton* ContinueButton() const { return continue_; }

 private:
  std::vector<QAbstractButton*> options_;
  QPushButton* continue_;
};

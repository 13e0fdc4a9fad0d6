// "Select Active Nodes": the nodes whose event logs the CAN analysis fetches
// (every active node offered, all checked), how many times each is fetched,
// and "Current MCC Last".
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class CMurPxDlgSelectActiveNodes final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSelectActiveNodes(const SelectActiveNodesRequest& request, QWidget* parent);
  /// The checked nodes in the order offered, the times and the check box.
  SelectActiveNodesRequest::Result Result() const;

  QTreeWidget* Tree() const { return tree_; }
  QSpinBox* Times() const { return times_; }
  QCheckBox* CurrentMccLast() const { return mccLast_; }
  QPushButton* ContinueButton() const { return continue_; }

 private:
  /// "Continue" needs at least one checked node.
  void UpdateContinue();

  QTreeWidget* tree_;
  QSpinBox* times_;
  QCheckBox* mccLast_;
  QPushButton* continue_;
};

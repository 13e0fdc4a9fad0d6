// "Select Logs to Download": the two-tree selector. The left tree holds
// what can be fetched (nodes or shuttle cars, each with its log types), the
// right tree "Current Logs" what is chosen; ">" and "<" move the highlighted
// node or log, ">>" and "<<" move everything. OK ("Get Logs") needs at least
// one chosen node.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "app/MurPxRequests.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CMurPxDlgSelectLogs final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSelectLogs(SelectLogsRequest request, QWidget* parent);
  /// The chosen logs: nodes in the order offered, each node's types in the
  /// order offered.
  std::vector<LogChoice> Result() const;

  QTreeWidget* Available() const { return left_; }
  QTreeWidget* Current() const { return right_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* AddAllButton() const { return addAll_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* RemoveAllButton() const { return removeAll_; }
  /// Puts choice into "Current Logs" (the rest back on the left).
  void SetChosen(const std::vector<LogChoice>& choice);
  /// OK: refuses an empty choice with the request's text.
  void accept() override;

  /// Shows the dialog's refusals ("Select a node first" ...); a message box
  /// over the dialog unless replaced (tests record them).
  std::function<void(const QString&)> tell;

 protected:
  /// Enter in either tree moves its highlighted item and goes no further.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// Moves the highlighted item of from to to; message when none is highlighted.
  void MoveSelected(QTreeWidget* from, QTreeWidget* to, const QString& noneText);
  void MoveAll(QTreeWidget* from, QTreeWidget* to);
  /// Moves one log (by node index and log index) to the tree to.
  void MoveLog(QTreeWidget* from, QTreeWidget* to, int node, int log);
  QTreeWidgetItem* NodeItem(QTreeWidget* tree, int node, bool create);
  /// The item of a node (log -1) or of one of its logs in tree; nullptr when absent.
  QTreeWidgetItem* Find(QTreeWidget* tree, int node, int log);

  SelectLogsRequest request_;
  QTreeWidget* left_;
  QTreeWidget* right_;
  QPushButton* add_;
  QPushButton* addAll_;
  QPushButton* remove_;
  QPushButton* removeAll_;
};

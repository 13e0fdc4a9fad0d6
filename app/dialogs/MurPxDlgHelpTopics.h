// "Help Topics": a tree of the commands with a short text on each.
#pragma once

#include <QDialog>

class QTreeWidget;
class QPlainTextEdit;

class CMurPxDlgHelpTopics final : public QDialog {
  Q_OBJECT
 public:
  explicit CMurPxDlgHelpTopics(QWidget* parent);
  QTreeWidget* Tree() const { return tree_; }
  QPlainTextEdit* TextArea() const { return text_; }

 private:
  QTreeWidget* tree_;
  QPlainTextEdit* text_;
};

// The modal progress dialog of a running job: a text line, a bar with its
// percentage and, for jobs that may be stopped, a Cancel button. Its event
// loop is where the session's notifications reach the job.
#pragma once

#include <QDialog>

#include "app/MurPxUi.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

class CMurPxDlgJobProgress final : public QDialog, public CMurPxProgressDisplay {
  Q_OBJECT
 public:
  /// Starts with the owner's look (text, caption, which parts show). The
  /// owner (a job) outlives the dialog. GUI thread.
  CMurPxDlgJobProgress(CMurPxProgressOwner& owner, QWidget* parent);
  ~CMurPxDlgJobProgress() override;

  /// Shows the dialog (unless the owner hides it), tells the owner it is up
  /// and runs the modal loop until End; returns QDialog::Accepted for a
  /// good end, else Rejected.
  int RunModal();
  /// Ends the modal loop. May be called before RunModal's loop has started.
  void End(bool ok) override;

  /// Bar position and percentage text ("%d %"), caption and text line; with
  /// kPercentUnknown a busy bar and no percentage.
  void Refresh(int percent, const QString& caption, const QString& text) override;

  void SetDialogHidden(bool hidden) { hidden_ = hidden; }
  void SetProgressBarVisible(bool visible);
  void SetCancelVisible(bool visible);

  QLabel* TextLabel() const { return text_; }
  QLabel* PercentLabel() const { return percent_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }
  bool DialogHidden() const { return hidden_; }

  /// Cancel button, Escape key and the window's close button all ask the job.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CMurPxProgressOwner& owner_;
  QLabel* text_;
  QProgressBar* bar_;
  QLabel* percent_;
  QPushButton* cancel_;
  QEventLoop* loop_ = nullptr;
  bool hidden_ = false;
  bool ended_ = false;
  int code_ = QDialog::Rejected;
};

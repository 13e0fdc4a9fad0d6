// The modal progress dialog of a running job: a text line, a bar with its
// percentage and, for jobs that may be stopped, a Cancel button. Its event
// loop is where the session's notifications reach the job.
#pragma once

#include <QDialog>

class CMurPxJob;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

class CMurPxDlgJobProgress final : public QDialog {
  Q_OBJECT
 public:
  /// The job outlives the dialog. GUI thread.
  CMurPxDlgJobProgress(CMurPxJob& job, const QString& text, const QString& caption,
                       QWidget* parent);
  ~CMurPxDlgJobProgress() override;

  /// Shows the dialog (unless the job hides it) and runs its modal loop until
  /// EndDialog; returns the code given there.
  int RunModal();
  /// Ends the modal loop with code (QDialog::Accepted or Rejected). May be
  /// called before RunModal's loop has started.
  void EndDialog(int code);

  /// Bar position and percentage text ("%d %"), caption and text line.
  void Refresh(int percent, const QString& caption, const QString& text);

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
  CMurPxJob& job_;
  QLabel* text_;
  QProgressBar* bar_;
  QLabel* percent_;
  QPushButton* cancel_;
  QEventLoop* loop_ = nullptr;
  bool hidden_ = false;
  bool ended_ = false;
  int code_ = QDialog::Rejected;
};

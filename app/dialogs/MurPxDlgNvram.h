// The two NVRAM backup file dialogs: "Backup NVRAM file" shows a new
// backup's header and lets the engineer edit its user comment; "Restore
// NVRAM file" shows the header of the file to restore (read only) beside the
// target library's serial number, with a warning line when the library's
// serial numbers disagree.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

/// Builds the header fields of both dialogs and keeps the comment editor to
/// the comment's rules (printable single-byte characters, at most 300).
class CMurPxNvramHeaderForm;

class CMurPxDlgNVRAMBackup final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgNVRAMBackup(const NvramBackupRequest& request, QWidget* parent);
  /// The user comment as edited.
  QString Result() const;
  QPlainTextEdit* CommentEdit() const;

 private:
  CMurPxNvramHeaderForm* form_;
};

class CMurPxDlgNVRAMRestore final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgNVRAMRestore(const NvramRestoreRequest& request, QWidget* parent);
  /// Continue was pressed.
  bool Result() const { return true; }
  QLineEdit* TargetSerial() const { return target_; }
  QLabel* Warning() const { return warning_; }
  QAbstractButton* ContinueButton() const { return continue_; }

 private:
  QLineEdit* target_;
  QLabel* warning_;
  QAbstractButton* continue_;
};

// "Enter Log Batch Name": the free-text prefix of one collection's files.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QLineEdit;

class CMurPxDlgBatchName final : public QDialog {
  Q_OBJECT
 public:
  /// Shows the request's name selected. GUI thread.
  CMurPxDlgBatchName(const BatchNameRequest& request, QWidget* parent);
  /// The name as typed (meaningful after OK).
  QString Result() const;
  QLineEdit* NameEdit() const { return edit_; }

 private:
  QLineEdit* edit_;
};

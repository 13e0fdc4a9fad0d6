// A read-only text and "Close" ("Node Card Type Check").
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QPlainTextEdit;

class CMurPxDlgTextReport final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgTextReport(const TextReportRequest& request, QWidget* parent);
  bool Result() const { return true; }
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

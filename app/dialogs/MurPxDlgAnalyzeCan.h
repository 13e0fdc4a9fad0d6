// "Analyze CAN Bus Status": where the event logs for the CAN analysis come
// from, the library or files on disk. "Close" cancels.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QPushButton;

class CMurPxDlgAnalyzeCan final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgAnalyzeCan(const AnalyzeCanRequest& request, QWidget* parent);
  /// The source chosen (meaningful after it was accepted).
  CanLogSource Result() const { return source_; }

  QPushButton* LibraryButton() const { return library_; }
  QPushButton* FilesButton() const { return files_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  CanLogSource source_ = CanLogSource::Library;
  QPushButton* library_;
  QPushButton* files_;
  QPushButton* close_;
};

// The dialogs of the library maintenance procedures: "Clear ESData" (190),
// "Clear Frame Drive Data" (194), "Set On/Offline Slots" (195), "Select HD
// Frame" (197), the high-density frame check lists (153, 154) and "IO Full
// Test" (182). Each takes its request and answers with its Result().
#pragma once

#include <QDialog>
#include <functional>

#include "app/MurPxMaintenanceRequests.h"

// Declares the dialogs for the library maintenance procedures. Each is built from its request
// type, exposes its child widgets through accessors, and reports the user's choice through
// Result(). CMurPxDlgClearEsData and CMurPxDlgFrameCheckReport return true from Result() whatever
// happens. CMurPxDlgIoFullTest overrides accept() and reports refusals through the replaceable
// tell callback rather than directly. It also keeps its request and a checking_ flag that
// OnChecked uses.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CMurPxDlgClearEsData final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgClearEsData(const ClearEsDataRequest& request, QWidget* parent);
  // Always true: the caller learns nothing from this dialog beyond its having been shown.
  bool Result() const { return true; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* DoneButton() const { return done_; }
  QPlainTextEdit* Instructions() const { return text_; }
  QLabel* Status() const { return status_; }

 private:
  void OnReset();
  // Held by value, so the dialog keeps its own copy of the request after construction.
  ClearEsDataRequest request_;
  QPlainTextEdit* text_;
  QLabel* status_;
  QPushButton* reset_;
  QPushButton* done_;
};

class CMurPxDlgClearFrameDriveData final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgClearFrameDriveData(const ClearFrameDriveDataRequest& request, QWidget* parent);
  ClearFrameDriveDataRequest::Result Result() const;
  QListWidget* Frames() const { return frames_; }
  QComboBox* Drive() const { return drive_; }

 private:
  QListWidget* frames_;
  QComboBox* drive_;
};

class CMurPxDlgSetOnOffSlots final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSetOnOffSlots(const SlotStateRequest& request, QWidget* parent);
  SlotStateRequest::Result Result() const;
  QLineEdit* Frame() const { return frame_; }
  QLineEdit* Column() const { return column_; }
  QLineEdit* Row() const { return row_; }
  QRadioButton* Offline() const { return offline_; }

 private:
  QLineEdit* frame_;
  QLineEdit* column_;
  QLineEdit* row_;
  QRadioButton* online_;
  QRadioButton* offline_;
};

class CMurPxDlgSelectHdFrame final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSelectHdFrame(const SelectHdFrameRequest& request, QWidget* parent);
  int Result() const;
  QComboBox* Frames() const { return combo_; }

 private:
  QComboBox* combo_;
};

class CMurPxDlgFrameCheckReport final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgFrameCheckReport(const FrameCheckReportRequest& request, QWidget* parent);
  // Always true; the report only shows lines and offers no choice.
  bool Result() const { return true; }
  QListWidget* Lines() const { return list_; }

 private:
  QListWidget* list_;
};

class CMurPxDlgIoFullTest final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgIoFullTest(const IoFullTestRequest& request, QWidget* parent);
  IoFullTestRequest::Result Result() const;
  QListWidget* Stations() const { return stations_; }
  QComboBox* Accessor() const { return accessor_; }
  QCheckBox* AccLog() const { return accLog_; }
  QCheckBox* MdaLog() const { return mdaLog_; }
  QCheckBox* ServoLog() const { return servoLog_; }
  // Overridden so closing with OK can be refused, with the refusal shown through tell.
  void accept() override;
  /// Shows a refusal (a box; tests replace it).
  std::function<void(const QString&)> tell;

 private:
  void OnChecked();
  // Held by value, like the request of CMurPxDlgClearEsData.
  IoFullTestRequest request_;
  QListWidget* stations_;
  QComboBox* accessor_;
  QCheckBox* accLog_;
  QCheckBox* mdaLog_;
  QCheckBox* servoLog_;
  bool checking_ = false;
};

// "Select Drives For Code Load" ("Select Ports For Code Load" for control
// ports): one frame of sixteen, then one drive or port of its twelve
// positions, or every one of the frame or of the library; for drives, when
// the new code becomes active. A frame's devices are read when it is first
// chosen, through the request's reader.
#pragma once

#include <QDialog>
#include <vector>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QDialogButtonBox;
class QGroupBox;
class QRadioButton;

class CMurPxDlgSelectDrive final : public QDialog {
  Q_OBJECT
 public:
  /// Chooses the first frame (reading its devices) when the library has one.
  CMurPxDlgSelectDrive(SelectCodeLoadDrivesRequest request, QWidget* parent);
  CodeLoadTarget Result() const;

  QRadioButton* FrameButton(int frameIndex) const;
  QRadioButton* PositionButton(int slot) const;
  QRadioButton* AllInFrameButton() const { return allInFrame_; }
  QRadioButton* AllInLibraryButton() const { return allInLibrary_; }
  QRadioButton* PreferenceButton(int preference) const;
  QGroupBox* PreferenceGroup() const { return preferenceGroup_; }
  QAbstractButton* OkButton() const;

 private:
  void ChooseFrame(int frameIndex);
  int ChosenFrame() const;
  void UpdateOk();

  SelectCodeLoadDrivesRequest request_;
  std::vector<QRadioButton*> frames_;
  std::vector<QRadioButton*> positions_;
  QRadioButton* allInFrame_ = nullptr;
  QRadioButton* allInLibrary_ = nullptr;
  std::vector<QRadioButton*> preferences_;
  QGroupBox* preferenceGroup_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

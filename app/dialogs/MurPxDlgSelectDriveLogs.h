// "Select drives for log dumps": one tab per frame with twelve drive boxes,
// enabled for the positions whose device passes the type filter. Several
// drives (check boxes) or a single one (radio buttons; choosing on another
// tab clears the previous tab's choice). A frame's devices are read when
// its tab is first shown, through the request's reader.
#pragma once

#include <QDialog>
#include <vector>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QDialogButtonBox;
class QTabWidget;

class CMurPxDlgSelectDriveLogs final : public QDialog {
  Q_OBJECT
 public:
  /// Reads the first frame's devices at once when they are not known. GUI thread.
  CMurPxDlgSelectDriveLogs(SelectDrivesRequest request, QWidget* parent);
  /// The chosen drives, frame by frame, positions in order.
  std::vector<DrivePick> Result() const;

  QTabWidget* Tabs() const { return tabs_; }
  /// The box of a frame's drive position (0..11).
  QAbstractButton* Box(int frameIndex, int position) const;
  QAbstractButton* OkButton() const;

 private:
  void ShowFrame(int frameIndex);
  void UpdateOk();

  SelectDrivesRequest request_;
  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
  std::vector<std::vector<QAbstractButton*>> boxes_;
  std::vector<bool> loaded_;
  int lastTab_ = 0;
};

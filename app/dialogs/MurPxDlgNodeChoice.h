// One node card chosen from a list (the active nodes of "Reset CF Card
// Designator"); "Submit" is enabled once a card is selected, a double click
// submits.
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QListWidget;
class QPushButton;

class CMurPxDlgNodeChoice final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgNodeChoice(const NodeChoiceRequest& request, QWidget* parent);
  /// The selected node id (only asked after accept).
  uint8_t Result() const;

  QListWidget* List() const { return list_; }
  QPushButton* SubmitButton() const { return submit_; }

 private:
  NodeChoiceRequest request_;
  QListWidget* list_;
  QPushButton* submit_;
};

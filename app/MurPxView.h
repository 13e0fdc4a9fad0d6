// The main form: four groups of Load Code / Get Logs buttons (library,
// drive, control port, shuttle car), Configure Remote Service, the event
// list and Quit.
#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "app/MurPxDoc.h"

class QListWidget;
class QPushButton;

class CMurPxView final : public QWidget, public CMurPxViewSink {
  Q_OBJECT
 public:
  /// Registers with the document (which must outlive the view). GUI thread.
  explicit CMurPxView(CMurPxDoc& doc, QWidget* parent = nullptr);
  ~CMurPxView() override;

  void OnUpdate(int hint) override;
  /// The Shuttle Car buttons' tips: what each does, and that a library
  /// without a shuttle manager has no car for them.
  void UpdateShuttleTips();

  /// The button with a form control id (1000, 1006, ..., 1 for Quit).
  QPushButton* Button(int id) const;
  /// The eight working buttons, enabled and disabled together.
  const std::vector<QPushButton*>& WorkingButtons() const { return working_; }
  QListWidget* EventList() const { return events_; }

 signals:
  /// A working button was pressed (its control id).
  void commandRequested(int id);
  /// Quit was pressed.
  void quitRequested();

 private:
  CMurPxDoc& doc_;
  QListWidget* events_;
  std::map<int, QPushButton*> buttons_;
  std::vector<QPushButton*> working_;
};

// "Remote Serviceability Configuration": the library's call-home,
// heartbeat, contact and master-console settings as a form. "Submit" checks
// the form (CheckCallHomeForm): a refusal shows its warning, puts the focus
// on the field and keeps the dialog open. The authentication method is shown
// only where the library has one; the ethernet port choice is open only for
// a frame with an ethernet port. The password is never shown in clear.
#pragma once

#include <QDialog>
#include <map>

#include "app/MurPxRequests.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CMurPxDlgCallHomeConfig final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgCallHomeConfig(const CallHomeConfigRequest& request, QWidget* parent);
  /// The form as it stands.
  CallHomeForm Result() const;

  /// The edit of a text or address field.
  QLineEdit* Edit(CallHomeField field) const { return edits_.at(field); }
  QCheckBox* CallHomeDisabledBox() const { return callHomeDisabled_; }
  QCheckBox* HeartbeatDisabledBox() const { return heartbeatDisabled_; }
  QCheckBox* WtiSwitchBox() const { return wtiSwitch_; }
  QCheckBox* MasterConsoleBox() const { return masterConsole_; }
  QRadioButton* PortButton(int choice) const { return choice == 0 ? portA_ : portB_; }
  /// "Submit": checks the form first.
  void accept() override;

 private:
  QLineEdit* AddEdit(CallHomeField field, const QString& text, int limit);
  void Show(const CallHomeForm& form);
  void UpdatePorts();

  CallHomeRules rules_;
  std::map<CallHomeField, QLineEdit*> edits_;
  QCheckBox* callHomeDisabled_;
  QCheckBox* heartbeatDisabled_;
  QCheckBox* wtiSwitch_;
  QCheckBox* masterConsole_;
  QRadioButton* portA_;
  QRadioButton* portB_;
};

// Which dialog answers which request. One block per dialog; a workflow group
// adds its dialogs here.
#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgBatchName.h"
#include "app/dialogs/MurPxDlgCallHomeConfig.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"
#include "app/dialogs/MurPxDlgSetting.h"
#include "app/dialogs/MurPxDlgDriveVpd.h"
#include "app/dialogs/MurPxDlgNodeChoice.h"
#include "app/dialogs/MurPxDlgTextReport.h"
#include "app/dialogs/MurPxDlgWarning.h"
#include "app/dialogs/MurPxDlgWwnnReset.h"

namespace {

/// Runs dialog D built from the request and returns D::Result() on OK.
template <class D, class R>
std::optional<typename R::Result> Run(const R& request, QWidget* parent) {
  D dialog(request, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Result();
}

}  // namespace

void RegisterDialogs(CMurPxWidgetUi& ui) {
  ui.RegisterDialog<CommPropertiesRequest>([](const CommPropertiesRequest& r, QWidget* parent)
                                               -> std::optional<ToolSettings> {
    CMurPxDlgCommProperties dialog(r.settings, parent,
                                   r.devices.isEmpty() ? PresentSerialDevices() : r.devices);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
  });
  ui.RegisterDialog<BatchNameRequest>(&Run<CMurPxDlgBatchName, BatchNameRequest>);
  ui.RegisterDialog<SelectDrivesRequest>(&Run<CMurPxDlgSelectDriveLogs, SelectDrivesRequest>);
  ui.RegisterDialog<SelectLogsRequest>(&Run<CMurPxDlgSelectLogs, SelectLogsRequest>);
  ui.RegisterDialog<SerialNumberRequest>(&Run<CMurPxDlgEnterSerial, SerialNumberRequest>);
  // Remote service and library settings.
  ui.RegisterDialog<CallHomeConfigRequest>(&Run<CMurPxDlgCallHomeConfig, CallHomeConfigRequest>);
  ui.RegisterDialog<SettingDialogRequest>(&Run<CMurPxDlgSetting, SettingDialogRequest>);
  // Drive, world-wide node name, gripper and node-card procedures.
  ui.RegisterDialog<DriveVpdRequest>(&Run<CMurPxDlgDriveVpd, DriveVpdRequest>);
  ui.RegisterDialog<WwnnResetRequest>(&Run<CMurPxDlgWwnnReset, WwnnResetRequest>);
  ui.RegisterDialog<WarningRequest>(&Run<CMurPxDlgWarning, WarningRequest>);
  ui.RegisterDialog<NodeChoiceRequest>(&Run<CMurPxDlgNodeChoice, NodeChoiceRequest>);
  ui.RegisterDialog<TextReportRequest>(&Run<CMurPxDlgTextReport, TextReportRequest>);
}

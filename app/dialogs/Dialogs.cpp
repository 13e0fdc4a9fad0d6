// Which dialog answers which request. One block per dialog; a workflow group
// adds its dialogs here.
#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgBatchName.h"
#include "app/dialogs/MurPxDlgCallHomeConfig.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgNvram.h"
#include "app/dialogs/MurPxDlgSelectDrive.h"
#include "app/dialogs/MurPxDlgAnalyzeCan.h"
#include "app/dialogs/MurPxDlgHecHecQ.h"
#include "app/dialogs/MurPxDlgKeyboard.h"
#include "app/dialogs/MurPxDlgMaintenance.h"
#include "app/dialogs/MurPxDlgSelectActiveNodes.h"
#include "app/dialogs/MurPxDlgSelectFrame.h"
#include "app/dialogs/MurPxDlgDecodedErrorLogEntry.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgMemoryValidationCorrection.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"
#include "app/dialogs/MurPxDlgSetting.h"
#include "app/dialogs/MurPxDlgDriveVpd.h"
#include "app/dialogs/MurPxDlgNodeChoice.h"
#include "app/dialogs/MurPxDlgTextReport.h"
#include "app/dialogs/MurPxDlgWarning.h"
#include "app/dialogs/MurPxDlgWwnnReset.h"
#include "app/dialogs/MurPxDlgViewErrorLog.h"

namespace {

/// Runs dialog D built from the request and returns D::Result() on OK.
template <class D, class R>
std::optional<typename R::Result> Run(const R& request, QWidget* parent) {
  // Run serves every dialog whose constructor takes the request and parent and that offers
  // Result(). The tab order follows the layout before the dialog is shown, and anything but
  // Accepted gives nullopt.
  D dialog(request, parent);
  TabInVisualOrder(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Result() is read after exec returns, while the dialog still exists.
  return dialog.Result();
}

}  // namespace

// This is called from the CMurPxWidgetUi constructor. Registration order does not matter, because
// lookup is by request type.
void RegisterDialogs(CMurPxWidgetUi& ui) {
  ui.RegisterDialog<CommPropertiesRequest>([](const CommPropertiesRequest& r, QWidget* parent)
                                               -> std::optional<ToolSettings> {
    // An empty device list in the request means the present serial devices are offered. Ports in
    // r.used are appended when missing, so they stay selectable even when not present now.
    QStringList devices = r.devices.isEmpty() ? PresentSerialDevices() : r.devices;
    for (const QString& port : r.used) {
      if (!devices.contains(port)) devices << port;
    }
    // This dialog is built by hand because it also needs the device list, which Run cannot pass.
    CMurPxDlgCommProperties dialog(r.settings, parent, devices);
    TabInVisualOrder(&dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
  });
  // Each remaining registration binds one request type to one dialog class through Run. A type
  // registered twice keeps the later entry, since dialogs_ is a map keyed by type.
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
  // Code load and NVRAM backup files.
  ui.RegisterDialog<SelectCodeLoadDrivesRequest>(&Run<CMurPxDlgSelectDrive, SelectCodeLoadDrivesRequest>);
  ui.RegisterDialog<SelectShuttleFrameRequest>(&Run<CMurPxDlgSelectFrame, SelectShuttleFrameRequest>);
  ui.RegisterDialog<NvramBackupRequest>(&Run<CMurPxDlgNVRAMBackup, NvramBackupRequest>);
  ui.RegisterDialog<NvramRestoreRequest>(&Run<CMurPxDlgNVRAMRestore, NvramRestoreRequest>);
  // Library logs and the CAN analysis.
  ui.RegisterDialog<HecHecQRequest>(&Run<CMurPxDlgHecHecQ, HecHecQRequest>);
  ui.RegisterDialog<AnalyzeCanRequest>(&Run<CMurPxDlgAnalyzeCan, AnalyzeCanRequest>);
  ui.RegisterDialog<SelectActiveNodesRequest>(&Run<CMurPxDlgSelectActiveNodes, SelectActiveNodesRequest>);
  // Library maintenance procedures.
  ui.RegisterDialog<ClearEsDataRequest>(&Run<CMurPxDlgClearEsData, ClearEsDataRequest>);
  ui.RegisterDialog<ClearFrameDriveDataRequest>(&Run<CMurPxDlgClearFrameDriveData, ClearFrameDriveDataRequest>);
  ui.RegisterDialog<SlotStateRequest>(&Run<CMurPxDlgSetOnOffSlots, SlotStateRequest>);
  ui.RegisterDialog<SelectHdFrameRequest>(&Run<CMurPxDlgSelectHdFrame, SelectHdFrameRequest>);
  ui.RegisterDialog<FrameCheckReportRequest>(&Run<CMurPxDlgFrameCheckReport, FrameCheckReportRequest>);
  ui.RegisterDialog<IoFullTestRequest>(&Run<CMurPxDlgIoFullTest, IoFullTestRequest>);

  // Error-log viewer: the viewer asks for its files and shows its decoded
  // entries through this UI; a decoded entry always answers (Escape: Close).
  ui.RegisterDialog<ViewErrorLogRequest>([&ui](const ViewErrorLogRequest& r, QWidget* parent)
                                             -> std::optional<QString> {
    // The viewer receives ui so it can ask for files and show decoded entries through the same
    // table. ui is captured by reference, and the lambda lives in ui's own table. If Open fails
    // the result is nullopt; otherwise the file name is returned, however the viewer was closed.
    CMurPxDlgViewErrorLog viewer(ui, r, parent);
    if (!viewer.Open()) return std::nullopt;
    viewer.exec();
    return viewer.FileName();
  });
  ui.RegisterDialog<DecodedEntryRequest>([](const DecodedEntryRequest& r, QWidget* parent)
                                             -> std::optional<DecodedEntryResult> {
    // An empty trailer uses the plain entry dialog; otherwise the trailer variant is used. The
    // exec result is ignored, so even Escape returns the dialog's Result.
    if (r.trailer.isEmpty()) {
      CMurPxDlgDecodedErrorLogEntry dialog(r, parent);
      TabInVisualOrder(&dialog);
      dialog.exec();
      return dialog.Result();
    }
    CMurPxDlgDecodedErrorLogWTrail dialog(r, parent);
    TabInVisualOrder(&dialog);
    dialog.exec();
    return dialog.Result();
  });

  // Memory validation: the dialog picks its backup files and asks its
  // questions through this UI; it ends with Close only.
  ui.RegisterDialog<MemoryValidationRequest>([&ui](const MemoryValidationRequest& r, QWidget* parent)
                                                 -> std::optional<bool> {
    // The result is always true, so Ask never reports this dialog as cancelled.
    CMurPxDlgMemoryValidationCorrection dialog(ui, r, parent);
    dialog.exec();
    return true;
  });
}

// Which dialog answers which request. One block per dialog; a workflow group
// adds its dialogs here.
#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgBatchName.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgEnterSerial.h"
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"
#include "app/dialogs/MurPxDlgSelectLogs.h"
#include "app/dialogs/MurPxDlgAnalyzeCan.h"
#include "app/dialogs/MurPxDlgHecHecQ.h"
#include "app/dialogs/MurPxDlgSelectActiveNodes.h"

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
  // Library logs and the CAN analysis.
  ui.RegisterDialog<HecHecQRequest>(&Run<CMurPxDlgHecHecQ, HecHecQRequest>);
  ui.RegisterDialog<AnalyzeCanRequest>(&Run<CMurPxDlgAnalyzeCan, AnalyzeCanRequest>);
  ui.RegisterDialog<SelectActiveNodesRequest>(&Run<CMurPxDlgSelectActiveNodes, SelectActiveNodesRequest>);
}

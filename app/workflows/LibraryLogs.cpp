// Library "Get Logs": check which node cards are enhanced, choose the logs,
// pick the logs folder and name the batch, read the frames' drive lists,
// fetch every chosen log and write the library VPD report.
#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_GetSelLibraryLog.h"
#include "app/jobs/MurPxJob_GetVPD.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

/// The frames' drive lists are read with this first time-out.
constexpr uint32_t kDeviceListTimeout = 30000;
/// The VPD report's tasks wait this long.
constexpr uint32_t kVpdTimeout = 10000;

/// "Set Logs based on HEC_HECQ": the two bytes, the library's answer, and
/// the logs it names for every active node.
std::optional<std::vector<LogChoice>> LogsFromHecHecQ(CMurPxWorkflowContext& ctx) {
  // The request yields the two HEC_HECQ bytes; nullopt counts as an invalid entry, so the engineer
  // gets a warning and the caller gets nullopt.
  const std::optional<std::array<uint8_t, 2>> code = ctx.Ask(HecHecQRequest{});
  if (!code) {
    ctx.Box(QStringLiteral("You should enter a valid HEC_HECQ"), plat::kMbOk | plat::kMbIconWarning);
    return std::nullopt;
  }
  auto job = TaskJob(ctx.Doc(), jobrow::kGetLogsBasedHecHecQ, tovreq::GetLogsBasedHecHecQ((*code)[0], (*code)[1]),
                     tovreq::ReadHecHecQLogs);
  // When the job fails, nullopt is returned without the "Setting logs" line.
  if (ctx.RunJob(job, QString::fromLatin1(jobrow::kGetLogsBasedHecHecQ.failureLine)) != 0) return std::nullopt;
  ctx.AddMessage(QStringLiteral("Setting logs based on HEC_HECQ"));
  // The library's answer is mapped onto the active nodes, so logs are only named for nodes in the
  // configuration.
  return LogsForHecCodes(*job.Output(), ctx.Config().activeNodes);
}

// The log tree offered depends on the active nodes, the user level and the enhanced set;
// fromHecHecQ captures ctx by reference, so the request must not outlive it.
SelectLogsRequest LibraryLogsRequest(CMurPxWorkflowContext& ctx, const std::set<uint8_t>& enhanced) {
  SelectLogsRequest r;
  r.availableTitle = QStringLiteral("Available Nodes");
  r.noneChosenText = QStringLiteral("Please select at least one Node to Get Logs");
  r.available = LibraryLogTree(ctx.Config().activeNodes, ctx.Level(), enhanced);
  r.fromHecHecQ = [&ctx] { return LogsFromHecHecQ(ctx); };
  return r;
}

}  // namespace

// Each active node's card pass is queried. A node whose pass stays unknown logs one line and is
// left out of the set, exactly like a node that is not enhanced.
std::set<uint8_t> EnhancedNodes(CMurPxWorkflowContext& ctx) {
  std::set<uint8_t> enhanced;
  for (uint8_t node : ctx.Config().activeNodes) {
    const NodeCardPass pass = QueryNodeCardPass(ctx, node);
    if (!pass.Known()) {
      ctx.AddMessage(QStringLiteral("Node Card Pass Verification couldn't be completed."));
      continue;
    }
    if (pass.Enhanced()) enhanced.insert(node);
  }
  return enhanced;
}

// Stores frame 1's machine type, model and serial into frames[0] and marks it known; on failure
// frames[0] keeps its previous values and only a line is logged.
void ReadLibraryModel(CMurPxWorkflowContext& ctx) {
  auto job = TaskJob(ctx.Doc(), jobrow::kGetInstalledFrameModel, tovreq::GetInstalledFrameVPD(1), tovreq::ReadFrameVpd);
  if (ctx.RunJob(job) != 0) {
    ctx.AddMessage(QStringLiteral("Failed to get LibraryModel.Get minimum set library log."));
    return;
  }
  SFrameInfo& first = ctx.Config().frames[0];
  first.known = true;
  first.machineType = job.Output()->machineType;
  first.model = job.Output()->model;
  first.serial = job.Output()->serial;
}

bool ReadAllFrameDrives(CMurPxWorkflowContext& ctx) {
  // For as long as raise lives, the first time-out is 30000 and the second is left as it is.
  TimeoutRaise raise(ctx.Doc().Link(), {kDeviceListTimeout, std::nullopt});
  for (int f = 0; f < ctx.Config().numDriveFrames; ++f) {
    // Stops at the first frame whose drive list cannot be read, so the later frames are not read.
    if (!FrameDevicesOf(ctx, f, tovreq::DeviceKind::Drive)) return false;
  }
  return true;
}

TovResult WriteVpdReport(CMurPxWorkflowContext& ctx, const QString& prefix) {
  // Both time-outs are raised to 10000 while the VPD job runs.
  TimeoutRaise raise(ctx.Doc().Link(), {kVpdTimeout, kVpdTimeout});
  CMurPxJob_GetVPD job(ctx.Doc(), prefix);
  return ctx.RunJob(job, QStringLiteral("Failed to get Library VPD. "));
}

// With no record, the collection writes nothing back to a caller.
Outcome RunLibraryGetLogs(CMurPxWorkflowContext& ctx) { return CollectLibraryLogs(ctx, nullptr); }

Outcome CollectLibraryLogs(CMurPxWorkflowContext& ctx, CollectionRecord* record) {
  const std::set<uint8_t> enhanced = EnhancedNodes(ctx);
  // Frame 1's model is read here, before the log tree is offered, and again just before the logs
  // are fetched.
  ReadLibraryModel(ctx);

  const std::optional<std::vector<LogChoice>> chosen = ctx.Ask(LibraryLogsRequest(ctx, enhanced));
  // Choosing no logs counts as a cancel.
  if (!chosen || chosen->empty()) return Outcome::Cancelled;

  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  // The VPD report lists the installed drives of every frame.
  if (!ReadAllFrameDrives(ctx)) return Outcome::Failed;

  ReadLibraryModel(ctx);
  CMurPxJob_GetSelLibraryLog logs(ctx.Doc(), *prefix, *chosen);
  const TovResult r = ctx.RunJob(logs, QStringLiteral("Failed to Get Selected Library Logs."));
  // The record is copied even when the job failed or was cancelled, so the caller sees what was
  // written.
  if (record != nullptr) *record = logs.Record();
  // A cancel ends the collection before the VPD report; a failure still writes the report and ends
  // as Failed.
  if (r == kJobCanceled) return Outcome::Cancelled;

  const TovResult vpd = WriteVpdReport(ctx, *prefix);
  if (record != nullptr) {
    const QString report = CMurPxJob_GetVPD::ReportFileName(*prefix);
    // The report's name appears as the second value only when the report was written; otherwise
    // that value is empty.
    record->Add({report, vpd == 0 ? report : QString(), false, vpd, 0});
  }
  // The end line counts the logs written plus one for the report when it succeeded: 3 logs and a
  // written report count as 4.
  const bool complete = r == 0 && vpd == 0;
  ctx.AddMessage(CollectionEndLine(QStringLiteral("Library log collection"), complete,
                                   logs.FilesWritten() + (vpd == 0 ? 1 : 0), *prefix));
  return complete ? Outcome::Completed : Outcome::Failed;
}

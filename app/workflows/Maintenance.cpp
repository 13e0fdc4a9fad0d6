// The library maintenance procedures of the "Commands" menu: NVRAM erase,
// ES data reset, clearing a frame's drive data, slot states, capacity on
// demand, the pre- and post-installation checks of high-density frames and
// the I/O station test.
#include <algorithm>

#include "app/MurPxMaintenance.h"
#include "app/MurPxMaintenanceRequests.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_CallHome.h"
#include "app/jobs/MurPxJob_Devices.h"
#include "app/jobs/MurPxJob_Maintenance.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

// The node addressed by the ES data reset's ClearInventory request.
constexpr uint8_t kEsDataNode = 0x31;

// kJobCanceled maps to Cancelled, 0 to Completed and any other code to Failed.
Outcome FromResult(TovResult r) {
  if (r == kJobCanceled) return Outcome::Cancelled;
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

/// The model codes of every frame, read anew; nothing (after the box) when
/// the read fails.
std::optional<std::vector<std::string>> ReadFrameModels(CMurPxWorkflowContext& ctx) {
  // On failure the engineer gets RunJob's failure line and an error box, and the caller stops.
  CMurPxJob_GetInstalledAllFrameModel job(ctx.Doc());
  if (ctx.RunJob(job, QStringLiteral("Failed to retrieve frame-model(s). ")) != 0) {
    ctx.Box(QStringLiteral("Failed to get data of frame model. Please contact support."),
            plat::kMbOk | plat::kMbIconError);
    return std::nullopt;
  }
  // The models are in frame order: element 0 is frame 1.
  return job.Models();
}

}  // namespace

// Runs the NVRAM kill job without asking first; a cancelled job returns without any message.
Outcome RunClearNvram(CMurPxWorkflowContext& ctx) {
  CMurPxJob_KillNvram job(ctx.Doc());
  const TovResult r = ctx.RunJob(job);
  if (r == kJobCanceled) return Outcome::Cancelled;
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Error errocured trying to Kill NVRAM."));
    return Outcome::Failed;
  }
  ctx.AddMessage(QStringLiteral("NVRAM Kill messages Send"));
  // The third argument is the box's title.
  ctx.Box(QStringLiteral("NVRAM has been cleared.  Please power cycle the library."),
          plat::kMbOk | plat::kMbIconInformation, QStringLiteral("NVRAM Clear - Pelix"));
  return Outcome::Completed;
}

// The dialog calls resetEsData for each reset the engineer asks for. reset stays true once any
// attempt has succeeded, so a later failure does not undo Completed.
Outcome RunClearEsData(CMurPxWorkflowContext& ctx) {
  bool reset = false;
  ClearEsDataRequest request;
  request.resetEsData = [&ctx, &reset] {
    auto job = TaskJob(ctx.Doc(), jobrow::kClearInventory, tovreq::ClearInventory(kEsDataNode), tovreq::Status);
    const bool ok = ctx.RunJob(job) == 0;
    reset = reset || ok;
    return ok;
  };
  // The dialog's answer is ignored: the outcome comes only from reset, and the POR box is shown
  // whether or not anything was reset.
  ctx.Ask(request);
  ctx.Box(QStringLiteral("POR the library in order to run a complete audit."), plat::kMbOk | plat::kMbIconInformation);
  return reset ? Outcome::Completed : Outcome::Cancelled;
}

Outcome RunClearFrameDriveData(CMurPxWorkflowContext& ctx) {
  // The frame list below is built from Config().frames after this read; when the read fails,
  // nothing is offered.
  CMurPxJob_GetFramesVPD vpd(ctx.Doc());
  if (ctx.RunJob(vpd) != 0) {
    // Without the frames there is nothing to choose from.
    ctx.AddMessage(QStringLiteral("Frame VPD Retrieved failed."));
    return Outcome::Failed;
  }
  ClearFrameDriveDataRequest request;
  // The list is capped at kMaxFrames entries, so frames[i] is never read past that count.
  const int frames = std::min<int>(ctx.Config().numDriveFrames, kMaxFrames);
  for (int i = 0; i < frames; ++i) {
    request.frames << QStringLiteral("Frame %1  %2").arg(i + 1).arg(QString::fromLatin1(ctx.Config().frames[i].model.c_str()));
  }
  const std::optional<ClearFrameDriveDataRequest::Result> choice = ctx.Ask(request);
  if (!choice) return Outcome::Cancelled;
  // The dialog may close without a frame; the OkCancel box's answer is ignored, and both paths end
  // as Cancelled.
  if (!choice->frame) {
    ctx.Box(QStringLiteral("No frame was selected!"), plat::kMbOkCancel | plat::kMbIconInformation);
    return Outcome::Cancelled;
  }
  const int frame = *choice->frame;
  // A drive of 0 gets the whole-frame wording: frame 2 with drive 0 logs "Starting cleaning
  // process on frame 2".
  ctx.AddMessage(choice->drive == 0
                     ? QStringLiteral("Starting cleaning process on frame %1").arg(frame)
                     : QStringLiteral("Starting cleaning process on frame %1, drive %2").arg(frame).arg(choice->drive));
  auto job = TaskJob(ctx.Doc(), jobrow::kClearSFrameDriveData,
                     tovreq::ClearSFrameDriveData(static_cast<uint32_t>(frame), choice->drive), tovreq::Status);
  const TovResult r = ctx.RunJob(job, QStringLiteral("Failed to Clear Drive Data for Frame %1. ").arg(frame));
  if (r == kJobCanceled) return Outcome::Cancelled;
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Failed to clear drives data for frame %1").arg(frame));
    return Outcome::Failed;
  }
  ctx.AddMessage(QStringLiteral("The drives data on Frame %1 has been cleared.").arg(frame));
  ctx.AddMessage(QStringLiteral("All the Drive's Data has been cleared."));
  ctx.AddMessage(QStringLiteral("Please POR the library in order to see the changes."));
  return Outcome::Completed;
}

Outcome RunSetOnOfflineSlots(CMurPxWorkflowContext& ctx) {
  // Numbers are checked against the configured frame count capped at kMaxFrames, or against
  // kMaxFrames when the configuration has no frames.
  const int frames = ctx.Config().numDriveFrames > 0 ? std::min<int>(ctx.Config().numDriveFrames, kMaxFrames)
                                                      : kMaxFrames;
  SlotStateRequest request;
  // Repeats until the entries are valid or the engineer cancels; an invalid entry reopens the
  // dialog with the values just typed.
  for (;;) {
    const std::optional<SlotStateRequest::Result> answer = ctx.Ask(request);
    if (!answer) {
      ctx.AddMessage(QStringLiteral("Command  <Set On/Offline Slots>  was cancelled."));
      return Outcome::Cancelled;
    }
    // The library takes the low byte of each number and 0 means every slot:
    // anything outside the library's frames, columns and rows is refused.
    const std::optional<uint32_t> f = ParseSlotNumber(answer->frame, frames);
    const std::optional<uint32_t> c = ParseSlotNumber(answer->column, kMaxSlotColumn);
    const std::optional<uint32_t> r = ParseSlotNumber(answer->row, kMaxSlotRow);
    if (!f || !c || !r) {
      ctx.Box(QStringLiteral("Invalid data"), plat::kMbOk | plat::kMbIconWarning, QStringLiteral("Set On/Offline"));
      request.shown = *answer;
      continue;
    }
    auto job = TaskJob(ctx.Doc(), jobrow::kSetOnOffSlots, tovreq::SetOnOffSlots(*f, *c, *r, answer->offline),
                       tovreq::Status);
    // For example, taking frame 1 offline with column and row 0 shows "Setting OFFLINE Slot F = 1
    // C = 0 R = 0".
    job.SetProgressText(QString::fromLatin1(answer->offline ? "Setting OFFLINE Slot F = %1 C = %2 R = %3 "
                                                            : "Setting ONLINE Slot F = %1 C = %2 R = %3 ")
                            .arg(*f)
                            .arg(*c)
                            .arg(*r));
    const TovResult result = ctx.RunJob(job, QStringLiteral("Failed to change slot status."));
    if (result == 0) ctx.AddMessage(QStringLiteral("The slot status has been changed successfully."));
    // Each run sends one change; only a success adds the confirmation line.
    return FromResult(result);
  }
}

Outcome RunEnableCodSFrames(CMurPxWorkflowContext& ctx) {
  // Only the library's high-density frames are offered.
  const std::optional<std::vector<std::string>> models = ReadFrameModels(ctx);
  if (!models) return Outcome::Failed;
  SelectHdFrameRequest request;
  for (size_t i = 0; i < models->size(); ++i) {
    const std::string& m = (*models)[i];
    // A frame counts as high-density when its model code starts with 'V'. For models {"L55",
    // "V9"}, only frame 2 is offered.
    if (!m.empty() && m[0] == 'V') request.frames.push_back({static_cast<int>(i) + 1, QString::fromStdString(m)});
  }
  if (request.frames.empty()) {
    ctx.Box(QStringLiteral("The library has no high-density frame, so capacity on demand cannot be turned on."),
            plat::kMbOk | plat::kMbIconInformation);
    return Outcome::Cancelled;
  }
  const std::optional<int> frame = ctx.Ask(request);
  if (!frame) return Outcome::Cancelled;
  // true turns capacity on demand on, for the one frame chosen.
  auto job = TaskJob(ctx.Doc(), jobrow::kSetCoDFrame, tovreq::SetCoDFrame(static_cast<uint8_t>(*frame), true),
                     tovreq::Status);
  const TovResult r = ctx.RunJob(job, QString::fromLatin1(jobrow::kSetCoDFrame.failureLine));
  if (r == 0) ctx.AddMessage(QStringLiteral("CoD feature was turned on for frame %1.").arg(*frame));
  return FromResult(r);
}

Outcome RunVx9PreInstallationCheck(CMurPxWorkflowContext& ctx) {
  const std::optional<std::vector<std::string>> models = ReadFrameModels(ctx);
  if (!models) return Outcome::Failed;
  // The report is built from the models alone; the dialog's answer is ignored, so the check ends
  // as Completed once the models were read.
  ctx.Ask(FrameCheckReportRequest{QStringLiteral("Vx9 Frame Pre-installation Check"), PreInstallationLines(*models)});
  return Outcome::Completed;
}

Outcome RunVx9PostInstallationCheck(CMurPxWorkflowContext& ctx) {
  const std::optional<std::vector<std::string>> models = ReadFrameModels(ctx);
  if (!models) return Outcome::Failed;
  auto job = TaskJob(ctx.Doc(), jobrow::kGetFSACalDataTopFidX, tovreq::GetFSACalDataTopFidX(),
                     tovreq::ReadFSACalDataTopFidX);
  if (ctx.RunJob(job, QString::fromLatin1(jobrow::kGetFSACalDataTopFidX.failureLine)) != 0) {
    ctx.Box(QStringLiteral("Failed to get calibration data. Please contact support."),
            plat::kMbOk | plat::kMbIconError);
    return Outcome::Failed;
  }
  // The report starts with an empty line, followed by the lines derived from the models and the
  // calibration data.
  QStringList lines{QString()};
  lines << PostInstallationLines(*models, *job.Output());
  ctx.Ask(FrameCheckReportRequest{QStringLiteral("Vx9 Frame Post-installation Check"), lines});
  return Outcome::Completed;
}

Outcome RunIoFullTest(CMurPxWorkflowContext& ctx) {
  // The folder and batch name come first, because the information job already writes under the
  // prefix.
  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  // The configuration comes from the NVRAM dump, so the dump is fetched first.
  CMurPxJob_GetInfoIOStations info(ctx.Doc(), *prefix);
  const TovResult ir = ctx.RunJob(info);
  if (ir == kJobCanceled) return Outcome::Cancelled;
  if (ir != 0) {
    ctx.AddMessage(QStringLiteral("Fail Ocurred While Retrieving IO Configuration Information."));
    return Outcome::Failed;
  }
  // The station lines come from the fetched configuration; an empty list means no station could be
  // described, and the test stops.
  const std::vector<IoStationLine> lines = IoStationLines(info.Info().config);
  if (lines.empty()) {
    ctx.Box(QStringLiteral("Error IO Configuration Shouldn't be NULL."), plat::kMbOk | plat::kMbIconError,
            QStringLiteral("Error in Program"));
    return Outcome::Failed;
  }
  IoFullTestRequest request;
  for (const IoStationLine& l : lines) request.stations << l.text;
  const std::vector<uint8_t>& active = ctx.Config().activeNodes;
  // Two accessors are offered when node 0x32 is among the active nodes, otherwise one.
  request.accessors = std::find(active.begin(), active.end(), uint8_t{0x32}) != active.end() ? 2 : 1;
  const IoTestInfo& known = info.Info();
  // Returns an empty text for an index outside the list; it captures known and lines by reference,
  // so it is valid only while the request is asked.
  request.problem = [&known, &lines](int line) {
    return line >= 0 && line < static_cast<int>(lines.size()) ? IoStationProblem(known, lines[line].entry) : QString();
  };
  const std::optional<IoFullTestRequest::Result> choice = ctx.Ask(request);
  if (!choice) {
    ctx.AddMessage(QStringLiteral("Canceled by user."));
    return Outcome::Cancelled;
  }
  IoTestChoice test;
  // The chosen indexes are filtered again: out-of-range ones and stations with a problem text are
  // dropped. With 3 lines, a choice of {0, 5} keeps at most station 0.
  for (int i : choice->stations) {
    if (i >= 0 && i < static_cast<int>(lines.size()) && IoStationProblem(known, lines[i].entry).isEmpty()) {
      test.stations.push_back(lines[i].entry);
    }
  }
  if (test.stations.empty()) {
    ctx.Box(QStringLiteral("No IO Station is selected."), plat::kMbOk | plat::kMbIconInformation);
    return Outcome::Cancelled;
  }
  test.accessor = choice->accessor;
  test.accEventLog = choice->accEventLog;
  test.mdaEventLog = choice->mdaEventLog;
  test.servoLog = choice->servoLog;

  // test is moved into the job together with the fetched configuration; the dump files share the
  // batch prefix.
  CMurPxJob_PutGetIOStations job(ctx.Doc(), *prefix, known, std::move(test));
  const TovResult r = ctx.RunJob(job, QStringLiteral("Couldn't Execute IO Full Test"));
  // A cancel and a failure each log their own line, in addition to RunJob's failure text.
  if (r == kJobCanceled) {
    ctx.AddMessage(QStringLiteral("Canceled by user."));
    return Outcome::Cancelled;
  }
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Cannot Complete IO Full test."));
    return Outcome::Failed;
  }
  ctx.AddMessage(QStringLiteral("IO Full Test completed correctly."));
  return Outcome::Completed;
}

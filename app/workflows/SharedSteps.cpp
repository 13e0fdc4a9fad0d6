/*
 * Small steps several workflows share, each built on CMurPxWorkflowContext and its jobs. It reads
 * a frame's device list only when the library configuration does not hold it yet and builds drive
 * and shuttle-log selection requests. It also queries a node card's type, the service bay count,
 * the library model and the connected shuttle cars with one job each. A failed job gives nullopt
 * or a non-zero result, and the caller stops on it.
 */
#include "app/workflows/SharedSteps.h"

#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_Devices.h"
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/workflows/MurPxWorkflow.h"
#include "platform/MessageBox.h"

std::optional<FrameDevices> FrameDevicesOf(CMurPxWorkflowContext& ctx, int frameIndex,
                                           tovreq::DeviceKind kind) {
  // An unknown frame index gives nullopt before any job runs.
  SFrameInfo* f = ctx.Config().FrameAt(frameIndex);
  if (f == nullptr) return std::nullopt;
  // The job runs only while the frame has no list for this kind; the result is then read back from
  // the frame, not from the job.
  if (!f->Devices(kind)) {
    CMurPxJob_GetInstalledDevicesInFrame job(ctx.Doc(), frameIndex, kind);
    if (ctx.RunJob(job) != 0) return std::nullopt;
  }
  return f->Devices(kind);
}

SelectDrivesRequest DriveSelectionRequest(CMurPxWorkflowContext& ctx, uint8_t typeFilter,
                                          bool single) {
  SelectDrivesRequest r;
  r.single = single;
  r.typeFilter = typeFilter;
  r.frameCount = ctx.Config().numDriveFrames;
  // Takes the first numDriveFrames entries of frames, so that vector must have at least that many.
  for (int i = 0; i < r.frameCount; ++i) r.known.push_back(ctx.Config().frames[static_cast<size_t>(i)].drives);
  // Captures ctx by reference, so the request must not be used after the context is gone.
  r.readFrame = [&ctx](int frameIndex) {
    return FrameDevicesOf(ctx, frameIndex, tovreq::DeviceKind::Drive);
  };
  return r;
}

NodeCardPass QueryNodeCardPass(CMurPxWorkflowContext& ctx, uint8_t node) {
  auto job = TaskJob(ctx.Doc(), jobrow::kCheckNodeCardPass, tovreq::CheckNodeCardPass(node),
                     tovreq::ReadCardPass);
  NodeCardPass pass;
  pass.result = ctx.RunJob(job);
  // Output is read only after a 0 result; otherwise type stays 0 and Known() is false.
  if (pass.result == 0) pass.type = *job.Output();
  return pass;
}

std::optional<int> ServiceBayCount(CMurPxWorkflowContext& ctx) {
  CMurPxJob_GetFramesVPD job(ctx.Doc());
  if (ctx.RunJob(job, QStringLiteral("Failed to get Frames VPD. ")) != 0) return std::nullopt;
  // The count comes from the configuration after the job has run, not from the job.
  return ctx.Config().numServiceBays;
}

std::optional<tovreq::FrameVpd> QueryLibraryModel(CMurPxWorkflowContext& ctx) {
  auto job = TaskJob(ctx.Doc(), jobrow::kGetInstalledFrameModel, tovreq::GetInstalledFrameVPD(1),
                     tovreq::ReadFrameVpd);
  // The failure line is the row's own, passed as Latin-1.
  if (ctx.RunJob(job, QString::fromLatin1(jobrow::kGetInstalledFrameModel.failureLine)) != 0) {
    return std::nullopt;
  }
  return job.Output();
}

SelectLogsRequest ShuttleLogsRequest(const std::vector<uint8_t>& cars) {
  SelectLogsRequest r;
  r.availableTitle = QStringLiteral("Connected Shuttle Cars");
  r.noneChosenText = QStringLiteral("Please select at least one Node to get Logs");
  for (uint8_t car : cars) {
    LogTreeNode node;
    node.id = car;
    // The frame number is padded to two digits: frame 5 gives "Shuttle Frame 05".
    node.name = QStringLiteral("Shuttle Frame %1").arg(ShuttleFrameNumber(car), 2, 10, QLatin1Char('0'));
    for (const ShuttleLogType& t : ShuttleLogTypes()) {
      node.logs.push_back({t.type, QString::fromLatin1(t.treeName)});
    }
    r.available.push_back(node);
  }
  return r;
}

std::optional<std::vector<uint8_t>> ConnectedShuttleCars(CMurPxWorkflowContext& ctx, bool direct,
                                                         Outcome* stop) {
  CMurPxJob_GetConnectedShuttleCars query(ctx.Doc(), direct);
  // No shuttle manager at all is the same news as no car answering: one
  // box says it, not the query's result box first.
  query.SetResultBox(false);
  const TovResult found = ctx.RunJob(query);
  // A cancelled query stops the command as Cancelled with no box.
  if (found == kJobCanceled) {
    *stop = Outcome::Cancelled;
    return std::nullopt;
  }
  // Any other failure shows its text in a box and stops as Failed. No shuttle manager falls
  // through, so the empty-list box explains it.
  if (found != 0 && found != tov::kDebNoShuttleManager) {
    ctx.Box(JobFailureText(ctx.Doc(), found), plat::kMbOk);
    *stop = Outcome::Failed;
    return std::nullopt;
  }
  // An empty list ends as Cancelled, not Failed, whatever the reason. A non-empty list is returned
  // even when the result was kDebNoShuttleManager.
  if (query.Connected().empty()) {
    const QString none = QStringLiteral("Not available Shuttle Cars were detected");
    ctx.AddMessage(none);
    // The second paragraph of the box tells the two reasons apart by the query's result.
    const QString why = found == tov::kDebNoShuttleManager
                            ? QStringLiteral("This library has no shuttle manager card, so it has no shuttle "
                                             "cars to reach.")
                            : QStringLiteral("No shuttle car answered through its shuttle manager.");
    ctx.Box(none + QStringLiteral("\n\n") + why, plat::kMbOk | plat::kMbIconInformation,
            QStringLiteral("Shuttle Not Connected"));
    *stop = Outcome::Cancelled;
    return std::nullopt;
  }
  return query.Connected();
}

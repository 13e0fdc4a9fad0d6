// Drive "Get Logs": pick the logs folder, choose the drives, name the batch,
// then dump every chosen drive (A and B) into the folder.
#include "app/jobs/MurPxJob_GetDriveDump.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"

Outcome RunDriveGetLogs(CMurPxWorkflowContext& ctx) {
  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;

  const std::optional<std::vector<DrivePick>> drives =
      ctx.Ask(DriveSelectionRequest(ctx, kAnyDevice, /*single=*/false));
  if (!drives || drives->empty()) return Outcome::Cancelled;

  // The folder chosen above is the batch's folder: it is not asked again.
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  CMurPxJob_GetDriveDump job(ctx.Doc(), *prefix, *drives);
  const TovResult r = ctx.RunJob(job, QStringLiteral("Failed to get Drive Log. "));
  if (r == kJobCanceled) return Outcome::Cancelled;
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

// Shuttle Car "Get Logs": find the connected cars, choose their logs, pick
// the logs folder and name the batch, then fetch every chosen log.
#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"

Outcome RunShuttleGetLogs(CMurPxWorkflowContext& ctx) {
  Outcome stop = Outcome::Cancelled;
  const std::optional<std::vector<uint8_t>> cars = ConnectedShuttleCars(ctx, /*direct=*/false, &stop);
  if (!cars) return stop;

  const std::optional<std::vector<LogChoice>> chosen = ctx.Ask(ShuttleLogsRequest(*cars));
  if (!chosen || chosen->empty()) return Outcome::Cancelled;

  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  CMurPxJob_GetSelShuttleLog job(ctx.Doc(), *prefix, *chosen);
  const TovResult r = ctx.RunJob(job);
  if (r == kJobCanceled) return Outcome::Cancelled;
  ctx.AddMessage(CollectionEndLine(QStringLiteral("Shuttle car log collection"), r == 0, job.FilesWritten(), *prefix));
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

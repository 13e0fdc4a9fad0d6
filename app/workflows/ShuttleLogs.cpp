// Shuttle Car "Get Logs": find the connected cars, choose their logs, pick
// the logs folder and name the batch, then fetch every chosen log.
#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kNoCars[] = "Not available Shuttle Cars were detected";

}  // namespace

Outcome RunShuttleGetLogs(CMurPxWorkflowContext& ctx) {
  CMurPxJob_GetConnectedShuttleCars query(ctx.Doc());
  const TovResult found = ctx.RunJob(query);
  if (found == kJobCanceled) return Outcome::Cancelled;
  // No shuttle manager at all is the same news as no car answering.
  if (found != 0 && found != tov::kDebNoShuttleManager) return Outcome::Failed;
  if (query.Connected().empty()) {
    ctx.AddMessage(QString::fromLatin1(kNoCars));
    ctx.Box(QString::fromLatin1(kNoCars), plat::kMbOk | plat::kMbIconInformation,
            QStringLiteral("Shuttle Not Connected"));
    return Outcome::Cancelled;
  }

  const std::optional<std::vector<LogChoice>> chosen = ctx.Ask(ShuttleLogsRequest(query.Connected()));
  if (!chosen || chosen->empty()) return Outcome::Cancelled;

  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  CMurPxJob_GetSelShuttleLog job(ctx.Doc(), *prefix, *chosen);
  const TovResult r = ctx.RunJob(job);
  if (r == kJobCanceled) return Outcome::Cancelled;
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

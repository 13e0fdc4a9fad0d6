// "Configure Remote Service": find out what the library's frames offer the
// master console, read the remote-service configuration, let the engineer
// change it in "Remote Serviceability Configuration" and write every item
// back.
#include "app/MurPxLevels.h"
#include "app/MurPxLink.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_CallHome.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

/// Writing the whole configuration takes the library a while per item.
constexpr uint32_t kWriteTimeoutMs = 300000;

/// The frame capability tables: ethernet by frame model, then for each
/// frame whose frame card is active (and not yet known to have ethernet)
/// the card's type. nullopt when a job failed (its lines were added).
std::optional<FrameCapabilities> ReadFrameCapabilities(CMurPxWorkflowContext& ctx) {
  FrameCapabilities caps = FrameCapabilities::Initial();
  CMurPxJob_GetInstalledAllFrameModel models(ctx.Doc());
  if (ctx.RunJob(models, QStringLiteral("Failed to retrieve frame-model(s). ")) != 0) return std::nullopt;
  for (size_t k = 0; k < models.Models().size(); ++k) caps.ethernet[k] = ModelHasEthernet(models.Models()[k]);

  const std::vector<uint8_t>& active = ctx.Config().activeNodes;
  for (size_t k = 0; k < kMaxFrames; ++k) {
    const uint8_t mcc = static_cast<uint8_t>(0x41 + k);
    caps.mccPresent[k] = std::find(active.begin(), active.end(), mcc) != active.end();
    if (!caps.mccPresent[k] || caps.ethernet[k]) continue;
    auto card = TaskJob(ctx.Doc(), jobrow::kGetMCPCardPass, tovreq::GetMCPCardPass(mcc), tovreq::ReadCardPass);
    if (ctx.RunJob(card, QString::fromLatin1(jobrow::kGetMCPCardPass.failureLine)) != 0) return std::nullopt;
    if (*card.Output() == kCardTypeEthernet) caps.ethernet[k] = true;
    if (*card.Output() == kCardTypeUnusable) caps.cardUsable[k] = false;
  }
  return caps;
}

}  // namespace

Outcome RunConfigureRemoteService(CMurPxWorkflowContext& ctx) {
  const std::optional<FrameCapabilities> caps = ReadFrameCapabilities(ctx);
  if (!caps) return Outcome::Failed;

  CMurPxJob_GetCallHomeConfig get(ctx.Doc());
  if (ctx.RunJob(get, QStringLiteral("Failed to retrieve remote service configuration. ")) != 0) {
    return Outcome::Failed;
  }

  // The dialog checks its fields itself; a front end without it is checked
  // here the same way and asked again, starting in the refused field.
  CallHomeConfigRequest request;
  request.form = FormFromRecord(get.Record());
  request.rules.caps = *caps;
  request.rules.frameCount = ctx.Config().numDriveFrames;
  request.rules.authMethodShown = CompareLevel(ctx.Level(), level::kCallHomeAuthMethod) >= 0;
  std::optional<CallHomeForm> form;
  for (;;) {
    form = ctx.Ask(request);
    if (!form) return Outcome::Cancelled;
    const std::optional<CallHomeProblem> problem = CheckCallHomeForm(*form, request.rules);
    if (!problem) break;
    ctx.Box(problem->text, plat::kMbOk | plat::kMbIconWarning);
    request.form = *form;
    request.focus = problem->field;
  }

  CallHomeRecord record = get.Record();
  ApplyForm(*form, *caps, record);
  TimeoutRaise raise(ctx.Doc().Link(), {kWriteTimeoutMs, kWriteTimeoutMs});
  CMurPxJob_SetCallHomeConfig set(ctx.Doc(), record);
  const TovResult r = ctx.RunJob(set, QStringLiteral("Failed to set remote service configuration. "));
  if (r == 0) ctx.AddMessage(QStringLiteral("Remote service configuration was set in the library."));
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

// "Reset FC WWNNs": give the library's Fibre Channel drives new world-wide
// node names. The library model decides how: a KB1 library offers the names
// computed from its frame serial number by each algorithm the firmware has
// used, the KA and KC models reset by the current algorithm after a
// warning, any other model is refused.
#include "app/MurPxWwnn.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"

namespace {

const QString kName = QStringLiteral("Reset FC WWNNs");

/// The warning before a reset by the library's current algorithm.
const QStringList kResetWarning = {
    QStringLiteral("Resetting the WWNNs gives every Fibre Channel drive in the library a new "
                   "world-wide node name, computed by the library's current algorithm."),
    QStringLiteral("Hosts and SAN zoning that address the drives by their present names will have "
                   "to be configured again."),
    QStringLiteral("Are you sure you want to reset the WWNNs ?"),
};

bool WarnedModel(const std::string& model) {
  return model == "KA1" || model == "KA2" || model == "KC1" || model == "KC2";
}

/// Sends the new name ((0, 0): the library's current algorithm) and reports
/// the node cards that did not take it.
Outcome Reset(CMurPxWorkflowContext& ctx, uint32_t high, uint32_t low) {
  auto job = TaskJob(ctx.Doc(), jobrow::kResetFcWWNN, tovreq::ResetFcWWNN(high, low),
                     tovreq::ReadWwnnCheck);
  const TovResult r = ctx.RunJob(job, QString::fromLatin1(jobrow::kResetFcWWNN.failureLine));
  if (r != 0) return r == kJobCanceled ? Outcome::Cancelled : Outcome::Failed;
  QStringList failed;
  if (job.Output()->acc != 0) failed << QStringLiteral("ACC");
  if (job.Output()->opc != 0) failed << QStringLiteral("OPC");
  if (failed.isEmpty()) return Outcome::Completed;
  ctx.AddMessage(QStringLiteral("The operation failed to update the following node cards: %1.")
                     .arg(failed.join(QStringLiteral(", "))));
  ctx.AddMessage(QStringLiteral("Please power cycle the library and retry the operation."));
  ctx.AddMessage(QStringLiteral("If the failure continues to occur, contact your next level of support."));
  return Outcome::Failed;
}

Outcome Cancelled(CMurPxWorkflowContext& ctx, const QString& before = QString()) {
  ctx.AddMessage(before + OutcomeLine(kName, Outcome::Cancelled));
  return Outcome::Cancelled;
}

}  // namespace

Outcome RunResetFcWwnns(CMurPxWorkflowContext& ctx) {
  // The library's model is frame 1's; so is the serial number the names
  // are computed from.
  const std::optional<tovreq::FrameVpd> model = QueryLibraryModel(ctx);
  if (!model) {
    ctx.AddMessage(QStringLiteral("Failed to get Frame information."));
    return Outcome::Failed;
  }
  auto serial = TaskJob(ctx.Doc(), jobrow::kGetInstalledFrameSerialNumber,
                        tovreq::GetInstalledFrameVPD(1), tovreq::ReadFrameVpd);
  WwnnCandidates names;
  if (ctx.RunJob(serial, QString::fromLatin1(jobrow::kGetInstalledFrameSerialNumber.failureLine)) == 0) {
    names = ComputeWwnnCandidates(serial.Output()->serial);
  }

  const std::string& libraryModel = model->model;
  if (libraryModel == "KB1") {
    if (names.Any()) {
      WwnnResetRequest request;
      request.options = {QStringLiteral("Recalculate WWNN using the current library algorithm"),
                         QStringLiteral("Recalculate WWNN using the new correct algorithm"),
                         QStringLiteral("Recalculate WWNN using the old algorithm A "),
                         QStringLiteral("Recalculate WWNN using the old algorithm B ")};
      const uint32_t lows[] = {0, names.newAlgorithm, names.oldA, names.oldB};
      request.names = {QString(), WwnnText(names.high, lows[1]), WwnnText(names.high, lows[2]),
                       WwnnText(names.high, lows[3])};
      const std::optional<int> option = ctx.Ask(request);
      if (!option) return Cancelled(ctx);
      if (*option < 0 || *option > 3) return Cancelled(ctx, QStringLiteral("Invalid option is selcted. "));
      return *option == 0 ? Reset(ctx, 0, 0) : Reset(ctx, names.high, lows[*option]);
    }
    ctx.AddMessage(QStringLiteral(
        "Failed to calculate get Frame Serial Number. Option of recalcuration not supported."));
  } else if (!WarnedModel(libraryModel)) {
    ctx.AddMessage(QStringLiteral("Command  <Reset FC WWNNs>  was rejected. This Library Model is %1.")
                       .arg(QString::fromLatin1(libraryModel.c_str())));
    return Outcome::Cancelled;
  }

  const std::optional<bool> go = ctx.Ask(WarningRequest{QStringLiteral("WARNING !"), kResetWarning});
  if (!go || !*go) return Cancelled(ctx);
  return Reset(ctx, 0, 0);
}

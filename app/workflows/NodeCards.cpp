// The node-card procedures of the "Commands" menu: "Reset CF Card
// Designator" deletes the designator file on a node card's compact flash
// card, "Node Card Check Type" lists the node cards that are not enhanced.
#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"

namespace {

// The node's file name serves as the choice text and as the "%1" of the confirmation.
QString NodeLabel(uint8_t node) { return QString::fromStdString(NodeFileName(node)); }

}  // namespace

Outcome RunResetCfCard(CMurPxWorkflowContext& ctx) {
  // Prepared before asking; both a refused node choice and a refused confirmation add this line.
  const QString cancelled = OutcomeLine(QStringLiteral("Reset CF Card Designator"), Outcome::Cancelled);
  // The runner has refused an empty node list ("No node is installed.").
  NodeChoiceRequest request;
  for (uint8_t node : ctx.Config().activeNodes) request.nodes.push_back({node, NodeLabel(node)});
  const std::optional<uint8_t> node = ctx.Ask(request);
  if (!node || !ctx.Confirm(NodeLabel(*node))) {
    ctx.AddMessage(cancelled);
    return Outcome::Cancelled;
  }

  auto job = TaskJob(ctx.Doc(), jobrow::kResetCFCard, tovreq::ResetCFCard(*node), tovreq::ReadDone);
  const TovResult r = ctx.RunJob(job);
  // A cancel adds no line. A missing response adds a hint and then the result. A missing card adds
  // the result and then the row's failure line. Any other failure goes through FinishJob.
  switch (r) {
    case 0:
      ctx.AddMessage(QStringLiteral("Reset CF Card Designator successfully."));
      return Outcome::Completed;
    case kJobCanceled: return Outcome::Cancelled;
    case tov::kDebCfCardNoResponse:
      ctx.AddMessage(QStringLiteral("File not erased. Please confirm that the Compact Flash card is installed."));
      ctx.AddMessage(ResultLine(r));
      return Outcome::Failed;
    case tov::kDebNoCfCard:
      ctx.AddMessage(ResultLine(r));
      ctx.AddMessage(QString::fromLatin1(jobrow::kResetCFCard.failureLine));
      return Outcome::Failed;
    default:
      FinishJob(ctx.Doc(), r, QString::fromLatin1(jobrow::kResetCFCard.failureLine));
      return Outcome::Failed;
  }
}

Outcome RunNodeCardCheckType(CMurPxWorkflowContext& ctx) {
  QStringList plain, unknown;
  for (uint8_t node : ctx.Config().activeNodes) {
    // A failed query is reported through FinishJob and listed as unknown, and the remaining nodes
    // are still queried.
    const NodeCardPass pass = QueryNodeCardPass(ctx, node);
    if (!pass.Known()) {
      FinishJob(ctx.Doc(), pass.result, QString::fromLatin1(jobrow::kCheckNodeCardPass.failureLine));
      unknown << NodeLabel(node);
    } else if (!pass.Enhanced()) {
      plain << NodeLabel(node);
    }
  }

  // Lines end in CRLF; a blank line separates the two lists when both are present.
  const QString eol = QStringLiteral("\r\n");
  QString text;
  if (!plain.isEmpty()) {
    text = QStringLiteral("The following node cards are not enhanced node cards: \r\n") + plain.join(eol) + eol;
  }
  if (!unknown.isEmpty()) {
    if (!text.isEmpty()) text += eol;
    text += QStringLiteral("The type of the following node cards is unknown (the query failed): \r\n") +
            unknown.join(eol) + eol;
  }
  // Reached when no card was listed, which includes an empty node list.
  if (text.isEmpty()) text = QStringLiteral("All node cards are enhanced node cards");
  ctx.Ask(TextReportRequest{QStringLiteral("Node Card Type Check"), text});
  // The report is shown either way, but any failed query makes the outcome Failed.
  return unknown.isEmpty() ? Outcome::Completed : Outcome::Failed;
}

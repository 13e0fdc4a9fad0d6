// "Set Gripper Type": after LTO grippers were replaced by universal grippers
// on a single-accessor KB1 library, set the gripper type the ACC and the OPC
// keep in NVRAM to universal and reset both cards. The type is read from
// both cards first and must agree everywhere; after writing, both are read
// back before any card is reset, so a half-done change is never activated
// and the event list says what each card now holds.
#include "app/jobs/MurPxJobRows.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

using tovreq::GripperBytes;

const QString kName = QStringLiteral("Set Gripper Type");

const QStringList kWarning = {
    QStringLiteral("This procedure is only for single-accessor Q470-KB1 libraries without a "
                   "service bay."),
    QStringLiteral("It changes the gripper type kept in the NVRAM of the ACC and the OPC from LTO "
                   "grippers to universal grippers. Use it only when universal grippers are "
                   "installed."),
    QStringLiteral("Both cards are reset when the type has been changed."),
};

/// The box, then "was cancelled.".
Outcome Stop(CMurPxWorkflowContext& ctx, const QString& box, uint32_t icon = plat::kMbIconWarning,
             Outcome outcome = Outcome::Cancelled) {
  ctx.Box(box, plat::kMbOk | icon);
  ctx.AddMessage(OutcomeLine(kName, Outcome::Cancelled));
  return outcome;
}

std::optional<GripperBytes> ReadGripper(CMurPxWorkflowContext& ctx, uint8_t node) {
  auto job = TaskJob(ctx.Doc(), jobrow::kGetGripperType, tovreq::GetGripperType(node),
                     tovreq::ReadGripperType);
  if (ctx.RunJob(job, QString::fromLatin1(jobrow::kGetGripperType.failureLine)) != 0) return std::nullopt;
  return job.Output();
}

/// One card's write: its result, or nullopt when it was not attempted.
using WriteResult = std::optional<TovResult>;

WriteResult WriteGripper(CMurPxWorkflowContext& ctx, uint8_t node) {
  auto job = TaskJob(ctx.Doc(), jobrow::kSetGripperType,
                     tovreq::SetGripperType(node, tovreq::kGripperUniversal), tovreq::ReadDone);
  return ctx.RunJob(job, QString::fromLatin1(jobrow::kSetGripperType.failureLine));
}

QString Hex(TovResult code) { return QStringLiteral("0x%1").arg(code, 0, 16); }

/// "ACC gripper type: universal (3) written, reads 0x03 0x03." and the like.
QString ReadBackLine(const char* card, const WriteResult& written, const std::optional<GripperBytes>& now) {
  const QString what = !written      ? QStringLiteral("not written")
                       : *written == 0 ? QStringLiteral("universal (3) written")
                                      : QStringLiteral("write failed");
  const QString reads = now ? QStringLiteral("reads 0x%1 0x%2")
                                  .arg((*now)[0], 2, 16, QLatin1Char('0'))
                                  .arg((*now)[1], 2, 16, QLatin1Char('0'))
                            : QStringLiteral("could not be read back");
  return QStringLiteral("%1 gripper type: %2, %3.").arg(QLatin1String(card), what, reads);
}

bool IsUniversal(const std::optional<GripperBytes>& b) {
  return b && (*b)[0] == tovreq::kGripperUniversal && (*b)[1] == tovreq::kGripperUniversal;
}

}  // namespace

Outcome RunSetGripperType(CMurPxWorkflowContext& ctx) {
  // 1. The library model (frame 1's) and the warning.
  const std::optional<tovreq::FrameVpd> model = QueryLibraryModel(ctx);
  if (!model) {
    ctx.AddMessage(QStringLiteral("Failed to get LibraryModel."));
    return Outcome::Failed;
  }
  const std::optional<bool> go = ctx.Ask(WarningRequest{kName, kWarning});
  if (!go || !*go) return Stop(ctx, QStringLiteral("Procedure cancelled by user."), plat::kMbIconInformation);

  // 2. Only a KB1 library without a service bay.
  const QString unsupported = QStringLiteral("Procedure cancelled. Unsupported library model.");
  if (model->model != "KB1") return Stop(ctx, unsupported);
  const std::optional<int> bays = ServiceBayCount(ctx);
  if (!bays) return Outcome::Failed;
  if (*bays > 0) return Stop(ctx, unsupported);

  // 3. The type both cards keep, which must agree everywhere.
  std::optional<GripperBytes> acc = ReadGripper(ctx, kAccNode);
  std::optional<GripperBytes> opc = acc ? ReadGripper(ctx, kOpcNode) : std::nullopt;
  if (!acc || !opc) return Stop(ctx, QStringLiteral("Failed to get gripper data. Contact support."));
  if ((*acc)[0] != (*acc)[1] || (*opc)[0] != (*opc)[1]) {
    return Stop(ctx, QStringLiteral("InConsistent gripper type. Contact support."));
  }
  if (*acc != *opc) return Stop(ctx, QStringLiteral("InConsistent NVRAM data. Contact support."));
  if ((*acc)[0] == tovreq::kGripperUniversal) {
    return Stop(ctx, QStringLiteral("Procedure cancelled. Gripper type is universal gripper."),
                plat::kMbIconInformation);
  }
  if ((*acc)[0] != tovreq::kGripperLto) {
    ctx.Trace(QStringLiteral("Gripper type %1 is neither LTO nor universal; nothing changed.").arg((*acc)[0]));
    return Outcome::Cancelled;
  }
  if (!ctx.Confirm()) return Stop(ctx, QStringLiteral("Procedure cancelled by user."), plat::kMbIconInformation);

  // 4. Write the ACC, then the OPC (not when the ACC refused), read both
  // back and reset the cards only when both now hold universal grippers.
  const WriteResult accWrite = WriteGripper(ctx, kAccNode);
  const WriteResult opcWrite = *accWrite == 0 ? WriteGripper(ctx, kOpcNode) : std::nullopt;
  acc = ReadGripper(ctx, kAccNode);
  opc = ReadGripper(ctx, kOpcNode);
  ctx.AddMessage(ReadBackLine("ACC", accWrite, acc));
  ctx.AddMessage(ReadBackLine("OPC", opcWrite, opc));
  if (*accWrite != 0 || !opcWrite || *opcWrite != 0) {
    return Stop(ctx,
                QStringLiteral("Failed to set gripper type. ACC=%1 OPC=%2")
                    .arg(Hex(*accWrite), opcWrite ? Hex(*opcWrite) : QStringLiteral("not written")),
                plat::kMbIconWarning, Outcome::Failed);
  }
  if (!IsUniversal(acc) || !IsUniversal(opc)) {
    return Stop(ctx,
                QStringLiteral("The gripper type read back is not universal. The ACC and OPC were not "
                               "reset. Contact support."),
                plat::kMbIconWarning, Outcome::Failed);
  }

  auto resetAcc = TaskJob(ctx.Doc(), jobrow::kResetNodeCard, tovreq::ResetNode(kAccNode), tovreq::ReadDone);
  const TovResult accReset = ctx.RunJob(resetAcc, QString::fromLatin1(jobrow::kResetNodeCard.failureLine));
  auto resetOpc = TaskJob(ctx.Doc(), jobrow::kResetNodeCard, tovreq::ResetNode(kOpcNode), tovreq::ReadDone);
  const TovResult opcReset = ctx.RunJob(resetOpc, QString::fromLatin1(jobrow::kResetNodeCard.failureLine));
  if (accReset != 0 || opcReset != 0) {
    return Stop(ctx, QStringLiteral("Failed to reset card. ACC=%1 OPC=%2").arg(Hex(accReset), Hex(opcReset)),
                plat::kMbIconWarning, Outcome::Failed);
  }
  ctx.AddMessage(OutcomeLine(kName, Outcome::Completed));
  return Outcome::Completed;
}

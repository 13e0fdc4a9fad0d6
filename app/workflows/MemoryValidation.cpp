// "Memory Verification / Correction": after the row's confirmation, the
// "Memory Validation Correction" dialog over the library's NVRAM structures.
// The dialog reaches the library only through the three steps built here:
// reading a structure from a node, writing it to every accessor and the
// operator panel, and clearing gripper contents on the same cards.
#include "app/jobs/MurPxJob_MemorySection.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "decoding/TovMemoryValidation.h"
#include "formats/NvramLayout.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kReadFailed[] = "Error Reading from NVRAM in Node.";
constexpr char kWriteFailed[] = "Memory changes could not be applied";
constexpr char kWriteFailedCaption[] = "Memory Verificaction";

/// Reads structure n from a node; a failure is shown by the job and then
/// with the read failure box.
MemoryRead ReadStructure(CMurPxWorkflowContext& ctx, uint8_t node, int n) {
  const tovmem::Structure& s = tovmem::StructureAt(n);
  CMurPxJob_ReadMemorySection job(ctx.Doc(), s.totalSize, q470::nvram::kNodeMemoryBase + s.offset, node);
  MemoryRead read;
  read.result = ctx.RunJob(job);
  if (read.result == 0) {
    read.bytes = job.Buffer();
  } else if (read.result != kJobCanceled) {
    ctx.Box(QString::fromLatin1(kReadFailed), plat::kMbOk | plat::kMbIconError);
  }
  return read;
}

/// Writes bytes at an NVRAM offset to every card that keeps the structures;
/// each card that fails gets one box and the next card is still written.
/// The event list says on which cards what (the change) was applied, and
/// on which not.
void WriteToCards(CMurPxWorkflowContext& ctx, const std::vector<MemorySource>& cards, const QString& what,
                  const std::function<std::unique_ptr<CMurPxJob_WriteMemorySection>(uint8_t node)>& job) {
  auto failed = [&ctx] {
    ctx.Box(QString::fromLatin1(kWriteFailed), plat::kMbOk | plat::kMbIconError,
            QString::fromLatin1(kWriteFailedCaption));
  };
  // With no card to write to nothing is applied: say so rather than nothing.
  if (cards.empty()) failed();
  QStringList applied, notApplied;
  for (const MemorySource& card : cards) {
    std::unique_ptr<CMurPxJob_WriteMemorySection> write = job(card.node);
    // The box below is the one report of a failed write.
    write->SetResultBox(false);
    ctx.Trace(write->TraceText());
    const TovResult r = ctx.RunJob(*write);
    if (r != 0 && r != kJobCanceled) failed();
    (r == 0 ? applied : notApplied) << card.name;
  }
  if (!applied.isEmpty()) {
    ctx.AddMessage(QStringLiteral("%1 applied to %2.").arg(what, applied.join(QStringLiteral(", "))));
  }
  if (!notApplied.isEmpty()) {
    ctx.AddMessage(QStringLiteral("%1 not applied to %2.").arg(what, notApplied.join(QStringLiteral(", "))));
  }
  if (cards.empty()) ctx.AddMessage(QStringLiteral("%1 not applied: no card to write to.").arg(what));
}

}  // namespace

Outcome RunMemoryVerification(CMurPxWorkflowContext& ctx) {
  MemoryValidationRequest request;
  request.sources = MemorySources(ctx.Config());
  request.codeLevel = ctx.Level();
  request.startFolder = ctx.Settings().logsFolder;
  const std::vector<MemorySource> cards = request.sources;
  request.readLibrary = [&ctx](uint8_t node, int n) { return ReadStructure(ctx, node, n); };
  request.apply = [&ctx, cards](int n, const std::vector<uint8_t>& bytes) {
    const uint32_t offset = tovmem::StructureAt(n).offset;
    const QString what = QStringLiteral("Memory changes of \"%1\"").arg(QLatin1String(tovmem::StructureAt(n).name));
    WriteToCards(ctx, cards, what, [&](uint8_t node) {
      return std::make_unique<CMurPxJob_WriteMemorySection>(ctx.Doc(), bytes, offset, node);
    });
  };
  request.clearGripper = [&ctx, cards](int section) {
    const tovmem::Structure& s = tovmem::StructureAt(tovmem::kGripperStructure);
    const QString what = section < 0 ? QStringLiteral("Gripper contents reset of every section")
                                     : QStringLiteral("Gripper contents reset of \"%1\"")
                                           .arg(QString::fromStdString(tovmem::SectionItemText(s, section)));
    WriteToCards(ctx, cards, what, [&](uint8_t node) {
      return std::make_unique<CMurPxJob_ClearGripperContents>(ctx.Doc(), section, node);
    });
  };
  ctx.Ask(request);
  return Outcome::Completed;
}

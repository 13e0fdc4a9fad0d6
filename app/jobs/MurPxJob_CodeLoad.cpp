/*
 * Streams code images to the library and reads back the levels the node cards then run.
 * CMurPxJob_Transfer is the shared engine. At step 0 its BuildTask sends the one prepared request,
 * OnProgress copies each progress record into done_/total_ and adds the completion and cancel
 * lines once each, and ProcessOutput only checks the task result. The library, drive and
 * shuttle-car jobs differ only in their request, event-list lines, percentage rule and display.
 * CMurPxJob_ReadLoadedLevels queries one node per step and asks a node again on time-out while the
 * restart window lasts.
 */
#include "app/jobs/MurPxJob_CodeLoad.h"

#include <algorithm>

#include "commands/TovDebRequests.h"
#include "platform/Errors.h"

namespace {
/// Library code goes to every node card.
constexpr uint8_t kAllNodeCards = 0xFF;
/// The progress display of the library and drive code loads.
const CMurPxJob_Transfer::Look kCodeLoadLook{QStringLiteral("Download Code Progress......."),
                                             QStringLiteral("Download Code Progress"), true};
}  // namespace

CMurPxJob_Transfer::CMurPxJob_Transfer(CMurPxJobHost& host, std::vector<uint8_t> input, Lines lines,
                                       Percent rule, const Look& look)
    : CMurPxJob(host), input_(std::move(input)), lines_(std::move(lines)), rule_(rule) {
  // Cancel is offered only when the Look asks for it; the shuttle-car Look leaves cancel at its
  // default false.
  SetProgressText(look.text);
  SetProgressCaption(look.caption);
  if (look.cancel) SetDisplayFlags(DisplayFlags() | ShowCancel);
}

int CMurPxJob_Transfer::GetPercent() {
  // total_ stays 0 until a readable progress record arrives, so the bar shows 0 rather than
  // dividing by zero.
  if (total_ == 0) return 0;
  // Widened to 64 bits because done_ times 100 can overflow 32 bits; e.g. done 500 of total 1000
  // gives 50, and BytesLess2 then shows 48.
  const int64_t p = int64_t{done_} * 100 / total_;
  if (rule_ == Percent::BytesLess2) return static_cast<int>(std::max<int64_t>(p - 2, 0));
  return static_cast<int>(std::clamp<int64_t>(p, 0, 100));
}

int CMurPxJob_Transfer::BuildTask() {
  // The job has a single step, so any later call ends it.
  if (GetStep() != 0) return kJobOver;
  // An empty request ends the job before anything is sent, with noInputCode_ as its result; the
  // shuttle-car job sets its own code.
  if (input_.empty()) {
    SetResult(noInputCode_);
    return kJobOver;
  }
  if (!lines_.start.isEmpty()) Doc().AddMessage(lines_.start);
  SetTaskInput(input_);
  return kJobSend;
}

int CMurPxJob_Transfer::ProcessOutput(std::span<const uint8_t> /*output*/) {
  // The output carries nothing to read: only the task result decides whether the step succeeds.
  return TaskFailed() ? kJobOver : kJobSend;
}

int CMurPxJob_Transfer::OnProgress(std::span<const uint8_t> progress) {
  if (const auto p = tovreq::ReadTransferProgress(progress)) {
    total_ = p->total;
    done_ = p->done;
    // Records keep arriving after the last byte, so doneReported_ keeps the completion lines from
    // repeating.
    if (done_ >= total_ && !doneReported_) {
      doneReported_ = true;
      for (const QString& line : lines_.done) Doc().AddMessage(line);
    }
  }
  // Checked on every record, with cancelReported_ keeping the line single; the code level is then
  // set empty.
  if (CancelRequested() && !cancelReported_) {
    cancelReported_ = true;
    if (!lines_.cancelled.isEmpty()) Doc().AddMessage(lines_.cancelled);
    SetCodeLevel(QString());
  }
  return CMurPxJob::OnProgress(progress);
}

CMurPxJob_DownloadLibCode::CMurPxJob_DownloadLibCode(CMurPxJobHost& host, const QString& file,
                                                     const QString& version)
    : CMurPxJob_Transfer(host, tovreq::DownloadLibCode(kAllNodeCards, file.toStdString()),
                         {QStringLiteral("Downloading Code"),
                          {QStringLiteral("File Transfer Complete"), QStringLiteral("Programing Flash")},
                          QStringLiteral("Download Code Canceled by user")},
                         Percent::BytesLess2, kCodeLoadLook) {
  // The version becomes the code level, so a cancel warning can name it.
  SetCodeLevel(version);
}

CMurPxJob_ReadLoadedLevels::CMurPxJob_ReadLoadedLevels(CMurPxJobHost& host, std::vector<uint8_t> nodes)
    : CMurPxJob(host), nodes_(std::move(nodes)) {
  SetProgressText(QStringLiteral("Verifying code level ..."));
  SetProgressCaption(QStringLiteral("Download Code Progress"));
  SetDisplayFlags(DisplayFlags() | ShowCancel);
  // The timer starts with the job, not with each node, so the restart window is shared by all
  // queries.
  since_.start();
}

int CMurPxJob_ReadLoadedLevels::BuildTask() {
  // One step per node, and the step indexes nodes_.
  if (GetStep() >= GetStepCount()) return kJobOver;
  // Cancel is seen only here, between queries.
  if (CancelRequested()) {
    SetResult(kJobCanceled);
    return kJobOver;
  }
  return StoreTaskInput(tovreq::GetCodeVersion(nodes_[static_cast<size_t>(GetStep())])) ? kJobSend : kJobOver;
}

int CMurPxJob_ReadLoadedLevels::ProcessOutput(std::span<const uint8_t> output) {
  // No answer: the cards may still be restarting.
  if (GetResult() == plat::kErrTimeout && since_.elapsed() < kRestartWaitMs && !CancelRequested()) {
    ClearTaskInput();
    SetResult(0);
    return kJobNothing;
  }
  if (TaskFailed()) return kJobOver;
  const std::optional<std::string> level = tovreq::ReadCodeVersion(output);
  if (!level) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // Levels are appended as the steps advance, so they follow the order of nodes_.
  levels_.emplace_back(nodes_[static_cast<size_t>(GetStep())], *level);
  return kJobSend;
}

CMurPxJob_DownloadDriveCode::CMurPxJob_DownloadDriveCode(CMurPxJobHost& host, uint8_t frame,
                                                         uint8_t position, const QString& file,
                                                         const QString& imageName)
    : CMurPxJob_Transfer(host, tovreq::DownloadDriveCode(frame, position, file.toStdString()),
                         {imageName + QStringLiteral(" being loaded..."),
                          {QStringLiteral("File Transfer Complete")},
                          QStringLiteral("Download Code Canceled by user")},
                         Percent::BytesLess2, kCodeLoadLook) {}

CMurPxJob_DownloadShuttleCarCode::CMurPxJob_DownloadShuttleCarCode(CMurPxJobHost& host, uint8_t carNode,
                                                                   const QString& file)
    : CMurPxJob_Transfer(host, tovreq::DownloadShuttleCarCode(carNode, file.toStdString()), {},
                         Percent::Units,
                         {QStringLiteral("Download Shuttle Car Code Progress......."),
                          QStringLiteral("Download Code Progress")}),
      noFile_(file.isEmpty()) {
  // The shuttle-car job ends on an empty request with its own result code.
  noInputCode_ = tov::kDebNoInput;
}

// An empty file name is refused here, before any request goes out.
TovResult CMurPxJob_DownloadShuttleCarCode::Prepare() { return noFile_ ? tov::kDebInvalidInput : 0; }

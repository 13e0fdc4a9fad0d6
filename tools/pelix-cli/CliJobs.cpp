/*
 * A one-step job that stores its record as task input, optionally raises the link's time-outs
 * while it runs, and keeps the output whole.
 */
#include "tools/pelix-cli/CliJobs.h"

#include "commands/TovDebRequests.h"

CCliTaskJob::CCliTaskJob(CMurPxJobHost& host, std::vector<uint8_t> record, const QString& caption,
                         std::optional<RaisedTimeouts> raise)
    : CMurPxJob(host), record_(std::move(record)), caption_(caption), raiseBy_(raise) {
  SetProgressText(caption_);
  SetProgressCaption(caption_);
  SetDisplayFlags((DisplayFlags() | ShowCancel) & ~ShowProgressBar);
  SetResultBox(false);
}

int CCliTaskJob::BuildTask() {
  // Any step but the first ends the job, so the record goes out once.
  if (GetStep() != 0) return kJobOver;
  if (!StoreTaskInput(record_)) return kJobOver;
  // The raise lives until ProcessOutput resets it.
  if (raiseBy_) raise_.emplace(Doc().Link(), *raiseBy_);
  return kJobSend;
}

int CCliTaskJob::ProcessOutput(std::span<const uint8_t> output) {
  raise_.reset();
  ClearTaskInput();
  output_.assign(output.begin(), output.end());
  return kJobOver;
}

int CCliTaskJob::OnProgress(std::span<const uint8_t> progress) {
  if (const auto p = tovreq::ReadStreamProgress(progress)) {
    SetProgressText(caption_ + QStringLiteral(", %1 bytes received").arg(p->bytes));
  }
  return CMurPxJob::OnProgress(progress);
}

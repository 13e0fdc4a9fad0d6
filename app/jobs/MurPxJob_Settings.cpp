/*
 * Reads or writes a list of one-byte library settings, one task per step in list order. The texts,
 * Cancel and the percentage rule come from the job's row. The read form collects values_ as
 * answers arrive; the write form sends values_[step] to settings_[step].
 */
#include "app/jobs/MurPxJob_Settings.h"

namespace {

void Describe(CMurPxJob& job, const TaskJobRow& row) {
  if (row.progressText) job.SetProgressText(QString::fromLatin1(row.progressText));
  if (row.caption) job.SetProgressCaption(QString::fromLatin1(row.caption));
  if (row.cancel) job.SetDisplayFlags(job.DisplayFlags() | CMurPxJob::ShowCancel);
}

}  // namespace

CMurPxJob_LibrarySettings::CMurPxJob_LibrarySettings(CMurPxJobHost& host, const TaskJobRow& row,
                                                     std::vector<tovreq::LibrarySetting> settings)
    : CMurPxJob(host), row_(row), settings_(std::move(settings)), write_(false) {
  Describe(*this, row_);
}

CMurPxJob_LibrarySettings::CMurPxJob_LibrarySettings(CMurPxJobHost& host, const TaskJobRow& row,
                                                     std::vector<tovreq::LibrarySetting> settings,
                                                     std::vector<uint8_t> values)
    : CMurPxJob(host), row_(row), settings_(std::move(settings)), write_(true), values_(std::move(values)) {
  // Extra values are dropped and missing ones padded with 0, so values_[step] exists for every
  // step.
  values_.resize(settings_.size());
  Describe(*this, row_);
}

int CMurPxJob_LibrarySettings::GetPercent() {
  return row_.percent == PercentRule::Always98 ? 98 : CMurPxJob::GetPercent();
}

int CMurPxJob_LibrarySettings::BuildTask() {
  const size_t step = static_cast<size_t>(GetStep());
  if (step >= settings_.size()) return kJobOver;
  return StoreTaskInput(write_ ? tovreq::SetSetting(settings_[step], values_[step])
                               : tovreq::GetSetting(settings_[step]))
             ? kJobSend
             : kJobOver;
}

int CMurPxJob_LibrarySettings::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  // A write answer is not parsed; only TaskFailed matters.
  if (write_) return kJobSend;
  const std::optional<uint8_t> v = tovreq::ReadSetting(settings_[static_cast<size_t>(GetStep())], output);
  if (!v) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // Values arrive in step order, so values_[i] belongs to settings_[i].
  values_.push_back(*v);
  return kJobSend;
}

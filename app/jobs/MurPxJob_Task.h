// The table-driven job: the many jobs that send one task of their own name
// once, described by a row (progress text and caption, failure line,
// percentage rule, Cancel) plus the task's input record (built with
// TovDebRequests.h) and its output reader. Multi-step jobs keep their own
// classes.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "app/jobs/MurPxJob.h"

/// How a job computes its percentage.
enum class PercentRule {
  Steps,     ///< step x 100 / step count (the base rule)
  Always98,  ///< always 98
};

/// One row of the single-task job table (MurPxJobRows.h).
struct TaskJobRow {
  const char* name;          ///< the job's operation name, e.g. "GetDriveSerial"
  const char* progressText;  ///< nullptr: none
  const char* caption;       ///< nullptr: "ZEL - Pelix"
  const char* failureLine;   ///< the handler's failure line (the result text follows)
  PercentRule percent = PercentRule::Steps;
  bool cancel = false;       ///< Cancel shown
  /// An event-list line added just before the task is sent (nullptr: none).
  const char* sendingLine = nullptr;
};

/// The job of one row: sends the input once and reads the output with read.
/// GUI thread; lives on the caller's stack.
template <class Out>
class CMurPxJob_Task final : public CMurPxJob {
 public:
  using Reader = std::optional<Out> (*)(std::span<const uint8_t>);
  CMurPxJob_Task(CMurPxJobHost& host, const TaskJobRow& row, std::vector<uint8_t> input, Reader read)
      : CMurPxJob(host), row_(row), input_(std::move(input)), read_(read) {
    if (row.progressText) SetProgressText(QString::fromLatin1(row.progressText));
    if (row.caption) SetProgressCaption(QString::fromLatin1(row.caption));
    if (row.cancel) SetDisplayFlags(DisplayFlags() | ShowCancel);
  }

  const TaskJobRow& Row() const { return row_; }
  /// The output read from the task (set when the result is 0).
  const std::optional<Out>& Output() const { return out_; }

  int GetStepCount() const override { return 1; }
  int GetPercent() override {
    return row_.percent == PercentRule::Always98 ? 98 : CMurPxJob::GetPercent();
  }
  int BuildTask() override {
    if (GetStep() != 0) return kJobOver;
    if (!StoreTaskInput(input_)) return kJobOver;
    if (row_.sendingLine) Doc().AddMessage(QString::fromLatin1(row_.sendingLine));
    return kJobSend;
  }
  int ProcessOutput(std::span<const uint8_t> output) override {
    if (TaskFailed()) return kJobOver;
    out_ = read_(output);
    if (!out_) {
      SetResult(tov::kDebInvalidData);
      return kJobOver;
    }
    return kJobSend;
  }

 private:
  const TaskJobRow& row_;
  std::vector<uint8_t> input_;
  Reader read_;
  std::optional<Out> out_;
};

/// Builds the job of a row (the output type follows from the reader).
template <class Out>
CMurPxJob_Task<Out> TaskJob(CMurPxJobHost& host, const TaskJobRow& row, std::vector<uint8_t> input,
                            std::optional<Out> (*read)(std::span<const uint8_t>)) {
  return CMurPxJob_Task<Out>(host, row, std::move(input), read);
}

// CMurPxJob_GetSelLibraryLog: GetLog for every chosen log of every chosen
// node, in the order chosen, each into its file under the batch prefix (the
// event log as halves A and B on the levels that split it). A log that fails
// is reported with its file-error hint and the collection goes on; NVRAM
// dumps and the large ES descriptors are fetched with ten-minute time-outs.
// The progress of a log is a true percentage once its size is known (it was
// fetched before while the port stayed open, or the settings give one);
// until then the display shows the bytes received.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/MurPxCommands.h"
#include "app/MurPxRequests.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxLogFiles.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/jobs/MurPxLogFiles.h"

class CMurPxJob_GetSelLibraryLog final : public CMurPxJob {
 public:
  /// prefix: logs folder + batch name; selection in the order to fetch.
  CMurPxJob_GetSelLibraryLog(CMurPxJobHost& host, QString prefix, std::vector<LogChoice> selection);

  /// The split rule at the library's level; refuses an empty selection.
  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  /// Packets received x 100 / packets expected for this log, 0..100;
  /// kPercentUnknown while no size is known or more arrives than expected.
  int GetPercent() override;
  /// The progress text, with the bytes received while no percentage is known.
  QString GetProgressText() const override;
  int BuildTask() override;
  /// Reports a failed log and goes on; the job's result is the first
  /// failure's status (or the cancel).
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;

  /// Bytes received over every log (complete or not).
  uint64_t BytesReceived() const { return bytes_; }
  /// Every fetch so far with what it wrote.
  const CollectionRecord& Record() const { return record_; }
  /// Logs fetched whole into their files.
  int FilesWritten() const { return written_; }

 private:
  /// The chosen types of a node as fetched (a split event log counts twice).
  int LogCount(const LogChoice& c) const;
  LogSizeKind KindOf(uint8_t type) const;
  /// The packets expected for the log being fetched; 0 when not known.
  uint32_t ExpectedPackets() const;
  /// Key of the log being fetched in the library configuration's sizes.
  uint32_t LogKey() const;
  /// "Get Log Canceled by user", once.
  void ReportCancel();

  QString prefix_;
  std::vector<LogChoice> selection_;
  std::string level_;
  bool split_ = false;
  /// Types that more than one chosen node fetches into a name without node.
  std::vector<uint8_t> shared_;
  size_t node_ = 0, log_ = 0;
  bool halfB_ = false;
  QString file_;
  CMurPxFetchFiles fetch_;  ///< what the current fetch may write
  std::array<uint32_t, kLogSizeKinds> expected_{};
  uint32_t received_ = 0;
  uint32_t receivedBytes_ = 0;  ///< of the log being fetched
  uint64_t bytes_ = 0;
  int written_ = 0;
  TovResult firstFailure_ = 0;
  CollectionRecord record_;
  bool cancelReported_ = false;
  std::optional<CMurPxTimeoutRaise> raise_;
};

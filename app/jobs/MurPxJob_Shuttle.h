// Shuttle cars: which cars answer (CMurPxJob_GetConnectedShuttleCars) and
// fetching their logs (CMurPxJob_GetSelShuttleLog).
#pragma once

#include <vector>

#include "app/MurPxRequests.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxLogFiles.h"

/// The shuttle-car log types (0..7), their tree names and file-name words
/// (type 5 has no word: its files are named with an empty one).
struct ShuttleLogType {
  uint8_t type;
  const char* treeName;
  const char* fileWord;
};
const std::vector<ShuttleLogType>& ShuttleLogTypes();

/// CheckSRCConnection for every candidate: the active shuttle-manager nodes
/// 0x22..0x2F and 0x60, or only the car cabled to this port (direct). A
/// candidate that does not answer in time is reported and skipped; no
/// candidate at all gives 0x20420057.
class CMurPxJob_GetConnectedShuttleCars final : public CMurPxJob {
 public:
  CMurPxJob_GetConnectedShuttleCars(CMurPxJobHost& host, bool direct = false);
  /// The connected cars, in candidate order.
  const std::vector<uint8_t>& Connected() const { return connected_; }

  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  int GetPercent() override { return 98; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  bool direct_;
  std::vector<uint8_t> candidates_;
  size_t next_ = 0;
  std::vector<uint8_t> connected_;
};

/// GetSRCLog for every chosen car and log type into "<P> <word> <id>.bin".
class CMurPxJob_GetSelShuttleLog final : public CMurPxJob {
 public:
  CMurPxJob_GetSelShuttleLog(CMurPxJobHost& host, QString prefix, std::vector<LogChoice> selection);
  /// The file of one car's log type.
  static QString LogFileName(const QString& prefix, uint8_t carNode, uint8_t type);

  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;
  /// Logs fetched whole into their files.
  int FilesWritten() const { return written_; }

 private:
  int written_ = 0;
  QString prefix_;
  std::vector<LogChoice> selection_;
  size_t car_ = 0, log_ = 0;
  QString file_;
  CMurPxFetchFiles fetch_;  ///< what the current fetch may write
  uint32_t expected_ = 200;  ///< units for the percentage
  uint32_t received_ = 0;
};

// CMurPxJob_GetDriveDump: two dumps (A, then B) of every chosen drive into
// "<P>_Frame_<f>_Drive_<d>_A.dmp" and "..._B.dmp", with the second session
// time-out raised to 90 s for each dump. A failed A dump skips the drive's
// B dump; the next drive is dumped all the same.
#pragma once

#include <optional>
#include <vector>

#include "app/MurPxCommands.h"
#include "app/MurPxRequests.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxLogFiles.h"

class CMurPxJob_GetDriveDump final : public CMurPxJob {
 public:
  /// prefix: logs folder + batch name; drives in the order chosen.
  CMurPxJob_GetDriveDump(CMurPxJobHost& host, QString prefix, std::vector<DrivePick> drives);

  /// The file name of a dump (half 'A' or 'B').
  static QString DumpFileName(const QString& prefix, const DrivePick& drive, char half);

  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;
  TovResult Prepare() override;

 private:
  QString BaseText() const;

  QString prefix_;
  std::vector<DrivePick> drives_;
  size_t drive_ = 0;  ///< index into drives_
  bool halfB_ = false;
  QString file_;
  CMurPxFetchFiles fetch_;  ///< what the current fetch may write
  bool cancelReported_ = false;
  bool anyFailed_ = false;  ///< a dump of this run failed
  std::optional<CMurPxTimeoutRaise> raise_;
};

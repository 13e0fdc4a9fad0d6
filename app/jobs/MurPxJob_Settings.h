// The jobs of the one-byte library settings: CMurPxJob_Get<Setting> and
// CMurPxJob_Set<Setting> of the "Commands" menu's setting procedures, and the
// inventory pair (autocorrect, then checksum) that reads or writes two
// settings in two steps. One class; the row of MurPxJobRows.h gives each its
// progress text, caption, percentage rule and failure line.
#pragma once

#include <vector>

#include "app/jobs/MurPxJob_Task.h"
#include "commands/TovDebRequests.h"

class CMurPxJob_LibrarySettings final : public CMurPxJob {
 public:
  /// Reads settings, one step each, in order.
  CMurPxJob_LibrarySettings(CMurPxJobHost& host, const TaskJobRow& row,
                            std::vector<tovreq::LibrarySetting> settings);
  /// Writes values[i] to settings[i], one step each, in order.
  CMurPxJob_LibrarySettings(CMurPxJobHost& host, const TaskJobRow& row,
                            std::vector<tovreq::LibrarySetting> settings, std::vector<uint8_t> values);

  const TaskJobRow& Row() const { return row_; }
  /// The values read, one per setting (complete when the result is 0).
  const std::vector<uint8_t>& Values() const { return values_; }

  int GetStepCount() const override { return static_cast<int>(settings_.size()); }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  const TaskJobRow& row_;
  std::vector<tovreq::LibrarySetting> settings_;
  bool write_;
  std::vector<uint8_t> values_;
};

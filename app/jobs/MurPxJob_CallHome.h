// The remote-service jobs: the frame models the master console's frame is
// checked against, and the whole call-home configuration read (18 steps) and
// written (19 steps) item by item, with the firmware level deciding which
// commands a step sends.
#pragma once

#include <string>
#include <vector>

#include "app/MurPxCallHome.h"
#include "app/jobs/MurPxJob.h"

/// CMurPxJob_GetInstalledAllFrameModel: the frame VPD of every frame the
/// library reports, one task per frame; the models go into the library
/// configuration's frame records and Models().
class CMurPxJob_GetInstalledAllFrameModel final : public CMurPxJob {
 public:
  explicit CMurPxJob_GetInstalledAllFrameModel(CMurPxJobHost& host);
  /// Frame models by frame index (after a result of 0).
  const std::vector<std::string>& Models() const { return models_; }

  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  int frames_ = 0;
  std::vector<std::string> models_;
};

/// CMurPxJob_CallHomeConfig: what the read and the write share, the record
/// and the library's level.
class CMurPxJob_CallHomeConfig : public CMurPxJob {
 public:
  CallHomeRecord& Record() { return record_; }
  const CallHomeRecord& Record() const { return record_; }

 protected:
  explicit CMurPxJob_CallHomeConfig(CMurPxJobHost& host);
  /// The library's level is below level (byte-string comparison).
  bool Below(const char* level) const;

  CallHomeRecord record_;
  std::string level_;
};

/// CMurPxJob_GetCallHomeConfig: one Get task per item into Record(); the
/// authentication method is not asked below level "7200", the heartbeat
/// interval with the older command below "7000". Stops at the first
/// failing step.
class CMurPxJob_GetCallHomeConfig final : public CMurPxJob_CallHomeConfig {
 public:
  explicit CMurPxJob_GetCallHomeConfig(CMurPxJobHost& host);
  int GetStepCount() const override { return 18; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
};

/// CMurPxJob_SetCallHomeConfig: one Set task per item from Record(). A
/// failing step adds "Failed to set <item>. " and its result text, and the
/// job goes on; its result is then the first failure's (0 only when every
/// step succeeded). Without the master console it ends after the user ID.
class CMurPxJob_SetCallHomeConfig final : public CMurPxJob_CallHomeConfig {
 public:
  /// Writes record.
  CMurPxJob_SetCallHomeConfig(CMurPxJobHost& host, const CallHomeRecord& record);
  int GetStepCount() const override { return 19; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  TovResult firstFailure_ = 0;
};

// What the library says about its frames and devices: the devices at the
// twelve positions of a frame, and the frame VPD (model, machine type,
// serial) of every frame and service bay, into the library configuration.
#pragma once

#include "app/jobs/MurPxJob.h"
#include "commands/TovDebRequests.h"

/// CMurPxJob_GetInstalledDevicesInFrame: GetInstalledDevice for each of the
/// twelve positions of one frame; the list goes into the frame's record of
/// the library configuration (Devices(kind)).
class CMurPxJob_GetInstalledDevicesInFrame final : public CMurPxJob {
 public:
  /// frameIndex from 0.
  CMurPxJob_GetInstalledDevicesInFrame(CMurPxJobHost& host, int frameIndex, tovreq::DeviceKind kind);
  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  int frameIndex_;
  tovreq::DeviceKind kind_;
  int position_ = 0;  ///< slot index 0..11
  SlotDevices found_{};
};

/// CMurPxJob_GetFramesVPD: GetInstalledFrameVPD for every frame (step 0)
/// and every service bay 'A', 'B' (step 1; a bay that does not answer with a
/// model is taken as absent); the frame records and the bay count of the
/// library configuration are filled. The first failing frame ends the job.
class CMurPxJob_GetFramesVPD final : public CMurPxJob {
 public:
  explicit CMurPxJob_GetFramesVPD(CMurPxJobHost& host);
  int GetStepCount() const override { return 2; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  int item_ = 0;
};

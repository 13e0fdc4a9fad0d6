/*
 * Fills the library configuration from library queries. The device job stays on its single step:
 * each answer advances position_ and returns kJobNothing until twelve positions are read, then
 * stores the list in the frame record in one go. The VPD job runs two steps sharing the counter
 * item_. Step 0 walks the frames up to numDriveFrames; step 1 walks bays 'A' and 'B' and tolerates
 * bays that do not answer.
 */
#include "app/jobs/MurPxJob_Devices.h"

#include "app/MurPxCfgSysData.h"

CMurPxJob_GetInstalledDevicesInFrame::CMurPxJob_GetInstalledDevicesInFrame(
    CMurPxJobHost& host, int frameIndex, tovreq::DeviceKind kind)
    : CMurPxJob(host), frameIndex_(frameIndex), kind_(kind) {}

// position_ runs 0..12; e.g. after six answers it shows 50.
int CMurPxJob_GetInstalledDevicesInFrame::GetPercent() { return position_ * 100 / 12; }

int CMurPxJob_GetInstalledDevicesInFrame::BuildTask() {
  if (position_ >= 12) return kJobOver;
  // Drives are numbered from 1, control ports from 0.
  const int number = kind_ == tovreq::DeviceKind::Drive ? position_ + 1 : position_;
  SetProgressText(QStringLiteral("Retrieving installed devices ...\n\nFrame: %1, Position: %2")
                      .arg(frameIndex_ + 1, 2)
                      .arg(number, 2));
  // Frames go to the library numbered from 1.
  return StoreTaskInput(tovreq::GetInstalledDevice(static_cast<uint8_t>(frameIndex_ + 1),
                                                   static_cast<uint8_t>(number), kind_))
             ? kJobSend
             : kJobOver;
}

int CMurPxJob_GetInstalledDevicesInFrame::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  const std::optional<tovreq::InstalledDevice> d = tovreq::ReadInstalledDevice(output);
  if (!d) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // BuildTask refuses position 12 and above, so the index stays within 0..11.
  found_[static_cast<size_t>(position_)] = *d;
  if (++position_ < 12) return kJobNothing;
  // Only a full set of twelve answers replaces the frame's list; if FrameAt finds no record, the
  // answers are dropped.
  if (SFrameInfo* f = Doc().Config().FrameAt(frameIndex_)) f->Devices(kind_) = found_;
  return kJobSend;
}

CMurPxJob_GetFramesVPD::CMurPxJob_GetFramesVPD(CMurPxJobHost& host) : CMurPxJob(host) {}

int CMurPxJob_GetFramesVPD::BuildTask() {
  const CMurPxCfgSysData& cfg = Doc().Config();
  if (GetStep() == 0) {
    if (item_ >= cfg.numDriveFrames) return kJobNothing;
    SetProgressText(QStringLiteral("Retrieving Frame VPD ...\n\nFrame: %1/%2")
                        .arg(item_ + 1, 2)
                        .arg(cfg.numDriveFrames, 2));
    return StoreTaskInput(tovreq::GetInstalledFrameVPD(static_cast<uint8_t>(item_ + 1))) ? kJobSend
                                                                                         : kJobOver;
  }
  if (item_ >= 2) return kJobOver;
  SetProgressText(QStringLiteral("Retrieving Service Bay VPD ...\n\nService Bay: %1/%2").arg(item_ + 1, 2).arg(2, 2));
  // Service bays are addressed by letter, 'A' then 'B', not by frame number.
  return StoreTaskInput(tovreq::GetInstalledFrameVPD(static_cast<uint8_t>('A' + item_))) ? kJobSend
                                                                                         : kJobOver;
}

int CMurPxJob_GetFramesVPD::ProcessOutput(std::span<const uint8_t> output) {
  CMurPxCfgSysData& cfg = Doc().Config();
  if (GetStep() == 0) {
    if (TaskFailed()) return kJobOver;
    const std::optional<tovreq::FrameVpd> vpd = tovreq::ReadFrameVpd(output);
    if (!vpd) {
      SetResult(tov::kDebInvalidData);
      return kJobOver;
    }
    // Frames are requested from 1 but stored from index 0.
    SFrameInfo& f = cfg.frames[static_cast<size_t>(item_)];
    f.known = true;
    f.machineType = vpd->machineType;
    f.model = vpd->model;
    f.serial = vpd->serial;
    if (++item_ < cfg.numDriveFrames) return kJobNothing;
    // item_ is reused for the bays, and the bay count restarts at 0 before step 1.
    item_ = 0;
    cfg.numServiceBays = 0;
    return kJobSend;
  }
  // A library without service bays does not answer for them.
  ClearTaskInput();
  // Any failed result counts as "no bay", and the result is reset so the job does not end as
  // failed.
  const std::optional<tovreq::FrameVpd> vpd = GetResult() == 0 ? tovreq::ReadFrameVpd(output) : std::nullopt;
  SetResult(0);
  if (vpd && !vpd->model.empty()) {
    SFrameInfo& b = cfg.serviceBays[static_cast<size_t>(item_)];
    b.known = true;
    b.machineType = vpd->machineType;
    b.model = vpd->model;
    b.serial = vpd->serial;
    // The count follows the last bay that answered; e.g. A answers and B does not gives 1.
    cfg.numServiceBays = item_ + 1;
  } else {
    return kJobSend;  // no bay here, so none after it either
  }
  // After bay 'B' the step advances and the job ends.
  return ++item_ < 2 ? kJobNothing : kJobSend;
}

// The drive procedures of the "Commands" menu: change a Q811/Q812 drive's
// serial number, rewrite an LTO drive's VPD, purge a drive's flash dump.
// Each starts by choosing one drive in the frame-tab dialog.
#include "app/jobs/MurPxJobRows.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"

namespace {

/// The one drive chosen in the frame-tab dialog; nullopt on Cancel.
std::optional<DrivePick> ChooseDrive(CMurPxWorkflowContext& ctx, const char* caption, uint8_t filter) {
  // The shared selection request is limited to one drive and to the given device filter, and the
  // caption here replaces whatever caption it carried.
  SelectDrivesRequest request = DriveSelectionRequest(ctx, filter, /*single=*/true);
  request.caption = QString::fromLatin1(caption);
  const std::optional<std::vector<DrivePick>> picks = ctx.Ask(request);
  // An empty pick list is handled like Cancel, so callers see nullopt in both cases.
  if (!picks || picks->empty()) return std::nullopt;
  return picks->front();
}

/// Frame and drive as the tasks number them (from 1).
uint8_t FrameOf(const DrivePick& d) { return static_cast<uint8_t>(d.frameIndex + 1); }
// DrivePick counts from 0 and the tasks count from 1: frameIndex 0, position 2 becomes frame 1,
// drive 3.
uint8_t DriveOf(const DrivePick& d) { return static_cast<uint8_t>(d.position + 1); }

// Writes the procedure's cancelled line to the event list before returning, so every dialog cancel
// leaves a trace.
Outcome Cancelled(CMurPxWorkflowContext& ctx, const char* name) {
  ctx.AddMessage(OutcomeLine(QString::fromLatin1(name), Outcome::Cancelled));
  return Outcome::Cancelled;
}

// Called only with a nonzero result: a cancelled job stays Cancelled and any other code becomes
// Failed.
Outcome JobFailed(TovResult r) { return r == kJobCanceled ? Outcome::Cancelled : Outcome::Failed; }

// The failure text handed to RunJob is the row's own failure line.
QString Line(const TaskJobRow& row) { return QString::fromLatin1(row.failureLine); }

}  // namespace

Outcome RunChangeDriveSerial(CMurPxWorkflowContext& ctx) {
  constexpr char kName[] = "Change Q811/Q812 Serial Number";
  const std::optional<DrivePick> drive =
      ChooseDrive(ctx, "Select drive for change drive serial number", kQ811OrQ812);
  if (!drive) return Cancelled(ctx, kName);

  // The current serial is read first, and its text becomes the starting value of the entry dialog.
  auto read = TaskJob(ctx.Doc(), jobrow::kGetDriveSerial,
                      tovreq::GetDriveSerial(FrameOf(*drive), DriveOf(*drive)), tovreq::ReadDriveSerial);
  // A failed read returns at once, with no cancelled line; RunJob has already reported it with the
  // row's failure line.
  if (const TovResult r = ctx.RunJob(read, Line(jobrow::kGetDriveSerial)); r != 0) return JobFailed(r);

  // The entry's caption and length follow the drive's type and sub-type.
  const std::optional<FrameDevices> devices =
      FrameDevicesOf(ctx, drive->frameIndex, tovreq::DeviceKind::Drive);
  // When the frame's devices cannot be read, the procedure fails here without a message of its
  // own.
  if (!devices) return Outcome::Failed;
  // position indexes the frame's device list; read.Output() is dereferenced only after the read
  // returned 0.
  const std::optional<QString> serial = ctx.Ask(DriveSerialRequest(
      (*devices)[drive->position], QString::fromLatin1(read.Output()->c_str())));
  if (!serial) return Cancelled(ctx, kName);

  // The serial the engineer typed is sent as a std::string; a zero result alone counts as success.
  auto write = TaskJob(ctx.Doc(), jobrow::kSetDriveSerial,
                       tovreq::SetDriveSerial(FrameOf(*drive), DriveOf(*drive), serial->toStdString()),
                       tovreq::ReadDone);
  if (const TovResult r = ctx.RunJob(write, Line(jobrow::kSetDriveSerial)); r != 0) return JobFailed(r);
  ctx.AddMessage(QStringLiteral("Drive serial number has been modified. "));
  return Outcome::Completed;
}

Outcome RunUpdateLtoDriveVpd(CMurPxWorkflowContext& ctx) {
  constexpr char kName[] = "Update LTO Drive VPD";
  // kLtoDrives is the device filter handed to the drive dialog, in the same place as kQ811OrQ812
  // and kAnyDevice in the other procedures.
  constexpr uint8_t kLtoDrives = 1;
  const std::optional<DrivePick> drive = ChooseDrive(ctx, "Select drive for update drive VPD", kLtoDrives);
  if (!drive) return Cancelled(ctx, kName);

  // The VPD row sends GetInstalledDriveType, and its output seeds DriveVpdRequest; the attachment
  // the engineer confirms is what SetLTODriveVPD writes back.
  auto read = TaskJob(ctx.Doc(), jobrow::kGetDriveVPD,
                      tovreq::GetInstalledDriveType(FrameOf(*drive), DriveOf(*drive)), tovreq::ReadDriveType);
  if (const TovResult r = ctx.RunJob(read, Line(jobrow::kGetDriveVPD)); r != 0) return JobFailed(r);

  const std::optional<tovreq::DriveAttachment> vpd = ctx.Ask(DriveVpdRequest{*read.Output()});
  if (!vpd) return Cancelled(ctx, kName);

  auto write = TaskJob(ctx.Doc(), jobrow::kSetDriveVPD,
                       tovreq::SetLTODriveVPD(FrameOf(*drive), DriveOf(*drive), *vpd), tovreq::ReadDone);
  if (const TovResult r = ctx.RunJob(write, Line(jobrow::kSetDriveVPD)); r != 0) return JobFailed(r);
  ctx.AddMessage(QStringLiteral("Drive VPD has been modified. "));
  return Outcome::Completed;
}

// A purge that fails still logs its line, with "failed" and the frame and drive numbers; only a
// cancelled job returns without one.
Outcome RunPurgeDriveFlashDump(CMurPxWorkflowContext& ctx) {
  const std::optional<DrivePick> drive =
      ChooseDrive(ctx, "Select drive for purge drive flash dump", kAnyDevice);
  if (!drive) return Cancelled(ctx, "Purge drive flash dump");

  auto purge = TaskJob(ctx.Doc(), jobrow::kPurgeDriveFlashDump,
                       tovreq::PurgeDriveFlashDump(FrameOf(*drive), DriveOf(*drive)), tovreq::ReadDone);
  const TovResult r = ctx.RunJob(purge, Line(jobrow::kPurgeDriveFlashDump));
  if (r == kJobCanceled) return Outcome::Cancelled;
  // For example, a successful purge of frame 1, drive 3 logs "Purge drive flash dump successfully.
  // Frame:1, Drive:3".
  ctx.AddMessage(QStringLiteral("Purge drive flash dump %1. Frame:%2, Drive:%3")
                     .arg(QLatin1String(r == 0 ? "successfully" : "failed"))
                     .arg(FrameOf(*drive))
                     .arg(DriveOf(*drive)));
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

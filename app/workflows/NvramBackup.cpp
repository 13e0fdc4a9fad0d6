// NVRAM backup and restore: the library's NVRAM saved into a file under a
// batch name (and its header comment edited), and a backup file written back
// into the library after its serial number was compared with the library's.
#include <algorithm>
#include "app/MurPxPaths.h"

#include "app/MurPxLink.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_Nvram.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/NvramSteps.h"
#include "app/workflows/Workflows.h"
#include "commands/nvram/NvramBackupFile.h"
#include "platform/MessageBox.h"

namespace {

/// The frame whose VPD carries the library's frame serial number.
constexpr uint8_t kBaseFrame = 1;

const QString kBinaryFilter = QStringLiteral("Binary files (*.bin)");

QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

/// Serial numbers as the library and the files hold them, compared without
/// their blank padding. A number that could not be read matches nothing.
bool SameSerial(const QString& a, const QString& b) {
  const QString x = a.trimmed(), y = b.trimmed();
  return !x.isEmpty() && x == y;
}

NvramHeaderView ViewOf(const QString& file, const tovreq::NvramHeaderSummary& h) {
  return NvramHeaderView{file, Text(h.serial), Text(h.name), Text(h.codeLevel), Text(h.timestamp),
                         CommentText(h.comment)};
}

/// A library with a service bay keeps no serial number on the operator panel
/// worth comparing. The service bay count comes with the device counts (or
/// from the frame VPD read).
bool HasServiceBay(const CMurPxCfgSysData& cfg) { return cfg.extraDeviceByte != 0 || cfg.numServiceBays > 0; }

/// The library serial number a restore compares the file's with, and how the
/// restore dialog shows it.
struct Target {
  QString serial;      ///< T
  QString shown;       ///< "Target Library information"
  QString warning;     ///< the dialog's warning line
  bool opcOnly = false;  ///< only the operator panel's copy equals the file's
};

Target FindTarget(CMurPxWorkflowContext& ctx, const QString& fileSerial) {
  Target t;
  auto frame = TaskJob(ctx.Doc(), jobrow::kGetInstalledFrameSerialNumber,
                       tovreq::GetInstalledFrameVPD(kBaseFrame), tovreq::ReadFrameVpd);
  const bool frameRead =
      ctx.RunJob(frame, QString::fromLatin1(jobrow::kGetInstalledFrameSerialNumber.failureLine)) == 0;
  if (frameRead) t.serial = Text(frame.Output()->serial);
  if (!frameRead || !SameSerial(t.serial, fileSerial)) {
    auto library = TaskJob(ctx.Doc(), jobrow::kGetLibrarySerialNumber, tovreq::GetLibrarySerialNumber(),
                           tovreq::ReadLibrarySerialNumber);
    if (ctx.RunJob(library, QString::fromLatin1(jobrow::kGetLibrarySerialNumber.failureLine)) != 0) {
      t.shown = t.serial;
      return t;
    }
    t.serial = Text(*library.Output());
    if (!SameSerial(t.serial, fileSerial) && !HasServiceBay(ctx.Config())) {
      auto opc = TaskJob(ctx.Doc(), jobrow::kGetLibrarySerialNumberFromOPC,
                         tovreq::GetLibrarySerialNumberFromOPC(), tovreq::ReadLibrarySerialNumber);
      if (ctx.RunJob(opc, QString::fromLatin1(jobrow::kGetLibrarySerialNumberFromOPC.failureLine)) == 0) {
        const QString o = Text(*opc.Output());
        if (SameSerial(o, fileSerial)) {
          t.shown = QStringLiteral("%1 (ACC)  %2 (OPC)").arg(t.serial, o);
          t.warning = QStringLiteral(
              "Warning: Inconsistent library S/N detected in machine configuration. Contact next level "
              "of support before you proceed.");
          t.opcOnly = true;
          return t;
        }
      }
    }
  }
  t.shown = t.serial;
  return t;
}

/// After a mismatch: the engineer may type the file's serial number. True
/// when the last entry confirmed with OK equals it.
bool SerialEntryMatches(CMurPxWorkflowContext& ctx, const QString& target, const QString& fileSerial) {
  ctx.Box(QStringLiteral("Failed to restore NVRAM file because it is for a different library."),
          plat::kMbOk | plat::kMbIconWarning);
  if (ctx.Box(QStringLiteral("Do you want to provide the serial number to match with NVRAM file?"),
              plat::kMbYesNo | plat::kMbIconQuestion) != plat::kIdYes) {
    return false;
  }
  SerialNumberRequest entry;
  entry.serial = target.trimmed().left(entry.maxLength);
  for (;;) {
    const std::optional<QString> typed = ctx.Ask(entry);
    if (!typed) return false;
    if (SameSerial(*typed, fileSerial)) return true;
    if (ctx.Box(QStringLiteral("Serial number provided does not match. Try again?"),
                plat::kMbYesNo | plat::kMbIconQuestion) != plat::kIdYes) {
      return false;
    }
    entry.serial = *typed;  // shown again to be corrected
  }
}

/// A restore starts only from a file that passes every check; otherwise the
/// engineer is told why and the restore ends.
bool RestorableFile(CMurPxWorkflowContext& ctx, const QString& file) {
  uint32_t os = 0;
  const TovResult r = CheckBackupFile(file, &os);
  if (r == 0) return true;
  const QString why = BackupCheckText(r, os);
  ctx.AddMessage(QStringLiteral("The NVRAM backup file failed its checks: ") + why);
  ctx.AddMessage(QStringLiteral("Restore NVRAM Canceled by header error"));
  ctx.Box(QStringLiteral("The NVRAM backup file cannot be restored:\n%1\n\n%2").arg(file, why),
          plat::kMbOk | plat::kMbIconWarning);
  return false;
}

}  // namespace

TovResult CheckBackupFile(const QString& file, uint32_t* osError) {
  *osError = 0;
  nvram::BackupFile backup;
  const TovResult r = nvram::ReadBackupFile(PathToBytes(file), &backup, osError);
  if (r != 0) return r;
  std::vector<uint8_t> image;
  return nvram::CheckAndUnpack(&backup, &image);
}

QString BackupCheckText(TovResult code, uint32_t osError) {
  QString text = ResultLine(code);
  if (osError != 0) text += QLatin1Char(' ') + ResultLine(osError);
  return text;
}

std::optional<QString> BackupNvramInto(CMurPxWorkflowContext& ctx, const QString& prefix, Outcome* stop,
                                       TovResult* failure) {
  TovResult r = 0;
  QString file;
  uint32_t expected = 0;
  {
    std::optional<TimeoutRaise> raise;
    if (auto t = RaisedTimeoutsFor(kCmdBackupNvram, ctx.Level())) raise.emplace(ctx.Doc().Link(), *t);
    CMurPxJob_GetNVRAMBackup job(ctx.Doc(), prefix, static_cast<uint32_t>(std::max(ctx.Settings().nvramDumpSize, 0)));
    r = ctx.RunJob(job);
    file = job.File();
    expected = job.ExpectedSize();
  }
  if (failure != nullptr) *failure = r;
  if (r == kJobCanceled) {
    *stop = Outcome::Cancelled;
    return std::nullopt;
  }
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Failed to get NVRAM Backup. ") + ResultLine(r));
    *stop = Outcome::Failed;
    return std::nullopt;
  }
  ctx.Settings().nvramDumpSize = static_cast<int32_t>(expected);
  return file;
}

std::optional<tovreq::NvramHeaderSummary> ReadNvramHeaderOf(CMurPxWorkflowContext& ctx, const QString& file,
                                                            const QString& failureLine) {
  ctx.AddMessage(QStringLiteral("Retrieving NVRAM Header"));
  auto job = TaskJob(ctx.Doc(), jobrow::kGetNVRAMHeader, tovreq::GetNVRAMHeader(PathToBytes(file)),
                     tovreq::ReadNvramHeader);
  const TovResult r = failureLine.isEmpty() ? ctx.RunJob(job) : ctx.RunJob(job, failureLine);
  if (r != 0) return std::nullopt;
  return job.Output();
}

Outcome RunBackupNvram(CMurPxWorkflowContext& ctx) {
  const std::optional<QString> folder = ctx.PickLogsFolder();
  if (!folder) return Outcome::Cancelled;
  const std::optional<QString> prefix = ctx.BatchName(*folder);
  if (!prefix) return Outcome::Cancelled;

  Outcome stop = Outcome::Cancelled;
  const std::optional<QString> file = BackupNvramInto(ctx, *prefix, &stop);
  if (!file) return stop;

  const std::optional<tovreq::NvramHeaderSummary> header =
      ReadNvramHeaderOf(ctx, *file, QString::fromLatin1(jobrow::kGetNVRAMHeader.failureLine));
  if (!header) {
    ctx.AddMessage(QStringLiteral("Update NVRAM User Field canceled by header error"));
    return Outcome::Failed;
  }

  const NvramHeaderView view = ViewOf(*file, *header);
  const std::optional<QString> comment = ctx.Ask(NvramBackupRequest{view});
  if (!comment) {
    ctx.AddMessage(QStringLiteral("Update NVRAM User Field canceled by user"));
    return Outcome::Completed;
  }
  if (*comment == view.comment) {
    ctx.AddMessage(QStringLiteral("No updated user data."));
    return Outcome::Completed;
  }
  ctx.AddMessage(QStringLiteral("Updating NVRAM User Field"));
  auto update = TaskJob(ctx.Doc(), jobrow::kUpdateNVRAMUserField,
                        tovreq::UpdateNVRAMUserField(CommentBytes(*comment), PathToBytes(*file)), tovreq::Status);
  if (ctx.RunJob(update, QString::fromLatin1(jobrow::kUpdateNVRAMUserField.failureLine)) != 0) {
    return Outcome::Failed;
  }
  ctx.AddMessage(QStringLiteral("Update NVRAM User Field successfully"));
  return Outcome::Completed;
}

Outcome RunRestoreNvram(CMurPxWorkflowContext& ctx) {
  // "This option should only be executed as instructed by QVS." was asked
  // by the runner.
  const ToolSettings& s = ctx.Settings();
  const QString start = s.logsFolder.isEmpty() ? DefaultLogsStartFolder() : s.logsFolder;
  const std::optional<QString> file = ctx.OpenFile(QStringLiteral("Select NVRAM Image"), start, kBinaryFilter);
  if (!file) {
    ctx.AddMessage(QStringLiteral("NVRAM Restore Canceled by user."));
    return Outcome::Cancelled;
  }
  if (!RestorableFile(ctx, *file)) return Outcome::Failed;
  const std::optional<tovreq::NvramHeaderSummary> header = ReadNvramHeaderOf(ctx, *file, QString());
  if (!header) {
    ctx.AddMessage(QStringLiteral("Restore NVRAM Canceled by header error"));
    return Outcome::Failed;
  }
  const NvramHeaderView view = ViewOf(*file, *header);
  const Target target = FindTarget(ctx, view.serial);

  if (!ctx.Ask(NvramRestoreRequest{view, target.shown, target.warning})) {
    ctx.AddMessage(QStringLiteral("Restore NVRAM file Canceled by user"));
    return Outcome::Cancelled;
  }
  if (SameSerial(target.serial, view.serial) || target.opcOnly) {
    // The file matches only the operator panel's copy: the library's own
    // configuration disagrees, so the engineer confirms before anything is
    // written.
    if (target.opcOnly &&
        ctx.Box(QStringLiteral("Only the serial number held by the operator panel (OPC) matches the NVRAM "
                               "file. Contact next level of support before you proceed.\n\nDo you want "
                               "to restore the NVRAM file?"),
                plat::kMbYesNo | plat::kMbIconWarning | plat::kMbDefButton2) != plat::kIdYes) {
      ctx.AddMessage(QStringLiteral("Restore NVRAM file Canceled by user"));
      return Outcome::Cancelled;
    }
    ctx.AddMessage(QStringLiteral("Serial Number in NVRAM file match to Serial Number from NVRAM."));
  } else if (!SerialEntryMatches(ctx, target.serial, view.serial)) {
    ctx.AddMessage(QStringLiteral("NVRAM Backup file is for a different library."));
    ctx.AddMessage(QStringLiteral("Failed to restore NVRAM file."));
    return Outcome::Failed;
  }

  // The file may have changed while the questions were open.
  if (!RestorableFile(ctx, *file)) return Outcome::Failed;
  TovResult r;
  {
    TimeoutRaise raise(ctx.Doc().Link(), *RaisedTimeoutsFor(kCmdRestoreNvram, ctx.Level()));
    CMurPxJob_WriteNVRAM job(ctx.Doc(), *file, view.comment);
    r = ctx.RunJob(job, QStringLiteral("Failed to restore NVRAM file. "));
  }
  if (r == kJobCanceled) return Outcome::Cancelled;
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("NVRAM Restore error."));
    return Outcome::Failed;
  }
  ctx.AddMessage(QStringLiteral("NVRAM Restore compleated succefully."));
  return Outcome::Completed;
}

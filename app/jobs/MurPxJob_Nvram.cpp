/*
 * Fetches the library's NVRAM backup into a file, sends a backup file back, and converts a backup
 * header's comment. The fetch is one GetLog task. BuildTask sends it on step 0, and OnProgress
 * counts streamed packets for the bar and records a cancel once. ProcessOutput merges the transfer
 * result and the file error into the job's result. The restore is a configured CMurPxJob_Transfer
 * whose request carries the comment and the file path.
 */
#include "app/jobs/MurPxJob_Nvram.h"
#include "app/MurPxPaths.h"

#include <algorithm>

#include "app/jobs/MurPxLogFiles.h"
#include "commands/TovDebRequests.h"

namespace {
/// The library services node hands out the library's NVRAM backup.
constexpr uint8_t kLibraryServices = 0xFD;
constexpr uint8_t kLogNvramDump = 9;
/// The smallest expected size the percentage is computed against.
constexpr uint32_t kMinExpected = 200;
}  // namespace

// The estimate is raised to at least kMinExpected, so a setting of 0 becomes 200 and 5000 stays
// 5000.
CMurPxJob_GetNVRAMBackup::CMurPxJob_GetNVRAMBackup(CMurPxJobHost& host, const QString& prefix,
                                                   uint32_t expected)
    : CMurPxJob(host), file_(BackupFileName(prefix)), expected_(std::max(expected, kMinExpected)) {
  SetProgressText(QStringLiteral("Get NVRAM Backup Progress...."));
  SetProgressCaption(QStringLiteral("Get NVRAM Backup Progress"));
  SetDisplayFlags(DisplayFlags() | ShowCancel);
}

QString CMurPxJob_GetNVRAMBackup::BackupFileName(const QString& prefix) {
  return QStringLiteral("%1 NVRAMBackup node ACC.bin").arg(prefix);
}

int CMurPxJob_GetNVRAMBackup::GetPercent() {
  // expected_ can become 0 after a run in which the library reported a size of 0.
  if (expected_ == 0) return 0;
  // Capped at 100 because packets can outrun the estimate: 150 of 200 gives 75, and 300 of 200
  // gives 100.
  return static_cast<int>(std::min<uint64_t>(uint64_t{received_} * 100 / expected_, 100));
}

int CMurPxJob_GetNVRAMBackup::BuildTask() {
  // One task only: any step after the first ends the job.
  if (GetStep() != 0) return kJobOver;
  Doc().AddMessage(file_);
  SetProgressText(QStringLiteral("Retrieving %1 ...\n\nNode: ACC").arg(QStringLiteral("NVRAM Backup")));
  return StoreTaskInput(tovreq::GetLog(kLibraryServices, kLogNvramDump, PathToBytes(file_))) ? kJobSend
                                                                                              : kJobOver;
}

int CMurPxJob_GetNVRAMBackup::ProcessOutput(std::span<const uint8_t> output) {
  ClearTaskInput();
  TovResult status = GetResult();
  const std::optional<tovreq::LogFetchOutput> out = tovreq::ReadLogFetch(output);
  uint32_t fileError = out ? out->fileError : 0;
  // A good transfer whose answer cannot be read still fails.
  if (status == 0 && !out) status = tov::kDebInvalidData;
  if (status == 0 && fileError != 0) {
    // The transfer went well but the file did not: the backup failed.
    status = fileError;
  } else if (status == 0) {
    // The reported size becomes the estimate for the next backup's bar.
    expected_ = out->size;
  } else if (status == kNvramBackupBusy && fileError == 0) {
    // A busy answer without a file error of its own is treated as one, so the busy advice below is
    // shown. Its size is kept when the answer was readable.
    fileError = status;
    if (out) expected_ = out->size;
  }
  // Lines are added only when both the result and a file error are set. For example, status 0 with
  // file error kNvramBackupBusy ends up with both set to busy.
  if (status != 0 && fileError != 0) {
    for (const QString& line : FileErrorLines(fileError)) Doc().AddMessage(line);
    if (fileError == kNvramBackupBusy) {
      Doc().AddMessage(QStringLiteral(
          "Unable to retrieve NVRAM backup file. This is a normal for a busy machine."));
      Doc().AddMessage(QStringLiteral("Please retry operation with little or no operation on the machine."));
    }
  }
  SetResult(status);
  return kJobOver;
}

int CMurPxJob_GetNVRAMBackup::OnProgress(std::span<const uint8_t> progress) {
  if (const auto p = tovreq::ReadStreamProgress(progress)) received_ = p->packets;
  // Progress polls repeat, so cancelReported_ keeps the cancel line to a single entry.
  if (CancelRequested() && !cancelReported_) {
    cancelReported_ = true;
    Doc().AddMessage(QStringLiteral("Get NVRAM Backup Canceled by user"));
  }
  return CMurPxJob::OnProgress(progress);
}

CMurPxJob_WriteNVRAM::CMurPxJob_WriteNVRAM(CMurPxJobHost& host, const QString& file,
                                           const QString& comment)
    : CMurPxJob_Transfer(host, tovreq::WriteNVRAM(CommentBytes(comment), PathToBytes(file)),
                         {QStringLiteral("Restoring NVRAM file"),
                          {QStringLiteral("Restoring NVRAM file Complete")},
                          QStringLiteral("Restore NVRAM File Canceled by user")},
                         Percent::BytesLess2,
                         {QStringLiteral("Restore NVRAM File ......"),
                          QStringLiteral("Restore NVRAM File Progress"), true}) {}

QString CommentText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string CommentBytes(const QString& text) {
  // Cut to kNvramCommentSize characters before conversion. At one byte per Latin-1 character the
  // result is at most that many bytes.
  const QByteArray b = text.left(static_cast<qsizetype>(tovreq::kNvramCommentSize)).toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

/*
 * Dumps drives one after another within a single step; drive_ and halfB_ form the cursor, and
 * kJobNothing repeats BuildTask for the next dump. BuildTask names the file, logs the name, sends
 * the request and raises the response time-out. ProcessOutput drops the raise, records any files
 * written, reports the outcome and moves the cursor. OnProgress shows the bytes received and
 * reports a cancel once.
 */
#include "app/jobs/MurPxJob_GetDriveDump.h"
#include "app/MurPxPaths.h"

#include "app/jobs/MurPxLogFiles.h"
#include "commands/TovDebRequests.h"

namespace {
/// A drive dump waits up to 90 s for each response.
constexpr uint32_t kDumpResponseTimeout = 90000;
}  // namespace

CMurPxJob_GetDriveDump::CMurPxJob_GetDriveDump(CMurPxJobHost& host, QString prefix,
                                               std::vector<DrivePick> drives)
    : CMurPxJob(host), prefix_(std::move(prefix)), drives_(std::move(drives)) {
  SetProgressText(QStringLiteral("Get Drive Log Progress...."));
  SetProgressCaption(QStringLiteral("Get Drive Log Progress"));
  // Cancel is offered, and the progress bar is hidden.
  SetDisplayFlags((DisplayFlags() | ShowCancel) & ~ShowProgressBar);
}

// E.g. prefix "P", frameIndex 0, position 2 and half 'A' give "P_Frame_1_Drive_3_A.dmp".
QString CMurPxJob_GetDriveDump::DumpFileName(const QString& prefix, const DrivePick& d, char half) {
  return QStringLiteral("%1_Frame_%2_Drive_%3_%4.dmp")
      .arg(prefix)
      .arg(d.frameIndex + 1)
      .arg(d.position + 1)
      .arg(QLatin1Char(half));
}

TovResult CMurPxJob_GetDriveDump::Prepare() {
  // An empty drive list is refused before anything is sent.
  return drives_.empty() ? tov::kDebInvalidInput : 0;
}

int CMurPxJob_GetDriveDump::GetPercent() {
  const size_t total = drives_.size() * 2;
  if (total == 0) return 0;
  // Each drive counts as two dumps; e.g. three drives at drive_ 1 with halfB_ set give (2 + 1) ×
  // 100 / 6 = 50.
  return static_cast<int>((drive_ * 2 + (halfB_ ? 1 : 0)) * 100 / total);
}

QString CMurPxJob_GetDriveDump::BaseText() const {
  const DrivePick& d = drives_[drive_];
  return QStringLiteral("Retrieving Drive Log (%1/%2) ...\n\nFrame: %3, Drive: %4")
      .arg(static_cast<int>(drive_ + 1), 2)
      .arg(static_cast<int>(drives_.size()), 2)
      .arg(d.frameIndex + 1, 2)
      .arg(d.position + 1, 2);
}

int CMurPxJob_GetDriveDump::BuildTask() {
  // A cancel between dumps stops the run before the next request.
  if (drive_ >= drives_.size() || CancelRequested()) return kJobOver;
  const DrivePick& d = drives_[drive_];
  file_ = DumpFileName(prefix_, d, halfB_ ? 'B' : 'A');
  Doc().AddMessage(file_);
  SetProgressText(BaseText());
  if (!StoreTaskInput(tovreq::GetDriveDump(static_cast<uint8_t>(d.frameIndex + 1),
                                           static_cast<uint8_t>(d.position + 1),
                                           PathToBytes(file_)))) {
    return kJobOver;
  }
  // fetch_ is set only once the request is stored, and is read back in ProcessOutput.
  fetch_ = CMurPxFetchFiles(file_, false);
  // The raised time-out is held until ProcessOutput resets raise_.
  raise_.emplace(Doc().Link(), RaisedTimeouts{std::nullopt, kDumpResponseTimeout});
  return kJobSend;
}

int CMurPxJob_GetDriveDump::ProcessOutput(std::span<const uint8_t> output) {
  // The raise is dropped first, so it ends on every path out of this method.
  raise_.reset();
  ClearTaskInput();
  const TovResult status = GetResult();
  const bool wasB = halfB_;
  // Written files are recorded even when the dump failed or was cancelled.
  for (const WrittenFile& w : fetch_.Written()) Doc().NoteWrittenFile(w);
  if (status == kJobCanceled || CancelRequested()) return kJobOver;
  if (status != 0) {
    // An earlier file of that name stays as it was.
    for (const QString& line : FileErrorLines(tovreq::ReadDriveDumpFileError(output).value_or(0))) {
      Doc().AddMessage(line);
    }
    Doc().AddMessage(wasB ? QStringLiteral("Get Drive Log Failed (2)")
                          : QStringLiteral("Get Drive Log Failed (1)"));
    halfB_ = false;  // a failed A dump skips the drive's B dump
    ++drive_;
    anyFailed_ = true;
  } else if (!wasB) {
    halfB_ = true;
  } else {
    halfB_ = false;
    ++drive_;
  }
  // Dumps remain, so the step stays and BuildTask builds the next file.
  if (drive_ < drives_.size()) return kJobNothing;
  // Complete only when every dump arrived: after a failure the failure lines
  // stand alone.
  if (!anyFailed_) Doc().AddMessage(QStringLiteral("Get Drive Log Complete"));
  return kJobSend;
}

int CMurPxJob_GetDriveDump::OnProgress(std::span<const uint8_t> progress) {
  // BaseText indexes drives_[drive_], so the text is updated only while a drive remains.
  if (drive_ < drives_.size()) {
    // An unreadable record shows 0 bytes.
    const uint32_t bytes = tovreq::ReadStreamProgress(progress).value_or(tovreq::StreamProgress{}).bytes;
    SetProgressText(BaseText() + QStringLiteral(", %1 bytes received").arg(bytes, 5));
  }
  if (CancelRequested() && !cancelReported_) {
    cancelReported_ = true;
    Doc().AddMessage(QStringLiteral("Get Drive Logs Code Canceled by user"));
  }
  return CMurPxJob::OnProgress(progress);
}

/*
 * Turns a log fetch's status and output into the file it left behind, and records candidate files
 * before a fetch so the ones it changed can be found afterwards. LogFetchOutcome decides from the
 * reported file error alone. CMurPxFetchFiles compares each file's identity taken at construction
 * with its identity at Written(), so it must be built before the fetch starts.
 */
#include "app/jobs/MurPxLogFiles.h"
#include "app/MurPxPaths.h"

#include "platform/File.h"
#include <QFileInfo>
#include <algorithm>

#include "app/jobs/MurPxJob.h"

QStringList FileErrorLines(uint32_t fileError) {
  if (fileError == 0) return {};
  QStringList lines{ResultLine(fileError)};
  if (fileError == 2 || fileError == 3) lines << QStringLiteral("Please check specified 'Batch Name'.");
  if (fileError == 5) lines << QStringLiteral("Please check selected directory.");
  return lines;
}

CollectedFile LogFetchOutcome(const QString& requested, TovResult status,
                              const std::optional<tovreq::LogFetchOutput>& out) {
  CollectedFile f;
  f.requested = requested;
  f.status = status;
  f.fileError = out ? out->fileError : 0;
  if (status == 0) {
    f.written = requested;
    return f;
  }
  // With no bytes received nothing was written, so written stays empty.
  if (!out || out->bytes == 0) return f;
  // The 0x20000000 bit marks a result code rather than a platform error; only a platform error may
  // leave a partial file aside.
  const bool platformError = f.fileError != 0 && (f.fileError & 0x20000000u) == 0;
  QString aside;
  if (status == tov::kDebNvramFileUnavailable) {
    // The folder part keeps its trailing slash, so "/logs/a.bin" gives "/logs/NVRAMfail.bin".
    aside = requested.left(requested.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("NVRAMfail.bin");
  } else {
    aside = RescueFileName(requested);
  }
  // A result code in the file error: writing the file aside failed. A
  // platform error: the log could not be written whole, and what was
  // written went aside if anything did.
  if (f.fileError == 0 || (platformError && PathExists(aside))) {
    f.written = aside;
    f.rescue = true;
  }
  return f;
}

// For "log.bin", chopping three characters leaves "log." and gives "log.error.bin"; a name shorter
// than three characters is removed entirely.
QString RescueFileName(const QString& target) { return target.chopped(std::min<qsizetype>(3, target.size())) + "error.bin"; }

CMurPxFetchFiles::CMurPxFetchFiles(const QString& target, bool nvramDump) {
  const auto watch = [this](const QString& path, bool rescue) {
    // The identity taken here is what Written compares against, so a file absent now counts as
    // written once it appears.
    files_.push_back({path, rescue, plat::IdentifyFile(PathToBytes(path))});
  };
  watch(target, false);
  watch(RescueFileName(target), true);
  if (nvramDump) watch(QFileInfo(target).absolutePath() + QStringLiteral("/NVRAMfail.bin"), true);
}

std::vector<WrittenFile> CMurPxFetchFiles::Written() const {
  std::vector<WrittenFile> written;
  for (const Watched& w : files_) {
    const plat::FileIdentity now = plat::IdentifyFile(PathToBytes(w.path));
    // A file that is gone afterwards is skipped, as is one whose identity did not change.
    if (now.exists && !(now == w.before)) written.push_back({w.path, w.rescue});
  }
  return written;
}

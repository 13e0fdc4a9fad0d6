// What the log collection jobs share about the files their tasks write.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/TovDebRequests.h"
#include "framework/TovResult.h"
#include "app/MurPxJobHost.h"
#include "platform/File.h"

/// The event-list lines for a failed file operation of a fetch: the platform
/// error's text, then "Please check specified 'Batch Name'." for 2 and 3 or
/// "Please check selected directory." for 5. None for 0.
QStringList FileErrorLines(uint32_t fileError);

/// What one fetch of a collection left behind.
struct CollectedFile {
  QString requested;    ///< the name the log was fetched into
  QString written;      ///< the file written; empty when none was
  bool rescue = false;  ///< written holds only what arrived before a failure
  TovResult status = 0;     ///< the fetch's result
  uint32_t fileError = 0;   ///< its file error (platform error or result code)
};
/// A collection's fetches in order, with the first failure's result.
struct CollectionRecord {
  std::vector<CollectedFile> files;
  TovResult firstFailure = 0;
  void Add(CollectedFile f) {
    if (firstFailure == 0 && f.status != 0) firstFailure = f.status;
    files.push_back(std::move(f));
  }
};

/// What a log fetch into requested wrote, from its status and output: the
/// log itself; on a broken stream what arrived under the rescue name (the
/// requested name less its last three characters, then "error.bin"); for
/// an NVRAM dump not valid for backup "NVRAMfail.bin" in its folder.
CollectedFile LogFetchOutcome(const QString& requested, TovResult status,
                              const std::optional<tovreq::LogFetchOutput>& out);

/// The name under which a log fetch that broke keeps what arrived: the
/// requested name without its last three characters, then "error.bin".
QString RescueFileName(const QString& target);

/// The files a fetch into a target may write: the target, its rescue name
/// and, for an NVRAM dump, "NVRAMfail.bin" beside it. Made before the
/// fetch, it tells afterwards which of them the fetch wrote (created or
/// replaced), whichever program holds the port. A failed fetch leaves a file
/// that was there before as it was, so nothing needs removing.
class CMurPxFetchFiles {
 public:
  CMurPxFetchFiles() = default;
  CMurPxFetchFiles(const QString& target, bool nvramDump);
  /// The files written since, the target first.
  std::vector<WrittenFile> Written() const;

 private:
  struct Watched {
    QString path;
    bool rescue;
    plat::FileIdentity before;
  };
  std::vector<Watched> files_;
};

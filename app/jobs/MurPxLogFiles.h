// What the log collection jobs share about the files their tasks write.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "app/MurPxJobHost.h"
#include "platform/File.h"

/// The event-list lines for a failed file operation of a fetch: the platform
/// error's text, then "Please check specified 'Batch Name'." for 2 and 3 or
/// "Please check selected directory." for 5. None for 0.
QStringList FileErrorLines(uint32_t fileError);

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

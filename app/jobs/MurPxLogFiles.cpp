#include "app/jobs/MurPxLogFiles.h"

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

QString RescueFileName(const QString& target) { return target.chopped(std::min<qsizetype>(3, target.size())) + "error.bin"; }

CMurPxFetchFiles::CMurPxFetchFiles(const QString& target, bool nvramDump) {
  const auto watch = [this](const QString& path, bool rescue) {
    files_.push_back({path, rescue, plat::IdentifyFile(path.toStdString())});
  };
  watch(target, false);
  watch(RescueFileName(target), true);
  if (nvramDump) watch(QFileInfo(target).absolutePath() + QStringLiteral("/NVRAMfail.bin"), true);
}

std::vector<WrittenFile> CMurPxFetchFiles::Written() const {
  std::vector<WrittenFile> written;
  for (const Watched& w : files_) {
    const plat::FileIdentity now = plat::IdentifyFile(w.path.toStdString());
    if (now.exists && !(now == w.before)) written.push_back({w.path, w.rescue});
  }
  return written;
}

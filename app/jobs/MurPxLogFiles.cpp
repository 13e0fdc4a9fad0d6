#include "app/jobs/MurPxLogFiles.h"

#include <QFile>

#include "app/jobs/MurPxJob.h"

QStringList FileErrorLines(uint32_t fileError) {
  if (fileError == 0) return {};
  QStringList lines{ResultLine(fileError)};
  if (fileError == 2 || fileError == 3) lines << QStringLiteral("Please check specified 'Batch Name'.");
  if (fileError == 5) lines << QStringLiteral("Please check selected directory.");
  return lines;
}

void RemoveFailedFetch(const QString& path) {
  if (QFile::exists(path)) QFile::remove(path);
}

// What the log collection jobs share about the files their tasks write.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

/// The event-list lines for a failed file operation of a fetch: the platform
/// error's text, then "Please check specified 'Batch Name'." for 2 and 3 or
/// "Please check selected directory." for 5. None for 0.
QStringList FileErrorLines(uint32_t fileError);

/// After a failed fetch: removes a file under the fetch's final name so that
/// nothing that looks complete is left there (a partial write, or an older
/// file of that name the collection was to replace). GUI thread.
void RemoveFailedFetch(const QString& path);

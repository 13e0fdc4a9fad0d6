// The steps of NVRAM backup and restore that a front end without dialogs
// reuses: the backup into a file, reading a backup file's header, and the
// check a file must pass before it may be restored.
#pragma once

#include <QString>
#include <optional>

#include "app/MurPxCommands.h"
#include "commands/TovDebRequests.h"
#include "framework/TovResult.h"

class CMurPxWorkflowContext;

/// Fetches the library's NVRAM backup into "<prefix> NVRAMBackup node ACC.bin"
/// with the session time-outs raised for it (600 s, 1200 s from level 9000);
/// on success the size the library reported goes into the "NvramDumpSize"
/// setting and the file name is returned. Otherwise the failure lines are
/// added, *stop holds the outcome and *failure (when given) the job's result.
std::optional<QString> BackupNvramInto(CMurPxWorkflowContext& ctx, const QString& prefix, Outcome* stop,
                                       TovResult* failure = nullptr);

/// The header summary of a backup file (adds "Retrieving NVRAM Header");
/// nullopt when the job failed (its box shown, failureLine and the result's
/// text added unless failureLine is empty).
std::optional<tovreq::NvramHeaderSummary> ReadNvramHeaderOf(CMurPxWorkflowContext& ctx, const QString& file,
                                                            const QString& failureLine);

/// Reads and checks a backup file as a restore needs it: 0, or the code that
/// says why it cannot be used (a damaged header, checksum, size or
/// signature, a backup not valid for a restore, or a file that cannot be
/// read, whose platform error goes to *osError).
TovResult CheckBackupFile(const QString& file, uint32_t* osError);
/// The text of a failed check: the code's text, and the platform error's.
QString BackupCheckText(TovResult code, uint32_t osError);

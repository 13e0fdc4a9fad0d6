// NVRAM backup and restore: fetching the library's NVRAM backup into a file
// (CMurPxJob_GetNVRAMBackup) and sending a backup file back to the library
// (CMurPxJob_WriteNVRAM). The header summary and the comment update are the
// single-task rows kGetNVRAMHeader and kUpdateNVRAMUserField.
#pragma once

#include <QString>

#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_CodeLoad.h"

/// The library's answer to a backup request on a busy machine (its backup
/// is not valid for a restore): 0x20420042.
inline constexpr TovResult kNvramBackupBusy = 0x20420042;

/// CMurPxJob_GetNVRAMBackup: the library log of type 9 from the library
/// services node 0xFD into "<P> NVRAMBackup node ACC.bin". The job's result
/// is the backup's outcome: a failed file operation counts as a failure even
/// when the transfer went well; on success ExpectedSize() is the size the
/// library reported (for the next backup's progress bar).
class CMurPxJob_GetNVRAMBackup final : public CMurPxJob {
 public:
  /// prefix: logs folder + batch name; expected: units for the percentage
  /// (the larger of 200 and the setting is used).
  CMurPxJob_GetNVRAMBackup(CMurPxJobHost& host, const QString& prefix, uint32_t expected);
  /// "<prefix> NVRAMBackup node ACC.bin".
  static QString BackupFileName(const QString& prefix);

  const QString& File() const { return file_; }
  uint32_t ExpectedSize() const { return expected_; }

  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;

 private:
  QString file_;
  uint32_t expected_;
  uint32_t received_ = 0;
  bool cancelReported_ = false;
};

/// CMurPxJob_WriteNVRAM: the backup file goes back into the library (its
/// header comment set to comment first); the library's verdict ends it.
class CMurPxJob_WriteNVRAM final : public CMurPxJob_Transfer {
 public:
  CMurPxJob_WriteNVRAM(CMurPxJobHost& host, const QString& file, const QString& comment);
};

/// The comment of a backup header as text and back: one character per byte
/// (Latin-1), so that a comment read and written unchanged stays byte-equal.
QString CommentText(const std::string& bytes);
std::string CommentBytes(const QString& text);

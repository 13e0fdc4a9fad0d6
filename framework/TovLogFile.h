// CTovLogFile: the one writer of every file the tool downloads or produces
// (fetched logs and dumps, formatted logs, reports and their side files,
// NVRAM backups, CSV tables). The data go to a new temporary file beside the
// target; only when everything was written and synced does that file take
// the target's name, in one rename. So a target is never seen half-written,
// and a failed write never destroys an earlier good copy: the target stays
// as it was, and the data written go to the rescue name the caller gave, or
// are removed. The first failure is remembered with its platform error.
//
// Text mode writes every "\n" as CR LF, as the files are read on service
// laptops; binary mode copies bytes unchanged. A target that exists and is
// no regular file (a device, a pipe) is written directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "framework/TovResult.h"

class CTovLogFile {
 public:
  CTovLogFile() = default;
  CTovLogFile(const CTovLogFile&) = delete;
  CTovLogFile& operator=(const CTovLogFile&) = delete;
  /// A file that was not closed is given up as by Discard.
  ~CTovLogFile();

  /// Starts writing path; path itself is not touched before Close. 0, or
  /// kDebCreateFileFailed "CreateFile is failed." with the platform error in OsError()
  /// (3 when the folder is missing, 5 when the folder or an existing target
  /// may not be written or the target is a folder). Caller's thread.
  TovResult Create(const std::string& path, bool textMode);
  /// Where the data written so far go when the file cannot be completed (or
  /// is discarded); "" (the default) removes them. Nothing goes there when
  /// nothing was written.
  void SetRescueName(const std::string& path) { rescue_ = path; }
  /// A file that may hold secrets (NVRAM images and what is read from
  /// them) is created 0600, whatever an earlier file of its name had. Set
  /// before Create.
  void SetPrivate(bool privateFile) { private_ = privateFile; }
  /// Whether the data went to the rescue name (after a failed Close or a
  /// Discard).
  bool Rescued() const { return rescued_; }

  /// Whether path may be a target at all, before anything is fetched for
  /// it: 0 for a new name or a regular file the process may write, else
  /// kDebCreateFileFailed with the platform error in *osError (5 for a
  /// folder, a device, a pipe or a file that may not be written).
  static TovResult CheckTarget(const std::string& path, uint32_t* osError);

  /// Appends text; "\n" becomes CR LF in text mode. After a failure further
  /// data are dropped; the failure is reported by Close.
  void Append(std::string_view text);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  /// Appends bytes unchanged, whatever the mode.
  void AppendRaw(const void* data, size_t length);

  /// Completes the file: writes what is buffered, syncs it and gives it the
  /// target's name. 0, or kDebWriteFileFailed "WriteFile is failed." when a write, the
  /// sync or the rename failed (the first failure's platform error in
  /// OsError()); the target then stays as it was and the data go to the
  /// rescue name or are removed. Safe to call twice.
  TovResult Close();
  /// Close, but the finished file takes the name path instead of the
  /// target, which stays as it was (a file moved aside).
  TovResult CloseAs(const std::string& path);
  /// Gives the file up: the target stays as it was, the data go to the
  /// rescue name or are removed. Safe when nothing is open.
  void Discard();

  bool IsOpen() const { return file_.IsOpen(); }
  /// A write failed (the file cannot be completed).
  bool Failed() const { return failed_; }
  /// Platform error number of the first failure, 0 when none.
  uint32_t OsError() const { return osError_; }
  /// The name the file takes when it is closed.
  const std::string& Target() const { return target_; }

 private:
  void Flush();
  void Fail(uint32_t code);
  /// Closes the temporary file and moves it to the rescue name or removes it.
  void GiveUp();
  /// The temporary file goes to the rescue name, or is removed.
  void Rescue(const std::string& temp);
  TovResult Finish(const std::string& name);

  plat::OutFile file_;
  std::string target_;
  std::string rescue_;
  bool direct_ = false;  ///< writing the target itself (no regular file)
  bool private_ = false;
  bool rescued_ = false;
  bool text_ = true;
  bool failed_ = false;
  uint32_t osError_ = 0;
  std::string buffer_;
};

/// Writes n bytes as the whole file path through a CTovLogFile (binary).
/// 0, kDebCreateFileFailed or kDebWriteFileFailed; *osError gets the platform error of the
/// failure, else 0. rescue: where the data go when the file cannot be
/// completed ("" removes them). privateFile: see CTovLogFile::SetPrivate.
TovResult TovWriteWholeFile(const std::string& path, const void* data, size_t n, uint32_t* osError,
                            const std::string& rescue = std::string(), bool privateFile = false);

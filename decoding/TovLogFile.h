// CTovLogFile: the formatter's output file. Text mode writes every "\n" as
// CR LF, as the formatted logs are read on service laptops; binary mode
// copies bytes unchanged. Unlike a plain text file it remembers the first
// failed write, so a log that could not be written whole is reported, not
// lost silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/TovResult.h"

class CTovLogFile {
 public:
  CTovLogFile() = default;
  CTovLogFile(const CTovLogFile&) = delete;
  CTovLogFile& operator=(const CTovLogFile&) = delete;
  /// Closes the file if still open (a failure is then lost: call Close).
  ~CTovLogFile();

  /// Creates (or truncates) the file. 0, or 0x20420020 with the platform
  /// error in OsError(). Caller's thread.
  TovResult Create(const std::string& path, bool textMode);
  /// Appends text; "\n" becomes CR LF in text mode. Errors are kept for Close.
  void Append(std::string_view text);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  /// Appends bytes unchanged, whatever the mode.
  void AppendRaw(const void* data, size_t length);
  /// Flushes and closes. 0, or 0x20420021 when any write or the close failed
  /// (platform error in OsError()). Safe to call twice.
  TovResult Close();
  bool IsOpen() const { return file_ != nullptr; }
  /// Platform error number of the first failure, 0 when none.
  uint32_t OsError() const { return osError_; }

 private:
  void Flush();
  void Fail(int err);

  FILE* file_ = nullptr;
  bool text_ = true;
  bool failed_ = false;
  uint32_t osError_ = 0;
  std::string buffer_;
};

/*
 * Writes a formatted log through a memory buffer. Create opens the file and empties the buffer;
 * Append and AppendRaw add to it and write it out once it reaches 64 KiB; Close writes the rest
 * and closes. Text mode turns each "\n" into CR LF as it is buffered. The first write or close
 * error is kept, and data buffered after it is discarded rather than written.
 */
#include "decoding/TovLogFile.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace {
constexpr size_t kFlushAt = 1 << 16;
}

CTovLogFile::~CTovLogFile() { Close(); }

TovResult CTovLogFile::Create(const std::string& path, bool textMode) {
  Close();
  failed_ = false;
  osError_ = 0;
  text_ = textMode;
  buffer_.clear();
  errno = 0;
  // An empty path opens nothing and reports ENOENT.
  file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!file_) {
    osError_ = plat::ErrorFromErrno(path.empty() ? ENOENT : errno);
    return tov::kDebCreateFileFailed;
  }
  buffer_.reserve(kFlushAt + 1024);
  return 0;
}

void CTovLogFile::Append(std::string_view text) {
  if (!file_) return;
  if (!text_) {
    buffer_.append(text);
  } else {
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) {
        buffer_.append(text.substr(pos));
        break;
      }
      buffer_.append(text.substr(pos, nl - pos));
      buffer_.append("\r\n", 2);
      pos = nl + 1;
    }
  }
  if (buffer_.size() >= kFlushAt) Flush();
}

void CTovLogFile::AppendRaw(const void* data, size_t length) {
  if (!file_) return;
  buffer_.append(static_cast<const char*>(data), length);
  if (buffer_.size() >= kFlushAt) Flush();
}

void CTovLogFile::Fail(int err) {
  // Only the first error is kept, and an errno of 0 is recorded as EIO.
  if (!failed_) osError_ = plat::ErrorFromErrno(err ? err : EIO);
  failed_ = true;
}

void CTovLogFile::Flush() {
  if (!file_ || buffer_.empty()) return;
  if (!failed_) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail(errno);
  }
  buffer_.clear();
}

TovResult CTovLogFile::Close() {
  if (!file_) return failed_ ? tov::kDebWriteFileFailed : 0;
  Flush();
  errno = 0;
  if (std::fclose(file_) != 0) Fail(errno);
  file_ = nullptr;
  return failed_ ? tov::kDebWriteFileFailed : 0;
}

/*
 * Writes a file through a temporary file beside its target, buffering output in 64 KiB chunks, and
 * gives it the target's name only on success. Create checks the target and opens the temporary
 * file, or the target itself when it is not a regular file. Append and AppendRaw fill buffer_, and
 * Flush writes it out. Finish syncs and renames the file. Fail keeps the first platform error and
 * turns later writes into no-ops. A failed finish or a Discard sends the temporary file to Rescue.
 */
#include "framework/TovLogFile.h"

#include "platform/Errors.h"

namespace {
// Bytes collected before they are written.
constexpr size_t kFlushAt = 1 << 16;
}  // namespace

CTovLogFile::~CTovLogFile() { Discard(); }

TovResult CTovLogFile::Create(const std::string& path, bool textMode) {
  // A file still open from an earlier Create is given up first, so the object can be reused.
  Discard();
  failed_ = false;
  osError_ = 0;
  text_ = textMode;
  direct_ = false;
  rescued_ = false;
  buffer_.clear();
  target_ = plat::ResolveLinks(path);
  uint32_t err = 0;
  if (path.empty()) {
    err = plat::kErrPathNotFound;
  } else {
    uint32_t mode = 0;
    switch (plat::ExaminePath(target_, &mode, &err)) {
      case plat::PathKind::kMissing:
        // ExaminePath may report an error for a missing name; the temporary file is created only
        // when it did not.
        if (err == 0) err = plat::CreateFileBeside(target_, &file_, private_);
        break;
      case plat::PathKind::kRegular:
        // A file the user may not write is refused, as opening it would be.
        err = plat::CheckWritable(target_);
        if (err == 0) err = plat::CreateFileBeside(target_, &file_, private_);
        break;
      case plat::PathKind::kDirectory:
        err = plat::kErrAccessDenied;
        break;
      case plat::PathKind::kOther:
        // Devices and pipes are written in place, so they are never synced, renamed or rescued.
        direct_ = true;
        err = file_.OpenExisting(target_);
        break;
    }
  }
  if (err != 0) {
    osError_ = err;
    return tov::kDebCreateFileFailed;
  }
  buffer_.reserve(kFlushAt + 1024);
  return 0;
}

void CTovLogFile::Append(std::string_view text) {
  if (!file_.IsOpen() || failed_) return;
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
  if (!file_.IsOpen() || failed_) return;
  // Example: a 200 KiB chunk is written by one call, right after the bytes already buffered, so
  // order is kept.
  if (length >= kFlushAt) {
    // A whole fetched file goes out as it is, without a copy.
    Flush();
    if (!failed_) {
      if (const uint32_t r = file_.Write(data, length)) Fail(r);
    }
    return;
  }
  buffer_.append(static_cast<const char*>(data), length);
  if (buffer_.size() >= kFlushAt) Flush();
}

void CTovLogFile::Fail(uint32_t code) {
  // A zero code still marks a failure, as kErrWriteFault.
  if (!failed_) osError_ = code != 0 ? code : plat::kErrWriteFault;
  failed_ = true;
}

void CTovLogFile::Flush() {
  if (!file_.IsOpen() || buffer_.empty()) return;
  if (!failed_) {
    if (const uint32_t r = file_.Write(buffer_.data(), buffer_.size())) Fail(r);
  }
  // Cleared even after a failure, so data appended then are dropped instead of piling up.
  buffer_.clear();
}

void CTovLogFile::GiveUp() {
  buffer_.clear();
  const std::string temp = file_.Path();
  file_.Close();
  if (direct_) return;
  Rescue(temp);
}

void CTovLogFile::Rescue(const std::string& temp) {
  // An empty file rescues nothing.
  if (!rescue_.empty() && plat::IdentifyFile(temp).size > 0 && plat::RenameFile(temp, rescue_) == 0) {
    rescued_ = true;
    return;
  }
  plat::RemoveFile(temp);
}

TovResult CTovLogFile::Finish(const std::string& name) {
  // A second call after success returns 0; after a failure it returns kDebWriteFileFailed again.
  if (!file_.IsOpen()) return failed_ ? tov::kDebWriteFileFailed : 0;
  Flush();
  if (!failed_ && !direct_) {
    if (const uint32_t r = file_.Sync()) Fail(r);
  }
  if (failed_) {
    GiveUp();
    return tov::kDebWriteFileFailed;
  }
  const std::string temp = file_.Path();
  if (const uint32_t r = file_.Close()) {
    Fail(r);
  } else if (!direct_) {
    if (const uint32_t rn = plat::RenameFile(temp, name)) Fail(rn);
  }
  if (failed_) {
    if (!direct_) Rescue(temp);
    return tov::kDebWriteFileFailed;
  }
  return 0;
}

TovResult CTovLogFile::Close() { return Finish(target_); }

TovResult CTovLogFile::CloseAs(const std::string& path) { return Finish(path); }

void CTovLogFile::Discard() {
  if (file_.IsOpen()) GiveUp();
}

TovResult CTovLogFile::CheckTarget(const std::string& path, uint32_t* osError) {
  *osError = 0;
  uint32_t mode = 0;
  uint32_t err = path.empty() ? plat::kErrPathNotFound : 0;
  if (err == 0) {
    switch (plat::ExaminePath(plat::ResolveLinks(path), &mode, &err)) {
      case plat::PathKind::kMissing: break;
      // Unlike Create, this also refuses devices and pipes.
      case plat::PathKind::kRegular: err = plat::CheckWritable(plat::ResolveLinks(path)); break;
      case plat::PathKind::kDirectory:
      case plat::PathKind::kOther: err = plat::kErrAccessDenied; break;
    }
  }
  if (err == 0) return 0;
  plat::SetLastError(err);
  *osError = err;
  return tov::kDebCreateFileFailed;
}

TovResult TovWriteWholeFile(const std::string& path, const void* data, size_t n, uint32_t* osError,
                            const std::string& rescue, bool privateFile) {
  CTovLogFile f;
  f.SetRescueName(rescue);
  f.SetPrivate(privateFile);
  TovResult r = f.Create(path, false);
  if (r == 0) {
    if (n > 0) f.AppendRaw(data, n);
    r = f.Close();
  }
  *osError = r != 0 ? f.OsError() : 0;
  return r;
}

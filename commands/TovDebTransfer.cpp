/*
 * Implements the shared transfer helpers. A ReceiveDataTillComp child is run and its output record
 * is decoded into a Stream. A stream's progress record is refreshed from child reports and passed
 * on. Input text fields are cut at their first zero byte. Whole-file reads, writes and target
 * checks trace the platform error and record the failure.
 */
#include "commands/TovDebTransfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "framework/TovLogFile.h"
#include "commands/nvram/NvramBackupFile.h"

using namespace tovdeb;

namespace tovdeb {

// Example: "logs/a.txt" has its slash at 4, so substr(0, 5) gives "logs/"; "a.txt" gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tovdeb

bool CTovDebTransferTask::ReceiveWholeStream(bool recovery, Stream& s) {
  s = Stream{};
  // The 18-byte input carries the recovery flag as a little-endian 32-bit value at offset 14.
  std::vector<uint8_t> in = NewInput(kIdReceiveDataTillComp, 18);
  PutLe32(in.data() + 14, recovery ? 1 : 0);
  std::unique_ptr<CTovTask> child;
  // body keeps the child's port-level result even when the child is missing, which is tested right
  // after.
  s.body = RunChildTask(in, &child);
  if (child == nullptr) return TOV_FAIL(tov::kDebChildNotCreated);
  const uint8_t* out = child->GetOutput();
  const size_t size = child->GetOutputSize();
  if (out == nullptr || size < kHeaderSize) return TOV_FAIL(tov::kDebNoChildOutput);
  s.status = TovRecStatus(out);
  s.dataResponse = out[13];
  // Output layout: byte 13 DataResponse, packet count at 14, byte count n at 16, data from 20.
  // Data are copied only when all n bytes are present; e.g. size 30 with n 16 keeps packets but
  // leaves data empty.
  if (size >= 20) {
    s.packets = Le16(out + 14);
    const uint32_t n = Le32(out + 16);
    if (size >= 20 + static_cast<size_t>(n)) {
      try {
        s.data.assign(out + 20, out + 20 + n);
      } catch (const std::bad_alloc&) {
        return TOV_FAIL(tov::kDebMallocFailed);
      }
    }
  }
  return true;
}

namespace {
constexpr size_t kStreamProgressSize = 20;
constexpr size_t kStreamProgressCounts = 14;  // packets (16 bits), then bytes (32 bits)
}  // namespace

void CTovDebTransferTask::StartStreamProgress() {
  // Task type at 0, TaskID at 2, and both response bytes at 12 and 13 are RESP_NONE until a child
  // reports.
  progress_.assign(kStreamProgressSize, 0);
  PutLe16(progress_.data(), kTaskTypeDebug);
  PutLe16(progress_.data() + 2, GetTaskID());
  progress_[12] = progress_[13] = RESP_NONE;
}

int CTovDebTransferTask::OnChildProgress(CTovTask* child) {
  // Without the 20-byte record set up by StartStreamProgress, child reports stop here.
  if (progress_.size() != kStreamProgressSize) return 0;
  const uint8_t* p = child->GetProgress();
  if (p == nullptr || child->GetProgressSize() < kStreamProgressSize) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebNoChildProgress,
              "Progress of the child task cannot be read.");
  } else {
    // Only DataResponse and the packet and byte counts are copied. An unreadable child record
    // keeps the earlier values, which are still reported.
    progress_[13] = p[13];
    std::copy(p + kStreamProgressCounts, p + kStreamProgressSize,
              progress_.begin() + kStreamProgressCounts);
  }
  return ReportProgress();
}

std::string CTovDebTransferTask::InText(size_t offset, size_t length) const {
  if (offset >= InSize()) return {};
  // Clipping to the remaining input keeps strnlen inside the buffer.
  const size_t n = std::min(length, InSize() - offset);
  const char* p = reinterpret_cast<const char*>(In() + offset);
  return std::string(p, strnlen(p, n));
}

bool CTovDebTransferTask::ReadImage(const std::string& path, std::vector<uint8_t>& image,
                                    uint64_t maxSize) {
  uint32_t os = 0;
  const TovResult r = nvram::ReadWholeFile(path, &image, &os, maxSize);
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, os,
              TovFormat("Failed to read the image file '%s'.", path.c_str()));
    return TOV_FAIL(r);
  }
  return true;
}

bool CTovDebTransferTask::WriteFetchedFile(const std::string& path,
                                           const std::vector<uint8_t>& data, uint32_t* osError,
                                           const std::string& rescue, bool privateFile) {
  const TovResult r = TovWriteWholeFile(path, data.data(), data.size(), osError, rescue, privateFile);
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, *osError,
              TovFormat("Failed to write the file '%s'.", path.c_str()));
    return TOV_FAIL(r);
  }
  return true;
}

bool CTovDebTransferTask::CheckTarget(const std::string& path, size_t osErrorAt) {
  uint32_t os = 0;
  const TovResult r = CTovLogFile::CheckTarget(path, &os);
  if (r == 0) return true;
  // The platform error is written only when all 4 bytes fit in the output. The failure is recorded
  // either way.
  if (osErrorAt + 4 <= GetOutputSize()) PutLe32(Out() + osErrorAt, os);
  TOV_TRACE(kTovChannelFlow, kTovLevelError, os, TovFormat("The file '%s' cannot be written.", path.c_str()));
  return TOV_FAIL(r);
}

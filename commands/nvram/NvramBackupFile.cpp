#include "commands/nvram/NvramBackupFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

extern "C" {
#include <lha_decoder.h>
}

#include "framework/TovBytes.h"
#include "framework/TovLogFile.h"
#include "platform/Errors.h"

namespace nvram {

namespace {

using namespace q470;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void SetOs(uint32_t* osError, uint32_t value) {
  if (osError != nullptr) *osError = value;
}

bool SignatureMatches(const std::vector<uint8_t>& b) {
  return b.size() >= kBackupSignatureCompared &&
         std::memcmp(b.data(), kBackupSignature, kBackupSignatureCompared) == 0;
}

// The decoder asks for compressed bytes through this callback: first the
// stored bytes, then 0xFE padding as the format prescribes. The padding is
// capped so that a stream that never produces its U bytes still ends.
struct Lh5Source {
  const uint8_t* data;
  size_t length;
  size_t position = 0;
  size_t padded = 0;
  size_t padLimit;
};

size_t Lh5Read(void* buf, size_t bufLen, void* user) {
  auto* s = static_cast<Lh5Source*>(user);
  auto* out = static_cast<uint8_t*>(buf);
  size_t n = 0;
  if (s->position < s->length) {
    n = std::min(bufLen, s->length - s->position);
    std::memcpy(out, s->data + s->position, n);
    s->position += n;
  }
  if (n < bufLen && s->padded < s->padLimit) {
    const size_t pad = std::min(bufLen - n, s->padLimit - s->padded);
    std::memset(out + n, 0xFE, pad);
    s->padded += pad;
    n += pad;
  }
  return n;
}

}  // namespace

namespace {
// Reads a file whole. shortRead tells a read that ended early (the file
// shrank) from one that failed.
TovResult ReadFileImpl(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* osError,
                       bool* shortRead, uint64_t maxSize) {
  *shortRead = false;
  SetOs(osError, 0);
  // Only plain files can be read whole: a folder opens for reading here but
  // reports a size of about 2^63 bytes, and a named pipe would block the
  // open. Either is refused like a file that cannot be opened: a folder as
  // access denied, anything else as no regular file.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    SetOs(osError, std::filesystem::is_directory(st) ? plat::kErrAccessDenied : plat::kErrNotRegularFile);
    return kCreateFileFailed;
  }
  // Larger than its format allows: refused before a byte is read (a huge or
  // sparse file would otherwise take minutes and its size in memory).
  const std::uintmax_t listed = std::filesystem::file_size(path, ec);
  if (!ec && listed > maxSize) {
    SetOs(osError, nvram::kErrFileTooLarge);
    return kReadFileFailed;
  }
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    SetOs(osError, plat::ErrorFromErrno(errno));
    return kCreateFileFailed;
  }
  long size = -1;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
    SetOs(osError, plat::ErrorFromErrno(errno));
    return kReadFileFailed;
  }
  if (static_cast<uint64_t>(size) > maxSize) {  // grown since it was looked at
    SetOs(osError, nvram::kErrFileTooLarge);
    return kReadFileFailed;
  }
  try {
    bytes->assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    SetOs(osError, plat::kErrOutOfMemory);
    return kMallocFailed;
  }
  errno = 0;
  const size_t got = size > 0 ? std::fread(bytes->data(), 1, bytes->size(), f.get()) : 0;
  if (got != bytes->size() || std::ferror(f.get())) {
    *shortRead = !std::ferror(f.get());
    SetOs(osError, errno != 0 ? plat::ErrorFromErrno(errno) : plat::kErrHandleEof);
    bytes->resize(got);
    return kReadFileFailed;
  }
  return 0;
}
}  // namespace

TovResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* osError,
                        uint64_t maxSize) {
  bool shortRead = false;
  return ReadFileImpl(path, bytes, osError, &shortRead, maxSize);
}

TovResult ParseBackup(std::vector<uint8_t> bytes, BackupFile* file) {
  file->bytes = std::move(bytes);
  const std::vector<uint8_t>& b = file->bytes;
  if (b.size() < kBackupMinFileSize) return kInvalidHeaderSize;
  if (!SignatureMatches(b)) return kInvalidSignature;
  file->headerSize = Be32(&b[kBhHeaderSize]);
  file->uncompressed = Be32(&b[kBhUncompressedSize]);
  file->compressed = Be32(&b[kBhCompressedSize]);
  // A header that ends before the comment and its own checksum would make the
  // checksum range negative and the comment update write past the header.
  if (file->headerSize < kMinHeaderSize) return kInvalidHeaderSize;
  if (static_cast<uint64_t>(file->headerSize) + file->StoredLength() > b.size()) {
    return kInvalidBackupSize;
  }
  return 0;
}

TovResult ReadBackupFile(const std::string& path, BackupFile* file, uint32_t* osError) {
  std::vector<uint8_t> bytes;
  bool shortRead = false;
  const TovResult rc = ReadFileImpl(path, &bytes, osError, &shortRead, kMaxBackupFileSize);
  // Fewer bytes than the file's size count as a header-size failure.
  if (shortRead) return kInvalidHeaderSize;
  if (rc != 0) return rc;
  return ParseBackup(std::move(bytes), file);
}

void Descramble(uint8_t* p, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) PutBe32(p + i, DescrambleWord(Be32(p + i)));
}

TovResult Lh5Unpack(const uint8_t* src, size_t srcLen, size_t outLen, std::vector<uint8_t>* out) {
  try {
    out->assign(outLen, 0);
  } catch (const std::bad_alloc&) {
    return kMallocFailed;
  }
  if (outLen == 0) return 0;
  char method[] = "-lh5-";
  LHADecoderType* type = lha_decoder_for_name(method);
  if (type == nullptr) return kMallocFailed;
  // Generous for any real stream: the decoder reads a few bytes ahead of what
  // it decodes, while garbage could otherwise keep it fed for a long time.
  Lh5Source source{src, srcLen, 0, 0, 4096 + outLen / 4};
  LHADecoder* decoder = lha_decoder_new(type, Lh5Read, &source, outLen);
  if (decoder == nullptr) return kMallocFailed;
  size_t done = 0;
  while (done < outLen) {
    const size_t piece = std::min<size_t>(8192, outLen - done);
    const size_t got = lha_decoder_read(decoder, out->data() + done, piece);
    if (got == 0) break;
    done += got;
  }
  lha_decoder_free(decoder);
  return done == outLen ? 0 : kInvalidBodyChecksum;
}

TovResult CheckAndUnpack(BackupFile* file, std::vector<uint8_t>* image) {
  std::vector<uint8_t>& b = file->bytes;
  if (!SignatureMatches(b)) return kInvalidSignature;
  const uint32_t h = file->headerSize;
  if (h < kMinHeaderSize ||
      static_cast<uint64_t>(h) + file->StoredLength() > b.size()) {
    return kInvalidBackupSize;  // only reachable when ParseBackup was skipped
  }
  if (BackupChecksum(b.data(), h - 4) != Be32(&b[h - 4])) return kInvalidHeaderChecksum;
  uint8_t* stored = b.data() + h;
  const uint32_t storedLength = file->StoredLength();
  if (file->compressed != 0 && BackupChecksum(stored, storedLength) != Be32(&b[kBhStoredChecksum])) {
    return kInvalidBodyChecksum;
  }
  if (Be32(&b[kBhValidForBackup]) != 1) return kNotValidForBackup;
  Descramble(stored, storedLength);
  if (file->compressed != 0) {
    if (file->uncompressed > kMaxUnpackedSize) return kMallocFailed;
    const TovResult rc = Lh5Unpack(stored, storedLength, file->uncompressed, image);
    if (rc != 0) return rc;
  } else {
    try {
      image->assign(stored, stored + storedLength);
    } catch (const std::bad_alloc&) {
      return kMallocFailed;
    }
  }
  if (BackupChecksum(image->data(), image->size()) != Be32(&b[kBhDataChecksum])) {
    return kInvalidBodyChecksum;
  }
  return 0;
}

std::string BackupTimestampText(const uint8_t* header) {
  const uint8_t* t = header + kBhTimestamp;
  // century 0, year 1, month 2, day 3, hour 5, minute 6
  const int order[] = {2, 3, 0, 1, 5, 6};
  char digits[12];
  for (int i = 0; i < 6; ++i) {
    digits[2 * i] = static_cast<char>('0' + (t[order[i]] >> 4));
    digits[2 * i + 1] = static_cast<char>('0' + (t[order[i]] & 0x0F));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%c%c/%c%c/%c%c%c%c %c%c:%c%c", digits[0], digits[1], digits[2],
                digits[3], digits[4], digits[5], digits[6], digits[7], digits[8], digits[9],
                digits[10], digits[11]);
  return text;
}

TovResult FillHeaderSummary(const std::string& path, uint8_t* out, TovResult* underlying,
                            uint32_t* osError) {
  TovResult dummy = 0;
  TovResult& cause = underlying != nullptr ? *underlying : dummy;
  cause = 0;
  BackupFile file;
  TovResult rc = ReadBackupFile(path, &file, osError);
  if (rc != 0) {
    cause = rc;
    return kBackupReadFailed;
  }
  std::vector<uint8_t> image;
  rc = CheckAndUnpack(&file, &image);
  if (rc != 0) {
    cause = rc;
    return kInvalidBackupHeader;
  }
  constexpr size_t kCopied = 436;
  if (file.bytes.size() < kCopied) {
    cause = kHeaderCopyFailed;
    return kHeaderCopyFailed;
  }
  const uint8_t* h = file.bytes.data();
  std::memset(out + kSumSerial, 0, kHeaderSummarySize - kSumSerial);
  std::memcpy(out + kSumSerial, h + kBhSerialNumber, 10);
  std::memcpy(out + kSumName, h + kBhLibraryName, 30);
  std::memcpy(out + kSumCodeLevel, h + kBhCodeLevel, 4);
  const std::string stamp = BackupTimestampText(h);
  std::memcpy(out + kSumTimestamp, stamp.data(), std::min<size_t>(stamp.size(), 20));
  std::memcpy(out + kSumUserData, h + kBhUserData, kBhUserDataSize);
  return 0;
}

TovResult UpdateUserField(const std::string& path, const uint8_t* comment300, TovResult* underlying,
                          uint32_t* osError) {
  TovResult dummy = 0;
  TovResult& cause = underlying != nullptr ? *underlying : dummy;
  cause = 0;
  SetOs(osError, 0);
  auto fail = [&](TovResult rc) {
    cause = rc;
    return kHeaderUpdateFailed;
  };
  BackupFile file;
  TovResult rc = ReadBackupFile(path, &file, osError);
  if (rc != 0) return fail(rc);
  // The check descrambles the data part in place, so it works on a copy:
  // the file is written back with its data as they were.
  BackupFile checked = file;
  std::vector<uint8_t> image;
  rc = CheckAndUnpack(&checked, &image);
  if (rc != 0) return fail(rc);
  std::vector<uint8_t>& b = file.bytes;
  const uint32_t h = file.headerSize;
  std::memcpy(&b[kBhUserData], comment300, kBhUserDataSize);
  if (h < kMinHeaderSize || h > b.size()) return fail(kChecksumUpdateFailed);
  PutBe32(&b[h - 4], BackupChecksum(b.data(), h - 4));
  if (static_cast<uint64_t>(b.size()) != static_cast<uint64_t>(h) + file.StoredLength()) {
    return fail(kReadFileFailed);
  }
  // The new header and the unchanged data replace the file in one rename:
  // a failed write leaves the backup as it was.
  uint32_t os = 0;
  rc = TovWriteWholeFile(path, b.data(), b.size(), &os, std::string(), true);
  if (rc != 0) {
    SetOs(osError, os);
    return fail(rc);
  }
  return 0;
}

TovResult LoadNvramImage(const std::string& path, NvramImage* out, uint32_t* osError,
                         uint32_t minImageLength) {
  std::vector<uint8_t> bytes;
  bool shortRead = false;
  TovResult rc = ReadFileImpl(path, &bytes, osError, &shortRead, kMaxBackupFileSize);
  if (shortRead) return kInvalidHeaderSize;
  if (rc != 0) return rc;
  BackupFile file;
  rc = ParseBackup(std::move(bytes), &file);
  if (rc == kInvalidSignature) {
    out->isBackup = false;
    out->header.clear();
    out->image = std::move(file.bytes);
    return out->image.size() < minImageLength ? kReadFileFailed : 0;
  }
  if (rc != 0) return rc;
  // The header is taken before the data part is descrambled in place.
  out->header.assign(file.bytes.begin(), file.bytes.begin() + file.headerSize);
  rc = CheckAndUnpack(&file, &out->image);
  if (rc != 0) return rc;
  out->isBackup = true;
  return out->image.size() < minImageLength ? kReadFileFailed : 0;
}

}  // namespace nvram

/*
 * Builds and checks NVRAM backup files. MakeBackupFile may pack the image as lh5, then scrambles
 * it word by word and puts a fixed-size header in front whose last four bytes checksum the rest of
 * the header. CheckBackupFile reads the same layout back in a fixed order: signature and sizes,
 * header checksum, stored-data checksum, the valid flag and the size range. Only then does it
 * descramble and unpack, and it compares the result with the data checksum. The compressed-size
 * field is also the switch between forms: zero means the body is stored unpacked.
 */
#include "sim/Backup.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "formats/NvramBackup.h"
#include "sim/Lh5.h"

namespace q470sim {

namespace {
// Keeps only the last two decimal digits of v, tens in the high nibble: 2024 gives 0x24, 7 gives
// 0x07.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

void Scramble(Bytes& b) {
  // Only whole 4-byte words change; a trailing one to three bytes stay as they are, and Descramble
  // leaves them the same way.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) PutBe32(&b[i], q470::ScrambleWord(Be32(&b[i])));
}
void Descramble(Bytes& b) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4) PutBe32(&b[i], q470::DescrambleWord(Be32(&b[i])));
}
}  // namespace

Bytes MakeBackupFile(const Bytes& image, const BackupInfo& info) {
  const uint32_t H = kBackupHeaderSize;
  Bytes stored;
  uint32_t C = 0;
  // An empty image is never packed, so C stays 0 and the file records an unpacked body.
  if (info.compress && !image.empty()) {
    stored = Lh5Encode(image.data(), image.size());
    C = static_cast<uint32_t>(stored.size());
  } else {
    stored = image;
  }
  // Scrambling follows packing, so the stored checksum below covers the scrambled packed bytes, as
  // CheckBackupFile reads them.
  Scramble(stored);

  Bytes f(H, 0);
  std::memcpy(&f[q470::kBhSignature], q470::kBackupSignature, sizeof q470::kBackupSignature);
  PutText(&f[q470::kBhHeaderVersion], 4, "0100");
  PutText(&f[q470::kBhSubversion], 4, "0003");
  PutBe32(&f[q470::kBhHeaderSize], H);
  std::tm tm{};
  const time_t t = static_cast<time_t>(info.time);
  // The time is broken down in UTC and written as eight BCD bytes: century, year, month 1-12, day,
  // weekday 0-6, hour, minute, second.
  gmtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  uint8_t* ts = &f[q470::kBhTimestamp];
  ts[0] = Bcd(year / 100);
  ts[1] = Bcd(year % 100);
  ts[2] = Bcd(tm.tm_mon + 1);
  ts[3] = Bcd(tm.tm_mday);
  ts[4] = Bcd(tm.tm_wday);
  ts[5] = Bcd(tm.tm_hour);
  ts[6] = Bcd(tm.tm_min);
  f[q470::kBhTimestamp + 7] = Bcd(tm.tm_sec);
  PutBe32(&f[q470::kBhUncompressedSize], static_cast<uint32_t>(image.size()));
  PutBe32(&f[q470::kBhCompressedSize], C);
  // Only a packed body gets a stored checksum; an unpacked one writes 0, and the check skips that
  // test.
  PutBe32(&f[q470::kBhStoredChecksum], C ? q470::BackupChecksum(stored.data(), stored.size()) : 0);
  PutBe32(&f[q470::kBhDataChecksum], q470::BackupChecksum(image.data(), image.size()));
  PutText(&f[q470::kBhCodeLevel], 4, info.code_level, ' ');
  PutText(&f[q470::kBhSerialNumber], 10, info.serial, 0);
  PutText(&f[q470::kBhLibraryName], 30, info.name, 0);
  PutBe32(&f[q470::kBhValidForBackup], info.valid ? 1 : 0);
  PutText(&f[q470::kBhUserData], q470::kBhUserDataSize, info.user_data, 0);
  // The header checksum covers every byte before its own four, so all fields must be written
  // first.
  PutBe32(&f[H - 4], q470::BackupChecksum(f.data(), H - 4));
  f.insert(f.end(), stored.begin(), stored.end());
  return f;
}

uint8_t CheckBackupFile(const Bytes& file, Bytes* image) {
  if (file.size() < q470::kBackupMinFileSize ||
      std::memcmp(file.data(), q470::kBackupSignature, q470::kBackupSignatureCompared) != 0)
    return 1;
  const uint32_t H = Be32(&file[q470::kBhHeaderSize]);
  const uint32_t U = Be32(&file[q470::kBhUncompressedSize]);
  const uint32_t C = Be32(&file[q470::kBhCompressedSize]);
  // The body length is C when packed and U otherwise.
  const uint64_t stored_len = C ? C : U;
  // H must exceed the minimum file size, lie within the file and leave at least stored_len bytes
  // after it; bytes past the body are ignored.
  if (H < q470::kBackupMinFileSize + 3 || H > file.size() || file.size() - H < stored_len) return 1;
  if (q470::BackupChecksum(file.data(), H - 4) != Be32(&file[H - 4])) return 2;
  Bytes stored(file.begin() + H, file.begin() + static_cast<long>(H + stored_len));
  if (C && q470::BackupChecksum(stored.data(), stored.size()) != Be32(&file[q470::kBhStoredChecksum])) return 3;
  if (Be32(&file[q470::kBhValidForBackup]) != 1) return 4;
  // The library's NVRAM is at most 16 MiB: a larger size is a damaged header,
  // not a reason to allocate that much.
  if (U < 0x20000 || U > (16u << 20)) return 6;
  Descramble(stored);
  if (C) {
    // Unpacking must yield exactly U bytes; a failure reports 5, the same as a data checksum
    // mismatch.
    if (!Lh5Decode(stored, U, image)) return 5;
  } else {
    *image = std::move(stored);
  }
  if (q470::BackupChecksum(image->data(), image->size()) != Be32(&file[q470::kBhDataChecksum])) return 5;
  if (image->size() < 0x20000) return 6;
  return 0;
}

}  // namespace q470sim

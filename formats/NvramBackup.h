// The NVRAM backup file as the library produces it and the tool stores it.
// Shared by the tool's reader and the simulator's producer so that both sides
// scramble with the same key. All numbers in the file are big-endian.
#pragma once

#include <cstdint>

namespace q470 {

/// Body scrambling: the tool descrambles every whole big-endian word w of the
/// stored data as rotl(w ^ kBackupKey, kBackupRotate); the library scrambles
/// with the inverse. A trailing part of fewer than 4 bytes is left as it is.
constexpr uint32_t kBackupKey = 0x5A3C96E1;
constexpr unsigned kBackupRotate = 7;

constexpr uint32_t DescrambleWord(uint32_t w) {
  const uint32_t x = w ^ kBackupKey;
  return (x << kBackupRotate) | (x >> (32 - kBackupRotate));
}
constexpr uint32_t ScrambleWord(uint32_t w) {
  const uint32_t x = (w >> kBackupRotate) | (w << (32 - kBackupRotate));
  return x ^ kBackupKey;
}
static_assert(DescrambleWord(ScrambleWord(0x12345678u)) == 0x12345678u);

/// "***Q470 NVRAM BACKUP FILE***" and its zero byte: the 29 bytes compared.
constexpr char kBackupSignature[] = "***Q470 NVRAM BACKUP FILE***";
constexpr unsigned kBackupSignatureCompared = 29;

// Header field offsets.
constexpr unsigned kBhSignature = 0;          // 50 bytes
constexpr unsigned kBhHeaderVersion = 50;     // 4 characters
constexpr unsigned kBhSubversion = 54;        // 4 characters
constexpr unsigned kBhHeaderSize = 58;        // H: offset of the NVRAM data
constexpr unsigned kBhTimestamp = 62;         // 7 bytes packed BCD: century, year, month, day, -, hour, minute
constexpr unsigned kBhUncompressedSize = 70;  // U
constexpr unsigned kBhCompressedSize = 74;    // C, 0 = stored uncompressed
constexpr unsigned kBhStoredChecksum = 78;    // over the C stored bytes (when C != 0)
constexpr unsigned kBhDataChecksum = 82;      // over the U unpacked bytes
constexpr unsigned kBhCodeLevel = 86;         // 4 characters
constexpr unsigned kBhSerialNumber = 90;      // 10 characters
constexpr unsigned kBhLibraryName = 100;      // 30 characters
constexpr unsigned kBhValidForBackup = 130;   // must be 1
constexpr unsigned kBhUserData = 134;         // 300 bytes, zero padded
constexpr unsigned kBhUserDataSize = 300;
/// The smallest acceptable file.
constexpr unsigned kBackupMinFileSize = 435;
// The header checksum sits at H - 4 and covers bytes 0 .. H - 5.

/// Checksum of the file: the sum modulo 2^32 of the whole big-endian words of
/// the bytes; a trailing part of fewer than 4 bytes is not included.
inline uint32_t BackupChecksum(const uint8_t* p, uint64_t n) {
  uint32_t sum = 0;
  for (uint64_t i = 0; i + 4 <= n; i += 4) {
    sum += (static_cast<uint32_t>(p[i]) << 24) | (static_cast<uint32_t>(p[i + 1]) << 16) |
           (static_cast<uint32_t>(p[i + 2]) << 8) | static_cast<uint32_t>(p[i + 3]);
  }
  return sum;
}

}  // namespace q470

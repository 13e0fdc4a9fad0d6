// The NVRAM backup file as the library produces it and the tool stores it.
// Shared by the tool's reader and the simulator's producer so that both sides
// scramble with the same key. All numbers in the file are big-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// ------------------------------------------------------------ producing ---
// The library's side of the format, for the simulator and for tests: an lh5
// stream and a complete backup file around an NVRAM image.

/// Packs data as one lh5 stream made of literal-only blocks: every block sends
/// a one-symbol pre-code tree (length 8 for all 256 literals), a literal tree
/// of 256 codes of 8 bits and a one-symbol position tree, then at most 65535
/// literals of 8 bits each. Valid lh5 that any decoder reads; it does not
/// shrink the data (about 1.00003 times the input).
inline std::vector<uint8_t> Lh5PackLiterals(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1u);
      if (++bits == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
  };
  size_t done = 0;
  while (done < n) {
    const size_t block = std::min<size_t>(65535, n - done);
    put(static_cast<uint32_t>(block), 16);
    put(0, 5);    // pre-code tree: one symbol ...
    put(10, 5);   // ... 10, meaning code length 8
    put(256, 9);  // literal tree: 256 lengths, each read from the pre-code with 0 bits
    put(0, 4);    // position tree: one symbol ...
    put(0, 4);    // ... 0
    for (size_t i = 0; i < block; ++i) put(data[done + i], 8);
    done += block;
  }
  if (bits != 0) put(0, 8 - bits);
  return out;
}

/// The header fields a producer chooses. Texts are copied up to their field
/// width and padded with zero bytes.
struct BackupFields {
  uint32_t headerSize = 512;             ///< H, at least 438
  std::string headerVersion = "0001";
  std::string subversion = "0000";
  uint8_t timestamp[7] = {0x20, 0x15, 0x08, 0x10, 0x00, 0x14, 0x30};  ///< BCD
  std::string codeLevel = "A450";
  std::string serialNumber = "0000000000";
  std::string libraryName = "Q470";
  uint32_t validForBackup = 1;
  std::string comment;
  bool compress = true;  ///< lh5 body (C != 0), else stored (C = 0)
};

/// A complete backup file around image: header with every checksum, the
/// body packed (when asked) and scrambled with the inverse of DescrambleWord.
inline std::vector<uint8_t> BuildBackupFile(const std::vector<uint8_t>& image,
                                            const BackupFields& f) {
  std::vector<uint8_t> body =
      f.compress ? Lh5PackLiterals(image.data(), image.size()) : image;
  const uint32_t h = f.headerSize < 438 ? 438 : f.headerSize;
  std::vector<uint8_t> file(h + body.size(), 0);
  auto putBe32 = [&](unsigned at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  auto putText = [&](unsigned at, const std::string& t, size_t width) {
    std::memcpy(&file[at], t.data(), std::min(width, t.size()));
  };
  std::memcpy(&file[kBhSignature], kBackupSignature, kBackupSignatureCompared);
  putText(kBhHeaderVersion, f.headerVersion, 4);
  putText(kBhSubversion, f.subversion, 4);
  putBe32(kBhHeaderSize, h);
  std::memcpy(&file[kBhTimestamp], f.timestamp, 7);
  putBe32(kBhUncompressedSize, static_cast<uint32_t>(image.size()));
  putBe32(kBhCompressedSize, f.compress ? static_cast<uint32_t>(body.size()) : 0);
  putBe32(kBhDataChecksum, BackupChecksum(image.data(), image.size()));
  putText(kBhCodeLevel, f.codeLevel, 4);
  putText(kBhSerialNumber, f.serialNumber, 10);
  putText(kBhLibraryName, f.libraryName, 30);
  putBe32(kBhValidForBackup, f.validForBackup);
  putText(kBhUserData, f.comment, kBhUserDataSize);
  uint8_t* stored = file.data() + h;
  std::memcpy(stored, body.data(), body.size());
  for (size_t i = 0; i + 4 <= body.size(); i += 4) {
    const uint32_t w = (static_cast<uint32_t>(stored[i]) << 24) |
                       (static_cast<uint32_t>(stored[i + 1]) << 16) |
                       (static_cast<uint32_t>(stored[i + 2]) << 8) | stored[i + 3];
    const uint32_t s = ScrambleWord(w);
    for (int b = 0; b < 4; ++b) stored[i + b] = static_cast<uint8_t>(s >> (24 - 8 * b));
  }
  if (f.compress) putBe32(kBhStoredChecksum, BackupChecksum(stored, body.size()));
  putBe32(h - 4, BackupChecksum(file.data(), h - 4));
  return file;
}

}  // namespace q470

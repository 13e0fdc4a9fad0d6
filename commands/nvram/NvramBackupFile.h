// The NVRAM backup file: reading it whole, checking it, descrambling and
// unpacking its NVRAM data, the header summary, the comment update, and the
// choice between a backup file and a raw NVRAM image.
//
// Plain functions that return result codes; nothing is cached, every call
// reads the file afresh. None of them keeps state, so any thread may call
// them; two callers that update the same file at once race like any two
// writers of one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/NvramBackup.h"
#include "framework/TovResult.h"

namespace nvram {

// Result codes of the backup file (debug-task facility), named for this API.
constexpr TovResult kInvalidBackupHeader = tov::kDebBadNvramHeader;                 ///< 0x20420032
constexpr TovResult kHeaderUpdateFailed = tov::kDebNvramHeaderUpdateFailed;         ///< 0x20420033
constexpr TovResult kBackupReadFailed = tov::kDebNvramReadFailed;                   ///< 0x20420034
constexpr TovResult kHeaderCopyFailed = tov::kDebNvramGetHeaderFailed;              ///< 0x20420035
constexpr TovResult kInvalidHeaderSize = tov::kDebBadNvramHeaderSize;               ///< 0x20420036
constexpr TovResult kInvalidBackupSize = tov::kDebBadNvramSize;                     ///< 0x20420037
constexpr TovResult kInvalidHeaderChecksum = tov::kDebBadNvramHeaderChecksum;       ///< 0x20420038
constexpr TovResult kInvalidBodyChecksum = tov::kDebBadNvramBodyChecksum;           ///< 0x20420039
constexpr TovResult kChecksumUpdateFailed = tov::kDebNvramChecksumUpdateFailed;     ///< 0x20420040
constexpr TovResult kInvalidSignature = tov::kDebBadNvramSignature;                 ///< 0x20420041
constexpr TovResult kNotValidForBackup = tov::kDebNvramFileUnavailable;             ///< 0x20420042
constexpr TovResult kMallocFailed = tov::kDebMallocFailed;                          ///< 0x20420002
constexpr TovResult kCreateFileFailed = tov::kDebCreateFileFailed;                  ///< 0x20420020
constexpr TovResult kWriteFileFailed = tov::kDebWriteFileFailed;                    ///< 0x20420021
constexpr TovResult kReadFileFailed = tov::kDebReadFileFailed;                      ///< 0x20420022
static_assert(kInvalidSignature == 0x20420041 && kNotValidForBackup == 0x20420042);

/// The smallest header that has room for every field and the header checksum
/// behind the user comment (the checksum sits at H - 4).
constexpr uint32_t kMinHeaderSize = q470::kBhUserData + q470::kBhUserDataSize + 4;  // 438
/// Largest unpacked size accepted from a header. Real images are about 1 MiB;
/// a larger claim in a damaged header is refused as an allocation failure
/// instead of being attempted.
constexpr uint32_t kMaxUnpackedSize = 64u << 20;
/// Largest backup file (or raw NVRAM image) read: the largest image the tool
/// unpacks, packed (lh5 makes data it cannot pack a little larger) behind
/// its header. A larger file is refused before it is read.
constexpr uint64_t kMaxBackupFileSize = 2ull * kMaxUnpackedSize;
/// Largest log read as input (to format, to analyse, a saved error log):
/// the largest log is an NVRAM dump, a backup file.
constexpr uint64_t kMaxLogFileSize = kMaxBackupFileSize;
/// Largest code image (library, drive or shuttle-car firmware) read for a
/// download.
constexpr uint64_t kMaxCodeImageSize = 64ull << 20;
/// The platform error of a file larger than its format allows.
constexpr uint32_t kErrFileTooLarge = 223;
/// Size of the header summary record of the header-summary task.
constexpr size_t kHeaderSummarySize = 383;
/// Offsets of its texts.
constexpr size_t kSumSerial = 14, kSumName = 25, kSumCodeLevel = 56, kSumTimestamp = 61,
                 kSumUserData = 82;

/// A backup file held in memory after reading. Owned by the caller.
struct BackupFile {
  std::vector<uint8_t> bytes;  ///< the whole file as read
  uint32_t headerSize = 0;     ///< H
  uint32_t uncompressed = 0;   ///< U
  uint32_t compressed = 0;     ///< C (0: stored as U uncompressed bytes)
  /// C, or U when the data are stored uncompressed.
  uint32_t StoredLength() const { return compressed != 0 ? compressed : uncompressed; }
};

/// Reads a file whole: 0x20420020 when it cannot be opened (osError gets the
/// platform error; 5 for a folder or anything else that is no plain file),
/// 0x20420022 with osError 223 when it is larger than maxSize (refused
/// before anything is read), 0x20420002 without memory, 0x20420022 when the
/// read fails or falls short (osError kept).
TovResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* osError,
                        uint64_t maxSize = kMaxLogFileSize);

/// The reading checks on bytes already in memory, in their order: fewer than
/// 435 bytes 0x20420036; signature 0x20420041 (exactly this code means "no
/// backup file"); a header size too small to hold the header fields and the
/// header checksum 0x20420036; fewer bytes than H plus the stored length
/// 0x20420037. Takes ownership of bytes.
TovResult ParseBackup(std::vector<uint8_t> bytes, BackupFile* file);

/// ReadWholeFile (at most kMaxBackupFileSize) followed by ParseBackup; a
/// read that ends before the file's size gives 0x20420036 like a file that
/// is too short.
TovResult ReadBackupFile(const std::string& path, BackupFile* file, uint32_t* osError);

/// Checks a read file and unpacks its NVRAM data: signature (0x20420041),
/// header checksum (0x20420038), stored-data checksum when compressed
/// (0x20420039), Valid for Backup (0x20420042); then descrambles the stored
/// data inside file->bytes, unpacks them when compressed, and checks the U
/// unpacked bytes (0x20420039). On success image holds the U bytes of the
/// NVRAM image.
TovResult CheckAndUnpack(BackupFile* file, std::vector<uint8_t>* image);

/// Descrambles every whole big-endian word of p[0..n) in place; a trailing
/// part of fewer than 4 bytes stays as it is.
void Descramble(uint8_t* p, size_t n);

/// Unpacks one lh5 stream of srcLen bytes into exactly outLen bytes (reading
/// past the source yields 0xFE). A stream that ends before outLen bytes, or
/// that the decoder rejects, gives 0x20420039; the source is never read
/// beyond srcLen. 0x20420002 without memory.
TovResult Lh5Unpack(const uint8_t* src, size_t srcLen, size_t outLen, std::vector<uint8_t>* out);

/// The header's BCD time stamp as "MM/DD/CCYY hh:mm", each BCD digit printed
/// as its character. header must hold at least 69 bytes.
std::string BackupTimestampText(const uint8_t* header);

/// The header-summary task's work: reads (any failure 0x20420034) and checks
/// (any failure 0x20420032) the file, then fills the texts of its 383-byte
/// output record from offset 14 (serial number, library name, code level,
/// time stamp, user comment, each followed by a zero byte); out[0..14) is
/// left to the task. 0x20420035 when the file is shorter than the 436 header
/// bytes the summary copies. underlying (optional) gets the code that caused
/// the failure, osError the platform error of a failed file operation.
TovResult FillHeaderSummary(const std::string& path, uint8_t* out, TovResult* underlying,
                            uint32_t* osError);

/// The comment update: reads and checks the file, puts the 300 comment bytes
/// over User editable data, recomputes the header checksum, and replaces the
/// file with the new header and its unchanged NVRAM data in one rename,
/// provided the file's size is exactly H plus the stored length. Any failure
/// gives 0x20420033 and leaves the file as it was; underlying gets the code
/// behind it (0x20420040 for the checksum step, 0x20420022 for a size
/// mismatch, 0x20420020 or 0x20420021 for the write ...), osError the
/// platform error.
TovResult UpdateUserField(const std::string& path, const uint8_t* comment300, TovResult* underlying,
                          uint32_t* osError);

/// An NVRAM image taken from a backup file or from a raw image file.
struct NvramImage {
  std::vector<uint8_t> image;   ///< the unpacked NVRAM image
  bool isBackup = false;        ///< taken from a backup file
  std::vector<uint8_t> header;  ///< a backup file's first H bytes (empty for a raw image)
};

/// Reads path as a backup file and checks and unpacks it; when the reading
/// answers 0x20420041 (no backup signature) the whole file is the raw image.
/// Any other failure is returned. An image shorter than minImageLength gives
/// 0x20420022 "ReadFile is failed." (the image-derived tasks pass
/// q470::nvram::kMinImageSize; the report checks the length itself, after
/// printing the backup header).
TovResult LoadNvramImage(const std::string& path, NvramImage* out, uint32_t* osError,
                         uint32_t minImageLength = 0);

}  // namespace nvram

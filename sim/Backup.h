// The NVRAM backup file as the library produces it (log type 9) and checks it
// before a restore.
#pragma once

#include <cstdint>
#include <string>

#include "sim/SimBytes.h"

namespace q470sim {

/// Header contents of a backup file.
struct BackupInfo {
  std::string code_level;  ///< 4 characters
  std::string serial;      ///< up to 10 characters
  std::string name;        ///< up to 30 characters
  std::string user_data;   ///< up to 300 characters
  bool valid = true;       ///< Valid for Backup: false while the library is busy
  bool compress = true;    ///< pack the body as an lh5 stream
  int64_t time = 0;        ///< seconds since 1970 (library clock, UTC)
};

/// The header size H the library writes (the NVRAM data start there).
constexpr uint32_t kBackupHeaderSize = 512;

/// Builds the whole backup file for an NVRAM image.
Bytes MakeBackupFile(const Bytes& image, const BackupInfo& info);

/// Checks a backup file as the library does before it restores it. Returns
/// the verdict sent to the tool: 0 good (image filled), 1 too short or no
/// backup signature, 2 header checksum wrong, 3 stored-data checksum wrong,
/// 4 not valid for backup, 5 unpacking failed or data checksum wrong,
/// 6 the image is smaller than the library's NVRAM structures need.
uint8_t CheckBackupFile(const Bytes& file, Bytes* image);

}  // namespace q470sim

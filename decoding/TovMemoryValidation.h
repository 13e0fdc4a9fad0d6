// The NVRAM structures the memory validation and correction dialog reads,
// shows and writes back: where each lives, how it splits into sections, and
// its decoder, which turns a structure's bytes into the lines of the
// "Parsed Information" list. Every line that shows stored bytes says which
// bytes (offset within the structure and length), so the dialog can match a
// line with its bytes in the raw view and back.
//
// Also the loading of an NVRAM backup file for the dialog, which keeps an
// unpacked copy beside the file. No GUI code; plain functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/TovResult.h"

namespace tovmem {

/// One of the twelve structures.
struct Structure {
  int number;                ///< 1..12
  const char* name;          ///< its radio button, "1. Drive Encryption Policy"
  int sections;              ///< sections shown in the tree
  uint32_t sectionSize;      ///< bytes per section (the section view)
  uint32_t offset;           ///< NVRAM image offset of its first byte
  uint32_t totalSize;        ///< bytes read and written
  const char* sectionLabel;  ///< tree items "<label> <index>"
  const char* title;         ///< the decoder's title line
};

inline constexpr int kStructureCount = 12;
/// The structure table in radio-button order.
const std::array<Structure, kStructureCount>& Structures();
/// Structure n (1..12).
const Structure& StructureAt(int number);
/// The structure whose "Reset" button reads "Clear" (the gripper contents).
inline constexpr int kGripperStructure = 10;
/// Structures enabled only for libraries above level "9000".
inline constexpr int kFirstConnectionStructure = 11;

/// The tree item text of section index (from 0): "<label> <index>".
std::string SectionItemText(const Structure& s, int index);

/// The bytes a section covers within the structure (section -1: the whole
/// structure).
struct ByteRange {
  uint32_t first = 0;
  uint32_t count = 0;
};
ByteRange SectionRange(const Structure& s, int section);

/// One line of the parsed view.
struct ParsedLine {
  std::string text;
  int64_t offset = -1;  ///< first byte within the structure; -1 for headings and separators
  uint32_t length = 0;  ///< bytes shown by the line
  bool Holds(uint32_t byte) const {
    return offset >= 0 && byte >= offset && byte < static_cast<uint64_t>(offset) + length;
  }
};

/// The parsed view: the structure's title line(s), then the lines of one
/// section (or of every section for section -1). bytes are the structure's
/// bytes from its first one; a section that does not lie wholly inside them
/// is left out.
std::vector<ParsedLine> Decode(const Structure& s, std::span<const uint8_t> bytes, int section);

/// "%d" of a signed 32-bit value with a comma between groups of three
/// digits ("-1,234,567").
std::string GroupedDecimal(int32_t value);

// --- backup files -------------------------------------------------------------

/// Where the unpacked copy of a backup file goes: the file's path without its
/// last four characters, followed by "_UC.bin".
std::string UnpackedCopyPath(const std::string& backupPath);

/// A backup file loaded for the dialog.
struct LoadedBackup {
  std::vector<uint8_t> image;  ///< the unpacked NVRAM image
  std::string codeLevel;       ///< the four characters at offset 86 (up to a zero byte)
  std::string copyPath;        ///< the unpacked copy beside the file
  TovResult copyResult = 0;    ///< 0, or why the copy could not be written
  uint32_t copyOsError = 0;    ///< the platform error of a failed copy
};

/// Reads, checks and unpacks a backup file (the backup-file reader's codes:
/// 0x20420020 and 0x20420022 with osError, 0x20420036 ... 0x20420042,
/// 0x20420002 without memory), then writes the unpacked image beside it
/// (created or replaced). A copy that cannot be written does not fail the
/// load: it is reported in copyResult.
TovResult LoadBackup(const std::string& path, LoadedBackup* out, uint32_t* osError);

}  // namespace tovmem

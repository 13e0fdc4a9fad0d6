// The library's error log as the error-log viewer shows it: 32-byte entries
// (a SCSI command, its sense data, the library's HEC/HECQ code, the failing
// node and the elements involved), each followed by an optional trailer
// record with the locations and cartridge serials of the move.
//
// The viewer lists one text line per entry and decodes a line field by field
// when asked; everything here works on those lines, so the dialogs, a saved
// list and a command-line client all agree. No GUI code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/TovResult.h"

namespace tovelog {

inline constexpr size_t kEntrySize = 32;
/// Files up to this size hold plain entries; larger ones are log bundles.
inline constexpr size_t kPlainFileLimit = 32000;
/// Bundle section headers: type in byte 0, big-endian data length at byte 2.
inline constexpr size_t kSectionHeaderSize = 10;
/// The bundle section type of an error log.
inline constexpr uint8_t kErrorLogSection = 25;
/// Op code of a trailer record.
inline constexpr uint8_t kTrailerOpCode = 0xFF;
/// Column of the op code in a list line.
inline constexpr size_t kOpCodeColumn = 19;

inline constexpr char kUnknownCode[] = "Unknown code";
inline constexpr char kNoPrimaryText[] = "The trailer record didn't have the primary record.\n";
inline constexpr char kInvalidLineText[] = "Invalid line is selected.";

// ---- list lines ----

/// The list line of one 32-byte entry: "MM.DD.YY.hh.mm.ss", the op code, the
/// eight parameter bytes and the remaining fields in hexadecimal, at fixed
/// columns (111 characters).
std::string ListLine(const uint8_t* entry);

/// The list lines of an error-log file's bytes. Up to 32000 bytes: one line
/// per whole 32-byte entry. Larger: a bundle whose error-log sections (type
/// 25) are listed; a section claiming more bytes than the file holds is cut
/// at the end of the file. A trailing piece shorter than an entry is no entry.
std::vector<std::string> ListLines(const uint8_t* data, size_t size);

/// Reads an error-log file and lists it. 0, or the reading failure
/// (0x20420020 cannot open, 0x20420022 read failed) with the platform error.
TovResult ReadErrorLog(const std::string& path, std::vector<std::string>* lines, uint32_t* osError);

/// Writes the lines as a text file, each line followed by CR LF. 0,
/// 0x20420020 (cannot create) or 0x20420021 (write failed) with the platform
/// error.
TovResult SaveErrorLog(const std::string& path, const std::vector<std::string>& lines,
                       uint32_t* osError);

/// True when the line is a trailer record ("FF" at the op-code column).
bool IsTrailerLine(std::string_view line);

/// The entry bytes 4 to 31 read back from a list line (bytes 0 to 3, the
/// time stamp, stay 0). Characters that are not hexadecimal read as 0.
std::array<uint8_t, kEntrySize> EntryBytes(std::string_view line);

// ---- the built-in code tables ----

enum class CodeTable { OpCode, SenseKey, AscAscq, HecHecq };

struct CodeText {
  const char* key;   ///< upper-case hexadecimal
  const char* text;
};

/// Every key and text of a table, in table order.
const std::vector<CodeText>& TableEntries(CodeTable table);

/// The text of a key (upper-case hexadecimal), or "Unknown code".
std::string_view Describe(CodeTable table, std::string_view key);

/// The text of a four-character HEC/HECQ code. Codes 25xx to 28xx are looked
/// up as 2500 to 2800 and B58x, B68x, B78x, B79x as B580 ... B790; the
/// characters left out replace the text's "%s" (as plain text).
std::string HecHecqText(std::string_view code);

// ---- decoding a line ----

/// The fields of an entry as its dialog shows them, cut from its list line.
struct DecodedEntry {
  std::string date;  ///< "MM/DD/YY"
  std::string time;  ///< "hh:mm:ss"
  std::string opCode, opCodeName;
  std::array<std::string, 8> parameters;
  std::string senseKey, senseKeyName;
  std::string ascAscq, ascAscqText;
  std::string hecHecq, hecHecqText;
  std::string retryCount, fru, bitFields, fieldPointer, mechanismState;
  std::string objectId, objectError, tapeAlert;
  std::string callingFrameDrive, failingFrameDrive;
  std::string sourceBitmap, destinationBitmap, secondSourceBitmap, secondDestinationBitmap;
};

DecodedEntry DecodeLine(std::string_view line);

/// A source or destination of a move: its kind ("Drive", "I/O Slot",
/// "Slot") and location ("F01,R02" or "F01,C02,R03"); both empty when the
/// element address names no location.
struct ElementLocation {
  std::string kind;
  std::string place;
};

/// The element kind and location of an element address, with the frame,
/// column and row the trailer gives for it.
ElementLocation LocateElement(uint16_t address, uint8_t frame, uint8_t column, uint8_t row);

/// What a trailer adds to its primary entry.
struct DecodedTrailer {
  ElementLocation source, destination, secondDestination;
  std::string firstVolser, secondVolser;
  std::string logicalLibrary;  ///< at least two digits
};

/// Decodes a trailer with the element addresses of its primary entry. The
/// second destination and the second volume serial are filled only for
/// Exchange Medium (op code A6).
DecodedTrailer DecodeTrailer(std::string_view primaryLine, std::string_view trailerLine);

// ---- which lines a decode shows ----

/// The entry a decode shows: its line and its trailer's line (-1: none), or
/// the message to show instead (then nothing opens).
struct EntryPick {
  int primary = -1;
  int trailer = -1;
  const char* message = nullptr;
  bool Shows() const { return primary >= 0; }
};

/// The entry shown for the selected line: an entry with the trailer that
/// follows it; a trailer with the entry before it (a trailer on the first
/// line has none; a trailer after a trailer is shown alone).
EntryPick PickEntry(const std::vector<std::string>& lines, int selected);

/// The entry before (next = false) or after the one shown; "Invalid line is
/// selected." past either end.
EntryPick PickNeighbour(const std::vector<std::string>& lines, const EntryPick& shown, bool next);

}  // namespace tovelog

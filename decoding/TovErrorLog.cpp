/*
 * Turns the library's fixed-size binary error-log entries into fixed-column hex text lines, and
 * reads such lines back into fields, bytes and descriptions. ReadErrorLog loads a file and
 * ListLines splits it into entries. A small file is taken as bare entries; a larger one is taken
 * as sections, of which only error-log sections are used. ListLine writes each entry; DecodeLine,
 * EntryBytes and DecodeTrailer parse the text at the column constants below, so those constants
 * and ListLine's format must change together. PickEntry and PickNeighbour pair a primary line with
 * the trailer line (op code "FF") that follows it.
 */
#include "decoding/TovErrorLog.h"

#include <algorithm>
#include <cstdio>

#include "commands/nvram/NvramBackupFile.h"
#include "framework/TovLogFile.h"

namespace tovelog {

namespace {

// Multi-byte fields in an entry are big-endian, e.g. bytes 1A 2B give 0x1A2B.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Columns of the fields in a list line.
constexpr size_t kParameterColumn = 23;  // eight bytes, two characters each
// Each column equals the offset that ListLine's format string produces. For example, 23 plus
// sixteen parameter characters plus two spaces gives 41.
constexpr size_t kSenseKeyColumn = 41;
constexpr size_t kRetryCountColumn = 45;
constexpr size_t kAscAscqColumn = 48;
constexpr size_t kFruColumn = 53;
constexpr size_t kBitFieldsColumn = 57;
constexpr size_t kFieldPointerColumn = 61;
constexpr size_t kHecHecqColumn = 65;
constexpr size_t kMechanismColumn = 71;
constexpr size_t kCallingColumn = 75;
constexpr size_t kFailingColumn = 79;
constexpr size_t kTapeAlertColumn = 83;
constexpr size_t kObjectIdColumn = 87;
constexpr size_t kObjectErrorColumn = 91;
constexpr size_t kBitmapColumns[4] = {97, 101, 105, 109};

/// The characters of a field; shorter (or empty) where the line ends early.
std::string Cut(std::string_view line, size_t column, size_t width) {
  // Past the end of the line gives an empty field; substr shortens a field cut by the end of the
  // line.
  if (column >= line.size()) return {};
  return std::string(line.substr(column, width));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The value of the hexadecimal field at column; 0 when it is missing or
/// not hexadecimal.
uint32_t HexAt(std::string_view line, size_t column, size_t width) {
  // A field that is partly missing, or that holds a blank or any other non-hex character, reads as
  // 0, so the bytes EntryBytes builds from it are zero.
  if (column + width > line.size()) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    const int d = HexDigit(line[column + i]);
    if (d < 0) return 0;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

/// "F01,R02", or "F01,C02,R03" with a column.
std::string Place(unsigned frame, unsigned row, const unsigned* column = nullptr) {
  char buf[48];
  if (column)
    std::snprintf(buf, sizeof buf, "F%02u,C%02u,R%02u", frame, *column, row);
  else
    std::snprintf(buf, sizeof buf, "F%02u,R%02u", frame, row);
  return buf;
}

}  // namespace

// Bytes 0-3 hold the packed timestamp; the six date and time fields come from bit groups of 4, 5,
// 2+4, 5, 6 and 6 bits. Byte 13 holds the sense key in its high nibble and the retry count in its
// low nibble.
std::string ListLine(const uint8_t* e) {
  const uint32_t t = Be32(e);
  // The two top bits give the tens of the year and the next four bits the units, e.g. 2 and 4 give
  // 24.
  const unsigned year = (t >> 30) * 10 + ((t >> 26) & 0xF);
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "%02u.%02u.%02u.%02u.%02u.%02u  "
                "%02X  %02X%02X%02X%02X%02X%02X%02X%02X  "
                "%02X  %02X %04X %02X  %02X  %02X  %04X  %02X  %02X  %02X  %02X  %02X  %04X  "
                "%02X  %02X  %02X  %02X",
                (t >> 22) & 0xF, (t >> 17) & 0x1F, year, (t >> 12) & 0x1F, (t >> 6) & 0x3F,
                t & 0x3F, e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13] >> 4,
                e[13] & 0xF, Be16(e + 14), e[16], e[17], e[18], Be16(e + 19), e[21], e[22], e[23],
                e[24], e[25], Be16(e + 26), e[28], e[29], e[30], e[31]);
  return buf;
}

std::vector<std::string> ListLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  auto addEntries = [&](const uint8_t* p, size_t n) {
    // A partial entry at the end of the data is dropped.
    for (size_t off = 0; off + kEntrySize <= n; off += kEntrySize) lines.push_back(ListLine(p + off));
  };
  if (size <= kPlainFileLimit) {
    addEntries(data, size);
    return lines;
  }
  size_t off = 0;
  // A section header carries the section type in byte 0 and a big-endian length in bytes 2-5. The
  // loop ends when fewer bytes than a header remain.
  while (size - off >= kSectionHeaderSize) {
    const uint8_t* h = data + off;
    const size_t start = off + kSectionHeaderSize;
    // A section that claims more than the file holds ends with the file.
    const size_t length = std::min<size_t>(Be32(h + 2), size - start);
    if (h[0] == kErrorLogSection) addEntries(data + start, length);
    // A zero length still moves on by the header size, so the loop always ends.
    off = start + length;
  }
  return lines;
}

TovResult ReadErrorLog(const std::string& path, std::vector<std::string>* lines, uint32_t* osError) {
  std::vector<uint8_t> bytes;
  // Cleared first, so a read failure leaves no lines behind.
  lines->clear();
  const TovResult r = nvram::ReadWholeFile(path, &bytes, osError);
  if (r) return r;
  *lines = ListLines(bytes.data(), bytes.size());
  return 0;
}

TovResult SaveErrorLog(const std::string& path, const std::vector<std::string>& lines,
                       uint32_t* osError) {
  CTovLogFile file;
  TovResult r = file.Create(path, true);
  // Zero means success; the lines are written only when Create succeeded, each followed by a
  // newline.
  if (!r) {
    for (const std::string& line : lines) {
      file.Append(line);
      file.Append('\n');
    }
    r = file.Close();
  }
  // The platform error is passed back whether the save succeeded or failed.
  if (osError) *osError = file.OsError();
  return r;
}

bool IsTrailerLine(std::string_view line) {
  return line.size() >= kOpCodeColumn + 2 && line.substr(kOpCodeColumn, 2) == "FF";
}

// Rebuilds entry bytes from a list line. Bytes 0-3 stay zero because the timestamp text is not
// parsed back, and any field that is missing or not hex gives zeros.
std::array<uint8_t, kEntrySize> EntryBytes(std::string_view line) {
  std::array<uint8_t, kEntrySize> e{};
  auto put = [&](size_t at, size_t column, size_t width) {
    const uint32_t v = HexAt(line, column, width);
    // A four-character field fills two bytes, high byte first; e.g. "1A2B" at kAscAscqColumn sets
    // e[14]=0x1A and e[15]=0x2B.
    for (size_t i = 0; i < width / 2; ++i) e[at + i] = static_cast<uint8_t>(v >> (8 * (width / 2 - 1 - i)));
  };
  put(4, kOpCodeColumn, 2);
  for (size_t i = 0; i < 8; ++i) put(5 + i, kParameterColumn + 2 * i, 2);
  // Packs the two nibbles back into one byte, reversing ListLine's split of byte 13.
  e[13] = static_cast<uint8_t>(HexAt(line, kSenseKeyColumn, 2) << 4 | (HexAt(line, kRetryCountColumn, 2) & 0xF));
  put(14, kAscAscqColumn, 4);
  put(16, kFruColumn, 2);
  put(17, kBitFieldsColumn, 2);
  put(18, kFieldPointerColumn, 2);
  put(19, kHecHecqColumn, 4);
  put(21, kMechanismColumn, 2);
  put(22, kCallingColumn, 2);
  put(23, kFailingColumn, 2);
  put(24, kTapeAlertColumn, 2);
  put(25, kObjectIdColumn, 2);
  put(26, kObjectErrorColumn, 4);
  for (size_t i = 0; i < 4; ++i) put(28 + i, kBitmapColumns[i], 2);
  return e;
}

// A linear search that returns the text of the first key that matches exactly, or kUnknownCode.
std::string_view Describe(CodeTable table, std::string_view key) {
  for (const CodeText& c : TableEntries(table)) {
    if (key == c.key) return c.text;
  }
  return kUnknownCode;
}

// Codes 25xx to 28xx are looked up as "2500" to "2800", and B58x, B68x, B78x and B79x as their
// "...0" key. The remaining digits replace the first "%s" in the text, e.g. "2614" uses key "2600"
// and inserts "14". Other codes are looked up as they stand.
std::string HecHecqText(std::string_view code) {
  std::string key(code);
  std::string_view left;
  const std::string_view two = code.substr(0, 2), three = code.substr(0, 3);
  if (code.size() == 4 && (two == "25" || two == "26" || two == "27" || two == "28")) {
    key = std::string(two) + "00";
    left = code.substr(2);
  } else if (code.size() == 4 && (three == "B58" || three == "B68" || three == "B78" || three == "B79")) {
    key = std::string(three) + "0";
    left = code.substr(3);
  }
  std::string text(Describe(CodeTable::HecHecq, key));
  if (!left.empty()) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, left);
  }
  return text;
}

DecodedEntry DecodeLine(std::string_view line) {
  DecodedEntry d;
  auto two = [&](size_t column) { return Cut(line, column, 2); };
  auto four = [&](size_t column) { return Cut(line, column, 4); };
  // The line starts with six two-digit date and time fields separated by one character each, at
  // columns 0, 3, 6, 9, 12 and 15.
  d.date = two(0) + "/" + two(3) + "/" + two(6);
  d.time = two(9) + ":" + two(12) + ":" + two(15);
  d.opCode = two(kOpCodeColumn);
  d.opCodeName = Describe(CodeTable::OpCode, d.opCode);
  for (size_t i = 0; i < 8; ++i) d.parameters[i] = two(kParameterColumn + 2 * i);
  d.senseKey = two(kSenseKeyColumn);
  d.senseKeyName = Describe(CodeTable::SenseKey, d.senseKey);
  d.retryCount = two(kRetryCountColumn);
  d.ascAscq = four(kAscAscqColumn);
  d.ascAscqText = Describe(CodeTable::AscAscq, d.ascAscq);
  d.fru = two(kFruColumn);
  d.bitFields = two(kBitFieldsColumn);
  d.fieldPointer = two(kFieldPointerColumn);
  d.hecHecq = four(kHecHecqColumn);
  d.hecHecqText = HecHecqText(d.hecHecq);
  d.mechanismState = two(kMechanismColumn);
  d.callingFrameDrive = two(kCallingColumn);
  d.failingFrameDrive = two(kFailingColumn);
  d.tapeAlert = two(kTapeAlertColumn);
  d.objectId = two(kObjectIdColumn);
  d.objectError = four(kObjectErrorColumn);
  d.sourceBitmap = two(kBitmapColumns[0]);
  d.destinationBitmap = two(kBitmapColumns[1]);
  d.secondSourceBitmap = two(kBitmapColumns[2]);
  d.secondDestinationBitmap = two(kBitmapColumns[3]);
  return d;
}

// Addresses 0x0100-0x02FF are drives, shown with frame and row only. Addresses 0x0300-0x03FF, and
// addresses above 0x0400 whose column is 0, are I/O slots shown the same way. Other addresses
// above 0x0400 are slots with a column, e.g. 0x0500 at frame 1, column 2, row 3 gives
// "F01,C02,R03". Address 0x0400 and addresses below 0x0100 give an empty location.
ElementLocation LocateElement(uint16_t address, uint8_t frame, uint8_t column, uint8_t row) {
  const bool drive = address >= 0x0100 && address <= 0x02FF;
  const bool ioSlot = (address >= 0x0300 && address <= 0x03FF) || (address > 0x0400 && column == 0);
  if (drive || ioSlot) return {drive ? "Drive" : "I/O Slot", Place(frame, row)};
  const unsigned c = column;
  if (address > 0x0400) return {"Slot", Place(frame, row, &c)};
  return {};
}

namespace {
/// The volume serial at bytes [at, at + 8), up to a NUL.
std::string Volser(const std::array<uint8_t, kEntrySize>& t, size_t at) {
  std::string s;
  for (size_t i = at; i < at + 8 && t[i] != 0; ++i) s.push_back(static_cast<char>(t[i]));
  return s;
}
}  // namespace

// The primary line supplies the element addresses from bytes 7-8, 9-10 and 11-12. The trailer
// supplies a frame, column and row for each of them in bytes 5-13, the logical library in byte 14,
// and volume serials in bytes 15-22 and 23-30. Both lines pass through the EntryBytes round trip.
DecodedTrailer DecodeTrailer(std::string_view primaryLine, std::string_view trailerLine) {
  const auto p = EntryBytes(primaryLine);
  const auto t = EntryBytes(trailerLine);
  // Op code A6 is the only case in which the second destination and the second volume serial are
  // filled in.
  const bool exchange = Cut(primaryLine, kOpCodeColumn, 2) == "A6";
  DecodedTrailer d;
  d.source = LocateElement(Be16(&p[7]), t[5], t[6], t[7]);
  d.destination = LocateElement(Be16(&p[9]), t[8], t[9], t[10]);
  if (exchange) d.secondDestination = LocateElement(Be16(&p[11]), t[11], t[12], t[13]);
  d.firstVolser = Volser(t, 15);
  if (exchange) d.secondVolser = Volser(t, 23);
  char lib[8];
  // The precision gives at least two digits, e.g. 5 gives "05".
  std::snprintf(lib, sizeof lib, "%.2u", static_cast<unsigned>(t[14]));
  d.logicalLibrary = lib;
  return d;
}

// An index out of range returns the default pick. A primary line is paired with the trailer
// directly after it, if there is one.
EntryPick PickEntry(const std::vector<std::string>& lines, int selected) {
  EntryPick pick;
  const int count = static_cast<int>(lines.size());
  if (selected < 0 || selected >= count) return pick;
  if (!IsTrailerLine(lines[selected])) {
    pick.primary = selected;
    if (selected + 1 < count && IsTrailerLine(lines[selected + 1])) pick.trailer = selected + 1;
    return pick;
  }
  // A trailer on the first line has no primary, so only a message is returned.
  if (selected == 0) {
    pick.message = kNoPrimaryText;
    return pick;
  }
  if (IsTrailerLine(lines[selected - 1])) {
    pick.primary = selected;  // a trailer after a trailer: shown on its own
  } else {
    pick.primary = selected - 1;
    pick.trailer = selected;
  }
  return pick;
}

EntryPick PickNeighbour(const std::vector<std::string>& lines, const EntryPick& shown, bool next) {
  // Next moves past the later of the shown lines; previous moves to the line before the primary.
  // If that line is a trailer, PickEntry pairs it with its own primary. For example, with primary
  // 4 and trailer 5, next is 6 and previous is 3.
  const int at = next ? std::max(shown.primary, shown.trailer) + 1 : shown.primary - 1;
  if (!shown.Shows() || at < 0 || at >= static_cast<int>(lines.size())) {
    EntryPick pick;
    pick.message = kInvalidLineText;
    return pick;
  }
  return PickEntry(lines, at);
}

}  // namespace tovelog

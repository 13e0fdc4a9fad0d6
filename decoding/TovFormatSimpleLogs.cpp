// The fixed-layout logs: servo, statistics, SRC statistics, least recently
// used, element descriptors and the SCSI log ring.
#include <cstring>

#include "decoding/TovFormatLog.h"
#include "decoding/TovFormatText.h"
#include "framework/TovBytes.h"

using tovtext::Appendf;

// Hands TraceError the line and file of the call site along with the result code and message, so
// each error report points at the check that raised it.
#define TOV_FORMAT_ERROR(code, text) TraceError(__LINE__, __FILE__, (code), (text))

namespace {

// An empty callback never cancels. Otherwise the callback gets total and position narrowed to 32
// bits, and only a return value of 1 counts as a request to stop.
bool Cancelled(const TovFormatProgress& progress, size_t total, size_t position) {
  return progress && progress(static_cast<uint32_t>(total), static_cast<uint32_t>(position)) == 1;
}

// Gives n copies of c and a newline, so Line('*', 64) is 65 characters long.
std::string Line(char c, size_t n) { return std::string(n, c) + "\n"; }

// The statistics image: 20 robot counters (big-endian 32-bit) at 0..76, then
// per drive three pick counters from kStatsDrivePicks and three place
// counters from kStatsDrivePlaces, kStatsDriveStride bytes per drive.
constexpr int kStatsDrives = 192;
// Three big-endian 32-bit counters per drive make 12 bytes.
constexpr size_t kStatsDriveStride = 12;
constexpr size_t kStatsDrivePicks = 80;
// The place block starts right after 192 pick entries: 80 + 192 × 12 = 2,384.
constexpr size_t kStatsDrivePlaces = kStatsDrivePicks + kStatsDrives * kStatsDriveStride;
// 2,384 + 192 × 12 = 4,688 bytes, the minimum length FormatStatisticsLog asks OpenText for.
constexpr size_t kStatsImageSize = kStatsDrivePlaces + kStatsDrives * kStatsDriveStride;
static_assert(kStatsImageSize == 4688);
/// Progress counts the image in 32-bit words.
constexpr size_t kStatsProgressTotal = kStatsImageSize / 4;
/// The robot counters make the first 20 words.
constexpr size_t kStatsRobotWords = 20;
/// Words of one drive: three picks and three places.
constexpr size_t kStatsDriveWords = 6;

// The SRC statistics image: eight counters; the image is padded to 1,000.
constexpr size_t kSrcStatsImageSize = 1000;

// A block heading: the name padded with blanks, then an asterisk.
std::string Heading(const char* name, size_t width) {
  // A name at or over width is kept whole, not cut. With width 63 the asterisk lands in column 64,
  // level with the end of a Line('*', 64) rule.
  std::string s(name);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s + "*\n";
}

}  // namespace

TovResult CTovFormatLog::FormatServoLog(bool fiveWords, const TovFormatProgress& progress) {
  TextRun run;
  TovResult r = OpenText(run, 0, nullptr, ";  Servo Log     ");
  if (r) return r;
  const uint8_t* const data = run.data;
  const size_t len = run.len;
  CTovLogFile& f = run.file;
  // Five words make a 20-byte record, four words a 16-byte one.
  const size_t rec = fiveWords ? 20 : 16;
  std::string line;
  // A trailing piece shorter than a record is not a record: it is left out
  // rather than read past the image.
  for (size_t off = 0; off + rec <= len; off += rec) {
    const uint8_t* p = data + off;
    // A record whose first byte is zero ends the log, and no later record is printed.
    if (p[0] == 0) break;
    line.clear();
    // Each big-endian word prints with at least four hex digits, up to eight for a value over
    // 0xFFFF, with one blank between words.
    for (size_t w = 0; w < rec / 4; ++w) Appendf(line, w ? " %04X" : "%04X", Be32(p + 4 * w));
    line += '\n';
    f.Append(line);
    // Progress is counted in bytes: the record's start offset against the image length. On cancel
    // the records already appended stay in the file and the cancel code goes to CloseOutput.
    if (Cancelled(progress, len, off)) {
      r = tov::kTaskCanceled;
      break;
    }
  }
  return CloseOutput(f, r);
}

TovResult CTovFormatLog::FormatStatisticsLog(const TovFormatProgress& progress) {
  TextRun run;
  // Images shorter than the full 4,688 bytes are refused before any counter is read.
  TovResult r = OpenText(run, kStatsImageSize, "Statistics image shorter than 4,688 bytes",
                         ";  Statistics Data Log     ");
  if (r) return r;
  const uint8_t* const data = run.data;
  CTovLogFile& f = run.file;
  const std::string stars = Line('*', 64);
  std::string s;
  // Each counter is read as a signed big-endian 32-bit value and right-aligned in 11 columns after
  // its label.
  auto counter = [&](const char* label, size_t off) {
    s += label;
    Appendf(s, "%11d\n", static_cast<int32_t>(Be32(data + off)));
  };
  auto block = [&](const char* name) {
    s += stars;
    s += Heading(name, 63);
    s += stars;
  };
  block("Pivot Statisical Data");
  counter("Pivot Good              = ", 0);
  counter("Pivot Retries           = ", 4);
  counter("Pivot Errors            = ", 8);
  s += "\n";
  // The blocks group by gripper rather than follow the image. Picks of gripper 1 sit at 12..20 and
  // of gripper 2 at 24..32, then places of gripper 1 at 36..44 and of gripper 2 at 48..56.
  block("Gripper 1 Statisical Data");
  counter("Gripper 1 Good Picks    = ", 12);
  counter("Gripper 1 Pick Retries  = ", 16);
  counter("Gripper 1 Pick Errors   = ", 20);
  s += "\n";
  counter("Gripper 1 Good Places   = ", 36);
  counter("Gripper 1 Place Retries = ", 40);
  counter("Gripper 1 Place Errors  = ", 44);
  s += "\n";
  block("Gripper 2 Statisical Data");
  counter("Gripper 2 Good Picks    = ", 24);
  counter("Gripper 2 Pick Retries  = ", 28);
  counter("Gripper 2 Pick Errors   = ", 32);
  s += "\n";
  counter("Gripper 2 Good Places   = ", 48);
  counter("Gripper 2 Place Retries = ", 52);
  counter("Gripper 2 Place Errors  = ", 56);
  s += "\n";
  block("Distance Traveled Statisical Data");
  counter("X Distance Traveled     = ", 60);
  counter("Y Distance Traveled     = ", 64);
  s += "\n";
  block("Barcode Statisical Data");
  counter("Good Barcode Scans      = ", 68);
  counter("Barcode Scan Retries    = ", 72);
  counter("Barcode Scan Errors     = ", 76);
  s += "\n";
  block("Drive Statisical Data");
  f.Append(s);
  // After the robot block the position is its 20 words out of 1,172 (4,688 / 4).
  if (Cancelled(progress, kStatsProgressTotal, kStatsRobotWords)) {
    return CloseOutput(f, tov::kTaskCanceled);
  }
  const std::string dots = Line('.', 64);
  for (int n = 1; n <= kStatsDrives; ++n) {
    s.clear();
    // For drive n the pick counters start at 80 + 12 × (n − 1) and the place counters at 2,384 +
    // 12 × (n − 1). Drive 3 reads picks from 104 and places from 2,408.
    const size_t pick = kStatsDrivePicks + kStatsDriveStride * static_cast<size_t>(n - 1);
    const size_t place = kStatsDrivePlaces + kStatsDriveStride * static_cast<size_t>(n - 1);
    auto drive = [&](const char* fmt, size_t off) {
      Appendf(s, fmt, n, static_cast<int32_t>(Be32(data + off)));
    };
    drive("Drive  %3d Good Picks    = %11d\n", pick);
    drive("Drive  %3d Pick Retries  = %11d\n", pick + 4);
    drive("Drive  %3d Pick Errors   = %11d\n", pick + 8);
    s += "\n";
    drive("Drive  %3d Good Places   = %11d\n", place);
    drive("Drive  %3d Place Retries = %11d\n", place + 4);
    drive("Drive  %3d Place Errors  = %11d\n", place + 8);
    s += dots;
    f.Append(s);
    // Position grows by six words per drive. Drive 1 reports 26, and drive 192 reports 20 + 1,152
    // = 1,172, the full total.
    if (Cancelled(progress, kStatsProgressTotal, kStatsRobotWords + kStatsDriveWords * static_cast<size_t>(n))) {
      return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  return CloseOutput(f, 0);
}

TovResult CTovFormatLog::FormatSrcStatisticsLog(const TovFormatProgress& progress) {
  TextRun run;
  // At least 1,000 bytes are asked for, though only the eight counters at 0..28 are read.
  TovResult r = OpenText(run, kSrcStatsImageSize, "SRC statistics image shorter than 1,000 bytes",
                         ";  SRC Statistics Data Log     ");
  if (r) return r;
  const uint8_t* const data = run.data;
  const size_t len = run.len;
  CTovLogFile& f = run.file;
  const std::string stars = Line('*', 70);
  std::string s;
  auto counter = [&](const char* label, size_t off) {
    s += label;
    Appendf(s, "%11d\n", static_cast<int32_t>(Be32(data + off)));
  };
  s += stars;
  // Headings here pad to 69 so their closing asterisk lines up with the end of the 70-star rules.
  s += Heading("Distance Traveled Statisical Data", 69);
  s += stars;
  counter("Number of Hops          = ", 0);
  s += Heading("Z Axis Statisical Data", 69);
  counter("Z Distance              = ", 4);
  counter("Z Distance Meters       = ", 8);
  s += "\n";
  s += Heading("Y Axis Statisical Data", 69);
  counter("Y Distance              = ", 12);
  counter("Y Distance Meters       = ", 16);
  s += "\n";
  s += stars;
  s += Heading("Capacitors and Voltage Statisical Data", 69);
  s += stars;
  counter("Minimum Voltage Exceeded  = ", 20);
  counter("Initial Capacitance       = ", 24);
  counter("Current Capacitance       = ", 28);
  s += "\n";
  f.Append(s);
  // Progress is reported once, at the end, with position equal to the length. A cancel there still
  // leaves the full text in the file.
  if (Cancelled(progress, len, len)) r = tov::kTaskCanceled;
  return CloseOutput(f, r);
}

TovResult CTovFormatLog::FormatLruLog(bool zoneA, const TovFormatProgress& progress) {
  // The header's five bytes are printed whatever follows: without them there
  // is nothing to show. The title carries the zone, so it is written here.
  TextRun run;
  // OpenText gets no title because the title must carry the zone.
  TovResult r = OpenText(run, 5, "Least-recently-used image shorter than its header", nullptr);
  if (r) return r;
  const uint8_t* const data = run.data;
  const size_t len = run.len;
  CTovLogFile& f = run.file;
  std::string s = ";  Last Recently Used ";
  s += zoneA ? " Data Zone A" : " Data Zone B";
  s += "\n;   " + TimeText("%m/%d/%y %I:%M %p") + "\n;\n";
  const std::string stars = Line('*', 66);
  s += stars + stars;
  s += "** HEAD\t\tTAIL\t\tNo Null Timestamps\t\t**\n";
  // The five header bytes print as raw hex pairs: head from bytes 0 and 1, tail from bytes 2 and
  // 3, and the null timestamp count from byte 4.
  Appendf(s, "** 0x%02X%02X\t  0x%02X%02X\t  0x%02X\t\t\t\t**\n", data[0], data[1], data[2], data[3],
          data[4]);
  s += stars + stars;
  s += "**\t\t* Previous\t* Next\t\t*\t\t**\n";
  s += "** PEA\\Index\t* Index\t\t* Index\t\t* Data\t\t**\n";
  s += stars;
  f.Append(s);
  // Entries are 10 bytes each, starting right after the 5-byte header.
  for (size_t o = 5; o + 10 < len; o += 10) {
    const uint8_t* p = data + o;
    s.clear();
    // Per entry: PEA/index from bytes 0–1, previous index from 2–3 and next index from 4–5, each
    // as two hex bytes, then the big-endian 32-bit data from byte 6.
    Appendf(s, "** 0x%02X%02X\t* 0x%02X%02X   \t* 0x%02X%02X   \t* 0x%08X\t**\n", p[0], p[1], p[2],
            p[3], p[4], p[5], Be32(p + 6));
    f.Append(s);
    if (Cancelled(progress, len, o)) return CloseOutput(f, tov::kTaskCanceled);
    // An entry of ten '*' bytes ends the table. The check comes after printing, so the marker
    // itself shows as the last row, and a cancel is seen before the marker is.
    static const uint8_t kEnd[10] = {'*', '*', '*', '*', '*', '*', '*', '*', '*', '*'};
    if (std::memcmp(p, kEnd, 10) == 0) break;
  }
  f.Append("**\t\t*\t\t*\t\t**\n" + stars + stars);
  return CloseOutput(f, 0);
}

namespace {

// Descriptor records are 20 bytes. VStE records are 7 bytes: a 16-bit next index, a library byte,
// then the 16-bit VStEA and PEA.
constexpr size_t kDescSize = 20;
constexpr size_t kVsteSize = 7;

void DescriptorLine(std::string& s, size_t index, const uint8_t* p) {
  // Columns follow the header lists: the index, EA from bytes 0–1, source logical library from
  // byte 3 and source StEA from bytes 10–11. The volume tag from bytes 12–19 follows, with NUL
  // bytes as blanks.
  Appendf(s, "%d,0x%04X,0x%02X,0x%04X,", static_cast<int>(index), Be16(p), p[3], Be16(p + 10));
  for (int i = 0; i < 8; ++i) tovtext::Char(s, p[12 + i]);
  const uint8_t fl = p[2];
  // Flag byte 2 gives, in order, Access bit 3, Except bit 2, Full bit 0, Import Enabled bit 5,
  // Export Enabled bit 4 and Import/Export bit 1. ASC/ASCQ comes from bytes 4–5, and SCSI ID, Tape
  // Alert and Byte9 from bytes 7, 8 and 9; byte 6 is not shown.
  Appendf(s, ",%d,%d,%d,%d,%d,%d,0x%04X,0x%02X,0x%02X,0x%02X\n", (fl >> 3) & 1, (fl >> 2) & 1,
          fl & 1, (fl >> 5) & 1, (fl >> 4) & 1, (fl >> 1) & 1, Be16(p + 4), p[7], p[8], p[9]);
}

// Header of the single summary file. kDescHeaderFile has the same columns with the spacing used by
// the two split files.
const char kDescHeaderSummary[] =
    "Column Name,EA,Source Logical Library,Source StEA,Volume Tag,"
    "Access,Except,Full,Import Enabled,Export Enabled,"
    "Import/Export,ASC/ASCQ,SCSI ID,Tape Alert,Byte9\n";
const char kDescHeaderFile[] =
    "Column Name, EA, Source Logical Library, Source StEA, Volume Tag, Access, Except, "
    "Full,Import Enabled, Export Enabled, Import/Export, ASC/ ASCQ,SCSI ID, Tape Alert, Byte9\n";

}  // namespace

TovResult CTovFormatLog::FormatDescriptors(uint8_t subtype, const TovFormatProgress& progress) {
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  TovResult r = GetImage(storage, data, len);
  if (r) return r;
  // Subtype 3 is the fixed-table layout and 4 the sectioned one. Every other value, including 0,
  // gives the summary.
  if (subtype == 3) return FormatDescriptorTables(data, len, progress);
  if (subtype == 4) return FormatDescriptorSections(data, len, progress);
  return FormatDescriptorSummary(data, len, progress);
}

TovResult CTovFormatLog::FormatDescriptorSummary(const uint8_t* data, size_t len,
                                                 const TovFormatProgress& progress) {
  // The layout is packed. 2,900 descriptors × 20 = 58,000, where the VStE table starts; 2,900 × 7
  // = 20,300 ends it at 78,300, and the queue heads start at 78,310. 256 heads × 2 = 512 put the
  // VIEE heads at 78,822, and 79,334 bytes in all.
  constexpr size_t kVsteAt = 58000, kHeadsAt = 78310, kVieeAt = 78822, kSize = 79334;
  if (len < kSize) {
    TOV_FORMAT_ERROR(tov::kDebInvalidInput, "Descriptor summary image shorter than 79,334 bytes");
    return tov::kDebInvalidInput;
  }
  CTovLogFile f;
  TovResult r = CreateOutput(f, true);
  if (r) return r;
  std::string s = kDescHeaderSummary;
  for (size_t i = 0; i < 2900; ++i) {
    DescriptorLine(s, i, data + i * kDescSize);
    // Text goes to the file in pieces once the buffer passes 32 KiB. Progress is reported only at
    // those points, by the byte offset of the descriptor.
    if (s.size() > 32768) {
      f.Append(s);
      s.clear();
      if (Cancelled(progress, len, i * kDescSize)) return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  s += "\n\nColumn Name,Next Index,Source Logical Library,VStEA,PEA\n";
  for (size_t i = 0; i < 2900; ++i) {
    const uint8_t* p = data + kVsteAt + i * kVsteSize;
    // The next index prints in decimal and again in hex, and the library byte as bare hex without
    // zero padding.
    Appendf(s, "%d,%d (0x%04X),%X,0x%04X,0x%04X\n", static_cast<int>(i), Be16(p), Be16(p), p[2],
            Be16(p + 3), Be16(p + 5));
  }
  s += "\n\nColumn Name,VStE Queue Head\n";
  for (size_t i = 0; i < 256; ++i) Appendf(s, "%d,0x%04X\n", static_cast<int>(i), Be16(data + kHeadsAt + 2 * i));
  s += "\n\nColumn Name,VIEE Queue Head\n";
  for (size_t i = 0; i < 256; ++i) Appendf(s, "%d,0x%04X\n", static_cast<int>(i), Be16(data + kVieeAt + 2 * i));
  s += "\n\n";
  f.Append(s);
  // The tables after the descriptors are reported to progress only once, here at the end.
  if (Cancelled(progress, len, len)) r = tov::kTaskCanceled;
  return CloseOutput(f, r);
}

TovResult CTovFormatLog::WriteDescriptorFiles(const uint8_t* vste[], const size_t vsteCount[],
                                              int vsteTables, const uint8_t* desc[],
                                              const size_t descCount[], int descTables,
                                              const TovFormatProgress& progress) {
  const std::string& out = OutputPath();
  // The last four characters of the output path give way to two suffixes: "logs/es.csv" yields
  // "logs/es_VStE.csv" and "logs/es_ESDescriptors.csv". A path of four characters or fewer leaves
  // only the suffixes.
  const std::string base = out.size() > 4 ? out.substr(0, out.size() - 4) : std::string();
  const std::string stamp = ";   " + TimeText("%m/%d/%y %I:%M %p") + "\n";
  // total spans every record of both files, and done keeps counting across them, so progress runs
  // once from zero to total over the two files.
  size_t done = 0, total = 0;
  for (int t = 0; t < vsteTables; ++t) total += vsteCount[t];
  for (int t = 0; t < descTables; ++t) total += descCount[t];

  CTovLogFile f;
  TovResult r = CreateOutputNamed(f, base + "_VStE.csv", true);
  if (r) return r;
  std::string s = stamp + "Column Name, Next Index, Source Logical Library, VStEA, PEA\n";
  // After a cancel, !r stops the outer loop once the inner break has left the current table.
  for (int t = 0; t < vsteTables && !r; ++t) {
    for (size_t i = 0; i < vsteCount[t]; ++i, ++done) {
      const uint8_t* p = vste[t] + i * kVsteSize;
      // The index restarts at 0 in each table, so the rows of two tables repeat the same numbers.
      Appendf(s, "%d,%d ( 0x%04X ),0x%02X,0x%04X,0x%04X\n", static_cast<int>(i), Be16(p), Be16(p),
              p[2], Be16(p + 3), Be16(p + 5));
      if (s.size() > 32768) {
        f.Append(s);
        s.clear();
        if (Cancelled(progress, total, done)) {
          r = tov::kTaskCanceled;
          break;
        }
      }
    }
  }
  // Whatever is still buffered is written before closing, after a cancel too.
  f.Append(s);
  // A nonzero result from CloseOutput returns before the descriptor file is created.
  r = CloseOutput(f, r);
  if (r) return r;

  if ((r = CreateOutputNamed(f, base + "_ESDescriptors.csv", true))) return r;
  s = stamp + kDescHeaderFile;
  for (int t = 0; t < descTables && !r; ++t) {
    for (size_t i = 0; i < descCount[t]; ++i, ++done) {
      DescriptorLine(s, i, desc[t] + i * kDescSize);
      if (s.size() > 32768) {
        f.Append(s);
        s.clear();
        if (Cancelled(progress, total, done)) {
          r = tov::kTaskCanceled;
          break;
        }
      }
    }
  }
  f.Append(s);
  return CloseOutput(f, r);
}

TovResult CTovFormatLog::FormatDescriptorTables(const uint8_t* data, size_t len,
                                                const TovFormatProgress& progress) {
  // Each table span is 320,000 bytes. The check covers eight spans, but only the first six are
  // read: two VStE tables of 11,428 × 7 = 79,996 bytes and four descriptor tables of 4,000 × 20 =
  // 80,000.
  constexpr size_t kTable = 320000;
  if (len < 8 * kTable) {
    TOV_FORMAT_ERROR(tov::kDebInvalidInput, "Descriptor image shorter than 2,560,000 bytes");
    return tov::kDebInvalidInput;
  }
  const uint8_t* vste[2] = {data, data + kTable};
  const size_t vsteCount[2] = {11428, 11428};
  const uint8_t* desc[4] = {data + 2 * kTable, data + 3 * kTable, data + 4 * kTable, data + 5 * kTable};
  const size_t descCount[4] = {4000, 4000, 4000, 4000};
  return WriteDescriptorFiles(vste, vsteCount, 2, desc, descCount, 4, progress);
}

TovResult CTovFormatLog::FormatDescriptorSections(const uint8_t* data, size_t len,
                                                  const TovFormatProgress& progress) {
  constexpr size_t kRecords = 21177;
  // An image of exactly 2,560,000 bytes has the fixed-table size of subtype 3 and is refused as
  // not R10b.
  if (len == 2560000) {
    TOV_FORMAT_ERROR(tov::kDebNotR10bFile, "ES Data File is not R10b");
    return tov::kDebNotR10bFile;
  }
  // Ten bytes cover the byte at offset 6 read below and a full header of either size.
  if (len < 10) {
    TOV_FORMAT_ERROR(tov::kDebInvalidInput, "Descriptor image too short for its sections");
    return tov::kDebInvalidInput;
  }
  // Byte 6 at 65 or more selects 10-byte section headers with the length at offset 2. A lower
  // value selects 9-byte headers with the length at offset 1. Each header starts with a type byte.
  const bool tenByte = data[6] >= 65;
  const size_t hdr = tenByte ? 10 : 9;
  // Both sections must lie whole inside the image; a table shorter than
  // its full count prints the records it holds.
  auto section = [&](size_t off, uint8_t wantType, const uint8_t*& sdata, size_t& slen) {
    // The checks are written as subtractions, so a large length cannot overflow an addition. The
    // first section's check keeps hdr + vsteLen at most len, so the second offset never passes the
    // end.
    if (len - off < hdr || data[off] != wantType) return false;
    const uint32_t l = Be32(data + off + (tenByte ? 2 : 1));
    if (l > len - off - hdr) return false;
    sdata = data + off + hdr;
    slen = l;
    return true;
  };
  const uint8_t* vsteData = nullptr;
  const uint8_t* descData = nullptr;
  size_t vsteLen = 0, descLen = 0;
  // The VStE section (type 1) must come first, at offset 0, and the descriptor section (type 2)
  // right after its data.
  if (!section(0, 1, vsteData, vsteLen) || !section(hdr + vsteLen, 2, descData, descLen)) {
    TOV_FORMAT_ERROR(tov::kDebInvalidInput, "Descriptor image sections are not VStE then descriptors");
    return tov::kDebInvalidInput;
  }
  const uint8_t* vste[1] = {vsteData};
  // Counts are capped at 21,177 and at the whole records present. A 100-byte VStE section gives 14
  // records, and its last 2 bytes are ignored.
  const size_t vsteCount[1] = {std::min(kRecords, vsteLen / kVsteSize)};
  const uint8_t* desc[1] = {descData};
  const size_t descCount[1] = {std::min(kRecords, descLen / kDescSize)};
  return WriteDescriptorFiles(vste, vsteCount, 1, desc, descCount, 1, progress);
}

TovResult CTovFormatLog::FormatScsiLog(const TovFormatProgress& progress) {
  // The ring holds 667 records of 30 bytes and runs from 228,612 to 248,622, the minimum length
  // asked of OpenText. The next-record index and the wrap flag are the two 16-bit words just
  // before it.
  constexpr size_t kNextAt = 228608, kWrapAt = 228610, kRingAt = 228612, kRecords = 667,
                   kRecord = 30, kEnd = kRingAt + kRecords * kRecord;
  TextRun run;
  TovResult r = OpenText(run, kEnd, "SCSI log section shorter than its ring", nullptr);
  if (r) return r;
  const uint8_t* const data = run.data;
  CTovLogFile& f = run.file;
  std::string s =
      "Time,SenseKey,LogLib,,,Source,,,,,,Destination,,,,\n"
      ",,,VEA,PEA,Frame,Column,Row,Tier,VEA,PEA,Frame,Column,Row,Volser,ElapsedTime\n";
  const unsigned next = Be16(data + kNextAt);
  // Printing starts at next only when the wrap flag is nonzero and next is in 1..666. Otherwise
  // records print from 0.
  const bool wrapped = Be16(data + kWrapAt) != 0 && next >= 1 && next <= 666;
  for (size_t k = 0; k < kRecords; ++k) {
    // With next = 600 the order is 600..666, then 0..599.
    const size_t idx = wrapped ? (next + k) % kRecords : k;
    const uint8_t* p = data + kRingAt + idx * kRecord;
    const uint32_t t = Be32(p);
    // The 32-bit timestamp packs six fields from the top: 6 bits at 26, 4 at 22, 5 at 17, 5 at 12,
    // 6 at 6 and 6 at 0. They print as two-digit numbers after an apostrophe.
    Appendf(s, "'%02d-%02d-%02d %02d:%02d:%02d,", (t >> 26) & 0x3F, (t >> 22) & 0xF, (t >> 17) & 0x1F,
            (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F);
    // A location word splits into its top 5 bits, 4 bits at 7 and its low 7 bits, printed in the
    // Frame, Column and Row columns.
    const unsigned srcLoc = Be16(p + 10), dstLoc = Be16(p + 18);
    // Record bytes: sense key 4, library 5, source VEA 6–7, source PEA 8–9, source location 10–11,
    // tier 12, destination VEA 14–15, destination PEA 16–17 and destination location 18–19. Byte
    // 13 is not shown.
    Appendf(s, "%u,%u,0x%x,0x%x,%u,%u,%u,%u,0x%x,0x%x,%u,%u,%u,", p[4], p[5], Be16(p + 6), Be16(p + 8),
            srcLoc >> 11, (srcLoc >> 7) & 0xF, srcLoc & 0x7F, p[12], Be16(p + 14), Be16(p + 16),
            dstLoc >> 11, (dstLoc >> 7) & 0xF, dstLoc & 0x7F);
    // The volser is bytes 20–25 with NUL bytes shown as blanks, and the elapsed time is the
    // big-endian word at 26.
    for (int i = 0; i < 6; ++i) tovtext::Char(s, p[20 + i]);
    Appendf(s, ",%u\n", Be32(p + 26));
    // The last record always forces a write, so nothing is left in s when the loop ends normally.
    if (s.size() > 32768 || k + 1 == kRecords) {
      f.Append(s);
      s.clear();
    }
    // On cancel, whatever is still buffered is written before closing.
    if (Cancelled(progress, kRecords, k)) {
      f.Append(s);
      return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  return CloseOutput(f, 0);
}

// Error-log entries as the viewer lists and decodes them: list lines, plain
// files and bundles, the code tables, field and trailer decoding, which
// entry a Prev/Next shows, and the saved list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "decoding/TovErrorLog.h"
#include "framework/TovResult.h"
#include "platform/Errors.h"
#include "SimLibraryLog.h"

using namespace tovelog;

namespace {

using Bytes = std::vector<uint8_t>;

// PutBe16 stores a 16-bit value big-endian, high byte first. For example, 0x2512 becomes the bytes
// 25 12, which is why the HEC/HECQ column of the list line reads "2512".
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// PutBe32 stores a 32-bit value as two big-endian halves, so 0x00010203 becomes 00 01 02 03.
void PutBe32(uint8_t* p, uint32_t v) {
  PutBe16(p, static_cast<uint16_t>(v >> 16));
  PutBe16(p + 2, static_cast<uint16_t>(v));
}

/// 14 March 2024, 09:26:53 as entries stamp it.
constexpr uint32_t kStamp = 2u << 30 | 4u << 26 | 3u << 22 | 14u << 17 | 9u << 12 | 26u << 6 | 53u;

/// A Move Medium from storage slot 0x0412 to drive 0x0100 that failed with
/// HEC/HECQ 2512, every other field distinct.
Bytes MoveEntry(uint8_t op = 0xA5, uint16_t source = 0x0412, uint16_t dest = 0x0100, uint16_t dest2 = 0) {
  // The 32-byte entry puts the stamp at bytes 0–3, the op code at 4 and the eight parameter bytes
  // at 5–12. Source, destination and second destination sit at 7, 9 and 11, which is why
  // parameters[2] reads "04", the high byte of 0x0412. Each of the bytes 13–31 lands in its own
  // list column in order.
  Bytes e(32, 0);
  // The stamp's fields, as the list line shows them: year tens in bits 30–31 and units in 26–29 (2
  // and 4 give "24"), month in 22–25, day in 17–21, hour in 12–16, minute in 6–11 and second in
  // 0–5.
  PutBe32(&e[0], kStamp);
  e[4] = op;
  PutBe16(&e[7], source);
  PutBe16(&e[9], dest);
  PutBe16(&e[11], dest2);
  // Byte 13 holds two nibbles. The list line shows 0x42 as "04  02": sense key 4, then retry count
  // 2.
  e[13] = 0x42;
  PutBe16(&e[14], 0x4400);
  e[16] = 0x12;
  e[17] = 0xC0;
  e[18] = 0x05;
  PutBe16(&e[19], 0x2512);
  e[21] = 0x08;
  e[22] = 0x11;
  e[23] = 0x13;
  e[24] = 0x14;
  e[25] = 0x03;
  PutBe16(&e[26], 0x0102);
  e[28] = 0x01;
  e[29] = 0x02;
  e[30] = 0xAB;
  e[31] = 0xCD;
  return e;
}

/// Its trailer: source F1 C2 R3, destination F2 C0 R4, second destination
/// F3 C9 R7, logical library 1, volume serials "ABC123L5" and "XYZ987L6".
Bytes Trailer() {
  // The trailer uses the same 32-byte frame as an entry, with 0xFF in the op-code byte. Bytes 5–13
  // hold three frame/column/row triples, byte 14 the logical library, bytes 15–30 two 8-character
  // volsers, and byte 31 is left zero.
  Bytes t(32, 0);
  PutBe32(&t[0], kStamp);
  t[4] = 0xFF;
  // The triples are source (1,2,3), destination (2,0,4) and second destination (3,9,7), which
  // decode as "F01,C02,R03", "F02,R04" and "F03,C09,R07".
  const uint8_t loc[] = {1, 2, 3, 2, 0, 4, 3, 9, 7};
  std::copy(std::begin(loc), std::end(loc), t.begin() + 5);
  // The logical library byte 1 decodes as "01".
  t[14] = 1;
  const std::string v = "ABC123L5XYZ987L6";
  std::copy(v.begin(), v.end(), t.begin() + 15);
  return t;
}

// The expected list line is 111 characters. The first 17 are the stamp as MM.DD.YY.hh.mm.ss,
// followed by each byte in hex in fixed columns.
const std::string kMoveLine =
    "03.14.24.09.26.53  A5  0000041201000000  04  02 4400 12  C0  05  2512  08  11  13  14  03  0102  01  02  AB  CD";
// The trailer's bytes fill the entry's columns unchanged. Byte 13 (7) shows as sense key "00" and
// retry "07", and the logical library byte with 'A' shows as "0141" in the ASC/ASCQ column.
const std::string kTrailerLine =
    "03.14.24.09.26.53  FF  0102030200040309  00  07 0141 42  43  31  3233  4C  35  58  59  5A  3938  37  4C  36  00";

// Join concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Section builds a 10-byte bundle header: type, 0x31 in byte 1, a big-endian length at bytes 2–5
// and a four-character level at 6–9. The declared length may differ from data.size(), which the
// cases use to declare lengths past the file's end.
Bytes Section(uint8_t type, uint32_t declared, const Bytes& data) {
  Bytes h(10, 0);
  h[0] = type;
  h[1] = 0x31;
  PutBe32(&h[2], declared);
  std::copy_n("A120", 4, h.begin() + 6);
  return Join({h, data});
}

// Lines lists a whole buffer, taking each 32 bytes as one entry.
std::vector<std::string> Lines(const Bytes& b) { return ListLines(b.data(), b.size()); }

TEST(ErrorLogList, LinesMatchByteForByte) {
  const auto lines = Lines(Join({MoveEntry(), Trailer()}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kMoveLine);
  EXPECT_EQ(lines[1], kTrailerLine);
  EXPECT_EQ(lines[0].size(), 111u);
  EXPECT_FALSE(IsTrailerLine(lines[0]));
  EXPECT_TRUE(IsTrailerLine(lines[1]));

  // The year is tens * 10 + units; every field takes its full width.
  Bytes late = MoveEntry();
  // Year tens 3 and units 9 give 39, so month 12, day 31 and 23:59:59 print as
  // "12.31.39.23.59.59", each field two digits wide.
  PutBe32(&late[0], 3u << 30 | 9u << 26 | 12u << 22 | 31u << 17 | 23u << 12 | 59u << 6 | 59u);
  EXPECT_EQ(ListLine(late.data()).substr(0, 17), "12.31.39.23.59.59");
}

TEST(ErrorLogList, PlainFilesAndBundles) {
  const Bytes entry = MoveEntry();
  auto entries = [&](size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.insert(b.end(), entry.begin(), entry.end());
    return b;
  };
  // This 32000-byte fill plus its 10-byte header pushes each file past 32000 bytes, so those files
  // are read as bundles rather than plain entries.
  const Bytes pad32000(32000, 0x5A);
  struct Case {
    const char* what;
    Bytes file;
    size_t lines;
  } cases[] = {
      {"empty", {}, 0},
      {"a piece shorter than an entry is no entry", Join({entries(3), Bytes(5, 0xA5)}), 3},
      {"32000 bytes are plain entries", entries(1000), 1000},
      {"32001 bytes are a bundle: only its error-log section lists",
       Join({Section(25, 64, entries(2)), Section(19, 32001 - 2 * 10 - 64, Bytes(32001 - 2 * 10 - 64, 0xA5))}),
       2},
      {"sections of type 25 anywhere in the bundle",
       Join({Section(19, 32000, pad32000), Section(25, 32, entries(1)), Section(21, 3, Bytes(3, 0)),
             Section(25, 96, entries(3))}),
       4},
      {"a section longer than the file is cut at its end; the partial entry is ignored",
       Join({Section(19, 32000, pad32000), Section(25, 1000000, Join({entries(2), Bytes(16, 0xA5)}))}), 2},
      {"a length near 2^32 does not wrap",
       Join({Section(19, 32000, pad32000), Section(25, 0xFFFFFFFF, entries(2))}), 2},
      {"a header cut short at the end adds nothing",
       Join({Section(25, 32000, Join({entries(1), Bytes(32000 - 32, 0)})), Bytes(9, 25)}), 1000},
  };
  // The first listed line is checked only when there is one. In each non-empty case it must be the
  // first MoveEntry.
  for (const Case& c : cases) {
    const auto lines = Lines(c.file);
    EXPECT_EQ(lines.size(), c.lines) << c.what;
    if (!lines.empty()) {
      EXPECT_EQ(lines.front(), kMoveLine) << c.what;
    }
  }
}

// The plain log and the bundle are built from the same generator, so both must list the same
// lines. The bundle is also required to exceed kPlainFileLimit.
TEST(ErrorLogList, SimulatedLibraryLogsReadWhetherPlainOrBundled) {
  const Bytes plain = support::SimLibraryLog(0x31, 1);
  const Bytes bundle = support::SimLibraryLog(0x31, 241);
  ASSERT_FALSE(plain.empty());
  ASSERT_GT(bundle.size(), kPlainFileLimit);

  const auto lines = Lines(plain);
  // In a plain file every 32 bytes give exactly one line.
  ASSERT_EQ(lines.size(), plain.size() / 32);
  // The bundle carries the same error log as its type-25 section.
  EXPECT_EQ(Lines(bundle), lines);
  // Each trailer is decoded against the line just above it. That line must be a Move Medium with a
  // Slot source and a Drive destination, and at least one trailer must occur.
  int trailers = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsTrailerLine(lines[i])) continue;
    ++trailers;
    ASSERT_GT(i, 0u);
    const DecodedEntry primary = DecodeLine(lines[i - 1]);
    EXPECT_EQ(primary.opCodeName, "Move Medium") << lines[i - 1];
    const DecodedTrailer t = DecodeTrailer(lines[i - 1], lines[i]);
    EXPECT_EQ(t.source.kind, "Slot") << lines[i];
    EXPECT_EQ(t.destination.kind, "Drive") << lines[i];
    EXPECT_EQ(t.logicalLibrary, "01");
  }
  EXPECT_GT(trailers, 0);
}

// Describe looks the key up as written. Op codes and sense keys use two hex digits and ASC/ASCQ
// uses four; any miss, including a lower-case key, gives "Unknown code".
TEST(ErrorLogCodes, TablesNameTheirCodes) {
  struct Case {
    CodeTable table;
    const char* key;
    const char* text;
  } cases[] = {
      {CodeTable::OpCode, "A5", "Move Medium"},
      {CodeTable::OpCode, "E7", "Initialize Element Status with Range"},
      {CodeTable::OpCode, "5E", "Unknown code"},
      {CodeTable::OpCode, "a5", "Unknown code"},  // keys are upper case
      {CodeTable::SenseKey, "0B", "Aborted Command"},
      {CodeTable::SenseKey, "03", "Unknown code"},
      {CodeTable::AscAscq, "3B0E", "Media source element empty"},
      {CodeTable::AscAscq, "4400", "Device reported error (see bytes 18 and 19)"},
      {CodeTable::AscAscq, "4401", "Unknown code"},
      {CodeTable::HecHecq, "F2F2", "A node card encountered a processor exception."},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.table, c.key), c.text) << c.key;
}

// Family codes put their low byte into the text: 2512 names frame "12" and 27FF names frame "FF".
// B58A names column "A" and B793 names I/O station "3". A B5 code outside B58x, or a field shorter
// than four digits, is unknown.
TEST(ErrorLogCodes, HecHecqFamiliesFillTheRestOfTheCode) {
  struct Case {
    const char* code;
    const char* text;
  } cases[] = {
      {"2512", "MCP in frame 12 not responding on CAN bus."},
      {"2600", "OPC in frame 00 not responding on CAN bus."},
      {"27FF", "ACC in frame FF not responding on CAN bus."},
      {"2803", "MDA in frame 03 not responding on CAN bus."},
      {"B58A", "Calibration encountered a missing fiducial on column A."},
      {"B793", "Calibration encountered a missing second fiducial on I/O station 3"},
      {"2180", "MCP internal failure (see frame number)."},
      {"CCCC", "Library Firmware Error (see Object ID and Object Error)"},
      {"3810", "Unknown code"},
      {"B590", "Unknown code"},  // not a B58x code
      {"25", "Unknown code"},    // a cut-off field
  };
  for (const Case& c : cases) EXPECT_EQ(HecHecqText(c.code), c.text) << c.code;
}

// Every HEC/HECQ code the library reports has a text of its own, and "%s"
// appears exactly in the texts of the code families that fill it.
TEST(ErrorLogCodes, EveryListedHecHecqCodeHasItsText) {
  // listed is the expected key list in table order. range appends every code from "from" to "to"
  // inclusive, so range(0x318A, 0x318F) adds 318A through 318F, six keys.
  std::vector<std::string> listed;
  auto range = [&](unsigned from, unsigned to) {
    char buf[8];
    for (unsigned k = from; k <= to; ++k) {
      // "%04X" gives four upper-case, zero-padded digits, matching the table's key form; buf has
      // room for the digits and the NUL.
      std::snprintf(buf, sizeof buf, "%04X", k);
      listed.push_back(buf);
    }
  };
  for (const char* k : {"2180", "2181", "2182", "2280", "2281", "2282", "2380", "2381", "2382", "2480",
                        "2481", "2482", "2500", "2600", "2700", "2800", "2980", "3080", "3081", "3082",
                        "3083", "3180"})
    listed.push_back(k);
  range(0x318A, 0x318F);
  for (const char* k : {"3381", "3382", "3481", "3482", "3491", "3492", "34A1", "34A2", "3581", "3582"})
    listed.push_back(k);
  range(0x3880, 0x3884);
  range(0x3980, 0x3984);
  range(0x4081, 0x408D);
  range(0x4091, 0x409D);
  range(0x4181, 0x4184);
  range(0x4191, 0x4194);
  for (const char* k : {"4280", "4281", "4380", "4381", "4480", "4481"}) listed.push_back(k);
  range(0x4580, 0x4589);
  range(0x4680, 0x4689);
  range(0x4780, 0x4787);
  listed.push_back("4880");
  range(0x5B80, 0x5B88);
  for (const char* k : {"9080", "9480", "9C80", "9C81", "9C82", "A080", "A081", "A082", "A083", "A085",
                        "A086", "A087", "A08D", "A08E", "A08F", "A180", "B080", "B081", "B082", "B090",
                        "B091", "B092", "B282", "B288", "B28F", "B292", "B298", "B29F", "B382", "B388",
                        "B480", "B580", "B680", "B780", "B790"})
    listed.push_back(k);
  range(0xB881, 0xB886);
  listed.push_back("BA21");
  listed.push_back("BA22");
  range(0xCA80, 0xCA8D);
  for (const char* k : {"CACA", "CBCA", "CBCB", "CBCC", "CBCD", "CCCC", "CECE", "F2F2"}) listed.push_back(k);

  std::vector<std::string> keys;
  std::set<std::string> texts;
  // Every table entry must have a text no other code shares. "%s" may appear only in the eight
  // family texts.
  for (const CodeText& c : TableEntries(CodeTable::HecHecq)) {
    keys.push_back(c.key);
    const std::string text = c.text;
    EXPECT_TRUE(texts.insert(text).second) << "two codes share " << text;
    const bool family = std::set<std::string>{"2500", "2600", "2700", "2800", "B580", "B680", "B780", "B790"}
                            .count(c.key) != 0;
    EXPECT_EQ(text.find("%s") != std::string::npos, family) << c.key << ": " << text;
    // After the first "%s" no other '%' may follow. When there is no "%s", npos + 1 wraps to 0, so
    // the whole text must then be free of '%'.
    EXPECT_EQ(text.find('%', text.find("%s") + 1), std::string::npos) << c.key;
  }
  // The keys are compared as an ordered vector, so the table must list exactly these codes, in
  // this order, with none extra.
  EXPECT_EQ(keys, listed);
}

// Every field is taken from its fixed column of the line. The date and time columns are rewritten
// with "/" and ":" in place of dots.
TEST(ErrorLogDecode, FieldsComeFromTheirColumns) {
  const DecodedEntry d = DecodeLine(kMoveLine);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {d.date, "03/14/24"},
      {d.time, "09:26:53"},
      {d.opCode, "A5"},
      {d.opCodeName, "Move Medium"},
      {d.parameters[0] + d.parameters[1] + d.parameters[2] + d.parameters[3] + d.parameters[4] +
           d.parameters[5] + d.parameters[6] + d.parameters[7],
       "0000041201000000"},
      {d.parameters[2], "04"},
      {d.senseKey, "04"},
      {d.senseKeyName, "Hardware Error"},
      {d.retryCount, "02"},
      {d.ascAscq, "4400"},
      {d.ascAscqText, "Device reported error (see bytes 18 and 19)"},
      {d.fru, "12"},
      {d.bitFields, "C0"},
      {d.fieldPointer, "05"},
      {d.hecHecq, "2512"},
      {d.hecHecqText, "MCP in frame 12 not responding on CAN bus."},
      {d.mechanismState, "08"},
      {d.callingFrameDrive, "11"},
      {d.failingFrameDrive, "13"},
      {d.tapeAlert, "14"},
      {d.objectId, "03"},
      {d.objectError, "0102"},
      {d.sourceBitmap, "01"},
      {d.destinationBitmap, "02"},
      {d.secondSourceBitmap, "AB"},
      {d.secondDestinationBitmap, "CD"},
  };
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;

  // An unknown op code, and a line cut short, decode without reading past it.
  Bytes e = MoveEntry(0x5E);
  // Op code 0x5E has no table text, yet the line still decodes.
  EXPECT_EQ(DecodeLine(ListLine(e.data())).opCodeName, "Unknown code");
  // The first 50 characters end just after "44", the first half of the ASC/ASCQ column (17 stamp
  // characters + "  A5  " + 16 parameter digits + "  04  02 " + "44"). So ASC/ASCQ is "44" and
  // HEC/HECQ is empty.
  const DecodedEntry cut = DecodeLine(kMoveLine.substr(0, 50));
  EXPECT_EQ(cut.ascAscq, "44");
  EXPECT_EQ(cut.hecHecq, "");
  EXPECT_EQ(cut.hecHecqText, "Unknown code");
}

// EntryBytes parses a list line back into entry bytes. 0x9C in byte 13 checks that both nibble
// columns read back into one byte.
TEST(ErrorLogDecode, LineReadsBackIntoItsEntry) {
  Bytes e = Trailer();
  e[13] = 0x9C;
  const auto back = EntryBytes(ListLine(e.data()));
  // Only bytes 4 onward are compared.
  EXPECT_TRUE(std::equal(e.begin() + 4, e.end(), back.begin() + 4));
}

TEST(ErrorLogDecode, TrailerLocationsFollowTheElementAddress) {
  struct Case {
    uint16_t address;
    uint8_t column;
    const char* kind;
    const char* place;
  } cases[] = {
      {0x00FF, 5, "", ""},
      {0x0100, 5, "Drive", "F02,R04"},
      {0x02FF, 5, "Drive", "F02,R04"},
      {0x0300, 5, "I/O Slot", "F02,R04"},
      {0x03FF, 0, "I/O Slot", "F02,R04"},
      {0x0400, 5, "", ""},
      {0x0401, 5, "Slot", "F02,C05,R04"},
      {0x0401, 0, "I/O Slot", "F02,R04"},
      {0xFFFF, 123, "Slot", "F02,C123,R04"},
  };
  for (const Case& c : cases) {
    // Frame 2 and row 4 are fixed. Addresses below 0x0100 and exactly 0x0400 give no location.
    // 0x0100–0x02FF are drives and 0x0300–0x03FF are I/O slots, both without a column. Above
    // 0x0400 a nonzero column makes a Slot, while column 0 makes an I/O Slot. The column is
    // printed with at least two digits, so 123 shows as "C123".
    const ElementLocation l = LocateElement(c.address, 2, c.column, 4);
    EXPECT_EQ(l.kind, c.kind) << std::hex << c.address;
    EXPECT_EQ(l.place, c.place) << std::hex << c.address;
  }

  // kMoveLine's source 0x0412 is a slot and takes the first triple. Its destination 0x0100 is a
  // drive, so the second triple's column 0 is left out.
  const Bytes trailer = Trailer();
  const std::string trailerLine = ListLine(trailer.data());
  const DecodedTrailer move = DecodeTrailer(kMoveLine, trailerLine);
  EXPECT_EQ(move.source.kind, "Slot");
  EXPECT_EQ(move.source.place, "F01,C02,R03");
  EXPECT_EQ(move.destination.kind, "Drive");
  EXPECT_EQ(move.destination.place, "F02,R04");
  EXPECT_EQ(move.firstVolser, "ABC123L5");
  EXPECT_EQ(move.logicalLibrary, "01");
  // Only an exchange has a second destination and a second cartridge.
  EXPECT_EQ(move.secondDestination.kind, "");
  EXPECT_EQ(move.secondVolser, "");

  // Op code 0xA6 with second destination 0x0405 selects the third triple (3,9,7) and the second
  // volser.
  const Bytes exchange = MoveEntry(0xA6, 0x0412, 0x0100, 0x0405);
  const DecodedTrailer x = DecodeTrailer(ListLine(exchange.data()), trailerLine);
  EXPECT_EQ(x.secondDestination.kind, "Slot");
  EXPECT_EQ(x.secondDestination.place, "F03,C09,R07");
  EXPECT_EQ(x.secondVolser, "XYZ987L6");

  // A move to element 0x0400 names no destination.
  const Bytes to400 = MoveEntry(0xA5, 0x0412, 0x0400);
  const DecodedTrailer none = DecodeTrailer(ListLine(to400.data()), trailerLine);
  EXPECT_EQ(none.destination.kind, "");
  EXPECT_EQ(none.destination.place, "");
  EXPECT_EQ(none.source.place, "F01,C02,R03");
}

TEST(ErrorLogDecode, VolserEndsAtItsFirstNul) {
  Bytes t = Trailer();
  // Byte 18 is the fourth character of the first volser (which starts at 15), so only "ABC" is
  // kept.
  t[18] = 0;
  EXPECT_EQ(DecodeTrailer(kMoveLine, ListLine(t.data())).firstVolser, "ABC");
}

// Lines: 0 T, 1 E, 2 T, 3 E, 4 E, 5 T, 6 T (T trailer, E entry).
std::vector<std::string> Mixed() {
  // Mixed builds its seven lines from one entry line and one trailer line.
  const Bytes e = MoveEntry(), t = Trailer();
  const std::string E = ListLine(e.data()), T = ListLine(t.data());
  return {T, E, T, E, E, T, T};
}

// Selecting an entry shows it together with the next line when that line is a trailer. Selecting a
// trailer shows the entry before it. A selection outside 0..6 shows nothing and gives a null
// message.
TEST(ErrorLogNavigation, PicksTheEntryAndItsTrailer) {
  const auto lines = Mixed();
  struct Case {
    int selected, primary, trailer;
    const char* message;
  } cases[] = {
      {0, -1, -1, kNoPrimaryText},  // a trailer on the first line
      {1, 1, 2, nullptr},
      {2, 1, 2, nullptr},
      {3, 3, -1, nullptr},  // the next line is an entry
      {4, 4, 5, nullptr},
      {5, 4, 5, nullptr},
      {6, 6, -1, nullptr},  // a trailer after a trailer stands alone
      {-1, -1, -1, nullptr},
      {7, -1, -1, nullptr},
  };
  for (const Case& c : cases) {
    const EntryPick p = PickEntry(lines, c.selected);
    EXPECT_EQ(p.primary, c.primary) << c.selected;
    EXPECT_EQ(p.trailer, c.trailer) << c.selected;
    EXPECT_STREQ(p.message, c.message) << c.selected;
  }
  // The last line is an entry: no trailer to look for past the end.
  const EntryPick last = PickEntry({lines[1], lines[3]}, 1);
  EXPECT_EQ(last.primary, 1);
  EXPECT_EQ(last.trailer, -1);
}

TEST(ErrorLogNavigation, PrevAndNextWalkEntryByEntry) {
  const auto lines = Mixed();
  auto walk = [&](int selected, bool next) {
    std::vector<int> shown;
    EntryPick p = PickEntry(lines, selected);
    // The walk records each primary the pick shows, then moves on. Trailer lines are never
    // recorded themselves.
    while (p.Shows() && shown.size() < 20) {  // a walk that goes round in circles stops here
      shown.push_back(p.primary);
      p = PickNeighbour(lines, p, next);
    }
    return std::make_pair(shown, std::string(p.message ? p.message : ""));
  };
  EXPECT_EQ(walk(1, true), std::make_pair(std::vector<int>{1, 3, 4, 6}, std::string(kInvalidLineText)));
  // Going back from line 1 meets the trailer on the first line.
  EXPECT_EQ(walk(6, false), std::make_pair(std::vector<int>{6, 4, 3, 1}, std::string(kNoPrimaryText)));
  const std::vector<std::string> two = {lines[1], lines[3]};
  // Stepping back from the first line of a list holding only entries gives kInvalidLineText rather
  // than kNoPrimaryText.
  EXPECT_EQ(PickNeighbour(two, PickEntry(two, 0), false).message, std::string(kInvalidLineText));
}

// The binary log is listed on read. On save, each line is written with CR LF after it, the last
// line included.
TEST(ErrorLogFiles, ReadAndSaveWithCrLf) {
  fmt_test::ScratchDir dir;
  const std::string in = dir.Write("errors.bin", Join({MoveEntry(), Trailer()}));
  std::vector<std::string> lines;
  uint32_t os = 99;
  ASSERT_EQ(ReadErrorLog(in, &lines, &os), 0u);
  EXPECT_EQ(lines, (std::vector<std::string>{kMoveLine, kTrailerLine}));

  ASSERT_EQ(SaveErrorLog(dir.File("errors.txt"), lines, &os), 0u);
  EXPECT_EQ(fmt_test::ReadFile(dir.File("errors.txt")), kMoveLine + "\r\n" + kTrailerLine + "\r\n");

  // A failed read reports the platform error through os. It also empties lines, which still held
  // two lines from the earlier read.
  EXPECT_EQ(ReadErrorLog(dir.File("missing.bin"), &lines, &os), tov::kDebCreateFileFailed);
  EXPECT_EQ(os, plat::kErrFileNotFound);
  EXPECT_TRUE(lines.empty());
  // A folder given as the file path fails with access denied, both on read and on save.
  EXPECT_EQ(ReadErrorLog(dir.Path(), &lines, &os), tov::kDebCreateFileFailed);  // a folder
  EXPECT_EQ(os, plat::kErrAccessDenied);
  EXPECT_EQ(SaveErrorLog(dir.Path(), {kMoveLine}, &os), tov::kDebCreateFileFailed);
  EXPECT_EQ(os, plat::kErrAccessDenied);
}

}  // namespace

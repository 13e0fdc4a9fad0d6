// The twelve NVRAM structures of the memory validation dialog: the parsed
// view of one section of each from a fixture, the bytes each line points
// at, the sections that do not fit, and loading a backup file made by the
// simulated library together with its unpacked copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ScratchDir.h"
#include "decoding/TovMemoryValidation.h"
#include "framework/TovBytes.h"
#include "sim/Backup.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tovmem::ParsedLine;
using tovmem::StructureAt;

// Builds the asterisk rule lines that open and close the views; their width differs by structure,
// from 37 to 45 in these goldens.
std::string Stars(size_t n) { return std::string(n, '*'); }
// Each repeated item carries its own separator and trailing space, matching how wrapped value
// lists are printed.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
// Both writers copy into the existing bytes without resizing, so a fill must stay inside the
// totalSize image the test creates.
void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> v) { std::copy(v.begin(), v.end(), b.begin() + at); }
void PutText(Bytes& b, size_t at, const std::string& t) { std::copy(t.begin(), t.end(), b.begin() + at); }

// One expected decoding: the structure and section, how to fill that section in a zeroed image,
// the lines expected and the byte ranges that chosen lines must point at.
struct Golden {
  int structure;
  int section;
  // Called with the image and section * sectionSize, so a fill writes offsets relative to its own
  // section.
  std::function<void(Bytes&, size_t)> fill;  ///< fills the section starting at the given byte
  std::vector<std::string> lines;            ///< the whole view, or its start when count is set
  // When zero, lines must be the whole view; otherwise the view must have exactly count lines, and
  // lines is checked from view[first].
  size_t count = 0;                          ///< the view's length when lines is only its start
  /// A line and the bytes it must point at (offset within the structure),
  /// and its text when one is given.
  struct Points {
    size_t line;
    // Offset -1 with length 0 marks a line that points at no bytes, such as a title, a section
    // heading or a rule.
    int64_t offset;
    uint32_t length;
    // Left empty, only the line's byte range is checked.
    std::string text = {};
  };
  std::vector<Points> points;
  size_t first = 0;  ///< the view line lines[0] is compared with
};

std::vector<Golden> Goldens() {
  std::vector<Golden> g;
  // Structure 1 section 1 starts at byte 12 of the structure, so the four-byte key server data at
  // field offset 2 points at 14, and the last field points at 23. Signed bytes print as such: 0xFF
  // is -1 and 0x80 is -128.
  g.push_back({1, 1,
               [](Bytes& b, size_t s) { Put(b, s, {0xFF, 2, 0x12, 0x34, 0x56, 0x78, 1, 0x80, 3, 4, 0x99, 0x80}); },
               {"Drive Encryption Settings", Stars(45), "Section 1 ", "Drive Encryption Method: -1",
                "Drive Key Path: 2", "Key Server Data: 12345678", "Drive Advance Method: TRUE",
                "Drive Scratch Settings: -128", "Drive SCSI Den: 3", "Drive Capable: 4", "User Settings: 1",
                Stars(45)},
               0,
               {{0, -1, 0}, {2, -1, 0}, {5, 14, 4}, {10, 23, 1}}});
  // Structure 2 section 0: a key label prints only as many bytes as its length byte gives, so 7
  // cuts "KEYLABEL-ONE" to "KEYLABE", while 200 is larger than the 64-byte field and all 64 bytes
  // print. The points still cover the whole fields at 20 and 84.
  g.push_back({2, 0,
               [](Bytes& b, size_t s) {
                 PutText(b, s, "ABC001L6");
                 PutText(b, s + 8, "ABC999");
                 Put(b, s + 16, {0x16, 2, 4, 9});
                 PutText(b, s + 20, "KEYLABEL-ONE");
                 PutText(b, s + 84, std::string(64, 'L'));
                 Put(b, s + 148, {7, 200});  // the second length lies beyond its field
               },
               {std::string("********CEP Data**********") + std::string(18, ' '), "Section CEP 0",
                "Label Type: 2 (KLM)", "Media Type: 16", "Volume Serial Number Start: ABC001L6",
                "Volume Serial Number End: ABC999", "Key Label Model 1: 4 (Direct-Specific)",
                " Key Label 1 : KEYLABE", "Key Label Model 2: 9 ", " Key Label 2 : " + std::string(64, 'L'),
                Stars(45)},
               0,
               {{2, 17, 1}, {4, 0, 8}, {7, 20, 64}, {9, 84, 64}}});
  // Structure 3 section 79 is the last of its 80 twenty-byte records and starts at 79 * 20 = 1580.
  // The port is read high byte first, so 0x0E 0xD9 gives 3801, and 0xFE prints signed as -2.
  g.push_back({3, 79,
               [](Bytes& b, size_t s) { Put(b, s, {192, 0, 2, 40, 0x0E, 0xD9, 0x30, 0xFE, 0xFF, 3, 1}); },
               {"Key Manager Encrypt", Stars(45), "Section 79 ", "IP: 192.0.2.40", "Port : 3801",
                "Last Used: YES", "Primary: YES", "Action: -2", "Index: -1(0xFF)", "Logical Library : 3",
                "SSL Active: YES", Stars(45)},
               0,
               {{3, 79 * 20, 4}, {4, 79 * 20 + 4, 2}}});
  // Structure 4 section 2 starts at 84 per the points, so its sections are 42 bytes apart.
  // Addresses print as eight full four-digit hex groups with no zero groups dropped, and the port
  // bytes 0x01 0xBB at s + 34 read as 443.
  g.push_back({4, 2,
               [](Bytes& b, size_t s) {
                 Put(b, s, {0x20, 0x01, 0x0D, 0xB8});
                 b[s + 15] = 1;
                 Put(b, s + 16, {0xFE, 0x80});
                 b[s + 31] = 0xFE;
                 Put(b, s + 32, {64, 0, 0x01, 0xBB});
               },
               {"Extern IP Address", Stars(45), "Section 2 ", "IP Address: 2001:0DB8:0000:0000:0000:0000:0000:0001",
                "Gateway: FE80:0000:0000:0000:0000:0000:0000:00FE", "Prefix Length: 64", "Port: 443", Stars(45)},
               0,
               {{4, 84 + 16, 16}, {6, 84 + 34, 2}}});
  g.push_back({5, 1,
               [](Bytes& b, size_t s) {
                 b[s] = 1;
                 PutText(b, s + 1, "Operator");
                 PutText(b, s + 21, "Read only");
                 std::fill(b.begin() + static_cast<long>(s) + 61, b.begin() + static_cast<long>(s) + 161, 0xFF);
                 b[s + 61] = 5;
                 std::fill(b.begin() + static_cast<long>(s) + 161, b.begin() + static_cast<long>(s) + 361, 2);
               },
               {"******Web Permission********", "Web Permission Role: 1", "Role Defined: 1", "Role: Operator",
                "Role Comment: Read only", "Web Pages: ", "5 " + Repeat("-1 ", 30), "  " + Repeat("-1 ", 32),
                "  " + Repeat("-1 ", 32), "  " + Repeat("-1 ", 5), "Logical Libraries:" + Repeat("2, ", 31),
                "  " + Repeat("2, ", 32), "  " + Repeat("2, ", 32), "  " + Repeat("2, ", 32),
                "  " + Repeat("2, ", 32), "  " + Repeat("2, ", 32), "  " + Repeat("2, ", 9), Stars(39)},
               0,
               {{1, -1, 0}, {5, -1, 0}, {6, 361 + 61, 31}, {7, 361 + 92, 32}, {9, 361 + 156, 5},
                {10, 361 + 161, 31}, {16, 361 + 352, 9}}});
  g.push_back({6, 0,
               [](Bytes& b, size_t s) {
                 const size_t p = s + 84;  // port 1
                 b[p] = 0xA9;
                 b[p + 1] = 0x40;
                 Put(b, p + 2, {0xFE, 0x80});
                 b[p + 17] = 1;
                 Put(b, p + 18, {0x11, 0x22, 0x33, 0x44});
                 Put(b, p + 64, {0xFE, 0x80});
                 b[p + 79] = 0xFE;
                 Put(b, p + 80, {0xCA, 0xFE, 0, 1});
               },
               // Port 1 of the section in full.
               {},
               1 + 1 + 3 * 18 + 1,
               {{0, -1, 0, "*****IPv6 Data********"}, {1, -1, 0, "IPv6 Section 0"},
                {2, 0, 1, "  Port 0\r\n   IP Settings: 00"}, {20, 84, 1}, {27, 85, 1}, {28, 86, 16},
                {29, 102, 4}, {36, 148, 16}, {37, 164, 4}, {56, -1, 0, std::string(26, '*')}},
               20});
  g.back().lines = {
      "  Port 1\r\n   IP Settings: A9", "   + IPv4 DHCP - TRUE ", "   + IPv4 Fixed - FALSE ", "   + IPv6 DHCP TRUE",
      "   + IPv6 Fixed - FALSE ", "   + IPv6 Auto - TRUE ", "   + IPv4 Migrated - TRUE ",
      "     * Prefix Lenght: 40", "     * IP Address: FE80:0000:0000:0000:0000:0000:0000:0001",
      "     * IP Compression: 11223344", "     * Prefix Lenght: 00",
      "     * IP Address: 0000:0000:0000:0000:0000:0000:0000:0000", "     * IP Compression: 00000000",
      "     * Prefix Lenght: 00", "     * IP Address: 0000:0000:0000:0000:0000:0000:0000:0000",
      "     * IP Compression: 00000000", "   + Gateway: FE80:0000:0000:0000:0000:0000:0000:00FE",
      "   + GW Compression: CAFE0001"};
  // Structure 7 section 2 holds six 32-bit values written high byte first and printed as eight hex
  // digits; its 24 bytes start at 48, so value 5 sits at 48 + 20 = 68.
  g.push_back({7, 2,
               [](Bytes& b, size_t s) {
                 for (size_t v = 0; v < 6; ++v) PutBe32(&b[s + 4 * v], 0x01010101u * static_cast<uint32_t>(v + 1));
               },
               {"*****Tier Access Data********", "Tier 2", "Value 0 :01010101", "Value 1 :02020202",
                "Value 2 :03030303", "Value 3 :04040404", "Value 4 :05050505", "Value 5 :06060606", Stars(37)},
               0,
               {{2, 48, 4}, {7, 68, 4}}});
  g.push_back({8, 3,
               [](Bytes& b, size_t s) {
                 Put(b, s + (45 + 1) * 4, {10, 5, 7, 0x1E});  // column 3, row 2
                 b[s + 900 + 45 + 44] = 0x10;                  // column 4, row 45
               },
               {"*****Deep Cell Stats******", "Frame,Column,Row,Offline,Put,PutRetry,PickRetry",
                "3,1,1,FALSE,0,0,0"},
               2 + 450,
               {{2, 3 * 1125, 4},
                {48, 3 * 1125 + 184, 4, "3,3,2,TRUE,99584,20,2076"},
                {316, 3 * 1125 + 989, 1, "3,4,45,TRUE,,"},
                {451, 3 * 1125 + 1124, 1, "3,10,45,FALSE,,"}}});
  // Structure 9 sections are 6000 bytes of 1000 six-byte records (a two-byte condition time, then
  // a four-byte access time), so section 7 starts at 42000 and its last record, Index Cartridge
  // 7999, at 42000 + 999 * 6 = 47994. The view is the title, three lines per record and a rule:
  // 3002 lines.
  g.push_back({9, 7,
               [](Bytes& b, size_t s) { Put(b, s + 999 * 6, {0xBE, 0xEF, 0x12, 0x34, 0x56, 0x78}); },
               {"****Cartridge Usage Data*****", "Index Cartridge 7000", "  Media Condition Time: 00000000",
                "  Last Access Time: 00000000"},
               1 + 3000 + 1,
               {{1, -1, 0},
                {2, 42000, 2},
                {3, 42002, 4},
                {2998, -1, 0, "Index Cartridge 7999"},
                {2999, 47994, 2, "  Media Condition Time: 0000BEEF"},
                {3000, 47996, 4, "  Last Access Time: 12345678"},
                {3001, -1, 0, Stars(41)}}});
  // Structure 10 section 3 starts at 39 per the points (the volser at s + 1 is byte 40), so
  // sections are 13 bytes; each address prints its two bytes in stored order as four hex digits.
  g.push_back({10, 3,
               [](Bytes& b, size_t s) {
                 b[s] = 1;
                 PutText(b, s + 1, "A00001L5");
                 Put(b, s + 9, {0x10, 0x00, 0x04, 0x12});
               },
               {"****Gripper Content Information*****", "Accesor B Gripper 1", "  Logical Library: 01",
                "  Physical EA: 0412", "  Virtual EA: 1000", "  Volser: A00001L5", Stars(41)},
               0,
               {{3, 50, 2}, {4, 48, 2}, {5, 40, 8}}});
  // Structure 11 section 5 starts at 500: a station count, then 17 five-byte station records (a
  // number byte and a position read high byte first), so station 16's position is at 500 + 82 =
  // 582. The closing fields from s + 86 are read low byte first: 0x78 0x56 0x34 0x12 prints as
  // 12345678. Positions print in hex and in signed grouped decimal, so 0xFFFED23C shows as
  // -77,252.
  g.push_back({11, 5,
               [](Bytes& b, size_t s) {
                 Put(b, s, {2, 1, 0xFF, 0xFE, 0xD2, 0x3C, 2, 0x00, 0x12, 0xD6, 0x87});
                 Put(b, s + 86, {1, 0x78, 0x56, 0x34, 0x12, 0x21, 0x43, 0x65, 0x87, 5, 0x00, 0xF1, 0x53, 0x65});
               },
               {"****Connection Specific Data*****", " Frame 05", "Total Stations in the Connection: 2",
                " Calibration Info Station #0 ", "   Station N.: 1", "   Absolute Position.: FFFED23C (-77,252)",
                " Calibration Info Station #1 ", "   Station N.: 2", "   Absolute Position.: 0012D687 (1,234,567)",
                " Calibration Info Station #2 ", "   Station N.: 0", "   Absolute Position.: 00000000 (0)"},
               1 + 1 + 1 + 17 * 3 + 5 + 1,
               {{5, 502, 4},
                {53, 582, 4},
                {54, 586, 1, " Station N. Within Conn: 1"},
                {55, 587, 4, " Connection SN: 12345678"},
                {56, 591, 4, " Library SN: 87654321"},
                {57, 595, 1, " Library Frame No: 5"},
                {58, 596, 4, " Time of Disc.: 1700000000"}}});
  // Structure 12 sections are 2176 bytes, 17 of them in 36992, so section 16 starts at 34816, and
  // each of its 17 connection records gives 9 lines. The bytes 0x52 and 0x13 print as CodeSet 2
  // and IdentifierType 3, and the length 36 prints as "36 (24)", the same value again in hex.
  g.push_back({12, 16,
               [](Bytes& b, size_t s) {
                 Put(b, s, {0x52, 0x13, 0, 36});
                 PutText(b, s + 4, "SIMDRIVE");
                 PutText(b, s + 12, "ULT3580-TD6");
                 PutText(b, s + 28, "1068000123AB");
                 PutText(b, s + 40, "0401");
                 PutText(b, s + 44, "016");
               },
               {"****CMC IEE Device ID Data*****", " Frame 16", " Connection #0 Data", "-- CodeSet: 2 (2)",
                "   IdentifierType: 3 (3)", "   IdentifierLength: 36 (24)", "   VendorID: SIMDRIVE",
                "   DeviceTypeModel: ULT3580-TD6", "   DeviceSN: 1068000123AB", "   FirstStE: 0401",
                "   FrameNumber: 016", " Connection #1 Data", "-- CodeSet: 0 (0)"},
               1 + 1 + 17 * 9 + 1,
               {{3, 16 * 2176, 1}, {8, 16 * 2176 + 28, 12}}});
  return g;
}

// Decodes only the golden's section of a zeroed totalSize image, then checks the line count, the
// lines from first and each listed byte range; StructureAt takes structure numbers from 1.
TEST(MemoryStructures, EachStructureDecodesOneSectionLineForLine) {
  for (const Golden& c : Goldens()) {
    SCOPED_TRACE("structure " + std::to_string(c.structure));
    const tovmem::Structure& s = StructureAt(c.structure);
    Bytes bytes(s.totalSize, 0);
    c.fill(bytes, static_cast<size_t>(c.section) * s.sectionSize);
    const std::vector<ParsedLine> view = tovmem::Decode(s, bytes, c.section);
    ASSERT_EQ(view.size(), c.count ? c.count : c.lines.size());
    ASSERT_LE(c.first + c.lines.size(), view.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(view[c.first + i].text, c.lines[i]) << "line " << c.first + i;
    }
    for (const Golden::Points& p : c.points) {
      ASSERT_LT(p.line, view.size());
      EXPECT_EQ(view[p.line].offset, p.offset) << "line " << p.line;
      EXPECT_EQ(view[p.line].length, p.length) << "line " << p.line;
      if (!p.text.empty()) {
        EXPECT_EQ(view[p.line].text, p.text) << "line " << p.line;
      }
    }
  }
}

TEST(MemoryStructures, TableAndTreeItems) {
  const auto& all = tovmem::Structures();
  for (const tovmem::Structure& s : all) {
    // Every shown section lies inside the bytes read and written.
    EXPECT_LE(static_cast<uint64_t>(s.sections) * s.sectionSize, s.totalSize) << s.name;
  }
  EXPECT_EQ(StructureAt(3).sections, 80);  // 1600 bytes hold 80 records of 20
  EXPECT_EQ(StructureAt(7).offset, 0x32F00u);
  EXPECT_EQ(StructureAt(9).totalSize, 48000u);
  EXPECT_EQ(StructureAt(10).offset, 0x545EDu);
  EXPECT_EQ(StructureAt(12).totalSize, 36992u);
  // Structure 1 prints section 0 with two spaces before the number, while structure 12 prints its
  // number after a single space.
  EXPECT_EQ(tovmem::SectionItemText(StructureAt(1), 0), "Drive Pos  0");
  EXPECT_EQ(tovmem::SectionItemText(StructureAt(12), 3), "Station Number 3");
  // Structure 7's sections are 24 bytes, so section 2 covers bytes 48 to 71, matching the golden's
  // points at 48 and 68.
  const tovmem::ByteRange r = tovmem::SectionRange(StructureAt(7), 2);
  EXPECT_EQ(r.first, 48u);
  EXPECT_EQ(r.count, 24u);
}

TEST(MemoryStructures, WholeStructureAndSectionsThatDoNotFit) {
  const tovmem::Structure& keys = StructureAt(3);
  const Bytes bytes(keys.totalSize, 0);
  // Title, asterisks, and ten lines for each of the 80 records.
  EXPECT_EQ(tovmem::Decode(keys, bytes, -1).size(), 2u + 80 * 10);
  // Fewer bytes than the structure: only the sections that fit.
  EXPECT_EQ(tovmem::Decode(keys, std::span(bytes).first(45), -1).size(), 2u + 2 * 10);
  // With no bytes at all, the title and asterisks are still produced.
  EXPECT_EQ(tovmem::Decode(keys, {}, -1).size(), 2u);
  // Section 80 is one past the last record (0 to 79), so only the two heading lines come back.
  EXPECT_EQ(tovmem::Decode(keys, bytes, 80).size(), 2u);
}

TEST(MemoryStructures, GroupedDecimal) {
  // Commas go every three digits counted from the right, with the minus sign in front; both 32-bit
  // extremes are included.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},           {999, "999"},           {1000, "1,000"},        {-100, "-100"},
      {-1000, "-1,000"},  {123456, "123,456"},    {-77252, "-77,252"},    {INT32_MIN, "-2,147,483,648"},
      {INT32_MAX, "2,147,483,647"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(tovmem::GroupedDecimal(v), text) << v;
}

TEST(MemoryStructures, LoadsABackupAndKeepsItsUnpackedCopy) {
  support::ScratchDir dir;
  Bytes image(0x100000);
  // Adding i >> 9 shifts each 512-byte block, so neighbouring blocks differ and a misplaced block
  // would show in the comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  q470sim::BackupInfo info;
  info.code_level = "9720";
  const Bytes file = q470sim::MakeBackupFile(image, info);
  const std::string path = dir.File("Lib.bin");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  tovmem::LoadedBackup loaded;
  uint32_t os = 0;
  // On success the image, its code level and an unpacked copy named as UnpackedCopyPath gives are
  // all produced; the copy's own result is kept apart in copyResult.
  ASSERT_EQ(tovmem::LoadBackup(path, &loaded, &os), 0u);
  EXPECT_EQ(loaded.image, image);
  EXPECT_EQ(loaded.codeLevel, "9720");
  EXPECT_EQ(loaded.copyPath, dir.File("Lib_UC.bin"));
  EXPECT_EQ(loaded.copyResult, 0u);
  std::ifstream copy(loaded.copyPath, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(copy), {}), image);

  // A damaged file is refused with the reader's code and leaves no copy.
  Bytes damaged = file;
  // One flipped bit at byte 200 of the backup file makes the load fail with 0x20420038 and leaves
  // no "_UC.bin".
  damaged[200] ^= 1;
  const std::string bad = dir.File("Bad.bin");
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  EXPECT_EQ(tovmem::LoadBackup(bad, &loaded, &os), 0x20420038u);
  EXPECT_FALSE(std::ifstream(dir.File("Bad_UC.bin")).good());
  // A missing file gives 0x20420020 and puts the saved platform error 2 in os.
  EXPECT_EQ(tovmem::LoadBackup(dir.File("missing.bin"), &loaded, &os), 0x20420020u);
  EXPECT_EQ(os, 2u);

  // A copy that cannot be written does not stop the load.
  const std::string inFolder = dir.File("sub") + ".bin";
  std::filesystem::create_directory(dir.File("sub_UC.bin"));  // the copy's name is taken by a folder
  std::ofstream(inFolder, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The load still returns 0 and keeps the image; only copyResult carries 0x20420020.
  ASSERT_EQ(tovmem::LoadBackup(inFolder, &loaded, &os), 0u);
  EXPECT_EQ(loaded.image, image);
  EXPECT_EQ(loaded.copyResult, 0x20420020u);
}

TEST(MemoryStructures, UnpackedCopyPath) {
  EXPECT_EQ(tovmem::UnpackedCopyPath("/logs/B1_NVRAM.bin"), "/logs/B1_NVRAM_UC.bin");
  // A path that does not end in ".bin" still loses its last four characters: "/logs/backup"
  // becomes "/logs/ba" before "_UC.bin" is added.
  EXPECT_EQ(tovmem::UnpackedCopyPath("/logs/backup"), "/logs/ba_UC.bin");
}

}  // namespace

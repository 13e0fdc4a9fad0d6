// Library and SRC bundles: header forms, section names and running counts,
// node labels, the SCSI log ring, and the produced-names list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SmallDisk.h"
#include "format_test_support.h"

using namespace fmt_test;

namespace {

// Sec describes one bundle section. node is written only into ten-byte headers, and level is
// exactly four characters.
struct Sec {
  uint8_t type;
  uint8_t node;
  const char* level;
  std::vector<uint8_t> data;
};

// Bundle lays the sections end to end. Each header holds the type, the node when tenByte is set,
// the data length big-endian, then the level, giving a 10- or 9-byte header.
std::vector<uint8_t> Bundle(bool tenByte, const std::vector<Sec>& sections) {
  std::vector<uint8_t> out;
  for (const auto& s : sections) {
    std::vector<uint8_t> h;
    h.push_back(s.type);
    if (tenByte) h.push_back(s.node);
    h.resize(h.size() + 4);
    // The declared length is always the true data size; the malformed cases change it afterwards.
    PutBe32(&h[h.size() - 4], static_cast<uint32_t>(s.data.size()));
    h.insert(h.end(), s.level, s.level + 4);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

// Bytes copies the characters without a trailing NUL.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class Bundles : public ::testing::Test {
 protected:
  // Request writes the image into the scratch folder as the input and sets the output to Lib.bin
  // there. srcFlag selects the SRC bundle form when nonzero.
  TovFormatRequest Request(const std::vector<uint8_t>& image, uint32_t src = 0) {
    TovFormatRequest r;
    r.logType = kTovLogBundle;
    r.srcFlag = src;
    r.inputPath = dir.Write("bundle.bin", image);
    r.outputPath = dir.File("Lib.bin");
    r.systemPath = DefsDir() + "/system.h";
    r.hecPath = DefsDir() + "/hecq.h";
    r.eventTablePath = DefsDir() + "/eventtable.txt";
    return r;
  }
  // F gives the full path of an output named "Lib" plus the suffix.
  std::string F(const std::string& suffix) { return dir.File("Lib" + suffix); }
  ScratchDir dir;
};

// The label follows the address: 0x20/0x21 give OPC0/OPC1, 0x22 and 0x2E give SMC2 and SMC14, and
// 0x31 gives ACC1. 0x4F and 0x52 give MCP15 and MCP18, and 0x11 gives MDA1. Other addresses, such
// as 0x65, 0xFD and 0x00, give bare numbers.
TEST(NodeLabels, ByCardKind) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x31, "ACC1"}, {0x21, "OPC1"},  {0x20, "OPC0"}, {0x22, "SMC2"}, {0x2E, "SMC14"},
      {0x52, "MCP18"}, {0x4F, "MCP15"}, {0x11, "MDA1"}, {0x65, "5"},    {0xFD, "13"}, {0x00, "0"}};
  for (const auto& [address, label] : cases) EXPECT_EQ(TovNodeLabel(address), label) << int(address);
}

// Numbered names count up across the named kinds: VPD 00, cartridge 01, ZANO 02, drive 03. Unknown
// types (27 and 99) have their own count. Sections tied to a node carry its label instead of a
// number.
TEST_F(Bundles, TenByteHeadersNamesAndRunningCounts) {
  std::vector<uint8_t> servo(16, 0);
  servo[0] = 0x01;
  const std::vector<uint8_t> lru = {0, 1, 0, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0};
  const auto image = Bundle(true, {
                                      {30, 0x20, "A100", Bytes("VPD text\nend!tail")},
                                      {27, 0x31, "A100", Bytes("x")},
                                      {31, 0x31, "A100", Bytes("cart")},
                                      {16, 0x31, "A100", lru},
                                      {26, 0x52, "A100", servo},
                                      {20, 0x21, "A100", Bytes("audit")},
                                      {99, 0x11, "A100", Bytes("y")},
                                      {39, 0x11, "A100", Bytes("zano")},
                                      {32, 0x11, "A100", Bytes("drv")},
                                  });
  std::vector<std::string> produced;
  std::vector<uint8_t> result;
  ASSERT_EQ(RunFormat(Request(image), &produced, {}, &result), 0u);
  const std::vector<std::string> want = {
      F("_VPDSummary_00.txt"),     F("Unknown file_00"),       F("_CartridgeStats_01.csv"),
      F("_LRUZoneALog_ACC1.csv"),  F("_ServoLog_MCP18.fmt"),   F("_AuditLog_OPC1.csv"),
      F("Unknown file_01"),        F("_ZANO_02.txt"),          F("_DriveStats_03.txtv")};
  EXPECT_EQ(produced, want);
  // The VPD text is copied raw and cut one byte after "end", so "tail" is dropped.
  EXPECT_EQ(ReadFile(F("_VPDSummary_00.txt")), "VPD text\nend!");  // raw, up to "end" and one byte
  EXPECT_EQ(ReadFile(F("_CartridgeStats_01.csv")), "cart");
  EXPECT_EQ(ReadFile(F("_AuditLog_OPC1.csv")), "audit");
  EXPECT_EQ(ReadFile(F("_LRUZoneALog_ACC1.csv")).substr(0, 36), ";  Last Recently Used  Data Zone A\r\n");
  // The 16 servo bytes are read as four big-endian words. 01 00 00 00 is 0x01000000 and prints as
  // "1000000", while zero words print as "0000".
  EXPECT_EQ(ReadFile(F("_ServoLog_MCP18.fmt")), Title(";  Servo Log     ") + "1000000 0000 0000 0000\r\n");

  // The result lists every name and repeats the last section header.
  size_t names = 0;
  for (const auto& n : want) names += n.size() + 1;
  // The result holds 49 bytes of header plus every name followed by a NUL. Le32 at 44 gives the
  // total length of the names, and the names start at 48.
  ASSERT_EQ(result.size(), 49 + names);
  EXPECT_EQ(Le32(&result[44]), names);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&result[48])), want[0]);
  // Bytes 26–29 give the offset of the last section's header, image size minus 3 data bytes minus
  // 10 header bytes. It is followed by that header's type, node, length and level.
  EXPECT_EQ(Le32(&result[26]), image.size() - 10 - 3);
  EXPECT_EQ(result[30], 32);
  EXPECT_EQ(result[31], 0x11);
  EXPECT_EQ(Le32(&result[32]), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&result[36]), 4), "A100");
}

TEST_F(Bundles, NineByteHeadersWhenByteSixIsADigit) {
  std::vector<uint8_t> servo(16, 0);
  servo[0] = 0x02;
  const auto image = Bundle(false, {{26, 0, "8420", servo}, {33, 0, "8420", Bytes("port")}});
  // With nine-byte headers, byte 6 is the level's second character ('4'), not a letter. With
  // ten-byte headers it would be the level's first character, 'A'.
  ASSERT_LT(image[6], 65);
  std::vector<std::string> produced;
  ASSERT_EQ(RunFormat(Request(image), &produced), 0u);
  EXPECT_EQ(produced, (std::vector<std::string>{F("_ServoLog_0.fmt"), F("_PortStats_00.txt")}));
  EXPECT_EQ(ReadFile(F("_PortStats_00.txt")), "port");
}

// Event and error sections are formatted through the definition files. 0x41 is labelled MCP1 and
// 0x12 is labelled MDA2.
TEST_F(Bundles, EventAndErrorSectionsUseTheDefinitions) {
  std::vector<uint8_t> event(16, 0);
  event[0] = 0x02;  // XY / XY_MOVE
  event[1] = 0x01;
  std::vector<uint8_t> error(32, 0);
  error[0] = 0x10;
  const auto image = Bundle(true, {{21, 0x31, "A100", event},
                                   {25, 0x31, "A100", error},
                                   {28, 0x41, "A100", event},
                                   {34, 0x12, "A100", event},
                                   {40, 0x20, "A100", event},
                                   {41, 0x20, "A100", event}});
  std::vector<std::string> produced;
  ASSERT_EQ(RunFormat(Request(image), &produced), 0u);
  EXPECT_EQ(produced, (std::vector<std::string>{F("_EventLog_ACC1.fmt"), F("_ErrorLog_ACC1.fmt"),
                                                F("_EventNVRAMLog_MCP1.fmt"), F("_FatalExceptionLog_MDA2.fmt"),
                                                F("_EventLog_ESM_OPC0.fmt"), F("_EventLog_VIO_OPC0.fmt")}));
  EXPECT_THAT(ReadFile(F("_EventLog_ACC1.fmt")), ::testing::HasSubstr(" XY          XY_MOVE              00000000 \r\n"));
  EXPECT_EQ(ReadFile(F("_ErrorLog_ACC1.fmt")).substr(0, 13), ";  Error Log ");

  TovFormatRequest noDefs = Request(image);
  noDefs.systemPath = dir.File("system.h");  // missing: the run stops with the reader's code
  EXPECT_EQ(RunFormat(noDefs), 0x20420022u);
}

// Element storage layout depends on the level. A301 takes a nested bundle and splits it into two
// files. 9999 accepts 79,334 bytes, and A000 rejects one byte fewer. A030 accepts the fixed
// 2,560,000 bytes, and A300 rejects 100.
TEST_F(Bundles, ElementStorageLayoutByCodeLevel) {
  std::vector<uint8_t> two;
  {
    // The nested sections use ten-byte headers with types 1 and 2.
    auto inner = Bundle(true, {{1, 0, "A400", std::vector<uint8_t>(7, 0)}, {2, 0, "A400", std::vector<uint8_t>(20, 0)}});
    two = inner;
  }
  struct Case {
    const char* level;
    std::vector<uint8_t> data;
    TovResult code;
    std::vector<std::string> files;  // suffixes after "Lib"
  } cases[] = {
      {"A301", two, 0, {"_ESDataLog_ACC1_VStE.csv", "_ESDataLog_ACC1_ESDescriptors.csv"}},
      // A level that begins with a digit comes with 9-byte headers (no node).
      {"9999", std::vector<uint8_t>(79334, 0), 0, {"_ESDataLog_0.csv"}},
      {"A000", std::vector<uint8_t>(79333, 0), 0x20420011, {}},
      {"A030", std::vector<uint8_t>(2560000, 0), 0, {"_ESDataLog_ACC1_VStE.csv", "_ESDataLog_ACC1_ESDescriptors.csv"}},
      {"A300", std::vector<uint8_t>(100, 0), 0x20420011, {}},  // fixed tables need 2,560,000 bytes
  };
  for (const auto& c : cases) {
    std::vector<std::string> produced;
    // The header form follows the level's first character, the same rule the format applies at
    // byte 6.
    const bool tenByte = c.level[0] >= 'A';
    EXPECT_EQ(RunFormat(Request(Bundle(tenByte, {{17, 0x31, c.level, c.data}})), &produced), c.code) << c.level;
    std::vector<std::string> want;
    for (const auto& f : c.files) want.push_back(F(f));
    EXPECT_EQ(produced, want) << c.level;
  }
}

// Each malformed image gives its code and keeps the files written before the fault. The 8-byte
// image is too short for a header, so it gives 0 and no files.
TEST_F(Bundles, MalformedImages) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    TovResult code;
    size_t files;
  } cases[] = {
      {"shorter than 10 bytes", {31, 0, 0, 0, 1, 'A', 'A', 'A'}, 0, 0},
      {"section past the end", [] { auto b = Bundle(true, {{31, 0, "A100", Bytes("abcd")}}); b.pop_back(); return b; }(), 0x20420053, 0},
      {"header cut after a good section", [] { auto b = Bundle(true, {{31, 0, "A100", Bytes("abcd")}}); b.push_back(31); return b; }(), 0x20420053, 1},
      {"length near 4 GiB", [] { auto b = Bundle(true, {{31, 0, "A100", Bytes("abcd")}}); PutBe32(&b[2], 0xFFFFFFFF); return b; }(), 0x20420053, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> produced;
    EXPECT_EQ(RunFormat(Request(c.image), &produced), c.code) << c.what;
    EXPECT_EQ(produced.size(), c.files) << c.what;
  }
}

// A header that cannot be a section (an unknown type holding nothing) ends
// the walk: padding after the last section, or an image of zeros, makes no
// files.
TEST_F(Bundles, PaddingEndsTheWalk) {
  // padded appends zero bytes after the image.
  auto padded = [](std::vector<uint8_t> b, size_t zeros) {
    b.resize(b.size() + zeros, 0);
    return b;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> files;
  } cases[] = {
      {"90,000 zeros", std::vector<uint8_t>(90000, 0), {}},
      {"a section, then zeros", padded(Bundle(true, {{31, 0, "A100", Bytes("cart")}}), 5000),
       {"_CartridgeStats_00.csv"}},
      {"nine-byte headers, then zeros", padded(Bundle(false, {{16, 0, "8420", Bytes("0123456789abcdef")}}), 900),
       {"_LRUZoneALog_0.csv"}},
      {"an empty unknown section before a real one",
       Bundle(true, {{31, 0, "A100", Bytes("cart")}, {99, 0, "A100", {}}, {31, 0, "A100", Bytes("more")}}),
       {"_CartridgeStats_00.csv"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is rebuilt for each case so that counting its entries sees only this run's files.
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());
    std::vector<std::string> produced;
    EXPECT_EQ(RunFormat(Request(c.image), &produced), 0u);
    std::vector<std::string> want;
    for (const auto& f : c.files) want.push_back(F(f));
    EXPECT_EQ(produced, want);
    size_t onDisk = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++onDisk;
    EXPECT_EQ(onDisk, c.files.size() + 1);  // and the input
  }
}

// Formatting again onto a full disk: it fails with the disk's error, lists
// no file it could not write, and the files of the first run stay as they
// were, with nothing half-written beside them.
TEST_F(Bundles, FullDiskKeepsTheEarlierFiles) {
  // A first run on the small disk writes two files. After the disk is filled, a second run with a
  // 20,000-byte section is expected to fail.
  support::SmallDisk disk;
  ASSERT_TRUE(disk.Ready());
  SCOPED_TRACE(disk.KindName());
  TovFormatRequest r = Request(Bundle(true, {{31, 0, "A100", Bytes("first run")}, {39, 0, "A100", Bytes("zano")}}));
  r.outputPath = disk.File("Lib.bin");
  r.inputPath = disk.File("bundle.bin");
  // The input is copied to the small disk from where Request wrote it.
  std::filesystem::copy_file(dir.File("bundle.bin"), r.inputPath);
  std::vector<std::string> produced;
  ASSERT_EQ(RunFormat(r, &produced), 0u);
  ASSERT_EQ(produced.size(), 2u);

  dir.Write("second.bin", Bundle(true, {{31, 0, "A100", Bytes(std::string(20000, 's'))}, {39, 0, "A100", Bytes("zano 2")}}));
  std::filesystem::copy_file(dir.File("second.bin"), r.inputPath, std::filesystem::copy_options::overwrite_existing);
  disk.Fill();
  // The log object is used directly so that OsError and ProducedNames can be read after the failed
  // run.
  CTovFormatLog log(r);
  EXPECT_EQ(log.Run({}), 0x20420021u);
  EXPECT_EQ(log.OsError(), 112u);
  EXPECT_TRUE(log.ProducedNames().empty());
  disk.Free();
  // After the disk is freed, the first run's files must still hold their old contents, and no
  // third output may exist.
  EXPECT_EQ(ReadFile(disk.File("Lib_CartridgeStats_00.csv")), "first run");
  EXPECT_EQ(ReadFile(disk.File("Lib_ZANO_01.txt")), "zano");
  size_t onDisk = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(disk.Path())) ++onDisk;
  EXPECT_EQ(onDisk, 3u);  // the input and the two files
}

// A SCSI log section: the ring of 667 30-byte records at 228,612.
std::vector<uint8_t> ScsiSection(uint16_t next, uint16_t wrap) {
  // The section is 248,622 bytes. The big-endian next index sits at 228,608 and the wrap flag at
  // 228,610. The 667 records of 30 bytes run from 228,612 (228,612 + 20,010) exactly to the end.
  std::vector<uint8_t> s(248622, 0);
  PutBe16(&s[228608], next);
  PutBe16(&s[228610], wrap);
  // Bytes 4–5 of each record hold its index little-endian. They show up in the sense-key and
  // logical-library columns, which is how the test reads the order back.
  for (size_t i = 0; i < 667; ++i) {
    uint8_t* p = &s[228612 + 30 * i];
    p[4] = static_cast<uint8_t>(i);
    p[5] = static_cast<uint8_t>(i >> 8);
  }
  uint8_t* p = &s[228612 + 30 * 5];
  // The SCSI stamp has a plain year in bits 26 and up: 26, 3, 4, 5, 6, 7 print as "26-03-04
  // 05:06:07".
  PutBe32(p, (26u << 26) | (3u << 22) | (4u << 17) | (5u << 12) | (6u << 6) | 7u);
  PutBe16(p + 6, 0x8001);
  PutBe16(p + 8, 0x0102);
  PutBe16(p + 10, 0x8A85);
  p[12] = 3;
  PutBe16(p + 14, 0x0010);
  PutBe16(p + 18, 0x0881);
  std::memcpy(p + 20, "ABC123", 6);
  PutBe32(p + 26, 42);
  return s;
}

TEST_F(Bundles, ScsiLogRing) {
  const std::string head =
      "Time,SenseKey,LogLib,,,Source,,,,,,Destination,,,,\r\n"
      ",,,VEA,PEA,Frame,Column,Row,Tier,VEA,PEA,Frame,Column,Row,Volser,ElapsedTime\r\n";
  const std::string rec5 = "'26-03-04 05:06:07,5,0,0x8001,0x102,17,5,5,3,0x10,0x0,1,1,1,ABC123,42\r\n";
  struct Case {
    const char* what;
    uint16_t next, wrap;
    size_t first;  // record of the first line
  } cases[] = {
      {"wrapped at 5", 5, 1, 5}, {"not wrapped", 5, 0, 0}, {"index 667 is taken as no wrap", 667, 1, 0},
      {"index 0 is taken as no wrap", 0, 1, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> produced;
    ASSERT_EQ(RunFormat(Request(Bundle(true, {{19, 0x31, "A100", ScsiSection(c.next, c.wrap)}})), &produced), 0u);
    ASSERT_EQ(produced, std::vector<std::string>{F("_SCSILog_ACC1.csv")});
    const std::string out = ReadFile(produced[0]);
    ASSERT_EQ(out.substr(0, head.size()), head) << c.what;
    std::vector<size_t> order;
    size_t pos = head.size();
    while (pos < out.size()) {
      const size_t end = out.find("\r\n", pos);
      const std::string line = out.substr(pos, end - pos);
      // Sense key and logical library carry the record number.
      const size_t c1 = line.find(',');
      const size_t c2 = line.find(',', c1 + 1);
      const size_t c3 = line.find(',', c2 + 1);
      // Record number = sense key + 256 × logical library; record 300 shows as 44 and 1.
      order.push_back(std::stoul(line.substr(c1 + 1, c2 - c1 - 1)) +
                      256 * std::stoul(line.substr(c2 + 1, c3 - c2 - 1)));
      pos = end + 2;
    }
    ASSERT_EQ(order.size(), 667u) << c.what;
    // With the wrap flag set and next 5, the output runs 5..666 then 0..4. Without the flag, or
    // with next at 667 or 0, it starts at record 0.
    for (size_t k = 0; k < 667; ++k) ASSERT_EQ(order[k], (c.first + k) % 667) << c.what << " line " << k;
    EXPECT_NE(out.find("\r\n" + rec5), std::string::npos) << c.what;
  }
  // One byte short of the ring's end, the section is rejected with 0x20420011.
  EXPECT_EQ(RunFormat(Request(Bundle(true, {{19, 0x31, "A100", std::vector<uint8_t>(248621, 0)}}))),
            0x20420011u);
}

TEST_F(Bundles, SrcBundleSections) {
  // An SRC section has a type byte, a big-endian record count at byte 1, and a header of the given
  // size. Then come count × unit bytes of fill.
  auto section = [](uint8_t type, uint32_t count, size_t header, size_t unit, uint8_t fill) {
    std::vector<uint8_t> s(header, 0);
    s[0] = type;
    PutBe32(&s[1], count);
    s.resize(header + count * unit, fill);
    return s;
  };
  std::vector<uint8_t> image(8, 0xEE);
  // The 8 leading 0xEE bytes precede the first section. The sections are 2×22-byte event records,
  // one 32-byte error record, 16 and 20 bytes of servo words, and a type-9 remainder that is
  // copied raw.
  for (const auto& s : {section(1, 2, 28, 22, 0x20), section(2, 1, 32 - 20, 32, 0x00),
                        section(4, 4, 12, 4, 0x01), section(5, 5, 12, 4, 0x02),
                        std::vector<uint8_t>{9, 1, 2, 3}}) {
    image.insert(image.end(), s.begin(), s.end());
  }
  std::vector<std::string> produced;
  ASSERT_EQ(RunFormat(Request(image, 1), &produced), 0u);
  EXPECT_EQ(produced, (std::vector<std::string>{F("_SRCEventLog.fmt"), F("_SRCErrorLog.fmt"),
                                                F("_SRCServoLogY.fmt"), F("_SRCServoLogZ.fmt"),
                                                F("Unknown file_00")}));
  // The Y section's 16 bytes fall short of one 20-byte record, so only the title is written.
  EXPECT_EQ(ReadFile(F("_SRCServoLogY.fmt")), Title(";  Servo Log     "));  // 16 bytes: no whole five-word record
  EXPECT_EQ(ReadFile(F("_SRCServoLogZ.fmt")),
            Title(";  Servo Log     ") + "2020202 2020202 2020202 2020202 2020202\r\n");
  EXPECT_EQ(ReadFile(F("Unknown file_00")), std::string("\x09\x01\x02\x03", 4));

  EXPECT_EQ(RunFormat(Request(std::vector<uint8_t>(12, 1), 1), &produced), 0u);
  EXPECT_TRUE(produced.empty());
  auto cut = image;
  // The cut keeps only 5 of the first section's 44 record bytes, so the run fails with 0x20420053.
  cut.resize(8 + 28 + 22 + 5);
  EXPECT_EQ(RunFormat(Request(cut, 1)), 0x20420053u);
}

}  // namespace

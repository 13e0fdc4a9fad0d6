// The fixed-layout formatters (servo, statistics, SRC statistics, least
// recently used, element descriptors) and the formatter's file handling,
// with images built here and outputs compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "format_test_support.h"

using namespace fmt_test;

namespace {

// Request writes the image to image.bin and always aims the output at out.fmt, so Out reads the
// result of the latest run. The subtype and the SRC flag default to 0.
class FixedLayout : public ::testing::Test {
 protected:
  TovFormatRequest Request(uint8_t type, const std::vector<uint8_t>& image, uint32_t src = 0,
                           uint8_t subtype = 0) {
    TovFormatRequest r;
    r.logType = type;
    r.subtype = subtype;
    r.srcFlag = src;
    r.inputPath = dir.Write("image.bin", image);
    r.outputPath = dir.File("out.fmt");
    return r;
  }
  std::string Out() { return ReadFile(dir.File("out.fmt")); }
  ScratchDir dir;
};

// Packs each word big-endian, four bytes per word, in the given order.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> v(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) PutBe32(&v[4 * i++], w);
  return v;
}

// Without the SRC flag a record is four words; with it, five. The first word prints in hex without
// leading zeros, and the others print with at least four digits, so 0x12345 prints as 12345. A
// record whose first byte is zero ends the log, so the fourth record of the first case is never
// printed.
TEST_F(FixedLayout, ServoRecords) {
  struct Case {
    const char* what;
    uint32_t src;
    std::vector<uint8_t> image;
    std::string body;
  } cases[] = {
      {"four words, third record starts with a zero byte", 0,
       Words({0x01000002, 3, 0xABCD, 4, 0x02000000, 0x12345, 6, 7, 0x00FFFFFF, 1, 1, 1, 0x01000000, 1, 1, 1}),
       "1000002 0003 ABCD 0004\n2000000 12345 0006 0007\n"},
      {"five words with the SRC flag", 1, Words({0x10000001, 2, 3, 4, 5, 0x20000000, 0, 0, 0, 0}),
       "10000001 0002 0003 0004 0005\n20000000 0000 0000 0000 0000\n"},
      {"a trailing piece shorter than a record is left out", 0,
       [] {
         auto v = Words({0x11111111, 2, 3, 4});
         v.insert(v.end(), {0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
         return v;
       }(),
       "11111111 0002 0003 0004\n"},
      {"empty image", 0, {}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RunFormat(Request(kTovLogServo, c.image, c.src)), 0u) << c.what;
    EXPECT_EQ(Out(), Title(";  Servo Log     ") + Crlf(c.body)) << c.what;
  }
}

std::string Stars(size_t n) { return std::string(n, '*') + "\r\n"; }
// Pads the name with blanks to width columns and closes it with an asterisk, so it lines up under
// Stars(width + 1).
std::string Heading(const std::string& name, size_t width) {
  return name + std::string(width - name.size(), ' ') + "*\r\n";
}

// 4688 bytes hold 1172 four-byte counters. One byte fewer fails and writes nothing.
TEST_F(FixedLayout, StatisticsNeedsAllCounters) {
  std::vector<uint8_t> image(4687, 0);
  EXPECT_EQ(RunFormat(Request(kTovLogStatistics, image)), 0x20420011u);
  EXPECT_FALSE(Exists(dir.File("out.fmt")));

  // Counter i holds i, except counter 1, so each printed number is its counter's index. Pivot uses
  // 0 to 2, gripper 1 picks use 3 to 5 and its good places use 9. Drive 192's picks are 593 to 595
  // and its places 1169 to 1171. The 12 bytes past the counters are not printed.
  image.assign(4688 + 12, 0);
  for (size_t i = 0; i < 1172; ++i) PutBe32(&image[4 * i], static_cast<uint32_t>(i));
  PutBe32(&image[4], 0xFFFFFFFF);  // counters are signed
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  ASSERT_EQ(RunFormat(Request(kTovLogStatistics, image), nullptr,
                [&](uint32_t t, uint32_t p) {
                  calls.emplace_back(t, p);
                  return 0;
                }),
            0u);
  const std::string out = Out();
  const std::string head = Title(";  Statistics Data Log     ") + Stars(64) +
                           Heading("Pivot Statisical Data", 63) + Stars(64) +
                           "Pivot Good              =           0\r\n"
                           "Pivot Retries           =          -1\r\n"
                           "Pivot Errors            =           2\r\n\r\n" +
                           Stars(64) + Heading("Gripper 1 Statisical Data", 63) + Stars(64) +
                           "Gripper 1 Good Picks    =           3\r\n"
                           "Gripper 1 Pick Retries  =           4\r\n"
                           "Gripper 1 Pick Errors   =           5\r\n\r\n"
                           "Gripper 1 Good Places   =           9\r\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  const std::string tail =
      "Drive  192 Good Picks    =         593\r\n"
      "Drive  192 Pick Retries  =         594\r\n"
      "Drive  192 Pick Errors   =         595\r\n\r\n"
      "Drive  192 Good Places   =        1169\r\n"
      "Drive  192 Place Retries =        1170\r\n"
      "Drive  192 Place Errors  =        1171\r\n" +
      std::string(64, '.') + "\r\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(out.find("Drive  193"), std::string::npos);
  // Progress is reported 193 times. The first and last calls give the counter total 1172, and the
  // position rises from 20 to 1172.
  ASSERT_EQ(calls.size(), 193u);
  EXPECT_EQ(calls.front(), std::make_pair(1172u, 20u));
  EXPECT_EQ(calls.back(), std::make_pair(1172u, 20u + 6 * 192));
}

// The image opens with a 5-byte header: head 0x0005, tail 0x000F and one byte 0x02, printed on the
// HEAD/TAIL line. 10-byte entries follow, each holding a 2-byte PEA/index, the previous and next
// indexes, and 4 data bytes.
TEST_F(FixedLayout, LeastRecentlyUsedEntries) {
  const std::string frameHead =
      std::string(";  Last Recently Used  Data Zone B\r\n;   ") + kTime + "\r\n;\r\n" + Stars(66) +
      Stars(66) + "** HEAD\t\tTAIL\t\tNo Null Timestamps\t\t**\r\n";
  const std::string columns = Stars(66) + Stars(66) + "**\t\t* Previous\t* Next\t\t*\t\t**\r\n" +
                              "** PEA\\Index\t* Index\t\t* Index\t\t* Data\t\t**\r\n" + Stars(66);
  const std::string frameTail = "**\t\t*\t\t*\t\t**\r\n" + Stars(66) + Stars(66);
  const std::vector<uint8_t> entry = {0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};
  const std::vector<uint8_t> stars(10, '*');
  auto image = [&](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v = {0x00, 0x05, 0x00, 0x0F, 0x02};
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const std::string entryLine = "** 0x0102\t* 0x0003   \t* 0x0004   \t* 0xDEADBEEF\t**\r\n";
  const std::string starLine = "** 0x2A2A\t* 0x2A2A   \t* 0x2A2A   \t* 0x2A2A2A2A\t**\r\n";
  const std::string header = "** 0x0005\t  0x000F\t  0x02\t\t\t\t**\r\n";
  // An entry prints only if bytes remain after it. An all-asterisk entry prints with 0x2A fields
  // and then ends the list, so the entry after it is not shown.
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::string entries;
  } cases[] = {
      // 25 bytes: the entry at 15 ends exactly at the end and is not printed.
      {"25 bytes", image({entry, entry}), entryLine},
      {"15 bytes", image({entry}), ""},
      {"asterisks end the list", image({entry, stars, entry, {0}}), entryLine + starLine},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RunFormat(Request(kTovLogLruZoneB, c.image)), 0u) << c.what;
    EXPECT_EQ(Out(), frameHead + header + columns + c.entries + frameTail) << c.what;
  }
  EXPECT_EQ(RunFormat(Request(kTovLogLruZoneA, {1, 2, 3})), 0x20420011u);  // no whole header
}

// Descriptor record with the fields the line prints.
std::vector<uint8_t> Descriptor(uint16_t ea, uint8_t flags, const char* tag) {
  // Bytes 0-1 hold the EA, 2 the flags, 3 the logical library, 4-5 the ASC/ASCQ, 7 the SCSI ID, 8
  // the tape alert, 9 Byte9, 10-11 the source StEA, and 12-19 the volume tag. Byte 6 stays zero.
  std::vector<uint8_t> d(20, 0);
  PutBe16(&d[0], ea);
  d[2] = flags;
  d[3] = 0x07;
  PutBe16(&d[4], 0x3B0E);
  d[7] = 0x05;
  d[8] = 0x11;
  d[9] = 0x99;
  PutBe16(&d[10], 0x1234);
  for (int i = 0; i < 8; ++i) d[12 + i] = static_cast<uint8_t>(tag[i]);
  return d;
}

// Subtype 1 needs at least 79334 bytes; one byte fewer fails with no file. Descriptors are 20-byte
// rows from byte 0, so the one at 20 is row 1, and rows run to 2899. The VStE rows start at 58000
// and take 7 bytes each: next index in the first two bytes, then the library byte, so 0x0A prints
// as "A".
TEST_F(FixedLayout, DescriptorSummary) {
  std::vector<uint8_t> image(79333, 0);
  EXPECT_EQ(RunFormat(Request(kTovLogDescriptors, image)), 0x20420011u);
  EXPECT_FALSE(Exists(dir.File("out.fmt")));

  image.assign(79334, 0);
  const auto d = Descriptor(0x9000, 0x3D, "VOL001L6");  // access, except, full, import/export enables
  std::copy(d.begin(), d.end(), image.begin() + 20);
  image[58000 + 7] = 0x01;  // VStE 1: next index 0x0102
  image[58000 + 8] = 0x02;
  image[58000 + 9] = 0x0A;
  // The queue-head tables hold 2-byte entries, 256 each: VStE heads start at 78310 and VIEE heads
  // at 78822. The VIEE table ends exactly at 79334.
  PutBe16(&image[78310 + 2], 0xBEEF);
  PutBe16(&image[78822 + 4], 0xCAFE);
  ASSERT_EQ(RunFormat(Request(kTovLogDescriptors, image, 0, 1)), 0u);
  const std::string out = Out();
  // This subtype writes no title block.
  EXPECT_EQ(out.find(Title(";")), std::string::npos);
  const std::string head =
      "Column Name,EA,Source Logical Library,Source StEA,Volume Tag,Access,Except,Full,Import "
      "Enabled,Export Enabled,Import/Export,ASC/ASCQ,SCSI ID,Tape Alert,Byte9\r\n"
      "0,0x0000,0x00,0x0000,        ,0,0,0,0,0,0,0x0000,0x00,0x00,0x00\r\n"
      "1,0x9000,0x07,0x1234,VOL001L6,1,1,1,1,1,0,0x3B0E,0x05,0x11,0x99\r\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  for (const char* want : {"\r\n\r\nColumn Name,Next Index,Source Logical Library,VStEA,PEA\r\n0,0 (0x0000),0,0x0000,0x0000\r\n1,258 (0x0102),A,0x0000,0x0000\r\n",
                           "2899,0x0000,0x00",
                           "\r\n\r\nColumn Name,VStE Queue Head\r\n0,0x0000\r\n1,0xBEEF\r\n",
                           "\r\n\r\nColumn Name,VIEE Queue Head\r\n0,0x0000\r\n1,0x0000\r\n2,0xCAFE\r\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want;
  const std::string end = "\r\n255,0x0000\r\n\r\n\r\n";
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// Subtype 3 needs 2560000 bytes and writes two CSV files named after the output path, VStE first.
// Each file opens with a time-stamp line. The VStE file holds two tables of 11428 rows and the
// descriptor file four tables of 4000, with indexes restarting at 0 in each, as the line counts
// show.
TEST_F(FixedLayout, DescriptorFixedTables) {
  std::vector<uint8_t> image(2559999, 0);
  EXPECT_EQ(RunFormat(Request(kTovLogDescriptors, image, 0, 3)), 0x20420011u);
  image.assign(2560000, 0);
  // Flags 0x01 set only the Full column.
  const auto d = Descriptor(0x9000, 0x01, "ABCDEFGH");
  std::copy(d.begin(), d.end(), image.begin() + 960000 + 20);  // table 2, index 1
  image[320000 + 1] = 0x05;                                     // VStE table 2, index 0
  std::vector<std::string> produced;
  ASSERT_EQ(RunFormat(Request(kTovLogDescriptors, image, 0, 3), &produced), 0u);
  const std::string vsteName = dir.File("out_VStE.csv"), descName = dir.File("out_ESDescriptors.csv");
  EXPECT_EQ(produced, (std::vector<std::string>{vsteName, descName}));
  const std::string vste = ReadFile(vsteName);
  const std::string stamp = std::string(";   ") + kTime + "\r\n";
  const std::string vsteHead = stamp + "Column Name, Next Index, Source Logical Library, VStEA, PEA\r\n" +
                               "0,0 ( 0x0000 ),0x00,0x0000,0x0000\r\n";
  EXPECT_EQ(vste.substr(0, vsteHead.size()), vsteHead);
  EXPECT_NE(vste.find("11427,0 ( 0x0000 ),0x00,0x0000,0x0000\r\n0,5 ( 0x0005 ),0x00"), std::string::npos);
  EXPECT_EQ(std::count(vste.begin(), vste.end(), '\n'), 2 + 2 * 11428);
  const std::string desc = ReadFile(descName);
  EXPECT_EQ(desc.substr(stamp.size(), 20), "Column Name, EA, Sou");
  EXPECT_NE(desc.find("3999,0x0000,0x00,0x0000,        ,0,0,0,0,0,0,0x0000,0x00,0x00,0x00\r\n"
                      "0,0x0000,0x00,0x0000,        ,0,0,0,0,0,0,0x0000,0x00,0x00,0x00\r\n"
                      "1,0x9000,0x07,0x1234,ABCDEFGH,0,0,1,0,0,0,0x3B0E,0x05,0x11,0x99\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(desc.begin(), desc.end(), '\n'), 2 + 4 * 4000);
}

// A section starts with a 10-byte header: the type byte, 0x41, the data length big-endian in bytes
// 2 to 5, and the characters B100. The data follows.
std::vector<uint8_t> Section(uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> s = {type, 0x41, 0, 0, 0, 0, 'B', '1', '0', '0'};
  PutBe32(&s[2], static_cast<uint32_t>(data.size()));
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// Subtype 4 expects a type-1 section of 7-byte VStE records followed by a type-2 section of
// descriptors. A zero-filled image fails with its own code, not the common one the bad cases below
// get.
TEST_F(FixedLayout, DescriptorTwoSections) {
  EXPECT_EQ(RunFormat(Request(kTovLogDescriptors, std::vector<uint8_t>(2560000, 0), 0, 4)), 0x20420050u);

  std::vector<uint8_t> vste(7 * 2 + 3, 0);  // two whole records and a piece
  // Next index 0x1200 prints as 4608. The 3-byte piece after the two records is dropped.
  vste[0] = 0x12;
  const auto desc = Descriptor(0x9000, 0x00, "TWOSECTS");
  auto image = Section(1, vste);
  const auto second = Section(2, desc);
  image.insert(image.end(), second.begin(), second.end());
  ASSERT_EQ(RunFormat(Request(kTovLogDescriptors, image, 0, 4)), 0u);
  const std::string v = ReadFile(dir.File("out_VStE.csv"));
  EXPECT_NE(v.find("0,4608 ( 0x1200 ),0x00,0x0000,0x0000\r\n1,0 ( 0x0000 ),0x00,0x0000,0x0000\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 2 + 2);
  EXPECT_NE(ReadFile(dir.File("out_ESDescriptors.csv")).find("0,0x9000,0x07,0x1234,TWOSECTS"),
            std::string::npos);

  struct Bad {
    const char* what;
    std::vector<uint8_t> image;
  } bad[] = {
      {"wrong first type", [&] { auto i = Section(2, vste); auto s = Section(2, desc); i.insert(i.end(), s.begin(), s.end()); return i; }()},
      {"wrong second type", [&] { auto i = Section(1, vste); auto s = Section(1, desc); i.insert(i.end(), s.begin(), s.end()); return i; }()},
      {"first section cut", [&] { auto i = Section(1, vste); i.resize(i.size() - 1); return i; }()},
      {"second section cut", [&] { auto i = image; i.resize(i.size() - 1); return i; }()},
      {"no second section", Section(1, vste)},
  };
  // Wrong types, a length that runs past the image and a missing second section all give the same
  // code.
  for (const auto& b : bad) EXPECT_EQ(RunFormat(Request(kTovLogDescriptors, b.image, 0, 4)), 0x20420011u) << b.what;
}

TEST_F(FixedLayout, SrcStatistics) {
  // SRC statistics only come inside an SRC bundle: section type 3, 1000-byte units.
  std::vector<uint8_t> image(8, 0);
  // After eight leading bytes comes a 12-byte section header: type 3 in byte 0, and 1, big-endian,
  // in bytes 1 to 4, matching the single 1000-byte unit that follows.
  std::vector<uint8_t> header(12, 0);
  header[0] = 3;
  PutBe32(&header[1], 1);
  image.insert(image.end(), header.begin(), header.end());
  std::vector<uint8_t> unit(1000, 0);
  // The first eight counters, 100 to 107, fill the eight printed values in order. The rest of the
  // unit is zero and is not printed.
  for (int i = 0; i < 8; ++i) PutBe32(&unit[4 * i], static_cast<uint32_t>(100 + i));
  image.insert(image.end(), unit.begin(), unit.end());
  std::vector<std::string> produced;
  // A bundle request with the SRC flag reports one produced file, named after the output path.
  ASSERT_EQ(RunFormat(Request(kTovLogBundle, image, 1), &produced), 0u);
  ASSERT_EQ(produced, std::vector<std::string>{dir.File("out_SRCStatisticsLog.csv")});
  const std::string want = Title(";  SRC Statistics Data Log     ") + Stars(70) +
                           Heading("Distance Traveled Statisical Data", 69) + Stars(70) +
                           "Number of Hops          =         100\r\n" +
                           Heading("Z Axis Statisical Data", 69) +
                           "Z Distance              =         101\r\n"
                           "Z Distance Meters       =         102\r\n\r\n" +
                           Heading("Y Axis Statisical Data", 69) +
                           "Y Distance              =         103\r\n"
                           "Y Distance Meters       =         104\r\n\r\n" +
                           Stars(70) + Heading("Capacitors and Voltage Statisical Data", 69) +
                           Stars(70) +
                           "Minimum Voltage Exceeded  =         105\r\n"
                           "Initial Capacitance       =         106\r\n"
                           "Current Capacitance       =         107\r\n\r\n";
  EXPECT_EQ(ReadFile(produced[0]), want);
}

TEST_F(FixedLayout, RequestFailures) {
  TovFormatRequest r = Request(7, {1, 2, 3});
  EXPECT_EQ(RunFormat(r), 0x20420011u);  // unknown log type
  EXPECT_FALSE(Exists(r.outputPath));

  // Each case runs CTovFormatLog directly with the fixed time and checks both the result code and
  // the OS error it records. BuildResult packs both little-endian, at bytes 8 and 14 of its
  // result.
  struct Case {
    const char* what;
    std::string input, output;
    TovResult code;
    uint32_t osError;
  } cases[] = {
      {"missing input", dir.File("none.bin"), dir.File("out.fmt"), 0x20420020, 2},
      {"input is a folder", dir.Path(), dir.File("out.fmt"), 0x20420022, 5},
      // Read without waiting for a writer.
      {"input is a named pipe", dir.File("fifo"), dir.File("out.fmt"), 0x20420022, 1920},
      // Refused before the image is read: the log would become its report.
      {"output is the input", dir.Write("same.bin", Words({1, 2, 3, 4})), dir.File("same.bin"), 0x20420020, 32},
      {"output is the input through /proc", dir.Write("same.bin", Words({1, 2, 3, 4})),
       "/proc/self/root" + dir.File("same.bin"), 0x20420020, 32},
      {"output folder missing", dir.Write("in.bin", Words({1, 2, 3, 4})), dir.File("no/out.fmt"),
       0x20420020, 3},
      // The mend: a log that cannot be written whole is a failure, not a success.
      {"output device full", dir.Write("in.bin", Words({1, 2, 3, 4})), "/dev/full", 0x20420021, 112},
  };
  // The fifo must exist before the loop reaches its case, because the case table holds only its
  // path.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    TovFormatRequest q;
    q.logType = kTovLogServo;
    q.inputPath = c.input;
    q.outputPath = c.output;
    CTovFormatLog log(q);
    log.SetTime(FixedTime());
    EXPECT_EQ(log.Run({}), c.code) << c.what;
    EXPECT_EQ(log.OsError(), c.osError) << c.what;
    // A second Run feeds BuildResult, so the code and the OS error must come out the same on a
    // repeat run.
    const auto result = log.BuildResult(log.Run({}));
    EXPECT_EQ(Le32(&result[8]), c.code) << c.what;
    EXPECT_EQ(Le32(&result[14]), c.osError) << c.what;
  }
  // Both same-path cases wrote these words to same.bin. The file still holds them, which shows
  // that the refused runs left the input alone.
  const std::vector<uint8_t> kept = Words({1, 2, 3, 4});
  EXPECT_EQ(ReadFile(dir.File("same.bin")), std::string(kept.begin(), kept.end()));
}

// Ten four-word servo records; the nth record starts with byte n. The callback returns 1 on its
// third call, so the run ends with the cancel code also seen in the event-log test. The output
// keeps the three records written before the cancel.
TEST_F(FixedLayout, CancelKeepsWhatWasWritten) {
  std::vector<uint8_t> image;
  for (uint32_t i = 1; i <= 10; ++i) {
    const auto w = Words({i << 24, 0, 0, 0});
    image.insert(image.end(), w.begin(), w.end());
  }
  int calls = 0;
  EXPECT_EQ(RunFormat(Request(kTovLogServo, image), nullptr, [&](uint32_t, uint32_t) { return ++calls == 3 ? 1 : 0; }),
            0x20400001u);
  EXPECT_EQ(Out(), Title(";  Servo Log     ") +
                       "1000000 0000 0000 0000\r\n2000000 0000 0000 0000\r\n3000000 0000 0000 0000\r\n");
}

}  // namespace

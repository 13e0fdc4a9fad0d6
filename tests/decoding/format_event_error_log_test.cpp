// The formatters that decode through the definition headers: the error log,
// the local event log (templates and built-in renderings) and the SRC event
// log with structure decoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format_test_support.h"

using namespace fmt_test;

namespace {

// Written as system.h by SetUp. Each ET_ type define is followed by the EST_ subtypes under it,
// and the expected lines print these names without their prefixes, so ET_XY with EST_XY_MOVE shows
// as "XY" and "XY_MOVE". The MT_, TID_, NODE_, KDM_ and WEB_ defines supply the names that the
// built-in renderings print, such as MOTION, ACC_1 and WEB_LOC_LOGS.
const char kSystemH[] =
    "#define ET_ERROR 0x01\n#define EST_POSTED 0x01\n"
    "#define ET_XY 0x02\n#define EST_XY_MOVE 0x01\n"
    "#define ET_PICKER 0x03\n#define EST_PICK 0x01\n#define EST_PLACE 0x02\n"
    "#define ET_USER 0x04\n#define EST_LOGIN 0x01\n#define EST_NEWLINE 0x02\n"
    "#define ET_SYSTEM 0x07\n#define EST_CARD_INFO 0x01\n#define EST_CARD_INFO2 0x02\n"
    "#define ET_KDM 0x08\n#define EST_DISPLAY_MENU 0x01\n#define EST_KDM_DISPLAY_SCREEN 0x02\n"
    "#define ET_DRV_422 0x09\n#define EST_CMD 0x01\n#define EST_RESP 0x02\n"
    "#define ET_MESSAGE 0x0A\n#define EST_SENT 0x01\n"
    "#define ET_RP_RECEIVE 0x0B\n#define EST_RP_CLIENT_CHECK 0x01\n"
    "#define MT_RESPONSE 0x0002\n#define MT_STATUS 0x0102\n"
    "#define TID_SCSI 0x02\n#define TID_MOTION 0x03\n"
    "#define NODE_ACC_START 0x31\n#define NODE_ACC_END 0x31\n"
    "#define KDM_MAIN_M 0x01\n#define KDM_LOGIN_S 0x02\n"
    "#define WEB_TYPE_CLI 2\n#define WEB_LOC_LOGS 0x11\n";
// Column widths that follow: type 11, subtype 19, message (W1) 9, task (W2) 7, node 7.

const char kEventTable[] =
    "STBL=%AXIS\nSTR=\"X axis\"\nVAL=01\nETBL\n"
    "EVNT=03\nEVSB=01\nSTR3=\"exact %1DEC\",0\n"
    "EVNT=03\nEVSB=FF\nEVAL=03,ge,0x80\nSTR3=\"any ge\",0\n"
    "EVNT=03\nEVSB=FF\nSTR3=\"any\",0\n"
    "EVNT=09\nEVSB=FF\nSTR3=\"ff first\",0\n"
    "EVNT=09\nEVSB=01\nSTR3=\"exact later\",0\n"
    "EVNT=02\nEVSB=01\nSTR3=\"A%2HEX[04]\",1\nSTR4=\"B%2HEX[4]\",1\nSTR5=\"bit %1DEC\",2.7\n"
    "STR6=\"%AXIS|%ASCI|%RSLT|%1DEC[15]|%TASK[10]\",0,4,5,5,6\nINFO=\"not printed\",0\n"
    "EVNT=04\nEVSB=02\nSTR3=one\\ntwo\nSTR4=\"x%1DECy\",14\n"
    "STBL=%LATE\nSTR=\"late\"\nVAL=01\nETBL\n";

// Gives each test a scratch folder that holds the definitions and the event table. A test may
// point system or table at a missing file before it calls Format. Format always runs a type-24
// event log without the SRC flag.
class EventLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    system = dir.Write("system.h", kSystemH);
    table = dir.Write("events.txt", kEventTable);
  }
  // Writes the image as event.bin and checks the result code against want. EXPECT rather than
  // ASSERT lets it still return the output file's text, so failing cases can go on to check the
  // file.
  std::string Format(const std::vector<uint8_t>& image, TovResult want = 0) {
    TovFormatRequest r;
    r.logType = kTovLogEvent24;
    r.inputPath = dir.Write("event.bin", image);
    r.outputPath = dir.File("event.fmt");
    r.systemPath = system;
    r.eventTablePath = table;
    EXPECT_EQ(RunFormat(r), want);
    return ReadFile(r.outputPath);
  }
  ScratchDir dir;
  std::string system, table;
};

// Builds one 16-byte event record. The head bytes fill it from byte 0, and the millisecond count
// goes big-endian into bytes 12 to 15. The line prints that count as
// days.hours.minutes.seconds.milliseconds: 90061001 is 86400000 + 3600000 + 60000 + 1000 + 1, so
// it prints as 001.01.01.01.001.
std::vector<uint8_t> Rec(std::initializer_list<uint8_t> head, uint32_t ms = 0) {
  std::vector<uint8_t> r(16, 0);
  size_t i = 0;
  for (uint8_t b : head) r[i++] = b;
  PutBe32(&r[12], ms);
  return r;
}

TEST_F(EventLogs, LineLayoutAndTime) {
  // Template offsets count from record byte 2. STR3 at offset 1 prints bytes 3 and 4 as 00AA, and
  // STR5 at 2.7 prints bit 7 of 0xAA. STR6 reads 0x01 (X axis), 'Z', 4 (HARDWARE_ERROR and 4) and
  // 0x03 (MOTION) from offsets 0, 4, 5 and 6. The INFO line does not appear. The first column
  // shows only the 12 bytes before the time.
  auto image = Rec({0x02, 0x01, 0x01, 0x00, 0xAA, 0, 'Z', 4, 0x03, 0, 0, 0x99}, 90061001);
  const auto empty = Rec({0x00, 0x01, 0x02});
  image.insert(image.begin(), empty.begin(), empty.end());  // type 0: no line
  image.push_back(0x02);                                    // a trailing piece is no record
  EXPECT_EQ(Format(image),
            Title(";  Local Event Log     ") +
                "02010100AA005A0403000099 001.01.01.01.001 XY         XY_MOVE            "
                // [15] is 21: no width; [10] is 16.
                "A00AA    B  AA  bit 1  X axis|Z|HARDWARE_ERROR|4|          MOTION\r\n");
}

// Each case compares only what follows the fixed prefix. That prefix is 72 characters: 24 hex
// digits, a blank, the 16-character time, a blank, then the 11- and 19-column type and subtype.
TEST_F(EventLogs, Descriptions) {
  const std::string b9(9, ' '), b7(7, ' ');
  // Matching takes the first template in table order whose subtype equals the record's or is FF
  // and whose EVAL holds. EVAL=03,ge,0x80 compares byte 5, which is offset 3 from byte 2: 0x80
  // picks "any ge" and 0x7F falls through to "any". Template text is padded to 18 columns, for
  // example "exact 7" plus 11 blanks.
  struct Case {
    const char* what;
    std::vector<uint8_t> rec;
    std::string description;  // after the 72-character prefix
  } cases[] = {
      {"exact subtype before a later 255", Rec({0x03, 0x01, 0x07, 0, 0, 0xFF}), "exact 7" + std::string(11, ' ')},
      {"ge holds at 0x80", Rec({0x03, 0x02, 0x00, 0, 0, 0x80}), "any ge" + std::string(12, ' ')},
      {"ge fails at 0x7F", Rec({0x03, 0x02, 0x00, 0, 0, 0x7F}), "any" + std::string(15, ' ')},
      {"earlier 255 before a later exact subtype", Rec({0x09, 0x01}), "ff first" + std::string(10, ' ')},
      {"a later template of another subtype still matches", Rec({0x09, 0x02}), "ff first" + std::string(10, ' ')},
      {"backslash-n ends the line; offset 20 ends the slot", Rec({0x04, 0x02}),
       "one\r\ntwo" + std::string(6, ' ') + "x" + std::string(6, ' ') + "  "},
      {"ERROR: task of byte 5", Rec({0x01, 0x01, 0, 0, 0, 0x03}), b9 + "MOTION "},
      {"USER with a task", Rec({0x04, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       b9 + "SCSI   01 02 03 04 05 06 07 08 09"},
      {"USER without a task", Rec({0x04, 0x01, 0x7F, 1, 2}), b9 + b7},
      {"CARD_INFO", Rec({0x07, 0x01, 0x31, 'A', '1', '0', '0'}), "Firmware Version A100" + b7 + "ACC_1  "},
      {"CARD_INFO2", Rec({0x07, 0x02, 0x20, 0x26, 0x12, 0x31, 0, 0x23, 0x59, 0x58}), "12/31/2026 23:59:58"},
      {"menu", Rec({0x08, 0x01, 0x01}), "MAIN"},
      {"screen", Rec({0x08, 0x02, 0x02}), "LOGIN"},
      {"screen 0 is never named", Rec({0x08, 0x02, 0x00}), ""},
      {"MESSAGE with a result", Rec({0x0A, 0x01, 0x02, 0x31, 0x03, 0, 0x00, 0x02, 0x04}),
       "RESPONSE SCSI   ACC_1  MOTION HARDWARE_ERROR"},
      {"MESSAGE with an 11-bit code", Rec({0x0A, 0x01, 0x02, 0x55, 0x7E, 0, 0xF9, 0x02, 0x00}),
       "STATUS   SCSI   " + b7 + b7},
      {"RP_CLIENT_CHECK", Rec({0x0B, 0x01, 0, 0x02, 0x11, 5, 6, 7, 8, 9, 10, 11}),
       "WEB_TYPE_CLI WEB_LOC_LOGS  11 05 06 07 08 09 0A 0B"},
  };
  // The ASSERT keeps substr from being called past the end of a short output, which would throw
  // instead of failing the case.
  for (const auto& c : cases) {
    const std::string out = Format(c.rec);
    const std::string title = Title(";  Local Event Log     ");
    ASSERT_GE(out.size(), title.size() + 72 + 2) << c.what;
    // The built-in renderings read their fields from byte 2 on. CARD_INFO2 prints the hex digits
    // of 20 26 12 31 and 23 59 58 as 12/31/2026 23:59:58, and the zero byte between them does not
    // appear. USER prints the task name and then bytes 3 to 11 in hex.
    EXPECT_EQ(out.substr(title.size() + 72), c.description + "\r\n") << c.what;
  }
  // Unknown events print INVALID and the widths together less eight blanks.
  EXPECT_EQ(Format(Rec({0x55, 0x01})), Title(";  Local Event Log     ") + "550100000000000000000000 000.00.00.00.000 INVALID" +
                                           std::string(11 + 19 - 8, ' ') + "\r\n");
}

// The fatal exception log (10) and types 24 and 25 hold local event records
// whatever the SRC flag says.
TEST_F(EventLogs, LocalEventLogTypes) {
  const auto image = Rec({0x02, 0x01, 0x01, 0x00, 0xAA}, 1000);
  // The reference is a type-24 run without the SRC flag. Each listed type, run with srcFlag 1,
  // must match it byte for byte.
  const std::string want = Format(image);
  ASSERT_NE(want.find("XY_MOVE"), std::string::npos);
  for (const uint8_t type : {kTovLogEvent10, kTovLogEvent24, kTovLogEvent25}) {
    TovFormatRequest r;
    r.logType = type;
    r.srcFlag = 1;
    r.inputPath = dir.Write("event.bin", image);
    r.outputPath = dir.File("typed.fmt");
    r.systemPath = system;
    r.eventTablePath = table;
    EXPECT_EQ(RunFormat(r), 0u) << int(type);
    EXPECT_EQ(ReadFile(r.outputPath), want) << int(type);
  }
}

TEST_F(EventLogs, MissingFiles) {
  table = dir.File("no-table.txt");  // without a table every event is rendered built in
  EXPECT_THAT(Format(Rec({0x03, 0x01, 0x07})),
              ::testing::EndsWith("PICK               07000000 00 0000 0000\r\n"));
  // Removes the earlier output so that the Exists check below can only find a file that this
  // failing run created.
  std::filesystem::remove(dir.File("event.fmt"));
  system = dir.File("no-system.h");
  // With the definitions file missing, the run fails with this code and writes no output file.
  Format(Rec({0x03, 0x01}), 0x20420022);
  EXPECT_FALSE(Exists(dir.File("event.fmt")));
}

TEST_F(EventLogs, CancelFromProgress) {
  // Sixty 16-byte records make 960 bytes, and every progress call must report that as its total.
  std::vector<uint8_t> image;
  for (int i = 0; i < 60; ++i) {
    const auto r = Rec({0x02, 0x01});
    image.insert(image.end(), r.begin(), r.end());
  }
  TovFormatRequest r;
  r.logType = kTovLogEvent2;
  r.inputPath = dir.Write("event.bin", image);
  r.outputPath = dir.File("event.fmt");
  r.systemPath = system;
  std::vector<uint32_t> positions;
  EXPECT_EQ(RunFormat(r, nullptr, [&](uint32_t total, uint32_t pos) {
              EXPECT_EQ(total, image.size());
              positions.push_back(pos);
              // A nonzero return at offset 800 cancels the run. The result is then the cancel
              // code, and the output file is kept with the lines already written.
              return pos == 800 ? 1 : 0;
            }),
            0x20400001u);
  // Called at offsets that are multiples of 100: every 25th record.
  EXPECT_EQ(positions, (std::vector<uint32_t>{0, 400, 800}));
  const std::string out = ReadFile(r.outputPath);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 51);
}

// SRC event records with the shipped definitions: the structure named by
// the event-file-name table is printed after the description.
TEST(SrcEventLog, StructureDecoding) {
  ScratchDir dir;
  // A 22-byte SRC record: byte 0 is the type 0x20, byte 1 the subtype, byte 2 selects the
  // structure, and the members follow from byte 3. bState is at 3, bFault at 4, lPositionY in 5 to
  // 8 and wVoltage in 9 and 10. Each member prints as hex and as signed decimal with thousands
  // separators.
  std::vector<uint8_t> rec(22, 0);
  rec[0] = 0x20;
  rec[1] = 0x02;
  rec[2] = 3;  // SRC_MSG_STATUS
  rec[3] = 0x01;
  PutBe32(&rec[5], static_cast<uint32_t>(-1234567));
  PutBe16(&rec[9], 8000);
  // Packed time, from the low bits up: seconds in 6 bits, minutes 6, hours 5, day 5 and month 4.
  // Above those come four bits and then two bits that print as the year's digits. So 2 and 6 give
  // 26, and this word prints as 12/31/26 23:59:58.
  PutBe32(&rec[16], (2u << 30) | (6u << 26) | (12u << 22) | (31u << 17) | (23u << 12) | (59u << 6) | 58u);
  // Bytes 20 and 21 hold the milliseconds, printed as .123.
  PutBe16(&rec[20], 123);
  std::vector<uint8_t> unknown(22, 0);
  // An unknown type prints as INVALID after a zero time, with nothing after it.
  unknown[0] = 0x77;
  std::vector<uint8_t> image = rec;
  image.insert(image.end(), unknown.begin(), unknown.end());
  TovFormatRequest r;
  r.logType = kTovLogEvent3;
  r.srcFlag = 1;
  r.inputPath = dir.Write("src.bin", image);
  r.outputPath = dir.File("src.fmt");
  r.systemPath = DefsDir() + "/system.h";
  r.eventTablePath = DefsDir() + "/eventtable.txt";
  ASSERT_EQ(RunFormat(r), 0u);
  EXPECT_EQ(ReadFile(r.outputPath),
            Title(";  Local Event Log     ") +
                "2002030100FFED29791F4000000000009B3F7EFA007B 12/31/26 23:59:58.123 "
                "SRC_MESSAGE    SRC_MSG_RECEIVED    Msg 3" + std::string(13, ' ') + "Status" +
                std::string(6, ' ') + "  " +
                "bState=0x01 (1); bFault=0x00 (0); lPositionY=0xFFED2979 (-1,234,567); "
                "wVoltage=0x1F40 (8,000); \r\n"
                "77000000000000000000000000000000000000000000 00/00/00 00:00:00.000 INVALID\r\n");
}

// The //^ line in system.h names m.h as the header for ET_SRC_MESSAGE, and rec[2] = 9 matches the
// struct tagged BIG. The record is filled with 0x01, so every member reads 0x01010101, which is
// 16,843,009.
TEST(SrcEventLog, MembersPastTheRecordAreLeftOut) {
  ScratchDir dir;
  const std::string sys = dir.Write("system.h",
                                    "#define ET_SRC_MESSAGE 0x20\n#define EST_A 0x01\n//^ET_SRC_MESSAGE = \"m.h\"\n"
                                    "//^ET_OTHER = \"../escape.h\"\n");
  dir.Write("m.h",
            "#define BIG 9\ntypedef struct /* STRUCT_TAG_ID: BIG */\n{\n"
            "UINT32 a;\nUINT32 b;\nCHAR c;\nUINT32 d;\nUINT32 e;\nUINT32 f;\n} BIG_T;\n");
  // Taken from byte 3, a, b, c, d and e use 17 bytes, so f would end at byte 24. That is past the
  // 22-byte record, so f is left out. The expected text leaves out c as well.
  std::vector<uint8_t> rec(22, 0x01);
  rec[0] = 0x20;
  rec[1] = 0x01;
  rec[2] = 9;
  TovFormatRequest r;
  r.logType = kTovLogEvent2;
  r.srcFlag = 1;
  r.inputPath = dir.Write("src.bin", rec);
  r.outputPath = dir.File("src.fmt");
  r.systemPath = sys;
  ASSERT_EQ(RunFormat(r), 0u);
  EXPECT_THAT(ReadFile(r.outputPath),
              ::testing::EndsWith("a=0x01010101 (16,843,009); b=0x01010101 (16,843,009); "
                                  "d=0x01010101 (16,843,009); e=0x01010101 (16,843,009); \r\n"));
}

// Request writes the task names into system.h and three HEC codes into hecq.h. The trailing
// comment of each HEC define is the description printed at the end of an entry line.
class ErrorLog : public ::testing::Test {
 protected:
  ScratchDir dir;
  TovFormatRequest Request(const std::vector<uint8_t>& image) {
    TovFormatRequest r;
    r.logType = kTovLogError;
    r.inputPath = dir.Write("err.bin", image);
    r.outputPath = dir.File("err.fmt");
    r.systemPath = dir.Write("system.h", "#define ET_A 0x01\n#define EST_B 0x01\n#define TID_SCSI 0x02\n"
                                         "#define TID_MOTION 0x03\n");
    r.hecPath = dir.Write("hecq.h",
                          "#define HEC_HECQ_CAL 0x3810 // Calibration required\n"
                          "#define HEC_HECQ_TEACH 0x3820 // Teach required; required again\n"
                          "#define HEC_HECQ_GRIP 0x4101 // Gripper service required\n");
    return r;
  }
};

// Builds a 32-byte error entry with fixed values, a chosen HEC code in bytes 19 and 20, byte 13,
// and the task in byte 25. Bytes 0 to 3 pack the time, which prints as 03/04/26 05:06:07, and the
// remaining bytes print in groups.
std::vector<uint8_t> Entry(uint16_t hec, uint8_t byte13, uint8_t task) {
  std::vector<uint8_t> e(32, 0);
  PutBe32(&e[0], (2u << 30) | (6u << 26) | (3u << 22) | (4u << 17) | (5u << 12) | (6u << 6) | 7u);
  e[4] = 0xA5;
  for (int i = 0; i < 8; ++i) e[5 + i] = static_cast<uint8_t>(i + 1);
  e[13] = byte13;
  PutBe16(&e[14], 0x3B0E);
  e[16] = 0x11;
  e[17] = 0x22;
  e[18] = 0x33;
  PutBe16(&e[19], hec);
  e[21] = 0x44;
  e[22] = 0x55;
  e[23] = 0x66;
  e[24] = 0x77;
  e[25] = task;
  PutBe16(&e[26], 0x0102);
  e[28] = 0xA1;
  e[29] = 0xA2;
  e[30] = 0xA3;
  e[31] = 0xA4;
  return e;
}

TEST_F(ErrorLog, EntriesAndTheInitiatedRule) {
  // With byte 13 = 0x10, only the first "required" becomes "initiated", and only for 0x3810 and
  // 0x3820. 0x4101 keeps its text, and 0x20 leaves 0x3810 unchanged. An unknown code with task
  // 0x7F prints a blank 7-column task and no description.
  struct Case {
    uint16_t hec;
    uint8_t byte13, task;
    std::string tail;  // after the bytes
  } cases[] = {
      {0x3810, 0x10, 0x02, "SCSI   Calibration initiated"},
      {0x3810, 0x20, 0x02, "SCSI   Calibration required"},
      {0x3820, 0x10, 0x03, "MOTION Teach initiated; required again"},
      {0x4101, 0x10, 0x03, "MOTION Gripper service required"},
      {0x9999, 0x10, 0x7F, "       "},
  };
  for (const auto& c : cases) {
    auto image = Entry(c.hec, c.byte13, c.task);
    image.resize(image.size() + 31, 0x55);  // a piece shorter than an entry is left out
    ASSERT_EQ(RunFormat(Request(image)), 0u);
    char hec[8];
    std::snprintf(hec, sizeof hec, "%04X", c.hec);
    char b13[4];
    std::snprintf(b13, sizeof b13, "%02X", c.byte13);
    char task[4];
    std::snprintf(task, sizeof task, "%02X", c.task);
    EXPECT_EQ(ReadFile(dir.File("err.fmt")),
              Title(";  Error Log     ") + "03/04/26 05:06:07 A5 0102030405060708 " + b13 +
                  " 3B0E 11 22 33 " + hec + " 44 55 66 77 " + task + " 0102 A1 A2 A3 A4 " + c.tail + "\r\n")
        << c.hec;
  }
  auto two = Entry(0x3810, 0, 2);
  two.resize(64, 0);  // the second entry starts with 0: end of log
  two.resize(96, 0x11);
  ASSERT_EQ(RunFormat(Request(two)), 0u);
  const std::string out = ReadFile(dir.File("err.fmt"));
  // Only the first entry is printed, and the line-end count of 3 checks that.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

TEST_F(ErrorLog, DefinitionsAreRequired) {
  TovFormatRequest r = Request(Entry(0x3810, 0, 2));
  r.hecPath = dir.File("none.h");
  // Without the HEC file the run fails and leaves no output.
  EXPECT_EQ(RunFormat(r), 0x20420022u);
  EXPECT_FALSE(Exists(r.outputPath));
  r = Request(Entry(0x3810, 0, 2));
  r.systemPath = dir.File("defs.h");  // no event codes and no system.h in the path
  dir.Write("defs.h", "#define TID_SCSI 0x02\n");
  // A definitions file with no ET_ or EST_ codes fails with a code of its own.
  EXPECT_EQ(RunFormat(r), 0x20420029u);
  EXPECT_FALSE(Exists(r.outputPath));
}

}  // namespace

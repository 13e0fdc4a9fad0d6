// The format request record: built and read back, and records whose text
// lengths do not fit are refused rather than read past.
#include <gtest/gtest.h>

#include "format_test_support.h"

using namespace fmt_test;

namespace {

TEST(FormatRequest, RoundTripAndLayout) {
  TovFormatRequest req;
  req.logType = 21;
  req.subtype = 4;
  req.srcFlag = 0x01020304;
  req.inputPath = "in.bin";
  req.outputPath = "out.csv";
  req.systemPath = "defs/system.h";
  req.eventTablePath = "t";
  const auto rec = tovformat::BuildFormatRequest(req);
  // A 30-byte fixed part followed by the five texts, each with its NUL: "in.bin" 7, "out.csv" 8,
  // "defs/system.h" 14, the empty hec path 1 and "t" 2.
  ASSERT_EQ(rec.size(), 30u + 7 + 8 + 14 + 1 + 2);
  EXPECT_EQ(Le16(&rec[0]), 18);
  EXPECT_EQ(Le16(&rec[2]), 1010);
  EXPECT_EQ(rec[12], 0xFF);
  EXPECT_EQ(rec[14], 21);
  EXPECT_EQ(rec[15], 4);
  // Text lengths are 16-bit little-endian fields two bytes apart from byte 16, and they count the
  // NUL; byte 22 holds the fourth, the empty hec path.
  EXPECT_EQ(Le16(&rec[16]), 7);
  EXPECT_EQ(Le16(&rec[22]), 1);  // an empty text is its NUL
  // srcFlag lies little-endian at byte 26 and ends where the texts begin at byte 30.
  EXPECT_EQ(Le32(&rec[26]), 0x01020304u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[30])), "in.bin");
  EXPECT_EQ(tovformat::FormatRequestSize(rec.data(), rec.size()), rec.size());
  TovFormatRequest back;
  ASSERT_EQ(tovformat::ParseFormatRequest(rec.data(), rec.size(), back), 0u);
  EXPECT_EQ(back.outputPath, "out.csv");
  EXPECT_EQ(back.systemPath, "defs/system.h");
  EXPECT_EQ(back.hecPath, "");
  EXPECT_EQ(back.eventTablePath, "t");
  EXPECT_EQ(back.srcFlag, 0x01020304u);
}

TEST(FormatRequest, LengthsMustFitTheRecord) {
  TovFormatRequest req;
  req.inputPath = "abc";
  auto rec = tovformat::BuildFormatRequest(req);
  struct Case {
    const char* what;
    size_t size;
    uint16_t length0;
    TovResult code;
    const char* input;
  } cases[] = {
      {"whole", rec.size(), 4, 0, "abc"},
      {"shorter than the fixed part", 29, 4, 0x20420011, ""},
      {"texts run past the end", rec.size() - 1, 4, 0x20420011, ""},
      {"length without a NUL inside", rec.size(), 2, 0, "ab"},
      {"huge length", rec.size(), 0xFFFF, 0x20420011, ""},
  };
  for (const auto& c : cases) {
    auto r = rec;
    // Only the first length is replaced and the other four stay 1, so a record needs 30 + length0
    // + 4 bytes. 0xFFFF asks for 65569 bytes, far past the record, while 2 is shorter than "abc"
    // and its NUL and is read as the text "ab".
    PutLe16(&r[16], c.length0);
    TovFormatRequest out;
    EXPECT_EQ(tovformat::ParseFormatRequest(r.data(), c.size, out), c.code) << c.what;
    if (!c.code) {
      EXPECT_EQ(out.inputPath, c.input) << c.what;
    }
  }
  // A null record is refused even with a size that would cover the fixed part.
  EXPECT_EQ(tovformat::ParseFormatRequest(nullptr, 100, req), 0x20420011u);
}

}  // namespace

// CTovDebTask_FormatLog without a session: the request record in, the result
// record out (Status, saved platform error, bundle names).
#include <gtest/gtest.h>

#include "format_test_support.h"

#include "decoding/TovDebTask_FormatLog.h"

using namespace fmt_test;

namespace {

// Each case encodes a request, runs the task with no session and reads the result record at fixed
// offsets: the status at 8, the saved platform error at 14, the names' byte count at 44 and the
// names from 48. The record is 49 bytes plus those names, so only the bundle case, whose names are
// one CSV path and its NUL, is longer.
TEST(FormatLogTask, ResultRecords) {
  ScratchDir dir;
  std::vector<uint8_t> bundle = {31, 0x31, 0, 0, 0, 2, 'A', '1', '0', '0', 'o', 'k'};
  const std::string bin = dir.Write("lib.bin", bundle);
  struct Case {
    const char* what;
    uint8_t type;
    std::string input, output;
    TovResult status;
    uint32_t osError;
    std::string names;  // NUL-separated, bundles only
  } cases[] = {
      {"bundle", 241, bin, dir.File("Lib.bin"), 0, 0, dir.File("Lib_CartridgeStats_00.csv") + '\0'},
      {"missing input", 4, dir.File("none.bin"), dir.File("x.fmt"), 0x20420020, 2, ""},
      {"unknown type", 7, bin, dir.File("x.fmt"), 0x20420011, 0, ""},
  };
  for (const auto& c : cases) {
    TovFormatRequest req;
    req.logType = c.type;
    req.inputPath = c.input;
    req.outputPath = c.output;
    const auto rec = tovformat::BuildFormatRequest(req);
    CTovDebTask_FormatLog task(nullptr, rec.data(), rec.size());
    EXPECT_STREQ(task.GetTaskName(), "FormatLog");
    // Execute returns 0 even for a missing input or an unknown type; the failure is carried in the
    // status field instead.
    ASSERT_EQ(task.Execute(), 0u) << c.what;
    ASSERT_EQ(task.GetOutputSize(), 49 + c.names.size()) << c.what;
    const uint8_t* out = task.GetOutput();
    EXPECT_EQ(Le16(out + 2), 1010) << c.what;
    EXPECT_EQ(Le32(out + 8), c.status) << c.what;
    EXPECT_EQ(Le32(out + 14), c.osError) << c.what;
    EXPECT_EQ(Le32(out + 44), c.names.size()) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 48), c.names.size()), c.names) << c.what;
  }
}

TEST(FormatLogTask, RequestWhoseTextsDoNotFit) {
  TovFormatRequest req;
  req.inputPath = "in";
  auto rec = tovformat::BuildFormatRequest(req);
  // With only inputPath set, the last three texts are empty and take one NUL each, so dropping
  // three bytes leaves their lengths reaching past the record; the task then gives a bare 49-byte
  // result with status 0x20420011.
  rec.resize(rec.size() - 3);
  CTovDebTask_FormatLog task(nullptr, rec.data(), rec.size());
  ASSERT_EQ(task.Execute(), 0u);
  ASSERT_EQ(task.GetOutputSize(), 49u);
  EXPECT_EQ(Le32(task.GetOutput() + 8), 0x20420011u);
}

}  // namespace

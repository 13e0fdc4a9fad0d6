// Texts of result codes, as traces and message boxes show them.
#include <gtest/gtest.h>

#include "framework/TovResult.h"

namespace {

// Each code maps to "RC(" plus eight lowercase hex digits, a comma, the text and a newline; a code
// with no table produces an empty string, not a bare prefix.
TEST(ResultCodeTest, TextsOfEveryFacility) {
  const struct {
    TovResult code;
    const char* text;
  } cases[] = {
      // Platform numbers, also a program bit without facility.
      {0, "RC(00000000), The operation completed successfully.\n"},
      {2, "RC(00000002), The system cannot find the file specified.\n"},
      {14, "RC(0000000e), Not enough storage is available to complete this operation.\n"},
      {109, "RC(0000006d), The pipe has been ended.\n"},
      {234, "RC(000000ea), More data is available.\n"},
      {1460, "RC(000005b4), This operation returned because the timeout period expired.\n"},
      {0x20000005, "RC(20000005), Unknown error 536870917.\n"},
      // Framework table, shared by facilities 0x020, 0x040 and 0x080.
      {0x20400001, "RC(20400001), Task was canceled.\n"},
      {0x20200005, "RC(20200005), Thread terminated.\n"},
      {0x20200006, "RC(20200006), Port is no open.\n"},
      {0x2020000A, "RC(2020000a), Internal error, buffer is empty.\n"},
      {0x20800103, "RC(20800103), ASPI call 'TranslateASPI32Address' Failed.\n"},
      {0x2020000B, "RC(2020000b), Port lost.\n"},
      {0x2020000C, "RC(2020000c), Unkown error.\n"},
      {0x20400002, "RC(20400002), Unkown error.\n"},
      {0x20800001, "RC(20800001), Unkown error.\n"},
      // Session control.
      {0x20410001, "RC(20410001), Description of SesCtrl unique error 1.\n"},
      {0x20410003, "RC(20410003), Unkown SesCtrl error.\n"},
      // Debug tasks: decimal-looking numbers, gaps, SCSI conditions.
      {0x20420003, "RC(20420003), Child task can not be created.\n"},
      {0x20420010, "RC(20420010), Ack is not returned.\n"},
      {0x2042000A, "RC(2042000a), Unkown DebTask error.\n"},
      {0x20420016, "RC(20420016), SCSI Error is returned\n"},
      {0x20420045, "RC(20420045), Unkown DebTask error.\n"},
      {0x20420057, "RC(20420057), Can't find active Shuttle Managmente Cards .\n"},
      {0x20420058, "RC(20420058), Invalid Message Returned.\n"},
      {0x20423B0E, "RC(20423b0e), Medium Source Element Empty.\n"},
      {0x20424E00, "RC(20424e00), Overlapped Commands Attempted.\n"},
      // Library tasks.
      {0x20430001, "RC(20430001), SCSI I/F Task error.\n"},
      {0x2043010C, "RC(2043010c), Invalid element type.\n"},
      {0x20430002, "RC(20430002), Unkown LibTask error.\n"},
      // Facilities without a table.
      {0x20210001, ""},
      {0x20440001, ""},
      {0x2FFF0001, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    // Both forms must agree: FormatResultCodeTo returns the length it wrote into buf.
    EXPECT_EQ(c.text, FormatResultCode(c.code));
    char buf[256];
    size_t n = FormatResultCodeTo(c.code, buf, sizeof buf);
    EXPECT_EQ(std::string(c.text), std::string(buf, n));
  }
}

// The named constants must land on the entries whose texts the table holds, so a renumbered
// constant shows up here.
TEST(ResultCodeTest, NamedConstantsCarryTheirTableTexts) {
  const struct {
    TovResult code;
    const char* text;
  } cases[] = {
      {tov::kThreadTerminated, "Thread terminated."},
      {tov::kCancelRequested, "Cancel requested."},
      {tov::kDebNoAck, "Ack is not returned."},
      {tov::kDebTimeoutRecovery, "Recovery method from Timeout when doing transfer."},
      {tov::kDebNoShuttleManager, "Can't find active Shuttle Managmente Cards ."},
      {tov::kDebNotR10bFile, "ES Data File is not R10b, could not be formated."},
      {tov::kScsiDoorOpen, "Logical Unit Not Ready, Door is Open."},
      {tov::kLibBufferTooLarge, "Buffer size is larger than MAX_BUFFER_SIZE for SCSI Read/Write Buffer."},
  };
  for (const auto& c : cases) {
    char expected[256];
    // Builds the expected line with the same layout the formatter uses.
    std::snprintf(expected, sizeof expected, "RC(%08x), %s\n", c.code, c.text);
    EXPECT_EQ(expected, FormatResultCode(c.code));
  }
}

// With an 8-byte buffer only 7 characters fit before the terminator, yet the returned length is
// that of the whole text, as snprintf reports it.
TEST(ResultCodeTest, ShortBufferIsTruncatedAndTerminated) {
  char buf[8];
  size_t n = FormatResultCodeTo(tov::kThreadTerminated, buf, sizeof buf);
  EXPECT_EQ(FormatResultCode(tov::kThreadTerminated).size(), n);
  EXPECT_STREQ("RC(2020", buf);
}

}  // namespace

// CAN bus status analysis: event-log files in, "CAN Bus Status.csv" out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "decoding/TovAnalyzeEventLog.h"
#include "decoding/TovDebTask_AnalyzeCANEventLog.h"
#include "framework/TovBytes.h"

namespace fs = std::filesystem;

namespace {

using support::ScratchDir;

using Log = std::vector<uint8_t>;

/// Appends one 16-byte event record: type, subtype, ten data bytes, time.
void Record(Log& log, uint8_t type, uint8_t subtype, std::vector<uint8_t> data, uint32_t time) {
  // Pads or cuts the data to exactly ten bytes, so every record is 16 bytes: type, subtype, ten
  // data bytes and four time bytes. For example, {node} becomes the node followed by nine zero
  // bytes.
  data.resize(10, 0);
  log.push_back(type);
  log.push_back(subtype);
  log.insert(log.end(), data.begin(), data.end());
  uint8_t t[4];
  // The time goes into the record's last four bytes through PutBe32. Two records that differ only
  // in time are therefore different records to the analysis.
  PutBe32(t, time);
  log.insert(log.end(), t, t + 4);
}
/// The record that names the card whose log this is.
void Reporter(Log& log, uint8_t node) { Record(log, 0x0A, 0x24, {node}, 1); }
// Appends a type 4, subtype 'g' record whose first data byte is the failing node. The expected
// tables show each one counted under CAN_RCV_NODE_RESET.
void G(Log& log, uint8_t failing, uint32_t time) { Record(log, 4, 'g', {failing}, time); }

// Builds ten data bytes: a in bytes 0–3, b in 4–7 and c in 8–9. In the x and y cases these land in
// three counter columns. For example, x with (3, 0, 2) is listed as Dup 3, CheckSum 0 and NACKs 2.
std::vector<uint8_t> Be32Bytes(uint32_t a, uint32_t b, uint16_t c) {
  std::vector<uint8_t> v(10);
  PutBe32(&v[0], a);
  PutBe32(&v[4], b);
  PutBe16(&v[8], c);
  return v;
}

// Truncates on open. The cases reuse the names log0.bin and log1.bin in one scratch folder, and
// without truncation a shorter log would keep the tail of the previous case's log.
void WriteFile(const std::string& path, const Log& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the file in binary so the "\r\n" line ends are compared exactly as the analysis wrote
// them.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The expected table always starts with this header line, even when no event produces a data line.
const std::string kHeader =
    "Reporting Node Card, Error Type, Failing Node Card, CAN ID, Error Count, Dup Messages, CheckSum Errors, "
    "Packets Send, Lost Messages, NACKs\r\n";

}  // namespace

TEST(CanAnalysis, TablesFromLogs) {
  struct Case {
    const char* name;
    std::vector<Log> files;
    std::vector<std::string> lines;  // without the header, each ending in "\r\n"
  };
  std::vector<Case> cases;
  {
    Log a;
    Reporter(a, 0x31);
    G(a, 0x21, 1000);
    // The identical g record (same reporter, failing node and time) in two files is counted once,
    // so Error Count is 1, not 2.
    cases.push_back({"same g record in two files", {a, a}, {"ACC1,CAN_RCV_NODE_RESET,OPC1,,1,,,,,"}});
  }
  {
    Log a, b;
    Reporter(a, 0x31);
    G(a, 0x21, 1000);
    Reporter(b, 0x31);
    G(b, 0x21, 2000);
    // Records with the same reporter and failing node but different times merge into one line, and
    // their count adds up to 2.
    cases.push_back({"two different g records", {a, b}, {"ACC1,CAN_RCV_NODE_RESET,OPC1,,2,,,,,"}});
  }
  {
    // The log fetched twice in a row: both copies hold both records.
    Log a;
    Reporter(a, 0x31);
    G(a, 0x21, 1000);
    G(a, 0x21, 2000);
    // Duplicates are found per record, not per file. Two copies of a two-record log give a count
    // of 2, not 4.
    cases.push_back({"a log fetched twice counts each record once", {a, a}, {"ACC1,CAN_RCV_NODE_RESET,OPC1,,2,,,,,"}});
  }
  {
    Log a;
    Reporter(a, 0x21);
    Record(a, 4, 'a', {0x31}, 10);
    Record(a, 4, 'z', {0x31}, 11);
    Record(a, 4, 'G', {0x31}, 12);
    Record(a, 5, 'g', {0x31}, 13);
    // Only the type 4 subtypes used elsewhere here make lines. Subtypes 'a', 'z' and upper-case
    // 'G', and type 5 'g', give none, so the table is the header alone.
    cases.push_back({"other subtypes and types", {a}, {}});
  }
  {
    Log a;
    G(a, 0x31, 5);
    // With no reporting-node record the first column stays empty, while the failing node is still
    // labelled.
    cases.push_back({"no reporting-node record", {a}, {",CAN_RCV_NODE_RESET,ACC1,,1,,,,,"}});
  }
  {
    Log a;
    Reporter(a, 0x52);
    G(a, 0x65, 5);
    Record(a, 4, 's', {0x41, 0x17}, 6);
    // 0x65 has no label, so it shows as NA. The 's' record's second data byte 0x17 appears in the
    // CAN ID column as decimal 23, and its failing node 0x41 appears as MCP1.
    cases.push_back({"nodes 0x52 and 0x65",
                     {a},
                     {"MCP18,CAN_RCV_NODE_RESET,NA,,1,,,,,", "MCP18,NODE_INACTIVE,MCP1,23,1,,,,,"}});
  }
  {
    Log a;
    Reporter(a, 0x11);
    Record(a, 4, 'x', {}, 7);
    Record(a, 4, 'y', {}, 8);
    // x and y records with all-zero data still produce lines with zeros. x fills Dup, CheckSum and
    // NACKs; y fills Packets Send, Lost and NACKs.
    cases.push_back({"all-zero x and y records",
                     {a},
                     {"MDA1,CAN_LOG_DATA_RECEIVE,,,,0,0,,,0,", "MDA1,CAN_LOG_DATA_SEND,,,,,,0,0,0,"}});
  }
  {
    Log a, b;
    Reporter(a, 0x32);
    Record(a, 4, 'x', Be32Bytes(3, 0, 2), 100);
    Record(a, 4, 'y', Be32Bytes(4000000000u, 9, 0), 100);
    Reporter(b, 0x32);
    Record(b, 4, 'x', Be32Bytes(3, 0, 2), 100);  // the same record again: dropped
    Record(b, 4, 'x', Be32Bytes(5, 1, 0), 200);  // a later one: its own line
    // x and y lines are never summed. An identical x record is dropped, but one with other data or
    // time gets its own line after the lines already written. 4000000000 is printed as an unsigned
    // value.
    cases.push_back({"x and y are listed, not counted",
                     {a, b},
                     {"ACC2,CAN_LOG_DATA_RECEIVE,,,,3,0,,,2,", "ACC2,CAN_LOG_DATA_SEND,,,,,,4000000000,9,0,",
                      "ACC2,CAN_LOG_DATA_RECEIVE,,,,5,1,,,0,"}});
  }
  {
    // An empty record ends the events; the reporting node is searched in the
    // whole log and the last one counts.
    Log a;
    Reporter(a, 0x31);
    G(a, 0x22, 1);
    // The all-zero record stops the event scan, so the 0x23 record after it makes no line. The
    // reporter 0x42 after it still names the node as MCP2, because the reporter search covers the
    // whole log.
    Record(a, 0, 0, {}, 0);
    G(a, 0x23, 2);
    Reporter(a, 0x42);
    a.push_back(4);  // a trailing part of a record is ignored
    cases.push_back({"empty record and last reporter", {a}, {"MCP2,CAN_RCV_NODE_RESET,OPC2,,1,,,,,"}});
  }
  {
    // "g" and "s" entries merge on event, failing node and CAN ID only.
    Log a, b;
    Reporter(a, 0x31);
    G(a, 0x21, 1);
    Reporter(b, 0x32);
    G(b, 0x21, 2);
    Record(b, 4, 's', {0x21, 1}, 3);
    Record(b, 4, 's', {0x21, 2}, 4);
    // g records for failing node 0x21 from reporters 0x31 and 0x32 merge into one line with count
    // 2, labelled with the first reporter, ACC1. The two s records differ only in CAN ID, so they
    // stay as two lines.
    cases.push_back({"merging keys",
                     {a, b},
                     {"ACC1,CAN_RCV_NODE_RESET,OPC1,,2,,,,,", "ACC2,NODE_INACTIVE,OPC1,1,1,,,,,",
                      "ACC2,NODE_INACTIVE,OPC1,2,1,,,,,"}});
  }

  // One folder serves every case. table.csv is rewritten each time, and the inputs are rewritten
  // by the truncating WriteFile.
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < c.files.size(); ++i) {
      inputs.push_back(dir.File("log" + std::to_string(i) + ".bin"));
      WriteFile(inputs.back(), c.files[i]);
    }
    // r.lines counts the data lines only, never the header.
    const CanAnalysisResult r = AnalyzeCanEventLogs(inputs, dir.File("table.csv"));
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.lines, c.lines.size());
    std::string expected = kHeader;
    for (const std::string& l : c.lines) expected += l + "\r\n";
    EXPECT_EQ(ReadText(dir.File("table.csv")), expected);
  }
}

// By these cases, the name is built from the last input's folder, then the file name's part before
// a blank, then " CAN Bus Status.csv". A blank in the folder part or within the last four
// characters does not count, and then the part is empty. For example, "/logs/ab c.bin" gives "ab"
// and "x y" gives nothing.
TEST(CanAnalysis, DerivedOutputName) {
  struct Case {
    std::vector<std::string> inputs;
    const char* name;
  };
  const Case cases[] = {
      {{"/logs/B1 EventLog ACC1 A.bin"}, "/logs/B1 CAN Bus Status.csv"},
      {{"/a/first one.bin", "/logs/B2 EventLog OPC1 B.bin"}, "/logs/B2 CAN Bus Status.csv"},
      {{"/logs/nospace.bin"}, "/logs/ CAN Bus Status.csv"},
      {{"/my logs/file.bin"}, "/my logs/ CAN Bus Status.csv"},  // a blank before the last "/" does not count
      {{"/logs/abc.b n"}, "/logs/ CAN Bus Status.csv"},         // a blank within the last four characters
      {{"/logs/ab c.bin"}, "/logs/ab CAN Bus Status.csv"},
      {{"x y"}, " CAN Bus Status.csv"},
      {{}, "CAN Bus Status.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTovAnalyzeEventLog::DerivedOutputName(c.inputs), c.name);
  }

  // A run without an output name writes to the derived one.
  ScratchDir dir;
  Log a;
  G(a, 0x31, 1);
  const std::string in = dir.File("B7 EventLog MDA1 A.bin");
  WriteFile(in, a);
  // An empty output name makes the analysis derive one from the input. Here "B7 EventLog MDA1
  // A.bin" gives "B7 CAN Bus Status.csv" in the same folder.
  const CanAnalysisResult r = AnalyzeCanEventLogs({in}, "");
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.output, dir.File("B7 CAN Bus Status.csv"));
  EXPECT_TRUE(fs::exists(r.output));
}

TEST(CanAnalysis, NodeLabels) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, "NA"},    {0x0F, "NA"},     {0x10, "MDA0"}, {0x11, "MDA1"}, {0x21, "OPC1"},  {0x22, "OPC2"},
      {0x31, "ACC1"},  {0x4F, "MCP15"},  {0x50, "MCP16"}, {0x52, "MCP18"}, {0x5F, "MCP31"}, {0x60, "NA"},
      {0x65, "NA"},    {0xFF, "NA"},
  };
  // The cases show MCP numbers counting up from 0x40: 0x4F is MCP15 and 0x5F is MCP31. Every value
  // outside the labelled ranges tested here, such as 0x60, 0x65 and 0xFF, reads NA.
  for (const auto& [node, label] : cases) EXPECT_EQ(CTovAnalyzeEventLog::NodeLabel(node), label) << int(node);
}

TEST(CanAnalysis, FailuresWriteNoTable) {
  ScratchDir dir;
  Log a;
  G(a, 0x31, 1);
  WriteFile(dir.File("good.bin"), a);
  {
    // One missing input fails the whole run, even though good.bin is readable. The OS error number
    // comes back in osError, and no table file is created.
    const CanAnalysisResult r = AnalyzeCanEventLogs({dir.File("good.bin"), dir.File("absent.bin")}, dir.File("t.csv"));
    EXPECT_EQ(r.code, 0x20420020u);
    EXPECT_EQ(r.osError, 2u);
    EXPECT_FALSE(fs::exists(dir.File("t.csv")));
  }
  {
    const CanAnalysisResult r = AnalyzeCanEventLogs({dir.File("good.bin")}, dir.File("no/such/t.csv"));
    EXPECT_EQ(r.code, 0x20420020u);
    // A missing folder is "path not found", as for every file the tool writes.
    EXPECT_EQ(r.failureText, "Create File Error: Create File was unable to complete: 3 Error returned");
  }
}

TEST(CanAnalysis, RequestRecord) {
  const std::vector<std::string> inputs = {"/logs/a b.bin", "/logs/c.bin"};
  std::vector<std::string> in;
  std::string out;
  {
    const auto req = BuildCanAnalysisRequest(inputs, "/out/t.csv");
    // The request is built and parsed back; the input names and output name must survive
    // unchanged, blanks included.
    ASSERT_EQ(ParseCanAnalysisRequest(req.data(), req.size(), &in, &out), 0u);
    EXPECT_EQ(in, inputs);
    EXPECT_EQ(out, "/out/t.csv");
  }
  {
    const auto req = BuildCanAnalysisRequest(inputs, "");
    ASSERT_EQ(ParseCanAnalysisRequest(req.data(), req.size(), &in, &out), 0u);
    // An empty output name is carried through as empty rather than rejected; the analysis later
    // derives the name.
    EXPECT_EQ(out, "");
  }
  // Damaged records.
  const auto good = BuildCanAnalysisRequest(inputs, "/out/t.csv");
  struct Bad {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Each case overwrites the four bytes at offset at with value through PutLe32. The parser must
  // reject each damaged record with the same status rather than read outside it.
  const Bad bad[] = {{"count beyond the names", 19, 3},
                     {"huge count", 19, 0xFFFFFFFF},
                     {"output reference outside", 23, 0x10000},
                     {"inputs reference outside", 27, static_cast<uint32_t>(good.size())},
                     {"inputs reference missing", 27, 0}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    auto req = good;
    PutLe32(&req[b.at], b.value);
    EXPECT_EQ(ParseCanAnalysisRequest(req.data(), req.size(), &in, &out), 0x20420011u);
  }
  auto cut = good;
  // Dropping the final byte leaves the last name with no zero byte inside the record, so the
  // record is rejected.
  cut.pop_back();  // the last name loses its zero byte
  EXPECT_EQ(ParseCanAnalysisRequest(cut.data(), cut.size(), &in, &out), 0x20420011u);
  // 30 bytes end one byte short of the four-byte field at 27..30, so the record is rejected.
  EXPECT_EQ(ParseCanAnalysisRequest(good.data(), 30, &in, &out), 0x20420011u);
}


// The task reads the request record and reports the run in its result record.
TEST(CanAnalysis, TaskRecords) {
  ScratchDir dir;
  Log a;
  Reporter(a, 0x31);
  G(a, 0x21, 1000);
  // The log gives two table lines: one from the g record and one from the x record. The successful
  // cases expect 2.
  Record(a, 4, 'x', {}, 7);
  WriteFile(dir.File("B3 EventLog ACC1 A.bin"), a);

  struct Case {
    const char* name;
    std::vector<uint8_t> payload;  // the request without its 14-byte header
    TovResult status;
    uint32_t lines;
    std::string output;
  };
  // Strips the task header so each case keeps only its request body. The body is put back behind a
  // fresh header built for the task's own ID.
  auto payload = [](std::vector<uint8_t> record) {
    return std::vector<uint8_t>(record.begin() + kTovDebHeaderSize, record.end());
  };
  const std::string in = dir.File("B3 EventLog ACC1 A.bin");
  std::vector<uint8_t> bad = BuildCanAnalysisRequest({in}, "");
  // Overwrites the field at offset 27 with a value far beyond the record. This is the damaged
  // request the task must refuse.
  PutLe32(&bad[27], 0x7FFFFFFF);
  const Case cases[] = {
      {"derived name", payload(BuildCanAnalysisRequest({in}, "")), 0, 2, dir.File("B3 CAN Bus Status.csv")},
      {"given name", payload(BuildCanAnalysisRequest({in}, dir.File("t.csv"))), 0, 2, dir.File("t.csv")},
      {"missing input", payload(BuildCanAnalysisRequest({dir.File("absent.bin")}, dir.File("u.csv"))), 0x20420020,
       0, dir.File("u.csv")},
      {"damaged request", payload(bad), 0x20420011, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> record = TovMakeDebInput(kTovTaskIdAnalyzeCANEventLog, c.payload.size());
    std::copy(c.payload.begin(), c.payload.end(), record.begin() + kTovDebHeaderSize);
    std::unique_ptr<CTovTask> task(CreateTovDebTask_AnalyzeCANEventLog(nullptr, record.data(), record.size()));
    ASSERT_NE(task, nullptr);
    // Execute returns 0 even when the analysis fails; the failure is reported only in the result
    // record's status.
    EXPECT_EQ(task->Execute(), 0u);
    const uint8_t* out = task->GetOutput();
    ASSERT_NE(out, nullptr);
    // The result's size is its fixed part up to kCanResultName plus the output name and its zero
    // byte. A damaged request therefore yields the fixed part plus one byte.
    ASSERT_EQ(task->GetOutputSize(), kCanResultName + c.output.size() + 1);
    EXPECT_EQ(TovRecTaskID(out), 1161);
    EXPECT_EQ(TovRecStatus(out), c.status);
    // The four bytes at 14 hold 2 only for the missing-input case, as osError did above. The bytes
    // at 18 hold the line count, and those at 22 the name length including its zero byte.
    EXPECT_EQ(Le32(out + 14), c.status == 0x20420020 ? 2u : 0u);
    EXPECT_EQ(Le32(out + 18), c.lines);
    EXPECT_EQ(Le16(out + 22), c.output.size() + 1);
    // A damaged request reports an empty name. A missing input still reports the given name, even
    // though no file is written there.
    EXPECT_STREQ(reinterpret_cast<const char*>(out + kCanResultName), c.output.c_str());
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists(c.output));
    }
  }
}

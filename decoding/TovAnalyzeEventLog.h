// CAN bus status analysis: condenses the CAN events of node-card event logs
// into one comma-separated table ("CAN Bus Status.csv").
//
// CTovAnalyzeEventLog holds the CEventLogEntryAnalyze entries in the order
// they were first seen; AnalyzeCanEventLogs runs a whole analysis (read every
// input, write the table). Everything runs on the caller's thread; an object
// is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/TovResult.h"

/// One CAN event, or a group of equal ones ("g" and "s" events are counted
/// together).
class CEventLogEntryAnalyze {
 public:
  uint8_t reportingNode = 0;  ///< the card whose log held the event
  uint16_t eventCode = 0;     ///< 0x400 + the subtype letter
  uint8_t failingNode = 0;
  uint8_t canId = 0;
  uint32_t errorCount = 0;    ///< "g" and "s": records counted
  uint32_t dupMessages = 0;
  uint32_t checksumErrors = 0;
  uint32_t packetsSent = 0;
  uint32_t lostMessages = 0;
  uint16_t nacks = 0;
  uint32_t time = 0;          ///< the record's time, ms since start
  /// Times of the records counted in errorCount, so that a record seen again
  /// in a later fetch of the same log is not counted twice.
  std::unordered_set<uint32_t> countedTimes;
};

class CTovAnalyzeEventLog {
 public:
  // Event codes and their names in the table.
  static constexpr uint16_t kNodeReset = 0x467;      ///< "g" CAN_RCV_NODE_RESET
  static constexpr uint16_t kNodeInactive = 0x473;   ///< "s" NODE_INACTIVE
  static constexpr uint16_t kLogReceive = 0x478;     ///< "x" CAN_LOG_DATA_RECEIVE
  static constexpr uint16_t kLogSend = 0x479;        ///< "y" CAN_LOG_DATA_SEND
  static constexpr size_t kRecordSize = 16;

  /// Reads one event-log file whole and adds its CAN events: 0x20420020 when
  /// it cannot be opened, 0x20420022 when the read fails or falls short
  /// (osError kept), 0x20420002 without memory.
  TovResult AnalyzeFile(const std::string& path, uint32_t* osError);
  /// Adds the CAN events of an event log already in memory. A trailing part
  /// of fewer than 16 bytes is ignored.
  void AnalyzeLog(const uint8_t* log, size_t size);
  /// Writes the table, created anew: 0x20420020 (osError kept) when the file
  /// cannot be created, 0x20420021 when a write fails. lines gets the number
  /// of entry lines written (the header line not counted).
  TovResult WriteTable(const std::string& path, uint32_t* osError, uint32_t* lines) const;

  const std::vector<CEventLogEntryAnalyze>& Entries() const { return entries_; }
  void Clear() {
    entries_.clear();
    index_.clear();
    listed_.clear();
  }

  /// The table's name derived from the last input file name: the text up to
  /// the first blank after the last "/" when that blank lies before the last
  /// four characters, else the text up to and including the last "/";
  /// followed by " CAN Bus Status.csv". "CAN Bus Status.csv" without inputs.
  static std::string DerivedOutputName(const std::vector<std::string>& inputs);
  /// "MDA%d", "OPC%d", "ACC%d", "MCP%d" (0x50..0x5F: number + 16) for nodes
  /// 0x10..0x5F, "NA" for any other node.
  static std::string NodeLabel(uint8_t node);

 private:
  void Add(CEventLogEntryAnalyze entry);
  std::vector<CEventLogEntryAnalyze> entries_;
  /// Event code, failing node and CAN ID of a "g" or "s" entry -> its index.
  std::unordered_map<uint32_t, size_t> index_;
  /// The same key with the time, for the "x" and "y" entries already listed.
  std::unordered_set<uint64_t> listed_;
};

/// Outcome of an analysis run; the task copies it into its output record.
struct CanAnalysisResult {
  TovResult code = 0;
  uint32_t osError = 0;  ///< platform error of the failed file operation
  uint32_t lines = 0;    ///< entry lines written
  std::string output;    ///< the table's path (given or derived)
  std::string failedFile;  ///< the input or the table a failure concerns
  /// For the caller's trace when the table cannot be created: "Create File
  /// Error: Create File was unable to complete: %d Error returned".
  std::string failureText;
};

/// Analyses the inputs in order and writes the table to output (derived from
/// the last input when empty). The run stops at the first input that cannot
/// be read; nothing is written then.
CanAnalysisResult AnalyzeCanEventLogs(const std::vector<std::string>& inputs, const std::string& output);

// The analysis request record (task input, TaskID 1161). All numbers are
// little-endian. A "reference" is the record offset of a text, 0 for none:
//   14..18  not used (0)
//   19      count of input files (32)
//   23      reference to the output file name (NUL-terminated; none or empty:
//           the name is derived)
//   27      reference to the input file names, count texts one after the
//           other, each NUL-terminated
//   31      the texts
constexpr size_t kCanRequestTexts = 31;

/// Builds a complete request record (header TaskType 18, TaskID 1161) for
/// the inputs and optional output.
std::vector<uint8_t> BuildCanAnalysisRequest(const std::vector<std::string>& inputs, const std::string& output);

/// Decodes a request record: 0x20420011 when a reference, count or text does
/// not lie inside the record.
TovResult ParseCanAnalysisRequest(const uint8_t* request, size_t size, std::vector<std::string>* inputs,
                                  std::string* output);

// The analysis result record (task output), little-endian:
//   8   result code (the header's Status)
//   14  platform error of a failed file operation (32)
//   18  entry lines written (32)
//   22  length of the output name including its NUL (16)
//   24  the output name, NUL-terminated
constexpr size_t kCanResultName = 24;

/// What a result record reports besides its Status.
struct CanAnalysisOutput {
  uint32_t osError = 0;
  uint32_t lines = 0;
  std::string output;  ///< the table's path
};
/// Reads a result record; nothing when it is too short for its fields (a
/// name without its zero byte ends at the record's end).
std::optional<CanAnalysisOutput> ReadCanAnalysisResult(const uint8_t* record, size_t size);

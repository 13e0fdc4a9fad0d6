/*
 * Turns raw 16-byte event-log records into a deduplicated list of CAN events and writes them as a
 * comma-separated table. It also builds and parses the analysis request record and reads the
 * result record. AnalyzeFile reads a whole file and hands it to AnalyzeLog, which decodes each
 * record and passes it to Add. Add merges or drops repeats through index_ and listed_, so entries_
 * keeps first-seen order across every file one object analyses. WriteTable then renders entries_
 * with NodeLabel, EventName and Cell, and AnalyzeCanEventLogs runs that sequence over a list of
 * inputs.
 */
#include "decoding/TovAnalyzeEventLog.h"

#include <cstdio>
#include <cstring>

#include "commands/TovDebTaskIds.h"
#include "commands/nvram/NvramBackupFile.h"
#include "framework/TovBytes.h"
#include "framework/TovLogFile.h"

namespace {

constexpr TovResult kInvalidInput = tov::kDebInvalidInput;
constexpr TovResult kCreateFileFailed = tov::kDebCreateFileFailed;

// Each name carries its own trailing comma, so the caller adds the cell separator with it; an
// unknown code gives an empty cell.
const char* EventName(uint16_t code) {
  switch (code) {
    case CTovAnalyzeEventLog::kNodeReset: return "CAN_RCV_NODE_RESET,";
    case CTovAnalyzeEventLog::kNodeInactive: return "NODE_INACTIVE,";
    case CTovAnalyzeEventLog::kLogReceive: return "CAN_LOG_DATA_RECEIVE,";
    case CTovAnalyzeEventLog::kLogSend: return "CAN_LOG_DATA_SEND,";
    default: return ",";
  }
}

/// "%u," for a non-zero value (or when always is set), "," otherwise.
void Cell(std::string& line, uint32_t value, bool always = false) {
  // Cell(line, 0) appends "," but Cell(line, 0, true) appends "0,".
  if (value != 0 || always) line += std::to_string(value);
  line += ',';
}

}  // namespace

// The high nibble picks the family and the low nibble the number: 0x23 gives "OPC3", 0x52 gives
// "MCP18" (2 + 16), and 0x05 gives "NA".
std::string CTovAnalyzeEventLog::NodeLabel(uint8_t node) {
  const unsigned number = node & 0x0F;
  switch (node & 0xF0) {
    case 0x10: return "MDA" + std::to_string(number);
    case 0x20: return "OPC" + std::to_string(number);
    case 0x30: return "ACC" + std::to_string(number);
    case 0x40: return "MCP" + std::to_string(number);
    case 0x50: return "MCP" + std::to_string(number + 16);
    default: return "NA";
  }
}

// Example: "/logs/ABC 123.bin" has its last slash at 5 and a blank at 9, which is below 17 - 4, so
// the result is "/logs/ABC CAN Bus Status.csv"; "/logs/x.bin" has no blank and gives "/logs/ CAN
// Bus Status.csv".
std::string CTovAnalyzeEventLog::DerivedOutputName(const std::vector<std::string>& inputs) {
  if (inputs.empty()) return "CAN Bus Status.csv";
  const std::string& last = inputs.back();
  const size_t slash = last.rfind('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const size_t blank = last.find(' ', from);
  std::string prefix;
  // The size check keeps size() - 4 from wrapping for names shorter than four characters.
  if (blank != std::string::npos && last.size() >= 4 && blank < last.size() - 4) {
    prefix = last.substr(0, blank);
  } else {
    prefix = slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
  }
  return prefix + " CAN Bus Status.csv";
}

void CTovAnalyzeEventLog::Add(CEventLogEntryAnalyze e) {
  // The key packs the event code into bits 16..31, the failing node into 8..15 and the CAN ID into
  // 0..7; for example 0x467, node 0x21 and ID 5 give 0x04672105.
  const uint32_t key = (static_cast<uint32_t>(e.eventCode) << 16) | (static_cast<uint32_t>(e.failingNode) << 8) |
                       e.canId;
  // "g" and "s" events with the same key collapse into one row whose errorCount is the number of
  // distinct times seen.
  if (e.eventCode == kNodeReset || e.eventCode == kNodeInactive) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
      // The same record fetched again in a later copy of the log has the same
      // time and is not counted again.
      CEventLogEntryAnalyze& old = entries_[found->second];
      // insert reports false when that time was already counted, so the count stays unchanged.
      if (old.countedTimes.insert(e.time).second) ++old.errorCount;
      return;
    }
    e.countedTimes.insert(e.time);
    // The index is recorded before push_back, so entries_.size() is the position the new entry is
    // about to take.
    index_.emplace(key, entries_.size());
  } else if (!listed_.insert((static_cast<uint64_t>(key) << 32) | e.time).second) {
    return;
  }
  entries_.push_back(std::move(e));
}

void CTovAnalyzeEventLog::AnalyzeLog(const uint8_t* log, size_t size) {
  // Integer division drops a trailing partial record.
  const size_t records = size / kRecordSize;
  uint8_t reporting = 0;
  // The first pass finds the reporting node before any event is built. The last record starting
  // 0x0A 0x24 wins and applies to every event in the log, including events before it. This pass
  // does not stop at a zero-led record.
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* r = log + i * kRecordSize;
    if (r[0] == 0x0A && r[1] == 0x24) reporting = r[2];
  }
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* r = log + i * kRecordSize;
    // A record whose first byte is 0 ends the log for event decoding.
    if (r[0] == 0) break;
    // Only records of type 4 are CAN events.
    if (r[0] != 4) continue;
    CEventLogEntryAnalyze e;
    e.reportingNode = reporting;
    // The subtype letter is added to 0x400: 'g' (0x67) gives 0x467, which is kNodeReset.
    e.eventCode = static_cast<uint16_t>(0x400 + r[1]);
    // The time is the big-endian word at bytes 12..15 of the record.
    e.time = Be32(r + 12);
    switch (r[1]) {
      case 'g':
        e.failingNode = r[2];
        e.errorCount = 1;
        break;
      case 's':
        e.failingNode = r[2];
        e.canId = r[3];
        e.errorCount = 1;
        break;
      case 'x':
        e.dupMessages = Be32(r + 2);
        e.checksumErrors = Be32(r + 6);
        e.nacks = Be16(r + 10);
        break;
      case 'y':
        e.packetsSent = Be32(r + 2);
        e.lostMessages = Be32(r + 6);
        e.nacks = Be16(r + 10);
        break;
      // Other subtypes are skipped; inside the switch, continue moves on to the next record.
      default:
        continue;
    }
    Add(std::move(e));
  }
}

TovResult CTovAnalyzeEventLog::AnalyzeFile(const std::string& path, uint32_t* osError) {
  std::vector<uint8_t> log;
  // On a read failure nothing is added and the reader's code is returned unchanged.
  const TovResult rc = nvram::ReadWholeFile(path, &log, osError);
  if (rc != 0) return rc;
  AnalyzeLog(log.data(), log.size());
  return 0;
}

TovResult CTovAnalyzeEventLog::WriteTable(const std::string& path, uint32_t* osError, uint32_t* lines) const {
  *lines = 0;
  CTovLogFile f;
  if (const TovResult r = f.Create(path, true)) {
    *osError = f.OsError();
    return r;
  }
  // The whole table is built in one string and handed to the file in a single Append.
  std::string text =
      "Reporting Node Card, Error Type, Failing Node Card, CAN ID, Error Count, Dup Messages, CheckSum Errors, "
      "Packets Send, Lost Messages, NACKs\n";
  for (const CEventLogEntryAnalyze& e : entries_) {
    // Receive and send rows show their own counters even when zero, so a zero is visible; other
    // cells stay blank when zero.
    const bool receive = e.eventCode == kLogReceive, send = e.eventCode == kLogSend;
    // Node 0 leaves the cell empty rather than printing "NA".
    if (e.reportingNode != 0) text += NodeLabel(e.reportingNode);
    text += ',';
    text += EventName(e.eventCode);
    if (e.failingNode != 0) text += NodeLabel(e.failingNode);
    text += ',';
    Cell(text, e.canId);
    Cell(text, e.errorCount);
    Cell(text, e.dupMessages, receive);
    Cell(text, e.checksumErrors, receive);
    Cell(text, e.packetsSent, send);
    Cell(text, e.lostMessages, send);
    // The NACK cell is left out entirely for a "g" or "s" row with no NACKs, so that row ends at
    // the Lost Messages comma.
    if (e.nacks != 0 || receive || send) Cell(text, e.nacks, true);
    text += '\n';
    ++*lines;
  }
  f.Append(text);
  if (const TovResult r = f.Close()) {
    *osError = f.OsError();
    return r;
  }
  return 0;
}

CanAnalysisResult AnalyzeCanEventLogs(const std::vector<std::string>& inputs, const std::string& output) {
  CanAnalysisResult result;
  // The output name is settled before any input is read, so result.output is filled even when an
  // input fails.
  result.output = output.empty() ? CTovAnalyzeEventLog::DerivedOutputName(inputs) : output;
  CTovAnalyzeEventLog analysis;
  for (const std::string& input : inputs) {
    result.code = analysis.AnalyzeFile(input, &result.osError);
    if (result.code != 0) {
      result.failedFile = input;
      return result;
    }
  }
  result.code = analysis.WriteTable(result.output, &result.osError, &result.lines);
  if (result.code != 0) result.failedFile = result.output;
  // Only a creation failure gets failureText; osError is printed as a signed int.
  if (result.code == kCreateFileFailed) {
    char text[128];
    std::snprintf(text, sizeof text, "Create File Error: Create File was unable to complete: %d Error returned",
                  static_cast<int>(result.osError));
    result.failureText = text;
  }
  return result;
}

std::vector<uint8_t> BuildCanAnalysisRequest(const std::vector<std::string>& inputs, const std::string& output) {
  // The size is 31 fixed bytes plus each text and its zero byte. For example, inputs {"a.log"} and
  // no output give 31 + 6 = 37 bytes.
  size_t size = kCanRequestTexts + (output.empty() ? 0 : output.size() + 1);
  for (const std::string& in : inputs) size += in.size() + 1;
  // The buffer starts zero-filled, so the terminators and the unused fields 14..18 need no writes.
  std::vector<uint8_t> r(size, 0);
  // A complete family-18 input record, so that a socket client can send it
  // as it is.
  TovPutDebInputHeader(r.data(), TovDebTaskId::AnalyzeCANEventLog);
  size_t at = kCanRequestTexts;
  auto put = [&](const std::string& text) {
    std::memcpy(r.data() + at, text.data(), text.size());
    at += text.size() + 1;  // the zero byte is already there
  };
  PutLe32(&r[19], static_cast<uint32_t>(inputs.size()));
  if (!output.empty()) {
    // The output name comes first in the text area, so its reference is the current offset, 31.
    PutLe32(&r[23], static_cast<uint32_t>(at));
    put(output);
  }
  // The inputs reference points just past the output text, or to 31 when there is no output.
  PutLe32(&r[27], static_cast<uint32_t>(at));
  for (const std::string& in : inputs) put(in);
  return r;
}

TovResult ParseCanAnalysisRequest(const uint8_t* request, size_t size, std::vector<std::string>* inputs,
                                  std::string* output) {
  // Both results are cleared first, so a refused record never hands back names from an earlier
  // call.
  inputs->clear();
  output->clear();
  // 31 bytes are needed so that the fields at 19, 23 and 27 can be read.
  if (request == nullptr || size < kCanRequestTexts) return kInvalidInput;
  // A text at a record offset, ending at its zero byte inside the record.
  auto textAt = [&](size_t at, std::string* text, size_t* next) {
    // textAt refuses an offset past the end and a text with no zero byte inside the record. next
    // is set to the byte after that zero.
    if (at >= size) return false;
    const void* end = std::memchr(request + at, 0, size - at);
    if (end == nullptr) return false;
    const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(end) - (request + at));
    text->assign(reinterpret_cast<const char*>(request + at), len);
    *next = at + len + 1;
    return true;
  };
  const uint32_t count = Le32(request + 19);
  const uint32_t outputRef = Le32(request + 23);
  const uint32_t inputsRef = Le32(request + 27);
  size_t next = 0;
  // A reference of 0 means no output name, which leaves output empty.
  if (outputRef != 0 && !textAt(outputRef, output, &next)) return kInvalidInput;
  if (count == 0) return 0;
  // Every name needs at least its zero byte: a count beyond that is refused
  // before anything is allocated for it.
  if (inputsRef == 0 || count > size) return kInvalidInput;
  size_t at = inputsRef;
  // The names lie back to back: each one starts right after the previous one's zero byte.
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!textAt(at, &name, &next)) return kInvalidInput;
    inputs->push_back(std::move(name));
    at = next;
  }
  return 0;
}

std::optional<CanAnalysisOutput> ReadCanAnalysisResult(const uint8_t* record, size_t size) {
  // The length field at 22 is not read; the name is bounded by strnlen over the bytes left in the
  // record.
  if (record == nullptr || size < kCanResultName) return std::nullopt;
  CanAnalysisOutput r;
  r.osError = Le32(record + 14);
  r.lines = Le32(record + 18);
  const char* name = reinterpret_cast<const char*>(record + kCanResultName);
  r.output.assign(name, strnlen(name, size - kCanResultName));
  return r;
}

// CTovFormatLog: turns one binary log image fetched from the library into the
// text and comma-separated files a service engineer reads. One object per
// format request; it reads files, decodes and writes files, and never talks
// to the library. CTovDebTask_FormatLog (TaskID 1010) wraps it as a task;
// pelix-format runs it on files at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/TovDebTaskIds.h"
#include "decoding/TovDefinitions.h"
#include "decoding/TovEventTable.h"
#include "framework/TovLogFile.h"
#include "framework/TovResult.h"

/// Log types of the format request (request byte 14).
enum TovLogType : uint8_t {
  kTovLogError = 1,
  kTovLogEvent2 = 2,
  kTovLogEvent3 = 3,
  kTovLogServo = 4,
  kTovLogStatistics = 5,
  kTovLogElementStorage = 9,
  kTovLogEvent10 = 10,  ///< fatal exception log: local event records
  kTovLogDescriptors = 21,
  kTovLogLruZoneA = 22,
  kTovLogLruZoneB = 23,
  kTovLogEvent24 = 24,
  kTovLogEvent25 = 25,
  kTovLogEvent32 = 32,
  kTovLogBundle = 241,
};

/// The format request in a readable form. The task record (little-endian,
/// after the 14-byte debug-task header): 14 log type, 15 subtype, 16..25 the
/// lengths of the five texts (each counts its NUL), 26 SRC flag (32 bits),
/// 30 the texts one after the other.
struct TovFormatRequest {
  uint8_t logType = 0;
  uint8_t subtype = 0;
  uint32_t srcFlag = 0;
  std::string inputPath;       ///< text 0: the binary image
  std::string outputPath;      ///< text 1: the file to write
  std::string systemPath;      ///< text 2: full path of "system.h"
  std::string hecPath;         ///< text 3: full path of the HEC/HECQ header
  std::string eventTablePath;  ///< text 4: full path of the event table
};

namespace tovformat {
constexpr uint16_t kTaskType = tovdeb::kFamily;
constexpr uint16_t kTaskId = TovDebTaskId::FormatLog;
constexpr size_t kRequestFixedSize = 30;
constexpr size_t kResultSize = 49;

/// Builds the task input record for req (header 18/1010, 0xFF response bytes).
std::vector<uint8_t> BuildFormatRequest(const TovFormatRequest& req);
/// Size of the request record at data as its own lengths give it; 0 when
/// fewer than 30 bytes are given. Never reads past size bytes.
size_t FormatRequestSize(const uint8_t* data, size_t size);
/// Reads a request record of size bytes. A text ends at its NUL or at its
/// length, whichever comes first. 0x20420011 when the record is shorter than
/// 30 bytes or its text lengths run past its end.
TovResult ParseFormatRequest(const uint8_t* data, size_t size, TovFormatRequest& req);
}  // namespace tovformat

/// Called as records are done with the total and the position reached;
/// returning 1 stops the formatter with 0x20400001. May be empty.
using TovFormatProgress = std::function<int(uint32_t total, uint32_t position)>;

/// Receives the formatter's failure traces (the task forwards them to its
/// logger). Called on the formatting thread.
class ITovFormatTracer {
 public:
  virtual ~ITovFormatTracer() = default;
  virtual void FormatTrace(int level, int line, const char* file, TovResult code,
                           const std::string& text, const void* data, size_t length) = 0;
};

class CTovFormatLog {
 public:
  /// A bundle section header (the last one read is repeated in the result).
  struct SectionHeader {
    uint32_t offset = 0;      ///< of the header in the image
    uint8_t lead[2] = {0, 0};  ///< the header's first two bytes
    uint32_t length = 0;      ///< data bytes after the header
    char level[4] = {0, 0, 0, 0};
    uint8_t headerSize = 0;
  };

  explicit CTovFormatLog(TovFormatRequest request);

  /// Traces go here; none by default. Not owned.
  void SetTracer(ITovFormatTracer* tracer) { tracer_ = tracer; }
  /// Fixes the time printed in title lines (tests); the local time otherwise.
  void SetTime(const std::tm& tm) { fixedTime_ = tm; }

  /// Formats the request: dispatch by log type. Returns 0 or a result code;
  /// output files are closed before it returns. Caller's thread; no two runs
  /// may share one object.
  TovResult Run(const TovFormatProgress& progress);

  /// The result record (49 bytes; for a bundle 49 plus the produced names):
  /// Status at 8, the saved platform error at 14, the element-storage
  /// counters at 18 and 22, for a bundle the last section header at 26
  /// (offset 32 bits, two lead bytes, length 32 bits, level 4 bytes, header
  /// size at 40), the names' total length at 44 and the NUL-terminated names
  /// from 48. All little-endian.
  std::vector<uint8_t> BuildResult(TovResult code) const;

  /// Every file written by the run, in order (for the NVRAM report the
  /// report, then the files it writes next to the input).
  const std::vector<std::string>& ProducedNames() const { return produced_; }
  /// The file a failed run concerns, for messages.
  struct FailedFileInfo {
    enum Kind { kInput, kOutput, kDefinitions } kind = kInput;
    /// The output, or the definition file as the request names it (empty
    /// when the request names none); empty for the input.
    std::string path;
  };
  const FailedFileInfo& FailedFile() const { return failedFile_; }
  /// Platform error of the failed file operation, 0 when none.
  uint32_t OsError() const { return osError_; }
  const TovFormatRequest& Request() const { return request_; }

  // ---- shared by the formatters (also the element-storage report) ----

  /// The image: the buffer in buffer mode, else the input file read whole
  /// into storage. 0, 0x20420020 (open), 0x20420022 (read).
  TovResult GetImage(std::vector<uint8_t>& storage, const uint8_t*& data, size_t& length);
  /// Creates the current output file (the section's name inside a bundle) and
  /// records its name. 0 or 0x20420020 with the platform error saved.
  TovResult CreateOutput(CTovLogFile& file, bool textMode);
  TovResult CreateOutputNamed(CTovLogFile& file, const std::string& path, bool textMode);
  /// Completes file under its name, also after a formatting failure (keep),
  /// so that the part written so far stays. A failed write gives 0x20420021
  /// with the error saved; the file is then not produced (its name leaves
  /// the list, an earlier file of that name stays). keep is returned
  /// unchanged when it is already a failure.
  TovResult CloseOutput(CTovLogFile& file, TovResult keep);
  /// The current output name (the request's, or the bundle section's).
  const std::string& OutputPath() const { return bufferMode_ ? sectionOutput_ : request_.outputPath; }
  /// The local time (or the fixed one) formatted with strftime.
  std::string TimeText(const char* pattern) const;
  /// Title line and ";" line of text formatters.
  void WriteTitle(CTovLogFile& file, const char* title) const;
  /// The image and the output of a text formatter, as OpenText leaves them.
  struct TextRun {
    std::vector<uint8_t> storage;
    const uint8_t* data = nullptr;
    size_t len = 0;
    CTovLogFile file;
  };
  /// The opening every text formatter shares: the image (GetImage), the
  /// refusal of one shorter than minLength (tooShort traced, 0x20420011),
  /// the output in text mode (CreateOutput) and, unless title is null, the
  /// title (WriteTitle).
  TovResult OpenText(TextRun& run, size_t minLength, const char* tooShort, const char* title);
  /// Traces a failure at level 1 (with an optional dump).
  void TraceError(int line, const char* file, TovResult code, const std::string& text,
                  const void* data = nullptr, size_t length = 0);

  /// Counters of the element-storage report, returned at result offsets 18, 22.
  uint32_t counters[2] = {0, 0};

 private:
  TovResult Dispatch(uint8_t logType, const TovFormatProgress& progress);
  /// An output that is the input file: 0x20420020 with the sharing
  /// violation (32) saved, as if the image were still held open.
  TovResult RefuseInputAsOutput(const std::string& path);
  TovResult FormatSection(uint8_t logType, uint8_t subtype, bool src, const uint8_t* data,
                          size_t length, const std::string& output, const TovFormatProgress& progress);

  // Formatters (one per log type); each returns 0 or a result code.
  TovResult FormatErrorLog(const TovFormatProgress& progress);
  TovResult FormatLocalEventLog(const TovFormatProgress& progress);
  TovResult FormatSrcEventLog(const TovFormatProgress& progress);
  /// The event table (missing: events render built in) and the system
  /// definitions of both event logs; 0 or the system file's failure.
  TovResult ReadEventDefinitions(CTovEventTable& table, CTovSystemDefinitions& defs);
  TovResult FormatServoLog(bool fiveWords, const TovFormatProgress& progress);
  TovResult FormatStatisticsLog(const TovFormatProgress& progress);
  TovResult FormatSrcStatisticsLog(const TovFormatProgress& progress);
  TovResult FormatLruLog(bool zoneA, const TovFormatProgress& progress);
  TovResult FormatDescriptors(uint8_t subtype, const TovFormatProgress& progress);
  TovResult FormatDescriptorSummary(const uint8_t* data, size_t length, const TovFormatProgress& progress);
  TovResult FormatDescriptorTables(const uint8_t* data, size_t length, const TovFormatProgress& progress);
  TovResult FormatDescriptorSections(const uint8_t* data, size_t length, const TovFormatProgress& progress);
  TovResult WriteDescriptorFiles(const uint8_t* vste[], const size_t vsteCount[], int vsteTables,
                                 const uint8_t* desc[], const size_t descCount[], int descTables,
                                 const TovFormatProgress& progress);
  TovResult FormatScsiLog(const TovFormatProgress& progress);
  TovResult FormatRaw(size_t length);
  TovResult FormatLibraryBundle(const TovFormatProgress& progress);
  TovResult FormatSrcBundle(const TovFormatProgress& progress);
  TovResult FormatEventLog(bool src, const TovFormatProgress& progress);
  /// Log type 9: the NVRAM section report (decoding/TovNvramReport.h); its
  /// backup flag and "_UC.bin" outcome become the result's counters.
  TovResult FormatElementStorageLog(const TovFormatProgress& progress);

  TovFormatRequest request_;
  ITovFormatTracer* tracer_ = nullptr;
  std::optional<std::tm> fixedTime_;
  std::vector<std::string> produced_;
  uint32_t osError_ = 0;
  FailedFileInfo failedFile_;

  // Buffer mode: a bundle hands each section to a formatter from memory.
  bool bufferMode_ = false;
  const uint8_t* buffer_ = nullptr;
  size_t bufferLength_ = 0;
  std::string sectionOutput_;
  bool inBundle_ = false;
  bool lruZoneA_ = true;
  uint8_t descriptorLayout_ = 0;  // subtype chosen for a bundle's descriptor section
  SectionHeader section_;
  bool haveSection_ = false;
};

/// The node label used in bundle file names: MDA1, OPC1, SMC2, ACC1, MCP18 ...
std::string TovNodeLabel(uint8_t address);

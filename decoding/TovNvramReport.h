// The NVRAM section report: the element-storage data log (log type 9 of the
// log formatter). Prints an NVRAM image, taken from a backup file or a raw
// image file, section by section into a text report, and writes the large
// tables into comma-separated side files next to the input file.
//
// The image layout lives in formats/NvramLayout.h. Text files are written
// with CR LF line ends. Secrets in the image (the LDAP password and the web
// user passwords) are never written in the clear: they appear as '*' of the
// same length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/TovResult.h"

namespace nvreport {

/// One name of the audit tables (component or interface), as the audit
/// definition reader produces them from "structure.h".
struct AuditName {
  uint32_t value = 0;
  std::string name;  ///< e.g. "COMPONENT_DRIVE"
};

/// Caller-supplied parts of a run. Everything is optional.
struct Options {
  /// Fills the audit tables from the definition headers; called with the
  /// request's "system.h" path, at most once per run and only when the audit
  /// side file is written. Without it, or when it fails, the audit file shows
  /// the numbers instead of the names.
  std::function<TovResult(const std::string& systemPath, std::vector<AuditName>* components,
                          std::vector<AuditName>* interfaces)>
      readAuditNames;
  /// Progress: called with the image length and the image offset reached
  /// after every section and side file; returning 1 stops the run with
  /// 0x20400001.
  std::function<int(uint32_t total, uint32_t position)> progress;
};

/// Outcome of a run, for the log formatter's result record.
struct Result {
  TovResult code = 0;     ///< 0 or the run's result code
  uint32_t osError = 0;   ///< platform error of the failed file operation, else 0
  uint32_t isBackup = 0;  ///< result record offset 18: 1 when the input was a backup file
  uint32_t ucResult = 0;  ///< result record offset 22: outcome of writing the "_UC.bin" file
  std::string report;     ///< the report path once the report is on disk, else ""
  /// The files written next to the input, in the order written: the
  /// "_UC.bin" image of a backup and the comma-separated tables.
  std::vector<std::string> sideFiles;
  /// The output file a failure concerns (the report or a side file); empty
  /// when the failure concerns the input.
  std::string failedFile;
};

/// Runs the report for a format request record (the log formatter's task
/// input: header, log type at 14, the five text lengths at 16..25 (16 bits,
/// little-endian), the texts from 30). Text 0 is the input file, text 1 the
/// report, text 2 the "system.h" path passed to readAuditNames. A record whose
/// lengths do not fit it gives 0x20420011. Runs on the caller's thread.
Result FormatNvramReportRequest(const uint8_t* request, size_t size, const Options& options);

/// The same with the paths given directly. systemPath may be empty.
Result FormatNvramReport(const std::string& inputPath, const std::string& reportPath,
                         const std::string& systemPath, const Options& options);

}  // namespace nvreport

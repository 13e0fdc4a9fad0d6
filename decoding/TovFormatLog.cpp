/*
 * Encodes and decodes the format request record, and drives one format run over a binary log
 * image. Run refuses an output that is the input file, then Dispatch picks a formatter by log
 * type. Formatters get the image through GetImage (from the input file, or from a memory buffer)
 * and write through CreateOutput and CloseOutput, which record the produced names, the failed file
 * and the platform error. A bundle is split into sections; FormatSection switches the object into
 * buffer mode with each section's bytes and output name, then restores the previous state.
 * BuildResult packs the status, saved error, counters and bundle details into the result record.
 */
#include "decoding/TovFormatLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decoding/TovFormatText.h"
#include "framework/TovBytes.h"
#include "platform/Errors.h"
#include "commands/nvram/NvramBackupFile.h"
#include "platform/File.h"

#include "decoding/TovNvramReport.h"

// Fills in the caller's line and file so the trace points at the failing statement; it calls
// TraceError, so it only works inside CTovFormatLog members.
#define TOV_FORMAT_ERROR(code, text) TraceError(__LINE__, __FILE__, (code), (text))

namespace tovformat {

// Sizes are computed first so the record is allocated once; its zero fill supplies each text's
// terminating NUL and the unused header bytes.
std::vector<uint8_t> BuildFormatRequest(const TovFormatRequest& req) {
  const std::string* texts[5] = {&req.inputPath, &req.outputPath, &req.systemPath, &req.hecPath,
                                 &req.eventTablePath};
  size_t lengths[5];
  size_t total = kRequestFixedSize;
  for (int k = 0; k < 5; ++k) {
    // The cap of 0xFFFE keeps length plus NUL within the 16-bit length field, so a longer text is
    // truncated; a 10-character path gets length 11.
    lengths[k] = std::min<size_t>(texts[k]->size(), 0xFFFE) + 1;
    total += lengths[k];
  }
  std::vector<uint8_t> rec(total, 0);
  PutLe16(&rec[0], kTaskType);
  PutLe16(&rec[2], kTaskId);
  rec[12] = 0xFF;
  rec[13] = 0xFF;
  rec[14] = req.logType;
  rec[15] = req.subtype;
  // The five lengths go at 16, 18, 20, 22 and 24, ending exactly at 26, where the SRC flag starts.
  for (int k = 0; k < 5; ++k) PutLe16(&rec[16 + 2 * k], static_cast<uint16_t>(lengths[k]));
  PutLe32(&rec[26], req.srcFlag);
  size_t at = kRequestFixedSize;
  for (int k = 0; k < 5; ++k) {
    // Only len-1 bytes are copied; the byte after each text stays zero from the allocation.
    std::memcpy(&rec[at], texts[k]->data(), lengths[k] - 1);
    at += lengths[k];
  }
  return rec;
}

// Reads only bytes 16..25, which the 30-byte check guarantees. With 16-bit lengths the sum is at
// most 30 + 5*65535, so it cannot overflow; lengths 11,5,1,1,1 give 49.
size_t FormatRequestSize(const uint8_t* data, size_t size) {
  if (!data || size < kRequestFixedSize) return 0;
  size_t total = kRequestFixedSize;
  for (int k = 0; k < 5; ++k) total += Le16(data + 16 + 2 * k);
  return total;
}

TovResult ParseFormatRequest(const uint8_t* data, size_t size, TovFormatRequest& req) {
  if (!data || size < kRequestFixedSize) return tov::kDebInvalidInput;
  // The texts must lie inside the record the client sent.
  if (FormatRequestSize(data, size) > size) return tov::kDebInvalidInput;
  // Resets every field so nothing from an earlier content of req survives.
  req = TovFormatRequest();
  req.logType = data[14];
  req.subtype = data[15];
  req.srcFlag = Le32(data + 26);
  std::string* texts[5] = {&req.inputPath, &req.outputPath, &req.systemPath, &req.hecPath,
                           &req.eventTablePath};
  size_t at = kRequestFixedSize;
  for (int k = 0; k < 5; ++k) {
    const size_t len = Le16(data + 16 + 2 * k);
    const char* p = reinterpret_cast<const char*>(data + at);
    // strnlen stops at the first NUL within the declared length; a text with no NUL is taken
    // whole, and a zero length gives an empty string. at still advances by the declared length.
    texts[k]->assign(p, strnlen(p, len));
    at += len;
  }
  return 0;
}

}  // namespace tovformat

// The high nibble picks the prefix and the low nibble the number; 0x50 continues MCP numbering
// past 16, so 0x52 gives MCP18. 0x20 and 0x21 are OPC, 0x22..0x2F SMC; any other high nibble,
// including address 0, prints only the low nibble.
std::string TovNodeLabel(uint8_t address) {
  const int low = address & 0x0F;
  char buf[16];
  switch (address & 0xF0) {
    case 0x10: std::snprintf(buf, sizeof buf, "MDA%d", low); break;
    case 0x20:
      std::snprintf(buf, sizeof buf, address <= 0x21 ? "OPC%d" : "SMC%d", low);
      break;
    case 0x30: std::snprintf(buf, sizeof buf, "ACC%d", low); break;
    case 0x40: std::snprintf(buf, sizeof buf, "MCP%d", low); break;
    case 0x50: std::snprintf(buf, sizeof buf, "MCP%d", low + 16); break;
    default: std::snprintf(buf, sizeof buf, "%d", low); break;
  }
  return buf;
}

CTovFormatLog::CTovFormatLog(TovFormatRequest request) : request_(std::move(request)) {}

void CTovFormatLog::TraceError(int line, const char* file, TovResult code, const std::string& text,
                               const void* data, size_t length) {
  // With no tracer set the trace is dropped silently.
  if (tracer_) tracer_->FormatTrace(1, line, file, code, text, data, length);
}

// A time fixed by SetTime wins over the clock. strftime returns 0 when the text does not fit in
// 128 bytes, which yields an empty string.
std::string CTovFormatLog::TimeText(const char* pattern) const {
  std::tm tm{};
  if (fixedTime_) {
    tm = *fixedTime_;
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &tm);
  }
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

void CTovFormatLog::WriteTitle(CTovLogFile& file, const char* title) const {
  std::string s(title);
  s += TimeText("%m/%d/%y %I:%M %p");
  s += "\n;\n";
  file.Append(s);
}

// In buffer mode storage is untouched and data points at the caller's section bytes; otherwise the
// file is read whole into storage, so storage must outlive data.
TovResult CTovFormatLog::GetImage(std::vector<uint8_t>& storage, const uint8_t*& data,
                                  size_t& length) {
  if (bufferMode_) {
    data = buffer_;
    length = bufferLength_;
    return 0;
  }
  // Opened without waiting, so that a named pipe cannot hold the run up; only
  // a regular file is read.
  errno = 0;
  // errno was cleared first so that a failure leaving it zero is reported as ENOENT.
  const int fd = ::open(request_.inputPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    osError_ = plat::ErrorFromErrno(errno ? errno : ENOENT);
    // An fdopen failure leaves the descriptor open; it is closed here.
    if (fd >= 0) ::close(fd);
    TOV_FORMAT_ERROR(tov::kDebCreateFileFailed, "Cannot open the log image " + request_.inputPath);
    return tov::kDebCreateFileFailed;
  }
  struct stat st{};
  const bool known = fstat(fileno(f), &st) == 0;
  // A directory is reported as access denied; any other non-regular file (FIFO, device) as not a
  // regular file.
  if (!known || !S_ISREG(st.st_mode)) {
    osError_ = !known                ? plat::ErrorFromErrno(errno)
               : S_ISDIR(st.st_mode) ? plat::kErrAccessDenied
                                     : plat::kErrNotRegularFile;
    std::fclose(f);
    TOV_FORMAT_ERROR(tov::kDebReadFileFailed, "The log image is not a regular file");
    return tov::kDebReadFileFailed;
  }
  // The size is checked before allocating, so an oversized file never triggers a huge resize.
  if (static_cast<uint64_t>(st.st_size) > nvram::kMaxLogFileSize) {
    osError_ = nvram::kErrFileTooLarge;
    std::fclose(f);
    TOV_FORMAT_ERROR(tov::kDebReadFileFailed, "The log image is larger than any log");
    return tov::kDebReadFileFailed;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  try {
    // bad_alloc is caught here so the file gets closed; osError_ is left as it was.
    storage.resize(size);
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    TOV_FORMAT_ERROR(tov::kDebMallocFailed, "No memory for the log image");
    return tov::kDebMallocFailed;
  }
  errno = 0;
  // A zero-length file skips fread and succeeds with an empty image.
  const size_t got = size ? std::fread(storage.data(), 1, size, f) : 0;
  // errno is captured before fclose can change it; a short read without errno (the file shrank,
  // say) is reported as EIO.
  const int err = errno;
  std::fclose(f);
  if (got != size) {
    osError_ = plat::ErrorFromErrno(err ? err : EIO);
    TOV_FORMAT_ERROR(tov::kDebReadFileFailed, "Short read of the log image");
    return tov::kDebReadFileFailed;
  }
  data = storage.data();
  length = size;
  return 0;
}

// Steps run in order: image, length check, output, title. An image shorter than minLength creates
// no output file.
TovResult CTovFormatLog::OpenText(TextRun& run, size_t minLength, const char* tooShort,
                                  const char* title) {
  TovResult r = GetImage(run.storage, run.data, run.len);
  if (r) return r;
  if (run.len < minLength) {
    TOV_FORMAT_ERROR(tov::kDebInvalidInput, tooShort);
    return tov::kDebInvalidInput;
  }
  if ((r = CreateOutput(run.file, true))) return r;
  if (title) WriteTitle(run.file, title);
  return 0;
}

TovResult CTovFormatLog::CreateOutputNamed(CTovLogFile& file, const std::string& path,
                                           bool textMode) {
  // Writing over the image would replace the log by its own report.
  const TovResult r = plat::SameFile(path, request_.inputPath) ? RefuseInputAsOutput(path)
                                                                 : file.Create(path, textMode);
  if (r) {
    osError_ = file.OsError();
    // On failure the output path and the file's platform error are saved for the result; on
    // success the path joins produced_.
    failedFile_ = {FailedFileInfo::kOutput, path};
    TOV_FORMAT_ERROR(r, "Cannot create " + path);
    return r;
  }
  produced_.push_back(path);
  return 0;
}

TovResult CTovFormatLog::CreateOutput(CTovLogFile& file, bool textMode) {
  // OutputPath yields the section's name in buffer mode and the request's output otherwise.
  return CreateOutputNamed(file, OutputPath(), textMode);
}

// keep is the formatter's own result. Close is always attempted, so a partial report stays on disk
// after a formatting failure.
TovResult CTovFormatLog::CloseOutput(CTovLogFile& file, TovResult keep) {
  const TovResult r = file.Close();
  if (r) {
    // The file was not produced: its target stays as it was.
    if (!produced_.empty()) produced_.pop_back();
    // When keep already holds a failure, the close error is dropped and osError_ and failedFile_
    // keep the formatter's values.
    if (!keep) {
      osError_ = file.OsError();
      // One output is open at a time: the one being closed was created last.
      failedFile_ = {FailedFileInfo::kOutput, file.Target()};
      TOV_FORMAT_ERROR(r, "The formatted log could not be written whole");
      return r;
    }
  }
  return keep;
}

TovResult CTovFormatLog::RefuseInputAsOutput(const std::string& path) {
  // Returns the same code as a failed create, so callers need not tell the two cases apart.
  osError_ = plat::kErrSharingViolation;
  failedFile_ = {FailedFileInfo::kOutput, path};
  TOV_FORMAT_ERROR(tov::kDebCreateFileFailed, "The output " + path + " is the log image itself");
  return tov::kDebCreateFileFailed;
}

TovResult CTovFormatLog::Run(const TovFormatProgress& progress) {
  // Refused before anything is read or written.
  if (!bufferMode_ && plat::SameFile(request_.outputPath, request_.inputPath)) {
    return RefuseInputAsOutput(request_.outputPath);
  }
  // bad_alloc from any formatter becomes a result code instead of leaving the run.
  try {
    return Dispatch(request_.logType, progress);
  } catch (const std::bad_alloc&) {
    TOV_FORMAT_ERROR(tov::kDebMallocFailed, "Out of memory while formatting");
    return tov::kDebMallocFailed;
  }
}

TovResult CTovFormatLog::Dispatch(uint8_t logType, const TovFormatProgress& progress) {
  // srcFlag selects the SRC variant only for event types 2, 3 and 32, servo and bundle; types 10,
  // 24 and 25 are always formatted as local event logs.
  const bool src = request_.srcFlag != 0;
  switch (logType) {
    case kTovLogError: return FormatErrorLog(progress);
    case kTovLogEvent2:
    case kTovLogEvent3:
    case kTovLogEvent32: return FormatEventLog(src, progress);
    case kTovLogEvent10:
    case kTovLogEvent24:
    case kTovLogEvent25: return FormatEventLog(false, progress);
    case kTovLogServo: return FormatServoLog(src, progress);
    case kTovLogStatistics: return FormatStatisticsLog(progress);
    case kTovLogElementStorage:
      return FormatElementStorageLog(progress);
    case kTovLogDescriptors: return FormatDescriptors(request_.subtype, progress);
    case kTovLogLruZoneA: return FormatLruLog(true, progress);
    case kTovLogLruZoneB: return FormatLruLog(false, progress);
    case kTovLogBundle: return src ? FormatSrcBundle(progress) : FormatLibraryBundle(progress);
    default: {
      // The request is rebuilt only so the trace can dump it next to the unknown type.
      const std::vector<uint8_t> rec = tovformat::BuildFormatRequest(request_);
      TraceError(__LINE__, __FILE__, tov::kDebInvalidInput,
                 "Unknown log type " + std::to_string(logType), rec.data(), rec.size());
      return tov::kDebInvalidInput;
    }
  }
}

// The element-storage report lives with the NVRAM code; its audit names come
// from "structure.h" through the audit reader here.
TovResult CTovFormatLog::FormatElementStorageLog(const TovFormatProgress& progress) {
  nvreport::Options options;
  options.progress = progress;
  // The report calls this with the system path; it appends each audit value and name pair to the
  // report's component and interface lists.
  options.readAuditNames = [this](const std::string& systemPath, std::vector<nvreport::AuditName>* components,
                                  std::vector<nvreport::AuditName>* interfaces) -> TovResult {
    CTovAuditDefinitions audit;
    uint32_t osError = 0;
    const TovResult r = ReadAuditDefinitions(systemPath, audit, &osError);
    if (r) {
      // The audit log is still written, with numbers in place of the names.
      TOV_FORMAT_ERROR(r, "Cannot read the audit names beside " + systemPath +
                              ", the audit log shows numbers: " + TovOsErrorDetail(osError));
      return r;
    }
    for (const auto& c : audit.components) components->push_back({c.value, c.name});
    for (const auto& i : audit.interfaces) interfaces->push_back({i.value, i.name});
    return 0;
  };
  const nvreport::Result res =
      nvreport::FormatNvramReport(request_.inputPath, OutputPath(), request_.systemPath, options);
  // osError_ always takes the report's value, even 0, replacing any earlier one.
  osError_ = res.osError;
  counters[0] = res.isBackup;
  counters[1] = res.ucResult;
  // A nonzero ucResult is only traced; res.code alone decides the run's result.
  if (res.ucResult != 0)  // the report goes on without the unpacked image
    TOV_FORMAT_ERROR(res.ucResult, "Cannot write the \"_UC.bin\" image beside " + request_.inputPath + ": " +
                                       TovOsErrorDetail(res.ucOsError));
  if (!res.report.empty()) produced_.push_back(res.report);
  produced_.insert(produced_.end(), res.sideFiles.begin(), res.sideFiles.end());
  // failedFile_ is changed only when the report names a failed file.
  if (!res.failedFile.empty()) failedFile_ = {FailedFileInfo::kOutput, res.failedFile};
  return res.code;
}

TovResult CTovFormatLog::FormatSection(uint8_t logType, uint8_t subtype, bool src,
                                       const uint8_t* data, size_t length,
                                       const std::string& output,
                                       const TovFormatProgress& progress) {
  // All four buffer-mode fields are saved so the caller's state is restored after the section
  // formatter returns.
  const bool savedMode = bufferMode_;
  const uint8_t* savedBuf = buffer_;
  const size_t savedLen = bufferLength_;
  const std::string savedOut = sectionOutput_;
  bufferMode_ = true;
  buffer_ = data;
  bufferLength_ = length;
  sectionOutput_ = output;
  TovResult r;
  switch (logType) {
    case kTovLogError: r = FormatErrorLog(progress); break;
    // In a section, type 2 goes straight to the SRC or local event formatter, bypassing
    // FormatEventLog.
    case kTovLogEvent2: r = src ? FormatSrcEventLog(progress) : FormatLocalEventLog(progress); break;
    case kTovLogServo: r = FormatServoLog(src, progress); break;
    case kTovLogStatistics: r = src ? FormatSrcStatisticsLog(progress) : FormatStatisticsLog(progress); break;
    case kTovLogDescriptors: r = FormatDescriptors(subtype, progress); break;
    case kTovLogLruZoneA: r = FormatLruLog(true, progress); break;
    case kTovLogLruZoneB: r = FormatLruLog(false, progress); break;
    // The SCSI formatter is reached only from bundle sections; Dispatch has no case for it.
    case 19: r = FormatScsiLog(progress); break;
    // Log type 0 and any type without a formatter are written out unchanged.
    default: r = FormatRaw(length); break;
  }
  bufferMode_ = savedMode;
  buffer_ = savedBuf;
  bufferLength_ = savedLen;
  sectionOutput_ = savedOut;
  return r;
}

TovResult CTovFormatLog::FormatRaw(size_t length) {
  CTovLogFile f;
  TovResult r = CreateOutput(f, false);
  if (r) return r;
  // In a bundle, length and bufferLength_ are the same value, so the min only matters for other
  // callers.
  f.AppendRaw(buffer_, std::min(length, bufferLength_));
  return CloseOutput(f, 0);
}

namespace {

// Four-character code levels compare as byte strings, so a level that
// begins with a letter ranks above every level that begins with a digit.
int CompareLevel(const char level[4], const char* other) { return std::memcmp(level, other, 4); }

// Drops the last four characters, an extension such as ".bin": "/logs/lib.bin" gives "/logs/lib".
// An output of four characters or fewer gives an empty base, so section names start with their
// suffix.
std::string Base(const std::string& output) {
  return output.size() > 4 ? output.substr(0, output.size() - 4) : std::string();
}

}  // namespace

// A bundle is a run of header-plus-data sections. Images under 10 bytes produce no file and return
// 0.
TovResult CTovFormatLog::FormatLibraryBundle(const TovFormatProgress& progress) {
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  TovResult r = GetImage(storage, data, len);
  if (r) return r;
  if (len < 10) return 0;

  // Levels that begin with a letter carry the node address in a 10-byte header.
  const bool tenByte = data[6] >= 65;
  const size_t hdr = tenByte ? 10 : 9;
  const std::string base = Base(request_.outputPath);
  // running numbers the numbered outputs across all their types; unknown sections keep a count of
  // their own.
  int running = 0;
  int unknown = 0;
  // Every exit from the loop is a break, so this flag is always cleared before the return.
  inBundle_ = true;
  size_t off = 0;
  while (off < len) {
    if (len - off < hdr) {
      TOV_FORMAT_ERROR(tov::kDebBadLogSize, "Bundle ends inside a section header");
      r = tov::kDebBadLogSize;
      break;
    }
    const uint8_t* h = data + off;
    SectionHeader sh;
    sh.offset = static_cast<uint32_t>(off);
    sh.lead[0] = h[0];
    sh.lead[1] = h[1];
    sh.length = Be32(h + (tenByte ? 2 : 1));
    std::memcpy(sh.level, h + hdr - 4, 4);
    sh.headerSize = static_cast<uint8_t>(hdr);
    const uint8_t type = h[0];
    // Known types are 15 through 41, except 27.
    const bool known = type >= 15 && type <= 41 && type != 27;
    if (!known && sh.length == 0) {
      // No section has an unknown type and nothing in it: this is the
      // padding (zeros, most often) after the last section, not a run of
      // empty unknown files.
      if (tracer_) {
        tracer_->FormatTrace(7, __LINE__, __FILE__, 0,
                             "Bundle ends at offset " + std::to_string(off) + ": no section there.",
                             h, hdr);
      }
      break;
    }
    // Recorded before the length check, so the result reports the header of a section that runs
    // past the image.
    section_ = sh;
    haveSection_ = true;
    // Written as a subtraction so off + hdr + length cannot overflow; the loop guard ensures len -
    // off >= hdr.
    if (sh.length > len - off - hdr) {
      TOV_FORMAT_ERROR(tov::kDebBadLogSize, "Bundle section runs past the image");
      r = tov::kDebBadLogSize;
      break;
    }
    // Nine-byte headers carry no node address, so their label is "0".
    const std::string label = TovNodeLabel(tenByte ? h[1] : 0);
    const uint8_t* sdata = h + hdr;
    const size_t slen = sh.length;
    char num[32];
    std::string name;
    uint8_t logType = 0;  // 0: written raw
    uint8_t subtype = 0;
    size_t rawLength = slen;
    auto numbered = [&](const char* fmt) {
      std::snprintf(num, sizeof num, fmt, running++);
      name = base + num;
    };
    switch (type) {
      case 15: name = base + "_LRUZoneBLog_" + label + ".csv"; logType = kTovLogLruZoneB; break;
      case 16: name = base + "_LRUZoneALog_" + label + ".csv"; logType = kTovLogLruZoneA; break;
      case 17:
      case 18: {
        name = base + "_ESDataLog_" + label + ".csv";
        logType = kTovLogDescriptors;
        // Level above "A300" gives 4; "A030" gives 3; other levels at or below "A000" give 0; the
        // rest give 3. For example "A301" gives 4, "A100" gives 3, "0999" gives 0.
        if (CompareLevel(sh.level, "A300") > 0)
          subtype = 4;
        else if (CompareLevel(sh.level, "A030") != 0 && CompareLevel(sh.level, "A000") <= 0)
          subtype = 0;
        else
          subtype = 3;
        break;
      }
      case 19: name = base + "_SCSILog_" + label + ".csv"; logType = 19; break;
      case 20: name = base + "_AuditLog_" + label + ".csv"; break;
      case 21: case 22: case 23: case 24:
        name = base + "_EventLog_" + label + ".fmt";
        logType = kTovLogEvent2;
        break;
      case 25: name = base + "_ErrorLog_" + label + ".fmt"; logType = kTovLogError; break;
      case 26: name = base + "_ServoLog_" + label + ".fmt"; logType = kTovLogServo; break;
      case 28: case 29:
        name = base + "_EventNVRAMLog_" + label + ".fmt";
        logType = kTovLogEvent2;
        break;
      case 30: {
        numbered("_VPDSummary_%02d.txt");
        // The summary ends at the first "end" (and the byte after it).
        for (size_t i = 0; i + 3 <= slen; ++i)
          if (std::memcmp(sdata + i, "end", 3) == 0) {
            // Keeps "end" and the byte after it: "end" at offset 100 gives 104 bytes, capped at
            // the section length. With no "end", the whole section is kept.
            rawLength = std::min(slen, i + 4);
            break;
          }
        break;
      }
      case 31: numbered("_CartridgeStats_%02d.csv"); break;
      case 32: numbered("_DriveStats_%02d.txtv"); break;
      case 33: case 38: numbered("_PortStats_%02d.txt"); break;
      case 34: case 35: case 36: case 37:
        name = base + "_FatalExceptionLog_" + label + ".fmt";
        logType = kTovLogEvent2;
        break;
      case 39: numbered("_ZANO_%02d.txt"); break;
      case 40: name = base + "_EventLog_ESM_" + label + ".fmt"; logType = kTovLogEvent2; break;
      case 41: name = base + "_EventLog_VIO_" + label + ".fmt"; logType = kTovLogEvent2; break;
      default:
        std::snprintf(num, sizeof num, "Unknown file_%02d", unknown++);
        name = base + num;
        break;
    }
    // The trimmed rawLength applies only to raw sections (log type 0); formatted sections always
    // get their full length.
    r = FormatSection(logType, subtype, false, sdata, logType ? slen : rawLength, name, progress);
    if (r) break;
    // An error stops the bundle at that section; files already written stay in produced_.
    off += hdr + slen;
  }
  inBundle_ = false;
  return r;
}

// An SRC bundle skips an 8-byte prefix. Each section starts with a type byte of 1 to 5 and a
// 32-bit count at offset 1, and its data length is count times the type's unit; type 2 with count
// 3 has a 12-byte header and 96 bytes of data. Images of 12 bytes or less produce no file.
TovResult CTovFormatLog::FormatSrcBundle(const TovFormatProgress& progress) {
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  TovResult r = GetImage(storage, data, len);
  if (r) return r;
  if (len <= 12) return 0;
  const std::string base = Base(request_.outputPath);
  int unknown = 0;
  inBundle_ = true;
  size_t off = 8;
  while (off < len) {
    const uint8_t type = data[off];
    // Index 0 is unused; type 0 takes the unknown-type path below.
    static constexpr size_t kHeader[6] = {0, 28, 12, 12, 12, 12};
    static constexpr size_t kUnit[6] = {0, 22, 32, 1000, 4, 4};
    if (type < 1 || type > 5) {
      // Without a known unit size the rest cannot be split: keep it whole.
      char num[32];
      std::snprintf(num, sizeof num, "Unknown file_%02d", unknown++);
      r = FormatSection(0, 0, true, data + off, len - off, base + num, progress);
      break;
    }
    // Each known header is at least 12 bytes, which also covers the four count bytes at offset 1.
    if (len - off < kHeader[type]) {
      TOV_FORMAT_ERROR(tov::kDebBadLogSize, "SRC bundle ends inside a section header");
      r = tov::kDebBadLogSize;
      break;
    }
    // The product is 64-bit so a large count times 1000 cannot wrap before the comparison.
    const uint64_t slen = static_cast<uint64_t>(Be32(data + off + 1)) * kUnit[type];
    if (slen > len - off - kHeader[type]) {
      TOV_FORMAT_ERROR(tov::kDebBadLogSize, "SRC bundle section runs past the image");
      r = tov::kDebBadLogSize;
      break;
    }
    const uint8_t* sdata = data + off + kHeader[type];
    switch (type) {
      case 1: r = FormatSection(kTovLogEvent2, 0, true, sdata, slen, base + "_SRCEventLog.fmt", progress); break;
      case 2: r = FormatSection(kTovLogError, 0, true, sdata, slen, base + "_SRCErrorLog.fmt", progress); break;
      case 3: r = FormatSection(kTovLogStatistics, 0, true, sdata, slen, base + "_SRCStatisticsLog.csv", progress); break;
      case 4: r = FormatSection(kTovLogServo, 0, true, sdata, slen, base + "_SRCServoLogY.fmt", progress); break;
      case 5: r = FormatSection(kTovLogServo, 0, true, sdata, slen, base + "_SRCServoLogZ.fmt", progress); break;
    }
    if (r) break;
    // The cast is exact because the check above bounds slen by the image length.
    off += kHeader[type] + static_cast<size_t>(slen);
  }
  inBundle_ = false;
  return r;
}

std::vector<uint8_t> CTovFormatLog::BuildResult(TovResult code) const {
  // Only bundles append names; each name is followed by the NUL the zero fill left.
  const bool bundle = request_.logType == kTovLogBundle;
  size_t names = 0;
  if (bundle)
    for (const auto& n : produced_) names += n.size() + 1;
  std::vector<uint8_t> rec(tovformat::kResultSize + names, 0);
  PutLe16(&rec[0], tovformat::kTaskType);
  PutLe16(&rec[2], tovformat::kTaskId);
  PutLe32(&rec[8], code);
  // Status occupies bytes 8..11, so bytes 12 and 13 stay zero.
  PutLe32(&rec[14], osError_);
  PutLe32(&rec[18], counters[0]);
  PutLe32(&rec[22], counters[1]);
  if (bundle) {
    // Only the library bundle sets haveSection_, so SRC bundles and bundles that stop before their
    // first section leave bytes 26..40 zero.
    if (haveSection_) {
      PutLe32(&rec[26], section_.offset);
      rec[30] = section_.lead[0];
      rec[31] = section_.lead[1];
      PutLe32(&rec[32], section_.length);
      std::memcpy(&rec[36], section_.level, 4);
      rec[40] = section_.headerSize;
    }
    PutLe32(&rec[44], static_cast<uint32_t>(names));
    size_t at = 48;
    for (const auto& n : produced_) {
      std::memcpy(&rec[at], n.data(), n.size());
      at += n.size() + 1;
    }
  }
  return rec;
}

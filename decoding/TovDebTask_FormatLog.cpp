/*
 * Runs log formatting as a family-18 task. Execute parses the format request and runs
 * CTovFormatLog with this task as its tracer and progress source. It then copies the built result
 * record into the task output. A request that fails to parse still yields a result record, built
 * from the partly parsed request and the parse error.
 */
#include "decoding/TovDebTask_FormatLog.h"

#include <cstring>

CTovDebTask_FormatLog::CTovDebTask_FormatLog(CTovCtrlSession* session, const uint8_t* record,
                                             size_t length)
    : CTovDebTask(session, record, length) {}

// Forwards each trace from CTovFormatLog to the task's own trace on the flow channel.
void CTovDebTask_FormatLog::FormatTrace(int level, int line, const char* file, TovResult code,
                                        const std::string& text, const void* data, size_t length) {
  Trace(kTovChannelFlow, level, line, file, text, code, data, length);
}

TovResult CTovDebTask_FormatLog::Execute() {
  TovFormatRequest request;
  TovResult r = tovformat::ParseFormatRequest(In(), InSize(), request);
  std::vector<uint8_t> result;
  if (r) {
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, r, "The format request does not hold its texts.",
                   In(), InSize());
    CTovFormatLog none(request);
    result = none.BuildResult(r);
  } else {
    CTovFormatLog log(std::move(request));
    log.SetTracer(this);
    // The progress callback ignores both numbers and returns ReportProgress's answer to the
    // formatter.
    r = log.Run([this](uint32_t, uint32_t) { return ReportProgress(); });
    result = log.BuildResult(r);
    produced_ = log.ProducedNames();
    failedFile_ = log.FailedFile();
  }
  uint8_t* out = AllocOutput(result.size());
  if (!out) return tov::kDebNoOutput;
  // The header stays as AllocOutput wrote it (the input's ids, no primitive).
  std::memcpy(out + kTovDebHeaderSize, result.data() + kTovDebHeaderSize,
              result.size() - kTovDebHeaderSize);
  SetStatus(r);
  return 0;
}

CTovTask* CreateTovDebTask_FormatLog(CTovCtrlSession* session, const uint8_t* record, size_t length) {
  return TovNewTask<CTovDebTask_FormatLog>(session, record, length);
}

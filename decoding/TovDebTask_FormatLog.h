// CTovDebTask_FormatLog (family 18, TaskID 1010, "FormatLog"): the local task
// that formats a fetched log for a client of the debug control. It exchanges
// nothing with the library; CTovFormatLog does the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/TovFormatLog.h"
#include "framework/TovTask.h"

/// Input: the format request record; output: the format result record (49
/// bytes, for a bundle 49 plus the produced names). Runs on the session's
/// task processor thread.
class CTovDebTask_FormatLog final : public CTovDebTask, private ITovFormatTracer {
 public:
  CTovDebTask_FormatLog(CTovCtrlSession* session, const uint8_t* record, size_t length);
  const char* GetClassName() const override { return "CTovDebTask_FormatLog"; }
  const char* GetTaskName() const override { return "FormatLog"; }
  /// Formats the request; the outcome is the output's Status. Returns 0, or
  /// 0x20420018 when not even the result record can be allocated.
  TovResult Execute() override;
  /// Every file the run wrote (also for log types whose result record lists
  /// none), for callers in the same process such as pelix-format.
  const std::vector<std::string>& ProducedNames() const { return produced_; }
  /// The file a failure concerns (see CTovFormatLog::FailedFile).
  const CTovFormatLog::FailedFileInfo& FailedFile() const { return failedFile_; }

 private:
  void FormatTrace(int level, int line, const char* file, TovResult code, const std::string& text,
                   const void* data, size_t length) override;

  std::vector<std::string> produced_;
  CTovFormatLog::FailedFileInfo failedFile_;
};

/// Creator for the family-18 factory table: {18, 1010, CreateTovDebTask_FormatLog}.
/// The caller owns the task; null when memory runs out.
CTovTask* CreateTovDebTask_FormatLog(CTovCtrlSession* session, const uint8_t* record, size_t length);

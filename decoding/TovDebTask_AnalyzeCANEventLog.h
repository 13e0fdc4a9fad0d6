// CTovDebTask_AnalyzeCANEventLog (family 18, TaskID 1161,
// "AnalyzeCANEventLog"): the local task that condenses the CAN events of
// event-log files into "CAN Bus Status.csv" (decoding/TovAnalyzeEventLog.h).
// It exchanges nothing with the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/TovDebTaskIds.h"
#include "decoding/TovAnalyzeEventLog.h"
#include "framework/TovTask.h"

constexpr uint16_t kTovTaskIdAnalyzeCANEventLog = TovDebTaskId::AnalyzeCANEventLog;

/// Input: the analysis request record (BuildCanAnalysisRequest); output: the
/// analysis result record (24 bytes plus the table's name, layout in
/// decoding/TovAnalyzeEventLog.h). Runs on the session's task processor
/// thread.
class CTovDebTask_AnalyzeCANEventLog final : public CTovDebTask {
 public:
  CTovDebTask_AnalyzeCANEventLog(CTovCtrlSession* session, const uint8_t* record, size_t length);
  const char* GetClassName() const override { return "CTovDebTask_AnalyzeCANEventLog"; }
  const char* GetTaskName() const override { return "AnalyzeCANEventLog"; }
  /// Reads the request, analyses every input in order and writes the table;
  /// the outcome is the output's Status. Returns 0, or 0x20420018 when not
  /// even the result record can be allocated.
  TovResult Execute() override;
  /// The input or table a failed run concerns, for callers in the same
  /// process such as pelix-format; empty after success.
  const std::string& FailedFile() const { return failedFile_; }

 private:
  std::string failedFile_;
};

/// Creator for the family-18 factory table:
/// {18, 1161, CreateTovDebTask_AnalyzeCANEventLog}. The caller owns the task;
/// null when memory runs out.
CTovTask* CreateTovDebTask_AnalyzeCANEventLog(CTovCtrlSession* session, const uint8_t* record,
                                              size_t length);

/*
 * Registers the two local family-18 tasks, log formatting and CAN event-log analysis, with the
 * task factory through one static table.
 */
#include "decoding/TovDecodingTasks.h"

#include "commands/TovDebTaskTable.h"
#include "decoding/TovDebTask_AnalyzeCANEventLog.h"
#include "decoding/TovDebTask_FormatLog.h"

void TovRegisterAllDebTasks() {
  static const STovTaskEntry kLocal[] = {
      {kTovTaskTypeDebug, TovDebTaskId::FormatLog, CreateTovDebTask_FormatLog},
      {kTovTaskTypeDebug, kTovTaskIdAnalyzeCANEventLog, CreateTovDebTask_AnalyzeCANEventLog},
  };
  TovRegisterDebTasks(kLocal, sizeof(kLocal) / sizeof(kLocal[0]));
}

/*
 * Runs the CAN analysis as a family-18 task. Execute parses the task input, runs
 * AnalyzeCanEventLogs and writes a result record whose Status carries the outcome. A request that
 * cannot be parsed still gets a result record, with zero counts and an empty name.
 */
#include "decoding/TovDebTask_AnalyzeCANEventLog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

CTovDebTask_AnalyzeCANEventLog::CTovDebTask_AnalyzeCANEventLog(CTovCtrlSession* session,
                                                               const uint8_t* record, size_t length)
    : CTovDebTask(session, record, length) {}

TovResult CTovDebTask_AnalyzeCANEventLog::Execute() {
  std::vector<std::string> inputs;
  std::string output;
  CanAnalysisResult result;
  result.code = ParseCanAnalysisRequest(In(), InSize(), &inputs, &output);
  if (result.code != 0) {
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, result.code,
                   "The analysis request does not hold its file names.", In(), InSize());
  } else {
    result = AnalyzeCanEventLogs(inputs, output);
    // failedFile_ is taken only from a run that got past parsing.
    failedFile_ = result.failedFile;
    if (result.code != 0) {
      const std::string text = !result.failureText.empty() ? result.failureText
                                                           : "CAN analysis stopped at an input file.";
      TOV_TRACE(kTovChannelFlow, kTovLevelError, result.code, text);
    }
  }
  // The name is copied with its zero byte. The 16-bit length field is capped at 0xFFFF, while the
  // copy still writes the whole name.
  const size_t nameSize = result.output.size() + 1;
  uint8_t* out = AllocOutput(kCanResultName + nameSize);
  // This is the only non-zero return; every analysis outcome goes to the output's Status instead.
  if (out == nullptr) return tov::kDebNoOutput;
  PutLe32(out + 14, result.osError);
  PutLe32(out + 18, result.lines);
  PutLe16(out + 22, static_cast<uint16_t>(std::min<size_t>(nameSize, 0xFFFF)));
  std::memcpy(out + kCanResultName, result.output.c_str(), nameSize);
  SetStatus(result.code);
  return 0;
}

CTovTask* CreateTovDebTask_AnalyzeCANEventLog(CTovCtrlSession* session, const uint8_t* record,
                                              size_t length) {
  return TovNewTask<CTovDebTask_AnalyzeCANEventLog>(session, record, length);
}

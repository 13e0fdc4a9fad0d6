// Fuzzes the CAN analysis with arbitrary bytes: as an analysis request record
// and as an event log. Both must end cleanly, never crash or read out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/TovAnalyzeEventLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::vector<uint8_t> record(data, data + size);  // exactly sized: over-reads show
    std::vector<std::string> inputs;
    std::string output;
    (void)ParseCanAnalysisRequest(record.data(), record.size(), &inputs, &output);
  }
  CTovAnalyzeEventLog analysis;
  std::vector<uint8_t> log(data, data + size);
  analysis.AnalyzeLog(log.data(), log.size());
  analysis.AnalyzeLog(log.data(), log.size());  // a second copy of the same log
  for (const CEventLogEntryAnalyze& e : analysis.Entries()) {
    (void)CTovAnalyzeEventLog::NodeLabel(e.reportingNode);
  }
  return 0;
}

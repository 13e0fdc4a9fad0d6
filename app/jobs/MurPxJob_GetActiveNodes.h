// The identification job run when the port opens: active node cards, the
// library's firmware level and its device counts, into the document's
// library configuration and event list.
#pragma once

#include <QStringList>

#include "app/jobs/MurPxJob.h"

/// The library's answer when it cannot count its installed frames; the
/// identification still succeeds, without frames.
inline constexpr TovResult kDebFramesUnknown = tov::kDebNoFrameCount;

class CMurPxJob_GetActiveNodes final : public CMurPxJob {
 public:
  explicit CMurPxJob_GetActiveNodes(CMurPxJobHost& host) : CMurPxJob(host) {}

  int GetStepCount() const override { return 3; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  int TakeActiveNodes(std::span<const uint8_t> output);
  int TakeCodeVersion(std::span<const uint8_t> output);
  int TakeDeviceCounts(std::span<const uint8_t> output);
};

/// The event-list lines that name the active nodes: "Found Active Nodes: "
/// with the first nine names, and the rest on a second line indented by
/// nine blanks.
QStringList ActiveNodeLines(std::span<const uint8_t> nodes);

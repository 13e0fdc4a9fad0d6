/*
 * Identifies the library in three fixed steps: active nodes, then node 0's code level, then the
 * device counts. Each step's answer is parsed by its own Take* method into the document's
 * configuration, and the event list gets matching lines. The order matters, because reading the
 * counts compares against the firmware level stored at step 1. A library that cannot count its
 * frames still completes identification, with cleared counts.
 */
#include "app/jobs/MurPxJob_GetActiveNodes.h"

#include <QStringList>
#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxDoc.h"
#include "app/MurPxLevels.h"
#include "commands/TovDebRequests.h"

namespace {
constexpr int kNamesOnFirstLine = 9;
}  // namespace

// E.g. twelve nodes give nine names on the first line and three after nine blanks on the second;
// each name is followed by a space.
QStringList ActiveNodeLines(std::span<const uint8_t> nodes) {
  QString first = QStringLiteral("Found Active Nodes: ");
  QString second = QString(9, QLatin1Char(' '));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const QString name = QString::fromStdString(NodeFileName(nodes[i])) + QLatin1Char(' ');
    (i < kNamesOnFirstLine ? first : second) += name;
  }
  QStringList lines{first};
  // The second line is added only when it holds a name.
  if (nodes.size() > kNamesOnFirstLine) lines.append(second);
  return lines;
}

int CMurPxJob_GetActiveNodes::BuildTask() {
  switch (GetStep()) {
    case 0:
      SetProgressText(QStringLiteral("Retrieving active nodes ..."));
      return StoreTaskInput(tovreq::GetActiveNode()) ? kJobSend : kJobOver;
    case 1:
      SetProgressText(QStringLiteral("Retrieving firmware version ..."));
      // Node 0: the library's own level.
      return StoreTaskInput(tovreq::GetCodeVersion(0)) ? kJobSend : kJobOver;
    case 2:
      SetProgressText(QStringLiteral("Retrieving number of devices ..."));
      return StoreTaskInput(tovreq::GetInstalledDevicesNum()) ? kJobSend : kJobOver;
    default: return kJobOver;
  }
}

int CMurPxJob_GetActiveNodes::ProcessOutput(std::span<const uint8_t> output) {
  // Checked before TaskFailed, which would otherwise end the job on this answer.
  if (GetStep() == 2 && GetResult() == kDebFramesUnknown) {
    ClearTaskInput();
    Doc().Config().ClearCounts();
    Doc().AddMessage(QStringLiteral("Failed to get the number of installed frames."));
    SetResult(0);
    return kJobSend;
  }
  if (TaskFailed()) return kJobOver;
  switch (GetStep()) {
    case 0: return TakeActiveNodes(output);
    case 1: return TakeCodeVersion(output);
    case 2: return TakeDeviceCounts(output);
    default: return kJobOver;
  }
}

int CMurPxJob_GetActiveNodes::TakeActiveNodes(std::span<const uint8_t> out) {
  const std::optional<std::vector<uint8_t>> nodes = tovreq::ReadActiveNodes(out);
  if (!nodes) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  CMurPxCfgSysData& cfg = Doc().Config();
  cfg.activeNodes = *nodes;
  // The count is kept alongside the list and always taken from its size.
  cfg.numActiveNodes = static_cast<int>(nodes->size());
  for (const QString& line : ActiveNodeLines(cfg.activeNodes)) Doc().AddMessage(line);
  return kJobSend;
}

int CMurPxJob_GetActiveNodes::TakeCodeVersion(std::span<const uint8_t> out) {
  const std::optional<std::string> level = tovreq::ReadCodeVersion(out);
  if (!level) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  Doc().Config().firmwareLevel = *level;
  Doc().AddMessage(QStringLiteral("Found library codelevel %1").arg(QString::fromLatin1(*level)));
  return kJobSend;
}

int CMurPxJob_GetActiveNodes::TakeDeviceCounts(std::span<const uint8_t> out) {
  const std::optional<tovreq::DeviceCounts> counts = tovreq::ReadDevicesNum(out);
  if (!counts) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  CMurPxCfgSysData& cfg = Doc().Config();
  const auto& c = counts->counts;
  // The frame count is capped at kMaxFrames; the other counts are stored as received.
  cfg.numDriveFrames = std::min<uint16_t>(c[0], kMaxFrames);
  cfg.numDrives = c[1];
  cfg.numSTEs = c[2];
  cfg.numIEEs = c[3];
  cfg.numMTEs = c[4];
  cfg.numLogLibs = c[5];
  cfg.numInstalledDTEs = c[6];
  cfg.numInstalledCPs = c[7];
  // The extra byte is used only when the level read at step 1 is at least kExtraDeviceByte;
  // otherwise it is stored as 0.
  cfg.extraDeviceByte =
      CompareLevel(cfg.firmwareLevel, level::kExtraDeviceByte) >= 0 ? counts->extra : 0;
  Doc().AddMessage(QStringLiteral("Found Number of Frames: %1").arg(cfg.numDriveFrames));
  return kJobSend;
}

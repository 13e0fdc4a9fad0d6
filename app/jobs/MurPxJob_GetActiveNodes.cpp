#include "app/jobs/MurPxJob_GetActiveNodes.h"

#include <QStringList>
#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxDoc.h"
#include "framework/TovBytes.h"

namespace {
// The active-node query's argument byte.
constexpr uint8_t kActiveNodeArgument = 1;
// The device-count output: eight counts from byte 14, the extra byte at 32.
constexpr size_t kCountsOffset = 14;
constexpr size_t kExtraByteOffset = 32;
constexpr size_t kDeviceCountsSize = 33;
constexpr int kNamesOnFirstLine = 9;
}  // namespace

QStringList ActiveNodeLines(std::span<const uint8_t> nodes) {
  QString first = QStringLiteral("Found Active Nodes: ");
  QString second = QString(9, QLatin1Char(' '));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const QString name = QString::fromStdString(NodeFileName(nodes[i])) + QLatin1Char(' ');
    (i < kNamesOnFirstLine ? first : second) += name;
  }
  QStringList lines{first};
  if (nodes.size() > kNamesOnFirstLine) lines.append(second);
  return lines;
}

int CMurPxJob_GetActiveNodes::BuildTask() {
  switch (GetStep()) {
    case 0:
      SetProgressText(QStringLiteral("Retrieving active nodes ..."));
      if (!AllocTaskInput(kTaskGetActiveNode, 15)) return kJobOver;
      TaskInputData()[14] = kActiveNodeArgument;
      return kJobSend;
    case 1:
      SetProgressText(QStringLiteral("Retrieving firmware version ..."));
      if (!AllocTaskInput(kTaskGetCodeVersion, 15)) return kJobOver;
      TaskInputData()[14] = 0;  // node 0: the library's own level
      return kJobSend;
    case 2:
      SetProgressText(QStringLiteral("Retrieving number of devices ..."));
      if (!AllocTaskInput(kTaskGetInstalledDevicesNum, kTaskHeaderSize)) return kJobOver;
      return kJobSend;
    default: return kJobOver;
  }
}

int CMurPxJob_GetActiveNodes::ProcessOutput(std::span<const uint8_t> output) {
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
  if (out.size() < 15) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // Never trust the count beyond the bytes actually there.
  const size_t n = std::min<size_t>(out[14], out.size() - 15);
  CMurPxCfgSysData& cfg = Doc().Config();
  cfg.activeNodes.assign(out.begin() + 15, out.begin() + 15 + static_cast<ptrdiff_t>(n));
  cfg.numActiveNodes = static_cast<int>(n);
  for (const QString& line : ActiveNodeLines(cfg.activeNodes)) Doc().AddMessage(line);
  return kJobSend;
}

int CMurPxJob_GetActiveNodes::TakeCodeVersion(std::span<const uint8_t> out) {
  if (out.size() < 15) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // Byte 14 holds the text length with its zero byte; the text ends at the
  // first zero byte or the end of the record, whichever comes first.
  const size_t room = std::min<size_t>(out[14], out.size() - 15);
  const auto begin = out.begin() + 15;
  const auto end = std::find(begin, begin + static_cast<ptrdiff_t>(room), uint8_t{0});
  std::string level(begin, end);
  Doc().Config().firmwareLevel = level;
  Doc().AddMessage(QStringLiteral("Found library codelevel %1").arg(QString::fromLatin1(level)));
  return kJobSend;
}

int CMurPxJob_GetActiveNodes::TakeDeviceCounts(std::span<const uint8_t> out) {
  if (out.size() < kDeviceCountsSize) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  CMurPxCfgSysData& cfg = Doc().Config();
  const uint8_t* c = out.data() + kCountsOffset;
  // The task hands the counts over in record order (little-endian).
  cfg.numDriveFrames = std::min<uint16_t>(Le16(c + 0), kMaxFrames);
  cfg.numDrives = Le16(c + 2);
  cfg.numSTEs = Le16(c + 4);
  cfg.numIEEs = Le16(c + 6);
  cfg.numMTEs = Le16(c + 8);
  cfg.numLogLibs = Le16(c + 10);
  cfg.numInstalledDTEs = Le16(c + 12);
  cfg.numInstalledCPs = Le16(c + 14);
  cfg.extraDeviceByte = CompareLevel(cfg.firmwareLevel, "4600") >= 0 ? out[kExtraByteOffset] : 0;
  Doc().AddMessage(QStringLiteral("Found Number of Frames: %1").arg(cfg.numDriveFrames));
  return kJobSend;
}

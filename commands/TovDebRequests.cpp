#include "commands/TovDebRequests.h"

#include <algorithm>
#include <new>

#include "framework/TovBytes.h"

namespace tovreq {
namespace {

constexpr size_t kPayload = kTovDebHeaderSize;

/// A zeroed input of 14 + payload bytes with its header; empty when memory
/// runs out (callers report that as code 14).
std::vector<uint8_t> Input(uint16_t taskId, size_t payload) {
  try {
    return TovMakeDebInput(taskId, payload);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

/// An input whose payload ends in a 16-bit name length at lengthAt and the
/// name (zero-terminated) after it.
std::vector<uint8_t> WithFile(uint16_t taskId, size_t lengthAt, const std::string& file) {
  const size_t n = std::min<size_t>(file.size(), 0xFFFE);
  std::vector<uint8_t> r = Input(taskId, lengthAt + 2 - kPayload + n + 1);
  if (r.empty()) return r;
  PutLe16(r.data() + lengthAt, static_cast<uint16_t>(n));
  std::copy_n(file.data(), n, r.data() + lengthAt + 2);
  return r;
}

/// A text of at most n bytes at offset, ending at its first zero byte.
std::string Text(std::span<const uint8_t> out, size_t offset, size_t n) {
  const auto begin = out.begin() + static_cast<ptrdiff_t>(offset);
  const auto end = std::find(begin, begin + static_cast<ptrdiff_t>(n), uint8_t{0});
  return std::string(begin, end);
}

bool Has(std::span<const uint8_t> r, size_t n) { return r.size() >= n; }

}  // namespace

std::optional<uint32_t> Status(std::span<const uint8_t> record) {
  if (!Has(record, kTovRecordHeaderSize)) return std::nullopt;
  return TovRecStatus(record.data());
}

uint16_t TaskIdOf(std::span<const uint8_t> record) {
  return Has(record, 4) ? TovRecTaskID(record.data()) : 0;
}

std::vector<uint8_t> GetActiveNode() {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetActiveNode, 1);
  if (!r.empty()) r[14] = 1;  // the query's argument
  return r;
}

std::optional<std::vector<uint8_t>> ReadActiveNodes(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  const size_t n = std::min<size_t>(out[14], out.size() - 15);
  return std::vector<uint8_t>(out.begin() + 15, out.begin() + 15 + static_cast<ptrdiff_t>(n));
}

std::vector<uint8_t> GetCodeVersion(uint8_t node) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetCodeVersion, 1);
  if (!r.empty()) r[14] = node;
  return r;
}

std::optional<std::string> ReadCodeVersion(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  // Byte 14 holds the text's length with its zero byte.
  return Text(out, 15, std::min<size_t>(out[14], out.size() - 15));
}

std::vector<uint8_t> GetInstalledDevicesNum() {
  return Input(TovDebTaskId::GetInstalledDevicesNum, 0);
}

std::optional<DeviceCounts> ReadDevicesNum(std::span<const uint8_t> out) {
  if (!Has(out, 33)) return std::nullopt;
  DeviceCounts c;
  for (size_t i = 0; i < c.counts.size(); ++i) c.counts[i] = Le16(out.data() + 14 + 2 * i);
  c.extra = out[32];
  return c;
}

std::vector<uint8_t> GetInstalledDevice(uint8_t frame, uint8_t position, DeviceKind kind) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetInstalledDevice, 3);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = position;
  r[16] = static_cast<uint8_t>(kind);
  return r;
}

std::optional<InstalledDevice> ReadInstalledDevice(std::span<const uint8_t> out) {
  if (!Has(out, 17)) return std::nullopt;
  return InstalledDevice{out[14], Le16(out.data() + 15)};
}

std::vector<uint8_t> GetInstalledFrameVPD(uint8_t frameId) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetInstalledFrameVPD, 1);
  if (!r.empty()) r[14] = frameId;
  return r;
}

std::optional<FrameVpd> ReadFrameVpd(std::span<const uint8_t> out) {
  if (!Has(out, 30)) return std::nullopt;
  return FrameVpd{Text(out, 14, 4), Text(out, 19, 3), Text(out, 23, 7)};
}

std::vector<uint8_t> CheckNodeCardPass(uint8_t node) {
  std::vector<uint8_t> r = Input(TovDebTaskId::CheckNodeCardPass, 1);
  if (!r.empty()) r[14] = node;
  return r;
}

std::vector<uint8_t> GetMCPCardPass(uint8_t node) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetMCPCardPass, 1);
  if (!r.empty()) r[14] = node;
  return r;
}

std::optional<uint8_t> ReadCardPass(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  return out[14];
}

std::vector<uint8_t> CheckSRCConnection(uint8_t carNode, uint8_t parameter) {
  std::vector<uint8_t> r = Input(TovDebTaskId::CheckSRCConnection, 2);
  if (r.empty()) return r;
  r[14] = carNode;
  r[15] = parameter;
  return r;
}

std::optional<SrcConnection> ReadSrcConnection(std::span<const uint8_t> out) {
  if (!Has(out, 22)) return std::nullopt;
  return SrcConnection{Le32(out.data() + 14), Le32(out.data() + 18)};
}

std::vector<uint8_t> GetSRCLog(uint8_t logType, uint8_t carNumber, const std::string& file) {
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetSRCLog, 18, file);
  if (r.empty()) return r;
  r[15] = logType;
  r[16] = 0;  // byte 17 holds a car number
  r[17] = carNumber;
  return r;
}

std::vector<uint8_t> GetLog(uint8_t node, uint8_t logType, const std::string& file) {
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetLog, 16, file);
  if (r.empty()) return r;
  r[14] = node;
  r[15] = logType;
  return r;
}

std::vector<uint8_t> GetDriveDump(uint8_t frame, uint8_t drive, const std::string& file) {
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetDriveDump, 16, file);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = drive;
  return r;
}

std::optional<LogFetchOutput> ReadLogFetch(std::span<const uint8_t> out) {
  if (!Has(out, 24)) return std::nullopt;
  return LogFetchOutput{Le32(out.data() + 14), Le16(out.data() + 18), Le32(out.data() + 20)};
}

std::optional<uint32_t> ReadDriveDumpFileError(std::span<const uint8_t> out) {
  if (!Has(out, 18)) return std::nullopt;
  return Le32(out.data() + 14);
}

std::optional<StreamProgress> ReadStreamProgress(std::span<const uint8_t> progress) {
  if (!Has(progress, 20)) return std::nullopt;
  return StreamProgress{Le16(progress.data() + 14), Le32(progress.data() + 16)};
}

// --- library log collection, VPD report and CAN analysis ------------------------------

namespace {
/// An input whose payload is two bytes (a drive task's frame and position,
/// the two bytes of a HEC/HECQ code).
std::vector<uint8_t> TwoByteInput(uint16_t taskId, uint8_t first, uint8_t second) {
  std::vector<uint8_t> r = Input(taskId, 2);
  if (r.empty()) return r;
  r[14] = first;
  r[15] = second;
  return r;
}
/// An input whose only payload byte is a node.
std::vector<uint8_t> NodeInput(uint16_t taskId, uint8_t node) {
  std::vector<uint8_t> r = Input(taskId, 1);
  if (!r.empty()) r[14] = node;
  return r;
}
constexpr uint8_t kVpdTextEntry = 0x80;
}  // namespace

std::vector<uint8_t> GetInstalledDriveString(uint8_t frame, uint8_t position) {
  return TwoByteInput(TovDebTaskId::GetInstalledDriveString, frame, position);
}
std::vector<uint8_t> GetInstalledDriveType(uint8_t frame, uint8_t position) {
  return TwoByteInput(TovDebTaskId::GetInstalledDriveType, frame, position);
}
std::vector<uint8_t> GetInstalledDriveSerNum(uint8_t frame, uint8_t position) {
  return TwoByteInput(TovDebTaskId::GetInstalledDriveSerNum, frame, position);
}
std::vector<uint8_t> GetInstalledDriveDCCVPD(uint8_t frame, uint8_t position) {
  return TwoByteInput(TovDebTaskId::GetInstalledDriveDCCVPD, frame, position);
}

std::optional<DriveString> ReadDriveString(std::span<const uint8_t> out) {
  if (!Has(out, 36)) return std::nullopt;
  return DriveString{Text(out, 14, 16), Text(out, 31, 4)};
}

std::optional<DriveAttachment> ReadDriveType(std::span<const uint8_t> out) {
  if (!Has(out, 16)) return std::nullopt;
  return DriveAttachment{out[14], out[15]};
}

std::optional<std::string> ReadDriveSerNum(std::span<const uint8_t> out) {
  if (!Has(out, 27)) return std::nullopt;
  return Text(out, 14, 12);
}

std::optional<std::string> ReadDriveDccVpd(std::span<const uint8_t> out) {
  if (!Has(out, 21)) return std::nullopt;
  return Text(out, 14, 6);
}

std::vector<uint8_t> ReadNodeCardVPD(uint8_t node) { return NodeInput(TovDebTaskId::ReadNodeCardVPD, node); }

std::optional<std::vector<std::string>> ReadNodeCardVpdTexts(std::span<const uint8_t> out, size_t most) {
  if (!Has(out, 18)) return std::nullopt;
  // Byte 14 holds the image's length; the image never reaches past the record.
  const size_t n = std::min<size_t>(Le32(out.data() + 14), out.size() - 18);
  const std::span<const uint8_t> image = out.subspan(18, n);
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < image.size() && texts.size() < most) {
    if (image[at] != kVpdTextEntry) {
      ++at;
      continue;
    }
    if (at + 1 >= image.size()) break;
    const size_t len = image[at + 1];
    if (at + 2 + len > image.size()) break;
    texts.emplace_back(image.begin() + static_cast<ptrdiff_t>(at + 2),
                       image.begin() + static_cast<ptrdiff_t>(at + 2 + len));
    at += 2 + len;
  }
  return texts;
}

std::vector<uint8_t> GetConnectedMCC(uint8_t node) { return NodeInput(TovDebTaskId::GetConnectedMCC, node); }

std::optional<uint8_t> ReadConnectedMcc(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  return out[14];
}

std::vector<uint8_t> GetLogsBasedHecHecQ(uint8_t hec, uint8_t hecq) {
  return TwoByteInput(TovDebTaskId::GetLogsBasedHecHecQ, hec, hecq);
}

std::optional<std::array<uint8_t, 13>> ReadHecHecQLogs(std::span<const uint8_t> out) {
  if (!Has(out, 27)) return std::nullopt;
  std::array<uint8_t, 13> codes{};
  std::copy_n(out.begin() + 14, codes.size(), codes.begin());
  return codes;
}

}  // namespace tovreq

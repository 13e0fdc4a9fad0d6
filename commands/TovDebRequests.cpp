/*
 * Builds the input records of the family-18 tasks and takes their output and progress records
 * apart. Each builder starts from Input, which returns a zeroed record with its header and TaskID,
 * or an empty vector when memory runs out. The builder then writes its arguments at fixed offsets
 * from byte 14, and an empty vector from Input is passed straight back. Each reader checks the
 * record length with Has before it reads any offset, answers nullopt when the record is too short,
 * and clamps any count found in the record to the bytes the record really holds. The
 * anonymous-namespace helpers share common layouts, and the TasksOf tables map the enums to their
 * Get and Set TaskIDs and offsets.
 */
#include "commands/TovDebRequests.h"

#include <algorithm>
#include <new>

#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"

namespace tovreq {
namespace {

// The first payload byte, the same position the builders below write as the literal 14.
constexpr size_t kPayload = kTovDebHeaderSize;

/// A zeroed input of 14 + payload bytes with its header; empty when memory
/// runs out (callers report that as code 14).
std::vector<uint8_t> Input(uint16_t taskId, size_t payload) {
  // Only std::bad_alloc is caught; any other exception from TovMakeDebInput propagates. An empty
  // vector is the only failure signal, so builders test r.empty() before writing any offset.
  try {
    return TovMakeDebInput(taskId, payload);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

/// An input whose payload ends in a 16-bit name length at lengthAt and the
/// name (zero-terminated) after it.
std::vector<uint8_t> WithFile(uint16_t taskId, size_t lengthAt, const std::string& file) {
  // The name is cut to 0xFFFE bytes so its count fits the 16-bit field. The payload is the fixed
  // bytes before lengthAt, the 2-byte length, the name, and one zero byte left by the zeroed
  // input. For GetLog (lengthAt 16) and "a.log": payload = 16 + 2 - 14 + 5 + 1 = 10, so the record
  // is 24 bytes, with the length at 16..17, the name at 18..22 and the zero at 23.
  const size_t n = std::min<size_t>(file.size(), 0xFFFE);
  std::vector<uint8_t> r = Input(taskId, lengthAt + 2 - kPayload + n + 1);
  // A failed allocation is returned without writing the length or the name.
  if (r.empty()) return r;
  PutLe16(r.data() + lengthAt, static_cast<uint16_t>(n));
  std::copy_n(file.data(), n, r.data() + lengthAt + 2);
  return r;
}

/// A text of at most n bytes at offset, ending at its first zero byte.
std::string Text(std::span<const uint8_t> out, size_t offset, size_t n) {
  // The caller must make sure offset + n lies inside out; the readers here check that with Has
  // before calling. The result holds at most n bytes and leaves out the terminator; if no zero
  // byte occurs, all n bytes are kept.
  const auto begin = out.begin() + static_cast<ptrdiff_t>(offset);
  const auto end = std::find(begin, begin + static_cast<ptrdiff_t>(n), uint8_t{0});
  return std::string(begin, end);
}

// True when indexes 0..n-1 are readable; readers pass one past the last byte they touch.
bool Has(std::span<const uint8_t> r, size_t n) { return r.size() >= n; }

}  // namespace

// A record shorter than kTovRecordHeaderSize gives nullopt, not a status of 0.
std::optional<uint32_t> Status(std::span<const uint8_t> record) {
  if (!Has(record, kTovRecordHeaderSize)) return std::nullopt;
  return TovRecStatus(record.data());
}

uint16_t TaskIdOf(std::span<const uint8_t> record) {
  // Only four bytes are needed for the TaskID field, fewer than Status needs, so a record too
  // short for Status can still report its TaskID.
  return Has(record, 4) ? TovRecTaskID(record.data()) : 0;
}

std::vector<uint8_t> GetActiveNode() {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetActiveNode, 1);
  if (!r.empty()) r[14] = 1;  // the query's argument
  return r;
}

std::optional<std::vector<uint8_t>> ReadActiveNodes(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  // The count byte at 14 is clamped to the bytes after it. An 18-byte record with a count of 5
  // yields only the three ids at 15..17, and a count of 0 yields an empty list rather than
  // nullopt.
  const size_t n = std::min<size_t>(out[14], out.size() - 15);
  return std::vector<uint8_t>(out.begin() + 15, out.begin() + 15 + static_cast<ptrdiff_t>(n));
}

std::vector<uint8_t> GetCodeVersion(uint8_t node) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetCodeVersion, 1);
  if (!r.empty()) r[14] = node;
  return r;
}

std::optional<std::string> ReadCodeVersion(std::span<const uint8_t> out) {
  // Has(15) guarantees the length byte. That length is clamped to the rest of the record and Text
  // stops at the first zero, so a length of 0 gives an empty string.
  if (!Has(out, 15)) return std::nullopt;
  // Byte 14 holds the text's length with its zero byte.
  return Text(out, 15, std::min<size_t>(out[14], out.size() - 15));
}

std::vector<uint8_t> GetInstalledDevicesNum() {
  return Input(TovDebTaskId::GetInstalledDevicesNum, 0);
}

std::optional<DeviceCounts> ReadDevicesNum(std::span<const uint8_t> out) {
  // Eight little-endian 16-bit counts fill bytes 14..29. Bytes 30 and 31 are passed over and extra
  // is read at 32, hence the 33-byte minimum.
  if (!Has(out, 33)) return std::nullopt;
  DeviceCounts c;
  for (size_t i = 0; i < c.counts.size(); ++i) c.counts[i] = Le16(out.data() + 14 + 2 * i);
  c.extra = out[32];
  return c;
}

std::vector<uint8_t> GetInstalledDevice(uint8_t frame, uint8_t position, DeviceKind kind) {
  // Three payload bytes: frame at 14, position at 15 and the DeviceKind value at 16.
  std::vector<uint8_t> r = Input(TovDebTaskId::GetInstalledDevice, 3);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = position;
  r[16] = static_cast<uint8_t>(kind);
  return r;
}

std::optional<InstalledDevice> ReadInstalledDevice(std::span<const uint8_t> out) {
  if (!Has(out, 17)) return std::nullopt;
  // The type is at 14 and the 16-bit subtype is at 15..16, little-endian, so 17 bytes are
  // required.
  return InstalledDevice{out[14], Le16(out.data() + 15)};
}

std::vector<uint8_t> GetInstalledFrameVPD(uint8_t frameId) {
  std::vector<uint8_t> r = Input(TovDebTaskId::GetInstalledFrameVPD, 1);
  if (!r.empty()) r[14] = frameId;
  return r;
}

std::optional<FrameVpd> ReadFrameVpd(std::span<const uint8_t> out) {
  if (!Has(out, 30)) return std::nullopt;
  // Fixed slots: machine type at 14..17, model at 19..21 and serial at 23..29; bytes 18 and 22 are
  // not read. Each text ends early at a zero byte.
  return FrameVpd{Text(out, 14, 4), Text(out, 19, 3), Text(out, 23, 7)};
}

std::vector<uint8_t> CheckNodeCardPass(uint8_t node) {
  std::vector<uint8_t> r = Input(TovDebTaskId::CheckNodeCardPass, 1);
  if (!r.empty()) r[14] = node;
  return r;
}

// Same one-byte layout as CheckNodeCardPass with another TaskID; both outputs are read with
// ReadCardPass.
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
  // carNode goes at 14 and the parameter byte at 15; the parameter is sent as given, with no check
  // against the two named constants.
  std::vector<uint8_t> r = Input(TovDebTaskId::CheckSRCConnection, 2);
  if (r.empty()) return r;
  r[14] = carNode;
  r[15] = parameter;
  return r;
}

std::optional<SrcConnection> ReadSrcConnection(std::span<const uint8_t> out) {
  if (!Has(out, 22)) return std::nullopt;
  // Two little-endian 32-bit words: connected at 14..17 and ready at 18..21.
  return SrcConnection{Le32(out.data() + 14), Le32(out.data() + 18)};
}

std::vector<uint8_t> GetSRCLog(uint8_t logType, uint8_t carNumber, const std::string& file) {
  // The name length sits at 18, so four fixed bytes come first. Byte 14 stays zero from the zeroed
  // input, 15 holds the log type, 16 is zero and 17 holds the car number.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetSRCLog, 18, file);
  if (r.empty()) return r;
  r[15] = logType;
  r[16] = 0;  // byte 17 holds a car number
  r[17] = carNumber;
  return r;
}

std::vector<uint8_t> GetLog(uint8_t node, uint8_t logType, const std::string& file) {
  // Node and log type take bytes 14 and 15, so the name length goes at 16..17 and the name starts
  // at 18.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetLog, 16, file);
  if (r.empty()) return r;
  r[14] = node;
  r[15] = logType;
  return r;
}

std::vector<uint8_t> GetDriveDump(uint8_t frame, uint8_t drive, const std::string& file) {
  // Same layout as GetLog, with frame and drive in place of node and log type.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::GetDriveDump, 16, file);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = drive;
  return r;
}

std::optional<LogFetchOutput> ReadLogFetch(std::span<const uint8_t> out) {
  // The received bytes are at 14..17, the 16-bit size at 18..19 and the file error at 20..23.
  if (!Has(out, 24)) return std::nullopt;
  return LogFetchOutput{Le32(out.data() + 14), Le16(out.data() + 18), Le32(out.data() + 20)};
}

std::optional<uint32_t> ReadDriveDumpFileError(std::span<const uint8_t> out) {
  // Only the 32-bit word at 14 is read; any later output bytes are ignored.
  if (!Has(out, 18)) return std::nullopt;
  return Le32(out.data() + 14);
}

std::optional<StreamProgress> ReadStreamProgress(std::span<const uint8_t> progress) {
  // The 16-bit packet count is at 14..15 and the 32-bit byte count at 16..19.
  if (!Has(progress, 20)) return std::nullopt;
  return StreamProgress{Le16(progress.data() + 14), Le32(progress.data() + 16)};
}

// --- library settings and call home ------------------------------------------

namespace {

// One row of the setting table: the Get and Set TaskIDs and the output offset that ReadSetting
// reads.
struct SettingTasks {
  uint16_t get;
  uint16_t set;
  uint8_t valueAt;  ///< where the Get output holds the value
};

SettingTasks TasksOf(LibrarySetting s) {
  namespace T = TovDebTaskId;
  switch (s) {
    case LibrarySetting::SerialNumberLength:
      return {T::GetLibrarySerialNumberLength, T::SetLibrarySerialNumberLength, 14};
    case LibrarySetting::CalibOffsetMode: return {T::GetCalibOffsetMode, T::SetCalibOffsetMode, 14};
    case LibrarySetting::NMADetectionMethod:
      return {T::GetNMADetectionMethod, T::SetNMADetectionMethod, 14};
    case LibrarySetting::AccessorGainSetting:
      return {T::GetAccessorGainSetting, T::SetAccessorGainSetting, 14};
    case LibrarySetting::HDSingleDeepOffset:
      return {T::GetHDSingleDeepOffset, T::SetHDSingleDeepOffset, 14};
    case LibrarySetting::VolserFlag10: return {T::Get10VolserFlag, T::Set10VolserFlag, 14};
    case LibrarySetting::KIRTstatus: return {T::GetKIRTstatus, T::SetKIRTstatus, 14};
    case LibrarySetting::InventoryChecksum:
      return {T::GetInventoryChecksum, T::SetInventoryChecksum, 14};
    case LibrarySetting::InventoryAutocorrect:
      return {T::GetInventoryAutocorrect, T::SetInventoryAutocorrect, 14};
    case LibrarySetting::JiggleSetting:
      // The jiggle reply's first Body byte sits behind the whole reply message.
      return {T::GetJiggleSetting, T::SetJiggleSetting, 46};
  }
  // Reached only for a value outside the enum. Both tasks become TaskID 0, so GetSetting and
  // SetSetting still build a record, for TaskID 0.
  return {0, 0, 14};
}

/// A call-home text: its tasks, the characters read back at 14 and the
/// characters the Set record carries (the records keep room for a zero
/// byte after them).
struct TextTasks {
  uint16_t get;
  uint16_t set;
  // The characters ReadCallHomeText takes from byte 14; UserID is the one entry that reads more
  // than it keeps.
  uint8_t read;
  // The characters SetCallHomeText copies and CallHomeTextCapacity reports.
  uint8_t keep;
  // In every row this is keep + 1, so the byte after the copied text is always a zero left by the
  // zeroed input.
  uint8_t setPayload;
};

TextTasks TasksOf(CallHomeText t) {
  namespace T = TovDebTaskId;
  switch (t) {
    case CallHomeText::Account: return {T::GetCallHomeAccount, T::SetCallHomeAccount, 8, 8, 9};
    case CallHomeText::ContactPhone:
      return {T::GetCallHomeContactPhone, T::SetCallHomeContactPhone, 20, 20, 21};
    case CallHomeText::CustomerName:
      return {T::GetCallHomeCustomerName, T::SetCallHomeCustomerName, 32, 32, 33};
    case CallHomeText::OffshiftPhone:
      return {T::GetCallHomeOffshiftPhone, T::SetCallHomeOffshiftPhone, 20, 20, 21};
    case CallHomeText::PrimaryPhone:
      return {T::GetCallHomePrimaryPhone, T::SetCallHomePrimaryPhone, 20, 20, 21};
    case CallHomeText::Password: return {T::GetCallHomePwd, T::SetCallHomePwd, 16, 16, 17};
    case CallHomeText::AuthMethod:
      return {T::GetCallHomeAuthMethod, T::SetCallHomeAuthMethod, 12, 12, 13};
    case CallHomeText::SecondaryPhone:
      return {T::GetCallHomeSecondaryPhone, T::SetCallHomeSecondaryPhone, 20, 20, 21};
    case CallHomeText::SwitchPort:
      return {T::GetCallHomeSwitchPort, T::SetCallHomeSwitchPort, 2, 2, 3};
    // The user ID reply may join 25 bytes; the Set sends 24 characters and a zero.
    case CallHomeText::UserID: return {T::GetCallHomeUserID, T::SetCallHomeUserID, 25, 24, 25};
    case CallHomeText::HostName:
      return {T::GetCallHomeHOVRHostName, T::SetCallHomeHOVRHostName, 15, 15, 16};
  }
  // For a value outside the enum every field is 0, so the read gives an empty string and the Set
  // sends an empty payload for TaskID 0.
  return {0, 0, 0, 0, 0};
}

uint16_t ValueTask(CallHomeValue v, bool set) {
  namespace T = TovDebTaskId;
  switch (v) {
    case CallHomeValue::ThresholdTimeout:
      return set ? T::SetCallHomeThresholdTimeout : T::GetCallHomeThresholdTimeout;
    case CallHomeValue::HeartbeatInterval:
      return set ? T::SetCallHomeHeartbeatInterval : T::GetCallHomeHeartbeatInterval;
    case CallHomeValue::HeartbeatInterval7000:
      return set ? T::SetCallHomeHeartbeatInterval7000 : T::GetCallHomeHeartbeatInterval7000;
  }
  // A value outside the enum maps to TaskID 0 for both Get and Set.
  return 0;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> Bytes(std::span<const uint8_t> out, size_t offset) {
  // The N bytes are copied only when the whole range lies inside out.
  if (!Has(out, offset + N)) return std::nullopt;
  std::array<uint8_t, N> a{};
  std::copy_n(out.begin() + static_cast<ptrdiff_t>(offset), N, a.begin());
  return a;
}

/// An input whose payload starts with the given bytes.
template <size_t N>
std::vector<uint8_t> WithBytes(uint16_t taskId, size_t payload, const std::array<uint8_t, N>& b) {
  std::vector<uint8_t> r = Input(taskId, payload);
  // Copies all N bytes from the payload start, so payload must be at least N. The callers use 4
  // for an IP address, 8 for host data, and 6 for library data whose last two bytes are written
  // afterwards.
  if (!r.empty()) std::copy(b.begin(), b.end(), r.begin() + kPayload);
  return r;
}

}  // namespace

// The Get tasks of settings carry no payload; the value comes back at the table's valueAt.
std::vector<uint8_t> GetSetting(LibrarySetting setting) { return Input(TasksOf(setting).get, 0); }

std::vector<uint8_t> SetSetting(LibrarySetting setting, uint8_t value) {
  // The value always goes at byte 14, even for JiggleSetting, whose Get output holds it at 46.
  std::vector<uint8_t> r = Input(TasksOf(setting).set, 1);
  if (!r.empty()) r[14] = value;
  return r;
}

std::optional<uint8_t> ReadSetting(LibrarySetting setting, std::span<const uint8_t> out) {
  // The offset is 14 for every setting except JiggleSetting at 46, so a jiggle output must be at
  // least 47 bytes.
  const size_t at = TasksOf(setting).valueAt;
  if (!Has(out, at + 1)) return std::nullopt;
  return out[at];
}

// Reports keep, which for UserID (24) is one less than its read length (25).
size_t CallHomeTextCapacity(CallHomeText item) { return TasksOf(item).keep; }

std::vector<uint8_t> GetCallHomeText(CallHomeText item) { return Input(TasksOf(item).get, 0); }

std::optional<std::string> ReadCallHomeText(CallHomeText item, std::span<const uint8_t> out) {
  // The record must cover all n characters even when the text ends earlier; an Account reply needs
  // at least 22 bytes.
  const size_t n = TasksOf(item).read;
  if (!Has(out, 14 + n)) return std::nullopt;
  return Text(out, 14, n);
}

std::vector<uint8_t> SetCallHomeText(CallHomeText item, const std::string& text) {
  const TextTasks t = TasksOf(item);
  // The text is cut to keep characters and the next byte stays zero. For Account, "ABCDEFGHIJ"
  // sends "ABCDEFGH" at 14..21 and a zero at 22 in a 9-byte payload; a shorter text leaves the
  // rest zero.
  std::vector<uint8_t> r = Input(t.set, t.setPayload);
  if (!r.empty()) std::copy_n(text.begin(), std::min<size_t>(text.size(), t.keep), r.begin() + 14);
  return r;
}

std::vector<uint8_t> GetCallHomeIP(bool secondary) {
  return Input(secondary ? TovDebTaskId::GetCallHomeSecondaryIP : TovDebTaskId::GetCallHomePrimaryIP,
               0);
}

// The four address bytes at 14..17, in record order.
std::optional<Ipv4> ReadCallHomeIP(std::span<const uint8_t> out) { return Bytes<4>(out, 14); }

std::vector<uint8_t> SetCallHomeIP(bool secondary, const Ipv4& address) {
  // The four address bytes are the whole payload; secondary only chooses the TaskID.
  return WithBytes(secondary ? TovDebTaskId::SetCallHomeSecondaryIP : TovDebTaskId::SetCallHomePrimaryIP,
                   4, address);
}

std::vector<uint8_t> GetCallHomeFlags() { return Input(TovDebTaskId::GetCallHomeFlags, 0); }

std::optional<CallHomeFlags> ReadCallHomeFlags(std::span<const uint8_t> out) {
  // Reads five 32-bit words at 14..33. SetCallHomeFlags sends only the first four, so
  // masterConsole is read here but never written by this file.
  if (!Has(out, 34)) return std::nullopt;
  const uint8_t* p = out.data() + 14;
  return CallHomeFlags{Le32(p), Le32(p + 4), Le32(p + 8), Le32(p + 12), Le32(p + 16)};
}

std::vector<uint8_t> SetCallHomeFlags(uint32_t callHome, uint32_t callIn, uint32_t wtiSwitch,
                                      uint32_t heartbeatDisabled) {
  // A 16-byte payload of four little-endian words at 14, 18, 22 and 26.
  std::vector<uint8_t> r = Input(TovDebTaskId::SetCallHomeFlags, 16);
  if (r.empty()) return r;
  PutLe32(r.data() + 14, callHome);
  PutLe32(r.data() + 18, callIn);
  PutLe32(r.data() + 22, wtiSwitch);
  PutLe32(r.data() + 26, heartbeatDisabled);
  return r;
}

// Only the TaskID depends on item; all three replies share ReadCallHomeValue.
std::vector<uint8_t> GetCallHomeValue(CallHomeValue item) { return Input(ValueTask(item, false), 0); }

std::optional<uint32_t> ReadCallHomeValue(std::span<const uint8_t> out) {
  // One little-endian 32-bit word at 14..17.
  if (!Has(out, 18)) return std::nullopt;
  return Le32(out.data() + 14);
}

std::vector<uint8_t> SetCallHomeValue(CallHomeValue item, uint32_t value) {
  // The value goes little-endian into the 4-byte payload at 14.
  std::vector<uint8_t> r = Input(ValueTask(item, true), 4);
  if (!r.empty()) PutLe32(r.data() + 14, value);
  return r;
}

std::vector<uint8_t> SetCallHomeHOVR(bool enabled) {
  std::vector<uint8_t> r = Input(TovDebTaskId::SetCallHomeHOVR, 4);
  // The switch is sent as a full 32-bit word, 1 or 0.
  if (!r.empty()) PutLe32(r.data() + 14, enabled ? 1 : 0);
  return r;
}

std::vector<uint8_t> GetCallHomeHOVRHostData() { return Input(TovDebTaskId::GetCallHomeHOVRHostData, 0); }

std::optional<HostData> ReadCallHomeHOVRHostData(std::span<const uint8_t> out) {
  // Eight bytes at 14..21, copied unchanged.
  return Bytes<8>(out, 14);
}

std::vector<uint8_t> SetCallHomeHOVRHostData(const HostData& data) {
  // The eight host bytes are the whole payload.
  return WithBytes(TovDebTaskId::SetCallHomeHOVRHostData, 8, data);
}

std::vector<uint8_t> GetCallHomeHOVRLibData() { return Input(TovDebTaskId::GetCallHomeHOVRLibData, 0); }

std::optional<ConsoleLibData> ReadCallHomeHOVRLibData(std::span<const uint8_t> out) {
  // Address at 14..17, frame at 18 and port at 19.
  if (!Has(out, 20)) return std::nullopt;
  ConsoleLibData d;
  std::copy_n(out.begin() + 14, 4, d.address.begin());
  d.frame = out[18];
  d.port = out[19];
  return d;
}

std::vector<uint8_t> SetCallHomeHOVRLibData(const ConsoleLibData& data, bool r8a) {
  // Six payload bytes: WithBytes puts the address at 14..17, then frame and port go at 18 and 19,
  // the same layout ReadCallHomeHOVRLibData reads. r8a only picks the TaskID.
  std::vector<uint8_t> r = WithBytes(
      r8a ? TovDebTaskId::SetCallHomeHOVRLibDataR8A : TovDebTaskId::SetCallHomeHOVRLibData, 6, data.address);
  if (r.empty()) return r;
  r[18] = data.frame;
  r[19] = data.port;
  return r;
}

// --- node memory ----------------------------------------------------------------------

std::vector<uint8_t> ReadMemory(uint8_t node, uint32_t address, uint32_t length) {
  // node, address, length, then a file-name length of 0 and no name.
  std::vector<uint8_t> r = Input(TovDebTaskId::ReadMemory, 11);
  if (r.empty()) return r;
  // The 11-byte payload makes a 25-byte record. Bytes 23..24 stay zero from the input and form the
  // empty file-name length; length itself is not limited here.
  r[14] = node;
  PutLe32(r.data() + 15, address);
  PutLe32(r.data() + 19, length);
  return r;
}

std::optional<std::vector<uint8_t>> ReadMemoryBytes(std::span<const uint8_t> out) {
  if (!Has(out, 18)) return std::nullopt;
  // The 32-bit count at 14 is clamped to the bytes after 18; a 20-byte output claiming 100 bytes
  // yields two.
  const size_t n = std::min<size_t>(Le32(out.data() + 14), out.size() - 18);
  return std::vector<uint8_t>(out.begin() + 18, out.begin() + 18 + static_cast<ptrdiff_t>(n));
}

std::vector<uint8_t> WriteMemory(uint8_t node, uint32_t address, const uint8_t* data, size_t n) {
  // Payload 9 + n: node at 14, address at 15..18, n at 19..22 and the data from 23. data must
  // point to n readable bytes.
  std::vector<uint8_t> r = Input(TovDebTaskId::WriteMemory, 9 + n);
  if (r.empty()) return r;
  r[14] = node;
  PutLe32(r.data() + 15, address);
  PutLe32(r.data() + 19, static_cast<uint32_t>(n));
  std::copy_n(data, n, r.data() + 23);
  return r;
}

// --- code load and NVRAM backup files ---------------------------------------------

std::vector<uint8_t> DownloadLibCode(uint8_t node, const std::string& file) {
  // Node goes at 14, so the name length lands at 15..16 and the name starts at 17.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::DownloadLibCode, 15, file);
  if (!r.empty()) r[14] = node;
  return r;
}

std::vector<uint8_t> DownloadDriveCode(uint8_t frame, uint8_t position, const std::string& file) {
  // Frame and position fill 14 and 15, and the name length follows at 16.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::DownloadDriveCode, 16, file);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = position;
  return r;
}

std::vector<uint8_t> DownloadShuttleCarCode(uint8_t carNode, const std::string& file) {
  // Same layout as DownloadLibCode, with the car's id byte at 14.
  std::vector<uint8_t> r = WithFile(TovDebTaskId::DownloadShuttleCarCode, 15, file);
  if (!r.empty()) r[14] = carNode;
  return r;
}

std::optional<TransferProgress> ReadTransferProgress(std::span<const uint8_t> progress) {
  // total is at 14..17 and done at 18..21.
  if (!Has(progress, 22)) return std::nullopt;
  return TransferProgress{Le32(progress.data() + 14), Le32(progress.data() + 18)};
}

std::vector<uint8_t> SetDriveCodeUpdateOption(uint8_t preference) {
  // The preference byte is passed through unchecked.
  std::vector<uint8_t> r = Input(TovDebTaskId::SetDriveCodeUpdateOption, 1);
  if (!r.empty()) r[14] = preference;
  return r;
}

std::optional<uint32_t> ReadCodeUpdateOption(std::span<const uint8_t> out) {
  // The accepted flag is a 32-bit word at 14.
  if (!Has(out, 18)) return std::nullopt;
  return Le32(out.data() + 14);
}

std::vector<uint8_t> GetNVRAMHeader(const std::string& file) {
  // The name length sits right at the payload start, so the record is the header, the length, the
  // name and a zero byte.
  return WithFile(TovDebTaskId::GetNVRAMHeader, 14, file);
}

std::optional<NvramHeaderSummary> ReadNvramHeader(std::span<const uint8_t> out) {
  // 14 serial (10), 25 name (30), 56 code level (4), 61 time stamp (20),
  // 82 comment (300), each followed by a zero byte.
  if (!Has(out, 383)) return std::nullopt;
  // 383 = 82 + 300 + 1 covers the comment and its zero. Each Text stops at a zero byte, so a
  // shorter stored value comes back short.
  return NvramHeaderSummary{Text(out, 14, 10), Text(out, 25, 30), Text(out, 56, 4), Text(out, 61, 20),
                            Text(out, 82, kNvramCommentSize)};
}

namespace {
/// The comment update and the restore: 14 update switch (32 bits, 1), 18 the
/// comment (300 bytes and a zero byte), 319 name length, 321 file name.
std::vector<uint8_t> WithComment(uint16_t taskId, const std::string& comment, const std::string& file) {
  // The name length at 319 gives a record of 319 + 2 + name + 1 bytes; a 10-byte name makes 332.
  // The comment area 18..317 and byte 318 start zeroed, so a short or cut comment stays
  // zero-terminated.
  std::vector<uint8_t> r = WithFile(taskId, 319, file);
  if (r.empty()) return r;
  // The update switch is always 1, for both tasks that use this layout.
  PutLe32(r.data() + 14, 1);
  // A comment longer than kNvramCommentSize is cut to 300 bytes.
  std::copy_n(comment.data(), std::min(comment.size(), kNvramCommentSize), r.data() + 18);
  return r;
}
}  // namespace

std::vector<uint8_t> UpdateNVRAMUserField(const std::string& comment, const std::string& file) {
  return WithComment(TovDebTaskId::UpdateNVRAMUserField, comment, file);
}

std::vector<uint8_t> WriteNVRAM(const std::string& comment, const std::string& file) {
  // Same record as UpdateNVRAMUserField, under the WriteNVRAM TaskID.
  return WithComment(TovDebTaskId::WriteNVRAM, comment, file);
}

std::vector<uint8_t> GetLibrarySerialNumber() { return Input(TovDebTaskId::GetLibrarySerialNumber, 0); }

// Both serial-number tasks carry no payload and share ReadLibrarySerialNumber.
std::vector<uint8_t> GetLibrarySerialNumberFromOPC() {
  return Input(TovDebTaskId::GetLibrarySerialNumberFromOPC, 0);
}

std::optional<std::string> ReadLibrarySerialNumber(std::span<const uint8_t> out) {
  // Seven characters at 14..20, ending at a zero byte if one comes first.
  if (!Has(out, 21)) return std::nullopt;
  return Text(out, 14, 7);
}

// --- library log collection, VPD report and CAN analysis ------------------------------

namespace {
/// An input whose payload is two bytes (a drive task's frame and position,
/// the two bytes of a HEC/HECQ code).
std::vector<uint8_t> TwoByteInput(uint16_t taskId, uint8_t first, uint8_t second) {
  // Used by the drive VPD tasks, PurgeDriveFlashDump and GetLogsBasedHecHecQ.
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
// The byte that starts a text entry in a node card's VPD image.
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
  // The inquiry text is at 14..29 and the code level at 31..34; byte 30 is not read.
  if (!Has(out, 36)) return std::nullopt;
  return DriveString{Text(out, 14, 16), Text(out, 31, 4)};
}

std::optional<DriveAttachment> ReadDriveType(std::span<const uint8_t> out) {
  if (!Has(out, 16)) return std::nullopt;
  // Host at 14 and sled at 15, the same two values SetLTODriveVPD writes back.
  return DriveAttachment{out[14], out[15]};
}

std::optional<std::string> ReadDriveSerNum(std::span<const uint8_t> out) {
  if (!Has(out, 27)) return std::nullopt;
  // Up to 12 characters at 14..25.
  return Text(out, 14, 12);
}

std::optional<std::string> ReadDriveDccVpd(std::span<const uint8_t> out) {
  if (!Has(out, 21)) return std::nullopt;
  // Up to 6 characters at 14..19; a zero at 14 gives the empty string.
  return Text(out, 14, 6);
}

std::vector<uint8_t> ReadNodeCardVPD(uint8_t node) { return NodeInput(TovDebTaskId::ReadNodeCardVPD, node); }

std::optional<std::vector<std::string>> ReadNodeCardVpdTexts(std::span<const uint8_t> out, size_t most) {
  if (!Has(out, 18)) return std::nullopt;
  // Byte 14 holds the image's length; the image never reaches past the record.
  const size_t n = std::min<size_t>(Le32(out.data() + 14), out.size() - 18);
  // The image is the clamped span after the 32-bit length at 14..17, so the scan can never leave
  // the record.
  const std::span<const uint8_t> image = out.subspan(18, n);
  std::vector<std::string> texts;
  size_t at = 0;
  // The scan stops once `most` texts are collected; most = 0 gives an empty list, not nullopt.
  while (at < image.size() && texts.size() < most) {
    // Other bytes are passed over one at a time. The bytes of a text already taken are skipped in
    // one jump, so they are never searched for markers.
    if (image[at] != kVpdTextEntry) {
      ++at;
      continue;
    }
    // A marker at the last byte, or a length that reaches past the image, ends the list with the
    // texts found so far. For example, the image 01 80 03 'A' 'B' 'C' 80 05 'X' skips 01 and takes
    // "ABC", moving to 6. There 6 + 2 + 5 = 13 > 9, so the scan ends with one text.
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

// hec goes at 14 and hecq at 15.
std::vector<uint8_t> GetLogsBasedHecHecQ(uint8_t hec, uint8_t hecq) {
  return TwoByteInput(TovDebTaskId::GetLogsBasedHecHecQ, hec, hecq);
}

std::optional<std::array<uint8_t, 13>> ReadHecHecQLogs(std::span<const uint8_t> out) {
  // Thirteen bytes at 14..26, copied without interpretation.
  if (!Has(out, 27)) return std::nullopt;
  std::array<uint8_t, 13> codes{};
  std::copy_n(out.begin() + 14, codes.size(), codes.begin());
  return codes;
}

// --- drives, world-wide node names, gripper type and node cards --------------

namespace {

/// An input naming one drive (frame and drive at 14 and 15).
std::vector<uint8_t> DriveInput(uint16_t taskId, size_t payload, uint8_t frame, uint8_t drive) {
  // Frame goes at 14 and drive at 15, so payload must be at least 2; callers write their further
  // fields from 16.
  std::vector<uint8_t> r = Input(taskId, payload);
  if (r.empty()) return r;
  r[14] = frame;
  r[15] = drive;
  return r;
}

/// The longest drive serial number the drive commands carry.
constexpr size_t kDriveSerialMax = 12;
/// Where the gripper type bytes lie in a node card's memory.
constexpr uint32_t kGripperAddress = q470::nvram::kNodeMemoryBase + q470::nvram::cid::kBase +
                                     q470::nvram::cid::kGripperMediaA;

}  // namespace

std::optional<bool> ReadDone(std::span<const uint8_t> out) {
  // Gives true whenever the header is complete and never false; a short record gives nullopt. The
  // job's result must be read with Status.
  if (!Has(out, kTovRecordHeaderSize)) return std::nullopt;
  return true;
}

std::vector<uint8_t> GetDriveSerial(uint8_t frame, uint8_t drive) {
  std::vector<uint8_t> r = DriveInput(TovDebTaskId::GetDriveSerial, 3, frame, drive);
  // Byte 16 asks for at most kDriveSerialMax (12) characters.
  if (!r.empty()) r[16] = static_cast<uint8_t>(kDriveSerialMax);
  return r;
}

std::optional<std::string> ReadDriveSerial(std::span<const uint8_t> out) {
  if (!Has(out, 15)) return std::nullopt;
  // The count byte at 14 is clamped three ways: to 12, to the bytes after 15, then at the first
  // zero. A 30-byte output claiming 20 yields at most 12 characters.
  const size_t n = std::min<size_t>({out[14], kDriveSerialMax, out.size() - 15});
  return Text(out, 15, n);
}

std::vector<uint8_t> SetDriveSerial(uint8_t frame, uint8_t drive, const std::string& serial) {
  // The 16-byte payload makes a 30-byte record: frame at 14, drive at 15, count at 16 and the
  // serial from 17. Unused serial bytes up to 29 stay zero.
  std::vector<uint8_t> r = DriveInput(TovDebTaskId::SetDriveSerial, 16, frame, drive);
  if (r.empty()) return r;
  const size_t n = std::min(serial.size(), kDriveSerialMax);
  r[16] = static_cast<uint8_t>(n);
  std::copy_n(serial.data(), n, r.data() + 17);
  return r;
}

std::vector<uint8_t> SetLTODriveVPD(uint8_t frame, uint8_t drive, const DriveAttachment& vpd) {
  // Payload of 4: frame and drive, then host at 16 and sled at 17.
  std::vector<uint8_t> r = DriveInput(TovDebTaskId::SetLTODriveVPD, 4, frame, drive);
  if (r.empty()) return r;
  r[16] = vpd.host;
  r[17] = vpd.sled;
  return r;
}

std::vector<uint8_t> PurgeDriveFlashDump(uint8_t frame, uint8_t drive) {
  // Only frame and drive are sent.
  return TwoByteInput(TovDebTaskId::PurgeDriveFlashDump, frame, drive);
}

std::vector<uint8_t> ResetFcWWNN(uint32_t high, uint32_t low) {
  // The high half goes at 14..17 and the low half at 18..21; (0, 0) is sent like any other pair.
  std::vector<uint8_t> r = Input(TovDebTaskId::ResetFcWWNN, 8);
  if (r.empty()) return r;
  PutLe32(r.data() + 14, high);
  PutLe32(r.data() + 18, low);
  return r;
}

std::optional<WwnnCheck> ReadWwnnCheck(std::span<const uint8_t> out) {
  if (!Has(out, 22)) return std::nullopt;
  // The accessor result is at 14 and the operator panel result at 18.
  return WwnnCheck{Le32(out.data() + 14), Le32(out.data() + 18)};
}

std::vector<uint8_t> GetGripperType(uint8_t node) {
  // A ReadMemorySingle of sizeof(GripperBytes) (2) bytes at kGripperAddress: node at 14, address
  // at 15..18 and the count at 19. Byte 20 of the 6-byte payload stays zero.
  std::vector<uint8_t> r = Input(TovDebTaskId::ReadMemorySingle, 6);
  if (r.empty()) return r;
  r[14] = node;
  PutLe32(r.data() + 15, kGripperAddress);
  r[19] = sizeof(GripperBytes);
  return r;
}

std::optional<GripperBytes> ReadGripperType(std::span<const uint8_t> out) {
  // The count byte at 14 must equal 2, or the answer is nullopt even when enough bytes follow; the
  // two bytes are then taken from 15 and 16.
  if (!Has(out, 17) || out[14] != sizeof(GripperBytes)) return std::nullopt;
  return Bytes<2>(out, 15);
}

std::vector<uint8_t> SetGripperType(uint8_t node, uint8_t type) {
  // A WriteMemorySingle with an 8-byte payload: node, address, a count of 2 at 19, then the same
  // type in bytes 20 and 21, so both gripper bytes always get one value.
  std::vector<uint8_t> r = Input(TovDebTaskId::WriteMemorySingle, 6 + sizeof(GripperBytes));
  if (r.empty()) return r;
  r[14] = node;
  PutLe32(r.data() + 15, kGripperAddress);
  r[19] = sizeof(GripperBytes);
  r[20] = r[21] = type;
  return r;
}

std::vector<uint8_t> ResetNode(uint8_t node) { return NodeInput(TovDebTaskId::ResetNode, node); }

// Shares the one-byte node layout of ResetNode under its own TaskID.
std::vector<uint8_t> ResetCFCard(uint8_t node) { return NodeInput(TovDebTaskId::ResetCFCard, node); }

}  // namespace tovreq

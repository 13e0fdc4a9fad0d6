/*
 * Helpers behind the dialog request types: they decide which installed devices a drive selection
 * offers, check and size serial-number entries, and build the data-source list of the memory
 * dialog from the configured active nodes. They also turn a code-load choice into its labels and
 * addressing bytes, label shuttle frames and check backup-comment characters. Each is a pure
 * function of its arguments, with no shared state.
 */
#include "app/MurPxRequests.h"

#include <algorithm>

#include "app/MurPxLevels.h"

namespace {
// Q812 means type 1 with sub-type 3 to 7; both the 0xA0 filter and the serial-entry length depend
// on this one test.
bool IsQ812(const tovreq::InstalledDevice& d) {
  return d.type == 1 && d.subtype >= 3 && d.subtype <= 7;
}
}  // namespace

bool AcceptsDevice(uint8_t filter, const tovreq::InstalledDevice& d) {
  // Type 0 is an empty slot, rejected before the filter is looked at, so even kAnyDevice never
  // offers it.
  if (d.type == 0) return false;
  if (filter == kAnyDevice) return true;
  if (filter == kQ811OrQ812) return d.type == 3 || IsQ812(d);
  return d.type == filter;
}

bool IsValidSerialNumber(const QString& serial) {
  if (serial.isEmpty()) return false;
  // Set false by the first character that is not '0', so "000" is refused and "0A0" passes.
  bool allZero = true;
  for (QChar c : serial) {
    // ASCII letters and digits only: the library stores the number as bytes.
    const char16_t u = c.unicode();
    const bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    if (!alnum) return false;
    if (u != '0') allZero = false;
  }
  return !allZero;
}

SerialNumberRequest DriveSerialRequest(const tovreq::InstalledDevice& drive, const QString& serial) {
  SerialNumberRequest r;
  if (IsQ812(drive)) {
    r.caption = QStringLiteral("Enter Q812 Drive Serial Number");
    r.maxLength = 10;
  } else {
    r.caption = QStringLiteral("Enter Q811 Drive Serial Number");
    r.maxLength = 12;
  }
  // A longer prefilled serial is cut to the drive's length, e.g. 14 characters for a Q812 keep the
  // first 10.
  r.serial = serial.left(r.maxLength);
  return r;
}

std::vector<MemorySource> MemorySources(const CMurPxCfgSysData& config) {
  std::vector<uint8_t> accessors;
  bool panel = false;
  for (uint8_t n : config.activeNodes) {
    // Accessor cards are 0x31..0x3F; 0x21 only marks that the operator panel is present.
    if (n >= 0x31 && n <= 0x3F) accessors.push_back(n);
    panel = panel || n == 0x21;
  }
  // Sorting and removing duplicates gives ascending accessors, one entry each, whatever the
  // configured order; the panel is always appended last.
  std::sort(accessors.begin(), accessors.end());
  accessors.erase(std::unique(accessors.begin(), accessors.end()), accessors.end());
  std::vector<MemorySource> out;
  // The number is the node minus 0x30, e.g. node 0x33 gives "ACC_3".
  for (uint8_t n : accessors) out.push_back({QStringLiteral("ACC_%1").arg(n - 0x30), n});
  if (panel) out.push_back({QStringLiteral("OPC_1"), 0x21});
  return out;
}

// --- code load and NVRAM backup files ---------------------------------------------

QString CodeLoadKindWord(tovreq::DeviceKind kind) {
  return kind == tovreq::DeviceKind::ControlPort ? QStringLiteral("Port") : QStringLiteral("Drive");
}

QString CodeLoadPositionLabel(tovreq::DeviceKind kind, int slot) {
  // Drives are numbered from 1, ports from 0.
  const int number = kind == tovreq::DeviceKind::ControlPort ? slot : slot + 1;
  return QStringLiteral("%1 %2").arg(CodeLoadKindWord(kind)).arg(number);
}

CodeLoadAddress CodeLoadAddressFor(const CodeLoadTarget& t, tovreq::DeviceKind kind,
                                   const std::string& level) {
  // At or above the all-addressing level, the "all" choices use 15 and 0xFF; below it they use 0.
  const bool newAddressing = CompareLevel(level, level::kLoadCodeAllAddressing) >= 0;
  const uint8_t allPositions = newAddressing ? 15 : 0;
  // Frame bytes count from 1, so frame index 0 is sent as 1.
  const uint8_t frame = static_cast<uint8_t>(t.frameIndex + 1);
  switch (t.scope) {
    case CodeLoadTarget::Scope::AllInFrame: return {frame, allPositions};
    case CodeLoadTarget::Scope::AllInLibrary:
      // The library-wide case ignores frameIndex entirely.
      return {static_cast<uint8_t>(newAddressing ? 0xFF : 0), allPositions};
    case CodeLoadTarget::Scope::OneDevice: break;
  }
  // Same numbering as CodeLoadPositionLabel: drive slot 2 becomes position 3, port slot 2 stays 2.
  const int number = kind == tovreq::DeviceKind::ControlPort ? t.slot : t.slot + 1;
  return {frame, static_cast<uint8_t>(number)};
}

QString ShuttleFrameLabel(uint8_t carNode) {
  // The number is padded to two digits, e.g. 5 becomes "Frame 05".
  return QStringLiteral("Frame %1").arg(ShuttleFrameNumber(carNode), 2, 10, QLatin1Char('0'));
}

bool IsCommentCharacter(QChar c) {
  const char16_t u = c.unicode();
  // Control characters 0x00..0x1F and 0x7F..0x9F are refused, so every accepted character fits in
  // one Latin-1 byte.
  return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

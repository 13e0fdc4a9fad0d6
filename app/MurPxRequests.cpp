#include "app/MurPxRequests.h"

#include <algorithm>

namespace {
bool IsQ812(const tovreq::InstalledDevice& d) {
  return d.type == 1 && d.subtype >= 3 && d.subtype <= 7;
}
}  // namespace

bool AcceptsDevice(uint8_t filter, const tovreq::InstalledDevice& d) {
  if (d.type == 0) return false;
  if (filter == kAnyDevice) return true;
  if (filter == kQ811OrQ812) return d.type == 3 || IsQ812(d);
  return d.type == filter;
}

bool IsValidSerialNumber(const QString& serial) {
  if (serial.isEmpty()) return false;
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
  r.serial = serial.left(r.maxLength);
  return r;
}

std::vector<MemorySource> MemorySources(const CMurPxCfgSysData& config) {
  std::vector<uint8_t> accessors;
  bool panel = false;
  for (uint8_t n : config.activeNodes) {
    if (n >= 0x31 && n <= 0x3F) accessors.push_back(n);
    panel = panel || n == 0x21;
  }
  std::sort(accessors.begin(), accessors.end());
  accessors.erase(std::unique(accessors.begin(), accessors.end()), accessors.end());
  std::vector<MemorySource> out;
  for (uint8_t n : accessors) out.push_back({QStringLiteral("ACC_%1").arg(n - 0x30), n});
  if (panel) out.push_back({QStringLiteral("OPC_1"), 0x21});
  return out;
}

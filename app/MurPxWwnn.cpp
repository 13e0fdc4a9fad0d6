#include "app/MurPxWwnn.h"

namespace {

/// The decimal value of the text's leading digits (0 when it starts with
/// anything else).
uint32_t LeadingNumber(const std::string& text) {
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

uint32_t LowWord(uint32_t number, uint32_t mask) {
  // number - 10000 wraps for serial numbers below 10000; unsigned keeps the
  // shift defined and gives the bits the firmware's two's complement gives.
  return ((number - 10000u) << 8 & mask) + 0x10000u;
}

}  // namespace

WwnnCandidates ComputeWwnnCandidates(const std::string& text) {
  // The library pads a short serial number with blanks to its 7 characters.
  const std::string serial = text.substr(0, text.find_last_not_of(' ') + 1);
  if (serial.size() < 7) return {};
  const uint32_t r5 = LeadingNumber(serial.substr(serial.size() - 5));
  const uint32_t r7 = LeadingNumber(serial.substr(serial.size() - 7));
  WwnnCandidates c;
  c.high = kWwnnHighWord;
  c.newAlgorithm = LowWord(r5, 0x1FFF00u);
  c.oldA = LowWord(r5, 0x3FF00u);
  c.oldB = LowWord(r7, 0x1FFF00u);
  return c;
}

QString WwnnText(uint32_t high, uint32_t low) {
  return QStringLiteral("WWNN: %1%2 ")
      .arg(high, 8, 16, QLatin1Char('0'))
      .arg(low, 8, 16, QLatin1Char('0'))
      .toUpper();
}

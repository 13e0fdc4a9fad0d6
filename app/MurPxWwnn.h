// World-wide node names of the library's Fibre Channel drives: the names
// "Reset FC WWNNs" can give them, computed from the frame serial number.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

/// The maker's 24-bit IEEE company identifier: the middle of the high word
/// of every world-wide node name the library's drives carry.
inline constexpr uint32_t kWwnnCompanyId = 0x005076;

/// The high 32-bit word of every world-wide node name: half-byte 5, the
/// company identifier, half-byte 3.
inline constexpr uint32_t kWwnnHighWord = 0x5u << 28 | kWwnnCompanyId << 4 | 0x3u;

/// The names a frame serial number gives by the three algorithms the
/// library's firmware has used (low words; the high word is kWwnnHighWord).
/// All 0 when none can be computed.
struct WwnnCandidates {
  uint32_t high = 0;
  uint32_t newAlgorithm = 0;  ///< the correct algorithm: last five digits, 13 bits
  uint32_t oldA = 0;          ///< old algorithm A: last five digits, 10 bits
  uint32_t oldB = 0;          ///< old algorithm B: last seven digits, 13 bits
  bool Any() const { return newAlgorithm != 0 || oldA != 0 || oldB != 0; }
};

/// The candidates for a frame serial number of at least 7 characters, not
/// counting the blanks that pad it (else all 0). Numbers below 10000 wrap
/// around (unsigned arithmetic) before the mask, as the library's firmware
/// computes them.
WwnnCandidates ComputeWwnnCandidates(const std::string& serial);

/// "WWNN: %08X%08X " of a name's two halves.
QString WwnnText(uint32_t high, uint32_t low);

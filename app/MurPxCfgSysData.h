// What the tool knows about the connected library: active node cards,
// firmware level and device counts, filled by the identification job and read
// by every workflow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// Most frames a library has; the frame count the library reports is capped here.
inline constexpr int kMaxFrames = 16;

/// What the tool has learned about one frame (frame letter 'A' + index).
struct SFrameInfo {
  bool known = false;  ///< set once a job has read this frame's VPD
  std::string model;   ///< four characters, e.g. "L32 " as the frame reports it
  std::string type;    ///< three characters
  std::string serial;  ///< seven characters
};

/// The library configuration record. Plain value type owned by the document;
/// GUI thread only.
struct CMurPxCfgSysData {
  std::vector<uint8_t> activeNodes;  ///< one node id byte per active node card
  int numActiveNodes = 0;
  std::string firmwareLevel;         ///< e.g. "8420" or "A030"; empty when unknown

  // Device counts as the library reports them, in its order.
  uint16_t numDriveFrames = 0;  ///< frame count, capped at kMaxFrames
  uint16_t numDrives = 0;
  uint16_t numSTEs = 0;
  uint16_t numIEEs = 0;
  uint16_t numMTEs = 0;
  uint16_t numLogLibs = 0;
  uint16_t numInstalledDTEs = 0;
  uint16_t numInstalledCPs = 0;
  uint8_t extraDeviceByte = 0;  ///< the byte after the counts; 0 below level "4600"

  std::array<SFrameInfo, kMaxFrames> frames{};

  /// Per-frame record for frame letter 'A'..'P' (either case); nullptr otherwise.
  SFrameInfo* Frame(char letter);

  void ClearCounts();
  void Clear() { *this = CMurPxCfgSysData{}; }
};

/// Compares two firmware levels as the library's level texts have always been
/// compared: byte by byte as unsigned characters, so "A030" ranks above "9710".
/// Returns <0, 0 or >0.
int CompareLevel(const std::string& a, const char* b);

/// File-name rule for a node id: MDA1, OPC1, ACC1, MCP3, MCP19 ... or "NA".
std::string NodeFileName(uint8_t node);

/// The reference firmware level this tool was released with for the family
/// of the given library level ("8930", "9710", "A030", "A450", "B180", "B480").
const char* ReferenceLevelFor(const std::string& libraryLevel);

/// The advisory the engineer sees after identification: the text and whether
/// it warns (library level newer than the reference) or only informs.
struct FirmwareAdvisory {
  bool warning = false;
  std::string text;
};
FirmwareAdvisory AdviseOnFirmware(const std::string& libraryLevel);

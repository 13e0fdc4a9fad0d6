// What the tool knows about the connected library: active node cards,
// firmware level and device counts, filled by the identification job and read
// by every workflow.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/TovDebRequests.h"

/// Most frames a library has; the frame count the library reports is capped here.
inline constexpr int kMaxFrames = 16;

/// Drive slots of one frame as the library reports them (twelve positions:
/// drives 1..12 at index position - 1, control ports 0..11 at index position).
using SlotDevices = std::array<tovreq::InstalledDevice, 12>;

/// What the tool has learned about one frame (frame index 0.., letter 'A' +
/// index) or service bay. Filled by the frame VPD and device jobs, kept until
/// the port closes.
struct SFrameInfo {
  bool known = false;         ///< set once a job has read this frame's VPD
  std::string machineType;    ///< up to four characters, e.g. "Q470"
  std::string model;          ///< model code, three characters, e.g. "KB1"
  std::string serial;         ///< seven characters
  std::optional<SlotDevices> drives;  ///< GetInstalledDevice, kind drive
  std::optional<SlotDevices> ports;   ///< GetInstalledDevice, kind control port
  /// The device list of a kind (nullopt: not read yet).
  std::optional<SlotDevices>& Devices(tovreq::DeviceKind kind) {
    return kind == tovreq::DeviceKind::ControlPort ? ports : drives;
  }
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
  /// Service bays 'A' and 'B' (model and serial once read).
  std::array<SFrameInfo, 2> serviceBays{};
  int numServiceBays = 0;  ///< bays the frame VPD read found (0..2)
  /// Packets each library log took when last fetched (LogSizeKey), for the
  /// progress of the next fetch of the same log.
  std::map<uint32_t, uint32_t> logPackets;

  /// Frame record by index (0..15); nullptr out of range.
  SFrameInfo* FrameAt(int index);

  /// Per-frame record for frame letter 'A'..'P' (either case); nullptr otherwise.
  SFrameInfo* Frame(char letter);

  void ClearCounts();
  void Clear() { *this = CMurPxCfgSysData{}; }
};

/// Compares two firmware levels as the library's level texts have always been
/// compared: byte by byte as unsigned characters, so "A030" ranks above "9710".
/// Returns <0, 0 or >0.
int CompareLevel(const std::string& a, const char* b);

/// The two ways node cards are named.
enum class NodeNameRule {
  File,  ///< file names and the "Found Active Nodes" line: MDA1, OPC1, ACC1, MCP19 or "NA"
  Tree,  ///< selection trees: XYC01, OPC01, SMC02, ACC01, MCC03, "Stats"; else "NA"
};
/// The one node-label function: the name of a node id under a rule.
std::string NodeName(uint8_t node, NodeNameRule rule);
/// NodeName with the file-name rule.
inline std::string NodeFileName(uint8_t node) { return NodeName(node, NodeNameRule::File); }
/// The statistics pseudo-node of the library log selection.
inline constexpr uint8_t kStatsNode = 0xED;
/// The first accessor controller ("ACC") and the operator-panel controller
/// ("OPC"), the two cards that keep the library's NVRAM.
inline constexpr uint8_t kAccNode = 0x31;
inline constexpr uint8_t kOpcNode = 0x21;

/// Shuttle cars: the car node ids 0x22..0x2F and 0x60 (0xFF: a car cabled to
/// this port).
inline constexpr uint8_t kShuttleCar16 = 0x60;
inline constexpr uint8_t kDirectShuttleCar = 0xFF;
bool IsShuttleCarNode(uint8_t node);
/// The frame number of a car: 16 for 0x60, otherwise node - 32.
int ShuttleFrameNumber(uint8_t carNode);
/// The car number the shuttle tasks take: 16 for 0x60, otherwise node - 33.
uint8_t ShuttleCarNumber(uint8_t carNode);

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

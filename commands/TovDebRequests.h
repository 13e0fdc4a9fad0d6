// Typed input builders and output readers for the family-18 tasks that the
// application sends. A builder returns a complete input record (header with
// the TaskID from the task vocabulary, payload from byte 14); a reader takes
// an output (or progress) record apart and answers nothing when the record is
// too short for what it reads. Callers never write an offset or a TaskID.
// Plain functions without state: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/TovDebTaskIds.h"

namespace tovreq {

/// The Status (third 32-bit field) of an output or progress record; nothing
/// for a record shorter than the common header.
std::optional<uint32_t> Status(std::span<const uint8_t> record);
/// The TaskID named in a record's header; 0 for a record too short.
uint16_t TaskIdOf(std::span<const uint8_t> record);

// --- identification ---------------------------------------------------------

/// GetActiveNode: the list of active node cards.
std::vector<uint8_t> GetActiveNode();
/// The node id bytes (the count byte is never trusted beyond the record).
std::optional<std::vector<uint8_t>> ReadActiveNodes(std::span<const uint8_t> out);

/// GetCodeVersion of one node (0: the library's own level).
std::vector<uint8_t> GetCodeVersion(uint8_t node);
/// The level text, up to its first zero byte.
std::optional<std::string> ReadCodeVersion(std::span<const uint8_t> out);

/// GetInstalledDevicesNum.
std::vector<uint8_t> GetInstalledDevicesNum();
struct DeviceCounts {
  /// numDriveFrames, numDrives, numSTEs, numIEEs, numMTEs, numLogLibs,
  /// numInstalledDTEs, numInstalledCPs, in this order.
  std::array<uint16_t, 8> counts{};
  uint8_t extra = 0;  ///< the byte after the counts
};
std::optional<DeviceCounts> ReadDevicesNum(std::span<const uint8_t> out);

// --- frames and devices -------------------------------------------------------

/// Device kinds asked for by GetInstalledDevice.
enum class DeviceKind : uint8_t {
  Drive = 1,        ///< tape drives, positions 1..12
  ControlPort = 2,  ///< control ports, positions 0..11
};
/// GetInstalledDevice: what sits at one position of a frame (frame 1-based).
std::vector<uint8_t> GetInstalledDevice(uint8_t frame, uint8_t position, DeviceKind kind);
struct InstalledDevice {
  uint8_t type = 0;      ///< 0: nothing there; 1 LTO drive, 3 Q811 drive ...
  uint16_t subtype = 0;  ///< generation
};
std::optional<InstalledDevice> ReadInstalledDevice(std::span<const uint8_t> out);

/// GetInstalledFrameVPD of a frame (1..16) or a service bay ('A', 'B').
std::vector<uint8_t> GetInstalledFrameVPD(uint8_t frameId);
struct FrameVpd {
  std::string machineType;  ///< up to 4 characters
  std::string model;        ///< up to 3 characters, e.g. "KB1"
  std::string serial;       ///< up to 7 characters
};
std::optional<FrameVpd> ReadFrameVpd(std::span<const uint8_t> out);

/// CheckNodeCardPass and GetMCPCardPass of one node card.
std::vector<uint8_t> CheckNodeCardPass(uint8_t node);
std::vector<uint8_t> GetMCPCardPass(uint8_t node);
/// The card type (3: enhanced).
std::optional<uint8_t> ReadCardPass(std::span<const uint8_t> out);

// --- shuttle cars -------------------------------------------------------------

/// The parameter byte of CheckSRCConnection: through the library, or a car
/// cabled to this port (node 0xFF).
inline constexpr uint8_t kSrcCheckThroughLibrary = 103;
inline constexpr uint8_t kSrcCheckDirect = 180;
std::vector<uint8_t> CheckSRCConnection(uint8_t carNode, uint8_t parameter);
struct SrcConnection {
  uint32_t connected = 0;
  uint32_t ready = 0;
};
std::optional<SrcConnection> ReadSrcConnection(std::span<const uint8_t> out);

/// GetSRCLog of one car (car number as the task counts it: 16 for node
/// 0x60, otherwise node - 33) into file.
std::vector<uint8_t> GetSRCLog(uint8_t logType, uint8_t carNumber, const std::string& file);

// --- logs and dumps -------------------------------------------------------------

/// GetLog of one node card's log type into file.
std::vector<uint8_t> GetLog(uint8_t node, uint8_t logType, const std::string& file);
/// GetDriveDump of frame and drive (both 1-based) into file.
std::vector<uint8_t> GetDriveDump(uint8_t frame, uint8_t drive, const std::string& file);

/// What a log fetch (GetLog, GetSRCLog) reports.
struct LogFetchOutput {
  uint32_t bytes = 0;      ///< bytes received
  uint16_t size = 0;       ///< the size the library reported (packets)
  uint32_t fileError = 0;  ///< platform error of a failed file operation
};
std::optional<LogFetchOutput> ReadLogFetch(std::span<const uint8_t> out);
/// The platform error of a failed drive-dump file operation (0: none).
std::optional<uint32_t> ReadDriveDumpFileError(std::span<const uint8_t> out);

/// The progress record of a stream fetch (logs, drive dumps).
struct StreamProgress {
  uint16_t packets = 0;
  uint32_t bytes = 0;
};
std::optional<StreamProgress> ReadStreamProgress(std::span<const uint8_t> progress);

// --- library log collection, VPD report and CAN analysis ------------------------------

/// The drive tasks of the VPD report, for the drive at a frame position
/// (both from 1).
std::vector<uint8_t> GetInstalledDriveString(uint8_t frame, uint8_t position);
std::vector<uint8_t> GetInstalledDriveType(uint8_t frame, uint8_t position);
std::vector<uint8_t> GetInstalledDriveSerNum(uint8_t frame, uint8_t position);
std::vector<uint8_t> GetInstalledDriveDCCVPD(uint8_t frame, uint8_t position);
struct DriveString {
  std::string inquiry;  ///< up to 16 characters, as the drive reports them
  std::string code;     ///< drive code level, up to 4 characters
};
std::optional<DriveString> ReadDriveString(std::span<const uint8_t> out);
struct DriveAttachment {
  uint8_t host = 0;  ///< host attachment: 0 LVD, 1 HVD, 2 FC
  uint8_t sled = 0;  ///< 0 tray, 1 canister
};
std::optional<DriveAttachment> ReadDriveType(std::span<const uint8_t> out);
/// The drive's serial number (up to 12 characters).
std::optional<std::string> ReadDriveSerNum(std::span<const uint8_t> out);
/// The DCC code level (up to 6 characters; empty when the drive has none).
std::optional<std::string> ReadDriveDccVpd(std::span<const uint8_t> out);

/// ReadNodeCardVPD of one node card.
std::vector<uint8_t> ReadNodeCardVPD(uint8_t node);
/// The text entries of the card's VPD image in order (an entry 0x80, a
/// length byte, the text), at most `most`; other entries are passed over
/// and a text cut short by the image's end ends the list.
std::optional<std::vector<std::string>> ReadNodeCardVpdTexts(std::span<const uint8_t> out,
                                                             size_t most);

/// GetConnectedMCC asked of a node (0xFD: the library).
std::vector<uint8_t> GetConnectedMCC(uint8_t node);
/// The frame card the library names as the current one.
std::optional<uint8_t> ReadConnectedMcc(std::span<const uint8_t> out);

/// GetLogsBasedHecHecQ for the two bytes of a HEC/HECQ code.
std::vector<uint8_t> GetLogsBasedHecHecQ(uint8_t hec, uint8_t hecq);
/// The 13 log codes the library answers, unchanged.
std::optional<std::array<uint8_t, 13>> ReadHecHecQLogs(std::span<const uint8_t> out);

}  // namespace tovreq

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

// --- library settings and call home ------------------------------------------

/// The one-byte library settings: each is read by its Get task and written by
/// its Set task (the value in byte 14 of both records).
enum class LibrarySetting : uint8_t {
  SerialNumberLength,
  CalibOffsetMode,
  NMADetectionMethod,
  AccessorGainSetting,
  HDSingleDeepOffset,
  VolserFlag10,  ///< Get10VolserFlag / Set10VolserFlag
  KIRTstatus,
  InventoryChecksum,
  InventoryAutocorrect,
  JiggleSetting,
};
std::vector<uint8_t> GetSetting(LibrarySetting setting);
std::vector<uint8_t> SetSetting(LibrarySetting setting, uint8_t value);
/// The value a Get task of setting returned.
std::optional<uint8_t> ReadSetting(LibrarySetting setting, std::span<const uint8_t> out);

/// The call-home texts, each with a Get and a Set task. A text is sent cut
/// to what its Set record carries to the library (CallHomeTextCapacity).
enum class CallHomeText : uint8_t {
  Account,
  ContactPhone,
  CustomerName,
  OffshiftPhone,
  PrimaryPhone,
  Password,
  AuthMethod,
  SecondaryPhone,
  SwitchPort,
  UserID,
  HostName,  ///< GetCallHomeHOVRHostName / SetCallHomeHOVRHostName
};
/// How many characters of a text the library's record keeps.
size_t CallHomeTextCapacity(CallHomeText item);
std::vector<uint8_t> GetCallHomeText(CallHomeText item);
std::optional<std::string> ReadCallHomeText(CallHomeText item, std::span<const uint8_t> out);
std::vector<uint8_t> SetCallHomeText(CallHomeText item, const std::string& text);

using Ipv4 = std::array<uint8_t, 4>;
/// GetCallHomePrimaryIP / GetCallHomeSecondaryIP and their Set tasks.
std::vector<uint8_t> GetCallHomeIP(bool secondary);
std::optional<Ipv4> ReadCallHomeIP(std::span<const uint8_t> out);
std::vector<uint8_t> SetCallHomeIP(bool secondary, const Ipv4& address);

/// GetCallHomeFlags: the five flag words (bits 0 to 4 of the library's byte).
struct CallHomeFlags {
  uint32_t callHome = 0;
  uint32_t callIn = 0;
  uint32_t wtiSwitch = 0;
  uint32_t heartbeatDisabled = 0;
  uint32_t masterConsole = 0;
};
std::vector<uint8_t> GetCallHomeFlags();
std::optional<CallHomeFlags> ReadCallHomeFlags(std::span<const uint8_t> out);
/// SetCallHomeFlags: call home and call in (one byte), then the WTI switch
/// and the heartbeat switch (its children).
std::vector<uint8_t> SetCallHomeFlags(uint32_t callHome, uint32_t callIn, uint32_t wtiSwitch,
                                      uint32_t heartbeatDisabled);

/// The 32-bit call-home values (milliseconds). HeartbeatInterval is the
/// older pair (its Get answers a fixed week without asking the library),
/// HeartbeatInterval7000 the newer.
enum class CallHomeValue : uint8_t { ThresholdTimeout, HeartbeatInterval, HeartbeatInterval7000 };
std::vector<uint8_t> GetCallHomeValue(CallHomeValue item);
std::optional<uint32_t> ReadCallHomeValue(std::span<const uint8_t> out);
std::vector<uint8_t> SetCallHomeValue(CallHomeValue item, uint32_t value);

/// The master console: on/off, its host data (IP address then subnet mask)
/// and the library's own address, frame and ethernet port.
std::vector<uint8_t> SetCallHomeHOVR(bool enabled);
using HostData = std::array<uint8_t, 8>;
std::vector<uint8_t> GetCallHomeHOVRHostData();
std::optional<HostData> ReadCallHomeHOVRHostData(std::span<const uint8_t> out);
std::vector<uint8_t> SetCallHomeHOVRHostData(const HostData& data);
struct ConsoleLibData {
  Ipv4 address{};
  uint8_t frame = 0;
  uint8_t port = 0;
  bool operator==(const ConsoleLibData&) const = default;
};
std::vector<uint8_t> GetCallHomeHOVRLibData();
std::optional<ConsoleLibData> ReadCallHomeHOVRLibData(std::span<const uint8_t> out);
/// SetCallHomeHOVRLibData, or with r8a its SetCallHomeHOVRLibDataR8A form.
std::vector<uint8_t> SetCallHomeHOVRLibData(const ConsoleLibData& data, bool r8a);

// --- node memory (NVRAM structures) --------------------------------------------------

/// ReadMemory of length bytes at address of a node's memory, into the output
/// only (no file): at most 100000 bytes.
std::vector<uint8_t> ReadMemory(uint8_t node, uint32_t address, uint32_t length);
/// The bytes a ReadMemory returned (its count says how many; never more than
/// the record holds).
std::optional<std::vector<uint8_t>> ReadMemoryBytes(std::span<const uint8_t> out);
/// WriteMemory of n bytes at address of a node's memory.
std::vector<uint8_t> WriteMemory(uint8_t node, uint32_t address, const uint8_t* data, size_t n);

// --- code load and NVRAM backup files ---------------------------------------------

/// DownloadLibCode: streams the image file to node (0xFF: every node card),
/// which then programs its flash.
std::vector<uint8_t> DownloadLibCode(uint8_t node, const std::string& file);
/// DownloadDriveCode: frame byte and position byte (the image type in its
/// high half), as the code load chose them.
std::vector<uint8_t> DownloadDriveCode(uint8_t frame, uint8_t position, const std::string& file);
/// DownloadShuttleCarCode: the car's id byte (0x22..0x2F, 0x60, 0xFF).
std::vector<uint8_t> DownloadShuttleCarCode(uint8_t carNode, const std::string& file);
/// The progress record of a transfer sent in chunks (code images, NVRAM
/// restore): its size and the bytes sent so far.
struct TransferProgress {
  uint32_t total = 0;
  uint32_t done = 0;
};
std::optional<TransferProgress> ReadTransferProgress(std::span<const uint8_t> progress);

/// SetDriveCodeUpdateOption: 0 immediately, 1 on drive unload, 2 on drive reset.
std::vector<uint8_t> SetDriveCodeUpdateOption(uint8_t preference);
/// The accepted flag (1 = accepted).
std::optional<uint32_t> ReadCodeUpdateOption(std::span<const uint8_t> out);

/// GetNVRAMHeader: the summary of a backup file's header.
std::vector<uint8_t> GetNVRAMHeader(const std::string& file);
/// Its texts as stored (bytes, each ending at its first zero byte).
struct NvramHeaderSummary {
  std::string serial;     ///< Library Serial Number, up to 10 characters
  std::string name;       ///< Library Name, up to 30
  std::string codeLevel;  ///< up to 4
  std::string timestamp;  ///< "MM/DD/CCYY hh:mm"
  std::string comment;    ///< User editable data, up to 300
  bool operator==(const NvramHeaderSummary&) const = default;
};
std::optional<NvramHeaderSummary> ReadNvramHeader(std::span<const uint8_t> out);
/// The room for the user comment in a backup file's header.
inline constexpr size_t kNvramCommentSize = 300;
/// UpdateNVRAMUserField: the comment (at most 300 bytes kept) into file's header.
std::vector<uint8_t> UpdateNVRAMUserField(const std::string& comment, const std::string& file);
/// WriteNVRAM: restores file into the library, its header comment set to
/// comment first.
std::vector<uint8_t> WriteNVRAM(const std::string& comment, const std::string& file);

/// GetLibrarySerialNumber and GetLibrarySerialNumberFromOPC (the operator
/// panel's copy).
std::vector<uint8_t> GetLibrarySerialNumber();
std::vector<uint8_t> GetLibrarySerialNumberFromOPC();
/// The seven characters of the serial number (up to a zero byte).
std::optional<std::string> ReadLibrarySerialNumber(std::span<const uint8_t> out);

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
  bool operator==(const DriveAttachment&) const = default;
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

// --- drives, world-wide node names, gripper type and node cards --------------

/// Whether a task that answers with its status only got a complete output
/// record (its status is the job's result).
std::optional<bool> ReadDone(std::span<const uint8_t> out);

/// GetDriveSerial of frame and drive (both 1-based): the serial number, at
/// most 12 characters.
std::vector<uint8_t> GetDriveSerial(uint8_t frame, uint8_t drive);
std::optional<std::string> ReadDriveSerial(std::span<const uint8_t> out);
/// SetDriveSerial: the serial number text (at most 12 characters are sent).
std::vector<uint8_t> SetDriveSerial(uint8_t frame, uint8_t drive, const std::string& serial);

/// SetLTODriveVPD: the drive's VPD as GetInstalledDriveType reads it
/// (ReadDriveType).
std::vector<uint8_t> SetLTODriveVPD(uint8_t frame, uint8_t drive, const DriveAttachment& vpd);

/// PurgeDriveFlashDump of frame and drive (both 1-based).
std::vector<uint8_t> PurgeDriveFlashDump(uint8_t frame, uint8_t drive);

/// ResetFcWWNN: the new world-wide node name as its high and low 32-bit
/// halves; (0, 0) lets the library compute it by its current algorithm.
std::vector<uint8_t> ResetFcWWNN(uint32_t high, uint32_t low);
/// What the name check after the reset found: 0, or the result code of the
/// accessor side (the active nodes) and of the operator panel.
struct WwnnCheck {
  uint32_t acc = 0;
  uint32_t opc = 0;
};
std::optional<WwnnCheck> ReadWwnnCheck(std::span<const uint8_t> out);

/// The two gripper type bytes of a node card's NVRAM (accessor A and B):
/// read with ReadMemorySingle, written with WriteMemorySingle.
inline constexpr uint8_t kGripperLto = 1;
inline constexpr uint8_t kGripperUniversal = 3;
using GripperBytes = std::array<uint8_t, 2>;
std::vector<uint8_t> GetGripperType(uint8_t node);
std::optional<GripperBytes> ReadGripperType(std::span<const uint8_t> out);
std::vector<uint8_t> SetGripperType(uint8_t node, uint8_t type);

/// ResetNode: resets one node card.
std::vector<uint8_t> ResetNode(uint8_t node);
/// ResetCFCard: deletes the CF card designator file of a node card.
std::vector<uint8_t> ResetCFCard(uint8_t node);

}  // namespace tovreq

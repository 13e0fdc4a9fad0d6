// Result codes: 0 is success; program-defined codes have bit 29 set, a
// facility in bits 27-16 and a number in bits 15-0; anything else is a
// platform error number (platform/Errors.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using TovResult = uint32_t;

namespace tov {

constexpr uint32_t MakeCode(uint32_t facility, uint32_t number) {
  return 0x20000000u | (facility << 16) | number;
}
constexpr uint32_t Facility(uint32_t code) { return (code >> 16) & 0x0FFF; }
constexpr bool IsProgramCode(uint32_t code) { return (code & 0x20000000u) != 0; }

constexpr uint32_t kFacFramework = 0x020;
constexpr uint32_t kFacCancel = 0x040;
constexpr uint32_t kFacSesCtrl = 0x041;
constexpr uint32_t kFacDebTask = 0x042;
constexpr uint32_t kFacLibTask = 0x043;
constexpr uint32_t kFacScsiPass = 0x080;

// Framework table (facilities 0x020, 0x040, 0x080).
constexpr TovResult kTaskCanceled = 0x20400001;         // "Task was canceled."
constexpr TovResult kInvalidDataSize = 0x20200001;      // "Invalid data size."
constexpr TovResult kInvalidTotalSize = 0x20200002;     // "Invalid total data size."
constexpr TovResult kInvalidType = 0x20200003;          // "Invalid type."
constexpr TovResult kBusy = 0x20200004;                 // "Busy."
constexpr TovResult kThreadTerminated = 0x20200005;     // "Thread terminated."
constexpr TovResult kPortNotOpen = 0x20200006;          // "Port is no open."
constexpr TovResult kIncorrectState = 0x20200007;  // "Internal error, object is in incorrect state."
constexpr TovResult kTooManySessions = 0x20200008;      // "CtrlSession count exceeds max."
constexpr TovResult kCancelRequested = 0x20200009;      // "Cancel requested."
constexpr TovResult kBufferEmpty = 0x2020000A;          // "Internal error, buffer is empty."
constexpr TovResult kPortLost = 0x2020000B;             // "Port lost."
constexpr TovResult kAspiGetBufferFailed = 0x20800101;  // "ASPI call 'GetASPI32Buffer' Failed."
constexpr TovResult kAspiFreeBufferFailed = 0x20800102; // "ASPI call 'FreeASPI32Buffer' Failed."
constexpr TovResult kAspiTranslateAddressFailed = 0x20800103;  // "ASPI call 'TranslateASPI32Address' Failed."

// Session-control table.
constexpr TovResult kSesCtrlError1 = 0x20410001;        // "Description of SesCtrl unique error 1."
constexpr TovResult kSesCtrlError2 = 0x20410002;        // "Description of SesCtrl unique error 2."

// Debug-task table, own conditions (numbers written with decimal digits).
constexpr TovResult kDebBadPacketLength = 0x20420001;  // "The returned packet does not have expected length."
constexpr TovResult kDebMallocFailed = 0x20420002;  // "Memory allocation(malloc or realloc) is failed."
constexpr TovResult kDebChildNotCreated = 0x20420003;   // "Child task can not be created."
constexpr TovResult kDebBadDataLength = 0x20420004;  // "The returned data does not have expected length."
constexpr TovResult kDebBadOpCode = 0x20420005;  // "The returned debug command packet has not expected OP code."
constexpr TovResult kDebBadBcc = 0x20420006;            // "BCC value of the returned packet is not correct."
constexpr TovResult kDebInvalidPacket = 0x20420007;     // "The returned packet is invalid packet."
constexpr TovResult kDebComplete = 0x20420008;          // "Complete is returned."
constexpr TovResult kDebSendFailed = 0x20420009;        // "Send packet is failed."
constexpr TovResult kDebNoAck = 0x20420010;             // "Ack is not returned."
constexpr TovResult kDebInvalidInput = 0x20420011;      // "The input parameters are invalid."
constexpr TovResult kDebBadMessageType = 0x20420012;  // "The returned message has invalid message type."
constexpr TovResult kDebCommandError = 0x20420013;      // "Command Error is returned."
constexpr TovResult kDebInvalidData = 0x20420014;       // "The returned data is invalid."
constexpr TovResult kDebScsiGood = 0x20420015;          // "SCSI Good is returned."
constexpr TovResult kDebScsiError = 0x20420016;         // "SCSI Error is returned"
constexpr TovResult kDebNoInput = 0x20420017;           // "Input structure can not be created."
constexpr TovResult kDebNoOutput = 0x20420018;          // "Output buffer can not be created."
constexpr TovResult kDebNoChildOutput = 0x20420019;  // "Pointer to output buffer of the child task can not be gotten."
constexpr TovResult kDebCreateFileFailed = 0x20420020;  // "CreateFile is failed."
constexpr TovResult kDebWriteFileFailed = 0x20420021;   // "WriteFile is failed."
constexpr TovResult kDebReadFileFailed = 0x20420022;    // "ReadFile is failed."
constexpr TovResult kDebNoDebDoc = 0x20420023;          // "Pointer to DebDoc can not be obtained."
constexpr TovResult kDebDeviceTypeMismatch = 0x20420024;// "Returned DeviceType is not match"
constexpr TovResult kDebNoChildProgress = 0x20420025;  // "Pointer to progress buffer of the child task can not be gotten."
constexpr TovResult kDebBadStatus = 0x20420026;         // "Bad status is returned."
constexpr TovResult kDebUnknownStatus = 0x20420027;     // "Unknown status is returned."
constexpr TovResult kDebNoFrameCount = 0x20420028;  // "Failed to get the number of installed frames."
constexpr TovResult kDebEventTableFailed = 0x20420029;  // "Failed to build event log table."
constexpr TovResult kDebEnableEthernetFailed = 0x20420030;  // "Failed to enable ethernet on the frame."
constexpr TovResult kDebNoDeviceInfo = 0x20420031;      // "Failed to get the device information."
constexpr TovResult kDebBadNvramHeader = 0x20420032;    // "Invalid NVRAM Backup header."
constexpr TovResult kDebNvramHeaderUpdateFailed = 0x20420033;// "Failed to update NVRAM Header."
constexpr TovResult kDebNvramReadFailed = 0x20420034;   // "Failed to read NVRAM Backup data."
constexpr TovResult kDebNvramGetHeaderFailed = 0x20420035;// "Failed to get NVRAM Backup header."
constexpr TovResult kDebBadNvramHeaderSize = 0x20420036;// "Invalid NVRAM Backup header size."
constexpr TovResult kDebBadNvramSize = 0x20420037;      // "Invalid NVRAM Backup size."
constexpr TovResult kDebBadNvramHeaderChecksum = 0x20420038;// "Invalid NVRAM Header checksum."
constexpr TovResult kDebBadNvramBodyChecksum = 0x20420039;// "Invalid NVRAM Body checksum."
constexpr TovResult kDebNvramChecksumUpdateFailed = 0x20420040;  // "Failed to update NVRAM checksum."
constexpr TovResult kDebBadNvramSignature = 0x20420041; // "Invalid NVRAM Signature."
constexpr TovResult kDebNvramFileUnavailable = 0x20420042;  // "Unable to retrieve NVRAM backup file."
constexpr TovResult kDebNoCfCard = 0x20420043;  // "CF card designator is missing or CF card is not installed."
constexpr TovResult kDebCfCardNoResponse = 0x20420044;  // "No response from compact flash card."
constexpr TovResult kDebHardwareError = 0x20420046;     // "Hardware error."
constexpr TovResult kDebIllegalRequest = 0x20420047;    // "Illegal request."
constexpr TovResult kDebCannotMoveCartridge = 0x20420048;// "Cannot Move Cartridge."
constexpr TovResult kDebBadColumnInfo = 0x20420049;     // "Information for Columns is Invalid."
constexpr TovResult kDebNotR10bFile = 0x20420050;  // "ES Data File is not R10b, could not be formated."
constexpr TovResult kDebBadLogFormat = 0x20420051;      // "Invalid Log Format or unsupported."
constexpr TovResult kDebBadLogPartitionSize = 0x20420052;// "Invalid Log partition Size."
constexpr TovResult kDebBadLogSize = 0x20420053;  // "Log size in Header it's Incorrect, please check if this is in a Multiple Log file Format."
constexpr TovResult kDebTimeoutRecovery = 0x20420056;  // "Recovery method from Timeout when doing transfer."
constexpr TovResult kDebInvalidMessage = 0x20420058;    // "Invalid Message Returned."
constexpr TovResult kDebNoShuttleManager = 0x20420057;  // "Can't find active Shuttle Managmente Cards ."

// Debug-task table, SCSI conditions (low 16 bits: sense code and qualifier).
constexpr TovResult kScsiNotReady = 0x20420400;         // "Logical Unit Not Ready, Cause Not Reportable."
constexpr TovResult kScsiBecomingReady = 0x20420401;  // "Logical Unit Is in Process of Becoming Ready."
constexpr TovResult kScsiManualIntervention = 0x20420403;  // "Logical Unit Not Ready, Manual Intervention Required."
constexpr TovResult kScsiLibraryNotSetUp = 0x20420483;  // "Library has not been set up."
constexpr TovResult kScsiIoStationOpen = 0x20420484;    // "I/O Station is open."
constexpr TovResult kScsiDoorOpen = 0x20420485;         // "Logical Unit Not Ready, Door is Open."
constexpr TovResult kScsiParamListLength = 0x20421A00;  // "Parameter List Length Error."
constexpr TovResult kScsiInvalidOpcode = 0x20422000;    // "Invalid Command Operation Code."
constexpr TovResult kScsiInvalidElement = 0x20422101;   // "Invalid Element Address."
constexpr TovResult kScsiInvalidCdbField = 0x20422400;  // "Invalid Field in CDB."
constexpr TovResult kScsiLunNotSupported = 0x20422500;  // "Logical Unit Not Supported."
constexpr TovResult kScsiInvalidParamField = 0x20422600;// "Invalid Field in Parameter List."
constexpr TovResult kScsiSequenceError = 0x20422C00;    // "Command Sequence Error."
constexpr TovResult kScsiIncompatibleMedium = 0x20423000;// "Incompatible Medium Installed."
constexpr TovResult kScsiSavingNotSupported = 0x20423900;// "Saving Parameters Not Supported."
constexpr TovResult kScsiDestinationFull = 0x20423B0D;  // "Medium Destination Element Full."
constexpr TovResult kScsiSourceEmpty = 0x20423B0E;      // "Medium Source Element Empty."
constexpr TovResult kScsiTransportFull = 0x20423B80;    // "Medium Transport Element Full."
constexpr TovResult kScsiElementExported = 0x20423B81;  // "Element Not Accessible, Cartridge Present was Exported by Another Logical Library."
constexpr TovResult kScsiDriveNotPresent = 0x20423B82;  // "Element Not Accessible, Drive is Not Present."
constexpr TovResult kScsiInvalidIdentifyBits = 0x20423D00;// "Invalid Bits in Identify Message."
constexpr TovResult kScsiRemovalPrevented = 0x20425302; // "Medium Removal Prevented."
constexpr TovResult kScsiMediumMayHaveChanged = 0x20422800;  // "Not Ready to Ready Transition, Medium May Have Changed."
constexpr TovResult kScsiIeElementAccessed = 0x20422801;// "Import or Export Element Accessed."
constexpr TovResult kScsiResetOccurred = 0x20422900;  // "Power On, Reset, or Bus Device Reset Occurred."
constexpr TovResult kScsiModeParamsChanged = 0x20422A01;// "Mode Parameters Changed."
constexpr TovResult kScsiMicrocodeChanged = 0x20423F01; // "Microcode Has Been Changed."
constexpr TovResult kScsiSyncTransferError = 0x20421B00;// "Synchronous Data Transfer Error."
constexpr TovResult kScsiMessageError = 0x20424300;     // "Message Error."
constexpr TovResult kScsiInternalTargetFailure = 0x20424400;// "Internal Target Failure."
constexpr TovResult kScsiSelectFailure = 0x20424500;    // "Select or Reselect Failure."
constexpr TovResult kScsiParityError = 0x20424700;      // "SCSI Parity Error."
constexpr TovResult kScsiInitiatorError = 0x20424800;  // "Initiator Detected Error Message Received."
constexpr TovResult kScsiInvalidMessageError = 0x20424900;// "Invalid Message Error."
constexpr TovResult kScsiCommandPhaseError = 0x20424A00;// "Command Phase Error."
constexpr TovResult kScsiDataPhaseError = 0x20424B00;   // "Data Phase Error."
constexpr TovResult kScsiOverlappedCommands = 0x20424E00;// "Overlapped Commands Attempted."

// Library-task table.
constexpr TovResult kLibScsiIfError = 0x20430001;       // "SCSI I/F Task error."
constexpr TovResult kLibReadFileFailed = 0x20430100;    // "ReadFile is failed."
constexpr TovResult kLibCompareError = 0x20430101;  // "Compare memory error. Differences are found."
constexpr TovResult kLibMallocFailed = 0x20430102;      // "Memory allocation failed."
constexpr TovResult kLibBufferTooLarge = 0x20430103;  // "Buffer size is larger than MAX_BUFFER_SIZE for SCSI Read/Write Buffer."
constexpr TovResult kLibOpenFileFailed = 0x20430104;    // "Fail to open file: Invalid handle."
constexpr TovResult kLibInvalidVpd = 0x20430105;        // "Invalid VPD data."
constexpr TovResult kLibNoElements = 0x20430106;        // "Elements are not found."
constexpr TovResult kLibNoOption = 0x20430107;          // "Option is not specified."
constexpr TovResult kLibBadElementCount = 0x20430108;   // "Invalid number of elements."
constexpr TovResult kLibBadDataLength = 0x20430109;     // "Invalid data length."
constexpr TovResult kLibNoCells = 0x2043010A;           // "Specified type's cells cannot be found."
constexpr TovResult kLibChildNotCreated = 0x2043010B;   // "Child task can not be created."
constexpr TovResult kLibBadElementType = 0x2043010C;    // "Invalid element type."

}  // namespace tov

/// Turns any result code into the text traces and message boxes show:
/// "RC(%08x), <text>\n". Platform numbers use plat::ErrorText; program codes
/// use their facility's table (with its fallback); a program code of an
/// unknown facility gives "". Thread-safe, allocates.
std::string FormatResultCode(TovResult code);

/// The same text written into buf (always terminated when size > 0), without
/// allocating; returns the length of the full text, as snprintf does. For
/// callers that must not allocate (the trace entry builder). Thread-safe.
size_t FormatResultCodeTo(TovResult code, char* buf, size_t size);

/// "platform error 5: Access is denied." for a trace that carries an OS error
/// beside its result code; "no platform error" for 0. Thread-safe.
std::string TovOsErrorDetail(uint32_t osError);

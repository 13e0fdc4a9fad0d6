// Result codes: 0 is success; program-defined codes have bit 29 set, a
// facility in bits 27-16 and a number in bits 15-0; anything else is a
// platform error number (platform/Errors.h).
#pragma once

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

// Framework table.
constexpr TovResult kTaskCanceled = 0x20400001;        // "Task was canceled."
constexpr TovResult kInvalidDataSize = 0x20200001;     // "Invalid data size."
constexpr TovResult kInvalidTotalSize = 0x20200002;    // "Invalid total data size."
constexpr TovResult kInvalidType = 0x20200003;         // "Invalid type."
constexpr TovResult kBusy = 0x20200004;                // "Busy."
constexpr TovResult kThreadTerminated = 0x20200005;    // "Thread terminated."
constexpr TovResult kPortNotOpen = 0x20200006;         // "Port is no open."
constexpr TovResult kIncorrectState = 0x20200007;      // "Internal error, object is in incorrect state."
constexpr TovResult kTooManySessions = 0x20200008;     // "CtrlSession count exceeds max."
constexpr TovResult kCancelRequested = 0x20200009;     // "Cancel requested."
constexpr TovResult kBufferEmpty = 0x2020000A;         // "Internal error, buffer is empty."

// Debug-task table (numbers written with decimal digits).
constexpr TovResult kDebBadPacketLength = 0x20420001;
constexpr TovResult kDebMallocFailed = 0x20420002;
constexpr TovResult kDebChildNotCreated = 0x20420003;
constexpr TovResult kDebBadDataLength = 0x20420004;
constexpr TovResult kDebBadOpCode = 0x20420005;
constexpr TovResult kDebBadBcc = 0x20420006;
constexpr TovResult kDebInvalidPacket = 0x20420007;
constexpr TovResult kDebComplete = 0x20420008;
constexpr TovResult kDebSendFailed = 0x20420009;
constexpr TovResult kDebNoAck = 0x20420010;
constexpr TovResult kDebInvalidInput = 0x20420011;
constexpr TovResult kDebBadMessageType = 0x20420012;
constexpr TovResult kDebCommandError = 0x20420013;
constexpr TovResult kDebInvalidData = 0x20420014;
constexpr TovResult kDebScsiGood = 0x20420015;
constexpr TovResult kDebScsiError = 0x20420016;
constexpr TovResult kDebNoInput = 0x20420017;
constexpr TovResult kDebNoOutput = 0x20420018;
constexpr TovResult kDebNoChildOutput = 0x20420019;
constexpr TovResult kDebCreateFileFailed = 0x20420020;
constexpr TovResult kDebWriteFileFailed = 0x20420021;
constexpr TovResult kDebReadFileFailed = 0x20420022;
constexpr TovResult kDebTimeoutRecovery = 0x20420056;

}  // namespace tov

/// Turns any result code into the text traces and message boxes show:
/// "RC(%08x), <text>\n". Platform numbers use plat::ErrorText; program codes
/// use their facility's table (with its fallback); a program code of an
/// unknown facility gives "". Thread-safe, allocates.
std::string FormatResultCode(TovResult code);

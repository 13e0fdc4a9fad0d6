/*
 * Turns result codes into "RC(xxxxxxxx), text\n" lines. Codes without bit 29, and program codes
 * whose facility is 0, get the platform's known text or a generic "Unknown error N." line. Other
 * program codes are sent by facility to one of four tables, searched in order with the table's own
 * fallback text; a facility without a table gives empty output. Frame writes the line by hand into
 * a caller's buffer, truncating if it must but always returning the full length. FormatResultCode
 * uses that length to size a heap string when its 512-byte stack buffer is too small.
 */
#include "framework/TovResult.h"

#include <cstdio>
#include <cstring>

#include "platform/Errors.h"

namespace {

// One table row pairs a code with static text. The tables are constexpr arrays, so a lookup
// neither allocates nor takes a lock.
struct CodeText {
  TovResult code;
  const char* text;
};

// The message tables, in the order the texts were first written. Lookups take
// the first equal code and fall back to the table's own "unknown" text.

constexpr CodeText kFrameworkTable[] = {
    {tov::kTaskCanceled, "Task was canceled."},
    {tov::kInvalidDataSize, "Invalid data size."},
    {tov::kInvalidTotalSize, "Invalid total data size."},
    {tov::kInvalidType, "Invalid type."},
    {tov::kBusy, "Busy."},
    {tov::kThreadTerminated, "Thread terminated."},
    {tov::kPortNotOpen, "Port is no open."},
    {tov::kIncorrectState, "Internal error, object is in incorrect state."},
    {tov::kTooManySessions, "CtrlSession count exceeds max."},
    {tov::kCancelRequested, "Cancel requested."},
    {tov::kBufferEmpty, "Internal error, buffer is empty."},
    {tov::kPortLost, "Port lost."},
    {tov::kAspiGetBufferFailed, "ASPI call 'GetASPI32Buffer' Failed."},
    {tov::kAspiFreeBufferFailed, "ASPI call 'FreeASPI32Buffer' Failed."},
    {tov::kAspiTranslateAddressFailed, "ASPI call 'TranslateASPI32Address' Failed."},
};
// Returned for a Framework, Cancel or ScsiPass code that has no row in the table.
constexpr const char* kFrameworkTableFallback = "Unkown error.";

constexpr CodeText kSesCtrlTable[] = {
    {tov::kSesCtrlError1, "Description of SesCtrl unique error 1."},
    {tov::kSesCtrlError2, "Description of SesCtrl unique error 2."},
};
// Returned for any facility 0x041 code other than the two rows above.
constexpr const char* kSesCtrlTableFallback = "Unkown SesCtrl error.";

// The SCSI sense conditions share facility 0x042 with the debug-task codes, so they are rows of
// this same table. The search is linear and takes the first equal code, so row order decides only
// which row wins if a code appears twice.
constexpr CodeText kDebTaskTable[] = {
    {tov::kDebBadPacketLength, "The returned packet does not have expected length."},
    {tov::kDebMallocFailed, "Memory allocation(malloc or realloc) is failed."},
    {tov::kDebChildNotCreated, "Child task can not be created."},
    {tov::kDebBadDataLength, "The returned data does not have expected length."},
    {tov::kDebBadOpCode, "The returned debug command packet has not expected OP code."},
    {tov::kDebBadBcc, "BCC value of the returned packet is not correct."},
    {tov::kDebInvalidPacket, "The returned packet is invalid packet."},
    {tov::kDebComplete, "Complete is returned."},
    {tov::kDebSendFailed, "Send packet is failed."},
    {tov::kDebNoAck, "Ack is not returned."},
    {tov::kDebInvalidInput, "The input parameters are invalid."},
    {tov::kDebBadMessageType, "The returned message has invalid message type."},
    {tov::kDebCommandError, "Command Error is returned."},
    {tov::kDebInvalidData, "The returned data is invalid."},
    {tov::kDebScsiGood, "SCSI Good is returned."},
    {tov::kDebScsiError, "SCSI Error is returned"},
    {tov::kDebNoInput, "Input structure can not be created."},
    {tov::kDebNoOutput, "Output buffer can not be created."},
    {tov::kDebNoChildOutput, "Pointer to output buffer of the child task can not be gotten."},
    {tov::kDebCreateFileFailed, "CreateFile is failed."},
    {tov::kDebWriteFileFailed, "WriteFile is failed."},
    {tov::kDebReadFileFailed, "ReadFile is failed."},
    {tov::kDebNoDebDoc, "Pointer to DebDoc can not be obtained."},
    {tov::kDebDeviceTypeMismatch, "Returned DeviceType is not match"},
    {tov::kDebNoChildProgress, "Pointer to progress buffer of the child task can not be gotten."},
    {tov::kDebBadStatus, "Bad status is returned."},
    {tov::kDebUnknownStatus, "Unknown status is returned."},
    {tov::kDebNoFrameCount, "Failed to get the number of installed frames."},
    {tov::kDebEventTableFailed, "Failed to build event log table."},
    {tov::kDebEnableEthernetFailed, "Failed to enable ethernet on the frame."},
    {tov::kDebNoDeviceInfo, "Failed to get the device information."},
    {tov::kDebBadNvramHeader, "Invalid NVRAM Backup header."},
    {tov::kDebNvramHeaderUpdateFailed, "Failed to update NVRAM Header."},
    {tov::kDebNvramReadFailed, "Failed to read NVRAM Backup data."},
    {tov::kDebNvramGetHeaderFailed, "Failed to get NVRAM Backup header."},
    {tov::kDebBadNvramHeaderSize, "Invalid NVRAM Backup header size."},
    {tov::kDebBadNvramSize, "Invalid NVRAM Backup size."},
    {tov::kDebBadNvramHeaderChecksum, "Invalid NVRAM Header checksum."},
    {tov::kDebBadNvramBodyChecksum, "Invalid NVRAM Body checksum."},
    {tov::kDebNvramChecksumUpdateFailed, "Failed to update NVRAM checksum."},
    {tov::kDebBadNvramSignature, "Invalid NVRAM Signature."},
    {tov::kDebNvramFileUnavailable, "Unable to retrieve NVRAM backup file."},
    {tov::kDebNoCfCard, "CF card designator is missing or CF card is not installed."},
    {tov::kDebCfCardNoResponse, "No response from compact flash card."},
    {tov::kDebHardwareError, "Hardware error."},
    {tov::kDebIllegalRequest, "Illegal request."},
    {tov::kDebCannotMoveCartridge, "Cannot Move Cartridge."},
    {tov::kDebBadColumnInfo, "Information for Columns is Invalid."},
    {tov::kDebNotR10bFile, "ES Data File is not R10b, could not be formated."},
    {tov::kDebBadLogFormat, "Invalid Log Format or unsupported."},
    {tov::kDebBadLogPartitionSize, "Invalid Log partition Size."},
    {tov::kDebBadLogSize, "Log size in Header it's Incorrect, please check if this is in a Multiple Log file Format."},
    {tov::kDebTimeoutRecovery, "Recovery method from Timeout when doing transfer."},
    {tov::kDebInvalidMessage, "Invalid Message Returned."},
    {tov::kDebNoShuttleManager, "Can't find active Shuttle Managmente Cards ."},
    {tov::kScsiNotReady, "Logical Unit Not Ready, Cause Not Reportable."},
    {tov::kScsiBecomingReady, "Logical Unit Is in Process of Becoming Ready."},
    {tov::kScsiManualIntervention, "Logical Unit Not Ready, Manual Intervention Required."},
    {tov::kScsiLibraryNotSetUp, "Library has not been set up."},
    {tov::kScsiIoStationOpen, "I/O Station is open."},
    {tov::kScsiDoorOpen, "Logical Unit Not Ready, Door is Open."},
    {tov::kScsiParamListLength, "Parameter List Length Error."},
    {tov::kScsiInvalidOpcode, "Invalid Command Operation Code."},
    {tov::kScsiInvalidElement, "Invalid Element Address."},
    {tov::kScsiInvalidCdbField, "Invalid Field in CDB."},
    {tov::kScsiLunNotSupported, "Logical Unit Not Supported."},
    {tov::kScsiInvalidParamField, "Invalid Field in Parameter List."},
    {tov::kScsiSequenceError, "Command Sequence Error."},
    {tov::kScsiIncompatibleMedium, "Incompatible Medium Installed."},
    {tov::kScsiSavingNotSupported, "Saving Parameters Not Supported."},
    {tov::kScsiDestinationFull, "Medium Destination Element Full."},
    {tov::kScsiSourceEmpty, "Medium Source Element Empty."},
    {tov::kScsiTransportFull, "Medium Transport Element Full."},
    {tov::kScsiElementExported, "Element Not Accessible, Cartridge Present was Exported by Another Logical Library."},
    {tov::kScsiDriveNotPresent, "Element Not Accessible, Drive is Not Present."},
    {tov::kScsiInvalidIdentifyBits, "Invalid Bits in Identify Message."},
    {tov::kScsiRemovalPrevented, "Medium Removal Prevented."},
    {tov::kScsiMediumMayHaveChanged, "Not Ready to Ready Transition, Medium May Have Changed."},
    {tov::kScsiIeElementAccessed, "Import or Export Element Accessed."},
    {tov::kScsiResetOccurred, "Power On, Reset, or Bus Device Reset Occurred."},
    {tov::kScsiModeParamsChanged, "Mode Parameters Changed."},
    {tov::kScsiMicrocodeChanged, "Microcode Has Been Changed."},
    {tov::kScsiSyncTransferError, "Synchronous Data Transfer Error."},
    {tov::kScsiMessageError, "Message Error."},
    {tov::kScsiInternalTargetFailure, "Internal Target Failure."},
    {tov::kScsiSelectFailure, "Select or Reselect Failure."},
    {tov::kScsiParityError, "SCSI Parity Error."},
    {tov::kScsiInitiatorError, "Initiator Detected Error Message Received."},
    {tov::kScsiInvalidMessageError, "Invalid Message Error."},
    {tov::kScsiCommandPhaseError, "Command Phase Error."},
    {tov::kScsiDataPhaseError, "Data Phase Error."},
    {tov::kScsiOverlappedCommands, "Overlapped Commands Attempted."},
};
// Returned for a facility 0x042 code with no row, own condition or SCSI.
constexpr const char* kDebTaskTableFallback = "Unkown DebTask error.";

constexpr CodeText kLibTaskTable[] = {
    {tov::kLibScsiIfError, "SCSI I/F Task error."},
    {tov::kLibReadFileFailed, "ReadFile is failed."},
    {tov::kLibCompareError, "Compare memory error. Differences are found."},
    {tov::kLibMallocFailed, "Memory allocation failed."},
    {tov::kLibBufferTooLarge, "Buffer size is larger than MAX_BUFFER_SIZE for SCSI Read/Write Buffer."},
    {tov::kLibOpenFileFailed, "Fail to open file: Invalid handle."},
    {tov::kLibInvalidVpd, "Invalid VPD data."},
    {tov::kLibNoElements, "Elements are not found."},
    {tov::kLibNoOption, "Option is not specified."},
    {tov::kLibBadElementCount, "Invalid number of elements."},
    {tov::kLibBadDataLength, "Invalid data length."},
    {tov::kLibNoCells, "Specified type's cells cannot be found."},
    {tov::kLibChildNotCreated, "Child task can not be created."},
    {tov::kLibBadElementType, "Invalid element type."},
};
// Returned for a facility 0x043 code with no row.
constexpr const char* kLibTaskTableFallback = "Unkown LibTask error.";

// The array reference keeps the size N, so the range-for walks the whole table without a separate
// count.
template <size_t N>
const char* Lookup(const CodeText (&table)[N], const char* fallback, TovResult code) {
  for (const CodeText& e : table) {
    if (e.code == code) return e.text;
  }
  return fallback;
}

// The table text of a program code, "" for a facility without a table.
const char* ProgramText(TovResult code) {
  // The facility is bits 27-16. For example, kTaskCanceled 0x20400001 gives 0x040 and
  // kAspiGetBufferFailed 0x20800101 gives 0x080; both are looked up in the framework table.
  switch (tov::Facility(code)) {
    case tov::kFacFramework:
    case tov::kFacCancel:
    case tov::kFacScsiPass:
      return Lookup(kFrameworkTable, kFrameworkTableFallback, code);
    case tov::kFacSesCtrl:
      return Lookup(kSesCtrlTable, kSesCtrlTableFallback, code);
    case tov::kFacDebTask:
      return Lookup(kDebTaskTable, kDebTaskTableFallback, code);
    case tov::kFacLibTask:
      return Lookup(kLibTaskTable, kLibTaskTableFallback, code);
    default:
      // For example, 0x20440001 has facility 0x044, which has no table, so the caller writes empty
      // output.
      return nullptr;
  }
}

}  // namespace

namespace {

// "RC(%08x), %s\n" written by hand: every trace entry carries one.
size_t Frame(TovResult code, const char* text, const char* suffix, char* buf, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  char head[16] = {'R', 'C', '('};
  // The digits go out most significant first (i = 0 shifts by 28), so 0x20420008 becomes
  // "RC(20420008".
  for (int i = 0; i < 8; ++i) head[3 + i] = kHex[(code >> (28 - 4 * i)) & 0xF];
  head[11] = ')';
  head[12] = ',';
  head[13] = ' ';
  const size_t textLength = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  // The total is the 14 frame characters plus text and suffix, without the terminator. It is
  // returned whatever the buffer size, so a caller can retry with enough room.
  const size_t total = 14 + textLength + suffixLength;
  // A zero size writes nothing, not even a terminator, and only reports the length.
  if (size == 0) return total;
  // One byte is always kept back for the terminator.
  size_t room = size - 1;
  size_t n = 0;
  auto put = [&](const char* s, size_t len) {
    // Each piece is cut to the room left, and once the buffer is full later pieces copy nothing.
    // For example, with size 10, room is 9, the head contributes "RC(204200" and the text and
    // suffix add nothing.
    size_t take = len < room - n ? len : room - n;
    std::memcpy(buf + n, s, take);
    n += take;
  };
  put(head, 14);
  put(text, textLength);
  put(suffix, suffixLength);
  // n never exceeds room, which is size - 1, so the terminator always fits.
  buf[n] = '\0';
  return total;
}

}  // namespace

size_t FormatResultCodeTo(TovResult code, char* buf, size_t size) {
  // Codes without the program bit, and program codes whose facility is 0, are treated as platform
  // errors.
  if (!tov::IsProgramCode(code) || tov::Facility(code) == 0) {
    // Platform texts carry no carriage returns here, so the frame ends in the
    // single line feed the trace layout expects.
    if (const char* known = plat::KnownErrorText(code)) return Frame(code, known, "\n", buf, size);
    // 48 bytes holds "Unknown error " plus the ten digits of the largest uint32_t and the period.
    char unknown[48];
    // The number is printed in decimal while the head is hex: 1234 gives "RC(000004d2), Unknown
    // error 1234.\n".
    std::snprintf(unknown, sizeof unknown, "Unknown error %u.", code);
    return Frame(code, unknown, "\n", buf, size);
  }
  if (const char* text = ProgramText(code)) return Frame(code, text, "\n", buf, size);
  // For a facility without a table, 0 is returned rather than a length, so FormatResultCode yields
  // "".
  if (size > 0) buf[0] = '\0';
  return 0;
}

std::string FormatResultCode(TovResult code) {
  char buf[512];
  size_t n = FormatResultCodeTo(code, buf, sizeof buf);
  // Most texts fit the stack buffer, so only a text of 512 characters or more leads to the second,
  // allocating pass.
  if (n < sizeof buf) return std::string(buf, n);
  std::string out(n, '\0');
  // Passing n + 1 lets Frame write all n characters plus the terminator, which lands in the
  // string's own terminator slot.
  FormatResultCodeTo(code, out.data(), n + 1);
  return out;
}

std::string TovOsErrorDetail(uint32_t osError) {
  // 0 gets fixed text without asking the platform for its message.
  if (osError == 0) return "no platform error";
  return "platform error " + std::to_string(osError) + ": " + plat::ErrorText(osError);
}

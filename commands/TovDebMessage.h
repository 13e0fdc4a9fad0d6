// The debug message layer's vocabulary: primitives, packet kinds, the 32-byte
// node-card message and its conversion between host and wire order, the
// TaskIDs of the layer's tasks and the limit of time-out recoveries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands/TovDebTaskIds.h"
#include "framework/TovBytes.h"

namespace tovdeb {

/// Primitive codes, on the wire as DATA 0xFF, code.
constexpr uint8_t PRIM_ACK = 0x00;
constexpr uint8_t PRIM_RESEND = 0x05;
constexpr uint8_t PRIM_CODE_0A = 0x0A;
constexpr uint8_t PRIM_ABORT = 0x0F;
constexpr uint8_t PRIM_RESET = 0x20;
/// Reported in CmdPresponse when the library answered with a command-error packet.
constexpr uint8_t RESP_COMMAND_ERROR = 0xA2;
/// CmdPresponse / DataResponse when no primitive was received or sent.
constexpr uint8_t RESP_NONE = 0xFF;

/// True for the primitive codes the library may answer a command with.
inline bool IsLibraryPrimitive(uint8_t code) {
  return code == 0x00 || code == 0x05 || code == 0x0A || code == 0x0F || code == 0x20;
}

/// DATA[0] of the packets that carry messages, data and stream ends.
constexpr uint8_t OP_MESSAGE = 0x10;
constexpr uint8_t OP_DATA = 0xA0;
constexpr uint8_t OP_COMPLETE = 0xA1;
constexpr uint8_t OP_COMMAND_ERROR = 0xA2;
constexpr uint8_t OP_SCSI_STATUS = 0xA3;

/// Bytes of the family-18 record header; payloads start here.
constexpr size_t kHeaderSize = 14;
constexpr uint16_t kTaskTypeDebug = 18;
constexpr size_t kMessageSize = 32;
/// Bytes a data packet can carry after its 0xA0 0x00 prefix.
constexpr size_t kMaxDataPayload = 253;

/// Fields of a message (offsets inside the 32 bytes).
constexpr size_t kMsgDestNode = 0;
constexpr size_t kMsgDestTask = 1;
constexpr size_t kMsgSrcNode = 2;
constexpr size_t kMsgSrcTask = 3;
constexpr size_t kMsgContinuation = 4;
constexpr size_t kMsgWord = 5;   // LengthCode (bits 15-11) and Command (bits 10-0)
constexpr size_t kMsgByte7 = 7;
constexpr size_t kMsgParam32 = 8;
constexpr size_t kMsgBody = 12;
constexpr size_t kMsgBodySize = 20;

/// Converts a message between host order and wire order in place (the
/// conversion is its own inverse): swaps bytes 5 and 6, reverses bytes 8-11.
inline void SwapMessageOrder(uint8_t* m) {
  uint8_t t = m[5];
  m[5] = m[6];
  m[6] = t;
  t = m[8];
  m[8] = m[11];
  m[11] = t;
  t = m[9];
  m[9] = m[10];
  m[10] = t;
}

/// A 32-byte message in host order, as task records carry it. A plain
/// value; any thread.
struct Message {
  uint8_t b[kMessageSize] = {};

  /// Field readers, host order.
  uint8_t DestNode() const { return b[kMsgDestNode]; }
  uint8_t SrcNode() const { return b[kMsgSrcNode]; }
  uint8_t Continuation() const { return b[kMsgContinuation]; }
  uint16_t Word() const { return Le16(b + kMsgWord); }
  uint16_t Command() const { return Word() & 0x07FF; }
  /// Valid Body bytes: the LengthCode, 20 when it is 0.
  size_t BodyLength() const {
    size_t l = Word() >> 11;
    return l == 0 ? kMsgBodySize : (l > kMsgBodySize ? kMsgBodySize : l);
  }
  uint32_t Param32() const { return Le32(b + kMsgParam32); }
  const uint8_t* Body() const { return b + kMsgBody; }
  uint8_t* Body() { return b + kMsgBody; }
  uint8_t Body(size_t i) const { return b[kMsgBody + i]; }

  /// Sets the addressing of a request.
  void Address(uint8_t node, uint8_t task, uint8_t srcTask) {
    b[kMsgDestNode] = node;
    b[kMsgDestTask] = task;
    b[kMsgSrcTask] = srcTask;
  }
  /// Sets Command with the given LengthCode (0 lets the layer make it 20).
  void SetCommand(uint16_t command, uint8_t lengthCode = 0) {
    PutLe16(b + kMsgWord, static_cast<uint16_t>((lengthCode << 11) | (command & 0x07FF)));
  }
  void SetParam32(uint32_t v) { PutLe32(b + kMsgParam32, v); }
};

/// True when a reply message's Continuation ends the reply (0 or 4).
inline bool IsLastMessage(uint8_t continuation) {
  uint8_t c = continuation & 0x1F;
  return c == 0 || c == 4;
}

/// TaskIDs of the message layer (and of the commands it runs itself), under
/// the short names the layer uses.
enum : uint16_t {
  kIdCheckConnection = TovDebTaskId::CheckConnection,
  kIdReceiveData = TovDebTaskId::ReceiveData,
  kIdReceiveDataAuto = TovDebTaskId::ReceiveDataAuto,
  kIdReceiveDataTillComp = TovDebTaskId::ReceiveDataTillComp,
  kIdReceiveDebugCommand = TovDebTaskId::ReceiveDebugCommand,
  kIdReceiveMessage = TovDebTaskId::ReceiveMessage,
  kIdReceiveMessageAuto = TovDebTaskId::ReceiveMessageAuto,
  kIdReceivePrimitive = TovDebTaskId::ReceivePrimitive,
  kIdSendComplete = TovDebTaskId::SendComplete,
  kIdSendCompleteAuto = TovDebTaskId::SendCompleteAuto,
  kIdSendDebugCommand = TovDebTaskId::SendDebugCommand,
  kIdSendDebugCommandAuto = TovDebTaskId::SendDebugCommandAuto,
  kIdDebSendMessage = TovDebTaskId::DebSendMessage,
  kIdDebSendMessageAuto = TovDebTaskId::DebSendMessageAuto,
  kIdSendPrimitive = TovDebTaskId::SendPrimitive,
  kIdGetDefaultCommandTimeout = TovDebTaskId::GetDefaultCommandTimeout,
  kIdSetCommandTimeout = TovDebTaskId::SetCommandTimeout,
  kIdReceivePacketAuto = TovDebTaskId::ReceivePacketAuto,
  kIdSendDebugCommandResp = TovDebTaskId::SendDebugCommandResp,
  kIdReceiveResponse = TovDebTaskId::ReceiveResponse,
  kIdClearReceiveBuffer = TovDebTaskId::ClearReceiveBuffer,
  kIdReceiveDataAuto2 = TovDebTaskId::ReceiveDataAuto2,
  kIdReceiveMessageAuto2 = TovDebTaskId::ReceiveMessageAuto2,
  kIdReadMemorySingle = TovDebTaskId::ReadMemorySingle,
};

/// Limit of consecutive time-out recoveries of ReceiveDataAuto2.
constexpr uint8_t kTimeoutRecoveryLimit = 3;

/// Starts a family-18 input record of the given size: zeroed, header filled
/// (TaskType 18, the TaskID, CmdPresponse and DataResponse 0xFF).
std::vector<uint8_t> NewInput(uint16_t taskId, size_t size);

/// The BCC of a packet: (LEN + sum of DATA) modulo 256.
inline uint8_t PacketBcc(const uint8_t* data, size_t len) {
  unsigned sum = static_cast<unsigned>(len);
  for (size_t i = 0; i < len; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

/// The input record of ReadMemorySingle: node at 14, the address
/// (little-endian) at 15, the byte count at 19.
inline std::vector<uint8_t> ReadMemoryInput(uint8_t node, uint32_t address, uint8_t length) {
  std::vector<uint8_t> in = NewInput(kIdReadMemorySingle, 20);
  in[14] = node;
  PutLe32(in.data() + 15, address);
  in[19] = length;
  return in;
}

}  // namespace tovdeb

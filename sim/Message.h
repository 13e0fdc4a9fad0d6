// The 32-byte debug message and the library's answer to one command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimBytes.h"

namespace q470sim {

/// One message in host order. On the wire: DestNode, DestTask, SrcNode,
/// SrcTask, Continuation, the big-endian word LengthCode(15-11)|Command(10-0),
/// a zero byte (message byte 7), Param32 big-endian, then the 20-byte Body.
struct Message {
  uint8_t dest_node = 0;
  uint8_t dest_task = 0;
  uint8_t src_node = 0;
  uint8_t src_task = 0;
  uint8_t cont = 0;          ///< Continuation: 0 only, 1 first, 2/3 middle, 4 last
  uint8_t length_code = 20;  ///< valid Body bytes
  uint16_t command = 0;
  uint8_t byte7 = 0;
  uint32_t param = 0;
  std::array<uint8_t, 20> body{};

  /// Reads a message in wire order; a short one is padded with zeros.
  static Message Parse(const uint8_t* p, size_t n);
  /// The 32 wire bytes.
  Bytes Wire() const;
  /// Body bytes [from, from+n) as text, ending at the first zero byte.
  std::string Text(size_t from, size_t n) const;
  /// Number of valid Body bytes (LengthCode, 20 when it is 0 or above 20).
  size_t Valid() const { return length_code == 0 || length_code > 20 ? 20 : length_code; }
};

/// What the library answers to one command packet. The engine sends `first`
/// at once (a primitive or a command-error packet; none = silence), then each
/// of `packets` in turn, waiting for the tool's primitive after each, then,
/// when `stream` is set, `data` as a data stream closed by a complete packet.
struct Reply {
  std::optional<Bytes> first;
  std::vector<Bytes> packets;
  bool stream = false;
  Bytes data;
  /// The card restarts after answering: the library is silent this long.
  int quiet_ms = 0;
  /// The packets are message replies (the wrong-node and short-reply faults apply).
  bool messages = false;

  static Reply Primitive(uint8_t code) { return Reply{Bytes{0xFF, code}, {}, false, {}, 0, false}; }
  static Reply Ack() { return Primitive(0x00); }
  static Reply Refuse(uint8_t code = 0x0A) { return Primitive(code); }
  static Reply Silence() { return Reply{}; }
  /// Primitive 0x00 then one data packet carrying bytes.
  static Reply Data(const Bytes& bytes);
  /// Primitive 0x00 then a data stream.
  static Reply Stream(Bytes bytes);
  /// Primitive 0x00 then the messages, one data packet each.
  static Reply Messages(const std::vector<Message>& msgs);
};

/// DATA of a data packet: 0xA0 0x00 and the bytes.
Bytes DataPacket(const uint8_t* p, size_t n);

}  // namespace q470sim

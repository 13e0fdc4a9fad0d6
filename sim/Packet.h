// The packet on the wire: STX 0x02, LENGTH, DATA, BCC = (LENGTH + sum of DATA)
// mod 256. The simulator's deframer tolerates garbage the same way a library
// firmware would: it hunts for STX, and a frame whose BCC is wrong is searched
// for a later start of packet before it is given up.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/SimBytes.h"

namespace q470sim {

constexpr uint8_t kStx = 0x02;

/// BCC over a DATA part (LENGTH is data.size()).
uint8_t Bcc(const uint8_t* data, size_t n);
/// Wire image STX LEN DATA BCC of a DATA part of at most 255 bytes.
Bytes Frame(const Bytes& data);

/// One thing the deframer recognised in the incoming byte stream.
struct RxEvent {
  enum Kind {
    kPacket,  ///< a whole packet with a good BCC; `wire` holds all its bytes
    kBadBcc,  ///< a frame whose BCC was wrong and that hides no other packet
    kJunk,    ///< bytes outside any packet
  };
  Kind kind;
  Bytes wire;
  /// DATA of a packet (kPacket only).
  Bytes Data() const { return kind == kPacket ? Bytes(wire.begin() + 2, wire.end() - 1) : Bytes(); }
};

/// Cuts a byte stream into packets. Not thread-safe; owned by the link's
/// serving thread.
class Deframer {
 public:
  using Clock = std::chrono::steady_clock;
  /// Adds bytes that arrived at `now` and appends what they completed.
  void Feed(const uint8_t* p, size_t n, Clock::time_point now, std::vector<RxEvent>& out);
  /// A frame that stays incomplete with the line quiet for `idle` was started
  /// by a garbage STX: that byte becomes junk and the rest is searched again.
  void OnIdle(Clock::time_point now, Clock::duration idle, std::vector<RxEvent>& out);
  /// Forgets everything buffered (the peer went away).
  void Reset();
  /// True while part of a frame waits for more bytes.
  bool Pending() const { return !buf_.empty(); }

 private:
  void Parse(std::vector<RxEvent>& out);
  void EmitJunk(size_t n, std::vector<RxEvent>& out);
  Bytes buf_;
  Clock::time_point last_{};
};

}  // namespace q470sim

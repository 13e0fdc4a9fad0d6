// The packet link of the simulator: framing over the transport, line pacing,
// the transcript, and the line faults (garbage, wrong BCC, dropped packets).
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "sim/Faults.h"
#include "sim/Packet.h"
#include "sim/Transcript.h"
#include "sim/Transport.h"

namespace q470sim {

/// Packet I/O for the engine. Used only by the serving thread.
class Link {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Rx {
    kPacket,        ///< a packet arrived; its DATA is returned
    kBadFrame,      ///< a frame with a wrong BCC arrived
    kTimeout,
    kDisconnected,  ///< the tool closed its end (reported once per hang-up)
    kStopped,       ///< the simulator is stopping
  };

  /// baud 0 = no pacing. transcript may be null. faults is used for line faults.
  Link(Transport& transport, const Waker& waker, Transcript* transcript, Faults& faults, unsigned baud);

  /// Waits up to timeout_ms for the next packet from the tool.
  Rx Receive(Bytes* data, int timeout_ms);
  /// Sends one packet with this DATA; `data_packet` marks packets that line
  /// faults may hit when they are limited to data. False when the line is
  /// gone or the simulator is stopping.
  bool Send(const Bytes& data, bool data_packet = false, const std::string& note = {});
  /// Sends the library's acknowledgement of command cmd (a primitive, or a
  /// command-error packet): the acknowledgement faults may garble it (a wrong
  /// BCC) or lose it; otherwise it goes out as Send does.
  bool SendAck(const Bytes& cmd, const Bytes& data, const std::string& note = {});
  /// Sends raw bytes (no framing), paced like packets.
  bool SendRaw(const Bytes& bytes, const char* kind, const std::string& note);
  /// Waits until ms have passed; false when stopping.
  bool Sleep(int ms) { return waker_.Sleep(ms); }
  bool Stopping() const { return waker_.Signalled(); }
  bool Connected() const { return connected_; }
  Transcript* transcript() { return transcript_; }

 private:
  void PaceReceived(size_t nbytes);
  bool PaceSend(size_t nbytes);
  bool Emit(const Bytes& wire, const Bytes& shown, const char* kind, const std::string& note);
  Clock::duration ByteTime(size_t n) const;

  Transport& transport_;
  const Waker& waker_;
  Transcript* transcript_;
  Faults& faults_;
  Rng rng_;
  unsigned baud_;
  /// Applies the faults on the tool's primitives to the event at the front;
  /// false when it is gone (lost) or must wait (late).
  bool ToolFault(Clock::time_point now);

  struct Incoming {
    RxEvent ev;
    Clock::time_point release{};  ///< a late primitive is held until then
    bool judged = false;          ///< the tool faults have been applied
  };
  Deframer deframer_;
  std::deque<Incoming> events_;
  Rng tool_rng_;
  unsigned tool_sent_ = 0;  // primitives from the tool offered to the faults
  Rng ack_rng_;
  unsigned acks_sent_ = 0;  // acknowledgements offered to the faults
  bool connected_ = false;
  unsigned sent_ = 0;  // packets offered to the line faults
  Clock::time_point tx_free_{};
  Clock::time_point rx_free_{};
};

/// A short description of a packet's DATA for transcripts and logs.
std::string Describe(const Bytes& data, bool from_tool);
/// The transcript copy of a packet with secrets (call-home password
/// bodies) replaced by '*'; returns true when something was hidden.
bool Redact(Bytes* wire);

}  // namespace q470sim

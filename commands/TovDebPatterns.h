// The four shapes every command of family 18 takes. Each pattern class owns
// its algorithm; a command class only gives its row (and, where its table
// row says more, overrides one hook):
//   M  CTovDebMessageTask  one message out, its primitive, then (unless the
//                          row is ack only) the reply messages;
//   D  CTovDebCommandTask  one debug command, its primitive, then nothing,
//                          one data packet or (S) a data stream;
//   W  CTovDebChunkTask    a buffer in chunks, one Single child per chunk,
//                          optionally the Complete packet afterwards.
// All run on the session's task processor thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/TovDebCmd.h"
#include "commands/TovDebTaskList.h"

namespace tovdeb {

/// A node or task byte of a request: base, plus input byte inOffset when it
/// is not negative (0x31 + in[14], 0x20 + in[15] ...).
struct Addr {
  uint8_t base = 0;
  int16_t inOffset = -1;
};
constexpr Addr Fixed(uint8_t value) { return Addr{value, -1}; }
constexpr Addr FromIn(int16_t offset, uint8_t base = 0) { return Addr{base, offset}; }

/// How a message command ends: ack only, or its reply read with
/// ReceiveMessageAuto or ReceiveMessageAuto2.
enum class Reply : uint8_t { kAck, kReply, kReply2 };

/// Copies len bytes from one offset to another (len 0 = unused).
struct Copy {
  uint8_t from = 0;
  uint8_t to = 0;
  uint8_t len = 0;
};

/// The row of a message command, as its table gives it.
struct MessageRow {
  uint16_t inSize = kHeaderSize;  ///< the input record's size
  uint16_t outSize = kHeaderSize; ///< the output record's size
  Addr node;                      ///< DestNode
  Addr task;                      ///< DestTask
  uint8_t src = 0;                ///< SrcTask
  uint16_t command = 0;
  Reply reply = Reply::kReply;
  int16_t replyCommand = -1;      ///< Command the reply must carry (else kDebBadMessageType)
  uint8_t fixedLen = 0;           ///< Body 0 .. fixedLen-1 = fixed
  uint8_t fixed[12] = {};
  Copy toBody[2] = {};            ///< input bytes -> Body
  Copy toOut[3] = {};             ///< first reply's Body -> output
  uint8_t wholeReplyAt = 0;       ///< output offset of the first reply's 32 bytes, 0 = none
  bool checkSrcNode = false;      ///< the reply's SrcNode must be the node asked (else kDebInvalidData)
};

/// Library-level setting read: node 0xFD, task 0x44, src 4; out 14 = Body 0.
constexpr MessageRow LibGet(uint16_t command, int16_t replyCommand = -1) {
  MessageRow r;
  r.outSize = 15;
  r.node = Fixed(0xFD);
  r.task = Fixed(0x44);
  r.src = 4;
  r.command = command;
  r.replyCommand = replyCommand;
  r.toOut[0] = Copy{0, 14, 1};
  return r;
}
/// Library-level setting write: in[14] in Body 0, ack only.
constexpr MessageRow LibSet(uint16_t command) {
  MessageRow r;
  r.inSize = 15;
  r.node = Fixed(0xFD);
  r.task = Fixed(0x44);
  r.src = 4;
  r.command = command;
  r.reply = Reply::kAck;
  r.toBody[0] = Copy{14, 0, 1};
  return r;
}

}  // namespace tovdeb

/// Pattern M. Perform: check the input, build the request from the row (and
/// Build), send it (primitive 0x00 required), then unless ack only receive the
/// reply (DataResponse 0x00 required), check its Command and SrcNode, and let
/// Parse copy the row's bytes into the output.
class CTovDebMessageTask : public CTovDebCmd {
 public:
  CTovDebMessageTask(CTovCtrlSession* session, const uint8_t* record, size_t length,
                     const Identity& id, const tovdeb::MessageRow& row);

 protected:
  size_t RequiredInputSize() const override { return row_.inSize; }
  bool Perform() override;
  /// Argument checks before anything is sent (record with TOV_FAIL).
  virtual bool CheckInput() { return true; }
  /// Adds what the row cannot say to the request.
  virtual void Build(tovdeb::Message&) {}
  /// Takes the reply apart; the base applies the row's copies.
  virtual bool Parse(const std::vector<tovdeb::Message>& replies);

  /// The request of the row for this input (node, task, src, command, the
  /// fixed and copied Body bytes).
  tovdeb::Message Request() const;
  /// Sends m and, for kReply/kReply2, receives the reply into *replies.
  bool Exchange(const tovdeb::Message& m, tovdeb::Reply reply,
                std::vector<tovdeb::Message>* replies);
  /// The request's node as the row computes it.
  uint8_t Node() const;
  /// Joins the replies' Body bytes (LengthCode bytes each, 20 for 0) up to max.
  static std::vector<uint8_t> JoinBodies(const std::vector<tovdeb::Message>& replies, size_t max);
  /// Stores a reply message (host order) at output offset at.
  void PutMessage(size_t at, const tovdeb::Message& m) {
    std::copy(m.b, m.b + tovdeb::kMessageSize, Out() + at);
  }

  tovdeb::MessageRow row_;
};

/// Defines the constructor of a pattern-M command class with its kRow.
#define TOV_DEB_MESSAGE_CTOR(Name)                                          \
  CTovDebTask_##Name(CTovCtrlSession* s, const uint8_t* r, size_t n)        \
      : CTovDebMessageTask(s, r, n, TOV_DEB_IDENTITY(Name), kRow) {}

/// Defines a whole pattern-M command class whose row says everything, and
/// its creator. The row goes in parentheses.
#define TOV_DEB_ROW_TASK(Name, row)                                             \
  class CTovDebTask_##Name final : public CTovDebMessageTask {                  \
   public:                                                                      \
    CTovDebTask_##Name(CTovCtrlSession* s, const uint8_t* r, size_t n)          \
        : CTovDebMessageTask(s, r, n, TOV_DEB_IDENTITY(Name), row) {}       \
  };                                                                            \
  TOV_DEB_DEFINE_CREATOR(Name)

/// Patterns D and S. Perform: check, send Data() with SendDebugCommandAuto
/// (primitive 0x00 required), then receive as the kind says and Parse.
class CTovDebCommandTask : public CTovDebCmd {
 public:
  enum class Kind { kPrimitive, kData, kStream };
  CTovDebCommandTask(CTovCtrlSession* session, const uint8_t* record, size_t length,
                     const Identity& id, Kind kind, size_t inSize, size_t outSize);

 protected:
  size_t RequiredInputSize() const override { return inSize_; }
  bool Perform() override;
  virtual bool CheckInput() { return true; }
  /// The DATA bytes of the command (LEN is their count).
  virtual std::vector<uint8_t> Data() = 0;
  /// Takes the data (packet or stream) apart.
  virtual bool Parse(const std::vector<uint8_t>&) { return true; }

  Kind kind_;
  size_t inSize_;
};

/// Pattern W. A parent that sends a buffer in chunks through one child per
/// chunk. Reused by the downloads of logs, firmware, drive code and NVRAM.
class CTovDebChunkTask : public CTovDebCmd {
 public:
  using CTovDebCmd::CTovDebCmd;

 protected:
  /// The input of the Single child for one chunk (offset from the start).
  virtual std::vector<uint8_t> MakeChunk(size_t offset, const uint8_t* bytes, size_t n) = 0;
  /// Sends size bytes in chunks of at most chunk bytes. Each child must end
  /// with result 0 and CmdPresponse 0x00 (else kDebNoAck); its CmdPresponse
  /// is copied to byte 12 of the output and of the progress record. After
  /// every chunk the bytes sent go to the progress record (offset 18, when
  /// it has one) and, when cancelable, ReportProgress runs: a cancel sends
  /// PRIM_ABORT and ends with kTaskCanceled.
  bool SendChunks(const uint8_t* data, size_t size, size_t chunk, bool cancelable);
  /// Starts the progress record of a transfer: 14 = total, 18 = bytes sent.
  void StartProgress(uint32_t total);
  /// Sends the Complete packet; primitive 0x00 required (else kDebNoAck).
  bool SendCompletePacket();
  /// Runs a child that must end with result 0 and CmdPresponse 0x00
  /// (else kDebNoAck).
  bool RunAcked(const std::vector<uint8_t>& input);
  /// Runs an upload: stream sends the chunks, the Complete packet and what
  /// follows them. When it ends in anything but success once its first
  /// packet went out, the library's side is ended with PRIM_ABORT, as a
  /// cancel does (once: not again after a cancel or an answer that already
  /// was PRIM_ABORT), so that nothing the library took stays pending to be
  /// joined by the next upload.
  bool Upload(const std::function<bool()>& stream);

 private:
  bool uploadOpen_ = false;  ///< a chunk or the Complete packet has gone out
  bool abortSent_ = false;
};

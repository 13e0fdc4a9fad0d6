// The message layer: sending commands, primitives and messages, receiving
// primitives, responses, data, raw packets, messages and streams, with the
// time-out recovery of long transfers. Every command task reaches the library
// through these tasks, run as its children.
#include <algorithm>
#include <new>

#include "platform/Errors.h"
#include "framework/TovDebPort.h"
#include "commands/TovDebCmd.h"
#include "commands/TovDebTaskList.h"
#include "formats/NvramLayout.h"

using namespace tovdeb;

namespace {

/// Input of SendDebugCommand: the packet image STX, BCC, LEN, DATA.
std::vector<uint8_t> PacketImageInput(const uint8_t* data, size_t len) {
  std::vector<uint8_t> in = NewInput(kIdSendDebugCommand, kHeaderSize + 3 + len);
  in[14] = 0x02;
  in[15] = PacketBcc(data, len);
  in[16] = static_cast<uint8_t>(len);
  std::copy(data, data + len, in.begin() + 17);
  return in;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending

class CTovDebTask_SendDebugCommand final : public CTovDebCmd {
 public:
  CTovDebTask_SendDebugCommand(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SendDebugCommand), 14) {}

 private:
  size_t RequiredInputSize() const override { return 17 + static_cast<size_t>(InByte(16)); }
  bool Perform() override {
    // The record holds STX, BCC, LEN, DATA; the wire wants STX, LEN, DATA, BCC.
    const uint8_t* in = In();
    const size_t len = in[16];
    uint8_t wire[258];
    wire[0] = in[14];
    wire[1] = in[16];
    std::copy(in + 17, in + 17 + len, wire + 2);
    wire[len + 2] = in[15];
    const TovResult r = PortSend(wire);
    // A line that has gone away says so; any other refusal is a failed send.
    if (r == tov::kPortLost) return TOV_FAIL_BODY(r);
    if (r != 0) return TOV_FAIL_BODY(tov::kDebSendFailed);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SendDebugCommand)

class CTovDebTask_SendPrimitive final : public CTovDebCmd {
 public:
  CTovDebTask_SendPrimitive(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SendPrimitive), 14) {}

 private:
  size_t RequiredInputSize() const override { return 15; }
  bool Perform() override {
    const uint8_t data[2] = {0xFF, In()[14]};
    ChildResult c;
    return RunChildOk(PacketImageInput(data, 2), c);
  }
};
TOV_DEB_DEFINE_CREATOR(SendPrimitive)

/// SendDebugCommandAuto and SendDebugCommandResp: send, then read the
/// primitive (or response) into CmdPresponse without judging it.
class CTovDebSendCommandTask : public CTovDebCmd {
 public:
  CTovDebSendCommandTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                         uint16_t receiverId)
      : CTovDebCmd(s, r, n, id, 14), receiverId_(receiverId) {}

 private:
  size_t RequiredInputSize() const override { return 15 + static_cast<size_t>(InByte(14)); }
  bool Perform() override {
    PrepareCommand();
    ChildResult c;
    if (!RunChildOk(PacketImageInput(In() + 15, In()[14]), c)) return false;
    ChildResult p;
    if (!RunChildOk(NewInput(receiverId_, kHeaderSize), p)) return false;
    SetCmdResponse(p.Byte(14));
    return true;
  }
  uint16_t receiverId_;
};

class CTovDebTask_SendDebugCommandAuto final : public CTovDebSendCommandTask {
 public:
  CTovDebTask_SendDebugCommandAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSendCommandTask(s, r, n,
                               TOV_DEB_IDENTITY(SendDebugCommandAuto),
                               kIdReceivePrimitive) {}
};
TOV_DEB_DEFINE_CREATOR(SendDebugCommandAuto)

class CTovDebTask_SendDebugCommandResp final : public CTovDebSendCommandTask {
 public:
  CTovDebTask_SendDebugCommandResp(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSendCommandTask(s, r, n,
                               TOV_DEB_IDENTITY(SendDebugCommandResp),
                               kIdReceiveResponse) {}
};
TOV_DEB_DEFINE_CREATOR(SendDebugCommandResp)

/// DebSendMessage and DebSendMessageAuto: the message goes out in wire order
/// inside a debug command with opcode 0x10.
class CTovDebSendMessageTask : public CTovDebCmd {
 public:
  CTovDebSendMessageTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                         bool awaitPrimitive)
      : CTovDebCmd(s, r, n, id, 14), await_(awaitPrimitive) {}

 private:
  size_t RequiredInputSize() const override { return kHeaderSize + kMessageSize; }
  bool Perform() override {
    uint8_t m[kMessageSize];
    std::copy(In() + kHeaderSize, In() + kHeaderSize + kMessageSize, m);
    uint16_t word = Le16(m + kMsgWord);
    if (word < 0x0800) word = static_cast<uint16_t>(0xA000 | (word & 0x07FF));
    PutLe16(m + kMsgWord, word);
    const size_t l = word >> 11;
    // A LengthCode above 20 would send bytes from beyond the message.
    if (l > kMsgBodySize) return TOV_FAIL(tov::kDebInvalidInput);
    SwapMessageOrder(m);
    std::vector<uint8_t> data(l + 14);
    data[0] = OP_MESSAGE;
    data[1] = 0x00;
    std::copy(m, m + l + 12, data.begin() + 2);
    if (!await_) {
      PrepareCommand();
      ChildResult c;
      return RunChildOk(PacketImageInput(data.data(), data.size()), c);
    }
    return SendCommandRaw(data, false);
  }
  bool await_;
};

class CTovDebTask_DebSendMessage final : public CTovDebSendMessageTask {
 public:
  CTovDebTask_DebSendMessage(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSendMessageTask(s, r, n, TOV_DEB_IDENTITY(DebSendMessage),
                               false) {}
};
TOV_DEB_DEFINE_CREATOR(DebSendMessage)

class CTovDebTask_DebSendMessageAuto final : public CTovDebSendMessageTask {
 public:
  CTovDebTask_DebSendMessageAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSendMessageTask(s, r, n,
                               TOV_DEB_IDENTITY(DebSendMessageAuto), true) {}
};
TOV_DEB_DEFINE_CREATOR(DebSendMessageAuto)

class CTovDebTask_SendComplete final : public CTovDebCmd {
 public:
  CTovDebTask_SendComplete(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SendComplete), 14) {}

 private:
  bool Perform() override {
    PrepareCommand();
    const uint8_t data[2] = {OP_COMPLETE, 0x00};
    ChildResult c;
    return RunChildOk(PacketImageInput(data, 2), c);
  }
};
TOV_DEB_DEFINE_CREATOR(SendComplete)

class CTovDebTask_SendCompleteAuto final : public CTovDebCmd {
 public:
  CTovDebTask_SendCompleteAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SendCompleteAuto), 14) {}

 private:
  bool Perform() override { return SendCommandRaw({OP_COMPLETE, 0x00}, false); }
};
TOV_DEB_DEFINE_CREATOR(SendCompleteAuto)

// ---------------------------------------------------------------------------
// Receiving

class CTovDebTask_ReceiveDebugCommand final : public CTovDebCmd {
 public:
  CTovDebTask_ReceiveDebugCommand(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReceiveDebugCommand), 18) {}

 private:
  size_t RequiredInputSize() const override { return 18; }
  bool Perform() override {
    std::vector<uint8_t> wire;
    bool valid = false;
    const bool ack = AwaitsUploadAck();
    const TovResult r = PortReceive(InLe32(14), wire, valid, ack);
    if (r != 0) return TOV_FAIL_BODY(r);
    if (!valid && ack) TakeAckBehindDamage(wire, valid);
    const size_t len = wire[1];
    if (!NewOutput(std::max<size_t>(18, 17 + len))) return false;
    uint8_t* out = Out();
    out[14] = wire[0];
    out[15] = wire[len + 2];
    out[16] = wire[1];
    std::copy(wire.begin() + 2, wire.begin() + 2 + static_cast<long>(len), out + 17);
    if (!valid) return TOV_FAIL(tov::kDebInvalidPacket);
    return true;
  }

  /// Whether this wait is for the primitive that acknowledges a packet of an
  /// upload (a chunk, its Complete packet or the program command that
  /// follows). A damaged frame there is that acknowledgement, lost: the
  /// library never sends a primitive again, and sending the packet again
  /// could store a chunk twice. So the upload fails at once on it rather
  /// than after the whole time-out (and is then aborted).
  bool AwaitsUploadAck() const {
    const CTovTask* parent = GetParent();
    if (parent == nullptr || parent->GetTaskID() != kIdReceivePrimitive) return false;
    for (const CTovTask* t = parent; t != nullptr; t = t->GetParent()) {
      switch (t->GetTaskID()) {
        case TovDebTaskId::DownloadLibCode:
        case TovDebTaskId::DownloadDriveCode:
        case TovDebTaskId::DownloadShuttleCarCode:
        case TovDebTaskId::WriteNVRAM:
        case TovDebTaskId::WriteNodeCardVPD:
          return true;
        default:
          break;
      }
    }
    return false;
  }

  /// A damaged frame came where the acknowledgement was awaited. Garbage
  /// with an STX in it also looks like one, and then the acknowledgement
  /// itself follows inside or right behind it: once the line is quiet, a
  /// valid packet queued behind the frame is taken as the answer.
  void TakeAckBehindDamage(std::vector<uint8_t>& wire, bool& valid) {
    CTovDebPort* port = GetDebPort();
    if (port == nullptr) return;
    port->WaitForQuietLine(kAckQuietMs + 2 * port->ByteTimeMs(CTovDebPacket::kMaxPacketSize),
                           kAckQuietLimitMs);
    std::unique_ptr<CTovDebPacket> next;
    while (port->WaitForPacket(0, &next, true) == 0) {
      if (next->IsValid()) {
        Detail("A damaged frame came before the acknowledgement; the acknowledgement behind it is taken.");
        wire.assign(next->GetImage(), next->GetImage() + next->GetWireSize());
        valid = true;
        return;
      }
    }
    Detail("The acknowledgement arrived damaged: the upload cannot tell what the library took.");
  }
  /// Quiet line awaited behind a damaged acknowledgement: a pause, then two
  /// packets' time; a line that never goes quiet is given up after the limit.
  static constexpr uint32_t kAckQuietMs = 20;
  static constexpr uint32_t kAckQuietLimitMs = 1000;
};
TOV_DEB_DEFINE_CREATOR(ReceiveDebugCommand)

/// ReceivePrimitive and ReceiveResponse.
class CTovDebReceivePrimitiveTask : public CTovDebCmd {
 public:
  CTovDebReceivePrimitiveTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                              bool response)
      : CTovDebCmd(s, r, n, id, 15), response_(response) {}

 private:
  bool Perform() override {
    std::vector<uint8_t> in = NewInput(kIdReceiveDebugCommand, 18);
    PutLe32(in.data() + 14, GetCommandTimeout());
    ChildResult c;
    if (!RunChildOk(in, c)) {
      if (c.body == plat::kErrTimeout) NoteReplyOverdue();
      return false;
    }
    // The child's output: 14 STX, 15 BCC, 16 LEN, 17 DATA.
    if (c.Byte(16) != 2) return TOV_FAIL(tov::kDebBadDataLength);
    const uint8_t d0 = c.Byte(17);
    const uint8_t d1 = c.Byte(18);
    if (d0 == 0xFF && IsLibraryPrimitive(d1)) {
      Out()[14] = d1;
      return true;
    }
    if (response_ && d0 == OP_COMMAND_ERROR && d1 == 0x00) {
      Out()[14] = RESP_COMMAND_ERROR;
      return true;
    }
    return TOV_FAIL(tov::kDebBadOpCode);
  }
  bool response_;
};

class CTovDebTask_ReceivePrimitive final : public CTovDebReceivePrimitiveTask {
 public:
  CTovDebTask_ReceivePrimitive(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebReceivePrimitiveTask(
            s, r, n, TOV_DEB_IDENTITY(ReceivePrimitive), false) {}
};
TOV_DEB_DEFINE_CREATOR(ReceivePrimitive)

class CTovDebTask_ReceiveResponse final : public CTovDebReceivePrimitiveTask {
 public:
  CTovDebTask_ReceiveResponse(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebReceivePrimitiveTask(s, r, n,
                                    TOV_DEB_IDENTITY(ReceiveResponse), true) {}
};
TOV_DEB_DEFINE_CREATOR(ReceiveResponse)

class CTovDebTask_ReceiveData final : public CTovDebCmd {
 public:
  CTovDebTask_ReceiveData(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReceiveData), 16) {}

 private:
  bool Perform() override {
    std::vector<uint8_t> wire;
    bool valid = false;
    // Frames with a wrong BCC matter only to the receiver that answers them
    // with a resend request; for everyone else they are garbage on the line.
    const bool invalidFrames =
        GetParent() != nullptr && GetParent()->GetTaskID() == kIdReceiveDataAuto2;
    const TovResult r = PortReceive(GetResponseTimeout(), wire, valid, invalidFrames);
    if (r != 0) return TOV_FAIL_BODY(r);
    if (!valid) return TOV_FAIL(tov::kDebInvalidPacket);
    const size_t len = wire[1];
    const uint8_t* d = wire.data() + 2;
    if (len < 2) return TOV_FAIL(tov::kDebBadOpCode);
    if (d[0] == OP_DATA && d[1] == 0x00) {
      const size_t n = len - 2;
      if (!NewOutput(std::max<size_t>(16, 15 + n))) return false;
      Out()[14] = static_cast<uint8_t>(n);
      std::copy(d + 2, d + len, Out() + 15);
      return true;
    }
    if (d[0] == OP_COMPLETE && d[1] == 0x00) return TOV_FAIL(tov::kDebComplete);
    if (d[0] == OP_COMMAND_ERROR && d[1] == 0x00) return TOV_FAIL(tov::kDebCommandError);
    if (d[0] == OP_SCSI_STATUS && d[1] == 0x00) return TOV_FAIL(tov::kDebScsiGood);
    if (d[0] == OP_SCSI_STATUS && d[1] == 0x01) return TOV_FAIL(tov::kDebScsiError);
    // A primitive where data was awaited: its code goes to output byte 15
    // (n stays 0), for a receiver that acts on the library's resend request.
    if (len == 2 && d[0] == 0xFF) Out()[15] = d[1];
    return TOV_FAIL(tov::kDebBadOpCode);
  }
};
TOV_DEB_DEFINE_CREATOR(ReceiveData)

/// Base of the receivers that answer each packet: copies a data receiver's
/// n and bytes (output 14, 15...) into the own output.
class CTovDebAnsweringTask : public CTovDebCmd {
 public:
  using CTovDebCmd::CTovDebCmd;

 protected:
  bool CopyData(const ChildResult& c) {
    const size_t n = c.Byte(14);
    if (n == 0 || c.out.size() < 15 + n) return true;
    if (!NewOutput(std::max<size_t>(16, 15 + n))) return false;
    Out()[14] = static_cast<uint8_t>(n);
    std::copy(c.out.begin() + 15, c.out.begin() + 15 + static_cast<long>(n), Out() + 15);
    return true;
  }
  /// Sends the answer; DataResponse holds it once it went out. Every answer
  /// ends a run of bridged time-outs.
  void Answer(uint8_t code) {
    if (CTovDebPort* port = GetDebPort()) port->SetTimeoutRecoveries(0);
    std::vector<uint8_t> in = NewInput(kIdSendPrimitive, 15);
    in[14] = code;
    std::unique_ptr<CTovTask> child;
    if (RunChildTask(in, &child) == 0 && child != nullptr && child->GetOutputSize() >= 12 &&
        TovRecStatus(child->GetOutput()) == 0) {
      SetDataResponse(code);
    }
  }
};

class CTovDebTask_ReceiveDataAuto final : public CTovDebAnsweringTask {
 public:
  CTovDebTask_ReceiveDataAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebAnsweringTask(s, r, n, TOV_DEB_IDENTITY(ReceiveDataAuto), 16) {}

 private:
  bool Perform() override {
    ChildResult c;
    if (!RunChild(NewInput(kIdReceiveData, kHeaderSize), c)) {
      // A failed wait (time-out, cancel) is answered with an abort.
      if (c.body == plat::kErrTimeout) NoteReplyOverdue();
      if (c.body != 0) Answer(PRIM_ABORT);
      return false;
    }
    Answer(PRIM_ACK);
    if (!CopyData(c)) return false;
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReceiveDataAuto)

class CTovDebTask_ReceiveDataAuto2 final : public CTovDebAnsweringTask {
 public:
  CTovDebTask_ReceiveDataAuto2(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebAnsweringTask(s, r, n, TOV_DEB_IDENTITY(ReceiveDataAuto2), 16) {
  }

 private:
  size_t RequiredInputSize() const override { return 18; }
  bool Perform() override {
    CTovDebPort* const port = GetDebPort();
    const uint8_t counter = port != nullptr ? port->GetTimeoutRecoveries() : 0;
    ChildResult c;
    uint8_t answer = PRIM_ACK;
    if (!RunChild(NewInput(kIdReceiveData, kHeaderSize), c)) {
      if (c.body == 0) return false;  // no child: nothing to answer
      if (c.body == 1460 && InLe32(14) == 1 && counter < kTimeoutRecoveryLimit) {
        // Answer nothing: the library sends the packet again.
        if (port != nullptr) port->SetTimeoutRecoveries(counter + 1);
        ClearFailure();
        SetDataResponse(PRIM_RESEND);
        Detail(TovFormat("Timeout occurred Recovery proccess activated %d of %d. retries",
                         counter + 1, kTimeoutRecoveryLimit));
        return TOV_FAIL(tov::kDebTimeoutRecovery);
      }
      if (c.body == plat::kErrTimeout) NoteReplyOverdue();
      answer = PRIM_ABORT;  // the body failure stays recorded
    } else if (c.status == tov::kDebBadOpCode && c.Byte(15) == PRIM_RESEND) {
      // The library could not read the tool's last answer and asks for it
      // again. Nothing was received: the stream goes on as after a bridged
      // time-out.
      const uint8_t last = port != nullptr ? port->GetLastPrimitiveSent() : RESP_NONE;
      if (last != RESP_NONE) {
        Detail(TovFormat("The library asked for the last answer again: 0x%02x sent again.", last));
        Answer(last);
        return TOV_FAIL(tov::kDebTimeoutRecovery);
      }
      TOV_FAIL(c.status);
    } else {
      const bool status = c.status == tov::kDebComplete || c.status == tov::kDebScsiGood ||
                          c.status == tov::kDebScsiError;
      if (!status && !CopyData(c)) return false;
      if (c.status == tov::kDebInvalidPacket) answer = PRIM_RESEND;
      if (c.status != 0) TOV_FAIL(c.status);
    }
    if (port != nullptr) port->SetTimeoutRecoveries(0);
    if (answer == PRIM_RESEND) {
      // What is still on its way (the rest of a garbled packet, or the packet
      // that followed a stray STX) arrives first; the resend request then
      // makes every packet begun before it stale, so that the library's answer
      // to the request is the only copy taken.
      if (CTovDebPort* port = GetDebPort()) {
        port->WaitForQuietLine(kResendQuietMs + 2 * port->ByteTimeMs(CTovDebPacket::kMaxPacketSize),
                               kResendQuietLimitMs);
      }
      ChildResult clear;
      if (!RunChildOk(NewInput(kIdClearReceiveBuffer, kHeaderSize), clear)) return false;
    }
    Answer(answer);
    return Status() == 0;
  }
  /// Quiet line before a resend request: a pause, then two packets' time.
  static constexpr uint32_t kResendQuietMs = 20;
  /// A line that never goes quiet gets its resend request after this long.
  static constexpr uint32_t kResendQuietLimitMs = 1000;
};
TOV_DEB_DEFINE_CREATOR(ReceiveDataAuto2)

class CTovDebTask_ReceivePacketAuto final : public CTovDebAnsweringTask {
 public:
  CTovDebTask_ReceivePacketAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebAnsweringTask(s, r, n, TOV_DEB_IDENTITY(ReceivePacketAuto),
                             16) {}

 private:
  bool Perform() override {
    std::vector<uint8_t> in = NewInput(kIdReceiveDebugCommand, 18);
    PutLe32(in.data() + 14, GetResponseTimeout());
    ChildResult c;
    if (!RunChild(in, c)) {
      if (c.body == plat::kErrTimeout) NoteReplyOverdue();
      if (c.body != 0) Answer(PRIM_ABORT);
      return false;
    }
    Answer(PRIM_ACK);
    const size_t len = c.Byte(16);
    if (len > 0 && c.out.size() >= 17 + len) {
      if (!NewOutput(std::max<size_t>(16, 15 + len))) return false;
      Out()[14] = static_cast<uint8_t>(len);
      std::copy(c.out.begin() + 17, c.out.begin() + 17 + static_cast<long>(len), Out() + 15);
    }
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReceivePacketAuto)

class CTovDebTask_ReceiveMessage final : public CTovDebCmd {
 public:
  CTovDebTask_ReceiveMessage(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReceiveMessage), 46) {}

 private:
  bool Perform() override {
    ChildResult c;
    if (!RunChildOk(NewInput(kIdReceiveData, kHeaderSize), c)) return false;
    const size_t n = c.Byte(14);
    if (n > kMessageSize) return TOV_FAIL(tov::kDebBadDataLength);
    std::copy(c.out.begin() + 15, c.out.begin() + 15 + static_cast<long>(n), Out() + 14);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReceiveMessage)

/// ReceiveMessageAuto and ReceiveMessageAuto2: every message of one reply,
/// until a Continuation of 0 or 4.
class CTovDebReceiveMessagesTask : public CTovDebCmd {
 public:
  CTovDebReceiveMessagesTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                             bool auto2)
      : CTovDebCmd(s, r, n, id, 50), auto2_(auto2) {}

 private:
  bool Perform() override {
    std::vector<uint8_t> messages;
    const bool ok = Collect(messages);
    const size_t m = messages.size() / kMessageSize;
    if (m > 0 && !NewOutput(std::max<size_t>(50, 18 + messages.size()))) return false;
    PutLe32(Out() + 14, static_cast<uint32_t>(m));
    std::copy(messages.begin(), messages.end(), Out() + 18);
    return ok;
  }
  bool Collect(std::vector<uint8_t>& messages) {
    for (;;) {
      std::vector<uint8_t> in = auto2_ ? NewInput(kIdReceiveDataAuto2, 18)  // recovery off
                                       : NewInput(kIdReceiveDataAuto, kHeaderSize);
      ChildResult c;
      const bool ran = RunChild(in, c);
      if (!c.out.empty()) SetDataResponse(c.DataResp());
      if (!ran) return false;
      if (c.status != 0) return TOV_FAIL(c.status);
      const size_t n = c.Byte(14);
      if (n > kMessageSize) return TOV_FAIL(tov::kDebBadDataLength);
      const size_t at = messages.size();
      try {
        messages.resize(at + kMessageSize, 0);
      } catch (const std::bad_alloc&) {
        return TOV_FAIL(tov::kDebMallocFailed);
      }
      std::copy(c.out.begin() + 15, c.out.begin() + 15 + static_cast<long>(n),
                messages.begin() + static_cast<long>(at));
      SwapMessageOrder(messages.data() + at);
      if (IsLastMessage(messages[at + kMsgContinuation])) return true;
      if (ReportProgress() == 1) {
        SendReplyPrimitive(PRIM_ABORT);
        SetDataResponse(PRIM_ABORT);
        return TOV_FAIL(tov::kTaskCanceled);
      }
    }
  }
  bool auto2_;
};

class CTovDebTask_ReceiveMessageAuto final : public CTovDebReceiveMessagesTask {
 public:
  CTovDebTask_ReceiveMessageAuto(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebReceiveMessagesTask(
            s, r, n, TOV_DEB_IDENTITY(ReceiveMessageAuto), false) {}
};
TOV_DEB_DEFINE_CREATOR(ReceiveMessageAuto)

class CTovDebTask_ReceiveMessageAuto2 final : public CTovDebReceiveMessagesTask {
 public:
  CTovDebTask_ReceiveMessageAuto2(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebReceiveMessagesTask(
            s, r, n, TOV_DEB_IDENTITY(ReceiveMessageAuto2), true) {}
};
TOV_DEB_DEFINE_CREATOR(ReceiveMessageAuto2)

class CTovDebTask_ReceiveDataTillComp final : public CTovDebCmd {
 public:
  CTovDebTask_ReceiveDataTillComp(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReceiveDataTillComp), 21) {
    // While the stream runs, the progress record is the output's first 20
    // bytes: 13 last DataResponse, 14 packet count, 16 byte count.
    progress_.assign(20, 0);
    PutLe16(progress_.data(), kTaskTypeDebug);
    PutLe16(progress_.data() + 2, kIdReceiveDataTillComp);
    progress_[12] = progress_[13] = RESP_NONE;
  }

 private:
  size_t RequiredInputSize() const override { return 18; }
  bool Perform() override {
    std::vector<uint8_t> data;
    uint16_t packets = 0;
    const bool ok = Stream(data, packets);
    // A failed stream still hands over what arrived (callers keep it).
    if ((ok || !data.empty()) &&
        !NewOutput(std::max<size_t>(ok ? 20 : 21, 20 + data.size()))) {
      return false;
    }
    PutLe16(Out() + 14, packets);
    PutLe32(Out() + 16, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), Out() + 20);
    return ok;
  }
  bool Stream(std::vector<uint8_t>& data, uint16_t& packets) {
    size_t used = 0;
    const uint32_t recovery = InLe32(14);
    struct Trim {
      std::vector<uint8_t>& d;
      size_t& n;
      ~Trim() { d.resize(n); }
    } trim{data, used};
    // The last data packet taken: where its bytes lie in data, and when it came.
    size_t lastAt = 0, lastSize = 0;
    uint64_t lastArrival = 0;
    // Packets still to be taken with suspicion after a resend request, a
    // bridged time-out or a repeated answer.
    int unsettled = 0;
    CTovDebPort* port = GetDebPort();
    for (;;) {
      std::vector<uint8_t> in = NewInput(kIdReceiveDataAuto2, 18);
      PutLe32(in.data() + 14, recovery);
      ChildResult c;
      const bool ran = RunChild(in, c);
      if (!c.out.empty()) {
        SetDataResponse(c.DataResp());
        progress_[13] = c.DataResp();
      }
      if (!ran) return false;
      if (c.DataResp() == PRIM_RESEND || c.status == tov::kDebTimeoutRecovery) {
        Detail(TovFormat("Receiving on after a resend request or a bridged time-out (0x%08x).",
                         c.status));
        unsettled = 2;
        continue;
      }
      if (c.DataResp() != PRIM_ACK) return TOV_FAIL(c.status != 0 ? c.status : tov::kDebNoAck);
      if (c.status == tov::kDebComplete) {
        RepeatLastAnswerIfAsked(port);
        return true;
      }
      if (c.status != 0) return TOV_FAIL(c.status);
      const size_t n = c.Byte(14);
      const uint8_t* bytes = c.out.data() + 15;
      const uint64_t arrival = port != nullptr ? port->GetLastTakenArrival() : 0;
      // Packets carry no number: a packet the library sends again because an
      // answer of the tool was lost, garbled or late looks exactly like the
      // next packet of the stream when the two hold the same bytes. Where
      // that can have happened (something went wrong since, or the packet
      // came as late as the library's own resend would), the stream cannot
      // be trusted: it ends rather than keep a block twice.
      if (packets > 0 && n == lastSize &&
          std::equal(bytes, bytes + n, data.begin() + static_cast<long>(lastAt)) &&
          (unsettled > 0 || arrival - std::min(arrival, lastArrival) >= kResendSuspectMs)) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebInvalidData,
                  "A data packet equal to the one before may be its resend; ending the stream.");
        SendReplyPrimitive(PRIM_ABORT);
        SetDataResponse(PRIM_ABORT);
        return TOV_FAIL(tov::kDebInvalidData);
      }
      if (unsettled > 0) --unsettled;
      if (used + n > data.size()) {
        try {
          data.resize(data.size() + 65536);
        } catch (const std::bad_alloc&) {
          return TOV_FAIL(tov::kDebMallocFailed);
        }
      }
      std::copy(bytes, bytes + n, data.begin() + static_cast<long>(used));
      lastAt = used;
      lastSize = n;
      lastArrival = arrival;
      used += n;
      ++packets;
      PutLe16(progress_.data() + 14, packets);
      PutLe32(progress_.data() + 16, static_cast<uint32_t>(used));
      if (ReportProgress() == 1) {
        // The library has already sent its next packet: take it, then abort.
        ChildResult last;
        RunChild(NewInput(kIdReceiveData, kHeaderSize), last);
        ClearFailure();
        SendReplyPrimitive(PRIM_ABORT);
        SetDataResponse(PRIM_ABORT);
        return TOV_FAIL(tov::kTaskCanceled);
      }
    }
  }
  /// The stream is over once the Complete packet is acknowledged, but a
  /// library that could not read that acknowledgement asks for it again at
  /// once: meet that here rather than let the request meet the next command.
  void RepeatLastAnswerIfAsked(CTovDebPort* port) {
    if (port == nullptr) return;
    const uint32_t quiet = 20 + 2 * port->ByteTimeMs(CTovDebPacket::kMaxPacketSize);
    for (int asked = 0; asked < 5; ++asked) {
      // Nothing more is expected: the wait is not traced as a failure.
      std::unique_ptr<CTovDebPacket> p;
      if (port->WaitForPacket(quiet, &p) != 0) return;
      const uint8_t* d = p->GetData();
      const bool again = p->GetLength() == 2 && d[0] == 0xFF && d[1] == PRIM_RESEND;
      const bool complete = p->GetLength() == 2 && d[0] == OP_COMPLETE && d[1] == 0x00;
      if (!again && !complete) return;
      Detail("The library asked again for the answer to its Complete packet.");
      SendReplyPrimitive(PRIM_ACK);
    }
  }
  /// The library sends a packet again when no answer came within its own
  /// time-out (about 2 s); a packet this much later than the one before may
  /// be such a resend.
  static constexpr uint64_t kResendSuspectMs = 1000;
};
TOV_DEB_DEFINE_CREATOR(ReceiveDataTillComp)

class CTovDebTask_ClearReceiveBuffer final : public CTovDebCmd {
 public:
  CTovDebTask_ClearReceiveBuffer(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ClearReceiveBuffer), 14) {}

 private:
  bool Perform() override {
    PortClearReceiveBuffer();
    Detail("Clear receive buffer.");
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ClearReceiveBuffer)

// ---------------------------------------------------------------------------
// Connection and time-outs

class CTovDebTask_CheckConnection final : public CTovDebCmd {
 public:
  CTovDebTask_CheckConnection(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(CheckConnection), 18) {}

 private:
  bool Perform() override {
    // The first byte of node 0's NVRAM: any answer shows the library is there.
    ChildResult c;
    if (!RunChild(ReadMemoryInput(0, q470::nvram::kNodeMemoryBase, 1), c)) return false;
    TakePrimitives(c);
    if (c.status != 0) return TOV_FAIL(c.status);
    if (c.Byte(14) != 1) return TOV_FAIL(tov::kDebBadDataLength);
    PutLe32(Out() + 14, 1);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(CheckConnection)

class CTovDebTask_GetDefaultCommandTimeout final : public CTovDebCmd {
 public:
  CTovDebTask_GetDefaultCommandTimeout(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n,
                   TOV_DEB_IDENTITY(GetDefaultCommandTimeout), 18) {}

 private:
  bool Perform() override {
    PutLe32(Out() + 14, GetCommandTimeout());
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetDefaultCommandTimeout)

class CTovDebTask_SetCommandTimeout final : public CTovDebCmd {
 public:
  CTovDebTask_SetCommandTimeout(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SetCommandTimeout), 14) {}

 private:
  size_t RequiredInputSize() const override { return 18; }
  bool Perform() override {
    SetCommandTimeoutValue(InLe32(14));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SetCommandTimeout)

// ---------------------------------------------------------------------------
// Demonstration tasks: the factory knows them, nothing in the program
// creates them. sample1 runs child1 as its child; child1 does nothing.

class CTovDebTask_child1 final : public CTovDebCmd {
 public:
  CTovDebTask_child1(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(child1), 14) {}

 private:
  bool Perform() override { return true; }
};
TOV_DEB_DEFINE_CREATOR(child1)

class CTovDebTask_sample1 final : public CTovDebCmd {
 public:
  CTovDebTask_sample1(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(sample1), 14) {}

 private:
  bool Perform() override {
    ChildResult c;
    return RunChildOk(NewInput(1303, kHeaderSize), c);
  }
};
TOV_DEB_DEFINE_CREATOR(sample1)

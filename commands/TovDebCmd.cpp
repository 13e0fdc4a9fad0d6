#include "commands/TovDebCmd.h"

#include <algorithm>
#include <new>

#include "platform/Sync.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"
#include "framework/TovSession.h"

using namespace tovdeb;

namespace tovdeb {

std::vector<uint8_t> NewInput(uint16_t taskId, size_t size) {
  return TovMakeDebInput(taskId, size > kHeaderSize ? size - kHeaderSize : 0);
}

}  // namespace tovdeb

// ---------------------------------------------------------------------------
// Dumps kept out of the trace while a task with a secret lives: one hold on
// the logger, which counts the holds of every task at once.

struct CTovDebCmd::DumpGuard {
  explicit DumpGuard(CTovLogger* logger) : logger_(dynamic_cast<CTovCtrlLogger*>(logger)) {
    if (logger_ != nullptr) logger_->HoldDumps();
  }
  ~DumpGuard() {
    if (logger_ != nullptr) logger_->ReleaseDumps();
  }
  DumpGuard(const DumpGuard&) = delete;
  DumpGuard& operator=(const DumpGuard&) = delete;
  CTovCtrlLogger* logger_;
};

// ---------------------------------------------------------------------------

CTovDebCmd::CTovDebCmd(CTovCtrlSession* session, const uint8_t* record, size_t length,
                       const Identity& id, size_t outSize)
    : CTovDebTask(session, record, length),
      minimalOutput_(std::max(outSize, kHeaderSize)),
      id_(id) {
  AllocOutput(minimalOutput_);
}

CTovDebCmd::~CTovDebCmd() = default;

void CTovDebCmd::KeepDumpsOut() {
  if (!dumpGuard_) dumpGuard_ = std::make_unique<DumpGuard>(GetLogger());
}

TovResult CTovDebCmd::Execute() {
  if (GetOutputSize() < kHeaderSize && AllocOutput(minimalOutput_) == nullptr) {
    return tov::kDebNoOutput;
  }
  if (InSize() < RequiredInputSize()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebInvalidInput,
              TovFormat("Input record has %zu bytes, %zu needed.", InSize(), RequiredInputSize()));
    SetStatus(tov::kDebInvalidInput);
    return 0;
  }
  status_ = body_ = 0;
  Perform();
  SetStatus(status_);
  return body_;
}

size_t CTovDebCmd::GetProgressSize() const {
  return progress_.empty() ? GetOutputSize() : progress_.size();
}

const uint8_t* CTovDebCmd::GetProgress() const {
  return progress_.empty() ? GetOutput() : progress_.data();
}

bool CTovDebCmd::Fail(TovResult code, int line, const char* file) {
  Trace(kTovChannelFlow, kTovLevelError, line, file, "Debug task failed.", code, nullptr, 0);
  status_ = code;
  return false;
}

bool CTovDebCmd::FailBody(TovResult code, int line, const char* file) {
  Fail(code, line, file);
  body_ = code;
  return false;
}

bool CTovDebCmd::NewOutput(size_t n) {
  const uint8_t cmd = GetOutputSize() > 12 ? Out()[12] : RESP_NONE;
  const uint8_t data = GetOutputSize() > 13 ? Out()[13] : RESP_NONE;
  if (AllocOutput(std::max(n, kHeaderSize)) == nullptr) return TOV_FAIL(tov::kDebNoOutput);
  Out()[12] = cmd;
  Out()[13] = data;
  return true;
}

void CTovDebCmd::Detail(const std::string& text) {
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, text);
}

// ---------------------------------------------------------------------------
// Children

bool CTovDebCmd::RunChild(const std::vector<uint8_t>& input, ChildResult& child) {
  child = ChildResult{};
  std::unique_ptr<CTovTask> task;
  const TovResult r = RunChildTask(input, &task);
  if (task == nullptr) return TOV_FAIL(tov::kDebChildNotCreated);
  const uint8_t* out = task->GetOutput();
  const size_t size = task->GetOutputSize();
  if (out == nullptr || size < kHeaderSize) return TOV_FAIL(tov::kDebNoChildOutput);
  try {
    child.out.assign(out, out + size);
  } catch (const std::bad_alloc&) {
    return TOV_FAIL(tov::kDebMallocFailed);
  }
  child.body = r;
  child.status = TovRecStatus(out);
  if (r != 0) return TOV_FAIL_BODY(r);
  return true;
}

bool CTovDebCmd::RunChildOk(const std::vector<uint8_t>& input, ChildResult& child) {
  if (!RunChild(input, child)) return false;
  if (child.status != 0) return TOV_FAIL(child.status);
  return true;
}

bool CTovDebCmd::SendCommandRaw(const std::vector<uint8_t>& data, bool response) {
  std::vector<uint8_t> in =
      NewInput(response ? kIdSendDebugCommandResp : kIdSendDebugCommandAuto, 15 + data.size());
  in[14] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), in.begin() + 15);
  ChildResult c;
  if (!RunChild(in, c)) return false;
  SetCmdResponse(c.CmdResp());
  if (c.status != 0) return TOV_FAIL(c.status);
  return true;
}

bool CTovDebCmd::SendCommand(const std::vector<uint8_t>& data) {
  if (!SendCommandRaw(data, false)) return false;
  if (CmdResponse() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  return true;
}

bool CTovDebCmd::SendMessage(const Message& m) {
  std::vector<uint8_t> in = NewInput(kIdDebSendMessageAuto, kHeaderSize + kMessageSize);
  std::copy(m.b, m.b + kMessageSize, in.begin() + kHeaderSize);
  ChildResult c;
  if (!RunChild(in, c)) return false;
  SetCmdResponse(c.CmdResp());
  if (c.status != 0) return TOV_FAIL(c.status);
  if (c.CmdResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  return true;
}

bool CTovDebCmd::ReceiveMessages(std::vector<Message>& replies, bool auto2) {
  replies.clear();
  ChildResult c;
  if (!RunChild(NewInput(auto2 ? kIdReceiveMessageAuto2 : kIdReceiveMessageAuto, kHeaderSize),
                c)) {
    return false;
  }
  SetDataResponse(c.DataResp());
  if (c.status != 0) return TOV_FAIL(c.status);
  if (c.DataResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  const uint32_t m = c.out.size() >= 18 ? Le32(c.out.data() + 14) : 0;
  for (uint32_t i = 0; i < m && 18 + (i + 1) * kMessageSize <= c.out.size(); ++i) {
    Message msg;
    std::copy_n(c.out.begin() + 18 + i * kMessageSize, kMessageSize, msg.b);
    replies.push_back(msg);
  }
  return true;
}

bool CTovDebCmd::ReceiveData(std::vector<uint8_t>& data) {
  return ReceiveOnePacket(kIdReceiveDataAuto, data);
}

bool CTovDebCmd::ReceiveRawPacket(std::vector<uint8_t>& data) {
  return ReceiveOnePacket(kIdReceivePacketAuto, data);
}

bool CTovDebCmd::ReceiveOnePacket(uint16_t id, std::vector<uint8_t>& data) {
  data.clear();
  ChildResult c;
  if (!RunChild(NewInput(id, kHeaderSize), c)) return false;
  SetDataResponse(c.DataResp());
  if (c.status != 0) return TOV_FAIL(c.status);
  if (c.DataResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  const size_t n = c.Byte(14);
  if (c.out.size() >= 15 + n) data.assign(c.out.begin() + 15, c.out.begin() + 15 + n);
  return true;
}

bool CTovDebCmd::ReceiveStream(std::vector<uint8_t>& data, bool recovery, uint16_t* packets) {
  data.clear();
  std::vector<uint8_t> in = NewInput(kIdReceiveDataTillComp, 18);
  PutLe32(in.data() + 14, recovery ? 1 : 0);
  ChildResult c;
  const bool ran = RunChild(in, c);
  if (c.out.size() >= 20) {
    const uint32_t n = Le32(c.out.data() + 16);
    if (packets != nullptr) *packets = Le16(c.out.data() + 14);
    if (c.out.size() >= 20 + static_cast<size_t>(n)) {
      data.assign(c.out.begin() + 20, c.out.begin() + 20 + n);
    }
  }
  if (!ran) return false;
  SetDataResponse(c.DataResp());
  if (c.status != 0) return TOV_FAIL(c.status);
  if (c.DataResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  return true;
}

void CTovDebCmd::SetCommandTimeoutValue(uint32_t ms) {
  SetTimeouts(ms, GetResponseTimeout(), GetLogTimeout());
}

void CTovDebCmd::Delay(uint32_t ms) {
  // Closing a debug session sets its port's cancel event: that ends the
  // pause at once.
  if (CTovDebPort* port = GetDebPort()) {
    port->GetCancelEvent().WaitFor(ms);
    return;
  }
  CTovCtrlSession* s = GetSession();
  while (ms > 0) {
    const uint32_t slice = std::min<uint32_t>(ms, 100);
    plat::Sleep(slice);
    ms -= slice;
    if (s != nullptr && s->IsClosing()) return;
  }
}

// ---------------------------------------------------------------------------
// Port

TovResult CTovDebCmd::PortSend(const uint8_t* wire) {
  CTovDebPacket packet;
  packet.LoadImage(wire);
  return SendPacket(packet);
}

TovResult CTovDebCmd::PortReceive(uint32_t timeoutMs, std::vector<uint8_t>& wire, bool& valid,
                                  bool invalidFrames) {
  std::unique_ptr<CTovDebPacket> packet;
  const TovResult r = ReceivePacket(timeoutMs, &packet, invalidFrames);
  if (r != 0) return r;
  wire.assign(packet->GetImage(), packet->GetImage() + packet->GetWireSize());
  valid = packet->IsValid();
  return 0;
}

void CTovDebCmd::PortClearReceiveBuffer() {
  if (CTovDebPort* port = GetDebPort()) port->ClearReceiveBuffer();
}

namespace {
/// After the last piece of a late answer, how long the line must stay quiet
/// before the next command goes out.
constexpr uint32_t kLateAnswerTailMs = 250;
/// Longest wait for a late answer (the time-outs of long transfers run to
/// minutes; a library that slow is given up).
constexpr uint32_t kLateAnswerLimitMs = 10000;
/// After an abort, how long the line must stay quiet (on top of two packets'
/// time) before the next command goes out: a packet the library had begun
/// before it read the abort comes within it.
constexpr uint32_t kAbortQuietMs = 250;
/// A line that does not settle after an abort gets the command after this long.
constexpr uint32_t kAbortQuietLimitMs = 2000;
}  // namespace

void CTovDebCmd::NoteReplyOverdue() {
  CTovDebPort* port = GetDebPort();
  if (port == nullptr) return;
  port->SetReplyOverdue(port->NowMs());
  port->ClearReceiveBuffer();
}

void CTovDebCmd::PrepareCommand() {
  CTovDebPort* port = GetDebPort();
  if (port == nullptr) return;
  const uint64_t overdue = port->GetReplyOverdue();
  if (overdue != 0) {
    port->SetReplyOverdue(0);
    uint64_t until = overdue + std::min(GetCommandTimeout(), kLateAnswerLimitMs);
    for (;;) {
      const uint64_t now = port->NowMs();
      if (now >= until) break;
      std::unique_ptr<CTovDebPacket> p;
      if (port->WaitForPacket(static_cast<uint32_t>(until - now), &p) != 0) break;
      const CTovRedactedBytes shown(p->GetImage(), p->GetWireSize());
      TOV_TRACE_DUMP(kTovChannelPort, kTovLevelError, 0,
                     "Late answer to an earlier command dropped.", shown.data(), shown.size());
      const uint8_t* d = p->GetData();
      if (p->GetLength() >= 2 && d[0] >= OP_DATA && d[0] <= OP_SCSI_STATUS) {
        // The library waits for an answer to this packet: end its reply.
        SendReplyPrimitive(PRIM_ABORT);
      }
      until = std::min<uint64_t>(until, port->NowMs() + kLateAnswerTailMs);
    }
  }
  SettleAfterAbort(port);
  port->ClearReceiveBuffer();
}

void CTovDebCmd::SettleAfterAbort(CTovDebPort* port) {
  const uint64_t aborted = port->GetAbortSent();
  if (aborted == 0) return;
  port->SetAbortSent(0);
  // The abort may have crossed the library's next packet of the reply it
  // ended (the library sends a packet as soon as the one before is
  // answered): that packet must not meet this command as its answer. Every
  // packet of the old reply is dropped until the line has been quiet for a
  // while. This runs across sessions: the port, and the library, stay.
  const uint64_t quiet = kAbortQuietMs + 2 * port->ByteTimeMs(CTovDebPacket::kMaxPacketSize);
  const uint64_t limit = aborted + kAbortQuietLimitMs;
  uint64_t until = std::min(limit, aborted + quiet);
  for (;;) {
    const uint64_t now = port->NowMs();
    if (now >= until) break;
    std::unique_ptr<CTovDebPacket> p;
    if (port->WaitForPacket(static_cast<uint32_t>(until - now), &p) != 0) break;
    const CTovRedactedBytes shown(p->GetImage(), p->GetWireSize());
    TOV_TRACE_DUMP(kTovChannelPort, kTovLevelError, 0, "Packet of an aborted reply dropped.",
                   shown.data(), shown.size());
    until = std::min(limit, port->NowMs() + quiet);
  }
}

/*
 * Implements the algorithms of the command patterns. Pattern M builds a request from its
 * MessageRow, exchanges it, checks the first reply and copies the row's bytes out. Patterns D and
 * S send Data() and then receive nothing, one packet or a stream. Pattern W runs one acked child
 * per chunk and updates a shared progress record. Upload wraps a whole transfer and sends
 * PRIM_ABORT once on failure.
 */
#include "commands/TovDebPatterns.h"

#include <algorithm>

using namespace tovdeb;

// ---------------------------------------------------------------------------
// Pattern M

CTovDebMessageTask::CTovDebMessageTask(CTovCtrlSession* session, const uint8_t* record,
                                       size_t length, const Identity& id, const MessageRow& row)
    : CTovDebCmd(session, record, length, id, row.outSize), row_(row) {}

uint8_t CTovDebMessageTask::Node() const {
  const Addr& a = row_.node;
  // An offset of -1 means the base alone; with base 0x31 and in[14] = 2 the node is 0x33.
  return static_cast<uint8_t>(a.base + (a.inOffset >= 0 ? InByte(a.inOffset) : 0));
}

Message CTovDebMessageTask::Request() const {
  Message m;
  const Addr& t = row_.task;
  m.Address(Node(), static_cast<uint8_t>(t.base + (t.inOffset >= 0 ? InByte(t.inOffset) : 0)),
            row_.src);
  m.SetCommand(row_.command);
  // The fixed bytes go first, so the row's toBody copies can overwrite them; copies with len 0 do
  // nothing.
  std::copy(row_.fixed, row_.fixed + row_.fixedLen, m.Body());
  for (const Copy& c : row_.toBody) {
    for (size_t i = 0; i < c.len; ++i) m.Body()[c.to + i] = InByte(c.from + i);
  }
  return m;
}

bool CTovDebMessageTask::Exchange(const Message& m, Reply reply, std::vector<Message>* replies) {
  if (!SendMessage(m)) return false;
  if (reply == Reply::kAck) return true;
  std::vector<Message> local;
  // A null replies pointer still receives, into a local vector that is then dropped; kReply2
  // selects the second receive form.
  return ReceiveMessages(replies != nullptr ? *replies : local, reply == Reply::kReply2);
}

bool CTovDebMessageTask::Perform() {
  if (!CheckInput()) return false;
  Message m = Request();
  Build(m);
  std::vector<Message> replies;
  if (!Exchange(m, row_.reply, &replies)) return false;
  if (row_.reply == Reply::kAck) return true;
  // The checks run in order: no reply, wrong Command, wrong SrcNode. Only the first reply is
  // examined.
  if (replies.empty()) return TOV_FAIL(tov::kDebInvalidData);
  if (row_.replyCommand >= 0 && replies[0].Command() != row_.replyCommand) {
    return TOV_FAIL(tov::kDebBadMessageType);
  }
  if (row_.checkSrcNode && replies[0].SrcNode() != Node()) return TOV_FAIL(tov::kDebInvalidData);
  return Parse(replies);
}

bool CTovDebMessageTask::Parse(const std::vector<Message>& replies) {
  const Message& r = replies[0];
  uint8_t* out = Out();
  const size_t size = GetOutputSize();
  for (const Copy& c : row_.toOut) {
    // Bytes that would fall beyond the output size are skipped rather than failing.
    for (size_t i = 0; i < c.len && c.to + i < size; ++i) out[c.to + i] = r.Body(c.from + i);
  }
  // The whole reply is stored only when all 32 bytes fit in the output.
  if (row_.wholeReplyAt != 0 && row_.wholeReplyAt + kMessageSize <= size) {
    PutMessage(row_.wholeReplyAt, r);
  }
  return true;
}

std::vector<uint8_t> CTovDebMessageTask::JoinBodies(const std::vector<Message>& replies,
                                                    size_t max) {
  std::vector<uint8_t> joined;
  for (const Message& r : replies) {
    // n never exceeds the space left, so joined never outgrows max, and the subtraction cannot
    // wrap.
    const size_t n = std::min(r.BodyLength(), max - joined.size());
    joined.insert(joined.end(), r.Body(), r.Body() + n);
    if (joined.size() >= max) break;
  }
  return joined;
}

// ---------------------------------------------------------------------------
// Patterns D and S

CTovDebCommandTask::CTovDebCommandTask(CTovCtrlSession* session, const uint8_t* record,
                                       size_t length, const Identity& id, Kind kind,
                                       size_t inSize, size_t outSize)
    : CTovDebCmd(session, record, length, id, outSize), kind_(kind), inSize_(inSize) {}

bool CTovDebCommandTask::Perform() {
  if (!CheckInput()) return false;
  if (!SendCommand(Data())) return false;
  std::vector<uint8_t> data;
  switch (kind_) {
    case Kind::kPrimitive:
      // A primitive-only command ends here without calling Parse.
      return true;
    case Kind::kData:
      if (!ReceiveData(data)) return false;
      break;
    case Kind::kStream:
      if (!ReceiveStream(data, false)) return false;
      break;
  }
  return Parse(data);
}

// ---------------------------------------------------------------------------
// Pattern W

void CTovDebChunkTask::StartProgress(uint32_t total) {
  // Progress layout: 0 task type, 2 task ID, 12 and 13 RESP_NONE, 14 total, 18 bytes sent.
  progress_.assign(22, 0);
  PutLe16(progress_.data(), kTaskTypeDebug);
  PutLe16(progress_.data() + 2, GetTaskID());
  progress_[12] = progress_[13] = RESP_NONE;
  PutLe32(progress_.data() + 14, total);
}

bool CTovDebChunkTask::RunAcked(const std::vector<uint8_t>& input) {
  ChildResult c;
  if (!RunChild(input, c)) return false;
  SetCmdResponse(c.CmdResp());
  // The progress record is empty until StartProgress runs, so byte 12 is written only during a
  // tracked transfer.
  if (!progress_.empty()) progress_[12] = c.CmdResp();
  if (c.status != 0) return TOV_FAIL(c.status);
  if (c.CmdResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
  return true;
}

bool CTovDebChunkTask::SendChunks(const uint8_t* data, size_t size, size_t chunk,
                                  bool cancelable) {
  // The flag is set before the first chunk, so a failure of that chunk still makes Upload abort.
  if (size > 0) uploadOpen_ = true;
  for (size_t sent = 0; sent < size;) {
    // With size 1000 and chunk 256, the children carry 256, 256, 256 and 232 bytes at offsets 0,
    // 256, 512 and 768.
    const size_t n = std::min(chunk, size - sent);
    if (!RunAcked(MakeChunk(sent, data + sent, n))) return false;
    sent += n;
    if (progress_.size() >= 22) PutLe32(progress_.data() + 18, static_cast<uint32_t>(sent));
    // ReportProgress returning 1 is a cancel; abortSent_ stops Upload from sending a second
    // PRIM_ABORT.
    if (cancelable && ReportProgress() == 1) {
      SendReplyPrimitive(PRIM_ABORT);
      abortSent_ = true;
      return TOV_FAIL(tov::kTaskCanceled);
    }
  }
  return true;
}

bool CTovDebChunkTask::SendCompletePacket() {
  uploadOpen_ = true;
  return RunAcked(NewInput(kIdSendCompleteAuto, kHeaderSize));
}

bool CTovDebChunkTask::Upload(const std::function<bool()>& stream) {
  // Both flags are reset so that each upload judges only its own packets.
  uploadOpen_ = abortSent_ = false;
  if (stream()) return true;
  // The abort goes out only if a packet was sent, no abort has been sent yet, and the last answer
  // was not already PRIM_ABORT.
  if (uploadOpen_ && !abortSent_ && DataResponse() != PRIM_ABORT) {
    // Whatever went wrong (a lost or garbled answer, a refusal, a bad
    // verdict, the session closing), the library must not keep what it took.
    Detail("Upload ended without success: PRIM_ABORT sent.");
    SendReplyPrimitive(PRIM_ABORT);
    abortSent_ = true;
  }
  return false;
}

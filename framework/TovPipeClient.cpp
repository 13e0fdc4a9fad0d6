/*
 * Connects to the debug control over a Unix socket and exchanges fragmented task records with it.
 * Send and Receive each start a clock and pass the shared message helpers a callback that writes
 * or reads exactly n bytes in 100 ms slices. The callback gives up once TimeoutMs has passed since
 * the call began, and that abort is reported as the timeout code. Transact pairs one Send with one
 * Receive. SetTimeouts and Identify build a request record, run Transact, check the reply's length
 * and then return its Status. Send and Receive fail with the not-connected code until Connect has
 * succeeded.
 */
#include "framework/TovPipeClient.h"

#include "platform/Errors.h"
#include "platform/Sync.h"
#include "framework/TovSesCtrl.h"
#include "framework/TovTask.h"

namespace {
constexpr uint32_t kClientSliceMs = 100;
}  // namespace

TovResult CTovPipeClient::Connect(const std::string& path) {
  std::string where = path;
  if (where.empty()) {
    // An empty path is replaced by the default pipe path. If that lookup fails, its code is
    // returned and socket_ is left as it was.
    if (TovResult r = TovDefaultPipePath(&where)) return r;
  }
  return plat::UnixSocket::Connect(where, &socket_);
}

TovResult CTovPipeClient::MapResult(uint32_t r) const {
  // When the abandon callback stops a slice loop, the socket reports operation aborted. It is
  // renamed to the timeout code so callers see one code for a deadline that passed. Every other
  // code passes through unchanged.
  return r == plat::kErrOperationAborted ? plat::kErrTimeout : r;
}

TovResult CTovPipeClient::Send(const uint8_t* record, size_t size) {
  if (socket_ == nullptr) return plat::kErrPipeNotConnected;
  STovPipePacketHeader h;
  // The task type is read from the record only when it has at least two bytes; a shorter record is
  // sent with TaskType 0.
  h.TaskType = size >= 2 ? TovRecTaskType(record) : 0;
  const uint32_t start = plat::TickCount();
  // The deadline is measured from the start of this call, so it covers every fragment of the
  // message rather than each write. Unsigned subtraction keeps the elapsed time right across a
  // tick-count wrap, and kInfinite never abandons.
  const plat::AbandonFn abandon = [this, start] {
    return TimeoutMs != plat::kInfinite && plat::TickCount() - start >= TimeoutMs;
  };
  plat::UnixSocket* s = socket_.get();
  return TovSendPipeMessage(
      [&](const void* buf, size_t n) {
        return MapResult(s->WriteExact(buf, n, kClientSliceMs, abandon));
      },
      h, record, size);
}

TovResult CTovPipeClient::Receive(CTovPipeData* reply) {
  if (socket_ == nullptr) return plat::kErrPipeNotConnected;
  const uint32_t start = plat::TickCount();
  const plat::AbandonFn abandon = [this, start] {
    return TimeoutMs != plat::kInfinite && plat::TickCount() - start >= TimeoutMs;
  };
  plat::UnixSocket* s = socket_.get();
  return TovReceivePipeMessage(
      [&](void* buf, size_t n) { return MapResult(s->ReadExact(buf, n, kClientSliceMs, abandon)); },
      reply);
}

TovResult CTovPipeClient::Transact(const std::vector<uint8_t>& record, CTovPipeData* reply) {
  // Receive runs only after a successful Send, so a failed send never waits for a reply.
  if (TovResult r = Send(record)) return r;
  return Receive(reply);
}

TovResult CTovPipeClient::SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog) {
  CTovPipeData reply;
  if (TovResult r = Transact(TovMakeSetTimeouts(command, response, getLog), &reply)) return r;
  // A reply shorter than the record header has no Status to read.
  if (reply.Buffer.size() < kTovRecordHeaderSize) return tov::kInvalidDataSize;
  return TovRecStatus(reply.Buffer.data());
}

TovResult CTovPipeClient::Identify(const std::string& clientName, uint32_t processId,
                                   uint32_t* sessionId) {
  CTovPipeData reply;
  if (TovResult r = Transact(TovMakeConnectIdentify(clientName, processId), &reply)) return r;
  if (reply.Buffer.size() < kTovConnectIdentifyOutputSize) return tov::kInvalidDataSize;
  if (TovResult status = TovRecStatus(reply.Buffer.data())) return status;
  // The session id is read as little-endian, and only after the Status was 0. A null sessionId
  // just skips the store.
  if (sessionId != nullptr) *sessionId = Le32(reply.Buffer.data() + kTovOffSessionId);
  return 0;
}

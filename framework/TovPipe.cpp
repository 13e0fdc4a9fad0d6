/*
 * Carries task records over a local socket as 24-byte little-endian headers, each followed by up
 * to 65520 data bytes. TovReceivePipeMessage joins the fragments into one buffer, bounded by the
 * total length and a cap, and TovSendPipeMessage splits a record the same way. The listener thread
 * waits for its work event and accepts one client at a time, checking that the peer's uid matches
 * AllowedUid, then hands the socket to the manager. Each pipe worker waits for work while watching
 * for a hang-up, reads one request with idle deadlines, and passes it to its session. sendMutex_
 * keeps replies from interleaving and keeps the socket from being closed while a reply is being
 * written.
 */
#include "framework/TovPipe.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "platform/Errors.h"
#include "framework/TovBytes.h"
#include "framework/TovSession.h"

// ---------------------------------------------------------------------------
// Wire format

void TovEncodePipeHeader(const STovPipePacketHeader& h, uint8_t out[kTovPipeHeaderSize]) {
  // The offsets follow the header's documented layout, and TovDecodePipeHeader reads the same
  // offsets, so encoding and then decoding gives back the same fields.
  PutLe32(out + 0, h.DataLength);
  PutLe32(out + 4, h.TotalLength);
  out[8] = h.Marker;
  out[9] = h.Flags;
  PutLe16(out + 10, h.TaskType);
  PutLe32(out + 12, h.Status);
  PutLe32(out + 16, h.SessionId);
  PutLe32(out + 20, h.Reserved);
}

STovPipePacketHeader TovDecodePipeHeader(const uint8_t in[kTovPipeHeaderSize]) {
  STovPipePacketHeader h;
  h.DataLength = Le32(in + 0);
  h.TotalLength = Le32(in + 4);
  h.Marker = in[8];
  h.Flags = in[9];
  h.TaskType = Le16(in + 10);
  h.Status = Le32(in + 12);
  h.SessionId = Le32(in + 16);
  h.Reserved = Le32(in + 20);
  return h;
}

namespace {

// Reads count bytes onto the end of buffer, which grows only by what has
// actually arrived (in steps of at most one fragment).
TovResult AppendFromPipe(const TovPipeReadFn& read, std::vector<uint8_t>& buffer, size_t count) {
  while (count > 0) {
    // With count 100000, this takes a step of 65520 and then one of 34480. The buffer is enlarged
    // just before each read, so a claimed length costs at most one fragment beyond the bytes
    // actually received.
    const size_t step = std::min<size_t>(count, kTovPipeFragmentSize);
    const size_t at = buffer.size();
    try {
      buffer.resize(at + step);
    } catch (const std::bad_alloc&) {
      return plat::kErrOutOfMemory;
    }
    // On failure the buffer keeps the unfilled step; the caller then drops the whole buffer.
    if (TovResult r = read(buffer.data() + at, step)) return r;
    count -= step;
  }
  return 0;
}

}  // namespace

TovResult TovReceivePipeMessage(const TovPipeReadFn& read, CTovPipeData* out, uint32_t maxTotal) {
  // Buffer stays empty on every failure path, although the header fields below may already have
  // been copied.
  out->Buffer.clear();
  out->OwnsBuffer = true;
  uint8_t raw[kTovPipeHeaderSize];
  if (TovResult r = read(raw, sizeof(raw))) return r;
  const STovPipePacketHeader first = TovDecodePipeHeader(raw);
  static_cast<STovPipePacketHeader&>(*out) = first;
  out->Reserved = 0;
  // This check runs before any data is read. A TotalLength of 3,000,000 is above
  // kTovPipeMaxMessage (2,097,152) and is refused at once.
  if (first.DataLength > first.TotalLength || first.TotalLength > maxTotal) return tov::kInvalidTotalSize;

  std::vector<uint8_t> buffer;
  try {
    // Only up to one fragment is reserved, so a large but false TotalLength allocates nothing
    // beyond that.
    buffer.reserve(std::min<size_t>(first.TotalLength, kTovPipeFragmentSize));
  } catch (const std::bad_alloc&) {
    return plat::kErrOutOfMemory;
  }
  if (TovResult r = AppendFromPipe(read, buffer, first.DataLength)) return r;
  uint8_t flags = first.Flags;
  // Only DataLength and Flags of each continuation header are used; its other fields are ignored.
  while (flags & kTovPipeFlagMore) {
    if (TovResult r = read(raw, sizeof(raw))) return r;
    const STovPipePacketHeader next = TovDecodePipeHeader(raw);
    // buffer.size() never exceeds TotalLength, because of the first check and this one, so the
    // subtraction cannot wrap. For example, with a total of 100 and 80 bytes held, a next fragment
    // of 30 (more than 20) is refused.
    if (next.DataLength > first.TotalLength - buffer.size()) return tov::kInvalidTotalSize;
    if (TovResult r = AppendFromPipe(read, buffer, next.DataLength)) return r;
    flags = next.Flags;
  }
  // out receives the data only once the whole message has arrived.
  out->Buffer.swap(buffer);
  return 0;
}

TovResult TovSendPipeMessage(const TovPipeWriteFn& write, const STovPipePacketHeader& base,
                             const uint8_t* data, size_t size) {
  // TotalLength is 32 bits wide, so a larger size cannot be described.
  if (size > 0xFFFFFFFFu) return tov::kInvalidTotalSize;
  STovPipePacketHeader h = base;
  h.TotalLength = static_cast<uint32_t>(size);
  size_t offset = 0;
  // The loop is a do-while so that an empty message still sends one header with DataLength 0. For
  // 131,041 bytes it sends 65520 and 65520, both flagged 0x40, then 1 without the flag.
  do {
    const size_t chunk = std::min<size_t>(size - offset, kTovPipeFragmentSize);
    h.DataLength = static_cast<uint32_t>(chunk);
    // Any 0x40 in the caller's flags is cleared; it is set only while bytes remain after this
    // fragment.
    h.Flags = static_cast<uint8_t>((base.Flags & ~kTovPipeFlagMore) |
                                   (offset + chunk < size ? kTovPipeFlagMore : 0));
    uint8_t raw[kTovPipeHeaderSize];
    TovEncodePipeHeader(h, raw);
    if (TovResult r = write(raw, sizeof(raw))) return r;
    if (chunk > 0) {
      if (TovResult r = write(data + offset, chunk)) return r;
    }
    offset += chunk;
  } while (offset < size);
  return 0;
}

TovResult TovDefaultPipePath(std::string* path) {
  std::string dir;
  // On failure, *path is left unchanged.
  if (TovResult r = plat::UserRuntimeDirectory(&dir)) return r;
  *path = dir + "/" + kTovDebPipeName;
  return 0;
}

// ---------------------------------------------------------------------------
// CTovPipeListener

CTovPipeListener::CTovPipeListener(CTovCtrlSessManager* manager, std::string path)
    : AllowedUid(plat::CurrentUserId()), manager_(manager), path_(std::move(path)) {}

CTovPipeListener::~CTovPipeListener() = default;

CTovLogger* CTovPipeListener::GetLogger() {
  return manager_ != nullptr ? manager_->GetLogger() : nullptr;
}

TovResult CTovPipeListener::Initialize() {
  if (TovResult r = CTovWorkerThread::Initialize()) return r;
  if (path_.empty()) {
    if (TovResult r = TovDefaultPipePath(&path_)) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "No private runtime directory for the pipe.");
      return r;
    }
  }
  // Clients queue in the backlog while the one session runs.
  const TovResult r = plat::UnixSocketServer::Listen(path_, 4, &server_);
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "CreateNamedPipe() failed.");
    return r;
  }
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Listening on " + path_);
  return 0;
}

void CTovPipeListener::OnPipeCreated(plat::UnixSocketServer*) {}

TovResult CTovPipeListener::DoWork() {
  TovResult r = WaitForSignal(WorkEvent, plat::kInfinite, 0);
  // A failed wait during termination ends the thread with 0 rather than an error.
  if (r != 0) return IsTerminateRequested() ? 0 : r;
  // server_ is null when Initialize failed or never ran.
  if (server_ == nullptr) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "CreateNamedPipe() failed.");
    return IsTerminateRequested() ? 0 : tov::kIncorrectState;
  }
  OnPipeCreated(server_.get());
  std::unique_ptr<plat::UnixSocket> pipe;
  for (;;) {
    // Accept is polled in PollInterval slices so that a terminate request is seen between
    // time-outs.
    r = server_->Accept(static_cast<uint32_t>(PollInterval), &pipe);
    if (r == 0) break;
    if (r != plat::kErrTimeout) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "ConnectNamedPipe failed.");
      return IsTerminateRequested() ? 0 : r;
    }
    if (IsTerminateRequested()) return 0;
  }
  // Only processes of the allowed user may drive the library.
  plat::PeerCredentials cred;
  r = pipe->GetPeerCredentials(&cred);
  if (r != 0 || cred.uid != AllowedUid) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r != 0 ? r : plat::kErrAccessDenied,
              TovFormat("Refused pipe client: pid %u, uid %u is not uid %u.", cred.pid, cred.uid,
                        AllowedUid));
    // A refused client is shut down; returning 0 keeps the listener serving the next one.
    pipe->Shutdown();
    return 0;
  }
  OnPipeConnected(std::move(pipe));
  return 0;
}

void CTovPipeListener::OnPipeConnected(std::unique_ptr<plat::UnixSocket> pipe) {
  // On failure the manager has let the socket go, which closes it.
  manager_->OnClientConnected(this, std::move(pipe));
}

// ---------------------------------------------------------------------------
// CTovPipeWorker

CTovPipeWorker::CTovPipeWorker(CTovCtrlSession* session, std::unique_ptr<plat::UnixSocket> pipe)
    : session_(session), pipe_(std::move(pipe)) {}

CTovPipeWorker::~CTovPipeWorker() = default;

CTovLogger* CTovPipeWorker::GetLogger() {
  return session_ != nullptr ? session_->GetLogger() : nullptr;
}

TovResult CTovPipeWorker::MapSocketResult(uint32_t r) {
  // An abort caused by the abandon callback becomes kThreadTerminated; all other results pass
  // through unchanged.
  return r == plat::kErrOperationAborted ? tov::kThreadTerminated : r;
}

TovResult CTovPipeWorker::ReceiveMessage() {
  plat::UnixSocket* pipe = pipe_.get();
  if (pipe == nullptr) return plat::kErrBrokenPipe;
  using Clock = std::chrono::steady_clock;
  // Whether the client is identified is read once per message, before its first read.
  const bool identified = session_->IsIdentified();
  bool first = true;
  bool idle = false;
  Clock::time_point deadline{};
  // ReadExact calls this callback while it waits. The callback checks termination first, so a
  // terminate request wins over an idle deadline, and it records idle so that the caller can tell
  // the two apart.
  const plat::AbandonFn abandon = [&] {
    if (IsTerminateRequested()) return true;
    idle = deadline != Clock::time_point{} && Clock::now() >= deadline;
    return idle;
  };
  const TovResult r = TovReceivePipeMessage(
      [&](void* buf, size_t n) {
        // An identified client may think as long as it likes before a request,
        // never in the middle of one.
        deadline = IdleTimeoutMs != 0 && (!first || !identified)
                       ? Clock::now() + std::chrono::milliseconds(IdleTimeoutMs)
                       : Clock::time_point{};
        first = false;
        const uint32_t got = pipe->ReadExact(buf, n, kSocketSliceMs, abandon);
        // An abort caused by the idle deadline is reported as kErrTimeout instead of
        // kThreadTerminated.
        if (got == plat::kErrOperationAborted && idle) {
          return static_cast<TovResult>(plat::kErrTimeout);
        }
        return MapSocketResult(got);
      },
      &data_, kTovPipeMaxMessage);
  // These branches only trace; the result is returned unchanged.
  if (r == plat::kErrOutOfMemory) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to allocate buffer to receive pipe data.");
  } else if (r == tov::kInvalidTotalSize) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Invalid total data size.");
  } else if (r == plat::kErrTimeout) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r,
              "Pipe client idle without a complete request; closing the connection.");
  }
  return r;
}

TovResult CTovPipeWorker::SendMessage(const uint8_t* record, size_t size, uint16_t taskType,
                                      uint32_t status) {
  // The lock is held for the whole message, so the fragments of two replies never interleave and
  // OnEndThread cannot close the socket in the middle of a send.
  plat::MutexLock lock(sendMutex_);
  if (pipe_ == nullptr) return plat::kErrBrokenPipe;
  STovPipePacketHeader h;
  h.Flags = kTovPipeFlagServer;
  h.TaskType = taskType;
  h.Status = status;
  // The session id is truncated to the header's 32 bits.
  h.SessionId = static_cast<uint32_t>(session_->GetSessionId());
  const plat::AbandonFn abandon = [this] { return IsTerminateRequested() != 0; };
  const uint32_t slice = static_cast<uint32_t>(PollInterval);
  plat::UnixSocket* pipe = pipe_.get();
  const TovResult r = TovSendPipeMessage(
      [&](const void* buf, size_t n) {
        return MapSocketResult(pipe->WriteExact(buf, n, slice, abandon));
      },
      h, record, size);
  if (r != 0) TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to send pipe data.");
  return r;
}

TovResult CTovPipeWorker::WaitForWork() {
  for (;;) {
    // Index 0 is the work event and 1 the terminate event; any other value is the kHangUpCheckMs
    // time-out, which leads to a hang-up check.
    const int which = plat::WaitAny({&WorkEvent, &TerminateEvent}, kHangUpCheckMs);
    if (which == 0) return 0;
    if (which == 1) return tov::kThreadTerminated;
    // Suspended while the client's task runs: a client that has gone takes
    // its task with it.
    plat::UnixSocket* pipe = pipe_.get();
    if (pipe != nullptr && pipe->PeerHungUp()) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrBrokenPipe,
                "Pipe client disconnected; ending its session.");
      // The session is told before the error is returned, so it can end the client's task.
      session_->OnPipeBroken();
      return plat::kErrBrokenPipe;
    }
  }
}

TovResult CTovPipeWorker::DoWork() {
  TovResult r = WaitForWork();
  if (r != 0) return r;
  r = ReceiveMessage();
  // A broken pipe and other receive errors go to different session callbacks; a successful message
  // goes to OnPipeData.
  if (r == plat::kErrBrokenPipe) {
    session_->OnPipeBroken();
    return r;
  }
  if (r != 0) {
    session_->OnPipeError(r);
    return r;
  }
  session_->OnPipeData(&data_);
  // Checked and acted on under the lock a resume takes: a resume slipping in
  // between would otherwise have its wake-up undone and strand the client.
  {
    plat::MutexLock lock(mutex_);
    if (IsSuspendRequested()) SuspendWork();
  }
  return 0;
}

void CTovPipeWorker::OnEndThread(uint32_t exitCode) {
  // The base class's end handling runs before the socket is closed.
  CTovWorkerThread::OnEndThread(exitCode);
  {
    plat::MutexLock lock(sendMutex_);
    // This waits for any reply in progress. After the reset, SendMessage returns kErrBrokenPipe.
    if (pipe_ != nullptr) {
      pipe_->Shutdown();
      pipe_.reset();
    }
  }
  // May delete this object: nothing of it is touched afterwards.
  session_->OnPipeWorkerExit();
}

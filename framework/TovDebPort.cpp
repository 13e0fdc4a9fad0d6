#include "framework/TovDebPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Errors.h"

namespace {

// Allocation failures become result code 14 at the caller, never exceptions.
template <class T, class... Args>
std::unique_ptr<T> TryNew(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Secrets kept out of the port's traces

namespace {
// The call-home password travels in the Body of these two messages.
constexpr uint16_t kSetCallHomePassword = 0x4AE;
constexpr uint16_t kGetCallHomePassword = 0x54C;
// DATA of a packet that carries a message: 2 bytes of kind, 32 of message;
// the message's command word is at DATA 7-8 (big-endian, low 11 bits) and
// its Body at DATA 14-33.
constexpr size_t kMessageData = 34;
constexpr size_t kCommandAt = 7;
constexpr size_t kBodyAt = 14;
// The primitive that ends a reply of the library.
constexpr uint8_t kPrimAbort = 0x0F;
}  // namespace

bool TovRedactSecrets(uint8_t* bytes, size_t n) {
  bool masked = false;
  for (size_t i = 0; i + 2 + kCommandAt + 1 < n; ++i) {
    if (bytes[i] != CTovDebPacket::kStx) continue;
    const size_t length = bytes[i + 1];
    const uint8_t* d = bytes + i + 2;
    const bool request = d[0] == 0x10 && d[1] == 0x00 && length > kBodyAt;
    const bool reply = d[0] == 0xA0 && d[1] == 0x00 && length == kMessageData;
    if (!request && !reply) continue;
    const uint16_t command = static_cast<uint16_t>(((d[kCommandAt] << 8) | d[kCommandAt + 1]) & 0x07FF);
    if (command != kSetCallHomePassword && command != kGetCallHomePassword) continue;
    const size_t from = i + 2 + kBodyAt;
    const size_t to = std::min(n, i + 2 + std::min(length, kMessageData));
    if (from < to) {
      std::memset(bytes + from, '*', to - from);
      masked = true;
    }
  }
  return masked;
}

CTovRedactedBytes::CTovRedactedBytes(const uint8_t* data, size_t n) : size_(n) {
  uint8_t* copy = inline_;
  if (n > sizeof inline_) {
    try {
      heap_.assign(data, data + n);
    } catch (const std::bad_alloc&) {
      size_ = 0;  // no dump rather than one in the clear
      return;
    }
    copy = heap_.data();
  } else if (n > 0) {
    std::memcpy(inline_, data, n);
  }
  TovRedactSecrets(copy, size_);
}

// ---------------------------------------------------------------------------
// CTovDebPacket

uint32_t CTovDebPacket::SetStx(uint8_t b) {
  image_[0] = b;
  if (b == kStx) {
    flags_ |= kFlagStx;
  } else {
    flags_ &= ~kFlagStx;
  }
  return flags_;
}

uint32_t CTovDebPacket::SetLength(uint8_t n) {
  image_[1] = n;
  flags_ |= kFlagLength;
  return flags_;
}

uint32_t CTovDebPacket::SetData(const uint8_t* data) {
  if (flags_ & kFlagLength) {
    if (image_[1] != 0) std::memcpy(image_ + 2, data, image_[1]);
    flags_ |= kFlagData;
  }
  return flags_;
}

uint32_t CTovDebPacket::CheckBcc(uint8_t b) {
  if ((flags_ & (kFlagLength | kFlagData)) == (kFlagLength | kFlagData)) {
    image_[2 + image_[1]] = b;
    if (b == ComputeBcc(image_[1], image_ + 2)) {
      flags_ |= kFlagBcc;
    } else {
      flags_ &= ~kFlagBcc;
    }
  }
  return flags_;
}

uint32_t CTovDebPacket::LoadImage(const uint8_t* image) {
  flags_ = 0;
  std::memset(image_, 0, sizeof image_);
  SetStx(image[0]);
  SetLength(image[1]);
  SetData(image + 2);
  return CheckBcc(image[image[1] + 2]);
}

uint32_t CTovDebPacket::Compose(const uint8_t* data, uint8_t length) {
  flags_ = 0;
  std::memset(image_, 0, sizeof image_);
  SetStx(kStx);
  SetLength(length);
  SetData(data);
  return CheckBcc(ComputeBcc(length, data));
}

uint8_t CTovDebPacket::ComputeBcc(uint8_t length, const uint8_t* data) {
  unsigned sum = length;
  for (unsigned i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

// ---------------------------------------------------------------------------
// CTovDebReader

namespace {
/// How long the line must stay quiet before an incomplete candidate counts
/// as begun by a stray STX: well above any pause inside one packet.
constexpr uint32_t kQuietCandidateMs = 100;
/// Longest wait for line bytes before the terminate request is looked at.
constexpr uint32_t kReadSliceMs = 200;
}  // namespace

CTovDebReader::CTovDebReader(CTovDebPort* port) : port_(port) {}

CTovDebReader::~CTovDebReader() = default;

CTovLogger* CTovDebReader::GetLogger() { return port_ ? port_->GetLogger() : nullptr; }

TovResult CTovDebReader::OnBeginThread() {
  const TovResult r = CTovWorkerThread::OnBeginThread();
  state_ = kReceiveStx;
  return r;
}

void CTovDebReader::OnEndThread(uint32_t exitCode) {
  CTovWorkerThread::OnEndThread(exitCode);
  state_ = kIdle;
}

void CTovDebReader::UpdateState() {
  if (pending_.empty()) {
    state_ = kReceiveStx;
  } else if (pending_.size() == 1) {
    state_ = kReceiveLength;
  } else if (pending_.size() < static_cast<size_t>(pending_[1]) + 2) {
    state_ = kReceiveData;
  } else {
    state_ = kReceiveBcc;
  }
}

void CTovDebReader::Drop(size_t at, size_t n) {
  const size_t room = kGarbageDumpLimit - std::min(kGarbageDumpLimit, garbage_.size());
  const size_t keep = std::min(room, n);
  try {
    garbage_.insert(garbage_.end(), pending_.begin() + static_cast<ptrdiff_t>(at),
                    pending_.begin() + static_cast<ptrdiff_t>(at + keep));
  } catch (const std::bad_alloc&) {
    // Only the trace loses the bytes.
  }
}

TovResult CTovDebReader::Deliver(size_t at, size_t size, bool valid, uint64_t nowMs) {
  std::unique_ptr<CTovDebPacket> packet = TryNew<CTovDebPacket>();
  if (!packet) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory, "Failed to allocate buffer.");
    return plat::kErrOutOfMemory;
  }
  const uint8_t* image = pending_.data() + at;
  packet->LoadImage(image);
  packet->LineOffset = pendingStart_ + at;
  packet->ArrivalMs = nowMs;
  if (valid) {
    if (packet->LineOffset < failedUpTo_) {
      const CTovRedactedBytes shown(image, size);
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, 0, "Packet found in secondary buffer.",
                     shown.data(), shown.size());
    }
    if (secondaryMode_) {
      const CTovRedactedBytes shown(garbage_.data(), garbage_.size());
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, 0, "Freeing secondary buffer.", shown.data(),
                     shown.size());
      std::vector<uint8_t>().swap(garbage_);
      secondaryMode_ = 0;
    }
  }
  const TovResult r = port_->PutPacket(std::move(packet));
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r,
              "Failed to put debug packet to into ring buffer.");
  }
  return 0;
}

TovResult CTovDebReader::Parse(uint64_t nowMs) {
  size_t i = 0;
  const size_t n = pending_.size();
  TovResult r = 0;
  while (i < n) {
    if (pending_[i] != CTovDebPacket::kStx) {
      size_t j = i;
      while (j < n && pending_[j] != CTovDebPacket::kStx) ++j;
      if (!secondaryMode_) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, 0,
                  "Invalid STX from debug port, start using secondary buffer.");
        secondaryMode_ = 1;
      }
      Drop(i, j - i);
      i = j;
      continue;
    }
    // The library sends nothing new before it has the tool's last packet: a
    // candidate begun before that packet was written and going on past it
    // mixes old bytes with the answer's, and is no packet. (Without this, a
    // damaged frame's tail could swallow the STX of the answer to the
    // resend request.)
    const uint64_t start = pendingStart_ + i;
    const uint64_t fence = port_->GetFence();
    const uint64_t needs = n - i >= 2 ? static_cast<uint64_t>(pending_[i + 1]) + 3 : 2;
    if (start < fence && start + needs > fence && pendingStart_ + n > fence) {
      Drop(i, 1);
      ++i;
      continue;
    }
    if (n - i < 2) break;
    const size_t size = static_cast<size_t>(pending_[i + 1]) + 3;
    if (n - i < size) break;  // the candidate waits for its bytes
    const uint8_t* d = pending_.data() + i;
    // Inside a frame that failed, a candidate without DATA is too likely made
    // of DATA bytes (02 00 00) to be taken for a packet.
    const bool inFailed = pendingStart_ + i < failedUpTo_;
    if (CTovDebPacket::ComputeBcc(d[1], d + 2) == d[size - 1] && !(inFailed && d[1] == 0)) {
      if ((r = Deliver(i, size, true, nowMs)) != 0) break;
      i += size;
      continue;
    }
    if (!secondaryMode_) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, 0,
                "Invalid BCC from debug port, start using secondary buffer.");
      secondaryMode_ = 1;
    }
    // One report per damaged stretch: a frame that fails inside one that
    // already failed tells the waiting task nothing new.
    if (!inFailed && (r = Deliver(i, size, false, nowMs)) != 0) break;
    failedUpTo_ = std::max<uint64_t>(failedUpTo_, pendingStart_ + i + size);
    // The STX was a stray byte or the frame was damaged: what starts after
    // it may still be a packet.
    Drop(i, 1);
    ++i;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(i));
  pendingStart_ += i;
  UpdateState();
  return r;
}

TovResult CTovDebReader::Feed(const uint8_t* bytes, size_t n, uint64_t nowMs) {
  if (n == 0) return 0;
  try {
    pending_.insert(pending_.end(), bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory, "Failed to allocate buffer.");
    return plat::kErrOutOfMemory;
  }
  lastFeedMs_ = nowMs;
  port_->NoteBytesFed(GetFedBytes(), nowMs);
  return Parse(nowMs);
}

TovResult CTovDebReader::OnQuietLine(uint64_t nowMs) {
  TovResult r = 0;
  while (!pending_.empty() && r == 0) {
    // pending_ begins with the STX of a candidate that never completed.
    if (!secondaryMode_) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, 0,
                "Invalid STX from debug port, start using secondary buffer.");
      secondaryMode_ = 1;
    }
    Drop(0, 1);
    pending_.erase(pending_.begin());
    ++pendingStart_;
    r = Parse(nowMs);
  }
  UpdateState();
  return r;
}

TovResult CTovDebReader::DoWork() {
  // While a candidate waits for its bytes, look again once the line may
  // count as quiet; otherwise wait one slice for the terminate check.
  const uint32_t quietMs = kQuietCandidateMs + 2 * port_->ByteTimeMs(CTovDebPacket::kMaxPacketSize);
  const uint32_t waitMs = pending_.empty() ? kReadSliceMs : quietMs;
  uint32_t got = 0;
  const TovResult r = port_->ReadSome(scratch_, kReadChunk, &got, waitMs);
  if (r != 0) {
    if (IsTerminateRequested()) return tov::kThreadTerminated;
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to read from debug port.");
    port_->OnLineLost(r);
    return r;
  }
  const uint64_t now = port_->NowMs();
  if (got > 0) return Feed(scratch_, got, now);
  if (!pending_.empty() && now - std::min(now, lastFeedMs_) >= quietMs) return OnQuietLine(now);
  return 0;
}
// ---------------------------------------------------------------------------
// CTovDebPort

CTovDebPort::CTovDebPort(CTovWmNotifier* manager) : manager_(manager) {}

CTovDebPort::~CTovDebPort() {
  if (IsOpen() || reader_) Close();
}

CTovLogger* CTovDebPort::GetLogger() { return manager_ ? manager_->GetLogger() : nullptr; }

TovResult CTovDebPort::Open() {
  if (IsOpen()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Port already open.");
    return tov::kIncorrectState;
  }
  if (reader_) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Detected internal error.");
    return tov::kIncorrectState;
  }
  packetEvent_.Reset();
  lostEvent_.Reset();
  lost_ = 0;
  fed_ = 0;
  fence_ = 0;
  lastByteMs_ = 0;
  lastPrimitive_ = 0xFF;
  lastTakenArrival_ = 0;
  overdueSince_ = 0;
  timeoutRecoveries_ = 0;
  std::unique_ptr<CTovDebReader> reader = TryNew<CTovDebReader>(this);
  if (!reader) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
              "Failed to create DebPort object.");
    return plat::kErrOutOfMemory;
  }
  TovResult r = CTovCommPort::Open();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to create CommPort object.");
  } else if ((r = reader->Initialize()) != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to create DebReader object.");
  } else {
    reader->AutoDelete = 0;
    if ((r = reader->StartThread()) != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to start DebReader thread.");
    }
  }
  if (r == 0) reader_ = reader.release();
  return r;
}

TovResult CTovDebPort::Close() {
  if (reader_) {
    reader_->TerminateThread();
    TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Waiting DebReader thread to be terminated.");
    reader_->WaitForTermination(plat::kInfinite);
    delete reader_;
    reader_ = nullptr;
  }
  ClearReceiveBuffer();
  return CTovCommPort::Close();
}

uint64_t CTovDebPort::NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t CTovDebPort::ByteTimeMs(size_t bytes) const {
  const uint32_t baud = GetDcb().BaudRate != 0 ? GetDcb().BaudRate : 9600;
  const uint64_t ms = (static_cast<uint64_t>(bytes) * 10 * 1000 + baud - 1) / baud;
  return static_cast<uint32_t>(std::max<uint64_t>(ms, 1));
}

void CTovDebPort::NoteBytesFed(uint64_t fedBytes, uint64_t nowMs) {
  lastByteMs_ = nowMs;
  fed_ = fedBytes;
}

void CTovDebPort::WaitForQuietLine(uint32_t quietMs, uint32_t maxMs) {
  const uint64_t start = NowMs();
  for (;;) {
    const uint64_t now = NowMs();
    const uint64_t last = lastByteMs_.load();
    const uint64_t quietFor = now - std::min(now, last);
    if (quietFor >= quietMs || now - start >= maxMs) return;
    const uint64_t left = std::min<uint64_t>(quietMs - quietFor, maxMs - (now - start));
    // Bytes are looked for every 20 ms at most; a cancel or a lost line
    // ends the wait at once.
    const auto slice = static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, 20));
    if (plat::WaitAny({&cancelEvent_, &lostEvent_}, slice) >= 0) return;
  }
}

bool CTovDebPort::IsWriteAbandoned() { return cancelEvent_.IsSet() || lostEvent_.IsSet(); }

void CTovDebPort::OnLineLost(TovResult code) {
  TOV_TRACE(kTovChannelFlow, kTovLevelError, code, "Debug port lost.");
  lost_ = code != 0 ? code : plat::kErrGenFailure;
  lostEvent_.Set();
  if (lostHandler_) lostHandler_(lost_.load());
}

TovResult CTovDebPort::WritePacket(const CTovDebPacket& packet) {
  const uint32_t size = static_cast<uint32_t>(packet.GetWireSize());
  // Whatever the reader has taken in so far was on its way before this
  // packet: it cannot be the answer.
  fence_ = fed_.load();
  uint32_t moved = 0;
  // Without a cancel thread, a write stuck on a line that takes nothing is
  // abandoned (IsWriteAbandoned) once the session closes or the line is lost.
  TovResult r = Write(packet.GetImage(), size, &moved, nullptr, 1000);
  if (r == tov::kThreadTerminated) r = cancelEvent_.IsSet() ? tov::kCancelRequested : tov::kPortLost;
  if (r == 0 && moved != size) r = plat::kErrMoreData;
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to write to debug port.");
    return r;
  }
  if (packet.GetLength() == 2 && packet.GetData()[0] == 0xFF) {
    lastPrimitive_ = packet.GetData()[1];
    if (packet.GetData()[1] == kPrimAbort) abortSent_ = std::max<uint64_t>(NowMs(), 1);
  }
  const CTovRedactedBytes shown(packet.GetImage(), size);
  TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0, "Sent debug port packet.", shown.data(),
                 shown.size());
  return 0;
}

TovResult CTovDebPort::WaitForPacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet,
                                     bool invalidFrames) {
  if (!packet) return plat::kErrInvalidParameter;
  packet->reset();
  const uint64_t start = NowMs();
  for (;;) {
    uint32_t wait = timeoutMs;
    if (timeoutMs != plat::kInfinite) {
      const uint64_t spent = NowMs() - start;
      wait = spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent);
    }
    // A packet already queued is handed out before a cancel; whatever the
    // library sends across the abort that follows is drained before the
    // next command (CTovDebCmd::SettleAfterAbort).
    const int which = plat::WaitAny({&packetEvent_, &cancelEvent_, &lostEvent_}, wait);
    if (which == 1) return tov::kCancelRequested;
    if (which == 2) return tov::kPortLost;
    if (which != 0) return plat::kErrTimeout;
    std::unique_ptr<CTovDebPacket> taken;
    {
      plat::MutexLock lock(mutex_);
      if (queue_.empty()) {
        // Emptied by ClearReceiveBuffer between the signal and the lock.
        packetEvent_.Reset();
        continue;
      }
      taken = std::move(queue_.front());
      queue_.pop_front();
      if (queue_.empty()) packetEvent_.Reset();
    }
    if (taken->LineOffset < fence_.load()) {
      const CTovRedactedBytes shown(taken->GetImage(), taken->GetWireSize());
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0,
                     "Dropped a packet that began before the last packet sent.", shown.data(),
                     shown.size());
      continue;
    }
    if (!taken->IsValid() && !invalidFrames) continue;
    lastTakenArrival_ = taken->ArrivalMs;
    *packet = std::move(taken);
    return 0;
  }
}

void CTovDebPort::ClearReceiveBuffer() {
  plat::MutexLock lock(mutex_);
  queue_.clear();
  packetEvent_.Reset();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Cleared debug receive buffer.");
}

TovResult CTovDebPort::PutPacket(std::unique_ptr<CTovDebPacket> packet) {
  // The dump is formatted before the queue is locked, and the consumer is
  // woken after it is unlocked, so that a waiting task thread does not wake
  // only to block on the queue's mutex: every packet of a stream pays that
  // hand-over.
  const bool valid = packet->IsValid();
  {
    const CTovRedactedBytes shown(packet->GetImage(), packet->GetWireSize());
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0,
                   valid ? "Received debug port packet." : "Received invalid debug port frame.",
                   shown.data(), shown.size());
  }
  // The slot-1 window sees the packet before the queue is locked, so that it
  // may call the port. Invalid frames are only for a waiting task.
  if (valid && manager_ && manager_->GetNotifyCount() > 1 && manager_->GetNotifyWindow(1) &&
      manager_->Notify(1, reinterpret_cast<intptr_t>(packet.get()), 1) != 0) {
    return 0;
  }
  {
    plat::MutexLock lock(mutex_);
    if (queue_.size() >= kQueueLimit) {
      queue_.pop_front();
      TOV_TRACE(kTovChannelFlow, kTovLevelError, 0, "Buffer overrun while reading debug port.");
    }
    try {
      queue_.push_back(std::move(packet));
    } catch (const std::bad_alloc&) {
      return plat::kErrOutOfMemory;
    }
  }
  // A consumer that finds the queue already emptied by an earlier wake-up
  // resets the event and waits again, so setting it late is harmless.
  packetEvent_.Set();
  return 0;
}

size_t CTovDebPort::GetQueuedCount() {
  plat::MutexLock lock(mutex_);
  return queue_.size();
}

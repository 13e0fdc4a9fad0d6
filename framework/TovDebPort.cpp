#include "framework/TovDebPort.h"

#include <algorithm>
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

CTovDebReader::CTovDebReader(CTovDebPort* port)
    : port_(port), packet_(TryNew<CTovDebPacket>()) {}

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

TovResult CTovDebReader::ReadBytes(uint32_t n) {
  uint32_t got = 0;
  const TovResult r = port_->Read(scratch_, n, &got, this, 1000);
  // Once the line has shown garbage every byte is kept, so that a packet
  // that began inside what was taken for DATA can still be found.
  if (secondaryMode_) AppendSecondary(scratch_, std::min(got, n));
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to read from debug port.");
    return r;
  }
  if (got != n) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrMoreData,
              "Failed to read from debug port.");
    return plat::kErrMoreData;
  }
  return 0;
}

void CTovDebReader::AppendSecondary(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  if (secondary_.size() + n > kSecondaryLimit) {
    const size_t keep = std::min(secondary_.size(), kSecondaryLimit / 2);
    const size_t drop = secondary_.size() - keep;
    secondary_.erase(secondary_.begin(), secondary_.begin() + static_cast<ptrdiff_t>(drop));
    scanFrom_ = scanFrom_ > drop ? scanFrom_ - drop : 0;
  }
  try {
    secondary_.insert(secondary_.end(), bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    // Nothing appended; the bytes are lost like any other garbage.
  }
}

void CTovDebReader::FreeSecondary() {
  std::vector<uint8_t>().swap(secondary_);
  scanFrom_ = 0;
  secondaryMode_ = 0;
}

std::unique_ptr<CTovDebPacket> CTovDebReader::ScanSecondaryBuffer() {
  const uint8_t* d = secondary_.data();
  const size_t n = secondary_.size();
  size_t firstOpen = n;  // first candidate still waiting for its bytes
  for (size_t i = scanFrom_; i < n; ++i) {
    if (d[i] != CTovDebPacket::kStx) continue;
    if (i + 1 >= n) {
      firstOpen = std::min(firstOpen, i);
      continue;
    }
    const size_t length = d[i + 1];
    if (length == 0) continue;  // an empty packet is never taken from garbage
    if (i + length + 2 >= n) {
      firstOpen = std::min(firstOpen, i);
      continue;
    }
    if (CTovDebPacket::ComputeBcc(static_cast<uint8_t>(length), d + i + 2) != d[i + length + 2]) {
      continue;
    }
    std::unique_ptr<CTovDebPacket> found = TryNew<CTovDebPacket>();
    if (!found) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
                "Failed to allocate buffer.");
      return nullptr;
    }
    found->LoadImage(d + i);
    const CTovRedactedBytes shown(d + i, length + 3);
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, 0, "Packet found in secondary buffer.", shown.data(),
                   shown.size());
    return found;
  }
  scanFrom_ = firstOpen;
  return nullptr;
}

TovResult CTovDebReader::DoWork() {
  TovResult r = 0;
  if (!packet_) {
    packet_ = TryNew<CTovDebPacket>();
    if (!packet_) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
                "Failed to allocate buffer.");
      return plat::kErrOutOfMemory;
    }
  }
  switch (state_.load()) {
    case kReceiveStx:
      if ((r = ReadBytes(1)) != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to receive STX from debug port.");
        return r;
      }
      if (packet_->SetStx(scratch_[0]) & CTovDebPacket::kFlagStx) {
        state_ = kReceiveLength;
      } else if (!secondaryMode_) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, 0,
                  "Invalid STX from debug port, start using secondary buffer.");
        secondaryMode_ = 1;
      }
      return 0;

    case kReceiveLength:
      if ((r = ReadBytes(1)) != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to receive LENGTH from debug port.");
        return r;
      }
      packet_->SetLength(scratch_[0]);
      state_ = kReceiveData;
      return 0;

    case kReceiveData:
      if (packet_->GetLength() != 0 && (r = ReadBytes(packet_->GetLength())) != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to receive DATA from debug port.");
        return r;
      }
      packet_->SetData(scratch_);
      state_ = kReceiveBcc;
      return 0;

    case kReceiveBcc: {
      if ((r = ReadBytes(1)) != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to receive BCC from debug port.");
        return r;
      }
      if (!(packet_->CheckBcc(scratch_[0]) & CTovDebPacket::kFlagBcc)) {
        if (!secondaryMode_) {
          TOV_TRACE(kTovChannelFlow, kTovLevelError, 0,
                    "Invalid BCC from debug port, start using secondary buffer.");
        }
        secondaryMode_ = 1;
        packet_ = ScanSecondaryBuffer();
      }
      if (packet_) {
        if (secondaryMode_ || !secondary_.empty()) {
          const CTovRedactedBytes shown(secondary_.data(), secondary_.size());
          TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelError, 0, "Freeing secondary buffer.",
                         shown.data(), shown.size());
          FreeSecondary();
        }
        r = port_->PutPacket(std::move(packet_));
        if (r != 0) {
          TOV_TRACE(kTovChannelFlow, kTovLevelError, r,
                    "Failed to put debug packet to into ring buffer.");
        }
      }
      std::memset(scratch_, 0, sizeof scratch_);
      packet_ = TryNew<CTovDebPacket>();
      if (!packet_) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
                  "Failed to allocate buffer.");
        return plat::kErrOutOfMemory;
      }
      state_ = kReceiveStx;
      return 0;
    }

    default:
      // Only reached when DoWork runs without OnBeginThread; start afresh.
      state_ = kReceiveStx;
      return 0;
  }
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

TovResult CTovDebPort::WritePacket(const CTovDebPacket& packet) {
  const uint32_t size = static_cast<uint32_t>(packet.GetWireSize());
  uint32_t moved = 0;
  TovResult r = Write(packet.GetImage(), size, &moved, nullptr, 1000);
  if (r == 0 && moved != size) r = plat::kErrMoreData;
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to write to debug port.");
    return r;
  }
  const CTovRedactedBytes shown(packet.GetImage(), size);
  TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0, "Sent debug port packet.", shown.data(),
                 shown.size());
  return 0;
}

TovResult CTovDebPort::WaitForPacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet) {
  if (!packet) return plat::kErrInvalidParameter;
  packet->reset();
  for (;;) {
    const int which = plat::WaitAny({&packetEvent_, &cancelEvent_}, timeoutMs);
    if (which == 1) return tov::kCancelRequested;
    if (which != 0) return plat::kErrTimeout;
    plat::MutexLock lock(mutex_);
    if (queue_.empty()) {
      // Emptied by ClearReceiveBuffer between the signal and the lock.
      packetEvent_.Reset();
      continue;
    }
    *packet = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty()) packetEvent_.Reset();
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
  {
    const CTovRedactedBytes shown(packet->GetImage(), packet->GetWireSize());
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0, "Received debug port packet.", shown.data(),
                   shown.size());
  }
  {
    plat::MutexLock lock(mutex_);
    if (queue_.size() >= kQueueLimit) {
      queue_.pop_front();
      TOV_TRACE(kTovChannelFlow, kTovLevelError, 0, "Buffer overrun while reading debug port.");
    }
    // The slot-1 window sees the packet while the queue is locked; it must not
    // call back into the port.
    if (manager_ && manager_->GetNotifyCount() > 1 && manager_->GetNotifyWindow(1) &&
        manager_->Notify(1, reinterpret_cast<intptr_t>(packet.get()), 1) != 0) {
      return 0;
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

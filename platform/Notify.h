// Synchronous notifications: the stand-in for sending a window message. The
// sender blocks until the receiver has handled the message and gets its
// result. The GUI implements a target as a blocking queued call onto its own
// thread; headless programs use ThreadNotifyTarget.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class NotifyTarget {
 public:
  virtual ~NotifyTarget() = default;
  /// Delivers one message and returns the receiver's result. Called from any
  /// thread; blocks the caller until the receiver has returned. A receiver
  /// must never wait for the sending thread.
  virtual intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

/// The window-handle stand-in held in notification slots: 0 (nullptr) = none.
using NotifyWindow = NotifyTarget*;

/// Runs a handler on a dispatcher thread of its own, one message at a time.
/// Send from the dispatcher thread itself (a handler that notifies) calls the
/// handler directly instead of dead-locking.
class ThreadNotifyTarget final : public NotifyTarget {
 public:
  using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
  explicit ThreadNotifyTarget(Handler handler);
  /// Stops the dispatcher thread after the message in hand, if any.
  ~ThreadNotifyTarget() override;
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat

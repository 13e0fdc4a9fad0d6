// The simulator's end of the cable: a pseudo-terminal pair (the tool opens the
// slave, through a symlink when asked) or a real serial device. Both are raw
// byte pipes; pacing and framing sit above them in the link.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace q470sim {

/// A self-pipe that wakes every wait of the serving thread when the
/// simulator is asked to stop. Signal() is async-signal-safe.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  /// Asks the serving thread to stop; callable from any thread or a signal handler.
  void Signal() const;
  bool Signalled() const;
  /// Sleeps up to ms milliseconds; false when woken by Signal().
  bool Sleep(int ms) const;
  /// Sleeps until t (microsecond precision); false when woken by Signal().
  bool SleepUntil(std::chrono::steady_clock::time_point t) const;
  int Fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

/// Raw byte transport. Used only by the serving thread.
class Transport {
 public:
  enum class Io { kData, kTimeout, kHangup, kStopped, kError };
  virtual ~Transport() = default;
  /// Waits up to timeout_ms for bytes. kHangup: nobody has the other end
  /// open (a pty whose slave is closed); the caller keeps polling.
  virtual Io Read(unsigned char* buf, size_t cap, size_t* got, int timeout_ms) = 0;
  /// Writes all n bytes; false when the other end went away or on stop.
  virtual bool Write(const unsigned char* p, size_t n) = 0;
  /// Discards bytes queued in either direction (after a hang-up).
  virtual void Flush() = 0;
  /// The path the tool opens: the symlink, the pty slave or the device.
  virtual const std::string& Name() const = 0;
};

/// Creates a raw pseudo-terminal pair. When link is not empty a symlink to the
/// slave is made there; a stale symlink is replaced, anything else at that
/// path is left alone and the creation fails. Returns null with err set.
std::unique_ptr<Transport> CreatePty(const std::string& link, const Waker& waker, std::string* err);

/// Opens a serial device raw at the given baud rate, no flow control.
std::unique_ptr<Transport> OpenDevice(const std::string& path, unsigned baud, const Waker& waker,
                                      std::string* err);

}  // namespace q470sim

// Events, mutexes, waits with time-out, sleeping and ticks: the
// synchronisation primitives the framework's threads are built on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace plat {

/// Time-out value meaning "no limit".
constexpr uint32_t kInfinite = 0xFFFFFFFF;

/// Something a thread can wait for with a time-out (event, mutex).
class Waitable {
 public:
  virtual ~Waitable() = default;
  /// Waits up to ms milliseconds (kInfinite = no limit) to obtain the object:
  /// a signalled event (an auto-reset event is reset by obtaining it) or a
  /// mutex (then held by the caller). Returns true when obtained.
  virtual bool WaitFor(uint32_t ms) = 0;
  /// Gives back what WaitFor obtained: unlocks a mutex, nothing for events.
  virtual void ReleaseAfterWait() {}
};

/// A Win32-style event, manual- or auto-reset. Any thread may Set/Reset/wait.
class Event final : public Waitable {
 public:
  Event(bool manualReset, bool initiallySet);
  ~Event() override;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  /// Signals the event and wakes its waiters (one of them obtains an
  /// auto-reset event). Never blocks on a waiter.
  void Set();
  void Reset();
  bool IsSet() const;
  /// Waits without polling: waiters register with the event and sleep on a
  /// condition variable until Set or the time-out.
  bool WaitFor(uint32_t ms) override;

 private:
  friend int WaitAny(std::initializer_list<Event*> events, uint32_t ms);
  struct Impl;
  Impl* impl_;
};

/// Waits until one of the events is signalled (obtaining it: an auto-reset
/// event is reset) or ms runs out. Returns the index of the event obtained
/// (the lowest index when several are set), or -1 on time-out.
int WaitAny(std::initializer_list<Event*> events, uint32_t ms);

/// A recursive mutex with timed waits, as a Win32 mutex behaves for its owner.
/// Built on a plain mutex and a condition variable (the owner and depth are
/// kept here) so that thread checkers see every lock and unlock.
class Mutex final : public Waitable {
 public:
  Mutex();
  ~Mutex() override;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  /// Gives up one level of ownership. A caller that does not own the mutex
  /// changes nothing; that is a programming error, reported to the misuse
  /// handler.
  void Unlock();
  bool WaitFor(uint32_t ms) override;
  void ReleaseAfterWait() override { Unlock(); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint32_t owner_ = 0;  // CurrentThreadId of the holder, 0 when free
  uint32_t depth_ = 0;
};

/// Scoped lock of a Mutex.
class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_(m) { m_.Lock(); }
  ~MutexLock() { m_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

/// Programming errors found at run time (a mutex unlocked by a thread that
/// does not hold it) go to one handler, with a one-line description. The
/// default handler writes the line to stderr and, in builds without NDEBUG
/// (the sanitizer and test builds), aborts, so that any test that makes such
/// an error fails. SetMisuseHandler returns the previous handler; null
/// restores the default. Thread-safe.
using MisuseHandler = void (*)(const char* what);
MisuseHandler SetMisuseHandler(MisuseHandler handler);
/// Programming errors reported since the process started.
uint64_t MisuseCount();

/// Suspends the calling thread for ms milliseconds.
void Sleep(uint32_t ms);

/// Milliseconds of a monotonic clock (wraps after 49.7 days, as GetTickCount).
uint32_t TickCount();

}  // namespace plat

// Threads that are created suspended and started by Resume, as the framework's
// worker threads need them.
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

/// The calling thread's id (never 0).
uint32_t CurrentThreadId();

/// One platform thread. The object may be destroyed at any time, also by the
/// thread itself from inside its entry routine: destruction never blocks and
/// never ends the thread (it is detached).
class Thread {
 public:
  using Entry = uint32_t (*)(void* param);

  /// Creates a thread that will run entry(param) once Resume is called.
  /// Returns 0 and the thread in *out, or the platform error (14 when out of
  /// memory, 1450 when the system has no thread to give).
  static uint32_t CreateSuspended(Entry entry, void* param, std::unique_ptr<Thread>* out);

  virtual ~Thread() = default;
  /// Lets the thread run its entry routine. Only the first call has effect.
  virtual void Resume() = 0;
  /// The thread's id, known from creation on.
  virtual uint32_t Id() const = 0;
  /// True until the entry routine has returned.
  virtual bool IsRunning() const = 0;
  /// The entry routine's return value; 259 (STILL_ACTIVE) while running.
  virtual uint32_t ExitCode() const = 0;
  /// Waits up to ms milliseconds (kInfinite = no limit) for the entry routine
  /// to return; true once it has. Returns at once when it already has.
  virtual bool WaitForExit(uint32_t ms) = 0;
};

}  // namespace plat

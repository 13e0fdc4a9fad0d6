// CTovWorkerThread: a framework background thread that repeats DoWork until
// it fails or is asked to terminate, and pauses on a work event. Every wait is
// cut into PollInterval slices after which the terminate request is checked.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Sync.h"
#include "platform/Thread.h"
#include "framework/TovBase.h"

class CTovWorkerThread : public CTovWmNotifier {
 public:
  CTovWorkerThread();
  ~CTovWorkerThread() override;

  /// Called by the owner before StartThread. Base: 0.
  virtual TovResult Initialize();
  /// Creates the thread suspended, stores it, clears the requests, resumes it.
  virtual TovResult StartThread();
  /// Requests, callable from any thread: each takes the mutex, changes one
  /// flag or the work event and traces it. TerminateThread wakes a thread
  /// that waits for an event in WaitForSignal at once; other waits notice it
  /// at the end of their current slice.
  virtual TovResult TerminateThread();
  virtual TovResult SuspendThread();
  virtual TovResult ResumeThread();
  virtual TovResult SuspendWork();
  virtual void ResumeWork();
  /// The request flags, read without the mutex from any thread.
  virtual int IsTerminateRequested() const;
  virtual int IsSuspendRequested() const;
  /// Runs on the thread after Run; may destroy this object.
  virtual void OnEndThread(uint32_t exitCode);
  /// The thread's loop: OnBeginThread, then DoWork until it fails or a
  /// terminate request is seen. Runs on the thread.
  virtual uint32_t Run();
  /// The entry routine: Run, OnEndThread, and delete this when AutoDelete was
  /// set (read before OnEndThread, which may itself delete the object).
  virtual plat::Thread::Entry GetThreadProc();
  /// One pass of work; non-zero ends the loop.
  virtual TovResult DoWork();
  virtual TovResult OnBeginThread();

  /// Waits for object in PollInterval slices: 0 when obtained (and released
  /// again for a mutex), kThreadTerminated on a terminate request (for an event:
  /// as soon as it is made), 1460 when a limited timeout runs out. lockAtOnce
  /// waits without slices.
  TovResult WaitForSignal(plat::Waitable& object, uint32_t timeoutMs, int lockAtOnce);
  /// Waits until the thread has ended (polled in 100 ms steps); 0 at once
  /// (with a dead-lock trace) when called on the thread itself, 0 when no
  /// thread was started; 1460 when a limited timeout runs out. The owner then
  /// deletes the object.
  TovResult WaitForTermination(uint32_t timeoutMs);

  /// Id of the thread started by StartThread, 0 before.
  uint32_t GetThreadId() const { return threadId_.load(); }

  std::atomic<int> AutoDelete{1};
  int PollInterval = 1000;
  /// Manual-reset, signalled at construction; gates the base DoWork.
  plat::Event WorkEvent{true, true};
  /// Set by TerminateThread (manual reset; cleared by StartThread), for waits
  /// that must end at once on a terminate request.
  plat::Event TerminateEvent{true, false};

 protected:
  plat::Mutex mutex_;

 private:
  static uint32_t ThreadProc(void* param);

  std::unique_ptr<plat::Thread> thread_;
  std::atomic<uint32_t> threadId_{0};
  std::atomic<int> terminateRequest_{0};
  std::atomic<int> suspendRequest_{0};
};

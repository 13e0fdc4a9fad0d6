/*
 * Base worker thread. StartThread creates a suspended platform thread whose entry ThreadProc runs
 * Run (OnBeginThread, then DoWork passes until one returns non-zero or a terminate request is
 * seen), then OnEndThread, then deletes the object if AutoDelete was set. Other threads make
 * requests by changing atomic flags and the two events under mutex_. The thread sees these only
 * between passes or at a slice boundary inside WaitForSignal. The owner calls WaitForTermination
 * before deleting a non-AutoDelete object.
 */
#include "framework/TovWorkerThread.h"

#include "platform/Errors.h"

namespace {
// Step length for WaitForTermination's polling loop.
constexpr uint32_t kTerminationPollMs = 100;
}  // namespace

CTovWorkerThread::CTovWorkerThread() = default;

// The thread object is detached: destroying it, also from inside the thread's
// own end routine, never waits for or ends the thread.
CTovWorkerThread::~CTovWorkerThread() = default;

TovResult CTovWorkerThread::Initialize() { return 0; }

TovResult CTovWorkerThread::StartThread() {
  std::unique_ptr<plat::Thread> thread;
  // The thread starts suspended so that thread_, the id and the cleared requests are all in place
  // before Run can read them.
  uint32_t err = plat::Thread::CreateSuspended(GetThreadProc(), this, &thread);
  if (err != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, err, "AfxBeginThread failed.");
    return err;
  }
  plat::Thread* t = thread.get();
  thread_ = std::move(thread);
  threadId_.store(t->Id());
  // Clearing a request left over from an earlier run lets a restarted thread keep running instead
  // of ending at once.
  terminateRequest_.store(0);
  suspendRequest_.store(0);
  // If TerminateEvent stayed set, WaitAny would return straight away in each slice, and event
  // waits would spin without blocking.
  TerminateEvent.Reset();
  // An AutoDelete object may be gone as soon as its thread runs, so nothing
  // of this object is touched after the resume.
  t->Resume();
  return 0;
}

TovResult CTovWorkerThread::TerminateThread() {
  // The lock only orders requests against each other; the readers at 188 and 190 read the flags
  // without it.
  plat::MutexLock lock(mutex_);
  terminateRequest_.store(1);
  TerminateEvent.Set();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "TerminateThread() requested.");
  return 0;
}

TovResult CTovWorkerThread::SuspendThread() {
  plat::MutexLock lock(mutex_);
  suspendRequest_.store(1);
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "SuspendThread() requested.");
  return 0;
}

TovResult CTovWorkerThread::ResumeThread() {
  plat::MutexLock lock(mutex_);
  suspendRequest_.store(0);
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "ResumeThread() requested.");
  return 0;
}

TovResult CTovWorkerThread::SuspendWork() {
  plat::MutexLock lock(mutex_);
  WorkEvent.Reset();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "SuspendWork() requested.");
  return 0;
}

void CTovWorkerThread::ResumeWork() {
  plat::MutexLock lock(mutex_);
  WorkEvent.Set();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "ResumeWork() requested.");
}

int CTovWorkerThread::IsTerminateRequested() const { return terminateRequest_.load(); }

int CTovWorkerThread::IsSuspendRequested() const { return suspendRequest_.load(); }

void CTovWorkerThread::OnEndThread(uint32_t exitCode) {
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, exitCode, "Exited from worker thread loop.");
}

uint32_t CTovWorkerThread::Run() {
  TovResult r = OnBeginThread();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "OnBeginThread() returned non zero value.");
    return r;
  }
  // A terminate request made during OnBeginThread skips DoWork entirely.
  if (IsTerminateRequested()) return 0;
  do {
    r = DoWork();
  } while (r == 0 && !IsTerminateRequested());
  return r;
}

plat::Thread::Entry CTovWorkerThread::GetThreadProc() { return &CTovWorkerThread::ThreadProc; }

TovResult CTovWorkerThread::DoWork() {
  // The wait result is ignored: a terminate request ends the wait, and Run's loop condition then
  // stops the thread. A reset WorkEvent holds the base loop here.
  if (WaitForSignal(WorkEvent, plat::kInfinite, 0) == 0) plat::Sleep(1000);
  return 0;
}

TovResult CTovWorkerThread::OnBeginThread() {
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Entering worker thread loop.");
  return 0;
}

uint32_t CTovWorkerThread::ThreadProc(void* param) {
  auto* self = static_cast<CTovWorkerThread*>(param);
  uint32_t exitCode = self->Run();
  const int autoDelete = self->AutoDelete.load();
  // OnEndThread may destroy the object (a session deletes its processor from
  // there); only what was read before it is used afterwards.
  self->OnEndThread(exitCode);
  if (autoDelete) delete self;
  return exitCode;
}

TovResult CTovWorkerThread::WaitForSignal(plat::Waitable& object, uint32_t timeoutMs,
                                          int lockAtOnce) {
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Entering WaitForSignal().");
  TovResult r = 0;
  if (lockAtOnce) {
    object.WaitFor(plat::kInfinite);
  } else {
    // A PollInterval of zero or below becomes a 1 ms slice.
    const uint32_t slice = PollInterval > 0 ? static_cast<uint32_t>(PollInterval) : 1;
    uint32_t remaining = timeoutMs;
    // Only an event can be waited on together with TerminateEvent; any other waitable notices a
    // terminate request only when its slice ends.
    auto* event = dynamic_cast<plat::Event*>(&object);
    for (;;) {
      if (event != nullptr) {
        // A terminate request ends the wait at once, not at the slice's end.
        if (plat::WaitAny({event, &TerminateEvent}, slice) == 0) break;
      } else if (object.WaitFor(slice)) {
        break;
      }
      if (IsTerminateRequested()) {
        r = tov::kThreadTerminated;
        break;
      }
      // The timeout is rounded up to whole slices. For example, with 2500 ms and 1000 ms slices,
      // remaining goes 2500, 1500, 500, and the third failed slice returns a timeout after about
      // 3000 ms.
      if (timeoutMs != plat::kInfinite) {
        if (remaining <= slice) {
          r = plat::kErrTimeout;
          break;
        }
        remaining -= slice;
      }
    }
  }
  // The object is released only after it was obtained, never after a timeout or a terminate.
  if (r == 0) object.ReleaseAfterWait();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, r, "Exiting WaitForSignal().");
  return r;
}

TovResult CTovWorkerThread::WaitForTermination(uint32_t timeoutMs) {
  // A thread that waits for its own end would never return.
  if (threadId_.load() == plat::CurrentThreadId()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, 0, "Detected dead-lock situation.");
    return 0;
  }
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Waiting for thread termination.");
  uint32_t waited = 0;
  // With no thread ever started, the loop is skipped and the result is 0.
  while (thread_ && thread_->IsRunning()) {
    if (timeoutMs != plat::kInfinite && waited >= timeoutMs) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrTimeout,
                "Thread did not terminate within timeout.");
      TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Exited from wait-thread-termination loop.");
      return plat::kErrTimeout;
    }
    // Polled in 100 ms steps, but a thread that ends within a step is seen
    // at once.
    thread_->WaitForExit(kTerminationPollMs);
    // This counts steps, not elapsed time. With a 250 ms timeout, the timeout is returned once
    // waited reaches 300.
    waited += kTerminationPollMs;
  }
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Exited from wait-thread-termination loop.");
  return 0;
}

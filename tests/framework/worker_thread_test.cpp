// Worker threads, their sliced waits and notifications, traced into a real
// logger file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ScratchDir.h"
#include "TextFiles.h"
#include "framework/TovLogger.h"
#include "framework/TovWorkerThread.h"
#include "platform/Errors.h"
#include "platform/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since t0 on the steady clock, truncated by duration_cast; the tests use it as a
// lower bound on sliced waits and as an upper bound on how quickly a terminate request takes
// effect.
long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Test worker with hooks that each test can swap: DoWork counts every pass and then runs work if
// it is set, or else the base DoWork. OnBeginThread always runs the base, but returns begin's
// result when begin is set. OnEndThread records the exit code before the base runs and sets ended
// after it. The optional destroyed event lets a test see the object's destruction once it may no
// longer touch the pointer.
class CProbeWorker : public CTovWorkerThread {
 public:
  explicit CProbeWorker(CTovLogger* logger, plat::Event* destroyed = nullptr)
      : logger_(logger), destroyed_(destroyed) {}
  ~CProbeWorker() override {
    if (destroyed_) destroyed_->Set();
  }
  const char* GetClassName() const override { return "CProbeWorker"; }
  CTovLogger* GetLogger() override { return logger_; }
  // passes is incremented before work runs, so inside work the third pass already reads passes ==
  // 3.
  TovResult DoWork() override {
    ++passes;
    return work ? work(*this) : CTovWorkerThread::DoWork();
  }
  TovResult OnBeginThread() override {
    TovResult r = CTovWorkerThread::OnBeginThread();
    return begin ? begin() : r;
  }
  void OnEndThread(uint32_t code) override {
    exitCode = code;
    CTovWorkerThread::OnEndThread(code);
    ended.Set();
  }

  std::function<TovResult(CProbeWorker&)> work;
  std::function<TovResult()> begin;
  std::atomic<int> passes{0};
  // Starts at a value different from every expected exit code, so an OnEndThread that never ran
  // fails the checks.
  std::atomic<uint32_t> exitCode{0xDEAD};
  plat::Event ended{true, false};

 private:
  CTovLogger* logger_;
  plat::Event* destroyed_;
};

// Counts the slices a wait is cut into.
class CountingWaitable : public plat::Waitable {
 public:
  // Each call counts one slice and then forwards to event, so calls equals the number of slices
  // WaitForSignal cut its wait into.
  bool WaitFor(uint32_t ms) override {
    ++calls;
    return event.WaitFor(ms);
  }
  plat::Event event{true, false};
  std::atomic<int> calls{0};
};

class WorkerThreadTest : public testing::Test {
 protected:
  // Each test logs to a fresh file in its own scratch folder, at level 1. Logged searches the
  // whole file text, so it matches any entry written so far in the test.
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    logger_.SetFileName(kTovChannelFlow, dir_.File("flow.TOVLOG"));
    ASSERT_EQ(0u, logger_.StartLogging(kTovChannelFlow, 1));
  }
  void TearDown() override { logger_.StopLogging(kTovChannelFlow); }
  std::string Log() { return support::ReadText(dir_.File("flow.TOVLOG")); }
  bool Logged(const std::string& codeAndText) { return Log().find(codeAndText) != std::string::npos; }

  support::ScratchDir dir_{"pelix-worker"};
  CTovCtrlLogger logger_;
};

// Slices are counted whole and rounded up, and each slice waits a full PollInterval, even the last
// one. A 1001 ms timeout with 1000 ms slices takes 2 slices. A 250 ms timeout with 100 ms slices
// takes 3 slices, so at least 300 ms. A zero timeout still waits one full slice.
TEST_F(WorkerThreadTest, WaitForSignalCountsWholeSlices) {
  const struct {
    int poll;
    uint32_t timeout;
    int slices;
  } cases[] = {
      {1000, 1000, 1},
      {1000, 1001, 2},
      {100, 250, 3},
      {100, 0, 1},
      {100, 300, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.poll << "/" << c.timeout);
    CProbeWorker worker(&logger_);
    worker.PollInterval = c.poll;
    CountingWaitable never;
    auto t0 = Clock::now();
    // never is never set, so every case runs out its timeout.
    EXPECT_EQ(plat::kErrTimeout, worker.WaitForSignal(never, c.timeout, 0));
    EXPECT_EQ(c.slices, never.calls.load());
    EXPECT_GE(MsSince(t0), static_cast<long long>(c.slices) * c.poll);
  }
  EXPECT_TRUE(Logged("RC(000005b4), This operation returned because the timeout period "
                     "expired.\r\n  Exiting WaitForSignal()."));
}

TEST_F(WorkerThreadTest, WaitForSignalObtainsEventsAndMutexes) {
  CProbeWorker worker(&logger_);
  worker.PollInterval = 50;
  CountingWaitable set;
  set.event.Set();
  // An event that is already set is obtained in the first slice.
  EXPECT_EQ(0u, worker.WaitForSignal(set, 1000, 0));
  EXPECT_EQ(1, set.calls.load());

  // A mutex held elsewhere runs the wait out; once free it is obtained and
  // given back, so another thread can take it afterwards.
  plat::Mutex m;
  plat::Event held(true, false), release(true, false);
  // The holder thread keeps m locked until release is set. Waiting on held ensures the timed wait
  // below starts only after the lock is taken.
  std::thread holder([&] {
    m.Lock();
    held.Set();
    release.WaitFor(plat::kInfinite);
    m.Unlock();
  });
  held.WaitFor(plat::kInfinite);
  EXPECT_EQ(plat::kErrTimeout, worker.WaitForSignal(m, 120, 0));
  release.Set();
  holder.join();
  // Once holder has unlocked m, both an infinite wait and a zero wait obtain it. The check on
  // other below proves that each one also released m afterwards.
  EXPECT_EQ(0u, worker.WaitForSignal(m, plat::kInfinite, 0));
  EXPECT_EQ(0u, worker.WaitForSignal(m, 0, 1));
  bool otherGotIt = false;
  std::thread other([&] {
    otherGotIt = m.WaitFor(0);
    if (otherGotIt) m.Unlock();
  });
  other.join();
  EXPECT_TRUE(otherGotIt);
}

// A terminate request issued while the base DoWork waits on a suspended work
// event ends the wait within a slice; Run returns 0.
TEST_F(WorkerThreadTest, TerminateDuringSuspendedWorkEndsWithinASlice) {
  CProbeWorker worker(&logger_);
  // A worker on the stack must not be deleted by its own thread. With the default setting, the
  // thread deletes the object, as the auto-delete test shows.
  worker.AutoDelete = 0;
  ASSERT_EQ(0u, worker.Initialize());
  // With work suspended before the start, the first base DoWork pass blocks on WorkEvent. Checking
  // passes == 1 shows that the terminate ended that wait rather than letting a second pass begin.
  worker.SuspendWork();
  ASSERT_EQ(0u, worker.StartThread());
  EXPECT_NE(0u, worker.GetThreadId());
  // Gives the thread time to enter that wait before the terminate request.
  plat::Sleep(200);
  auto t0 = Clock::now();
  worker.TerminateThread();
  EXPECT_EQ(0u, worker.WaitForTermination(plat::kInfinite));
  EXPECT_LT(MsSince(t0), 3000);
  // The loop still ends with exit code 0, even though the wait returned a thread-terminated
  // result.
  EXPECT_EQ(0u, worker.exitCode.load());
  EXPECT_EQ(1, worker.passes.load());
  std::string log = Log();
  for (const char* text : {
           "Entering worker thread loop.",
           "SuspendWork() requested.",
           "TerminateThread() requested.",
           "RC(20200005), Thread terminated.\r\n  Exiting WaitForSignal().",
           "Waiting for thread termination.",
           "Exited from worker thread loop.",
           "Exited from wait-thread-termination loop.",
       }) {
    EXPECT_NE(std::string::npos, log.find(text)) << text;
  }
}

// A thread waiting for an event sees a terminate request at once, however
// long its slices: a session hands over to the next client without waiting
// out a slice.
TEST_F(WorkerThreadTest, TerminateWakesAnEventWait) {
  CProbeWorker worker(&logger_);
  // The slice is ten minutes long. If only the end of a slice noticed the request, join would hang
  // for ten minutes, and the 60 s bound catches that.
  worker.PollInterval = 600000;
  plat::Event never(true, false);
  TovResult r = 0;
  std::thread waiter([&] { r = worker.WaitForSignal(never, plat::kInfinite, 0); });
  plat::Sleep(100);
  const auto t0 = Clock::now();
  worker.TerminateThread();
  waiter.join();
  EXPECT_EQ(r, tov::kThreadTerminated);
  EXPECT_LT(MsSince(t0), 60000) << "woken only by the end of its slice";
}

// Passes repeat while they succeed, until a terminate request; a failing
// pass ends the loop with its result.
TEST_F(WorkerThreadTest, RunRepeatsPassesUntilTerminateOrFailure) {
  const struct {
    TovResult failAt3;
    uint32_t exitCode;
  } cases[] = {{0, 0}, {0x20420010, 0x20420010}};
  for (const auto& c : cases) {
    CProbeWorker worker(&logger_);
    worker.AutoDelete = 0;
    plat::Event third(true, false);
    worker.work = [&](CProbeWorker& w) -> TovResult {
      if (w.passes.load() == 3) {
        third.Set();
        if (c.failAt3) return c.failAt3;
      }
      plat::Sleep(5);
      return 0;
    };
    ASSERT_EQ(0u, worker.StartThread());
    ASSERT_TRUE(third.WaitFor(10000));
    // Only the succeeding case needs the request. Passes are checked only for a failure, because
    // in the other case more passes may run before the terminate is seen.
    if (!c.failAt3) worker.TerminateThread();
    EXPECT_EQ(0u, worker.WaitForTermination(plat::kInfinite));
    EXPECT_EQ(c.exitCode, worker.exitCode.load());
    if (c.failAt3) {
      EXPECT_EQ(3, worker.passes.load());
    }
  }
}

// A nonzero result from OnBeginThread skips every DoWork pass, becomes the exit code, and is
// traced at level 1.
TEST_F(WorkerThreadTest, NonZeroOnBeginThreadEndsTheThreadAtOnce) {
  CProbeWorker worker(&logger_);
  worker.AutoDelete = 0;
  worker.begin = [] { return tov::kIncorrectState; };
  ASSERT_EQ(0u, worker.StartThread());
  EXPECT_EQ(0u, worker.WaitForTermination(plat::kInfinite));
  EXPECT_EQ(tov::kIncorrectState, worker.exitCode.load());
  EXPECT_EQ(0, worker.passes.load());
  EXPECT_TRUE(Logged("LEVEL01"));
  EXPECT_TRUE(Logged("RC(20200007), Internal error, object is in incorrect state.\r\n"
                     "  OnBeginThread() returned non zero value."));
}

TEST_F(WorkerThreadTest, WaitForTerminationOnItsOwnThreadReturnsAtOnce) {
  CProbeWorker worker(&logger_);
  worker.AutoDelete = 0;
  std::atomic<uint32_t> selfResult{0xDEAD};
  std::atomic<long long> selfMs{-1};
  // Waiting for its own termination from the worker thread returns 0 at once and traces a
  // dead-lock entry at level 1. The pass then returns 1, which ends the loop.
  worker.work = [&](CProbeWorker& w) -> TovResult {
    auto t0 = Clock::now();
    selfResult = w.WaitForTermination(plat::kInfinite);
    selfMs = MsSince(t0);
    return 1;
  };
  ASSERT_EQ(0u, worker.StartThread());
  EXPECT_EQ(0u, worker.WaitForTermination(plat::kInfinite));
  EXPECT_EQ(0u, selfResult.load());
  EXPECT_LT(selfMs.load(), 3000);
  std::string log = Log();
  size_t at = log.find("  Detected dead-lock situation.");
  ASSERT_NE(std::string::npos, at);
  // Equal positions mean the nearest level tag before the dead-lock line is LEVEL01.
  EXPECT_EQ(log.rfind("LEVEL", at), log.rfind("LEVEL01", at));  // a level 1 entry
}

TEST_F(WorkerThreadTest, WaitForTerminationWithLimitRunsOut) {
  CProbeWorker worker(&logger_);
  worker.AutoDelete = 0;
  // With work suspended, the thread never ends by itself, so the 300 ms limit must run out. The
  // later terminate lets the thread finish before the stack object goes away.
  worker.PollInterval = 50;
  worker.SuspendWork();
  ASSERT_EQ(0u, worker.StartThread());
  auto t0 = Clock::now();
  EXPECT_EQ(plat::kErrTimeout, worker.WaitForTermination(300));
  EXPECT_GE(MsSince(t0), 300);
  EXPECT_TRUE(Logged("RC(000005b4), This operation returned because the timeout period "
                     "expired.\r\n  Thread did not terminate within timeout."));
  worker.TerminateThread();
  EXPECT_EQ(0u, worker.WaitForTermination(plat::kInfinite));
}

// AutoDelete is left at its default, so the thread deletes the object after work returns 5. Only
// the destroyed event is observed after that.
TEST_F(WorkerThreadTest, AutoDeleteDestroysTheObjectWhenItsThreadEnds) {
  plat::Event destroyed(true, false);
  auto* worker = new CProbeWorker(&logger_, &destroyed);
  worker->work = [](CProbeWorker&) -> TovResult { return 5; };
  ASSERT_EQ(0u, worker->StartThread());
  worker = nullptr;  // no longer ours to touch
  EXPECT_TRUE(destroyed.WaitFor(10000));
}

// OnEndThread may destroy the object itself (as a session destroys its task
// processor); the entry routine must not touch it afterwards.
TEST_F(WorkerThreadTest, OnEndThreadMayDeleteTheObject) {
  // Deletes itself after the base OnEndThread. AutoDelete = 0 keeps the entry routine from
  // deleting it a second time.
  struct CSelfDeleting : CProbeWorker {
    using CProbeWorker::CProbeWorker;
    void OnEndThread(uint32_t code) override {
      CProbeWorker::OnEndThread(code);
      delete this;
    }
  };
  plat::Event destroyed(true, false);
  auto* worker = new CSelfDeleting(&logger_, &destroyed);
  worker->AutoDelete = 0;
  worker->work = [](CProbeWorker&) -> TovResult { return 1; };
  ASSERT_EQ(0u, worker->StartThread());
  EXPECT_TRUE(destroyed.WaitFor(10000));
}

// The requests run in order on a thread that was never started. Each one changes one flag or event
// and traces a success entry carrying the class name.
TEST_F(WorkerThreadTest, RequestsChangeOneThingAndTraceIt) {
  CProbeWorker worker(&logger_);
  const struct {
    std::function<void()> request;
    const char* text;
    std::function<bool()> effect;
  } cases[] = {
      {[&] { worker.SuspendThread(); }, "SuspendThread() requested.",
       [&] { return worker.IsSuspendRequested() == 1; }},
      {[&] { worker.ResumeThread(); }, "ResumeThread() requested.",
       [&] { return worker.IsSuspendRequested() == 0; }},
      {[&] { worker.SuspendWork(); }, "SuspendWork() requested.",
       [&] { return !worker.WorkEvent.IsSet(); }},
      {[&] { worker.ResumeWork(); }, "ResumeWork() requested.",
       [&] { return worker.WorkEvent.IsSet(); }},
      {[&] { worker.TerminateThread(); }, "TerminateThread() requested.",
       [&] { return worker.IsTerminateRequested() == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.request();
    EXPECT_TRUE(c.effect());
    EXPECT_TRUE(Logged(std::string(" : CProbeWorker\r\n  RC(00000000), The operation completed "
                                   "successfully.\r\n  ") + c.text));
  }
  // A thread that was never started has nothing to wait for.
  EXPECT_EQ(0u, worker.WaitForTermination(100));
}

// ---------------------------------------------------------------------------
// Notifications

class CProbeNotifier : public CTovWmNotifier {
 public:
  explicit CProbeNotifier(CTovLogger* logger) : logger_(logger) {}
  const char* GetClassName() const override { return "CProbeNotifier"; }
  CTovLogger* GetLogger() override { return logger_; }

 private:
  CTovLogger* logger_;
};

TEST_F(WorkerThreadTest, NotifyDeliversSynchronouslyAndTraces) {
  std::atomic<uint32_t> handlerThread{0};
  // The handler returns 0x2a only for message 1025 with wParam 1 and lParam 2, and -1 for anything
  // else. It records which thread it ran on.
  plat::ThreadNotifyTarget window([&](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    handlerThread = plat::CurrentThreadId();
    return msg == 1025 && w == 1 && l == 2 ? 0x2a : -1;
  });
  CProbeNotifier notifier(&logger_);
  EXPECT_EQ(1, notifier.GetNotifyCount());

  // A slot without a window traces the skip, returns 0, and never calls the handler.
  EXPECT_EQ(0, notifier.Notify(3, 7, 0));  // no window yet
  EXPECT_TRUE(Logged("Skipped sending message uMsgID=0401, wParam=0x0003, lParam=0x0007."));
  EXPECT_EQ(0u, handlerThread.load());

  // SetNotifyWindow returns the slot's previous window, null here. Notify then returns the
  // handler's result, and the handler ran on a thread other than the caller's.
  EXPECT_EQ(nullptr, notifier.SetNotifyWindow(0, &window));
  EXPECT_EQ(0x2a, notifier.Notify(1, 2, 0));
  EXPECT_NE(0u, handlerThread.load());
  EXPECT_NE(plat::CurrentThreadId(), handlerThread.load());
  EXPECT_TRUE(Logged("Sending message uMsgID=0401, wParam=0x0001, lParam=0x0002."));
  EXPECT_TRUE(Logged("Returned from SendMessage uMsgID=0401, wParam=0x0001, lParam=0x0002, "
                     "res=0x002a."));

  // A different message reaches the handler as such.
  EXPECT_EQ(1025u, notifier.SetNotifyMessage(0, 1030));
  EXPECT_EQ(-1, notifier.Notify(1, 2, 0));

  // Resizing resets every slot; slots outside the table do nothing.
  notifier.SetNotifyCount(2);
  EXPECT_EQ(nullptr, notifier.GetNotifyWindow(0));
  EXPECT_EQ(1025u, notifier.GetNotifyMessage(1));
  EXPECT_EQ(nullptr, notifier.SetNotifyWindow(5, &window));
  EXPECT_EQ(0, notifier.Notify(1, 2, 5));
  EXPECT_EQ(0, notifier.Notify(1, 2, -1));
  EXPECT_EQ(nullptr, notifier.GetNotifyWindow(2));
}

// At level 4, a level 5 entry is dropped and a level 4 entry is written. A notifier without a
// logger reports level 0 and writes nothing.
TEST_F(WorkerThreadTest, TraceRespectsTheLevelAndNeedsALogger) {
  CProbeNotifier traced(&logger_), silent(nullptr);
  logger_.SetLevel(kTovChannelFlow, 4);
  traced.TOV_TRACE(kTovChannelFlow, 5, 0, "not at level five");
  traced.TOV_TRACE(kTovChannelFlow, 4, 0, "at level four");
  silent.TOV_TRACE(kTovChannelFlow, 1, 0, "nowhere");
  EXPECT_EQ(0, silent.GetLogLevel(kTovChannelFlow));
  EXPECT_EQ(4, traced.GetLogLevel(kTovChannelFlow));
  EXPECT_FALSE(Logged("not at level five"));
  EXPECT_TRUE(Logged("at level four"));
  EXPECT_FALSE(Logged("nowhere"));
}

}  // namespace

// Platform threads: created suspended, resumed, destroyable from inside.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

// Shared by a test and ProbeEntry: runs counts entries and seenId is the id seen inside the
// thread, while the two manual-reset events, created unset, hold the entry until go is set and
// report its end.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> seenId{0};
  plat::Event go{true, false};
  plat::Event finished{true, false};
  std::unique_ptr<plat::Thread> self;  // destroyed by the thread itself when set
};

uint32_t ProbeEntry(void* param) {
  auto* p = static_cast<Probe*>(param);
  p->seenId = plat::CurrentThreadId();
  ++p->runs;
  p->go.WaitFor(plat::kInfinite);
  // When a test has handed the Thread object to the probe, this destroys it from its own thread;
  // otherwise reset does nothing.
  p->self.reset();
  p->finished.Set();
  return 42;
}

TEST(ThreadTest, RunsOnlyAfterResumeAndReportsItsEnd) {
  Probe probe;
  std::unique_ptr<plat::Thread> t;
  ASSERT_EQ(0u, plat::Thread::CreateSuspended(ProbeEntry, &probe, &t));
  ASSERT_TRUE(t);
  EXPECT_NE(0u, t->Id());
  EXPECT_NE(plat::CurrentThreadId(), t->Id());
  // Before Resume the entry has not run: the wait times out, the thread counts as running, and
  // ExitCode gives a value other than the entry's 42.
  EXPECT_FALSE(t->WaitForExit(100));
  EXPECT_EQ(0, probe.runs.load());
  EXPECT_TRUE(t->IsRunning());
  EXPECT_EQ(259u, t->ExitCode());

  t->Resume();
  t->Resume();  // only the first call counts
  EXPECT_FALSE(t->WaitForExit(50));
  EXPECT_TRUE(t->IsRunning());
  // Only go lets the entry return, so the thread is still running after the second Resume.
  probe.go.Set();
  EXPECT_TRUE(t->WaitForExit(plat::kInfinite));
  EXPECT_FALSE(t->IsRunning());
  EXPECT_EQ(42u, t->ExitCode());
  EXPECT_EQ(1, probe.runs.load());
  EXPECT_EQ(t->Id(), probe.seenId.load());
}

TEST(ThreadTest, ThreadMayDestroyItsOwnObject) {
  auto probe = std::make_unique<Probe>();
  ASSERT_EQ(0u, plat::Thread::CreateSuspended(ProbeEntry, probe.get(), &probe->self));
  plat::Thread* raw = probe->self.get();
  // go is set before Resume so the entry runs straight through; raw is kept because self is reset
  // inside the thread, and finished is waited on instead of the Thread object, which may already
  // be gone.
  probe->go.Set();
  raw->Resume();
  ASSERT_TRUE(probe->finished.WaitFor(10000));
  EXPECT_EQ(nullptr, probe->self);
  EXPECT_EQ(1, probe->runs.load());
}

TEST(ThreadTest, ObjectDestroyedBeforeResumeNeverRunsTheEntry) {
  Probe probe;
  {
    std::unique_ptr<plat::Thread> t;
    ASSERT_EQ(0u, plat::Thread::CreateSuspended(ProbeEntry, &probe, &t));
  }
  // Gives any thread that had started time to run the entry, which would raise runs.
  plat::Sleep(100);
  EXPECT_EQ(0, probe.runs.load());
}

TEST(ThreadTest, CurrentThreadIdIsStablePerThread) {
  uint32_t a = plat::CurrentThreadId();
  EXPECT_NE(0u, a);
  EXPECT_EQ(a, plat::CurrentThreadId());
}

}  // namespace

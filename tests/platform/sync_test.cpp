// Events, WaitAny and the recursive mutex, exercised across real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(EventTest, ResetModesTable) {
  struct Case {
    bool manual;
    bool secondWaitObtains;  // after one successful wait, is it still set?
  };
  const Case cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manual ? "manual" : "auto");
    plat::Event e(c.manual, false);
    EXPECT_FALSE(e.WaitFor(0));
    e.Set();
    EXPECT_TRUE(e.WaitFor(0));
    EXPECT_EQ(c.secondWaitObtains, e.WaitFor(0));
    EXPECT_EQ(c.secondWaitObtains, e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.IsSet());
  }
}

TEST(EventTest, WaitAnyPrefersLowestSetIndexAndResetsOnlyTheAutoEventObtained) {
  plat::Event a(false, false), b(false, true), c(false, true);
  EXPECT_EQ(1, plat::WaitAny({&a, &b, &c}, 0));
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(c.IsSet());
  EXPECT_EQ(2, plat::WaitAny({&a, &b, &c}, plat::kInfinite));
  EXPECT_EQ(-1, plat::WaitAny({&a, &b, &c}, 0));
}

TEST(EventTest, WaitAnyTimesOutAfterAtLeastTheTimeGiven) {
  plat::Event a(true, false), b(false, false);
  auto t0 = Clock::now();
  EXPECT_EQ(-1, plat::WaitAny({&a, &b}, 150));
  EXPECT_GE(MsSince(t0), 150);
}

// An unlimited wait on several events is woken by a Set on any of them from
// another thread; the waiter learns which one.
TEST(EventTest, WaitAnyWakesOnSetFromAnotherThread) {
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    plat::Event e0(false, false), e1(true, false), e2(false, false);
    plat::Event* all[] = {&e0, &e1, &e2};
    std::atomic<int> got{-2};
    std::thread waiter([&] { got = plat::WaitAny({&e0, &e1, &e2}, plat::kInfinite); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    all[which]->Set();
    waiter.join();
    EXPECT_EQ(which, got.load());
  }
}

// Two threads waiting for one auto-reset event: each Set releases exactly one.
TEST(EventTest, AutoResetEventReleasesOneWaiterPerSet) {
  plat::Event e(false, false);
  plat::Event other(true, false);
  std::atomic<int> released{0};
  auto body = [&] {
    if (plat::WaitAny({&other, &e}, 10000) == 1) ++released;
  };
  std::thread t1(body), t2(body);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  e.Set();
  auto t0 = Clock::now();
  while (released.load() < 1 && MsSince(t0) < 10000) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, released.load());
  e.Set();
  t1.join();
  t2.join();
  EXPECT_EQ(2, released.load());
  EXPECT_FALSE(e.IsSet());
}

// Many sets and waits racing; every Set of the auto event is consumed once.
TEST(EventTest, ProducerConsumerCountsMatch) {
  plat::Event item(false, false);
  plat::Event done(true, false);
  std::atomic<int> consumed{0};
  const int kItems = 2000;
  std::thread consumer([&] {
    while (consumed.load() < kItems) {
      if (plat::WaitAny({&done, &item}, 10000) == 1) ++consumed;
    }
  });
  for (int i = 0; i < kItems; ++i) {
    // Wait until the last item was taken, so that no Set is merged.
    while (item.IsSet()) std::this_thread::yield();
    while (consumed.load() < i) std::this_thread::yield();
    item.Set();
  }
  consumer.join();
  EXPECT_EQ(kItems, consumed.load());
}

TEST(MutexTest, RecursiveForOwnerAndTimedForOthers) {
  plat::Mutex m;
  m.Lock();
  EXPECT_TRUE(m.WaitFor(0));  // recursive: the owner obtains it again
  m.Unlock();
  bool other = true;
  std::thread t([&] { other = m.WaitFor(50); });
  t.join();
  EXPECT_FALSE(other);
  m.Unlock();
  std::thread t2([&] {
    other = m.WaitFor(plat::kInfinite);
    if (other) m.ReleaseAfterWait();
  });
  t2.join();
  EXPECT_TRUE(other);
}

// Unlocking from a thread that does not hold the mutex is a programming
// error: it is reported and changes nothing, and the owner still holds it.
TEST(MutexTest, AnUnlockByANonOwnerIsReportedAndChangesNothing) {
  static std::atomic<int> reported{0};
  const plat::MisuseHandler previous =
      plat::SetMisuseHandler([](const char* what) {
        if (std::string(what).find("mutex") != std::string::npos) ++reported;
      });
  const uint64_t before = plat::MisuseCount();
  plat::Mutex m;
  m.Lock();
  std::thread([&] { m.Unlock(); }).join();  // never held there
  m.Unlock();
  m.Unlock();  // one level too many on the owner's own thread
  plat::SetMisuseHandler(previous);
  EXPECT_EQ(2, reported.load());
  EXPECT_EQ(before + 2, plat::MisuseCount());
  bool other = false;
  std::thread([&] {
    other = m.WaitFor(0);
    if (other) m.Unlock();
  }).join();
  EXPECT_TRUE(other) << "the owner's one real unlock freed the mutex";
}

TEST(TickCountTest, IsMonotonicAndCountsMilliseconds) {
  uint32_t a = plat::TickCount();
  plat::Sleep(50);
  uint32_t b = plat::TickCount();
  EXPECT_GE(static_cast<uint32_t>(b - a), 50u);
}

}  // namespace

// Waiters keep their wait state on their stacks and leave (obtained or out of
// time) while a setter may still be waking them; with more than eight waiters
// some are woken under the event's lock. The sanitizer builds catch a setter
// touching a waiter that has gone.
TEST(EventTest, WaitersLeavingWhileASetWakesThemAreSafe) {
  plat::Event e(false, false);
  std::atomic<bool> stop{false};
  std::atomic<int> obtained{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 12; ++t) {
    waiters.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (plat::WaitAny({&e}, 1) == 0) ++obtained;
      }
    });
  }
  std::thread setter([&] {
    while (!stop.load()) e.Set();
  });
  for (auto& t : waiters) t.join();
  stop = true;
  setter.join();
  EXPECT_GT(obtained.load(), 0);
}

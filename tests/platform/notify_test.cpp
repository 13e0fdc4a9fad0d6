// Headless notification target: synchronous delivery on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Notify.h"
#include "platform/Thread.h"

namespace {

TEST(ThreadNotifyTargetTest, ReturnsReceiversResultFromItsOwnThread) {
  std::atomic<uint32_t> handlerThread{0};
  plat::ThreadNotifyTarget target([&](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    handlerThread = plat::CurrentThreadId();
    return static_cast<intptr_t>(msg) * 1000 + static_cast<intptr_t>(w) * 10 + l;
  });
  const struct {
    uint32_t msg;
    uintptr_t w;
    intptr_t l;
  } cases[] = {{1025, 1, 2}, {1025, 3, 0}, {1026, 8, -5}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<intptr_t>(c.msg) * 1000 + static_cast<intptr_t>(c.w) * 10 + c.l,
              target.Send(c.msg, c.w, c.l));
  }
  EXPECT_NE(0u, handlerThread.load());
  EXPECT_NE(plat::CurrentThreadId(), handlerThread.load());
}

// A handler that notifies the same target (as a job answering one
// notification by causing another) is served directly, not dead-locked.
TEST(ThreadNotifyTargetTest, SendFromInsideTheHandlerIsDirect) {
  plat::ThreadNotifyTarget* self = nullptr;
  plat::ThreadNotifyTarget target([&](uint32_t, uintptr_t w, intptr_t) -> intptr_t {
    if (w == 0) return 7;
    return self->Send(1025, w - 1, 0) + 1;
  });
  self = &target;
  EXPECT_EQ(10, target.Send(1025, 3, 0));
}

// Messages from several threads are handled one at a time, each sender
// getting its own answer.
TEST(ThreadNotifyTargetTest, ConcurrentSendersAreServedOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  plat::ThreadNotifyTarget target([&](uint32_t, uintptr_t w, intptr_t) -> intptr_t {
    int n = ++inside;
    int m = maxInside.load();
    while (n > m && !maxInside.compare_exchange_weak(m, n)) {
    }
    --inside;
    return static_cast<intptr_t>(w) * 2;
  });
  std::vector<std::thread> senders;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (uintptr_t i = 0; i < 200; ++i) {
        uintptr_t w = static_cast<uintptr_t>(t) * 1000 + i;
        if (target.Send(1025, w, 0) != static_cast<intptr_t>(w * 2)) ++wrong;
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(1, maxInside.load());
}

}  // namespace

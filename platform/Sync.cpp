#include "platform/Sync.h"

#include "platform/Thread.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace plat {

namespace {

// One waiting thread. It registers a Link with every event it waits for;
// Set() wakes every registered waiter, and the waiters then race to obtain the
// event under its own lock, so an auto-reset event is obtained exactly once.
//
// Set() wakes waiters after letting go of the event's lock, so that a woken
// waiter does not at once block on that lock (a second round of futex calls
// on every hand-over). The waiter lives on its thread's stack; `inflight`
// counts the setters that still have to touch it, and the waiter does not
// leave WaitAny before that count is back at zero.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;
  std::atomic<int> inflight{0};
};

void Wake(Waiter* w) {
  {
    std::lock_guard<std::mutex> wl(w->m);
    w->signalled = true;
  }
  w->cv.notify_one();
  w->inflight.fetch_sub(1, std::memory_order_release);
}

struct Link {
  Waiter* waiter = nullptr;
  Link* prev = nullptr;
  Link* next = nullptr;
};

using Clock = std::chrono::steady_clock;

}  // namespace

struct Event::Impl {
  std::mutex m;
  bool manualReset;
  bool set;
  Link* head = nullptr;  // registered waiters, guarded by m

  Impl(bool manual, bool initially) : manualReset(manual), set(initially) {}

  // Takes the event if it is signalled. Caller holds m.
  bool TryObtainLocked() {
    if (!set) return false;
    if (!manualReset) set = false;
    return true;
  }
  void LinkLocked(Link* l) {
    l->prev = nullptr;
    l->next = head;
    if (head) head->prev = l;
    head = l;
  }
  void UnlinkLocked(Link* l) {
    if (l->prev) {
      l->prev->next = l->next;
    } else {
      head = l->next;
    }
    if (l->next) l->next->prev = l->prev;
    l->prev = l->next = nullptr;
  }
};

Event::Event(bool manualReset, bool initiallySet) : impl_(new Impl(manualReset, initiallySet)) {}

Event::~Event() { delete impl_; }

void Event::Set() {
  constexpr size_t kMost = 8;
  Waiter* woken[kMost];
  size_t n = 0;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->set = true;
    for (Link* l = impl_->head; l; l = l->next) {
      if (n < kMost) {
        l->waiter->inflight.fetch_add(1, std::memory_order_relaxed);
        woken[n++] = l->waiter;
      } else {
        // Rare: more waiters than fit here are woken under the lock.
        std::lock_guard<std::mutex> wl(l->waiter->m);
        l->waiter->signalled = true;
        l->waiter->cv.notify_one();
      }
    }
  }
  for (size_t i = 0; i < n; ++i) Wake(woken[i]);
}

void Event::Reset() {
  std::lock_guard<std::mutex> lk(impl_->m);
  impl_->set = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lk(impl_->m);
  return impl_->set;
}

bool Event::WaitFor(uint32_t ms) { return WaitAny({this}, ms) == 0; }

int WaitAny(std::initializer_list<Event*> events, uint32_t ms) {
  const size_t n = events.size();
  if (n == 0) {
    if (ms != kInfinite) Sleep(ms);
    return -1;
  }
  Event* const* ev = events.begin();

  // First a plain look, so that the lowest set index wins when several are set.
  for (size_t i = 0; i < n; ++i) {
    std::lock_guard<std::mutex> lk(ev[i]->impl_->m);
    if (ev[i]->impl_->TryObtainLocked()) return static_cast<int>(i);
  }
  if (ms == 0) return -1;

  const bool limited = ms != kInfinite;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? ms : 0);

  Waiter waiter;
  // Runs before waiter goes: setters that found it registered may still be
  // waking it (a few instructions and one system call away).
  struct Drain {
    Waiter& w;
    ~Drain() {
      while (w.inflight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
  } drain{waiter};
  Link fixed[8];
  std::vector<Link> more;
  Link* links = fixed;
  if (n > 8) {
    more.resize(n);
    links = more.data();
  }
  for (size_t i = 0; i < n; ++i) links[i].waiter = &waiter;

  for (;;) {
    // Register with every event, obtaining one if it was set meanwhile. Once
    // registered, a Set() can no longer slip by unnoticed.
    size_t registered = 0;
    int got = -1;
    for (; registered < n; ++registered) {
      Event::Impl* e = ev[registered]->impl_;
      std::lock_guard<std::mutex> lk(e->m);
      if (e->TryObtainLocked()) {
        got = static_cast<int>(registered);
        break;
      }
      e->LinkLocked(&links[registered]);
    }

    bool timedOut = false;
    if (got < 0) {
      std::unique_lock<std::mutex> wl(waiter.m);
      if (limited) {
        timedOut = !waiter.cv.wait_until(wl, deadline, [&] { return waiter.signalled; });
      } else {
        waiter.cv.wait(wl, [&] { return waiter.signalled; });
      }
      waiter.signalled = false;
    }

    for (size_t i = 0; i < registered; ++i) {
      Event::Impl* e = ev[i]->impl_;
      std::lock_guard<std::mutex> lk(e->m);
      e->UnlinkLocked(&links[i]);
    }
    if (got >= 0) return got;

    // Woken (or out of time): take the lowest event that is still set; another
    // waiter may have taken an auto-reset event first.
    for (size_t i = 0; i < n; ++i) {
      std::lock_guard<std::mutex> lk(ev[i]->impl_->m);
      if (ev[i]->impl_->TryObtainLocked()) return static_cast<int>(i);
    }
    if (timedOut || (limited && Clock::now() >= deadline)) return -1;
  }
}

Mutex::Mutex() = default;
Mutex::~Mutex() = default;

void Mutex::Lock() { WaitFor(kInfinite); }

namespace {

void DefaultMisuseHandler(const char* what) {
  std::fprintf(stderr, "pelix: programming error: %s\n", what);
#ifndef NDEBUG
  std::abort();
#endif
}

std::atomic<MisuseHandler> g_misuseHandler{nullptr};
std::atomic<uint64_t> g_misuseCount{0};

void ReportMisuse(const char* what) {
  g_misuseCount.fetch_add(1);
  MisuseHandler h = g_misuseHandler.load();
  (h != nullptr ? h : DefaultMisuseHandler)(what);
}

}  // namespace

MisuseHandler SetMisuseHandler(MisuseHandler handler) { return g_misuseHandler.exchange(handler); }

uint64_t MisuseCount() { return g_misuseCount.load(); }

void Mutex::Unlock() {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (owner_ == CurrentThreadId() && depth_ != 0) {
      if (--depth_ == 0) {
        owner_ = 0;
        cv_.notify_one();
      }
      return;
    }
  }
  // Refused, as for a Win32 mutex: the owner keeps it.
  ReportMisuse("a mutex was unlocked by a thread that does not hold it");
}

bool Mutex::WaitFor(uint32_t ms) {
  const uint32_t self = CurrentThreadId();
  std::unique_lock<std::mutex> lk(m_);
  if (owner_ == self) {
    ++depth_;
    return true;
  }
  auto free = [&] { return owner_ == 0; };
  if (ms == kInfinite) {
    cv_.wait(lk, free);
  } else if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), free)) {
    return false;
  }
  owner_ = self;
  depth_ = 1;
  return true;
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace plat

/*
 * Runs Win32-style suspended threads on detached pthreads. CreateSuspended makes a ThreadState
 * that the PosixThread object and the new thread share. It hands Trampoline a heap-held shared_ptr
 * copy and waits until the thread has recorded its id. Resume lets Trampoline call the entry
 * routine. Destroying the object before Resume makes the thread end with code 0 without running
 * the entry. At its end the thread stores the exit code and clears running under the lock, which
 * is what WaitForExit waits for.
 */
#include "platform/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/Errors.h"
#include "platform/Sync.h"

namespace plat {

uint32_t CurrentThreadId() {
  // Initialised on the thread's first call, so later calls make no system call.
  thread_local const uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

namespace {

// ExitCode reports this value until the thread has ended.
constexpr uint32_t kStillActive = 259;

// Shared by the Thread object and the running thread, so that either may go
// first: the object can be destroyed from inside the entry routine, and the
// thread still reports its end afterwards.
struct ThreadState {
  std::mutex m;
  std::condition_variable cv;
  Thread::Entry entry = nullptr;
  void* param = nullptr;
  uint32_t id = 0;
  bool idKnown = false;
  bool resumed = false;
  bool abandoned = false;  // object destroyed before Resume: never run entry
  bool running = true;
  uint32_t exitCode = kStillActive;
};

class PosixThread final : public Thread {
 public:
  explicit PosixThread(std::shared_ptr<ThreadState> s) : s_(std::move(s)) {}
  ~PosixThread() override {
    std::lock_guard<std::mutex> lk(s_->m);
    if (!s_->resumed) {
      s_->abandoned = true;
      s_->cv.notify_all();
    }
  }
  void Resume() override {
    std::lock_guard<std::mutex> lk(s_->m);
    s_->resumed = true;
    s_->cv.notify_all();
  }
  uint32_t Id() const override { return s_->id; }  // fixed before the object exists
  bool IsRunning() const override {
    std::lock_guard<std::mutex> lk(s_->m);
    return s_->running;
  }
  uint32_t ExitCode() const override {
    std::lock_guard<std::mutex> lk(s_->m);
    return s_->exitCode;
  }
  bool WaitForExit(uint32_t ms) override {
    std::unique_lock<std::mutex> lk(s_->m);
    if (ms == kInfinite) {
      s_->cv.wait(lk, [&] { return !s_->running; });
      return true;
    }
    return s_->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !s_->running; });
  }

 private:
  std::shared_ptr<ThreadState> s_;
};

void* Trampoline(void* arg) {
  // Takes over the copy the creator allocated, so the state outlives the object even if the object
  // is destroyed first.
  std::shared_ptr<ThreadState> s(std::move(*static_cast<std::shared_ptr<ThreadState>*>(arg)));
  delete static_cast<std::shared_ptr<ThreadState>*>(arg);
  bool run;
  {
    std::unique_lock<std::mutex> lk(s->m);
    s->id = CurrentThreadId();
    s->idKnown = true;
    s->cv.notify_all();
    s->cv.wait(lk, [&] { return s->resumed || s->abandoned; });
    run = s->resumed;
  }
  // The entry routine runs without the lock held, so the object may be resumed, queried or
  // destroyed meanwhile.
  uint32_t code = run ? s->entry(s->param) : 0;
  std::lock_guard<std::mutex> lk(s->m);
  s->exitCode = code;
  s->running = false;
  s->cv.notify_all();
  return nullptr;
}

}  // namespace

uint32_t Thread::CreateSuspended(Entry entry, void* param, std::unique_ptr<Thread>* out) {
  std::shared_ptr<ThreadState> s;
  std::shared_ptr<ThreadState>* arg = nullptr;
  PosixThread* obj = nullptr;
  try {
    s = std::make_shared<ThreadState>();
    arg = new std::shared_ptr<ThreadState>(s);
    obj = new PosixThread(s);
  } catch (const std::bad_alloc&) {
    delete arg;
    SetLastError(kErrOutOfMemory);
    return kErrOutOfMemory;
  }
  s->entry = entry;
  s->param = param;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  int err = pthread_create(&handle, &attr, Trampoline, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete arg;
    {
      // Nothing runs; keep the destructor from waking a thread that never was.
      std::lock_guard<std::mutex> lk(s->m);
      s->resumed = true;
    }
    delete obj;
    // EAGAIN maps to the no-resources error, ENOMEM to out of memory, and anything else goes
    // through ErrorFromErrno.
    uint32_t code = err == EAGAIN ? kErrNoSystemResources
                    : err == ENOMEM ? kErrOutOfMemory
                                    : ErrorFromErrno(err);
    SetLastError(code);
    return code;
  }
  {
    std::unique_lock<std::mutex> lk(s->m);
    // After this wait the id is fixed, so Id() may read it without the lock.
    s->cv.wait(lk, [&] { return s->idKnown; });
  }
  out->reset(obj);
  return 0;
}

}  // namespace plat

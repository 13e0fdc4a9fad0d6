#include "platform/Notify.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace plat {

namespace {
// One message in flight; lives on the sender's stack until it is answered.
struct Request {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  intptr_t result = 0;
  bool done = false;
  Request* next = nullptr;
};
}  // namespace

struct ThreadNotifyTarget::Impl {
  Handler handler;
  std::mutex m;
  std::condition_variable queued;    // dispatcher waits for work
  std::condition_variable answered;  // senders wait for their result
  Request* head = nullptr;
  Request* tail = nullptr;
  bool stop = false;
  std::thread thread;
  std::thread::id dispatcherId;
  std::mutex directMutex;  // one message at a time when no dispatcher thread runs
  bool noThread = false;

  void Loop() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      queued.wait(lk, [&] { return stop || head; });
      if (stop) break;
      Request* r = head;
      head = r->next;
      if (!head) tail = nullptr;
      lk.unlock();
      intptr_t result = handler(r->message, r->wParam, r->lParam);
      lk.lock();
      r->result = result;
      r->done = true;
      answered.notify_all();
    }
    // Messages still queued are never delivered: answer them with 0.
    for (Request* r = head; r; r = r->next) r->done = true;
    head = tail = nullptr;
    answered.notify_all();
  }
};

ThreadNotifyTarget::ThreadNotifyTarget(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  try {
    std::unique_lock<std::mutex> lk(impl_->m);
    impl_->thread = std::thread([this] { impl_->Loop(); });
    impl_->dispatcherId = impl_->thread.get_id();
  } catch (const std::system_error&) {
    // Without a thread of its own the target still delivers, on the sender's.
    impl_->noThread = true;
  }
}

ThreadNotifyTarget::~ThreadNotifyTarget() {
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->stop = true;
  }
  impl_->queued.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

intptr_t ThreadNotifyTarget::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (impl_->noThread) {
    std::lock_guard<std::mutex> lk(impl_->directMutex);
    return impl_->handler(message, wParam, lParam);
  }
  std::unique_lock<std::mutex> lk(impl_->m);
  if (std::this_thread::get_id() == impl_->dispatcherId) {
    lk.unlock();
    return impl_->handler(message, wParam, lParam);
  }
  if (impl_->stop) return 0;
  Request r{message, wParam, lParam};
  if (impl_->tail) {
    impl_->tail->next = &r;
  } else {
    impl_->head = &r;
  }
  impl_->tail = &r;
  impl_->queued.notify_one();
  impl_->answered.wait(lk, [&] { return r.done; });
  return r.result;
}

}  // namespace plat

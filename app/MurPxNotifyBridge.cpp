#include "app/MurPxNotifyBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/MurPxUi.h"

namespace {

/// One synchronous call into the GUI thread. The hand-over goes through
/// standard mutexes in both directions, so what the sender wrote before the
/// call is seen by the receiver and the receiver's answer by the sender
/// (and thread checkers see both edges, whatever Qt uses inside its queue).
struct Call {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  intptr_t answer = 0;
  void Finish(intptr_t a) {
    std::lock_guard<std::mutex> l(m);
    answer = a;
    done = true;
    cv.notify_all();
  }
};

/// Taken by a sender around posting a call and by the receiver before it
/// touches the posted functor: the functor (built on the sender's thread)
/// and everything the sender wrote before it are then seen by the receiver.
/// It lives outside the functor, which cannot be read before it is taken.
/// Recursive: the shells of a moved functor die on the sender's thread while
/// it holds the lock, and their destructor takes it too.
std::recursive_mutex& HandoverMutex() {
  static std::recursive_mutex m;
  return m;
}

/// The posted functor: runs fn on the receiving thread; a call that is
/// dropped unrun (its receiver gone) releases the sender with answer 0.
template <class Fn>
class Runner {
 public:
  Runner(std::shared_ptr<Call> call, Fn fn) : call_(std::move(call)), fn_(std::move(fn)) {}
  Runner(Runner&&) noexcept = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner() {
    { std::lock_guard<std::recursive_mutex> l(HandoverMutex()); }
    if (call_ && !ran_) call_->Finish(0);
  }
  void operator()() {
    { std::lock_guard<std::recursive_mutex> l(HandoverMutex()); }  // the sender's writes are visible now
    ran_ = true;
    call_->Finish(fn_());
  }

 private:
  std::shared_ptr<Call> call_;
  Fn fn_;
  bool ran_ = false;
};

/// Runs fn on receiver's thread and waits for its answer.
template <class Fn>
intptr_t CallAndWait(QObject* receiver, Fn fn) {
  auto call = std::make_shared<Call>();
  {
    std::lock_guard<std::recursive_mutex> h(HandoverMutex());
    QMetaObject::invokeMethod(receiver, Runner<Fn>(call, std::move(fn)), Qt::QueuedConnection);
  }
  std::unique_lock<std::mutex> l(call->m);
  call->cv.wait(l, [&] { return call->done; });
  return call->answer;
}

}  // namespace

CMurPxNotifyBridge::CMurPxNotifyBridge(Handler handler) : handler_(std::move(handler)) {}

intptr_t CMurPxNotifyBridge::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (shut_) return 0;
  if (QThread::currentThread() == thread()) return handler_(message, wParam, lParam);
  // The sender waits here, as a thread waits in SendMessage, while the GUI
  // thread's current event loop (usually a job's progress dialog) runs the call.
  return CallAndWait(this, [this, message, wParam, lParam]() -> intptr_t {
    return shut_ ? 0 : handler_(message, wParam, lParam);
  });
}

void CMurPxNotifyBridge::Shutdown() {
  shut_ = true;
  QCoreApplication::sendPostedEvents(this);
}

CMurPxBoxBridge::CMurPxBoxBridge(CMurPxUi& ui) : ui_(ui) {}

int CMurPxBoxBridge::Show(const std::string& text, const std::string& caption, uint32_t flags) {
  if (shut_) return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  auto show = [&] {
    if (shut_) return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
    return ui_.MessageBox(QString::fromStdString(text), QString::fromStdString(caption), flags);
  };
  if (QThread::currentThread() == thread()) return show();
  return static_cast<int>(CallAndWait(this, [show]() -> intptr_t { return show(); }));
}

void CMurPxBoxBridge::Shutdown() {
  shut_ = true;
  QCoreApplication::sendPostedEvents(this);
}

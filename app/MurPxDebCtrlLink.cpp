/*
 * Adapts the framework's debug control manager and its sessions to the application's link and
 * session interfaces. CMurPxDebCtrlLink owns a property object and a manager, wires the property
 * into the manager at construction, and forwards each link call to one of them. A notification's
 * lParam is turned into a short-lived CMurPxDebSession that wraps the framework session pointer
 * without owning it. MakeDebCtrlLink registers the task factory's commands once per process before
 * handing out a link.
 */
#include "app/MurPxLink.h"


#include <mutex>

#include "decoding/TovDecodingTasks.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovTask.h"

namespace {

/// A session as a job sees it during one notification.
class CMurPxDebSession final : public CMurPxSession {
 public:
  // Holds the framework session pointer without owning it, so the wrapper must not outlive the
  // notification it was made for.
  explicit CMurPxDebSession(CTovCtrlSession* s) : s_(s) {}
  TovResult SubmitTask(std::span<const uint8_t> record) override {
    // The span is split back into the pointer and length the framework call takes; an empty span
    // passes its data pointer with size 0.
    return s_->SubmitTask(record.data(), record.size());
  }
  TovResult StartProcessing() override { return s_->StartProcessing(); }
  TovResult CloseSession() override { return s_->CloseSession(); }
  std::span<const uint8_t> GetOutput() override {
    CTovTask* t = s_->GetCurrentTask();
    // Either a missing current task or a task without an output buffer gives an empty span, so
    // callers need only test for emptiness.
    if (t == nullptr || t->GetOutput() == nullptr) return {};
    return {t->GetOutput(), t->GetOutputSize()};
  }
  std::span<const uint8_t> GetProgress() override {
    CTovTask* t = s_->GetCurrentTask();
    // Same null handling as GetOutput, applied to the task's progress record.
    if (t == nullptr || t->GetProgress() == nullptr) return {};
    return {t->GetProgress(), t->GetProgressSize()};
  }

 private:
  CTovCtrlSession* s_;
};

/// The debug control manager with its property. The property outlives the
/// manager (members are destroyed in reverse order).
class CMurPxDebCtrlLink final : public CMurPxLink {
 public:
  CMurPxDebCtrlLink() {
    // The property gets session flag 0 before the manager is given its address, so the manager
    // never sees it unset.
    property_.SetSessionFlag(0);
    manager_.SetProperty(&property_);
  }
  void SetLogger(CTovLogger* logger) override { property_.SetLogger(logger); }
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override { property_.SetTimeouts(c, r, g); }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override {
    *c = property_.GetCommandTimeout();
    *r = property_.GetResponseTimeout();
    *g = property_.GetLogTimeout();
  }
  void SetNotifyWindow(plat::NotifyWindow window, uint32_t message) override {
    // Both the window and the message are registered in the manager's slot 0.
    manager_.SetNotifyWindow(0, window);
    manager_.SetNotifyMessage(0, message);
  }
  void GetPortSettings(std::string* name, plat::Dcb* dcb) override {
    manager_.GetPortSettings(name, dcb);
  }
  void SetPortSettings(const std::string& name, const plat::Dcb& dcb) override {
    manager_.SetPortSettings(name, dcb);
  }
  TovResult OpenPort() override { return manager_.OpenPort(0); }
  TovResult ClosePort() override { return manager_.ClosePort(); }
  // The manager reports openness as an integer; any nonzero value counts as open.
  bool IsPortOpen() override { return manager_.IsPortOpen() != 0; }
  void ClearReceiveBuffer() override { manager_.ClearReceiveBuffer(); }
  void SetPortLostHandler(std::function<void(TovResult)> handler) override {
    manager_.SetPortLostHandler(std::move(handler));
  }
  TovResult CreateSession() override { return manager_.CreateSession(nullptr); }
  int GetSessionCount() override { return manager_.GetSessionCount(); }
  void CloseAllSessions() override { manager_.CloseAllSessions(); }
  bool WaitForNoSessions(uint32_t ms) override { return manager_.WaitForNoSessions(ms); }
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t lParam) override {
    // The notification's lParam carries the framework session pointer as an integer and is cast
    // straight back.
    auto* s = reinterpret_cast<CTovCtrlSession*>(lParam);
    // A zero lParam names no session, so the caller gets no handle rather than a wrapper around
    // null.
    if (s == nullptr) return nullptr;
    return std::make_unique<CMurPxDebSession>(s);
  }

 private:
  CTovDebCtrlProperty property_;
  CTovDebCtrlManager manager_;
};

}  // namespace

std::unique_ptr<CMurPxLink> MakeDebCtrlLink() {
  // The task factory learns the command set once, before the first session.
  static std::once_flag registered;
  // std::call_once runs the registration exactly once even when several threads make links at the
  // same time; if it throws, the flag stays unset and the next call tries again.
  std::call_once(registered, [] { TovRegisterAllDebTasks(); });
  return std::make_unique<CMurPxDebCtrlLink>();
}

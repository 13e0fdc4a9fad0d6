#include "app/MurPxLink.h"

#if __has_include("framework/TovDebCtrl.h") && __has_include("commands/TovDebTaskTable.h")

#include <mutex>

#include "commands/TovDebTaskTable.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovTask.h"

namespace {

/// A session as a job sees it during one notification.
class CMurPxDebSession final : public CMurPxSession {
 public:
  explicit CMurPxDebSession(CTovCtrlSession* s) : s_(s) {}
  TovResult SubmitTask(std::span<const uint8_t> record) override {
    return s_->SubmitTask(record.data(), record.size());
  }
  TovResult StartProcessing() override { return s_->StartProcessing(); }
  TovResult CloseSession() override { return s_->CloseSession(); }
  std::span<const uint8_t> GetOutput() override {
    CTovTask* t = s_->GetCurrentTask();
    if (t == nullptr || t->GetOutput() == nullptr) return {};
    return {t->GetOutput(), t->GetOutputSize()};
  }
  std::span<const uint8_t> GetProgress() override {
    CTovTask* t = s_->GetCurrentTask();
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
  bool IsPortOpen() override { return manager_.IsPortOpen() != 0; }
  void ClearReceiveBuffer() override { manager_.ClearReceiveBuffer(); }
  TovResult CreateSession() override { return manager_.CreateSession(nullptr); }
  int GetSessionCount() override { return manager_.GetSessionCount(); }
  void CloseAllSessions() override { manager_.CloseAllSessions(); }
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t lParam) override {
    auto* s = reinterpret_cast<CTovCtrlSession*>(lParam);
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
  std::call_once(registered, [] { TovRegisterDebTasks(); });
  return std::make_unique<CMurPxDebCtrlLink>();
}

#else

// Until the debug control and the command set are part of the build, the
// port never opens and the tool says so in its usual box.
namespace {

class CMurPxNoLink final : public CMurPxLink {
 public:
  void SetLogger(CTovLogger*) override {}
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override {
    c_ = c;
    r_ = r;
    g_ = g;
  }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override {
    *c = c_;
    *r = r_;
    *g = g_;
  }
  void SetNotifyWindow(plat::NotifyWindow, uint32_t) override {}
  void GetPortSettings(std::string* name, plat::Dcb* dcb) override {
    *name = name_;
    *dcb = dcb_;
  }
  void SetPortSettings(const std::string& name, const plat::Dcb& dcb) override {
    name_ = name;
    dcb_ = dcb;
  }
  TovResult OpenPort() override { return tov::kPortNotOpen; }
  TovResult ClosePort() override { return 0; }
  bool IsPortOpen() override { return false; }
  void ClearReceiveBuffer() override {}
  TovResult CreateSession() override { return tov::kPortNotOpen; }
  int GetSessionCount() override { return 0; }
  void CloseAllSessions() override {}
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t) override { return nullptr; }

 private:
  uint32_t c_ = 0, r_ = 0, g_ = 0;
  std::string name_;
  plat::Dcb dcb_;
};

}  // namespace

std::unique_ptr<CMurPxLink> MakeDebCtrlLink() { return std::make_unique<CMurPxNoLink>(); }

#endif

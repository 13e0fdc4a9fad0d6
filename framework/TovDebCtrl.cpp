#include "framework/TovDebCtrl.h"

#include <new>

#include "platform/Errors.h"
#include "platform/UnixSocket.h"
#include "framework/TovPipe.h"
#include "framework/TovTaskProc.h"

#if __has_include("framework/TovDebPort.h")
#include "framework/TovDebPort.h"
#define TOV_HAVE_DEB_PORT 1
#else
#define TOV_HAVE_DEB_PORT 0
#endif

// ---------------------------------------------------------------------------
// CTovDebCtrlProperty

void CTovDebCtrlProperty::SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog) {
  plat::MutexLock lock(mutex_);
  commandTimeout_ = command;
  responseTimeout_ = response;
  getLogTimeout_ = getLog;
}

void CTovDebCtrlProperty::SetOperatorPanelDelay(uint32_t ms) {
  plat::MutexLock lock(mutex_);
  operatorPanelDelay_ = ms;
}

uint32_t CTovDebCtrlProperty::GetCommandTimeout() {
  plat::MutexLock lock(mutex_);
  return commandTimeout_;
}

uint32_t CTovDebCtrlProperty::GetResponseTimeout() {
  plat::MutexLock lock(mutex_);
  return responseTimeout_;
}

uint32_t CTovDebCtrlProperty::GetLogTimeout() {
  plat::MutexLock lock(mutex_);
  return getLogTimeout_;
}

uint32_t CTovDebCtrlProperty::GetOperatorPanelDelay() {
  plat::MutexLock lock(mutex_);
  return operatorPanelDelay_;
}

// ---------------------------------------------------------------------------
// CTovDebCtrlManager

#if TOV_HAVE_DEB_PORT

CTovDebCtrlManager::CTovDebCtrlManager() : port_(std::make_unique<CTovDebPort>(this)) {
  SetNotifyCount(2);
}

CTovDebCtrlManager::~CTovDebCtrlManager() {
  // Tasks use the port until their session has ended.
  EndAllSessions();
  port_->Close();
}

int CTovDebCtrlManager::IsPortOpen() { return port_->IsOpen() ? 1 : 0; }

TovResult CTovDebCtrlManager::ClosePort() {
  CTovCtrlSessManager::ClosePort();
  return port_->Close();
}

TovResult CTovDebCtrlManager::OpenPort(int withListener) {
  if (port_->IsOpen()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Port already open.");
    if (GetListener() != nullptr) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Detected internal error.");
    }
    return tov::kIncorrectState;
  }
  TovResult r = port_->Open();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to open debug port.");
    return r;
  }
  if (!withListener) return 0;
  return StartListener();
}

void CTovDebCtrlManager::GetPortSettings(std::string* name, plat::Dcb* dcb) {
  plat::MutexLock lock(mutex_);
  if (name != nullptr) *name = port_->GetName();
  if (dcb != nullptr) *dcb = port_->GetDcb();
}

void CTovDebCtrlManager::SetPortSettings(const std::string& name, const plat::Dcb& dcb) {
  plat::MutexLock lock(mutex_);
  port_->SetName(name);
  port_->SetDcb(dcb);
}

void CTovDebCtrlManager::ClearReceiveBuffer() { port_->ClearReceiveBuffer(); }

#else  // built before the debug port exists: a manager without a line

class CTovDebPort {};

CTovDebCtrlManager::CTovDebCtrlManager() { SetNotifyCount(2); }
CTovDebCtrlManager::~CTovDebCtrlManager() { EndAllSessions(); }
int CTovDebCtrlManager::IsPortOpen() { return 0; }
TovResult CTovDebCtrlManager::ClosePort() { return CTovCtrlSessManager::ClosePort(); }
TovResult CTovDebCtrlManager::OpenPort(int) { return tov::kPortNotOpen; }
void CTovDebCtrlManager::GetPortSettings(std::string*, plat::Dcb*) {}
void CTovDebCtrlManager::SetPortSettings(const std::string&, const plat::Dcb&) {}
void CTovDebCtrlManager::ClearReceiveBuffer() {}

#endif

CTovCtrlSession* CTovDebCtrlManager::CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe,
                                                         int id) {
  return new (std::nothrow) CTovDebCtrl(this, std::move(pipe), id);
}

CTovPipeListener* CTovDebCtrlManager::NewListener(const std::string& path) {
  return new (std::nothrow) CTovDebListener(this, path);
}

// ---------------------------------------------------------------------------
// CTovDebCtrl

CTovDebCtrl::CTovDebCtrl(CTovDebCtrlManager* manager, std::unique_ptr<plat::UnixSocket> pipe,
                         int sessionId)
    : CTovCtrlSession(manager, std::move(pipe), sessionId) {}

CTovDebPort* CTovDebCtrl::GetDebPort() {
  // The manager outlives every session that can still run a task.
  auto* manager = static_cast<CTovDebCtrlManager*>(GetManager());
  return manager != nullptr ? &manager->GetDebPort() : nullptr;
}

CTovDebCtrlProperty* CTovDebCtrl::GetDebProperty() {
  return dynamic_cast<CTovDebCtrlProperty*>(GetProperty());
}

TovResult CTovDebCtrl::Start() {
#if TOV_HAVE_DEB_PORT
  if (CTovDebPort* port = GetDebPort()) port->ResetCancelEvent();
#endif
  return CTovCtrlSession::Start();
}

TovResult CTovDebCtrl::CloseSession() {
  // A task waiting for a packet gives up at once with 0x20200009.
#if TOV_HAVE_DEB_PORT
  if (CTovDebPort* port = GetDebPort()) port->SetCancelEvent();
#endif
  return CTovCtrlSession::CloseSession();
}

TovResult CTovDebCtrl::ProcessDebugTask(CTovPipeData* data) {
  // An empty message is no record (and would make an empty pass that the
  // client never gets an answer for).
  if (data->Buffer.empty()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Failed to create task.");
    return tov::kIncorrectState;
  }
  const TovResult r = SubmitTask(data->Buffer.data(), data->Buffer.size());
  if (r != 0) return r;
  NotifySession(kTovNotifyPipeAccepted);
  return StartProcessing();
}

CTovPipeWorker* CTovDebCtrl::CreatePipeWorker() {
  return new (std::nothrow) CTovDebWorker(this, std::move(pipe_));
}

CTovTaskProcessor* CTovDebCtrl::CreateTaskProcessor() {
  return new (std::nothrow) CTovDebTaskProc(this);
}

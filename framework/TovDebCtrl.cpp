#include "framework/TovDebCtrl.h"

#include <new>

#include "platform/Errors.h"
#include "platform/UnixSocket.h"
#include "framework/TovDebPort.h"
#include "framework/TovPipe.h"
#include "framework/TovTask.h"
#include "framework/TovTaskProc.h"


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

void CTovDebCtrlManager::SetPortLostHandler(std::function<void(TovResult)> handler) {
  port_->SetLostHandler(std::move(handler));
}

TovResult CTovDebCtrlManager::ReopenPortIfNeeded() {
  if (!reopenOnRequest_.load()) return 0;
  if (port_->IsOpen() && port_->GetLostCode() == 0) return 0;
  TOV_TRACE(kTovChannelFlow, kTovLevelError, port_->GetLostCode(), "Opening the debug port again.");
  if (port_->IsOpen() || port_->GetReader() != nullptr) port_->Close();
  const TovResult r = port_->Open();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to open debug port.");
    // A device that opened but refused its settings stays stored: let the
    // next request try afresh.
    port_->Close();
  }
  return r;
}


CTovCtrlSession* CTovDebCtrlManager::CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe,
                                                         int id) {
  return TovNewOrNull<CTovDebCtrl>(this, std::move(pipe), id);
}

CTovPipeListener* CTovDebCtrlManager::NewListener(const std::string& path) {
  return TovNewOrNull<CTovDebListener>(this, path);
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
  if (CTovDebPort* port = GetDebPort()) port->ResetCancelEvent();
  return CTovCtrlSession::Start();
}

TovResult CTovDebCtrl::CloseSession() {
  // A task waiting for a packet gives up at once with 0x20200009.
  if (CTovDebPort* port = GetDebPort()) port->SetCancelEvent();
  return CTovCtrlSession::CloseSession();
}

TovResult CTovDebCtrl::ProcessDebugTask(CTovPipeData* data) {
  // An empty message is no record (and would make an empty pass that the
  // client never gets an answer for).
  if (data->Buffer.empty()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Failed to create task.");
    return tov::kIncorrectState;
  }
  // In service mode a line lost since the last request (the device unplugged
  // and back, the library restarted) is opened again; when that fails the
  // task fails at its first packet, and the client learns it from its reply.
  if (auto* manager = static_cast<CTovDebCtrlManager*>(GetManager())) manager->ReopenPortIfNeeded();
  const TovResult r = SubmitTask(data->Buffer.data(), data->Buffer.size());
  if (r != 0) return r;
  NotifySession(kTovNotifyPipeAccepted);
  return StartProcessing();
}

CTovPipeWorker* CTovDebCtrl::CreatePipeWorker() {
  return TovNewOrNull<CTovDebWorker>(this, std::move(pipe_));
}

CTovTaskProcessor* CTovDebCtrl::CreateTaskProcessor() {
  return TovNewOrNull<CTovDebTaskProc>(this);
}

// The debug control: its property (time-outs), its manager (owner of the
// debug port and of the sessions) and its session, which runs family-18 tasks
// against the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dcb.h"
#include "platform/Sync.h"
#include "framework/TovSession.h"

class CTovDebPort;

/// Time-outs of the debug tasks, in ms, read by the message layer under the
/// property's mutex. Owned by the client (the document).
class CTovDebCtrlProperty : public CTovCtrlSessProperty {
 public:
  /// Sets CommandTimeout, ResponseTimeout and GetLogTimeout together.
  void SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog);
  void SetOperatorPanelDelay(uint32_t ms);
  uint32_t GetCommandTimeout();
  uint32_t GetResponseTimeout();
  uint32_t GetLogTimeout();
  uint32_t GetOperatorPanelDelay();

 private:
  plat::Mutex mutex_;
  uint32_t commandTimeout_ = 1000;
  uint32_t responseTimeout_ = 65000;
  uint32_t getLogTimeout_ = 65000;
  uint32_t operatorPanelDelay_ = 1000;
};

/// The one object through which the application uses the library link: owns
/// the debug port and the sessions. Notification slot 0: session events;
/// slot 1: packets offered before queueing (see CTovDebPort).
class CTovDebCtrlManager : public CTovCtrlSessManager {
 public:
  CTovDebCtrlManager();
  /// Closes the listener and the port, then ends the sessions (see the base).
  ~CTovDebCtrlManager() override;
  const char* GetClassName() const override { return "CTovDebCtrlManager"; }
  /// Stops the listener, then closes the port.
  TovResult ClosePort() override;
  int IsPortOpen() override;
  /// A CTovDebCtrl.
  CTovCtrlSession* CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe, int id) override;

  /// Opens the port (which starts its reader) and, with withListener, starts
  /// the local-socket listener. kIncorrectState when the port is already open.
  /// A listener failure leaves the port open and returns its code.
  TovResult OpenPort(int withListener);
  /// Copies the port's device name and line settings out of / into the port;
  /// they take effect at the next open.
  void GetPortSettings(std::string* name, plat::Dcb* dcb);
  void SetPortSettings(const std::string& name, const plat::Dcb& dcb);
  /// Destroys every received packet still queued.
  void ClearReceiveBuffer();

  /// Called on the port's reader thread with the read error when the line is
  /// lost (the device went away); a task waiting for a packet has already
  /// failed with kPortLost. The handler must not close the port itself:
  /// it posts that to its own thread. Set before opening the port.
  void SetPortLostHandler(std::function<void(TovResult)> handler);
  /// Whether a request of a socket client first opens the port again when it
  /// was lost or is closed (service mode). Off by default.
  void SetReopenOnRequest(bool on) { reopenOnRequest_.store(on); }
  /// With reopen on request: a lost or closed port is closed and opened again
  /// (with the same name and settings). 0 when nothing was to be done or the
  /// open succeeded, else the open's failure (traced). Not on the reader
  /// thread; no task may use the port meanwhile.
  TovResult ReopenPortIfNeeded();
  /// The embedded port; lives as long as the manager.
  CTovDebPort& GetDebPort() { return *port_; }

 protected:
  /// A CTovDebListener.
  CTovPipeListener* NewListener(const std::string& path) override;

 private:
  std::unique_ptr<CTovDebPort> port_;
  std::atomic<bool> reopenOnRequest_{false};
};

/// A session that runs debug-port tasks. Closing it also cancels a task that
/// waits for a packet (kCancelRequested).
class CTovDebCtrl : public CTovCtrlSession {
 public:
  CTovDebCtrl(CTovDebCtrlManager* manager, std::unique_ptr<plat::UnixSocket> pipe, int sessionId);
  const char* GetClassName() const override { return "CTovDebCtrl"; }
  /// Resets the port's cancel event, then starts as the base.
  TovResult Start() override;
  /// Sets the port's cancel event, then closes as the base.
  TovResult CloseSession() override;
  /// Submits the request and starts it (notification 6); the reply goes back
  /// when the task completes.
  TovResult ProcessDebugTask(CTovPipeData* data) override;
  CTovPipeWorker* CreatePipeWorker() override;
  CTovTaskProcessor* CreateTaskProcessor() override;

  /// The manager's debug port (virtual for sessions on a scripted port).
  virtual CTovDebPort* GetDebPort();
  /// The manager's property as the debug control's, or none.
  CTovDebCtrlProperty* GetDebProperty();
};

// What the application asks of the debug control: the port, the session
// manager with its time-outs, and the one session a running job talks to.
// The document owns one CMurPxLink; the production one drives the framework's
// debug control manager, tests may hand in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "framework/TovResult.h"
#include "platform/Dcb.h"
#include "platform/Notify.h"

class CTovLogger;

/// The session message the manager sends to the notification window.
inline constexpr uint32_t kSessionNotifyMessage = 1025;

/// Session notification numbers (wParam of message 1025).
enum SessionNotify : uintptr_t {
  kNotifyReady = 1,
  kNotifyTaskComplete = 2,
  kNotifyProgress = 3,
  kNotifyPipeUnused = 4,
  kNotifyIdentified = 5,
  kNotifyPipeAccepted = 6,
  kNotifyPipeFailure = 7,
  kNotifyEnded = 8,
};

/// One control session as a job sees it while a notification is delivered.
/// Valid only during that notification; GUI thread (on the session's behalf).
class CMurPxSession {
 public:
  virtual ~CMurPxSession() = default;
  /// Creates a task from the record (copied) and makes it current.
  virtual TovResult SubmitTask(std::span<const uint8_t> record) = 0;
  /// Lets the processor execute the current task.
  virtual TovResult StartProcessing() = 0;
  /// Asks the session to end; notification 8 follows from its own thread.
  virtual TovResult CloseSession() = 0;
  /// The current task's output record; empty when there is no task. The bytes
  /// stay owned by the task and valid until the notification returns.
  virtual std::span<const uint8_t> GetOutput() = 0;
  /// The current task's progress record, empty when there is none.
  virtual std::span<const uint8_t> GetProgress() = 0;
};

/// The session manager and port, as the document uses them. GUI thread only,
/// except where a method says otherwise.
class CMurPxLink {
 public:
  virtual ~CMurPxLink() = default;

  /// Attaches the trace logger (owned by the document, outlives the link).
  virtual void SetLogger(CTovLogger* logger) = 0;
  /// Sets the three session time-outs in milliseconds.
  virtual void SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog) = 0;
  virtual void GetTimeouts(uint32_t* command, uint32_t* response, uint32_t* getLog) = 0;
  /// Registers where session notifications go (slot 0, message 1025).
  virtual void SetNotifyWindow(plat::NotifyWindow window, uint32_t message) = 0;

  /// The port name and control block to be used at the next open.
  virtual void GetPortSettings(std::string* name, plat::Dcb* dcb) = 0;
  virtual void SetPortSettings(const std::string& name, const plat::Dcb& dcb) = 0;
  /// Opens the port without the pipe listener; 0 or the failure's code.
  virtual TovResult OpenPort() = 0;
  virtual TovResult ClosePort() = 0;
  virtual bool IsPortOpen() = 0;
  /// Discards the packets queued by the reader.
  virtual void ClearReceiveBuffer() = 0;
  /// Called on a framework thread with the error when the open port's device
  /// goes away; the handler must not call back into the link (it posts to the
  /// GUI thread). Set while the port is closed.
  virtual void SetPortLostHandler(std::function<void(TovResult)> handler) { (void)handler; }

  /// Starts a session for an in-process client; its notifications follow.
  virtual TovResult CreateSession() = 0;
  virtual int GetSessionCount() = 0;
  virtual void CloseAllSessions() = 0;
  /// Waits up to ms until no session is left; true when none is. Called on
  /// a thread of its own while the GUI thread goes on delivering the
  /// sessions' last notifications. This default looks at the count every
  /// 10 ms, for links that have no event to wait on.
  virtual bool WaitForNoSessions(uint32_t ms);

  /// Turns the lParam of a notification into a handle on the session it
  /// names, owned by the caller and used only during that notification.
  virtual std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t lParam) = 0;
};

/// Makes the link the application runs with. Set by main (and by tests).
using LinkFactory = std::function<std::unique_ptr<CMurPxLink>()>;

/// The production link: the framework's debug control manager and port.
std::unique_ptr<CMurPxLink> MakeDebCtrlLink();

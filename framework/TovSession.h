// Control sessions and their manager. A session owns one task processor
// thread (and, for a client on the local socket, one pipe worker thread) and
// runs the tasks its client submits one at a time, telling the client about
// each step with a synchronous notification on slot 0:
//   1 ready for a task, 2 task complete, 3 progress poll, 5 pipe client
//   identified, 6 pipe request accepted, 7 pipe failed, 8 session ended;
// lParam is the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "platform/UnixSocket.h"
#include "framework/TovBase.h"
#include "framework/TovResult.h"

class CTovTask;
class CTovTaskProcessor;
class CTovPipeWorker;
class CTovPipeListener;
class CTovPipeData;
class CTovCtrlSessManager;

/// Session notification codes (wParam).
constexpr uintptr_t kTovNotifyReady = 1;
constexpr uintptr_t kTovNotifyComplete = 2;
constexpr uintptr_t kTovNotifyProgress = 3;
constexpr uintptr_t kTovNotifyIdentified = 5;
constexpr uintptr_t kTovNotifyPipeAccepted = 6;
constexpr uintptr_t kTovNotifyPipeFailed = 7;
constexpr uintptr_t kTovNotifyEnded = 8;

/// What sessions share: the session flag and the logger. Owned by the client
/// (the document); must outlive the manager it is given to. Thread-safe reads.
class CTovCtrlSessProperty {
 public:
  virtual ~CTovCtrlSessProperty() = default;
  int GetSessionFlag() const { return sessionFlag_.load(); }
  void SetSessionFlag(int flag) { sessionFlag_.store(flag); }
  CTovLogger* GetLogger() const { return logger_.load(); }
  /// The logger is not owned; it must outlive every object tracing to it.
  void SetLogger(CTovLogger* logger) { logger_.store(logger); }

 private:
  std::atomic<int> sessionFlag_{0};
  std::atomic<CTovLogger*> logger_{nullptr};
};

/// One entry of GetSessionInfo.
struct STovSessionInfo {
  int HasPipe = 0;
  uint32_t ProcessID = 0;
  std::string ClientName;
};

// ---------------------------------------------------------------------------

/// A control session. Created by its manager (CreateSession), destroyed by
/// itself on whichever of its threads ends last, after notification 8.
/// The client may use the session from notification 1 (lParam) until
/// notification 8.
class CTovCtrlSession : public CTovWmNotifier {
 public:
  /// pipe is the connected client socket, or null for an in-process client.
  CTovCtrlSession(CTovCtrlSessManager* manager, std::unique_ptr<plat::UnixSocket> pipe,
                  int sessionId);
  /// Destroys the pipe worker and processor objects (their threads have
  /// ended) and a task still current. Only Destroy deletes a session.
  ~CTovCtrlSession() override;
  const char* GetClassName() const override { return "CTovCtrlSession"; }
  /// The property's logger; none once the session has left its manager.
  /// Any thread; not owned.
  CTovLogger* GetLogger() override;
  /// The trace level of a channel, as the base class keeps it. Any thread.
  int GetLogLevel(int channel) override;
  /// The property's session flag, 0 without a property. Any thread.
  virtual int GetSessionFlag();
  /// Creates and starts the processor thread (and the pipe worker for a
  /// socket client). 0, kIncorrectState when already started, 14 without
  /// memory, or a thread's start failure; on failure the threads that did
  /// start have ended and the caller, the manager, deletes the session.
  virtual TovResult Start();
  /// Asks the session to end and cancels a running task; never waits. The
  /// session ends on its own threads and sends notification 8. Always 0.
  /// Any thread.
  virtual TovResult CloseSession();
  /// The pipe worker stops reading after the request in hand. Always 0;
  /// nothing happens without a pipe worker. Any thread.
  virtual TovResult SuspendPipe();
  /// The pipe worker reads again (once no task is current). Always 0.
  virtual TovResult ResumePipe();
  /// Makes task current, taking ownership (also on failure, when the task is
  /// destroyed). kIncorrectState without a processor, kBusy when a task is
  /// already current. Inside notification 1 or on the pipe worker thread.
  virtual TovResult SetTask(std::unique_ptr<CTovTask> task);
  /// Creates the task the record asks for and makes it current (the record
  /// is copied). A null record submits nothing: the next pass is empty.
  /// kIncorrectState when no task matches, 14 without memory, or SetTask's
  /// failure. Inside notification 1 or on the pipe worker thread.
  virtual TovResult SubmitTask(const uint8_t* record, size_t length);
  /// Lets the processor run the current task (0, or kIncorrectState without
  /// a processor). Inside notification 1 or on the pipe worker thread.
  virtual TovResult StartProcessing();
  /// Sends notification 5 (a pipe client identified itself) and returns the
  /// client's answer. Pipe worker thread.
  virtual intptr_t OnIdentified();
  /// Sends notification 3 and returns the client's answer (1 = cancel the
  /// running task). Processor thread, from the running task.
  virtual intptr_t NotifyProgress();
  /// Processor thread, before each wait for a task: sends notification 1.
  virtual void OnProcessorWaiting();
  /// Processor thread, after each pass: sends notification 2, then hands a
  /// pipe client the task's output (or its header and the failure).
  virtual void OnTaskComplete(TovResult result);
  /// Processor thread, as it ends. May destroy the session (Destroy).
  virtual void OnProcessorExit();
  /// Processor thread: its wait for work failed with code; ends the session.
  virtual void OnProcessorWaitFailed(TovResult code);
  /// Pipe worker thread: a request arrived (data stays the worker's); runs
  /// the family's Process method. A failure (kInvalidType when the record's
  /// family differs from the header's) is traced and goes to OnPipeError;
  /// it is returned.
  virtual TovResult OnPipeData(CTovPipeData* data);
  /// Pipe worker thread: the socket failed with code: notification 7, then
  /// the session ends.
  virtual void OnPipeError(TovResult code);
  /// Pipe worker thread: the client disconnected; closes the session
  /// (CloseSession, so that a task it runs is cancelled).
  virtual void OnPipeBroken();
  /// Pipe worker thread, as it ends. May destroy the session (Destroy).
  virtual void OnPipeWorkerExit();
  /// A session-control request (family 17), run at once on the pipe worker
  /// thread; its output goes back to the client.
  virtual TovResult ProcessSessionControl(CTovPipeData* data);
  /// A debug request (family 18). kInvalidType here; the debug control's
  /// session runs it.
  virtual TovResult ProcessDebugTask(CTovPipeData* data);
  /// A library request (family 19); kInvalidType.
  virtual TovResult ProcessLibraryTask(CTovPipeData* data);
  /// A request of any other family; kInvalidType.
  virtual TovResult ProcessOtherTask(CTovPipeData* data);
  /// Leaves the manager, sends notification 8 and deletes the session. Called
  /// by whichever of the session's threads ends last.
  virtual void Destroy();
  /// A new pipe worker on the session's socket (the caller owns it); null
  /// without memory.
  virtual CTovPipeWorker* CreatePipeWorker();
  /// A new task processor (the caller owns it); null without memory.
  virtual CTovTaskProcessor* CreateTaskProcessor();

  int GetSessionId() const { return sessionId_; }
  bool HasPipe() const { return hasPipe_; }
  uint32_t GetProcessId() const { return processId_.load(); }
  void SetProcessId(uint32_t pid) { processId_.store(pid); }
  std::string GetClientName();
  void SetClientName(const std::string& name);
  /// The task being run or just completed (valid inside notifications 2 and
  /// 3); owned by the session.
  CTovTask* GetCurrentTask();
  CTovCtrlSessManager* GetManager() const { return manager_; }
  /// The manager's property; none once the session has left its manager.
  CTovCtrlSessProperty* GetProperty();
  CTovPipeWorker* GetPipeWorker() const { return pipeWorker_; }
  CTovTaskProcessor* GetTaskProcessor() const { return processor_; }
  bool IsClosing() const { return closing_.load() != 0; }
  /// True once the pipe client identified itself (Connect_Identify).
  bool IsIdentified() const { return identified_.load(); }
  /// The command, response and log time-outs (ms) the client asked this
  /// session to use (SetTimeouts request); 0 leaves a time-out to the
  /// property. They end with the session. Any thread.
  void SetClientTimeouts(uint32_t command, uint32_t response, uint32_t getLog);
  /// One of them: 0 command, 1 response, 2 log; 0 when the client set none.
  uint32_t GetClientTimeout(int which) const;

 protected:
  /// Sends a session notification (code, this) on slot 0.
  intptr_t NotifySession(uintptr_t code);
  /// Terminate requests to both threads.
  void TerminateThreads();
  /// Sends a record to the pipe client as one message (fragmented).
  TovResult SendToPipe(const uint8_t* record, size_t size);

  const int sessionId_;
  const bool hasPipe_;
  std::unique_ptr<plat::UnixSocket> pipe_;  ///< until the pipe worker takes it
  std::atomic<uint32_t> processId_{0};
  std::string clientName_;
  plat::Mutex mutex_;  ///< guards the exit flags, the client name and the current task
  std::unique_ptr<CTovTask> currentTask_;
  CTovPipeWorker* pipeWorker_ = nullptr;
  CTovTaskProcessor* processor_ = nullptr;
  CTovCtrlSessManager* manager_;
  std::atomic<bool> detached_{false};  ///< left the manager: no manager access any more
  std::atomic<int> closing_{0};
  std::atomic<bool> identified_{false};
  std::atomic<uint32_t> clientTimeouts_[3] = {0, 0, 0};
  std::atomic<bool> startFailed_{false};  ///< Start is tearing down: its caller deletes
  int processorEnded_ = 0;
  int pipeWorkerEnded_ = 0;
};

// ---------------------------------------------------------------------------

/// Manages control sessions (at most one at a time) and the optional socket
/// listener. Lives as long as its client (the document); destroy it only
/// after every session has ended, or from a thread that receives no session
/// notifications.
class CTovCtrlSessManager : public CTovWmNotifier {
 public:
  CTovCtrlSessManager();
  /// Stops the listener, closes every session and waits until each has left
  /// the list. Not on a thread the sessions notify synchronously.
  ~CTovCtrlSessManager() override;
  const char* GetClassName() const override { return "CTovCtrlSessManager"; }
  /// The property's logger; not owned. Any thread.
  CTovLogger* GetLogger() override;
  /// The trace level of a channel, as the base class keeps it. Any thread.
  int GetLogLevel(int channel) override;
  /// Sessions in the list now. Any thread.
  virtual int GetSessionCount();
  /// At most this many sessions at once: always 1.
  virtual int GetMaxSessions();
  /// One entry per session, oldest first. 0, or 14 without memory. Any thread.
  virtual TovResult GetSessionInfo(std::vector<STovSessionInfo>* info);
  /// Stops the listener; the debug control also closes its port. 0 or the
  /// close failure.
  virtual TovResult ClosePort();
  /// Creates and starts a session; pipe null for an in-process client, which
  /// learns its session from notification 1. kTooManySessions when a session
  /// exists, 14 without memory, or the start failure. Any thread but a
  /// session's own.
  virtual TovResult CreateSession(std::unique_ptr<plat::UnixSocket> pipe);
  /// CloseSession on every session; never waits. Any thread.
  virtual void CloseAllSessions();
  /// Close, suspend or resume the socket sessions of a client process; each
  /// returns the number of sessions acted on. Any thread.
  virtual int CloseSessionsOfProcess(uint32_t pid);
  virtual int SuspendSessionsOfProcess(uint32_t pid);
  virtual int ResumeSessionsOfProcess(uint32_t pid);
  /// Whether the port is open; a manager without a port: 0.
  virtual int IsPortOpen();
  /// Listener thread, a client connected: creates its session and pauses the
  /// listener while the session count is at the maximum. CreateSession's
  /// result.
  virtual TovResult OnClientConnected(CTovPipeListener* listener,
                                      std::unique_ptr<plat::UnixSocket> pipe);
  /// A session leaves the list (and the listener may go on). The session's
  /// own thread, from Destroy.
  virtual void RemoveSession(CTovCtrlSession* session);
  /// The property's session flag (0 without one). Any thread.
  virtual int GetSessionFlag();
  /// A new session object (the caller owns it); null without memory.
  virtual CTovCtrlSession* CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe, int id);

  /// The property is not owned and must outlive the manager.
  void SetProperty(CTovCtrlSessProperty* property);
  CTovCtrlSessProperty* GetProperty() const { return property_.load(); }
  /// Path of the local socket the listener serves; empty (the default) means
  /// "ZEL_TOV_DEBCTRL" in the user's runtime directory.
  void SetPipePath(const std::string& path);
  std::string GetPipePath();
  /// The user whose processes the listener accepts (this process's user by
  /// default). Takes effect at the next StartListener.
  void SetPipePeerUid(uint32_t uid);
  /// The idle time-out of socket clients in ms (see
  /// CTovPipeWorker::IdleTimeoutMs; 0, the default, = none). Takes effect for
  /// sessions created afterwards.
  void SetPipeIdleTimeout(uint32_t ms) { pipeIdleTimeoutMs_.store(ms); }
  uint32_t GetPipeIdleTimeout() const { return pipeIdleTimeoutMs_.load(); }
  /// Starts the socket listener on the pipe path (OpenPort(1) does this
  /// once the port is open). kIncorrectState when one runs; else the listener's
  /// failure, traced. Not on a session thread.
  TovResult StartListener();
  CTovPipeListener* GetListener() const { return listener_; }

 protected:
  /// A new listener for StartListener (caller owns); null without memory.
  virtual CTovPipeListener* NewListener(const std::string& path);
  /// Stops and destroys the listener, if any.
  void StopListener();
  /// Stops the listener, closes every session and waits until all have left
  /// the list. For destructors.
  void EndAllSessions();

 public:
  /// Waits up to ms (kInfinite = no limit) until no session is left in the
  /// list; true when none is. A wait that runs out is traced. Not on a
  /// session's own thread, and not on a thread the sessions notify
  /// synchronously (their last notifications would wait for it).
  bool WaitForNoSessions(uint32_t ms);

 protected:

  int sessionCounter_ = 0;
  plat::Mutex mutex_;  ///< guards the session list, the counter and the listener's pause
  CTovPipeListener* listener_ = nullptr;
  std::atomic<CTovCtrlSessProperty*> property_{nullptr};
  std::list<CTovCtrlSession*> sessions_;
  /// Set while the session list is empty (changed under mutex_).
  plat::Event noSessions_{true, true};
  std::string pipePath_;
  uint32_t pipePeerUid_;
  std::atomic<uint32_t> pipeIdleTimeoutMs_{0};
};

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
  /// Slot 1: destroys the pipe worker and processor objects (their threads
  /// have ended), and a task still current.
  ~CTovCtrlSession() override;
  const char* GetClassName() const override { return "CTovCtrlSession"; }
  /// Slot 3: the property's logger; none once the session has left its manager.
  CTovLogger* GetLogger() override;
  /// Slot 4.
  int GetLogLevel(int channel) override;
  /// Slot 5: the property's session flag, 0 without a property.
  virtual int GetSessionFlag();
  /// Slot 6: creates and starts the session's threads (caller: the manager).
  virtual TovResult Start();
  /// Slot 7: asks the session to end; never waits. The session ends within
  /// one wait slice and sends notification 8. Any thread.
  virtual TovResult CloseSession();
  /// Slot 8: the pipe worker stops reading after the request in hand.
  virtual TovResult SuspendPipe();
  /// Slot 9: the pipe worker reads again.
  virtual TovResult ResumePipe();
  /// Slot 10: makes task current, taking ownership (also on failure, when the
  /// task is destroyed). 0x20200007 without processor, 0x20200004 when a
  /// task is already current.
  virtual TovResult SetTask(std::unique_ptr<CTovTask> task);
  /// Slot 11: creates the task record asks for and makes it current. A null
  /// record submits nothing (the next pass is empty). 0x20200007 when no task
  /// matches, 14 without memory, or SetTask's failure. Called inside
  /// notification 1 (or by the pipe worker).
  virtual TovResult SubmitTask(const uint8_t* record, size_t length);
  /// Slot 12: lets the processor run the current task.
  virtual TovResult StartProcessing();
  /// Slot 13: notification 5.
  virtual intptr_t OnIdentified();
  /// Slot 14: notification 3; returns the client's answer (1 = cancel).
  virtual intptr_t NotifyProgress();
  /// Slot 15: processor thread, before each wait for a task.
  virtual void OnProcessorWaiting();
  /// Slot 16: processor thread, after each pass.
  virtual void OnTaskComplete(TovResult result);
  /// Slot 17: processor thread, as it ends. May destroy the session.
  virtual void OnProcessorExit();
  /// Slot 18: processor thread, its wait for work failed.
  virtual void OnProcessorWaitFailed(TovResult code);
  /// Slot 19: pipe worker thread, a request arrived (data owned by the worker).
  virtual TovResult OnPipeData(CTovPipeData* data);
  /// Slot 20: pipe worker thread, the socket failed: notification 7, then end.
  virtual void OnPipeError(TovResult code);
  /// Slot 21: pipe worker thread, the client disconnected: closes the session
  /// (CloseSession, so that a task it runs is cancelled).
  virtual void OnPipeBroken();
  /// Slot 22: pipe worker thread, as it ends. May destroy the session.
  virtual void OnPipeWorkerExit();
  /// Slot 23: a family-17 request, run at once on the pipe worker thread.
  virtual TovResult ProcessSessionControl(CTovPipeData* data);
  /// Slot 24: a family-18 request; 0x20200003 here.
  virtual TovResult ProcessDebugTask(CTovPipeData* data);
  /// Slot 25: a family-19 request; 0x20200003.
  virtual TovResult ProcessLibraryTask(CTovPipeData* data);
  /// Slot 26: any other family; 0x20200003.
  virtual TovResult ProcessOtherTask(CTovPipeData* data);
  /// Slot 27: leaves the manager, sends notification 8 and deletes the
  /// session. Called by the thread that ends last.
  virtual void Destroy();
  /// Slot 28: a new pipe worker on the session's socket (caller owns), null
  /// without memory.
  virtual CTovPipeWorker* CreatePipeWorker();
  /// Slot 29: a new task processor (caller owns), null without memory.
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
  /// Slot 1: stops the listener, closes every session and waits until each
  /// has left the list.
  ~CTovCtrlSessManager() override;
  const char* GetClassName() const override { return "CTovCtrlSessManager"; }
  /// Slot 3: the property's logger.
  CTovLogger* GetLogger() override;
  /// Slot 4.
  int GetLogLevel(int channel) override;
  /// Slot 5.
  virtual int GetSessionCount();
  /// Slot 6: always 1.
  virtual int GetMaxSessions();
  /// Slot 7: one entry per session, oldest first. 14 without memory.
  virtual TovResult GetSessionInfo(std::vector<STovSessionInfo>* info);
  /// Slot 8: stops the listener.
  virtual TovResult ClosePort();
  /// Slot 9: creates and starts a session; pipe null for an in-process
  /// client, which learns its session from notification 1. 0x20200008 when a
  /// session exists. Any thread but a session's own.
  virtual TovResult CreateSession(std::unique_ptr<plat::UnixSocket> pipe);
  /// Slot 10: CloseSession on every session.
  virtual void CloseAllSessions();
  /// Slots 11-13: act on the socket sessions of a client process; return the
  /// number acted on.
  virtual int CloseSessionsOfProcess(uint32_t pid);
  virtual int SuspendSessionsOfProcess(uint32_t pid);
  virtual int ResumeSessionsOfProcess(uint32_t pid);
  /// Slot 14: base: 0.
  virtual int IsPortOpen();
  /// Slot 15: listener thread, a client connected: creates its session and
  /// pauses the listener while the session count is at the maximum.
  virtual TovResult OnClientConnected(CTovPipeListener* listener,
                                      std::unique_ptr<plat::UnixSocket> pipe);
  /// Slot 16: a session leaves the list (and may let the listener go on).
  virtual void RemoveSession(CTovCtrlSession* session);
  /// Slot 17: the property's session flag (0 without one).
  virtual int GetSessionFlag();
  /// Slot 18: a new session object (caller owns); null without memory.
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
  /// once the port is open). 0x20200007 when one runs; else the listener's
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

  int sessionCounter_ = 0;
  plat::Mutex mutex_;  ///< guards the session list, the counter and the listener's pause
  CTovPipeListener* listener_ = nullptr;
  std::atomic<CTovCtrlSessProperty*> property_{nullptr};
  std::list<CTovCtrlSession*> sessions_;
  std::string pipePath_;
  uint32_t pipePeerUid_;
  std::atomic<uint32_t> pipeIdleTimeoutMs_{0};
};

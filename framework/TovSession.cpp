/*
 * Implements a control session and the manager that keeps the list of sessions. A session pairs a
 * pipe worker thread, which reads records from a Unix socket client, with a task processor thread
 * that runs one task at a time. Session-control records run directly on the pipe worker;
 * SubmitTask hands a task to the processor, and OnTaskComplete sends its output back. A session
 * deletes itself in Destroy once both of its threads have reported exit, leaving the manager's
 * list first. The manager admits at most GetMaxSessions() sessions: it pauses its listener while
 * the list is full and resumes it in RemoveSession, and EndAllSessions blocks until the list is
 * empty.
 */
#include "framework/TovSession.h"

#include <algorithm>
#include <new>

#include "platform/Errors.h"
#include "platform/UnixSocket.h"
#include "framework/TovPipe.h"
#include "framework/TovTask.h"
#include "framework/TovTaskProc.h"

namespace {

/// A session closed ends within a wait slice; one still running after this
/// long is traced (and waited for on).
constexpr uint32_t kSessionEndWarnMs = 10000;

}  // namespace

// ---------------------------------------------------------------------------
// CTovCtrlSession

CTovCtrlSession::CTovCtrlSession(CTovCtrlSessManager* manager,
                                 std::unique_ptr<plat::UnixSocket> pipe, int sessionId)
    : sessionId_(sessionId), hasPipe_(pipe != nullptr), pipe_(std::move(pipe)), manager_(manager) {}

CTovCtrlSession::~CTovCtrlSession() {
  // Both threads have ended (or never started): their objects can go.
  delete pipeWorker_;
  delete processor_;
}

// Like every getter that goes through GetProperty, this falls back to null (or 0) once the session
// is detached or has no manager.
CTovLogger* CTovCtrlSession::GetLogger() {
  CTovCtrlSessProperty* p = GetProperty();
  return p != nullptr ? p->GetLogger() : nullptr;
}

int CTovCtrlSession::GetLogLevel(int channel) { return CTovBase::GetLogLevel(channel); }

int CTovCtrlSession::GetSessionFlag() {
  CTovCtrlSessProperty* p = GetProperty();
  return p != nullptr ? p->GetSessionFlag() : 0;
}

// detached_ is set in Destroy after the session has left the manager's list. From then on no call
// reaches the manager.
CTovCtrlSessProperty* CTovCtrlSession::GetProperty() {
  if (detached_.load() || manager_ == nullptr) return nullptr;
  return manager_->GetProperty();
}

std::string CTovCtrlSession::GetClientName() {
  plat::MutexLock lock(mutex_);
  return clientName_;
}

void CTovCtrlSession::SetClientName(const std::string& name) {
  plat::MutexLock lock(mutex_);
  clientName_ = name;
}

// The three values are stored as separate atomics without mutex_. A reader running between the
// stores can see some new and some old values.
void CTovCtrlSession::SetClientTimeouts(uint32_t command, uint32_t response, uint32_t getLog) {
  clientTimeouts_[0].store(command);
  clientTimeouts_[1].store(response);
  clientTimeouts_[2].store(getLog);
}

// Index 0 is the command time-out, 1 the response and 2 the log. Any other index yields 0, which
// SetTimeouts treats as "no client value".
uint32_t CTovCtrlSession::GetClientTimeout(int which) const {
  return which >= 0 && which < 3 ? clientTimeouts_[which].load() : 0;
}

CTovTask* CTovCtrlSession::GetCurrentTask() {
  plat::MutexLock lock(mutex_);
  // The pointer is returned after the lock is released. currentTask_ owns the task until
  // OnTaskComplete moves it out and deletes it.
  return currentTask_.get();
}

intptr_t CTovCtrlSession::NotifySession(uintptr_t code) {
  return Notify(code, reinterpret_cast<intptr_t>(this), 0);
}

void CTovCtrlSession::TerminateThreads() {
  if (pipeWorker_ != nullptr) pipeWorker_->TerminateThread();
  if (processor_ != nullptr) processor_->TerminateThread();
}

// Moves pipe_ into the worker, so pipe_ is empty afterwards; hasPipe_ keeps the record of whether
// a socket was given.
CTovPipeWorker* CTovCtrlSession::CreatePipeWorker() {
  return TovNewOrNull<CTovPipeWorker>(this, std::move(pipe_));
}

CTovTaskProcessor* CTovCtrlSession::CreateTaskProcessor() {
  return TovNewOrNull<CTovTaskProcessor>(this);
}

TovResult CTovCtrlSession::Start() {
  TOV_TRACE(kTovChannelFlow, kTovLevelError, 0, "A CtrlSession is being created.");
  // Existing thread objects mean an earlier Start succeeded. After a failed Start both pointers
  // are null again.
  if (processor_ != nullptr || pipeWorker_ != nullptr) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState,
              "Internal error, session already created.");
    return tov::kIncorrectState;
  }
  CTovPipeWorker* worker = nullptr;
  CTovTaskProcessor* processor = nullptr;
  TovResult r = 0;
  const char* failure = nullptr;

  // Without a socket, no pipe worker is created and only the processor runs.
  if (hasPipe_) {
    worker = CreatePipeWorker();
    if (worker == nullptr) {
      r = plat::kErrOutOfMemory;
      failure = "Failed to create pipe worker.";
    } else {
      // AutoDelete is cleared because the session deletes these objects itself, either in its
      // destructor or in the failure path below.
      worker->AutoDelete = 0;
      if (manager_ != nullptr) worker->IdleTimeoutMs = manager_->GetPipeIdleTimeout();
      if ((r = worker->Initialize()) != 0) {
        failure = "Failed to create pipe worker object.";
      } else {
        // The worker starts with its work suspended and reads nothing in Start. It first reads
        // when OnProcessorWaiting resumes it, which happens after the processor is running and
        // idle.
        worker->SuspendWork();
        if ((r = worker->StartThread()) != 0) failure = "Failed to start pipe worker thread.";
      }
    }
  }
  // The threads reach the session through these from their first pass on.
  pipeWorker_ = worker;
  if (failure == nullptr) {
    processor = CreateTaskProcessor();
    if (processor == nullptr) {
      r = plat::kErrOutOfMemory;
      failure = "Failed to create task processor.";
    } else {
      processor->AutoDelete = 0;
      processor_ = processor;
      if ((r = processor->Initialize()) != 0) {
        failure = "Failed to create task processor.";
      } else {
        processor->SuspendWork();
        if ((r = processor->StartThread()) != 0) failure = "Failed to start task processor thread.";
      }
    }
  }
  if (failure == nullptr) {
    // Only the processor is resumed here. Its first idle pass calls OnProcessorWaiting, which then
    // lets the pipe worker read.
    processor->ResumeWork();
    return 0;
  }

  TOV_TRACE(kTovChannelFlow, kTovLevelError, r, failure);
  // Threads that did start see the terminate request within a slice; their
  // exit callbacks find the session alive (we wait here) and leave it to us.
  startFailed_.store(true);
  // closing_ is set as CloseSession would set it, before the threads are told to end.
  closing_.store(1);
  // The worker is handled first, then the processor, and entries that were never created are
  // skipped. Each wait has no limit, so Start returns only after every thread it started is gone.
  for (CTovWorkerThread* t : {static_cast<CTovWorkerThread*>(worker),
                              static_cast<CTovWorkerThread*>(processor)}) {
    if (t == nullptr) continue;
    t->TerminateThread();
    t->WaitForTermination(plat::kInfinite);
  }
  pipeWorker_ = nullptr;
  processor_ = nullptr;
  // Only the thread objects are freed here. The session itself is deleted by CreateSession, which
  // also takes it off the list.
  delete worker;
  delete processor;
  return r;
}

// Only requests termination and returns at once. The session is destroyed later by whichever exit
// callback runs last.
TovResult CTovCtrlSession::CloseSession() {
  closing_.store(1);
  TerminateThreads();
  return 0;
}

TovResult CTovCtrlSession::SuspendPipe() {
  if (pipeWorker_ != nullptr) pipeWorker_->SuspendThread();
  return 0;
}

// The thread is resumed unconditionally, but reading resumes only if no task is pending.
TovResult CTovCtrlSession::ResumePipe() {
  if (pipeWorker_ == nullptr) return 0;
  pipeWorker_->ResumeThread();
  // While a task runs the worker stays paused: the processor lets it read on
  // when it is ready for the next request (a request read earlier would find
  // the session busy).
  plat::MutexLock lock(mutex_);
  if (currentTask_ == nullptr) pipeWorker_->ResumeWork();
  return 0;
}

TovResult CTovCtrlSession::SetTask(std::unique_ptr<CTovTask> task) {
  if (processor_ == nullptr) return tov::kIncorrectState;
  plat::MutexLock lock(mutex_);
  // kBusy while either the session or the processor still holds a task, so at most one task is in
  // flight. The session keeps ownership; the processor gets a raw pointer.
  if (currentTask_ != nullptr || processor_->GetTask() != nullptr) return tov::kBusy;
  currentTask_ = std::move(task);
  processor_->SetTask(currentTask_.get());
  return 0;
}

TovResult CTovCtrlSession::SubmitTask(const uint8_t* record, size_t length) {
  // A null record is ignored and reported as 0.
  if (record == nullptr) return 0;
  TovResult why = 0;
  // When CreateTask fails, it leaves the reason in why, which is traced and returned.
  std::unique_ptr<CTovTask> task(CreateTask(this, record, length, &why));
  if (task == nullptr) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, why, "Failed to create task.");
    return why;
  }
  const TovResult r = SetTask(std::move(task));
  if (r != 0) TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to set task.");
  return r;
}

TovResult CTovCtrlSession::StartProcessing() {
  if (processor_ == nullptr) return tov::kIncorrectState;
  processor_->ResumeWork();
  return 0;
}

intptr_t CTovCtrlSession::OnIdentified() {
  // identified_ is set before the notification, so a receiver already sees the session as
  // identified.
  identified_.store(true);
  return NotifySession(kTovNotifyIdentified);
}

intptr_t CTovCtrlSession::NotifyProgress() { return NotifySession(kTovNotifyProgress); }

void CTovCtrlSession::OnProcessorWaiting() {
  {
    // A request the pipe worker submitted since the last task completed runs
    // at once; pausing now would strand it.
    plat::MutexLock lock(mutex_);
    if (currentTask_ != nullptr) return;
    processor_->SuspendWork();
  }
  // Notified after the lock is released. The worker is then resumed unless IsSuspendRequested
  // reports a pending suspend, such as one requested by SuspendPipe.
  NotifySession(kTovNotifyReady);
  if (pipeWorker_ != nullptr && !pipeWorker_->IsSuspendRequested()) pipeWorker_->ResumeWork();
}

void CTovCtrlSession::OnTaskComplete(TovResult result) {
  // The completion notification goes out first. The task is then taken out under the lock so
  // SetTask accepts the next one, and it is deleted when this method returns.
  NotifySession(kTovNotifyComplete);
  std::unique_ptr<CTovTask> task;
  {
    plat::MutexLock lock(mutex_);
    task = std::move(currentTask_);
    processor_->SetTask(nullptr);
  }
  // No reply is sent without a pipe worker or once the worker has been asked to terminate.
  if (task != nullptr && pipeWorker_ != nullptr && !pipeWorker_->IsTerminateRequested()) {
    const uint8_t* out = task->GetOutput();
    size_t size = task->GetOutputSize();
    // A client waits for an answer to every request: a task that left no
    // output still answers with its input's header and the failure.
    std::vector<uint8_t> stand_in;
    if (out == nullptr || size < kTovRecordHeaderSize) {
      // The reply is the input's header, limited by the input's length. A zero result becomes
      // kBufferEmpty so the client sees a failure. An input shorter than kTovRecordHeaderSize is
      // sent as it is, without a Status written.
      const size_t header = std::min(TovHeaderSize(task->GetTaskType()), task->GetInputSize());
      stand_in.assign(task->GetInput(), task->GetInput() + header);
      if (stand_in.size() >= kTovRecordHeaderSize) {
        TovPutRecStatus(stand_in.data(), result != 0 ? result : tov::kBufferEmpty);
      }
      out = stand_in.data();
      size = stand_in.size();
    }
    // The status handed to SendMessage comes from the record when it has a full header, otherwise
    // from the task's result.
    const uint32_t status = size >= kTovRecordHeaderSize ? TovRecStatus(out) : result;
    const TovResult r = pipeWorker_->SendMessage(out, size, task->GetTaskType(), status);
    if (r != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to send task complete pipe data.");
    } else {
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, 0, "Sent task output data to pipe client",
                     out, size);
    }
  }
}

// A failed wait in the processor ends both threads, which in turn leads to Destroy.
void CTovCtrlSession::OnProcessorWaitFailed(TovResult) { TerminateThreads(); }

void CTovCtrlSession::OnProcessorExit() {
  bool last = false;
  {
    plat::MutexLock lock(mutex_);
    processorEnded_ = 1;
    // Without a pipe worker, the processor's exit alone is the last one.
    last = pipeWorker_ == nullptr || pipeWorkerEnded_ != 0;
  }
  // Destroy deletes the mutex: never call it with the lock held.
  if (last && !startFailed_.load()) Destroy();
}

void CTovCtrlSession::OnPipeWorkerExit() {
  bool last = false;
  {
    plat::MutexLock lock(mutex_);
    pipeWorkerEnded_ = 1;
    last = processorEnded_ != 0;
  }
  // startFailed_ keeps Destroy out of a failed Start: there the threads are awaited and deleted by
  // Start, and the session by CreateSession.
  if (last && !startFailed_.load()) Destroy();
}

void CTovCtrlSession::OnPipeError(TovResult) {
  // The client is notified before both threads are told to end.
  NotifySession(kTovNotifyPipeFailed);
  TerminateThreads();
}

// A broken pipe ends the session through CloseSession, without the pipe-failed notification.
void CTovCtrlSession::OnPipeBroken() { CloseSession(); }

TovResult CTovCtrlSession::OnPipeData(CTovPipeData* data) {
  // Reading stays paused while this record is handled. ProcessSessionControl resumes it; the other
  // branches here return kInvalidType, and the session ends.
  pipeWorker_->SuspendWork();
  TovResult r;
  // The record must belong to the family its header names: a debug task sent
  // as session control would run on the pipe worker, outside the processor.
  if (data->Buffer.size() >= kTovRecordHeaderSize &&
      TovRecTaskType(data->Buffer.data()) != data->TaskType) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kInvalidType,
              "Record family does not match the pipe header.");
    r = tov::kInvalidType;
  } else {
    switch (data->TaskType) {
      case kTovTaskTypeSesCtrl: r = ProcessSessionControl(data); break;
      case kTovTaskTypeDebug: r = ProcessDebugTask(data); break;
      case kTovTaskTypeLibrary: r = ProcessLibraryTask(data); break;
      default: r = ProcessOtherTask(data); break;
    }
  }
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to process pipe data.");
    // Any failure, an unknown family included, notifies the client and terminates both threads.
    OnPipeError(r);
  }
  return r;
}

TovResult CTovCtrlSession::ProcessSessionControl(CTovPipeData* data) {
  TovResult why = 0;
  // Session-control records become tasks here and run synchronously on the pipe worker thread,
  // never through SetTask.
  std::unique_ptr<CTovTask> task(CreateTask(this, data->Buffer.data(), data->Buffer.size(), &why));
  TovResult r = why;
  if (task != nullptr) {
    if (GetLogLevel(kTovChannelFlow) >= kTovLevelTask) {
      // As the processor traces its tasks: the header, then the bytes after it.
      std::string text = TovFormat("Begin processing session control '%s'.\n", task->GetTaskName());
      const size_t header = task->DumpInputHeader(text);
      const size_t size = task->GetInputSize();
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, 0, text, task->GetInput() + header,
                     header > 0 && size > header ? size - header : 0);
    }
    r = task->Execute();
    if (GetLogLevel(kTovChannelFlow) >= kTovLevelTask) {
      std::string text = TovFormat("End processing session control '%s'.\n", task->GetTaskName());
      const size_t header = task->DumpOutputHeader(text);
      const size_t size = task->GetOutputSize();
      const bool data = task->GetOutput() != nullptr && header > 0 && size > header;
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, r, text,
                     data ? task->GetOutput() + header : nullptr, data ? size - header : 0);
    }
    // A reply goes out only when Execute returned 0. That is why SetTimeouts returns 0 on a short
    // record, while Connect_Identify's nonzero result ends the session.
    if (r == 0 && pipeWorker_ != nullptr) {
      const uint8_t* out = task->GetOutput();
      const size_t size = task->GetOutputSize();
      r = pipeWorker_->SendMessage(out, size, kTovTaskTypeSesCtrl,
                                   size >= kTovRecordHeaderSize ? TovRecStatus(out) : 0);
      if (r != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to send session control pipe data.");
      } else {
        TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, 0, "Sent SesCtrl reply to pipe client", out,
                       size);
      }
    }
  } else {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to create task.");
  }
  // Reading resumes whatever the outcome. On failure, OnPipeData then terminates the threads.
  if (pipeWorker_ != nullptr) pipeWorker_->ResumeWork();
  // A request that got no reply ends the session, so its client is not left
  // waiting for one.
  return r;
}

// This class handles none of these families; the kInvalidType they return ends the session through
// OnPipeError.
TovResult CTovCtrlSession::ProcessDebugTask(CTovPipeData*) { return tov::kInvalidType; }
TovResult CTovCtrlSession::ProcessLibraryTask(CTovPipeData*) { return tov::kInvalidType; }
TovResult CTovCtrlSession::ProcessOtherTask(CTovPipeData*) { return tov::kInvalidType; }

// Must be called without mutex_ held. Leaving the list may resume the listener and set
// noSessions_, which lets EndAllSessions return. After that, the session only notifies and frees
// itself, so nothing may touch it after this call.
void CTovCtrlSession::Destroy() {
  if (manager_ != nullptr) manager_->RemoveSession(this);
  // From here on the manager may be gone: the session only notifies its
  // client (slot copied at creation) and deletes itself.
  detached_.store(true);
  NotifySession(kTovNotifyEnded);
  delete this;
}

// ---------------------------------------------------------------------------
// CTovCtrlSessManager

CTovCtrlSessManager::CTovCtrlSessManager() : pipePeerUid_(plat::CurrentUserId()) {}

// Blocks until every session has left the list.
CTovCtrlSessManager::~CTovCtrlSessManager() { EndAllSessions(); }

void CTovCtrlSessManager::EndAllSessions() {
  // The listener stops first, so no new session can be created while the existing ones are being
  // closed.
  StopListener();
  CloseAllSessions();
  // Sessions end on their own threads; they must have left the list before
  // the manager goes, however long that takes. Each overdue wait is traced.
  while (!WaitForNoSessions(kSessionEndWarnMs)) {
  }
}

bool CTovCtrlSessManager::WaitForNoSessions(uint32_t ms) {
  // Returns true once noSessions_ is set. Otherwise it returns false after ms milliseconds, with
  // the remaining count traced.
  if (noSessions_.WaitFor(ms)) return true;
  TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrTimeout,
            TovFormat("%d session(s) still running after %u ms.", GetSessionCount(), ms));
  return false;
}

CTovLogger* CTovCtrlSessManager::GetLogger() {
  CTovCtrlSessProperty* p = property_.load();
  return p != nullptr ? p->GetLogger() : nullptr;
}

int CTovCtrlSessManager::GetLogLevel(int channel) { return CTovBase::GetLogLevel(channel); }

// Stored under the mutex, but getters load property_ without it.
void CTovCtrlSessManager::SetProperty(CTovCtrlSessProperty* property) {
  plat::MutexLock lock(mutex_);
  property_.store(property);
}

void CTovCtrlSessManager::SetPipePath(const std::string& path) {
  plat::MutexLock lock(mutex_);
  pipePath_ = path;
}

// The uid is copied into the listener in StartListener, so a change takes effect only when the
// next listener is started.
void CTovCtrlSessManager::SetPipePeerUid(uint32_t uid) {
  plat::MutexLock lock(mutex_);
  pipePeerUid_ = uid;
}

std::string CTovCtrlSessManager::GetPipePath() {
  plat::MutexLock lock(mutex_);
  return pipePath_;
}

int CTovCtrlSessManager::GetSessionCount() {
  plat::MutexLock lock(mutex_);
  return static_cast<int>(sessions_.size());
}

// CreateSession, OnClientConnected, StartListener and RemoveSession all compare the list size
// against this limit.
int CTovCtrlSessManager::GetMaxSessions() { return 1; }

int CTovCtrlSessManager::GetSessionFlag() {
  CTovCtrlSessProperty* p = property_.load();
  return p != nullptr ? p->GetSessionFlag() : 0;
}

int CTovCtrlSessManager::IsPortOpen() { return 0; }

TovResult CTovCtrlSessManager::GetSessionInfo(std::vector<STovSessionInfo>* info) {
  plat::MutexLock lock(mutex_);
  try {
    info->clear();
    for (CTovCtrlSession* s : sessions_) {
      // HasPipe is reported as 1 or 0. On allocation failure the list is left empty and
      // kErrOutOfMemory is returned.
      info->push_back({s->HasPipe() ? 1 : 0, s->GetProcessId(), s->GetClientName()});
    }
  } catch (const std::bad_alloc&) {
    info->clear();
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
              "Failed to get ctrl session information.");
    return plat::kErrOutOfMemory;
  }
  return 0;
}

void CTovCtrlSessManager::StopListener() {
  CTovPipeListener* listener;
  {
    // The listener is taken out under the lock and awaited after releasing it, because its thread
    // takes the same lock in OnClientConnected.
    plat::MutexLock lock(mutex_);
    listener = listener_;
    listener_ = nullptr;
  }
  if (listener == nullptr) return;
  listener->TerminateThread();
  TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, "Waiting listener thread to be terminated.");
  listener->WaitForTermination(plat::kInfinite);
  delete listener;
}

CTovPipeListener* CTovCtrlSessManager::NewListener(const std::string& path) {
  return TovNewOrNull<CTovPipeListener>(this, path);
}

TovResult CTovCtrlSessManager::StartListener() {
  {
    plat::MutexLock lock(mutex_);
    if (listener_ != nullptr) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState, "Detected internal error.");
      return tov::kIncorrectState;
    }
  }
  CTovPipeListener* listener = NewListener(GetPipePath());
  if (listener == nullptr) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
              "Failed to create debug port listener.");
    return plat::kErrOutOfMemory;
  }
  listener->AutoDelete = 0;
  {
    plat::MutexLock lock(mutex_);
    listener->AllowedUid = pipePeerUid_;
  }
  TovResult r = listener->Initialize();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to create debug port listener.");
  } else if (listener->SuspendWork(), (r = listener->StartThread()) != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to start debug port listener thread.");
  }
  if (r != 0) {
    // listener_ stays null, so StartListener can be called again.
    delete listener;
    return r;
  }
  {
    plat::MutexLock lock(mutex_);
    listener_ = listener;
    // A session may already exist (in-process): the listener then waits.
    if (static_cast<int>(sessions_.size()) >= GetMaxSessions()) listener->SuspendWork();
    else listener->ResumeWork();
  }
  return 0;
}

TovResult CTovCtrlSessManager::ClosePort() {
  StopListener();
  return 0;
}

CTovCtrlSession* CTovCtrlSessManager::CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe,
                                                          int id) {
  return TovNewOrNull<CTovCtrlSession>(this, std::move(pipe), id);
}

TovResult CTovCtrlSessManager::CreateSession(std::unique_ptr<plat::UnixSocket> pipe) {
  CTovCtrlSession* session = nullptr;
  {
    // Check, count and list in one step, so two callers cannot both pass.
    plat::MutexLock lock(mutex_);
    if (static_cast<int>(sessions_.size()) >= GetMaxSessions()) return tov::kTooManySessions;
    // Ids count up from 1 and are never reused, not even after a failed creation.
    ++sessionCounter_;
    session = CreateSessionObject(std::move(pipe), sessionCounter_);
    if (session == nullptr) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory, "Failed to create session.");
      return plat::kErrOutOfMemory;
    }
    // Notification slot 0 is copied into the session, which notifies through this copy in Destroy
    // once it is detached from the manager.
    session->SetNotifyWindow(0, GetNotifyWindow(0));
    session->SetNotifyMessage(0, GetNotifyMessage(0));
    try {
      sessions_.push_back(session);
    } catch (const std::bad_alloc&) {
      delete session;
      TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory, "Failed to create session.");
      return plat::kErrOutOfMemory;
    }
    // Reset while still under the lock, together with the listing, so EndAllSessions never sees
    // "no sessions" while this one exists.
    noSessions_.Reset();
  }
  // Start runs outside the lock. If it fails, its threads are already gone, so this method takes
  // the session off the list and deletes it here instead of Destroy.
  const TovResult r = session->Start();
  if (r != 0) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, r, "Failed to create session.");
    {
      plat::MutexLock lock(mutex_);
      sessions_.remove(session);
      if (sessions_.empty()) noSessions_.Set();
    }
    delete session;
  }
  return r;
}

void CTovCtrlSessManager::CloseAllSessions() {
  plat::MutexLock lock(mutex_);
  // CloseSession only requests termination, so the loop is short. Sessions leave the list later
  // through RemoveSession, which waits for this lock.
  for (CTovCtrlSession* s : sessions_) s->CloseSession();
}

int CTovCtrlSessManager::CloseSessionsOfProcess(uint32_t pid) {
  plat::MutexLock lock(mutex_);
  int n = 0;
  for (CTovCtrlSession* s : sessions_) {
    // Only sessions with a pipe worker can match; the return value counts the sessions acted on.
    if (s->GetPipeWorker() != nullptr && s->GetProcessId() == pid) {
      s->CloseSession();
      ++n;
    }
  }
  return n;
}

int CTovCtrlSessManager::SuspendSessionsOfProcess(uint32_t pid) {
  plat::MutexLock lock(mutex_);
  int n = 0;
  for (CTovCtrlSession* s : sessions_) {
    if (s->GetPipeWorker() != nullptr && s->GetProcessId() == pid) {
      s->SuspendPipe();
      ++n;
    }
  }
  return n;
}

int CTovCtrlSessManager::ResumeSessionsOfProcess(uint32_t pid) {
  plat::MutexLock lock(mutex_);
  int n = 0;
  for (CTovCtrlSession* s : sessions_) {
    if (s->GetPipeWorker() != nullptr && s->GetProcessId() == pid) {
      s->ResumePipe();
      ++n;
    }
  }
  return n;
}

TovResult CTovCtrlSessManager::OnClientConnected(CTovPipeListener* listener,
                                                 std::unique_ptr<plat::UnixSocket> pipe) {
  // Example with a limit of 1: the new session raises the count to 1, so the listener pauses. If
  // that session has already ended, RemoveSession has resumed the listener and the count is 0, so
  // it keeps running.
  const TovResult r = CreateSession(std::move(pipe));
  // Checked and paused under the lock RemoveSession resumes under, so a
  // session that ends at once cannot leave the listener paused for good.
  plat::MutexLock lock(mutex_);
  if (static_cast<int>(sessions_.size()) >= GetMaxSessions()) listener->SuspendWork();
  return r;
}

void CTovCtrlSessManager::RemoveSession(CTovCtrlSession* session) {
  // Called from Destroy. It sets noSessions_ when the list becomes empty and resumes the listener
  // while there is room.
  plat::MutexLock lock(mutex_);
  sessions_.remove(session);
  if (sessions_.empty()) noSessions_.Set();
  if (listener_ != nullptr && static_cast<int>(sessions_.size()) < GetMaxSessions()) {
    listener_->ResumeWork();
  }
}

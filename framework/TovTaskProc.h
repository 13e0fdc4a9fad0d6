// Task processors: the thread of a control session that executes its tasks,
// one per pass, between "ready" and "complete" notifications of the session.
#pragma once

#include <atomic>

#include "framework/TovWorkerThread.h"

class CTovCtrlSession;
class CTovTask;

/// Runs the session's current task once per pass. Created, started, stopped
/// and deleted by its session; AutoDelete is cleared.
class CTovTaskProcessor : public CTovWorkerThread {
 public:
  explicit CTovTaskProcessor(CTovCtrlSession* session);
  const char* GetClassName() const override { return "CTovTaskProcessor"; }
  /// The session's logger.
  CTovLogger* GetLogger() override;
  /// Waits until the session first resumes the work.
  TovResult OnBeginThread() override;
  /// One task: tell the session it waits (notification 1), wait for work,
  /// execute the current task with begin/end traces, tell the session it is
  /// complete.
  TovResult DoWork() override;
  /// Traces, then tells the session, which may delete this object.
  void OnEndThread(uint32_t exitCode) override;

  /// Makes task current (not owned: the session owns it). Session only.
  void SetTask(CTovTask* task) { task_.store(task); }
  CTovTask* GetTask() const { return task_.load(); }
  CTovCtrlSession* GetSession() const { return session_; }

 private:
  CTovCtrlSession* const session_;
  std::atomic<CTovTask*> task_{nullptr};
};

/// The processor of a debug control session.
class CTovDebTaskProc : public CTovTaskProcessor {
 public:
  using CTovTaskProcessor::CTovTaskProcessor;
  const char* GetClassName() const override { return "CTovDebTaskProc"; }
};

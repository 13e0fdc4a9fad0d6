#include "framework/TovTaskProc.h"

#include <string>

#include "framework/TovSession.h"
#include "framework/TovTask.h"

namespace {

// The record's bytes after its header, as dumped beside a header trace.
void PayloadAfterHeader(const uint8_t* rec, size_t size, size_t header, const uint8_t** data,
                        size_t* length) {
  *data = nullptr;
  *length = 0;
  if (rec != nullptr && header > 0 && size > header) {
    *data = rec + header;
    *length = size - header;
  }
}

}  // namespace

CTovTaskProcessor::CTovTaskProcessor(CTovCtrlSession* session) : session_(session) {}

CTovLogger* CTovTaskProcessor::GetLogger() {
  return session_ != nullptr ? session_->GetLogger() : nullptr;
}

TovResult CTovTaskProcessor::OnBeginThread() {
  const TovResult r = CTovWorkerThread::OnBeginThread();
  if (r != 0) return r;
  // Nothing happens until the session first lets the processor work.
  return WaitForSignal(WorkEvent, plat::kInfinite, 0);
}

TovResult CTovTaskProcessor::DoWork() {
  session_->OnProcessorWaiting();
  TovResult r = WaitForSignal(WorkEvent, plat::kInfinite, 0);
  if (r != 0) {
    session_->OnProcessorWaitFailed(r);
    return r;
  }
  r = 0;
  if (CTovTask* task = task_.load()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (GetLogLevel(kTovChannelFlow) >= kTovLevelTask) {
      std::string text = TovFormat("Begin processing task '%s'.\n", task->GetTaskName());
      const size_t header = task->DumpInputHeader(text);
      PayloadAfterHeader(task->GetInput(), task->GetInputSize(), header, &data, &length);
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, 0, text, data, length);
    }
    r = task->Execute();
    if (GetLogLevel(kTovChannelFlow) >= kTovLevelTask) {
      std::string text = TovFormat("End processing task '%s'.\n", task->GetTaskName());
      const size_t header = task->DumpOutputHeader(text);
      PayloadAfterHeader(task->GetOutput(), task->GetOutputSize(), header, &data, &length);
      TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelTask, r, text, data, length);
    }
  }
  // The session lets the task go (and clears it here) under its own lock.
  session_->OnTaskComplete(r);
  return 0;
}

void CTovTaskProcessor::OnEndThread(uint32_t exitCode) {
  CTovWorkerThread::OnEndThread(exitCode);
  // May delete this object: nothing of it is touched afterwards.
  session_->OnProcessorExit();
}

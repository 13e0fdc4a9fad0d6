/*
 * Runs one task record at a time through a debug-control session: Run hands the record to the
 * notification thread and blocks, and Handle, called on that thread, submits it when the session
 * is ready and hands the output back when the task completes. The two sides share job_, result_
 * and the flags under m_, signalled through cv_. Closing sets closing_, lets the session close
 * itself and waits for its end notification before the port goes.
 */
#include "SessionTool.h"

#include "framework/TovBytes.h"
#include "framework/TovSession.h"
#include "framework/TovTask.h"
#include "commands/TovDebTaskTable.h"

namespace support {

// The vector starts zeroed, so the name's closing zero needs no write; for "a.log" the record is
// 24 bytes and the length field at offset 16 holds 6.
std::vector<uint8_t> GetLogInput(uint8_t node, uint8_t type, const std::string& path) {
  // Header, node, log type, the file name's length and the name with its zero.
  std::vector<uint8_t> in(18 + path.size() + 1, 0);
  PutLe16(in.data(), 18);
  PutLe16(in.data() + 2, 1031);
  in[12] = in[13] = 0xFF;
  in[14] = node;
  in[15] = type;
  PutLe16(in.data() + 16, static_cast<uint16_t>(path.size() + 1));
  std::copy(path.begin(), path.end(), in.begin() + 18);
  return in;
}

uint32_t SessionTool::Result::Status() const {
  // Bytes 8 to 11 read little-endian; an output shorter than 12 bytes, such as the empty one after
  // the session ended, gives ~0u.
  return out.size() >= 12 ? Le32(out.data() + 8) : ~0u;
}

SessionTool::SessionTool(const std::string& device, const std::string& traceDir,
                         uint32_t timeoutMs, int traceLevel) {
  // A function-local static, so the debug tasks are registered once per process however many tools
  // are built.
  static const bool registered = [] {
    TovRegisterDebTasks();
    return true;
  }();
  (void)registered;
  property_.SetTimeouts(timeoutMs, timeoutMs, timeoutMs);
  // Panel screens are read 50 ms apart rather than a second: nothing on
  // the other side needs the application's pause.
  property_.SetOperatorPanelDelay(50);
  if (!traceDir.empty()) {
    logger_ = std::make_unique<CTovCtrlLogger>();
    logger_->SetFileName(1, traceDir + "/PelixErr.TOVLOG");
    logger_->SetFileName(2, traceDir + "/PelixPio.TOVLOG");
    logger_->SetLevel(1, traceLevel);
    logger_->SetLevel(2, traceLevel);
    logger_->StartLogging(1);
    logger_->StartLogging(2);
    property_.SetLogger(logger_.get());
  }
  manager_ = std::make_unique<CTovDebCtrlManager>();
  manager_->SetProperty(&property_);
  plat::Dcb dcb;
  dcb.BaudRate = 115200;
  manager_->SetPortSettings(device, dcb);
  target_ = std::make_unique<plat::ThreadNotifyTarget>(
      [this](uint32_t, uintptr_t code, intptr_t l) { return Handle(code, l); });
  manager_->SetNotifyWindow(0, target_.get());
  // CreateSession is tried only when OpenPort returned 0.
  open_ = manager_->OpenPort(0) == 0 && manager_->CreateSession(nullptr) == 0;
}

SessionTool::~SessionTool() {
  {
    std::unique_lock<std::mutex> lock(m_);
    closing_ = true;
    cv_.notify_all();
    // closing_ wakes a Ready handler still waiting for a job, which then closes the session; the
    // wait is capped at 10 s so a session that never reports its end cannot hang the destructor.
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_; });
  }
  manager_->ClosePort();
  manager_.reset();
  target_.reset();
  if (logger_) {
    logger_->StopLogging(1);
    logger_->StopLogging(2);
  }
}

SessionTool::Result SessionTool::Run(const Bytes& record) {
  std::unique_lock<std::mutex> lock(m_);
  // Result and progress are cleared before the notify, so nothing from the last Run leaks in; if
  // the session ends instead of completing, the result stays empty.
  job_ = record;
  hasJob_ = true;
  done_ = false;
  result_ = Result{};
  progress.clear();
  progressTimes.clear();
  cv_.notify_all();
  cv_.wait(lock, [this] { return done_ || ended_; });
  return result_;
}

intptr_t SessionTool::Handle(uintptr_t code, intptr_t lParam) {
  auto* session = reinterpret_cast<CTovCtrlSession*>(lParam);
  switch (code) {
    case kTovNotifyReady: {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return hasJob_ || closing_; });
      // A pending job wins over closing, so a Run issued just before destruction still gets
      // submitted.
      if (closing_ && !hasJob_) {
        session->CloseSession();
        return 0;
      }
      hasJob_ = false;
      result_.submit = session->SubmitTask(job_.data(), job_.size());
      session->StartProcessing();
      return 0;
    }
    case kTovNotifyComplete: {
      std::lock_guard<std::mutex> lock(m_);
      if (CTovTask* task = session->GetCurrentTask()) {
        const uint8_t* out = task->GetOutput();
        if (out != nullptr) result_.out.assign(out, out + task->GetOutputSize());
      }
      done_ = true;
      cv_.notify_all();
      return 0;
    }
    case kTovNotifyProgress: {
      {
        std::lock_guard<std::mutex> lock(m_);
        progressTimes.push_back(Clock::now());
        CTovTask* task = session->GetCurrentTask();
        if (task != nullptr && task->GetProgress() != nullptr) {
          progress.emplace_back(task->GetProgress(), task->GetProgress() + task->GetProgressSize());
        }
      }
      // Counted outside the lock; after CancelAtPoll(3), reports 1 and 2 return 0 and report 3 and
      // every later one return 1.
      const int n = ++polls_;
      return cancelAt_ > 0 && n >= cancelAt_ ? 1 : 0;
    }
    case kTovNotifyEnded: {
      std::lock_guard<std::mutex> lock(m_);
      ended_ = true;
      cv_.notify_all();
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace support

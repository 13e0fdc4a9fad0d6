// The debug control as a program drives it, for tests and benchmarks: the
// manager with its port open and one in-process session, fed one task record
// at a time from the calling thread. Notifications are answered on a thread
// of their own, as a headless program does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Notify.h"
#include "platform/Pty.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovLogger.h"

namespace support {

/// The input record of a log fetch (GetLog, 1031): node, log type and the
/// file to write.
std::vector<uint8_t> GetLogInput(uint8_t node, uint8_t type, const std::string& path);

class SessionTool {
 public:
  using Bytes = std::vector<uint8_t>;
  using Clock = std::chrono::steady_clock;

  /// device: a serial device path (a pty's slave side, a simulator's link).
  /// traceDir: where "PelixErr.TOVLOG" and "PelixPio.TOVLOG" go, both
  /// channels at traceLevel; "" traces nothing. timeoutMs: the command,
  /// response and log time-outs.
  explicit SessionTool(const std::string& device, const std::string& traceDir = "",
                       uint32_t timeoutMs = 5000, int traceLevel = 7);
  /// The same on the slave side of a pseudo-terminal.
  explicit SessionTool(plat::Pty& line, const std::string& traceDir = "", uint32_t timeoutMs = 5000)
      : SessionTool(line.SlavePath(), traceDir, timeoutMs) {}
  ~SessionTool();
  SessionTool(const SessionTool&) = delete;
  SessionTool& operator=(const SessionTool&) = delete;

  struct Result {
    TovResult submit = 0;  ///< the session's SubmitTask result
    Bytes out;             ///< the output record
    /// Status of the output record (~0 when it has no header).
    uint32_t Status() const;
  };
  /// Runs one task record through the session and returns its output.
  Result Run(const Bytes& record);

  /// The port opened and the session was created.
  bool ok() const { return open_; }
  /// Answers the n-th progress report of the next task (and every later one)
  /// with cancel; 0 never cancels.
  void CancelAtPoll(int n) {
    cancelAt_ = n;
    polls_ = 0;
  }
  /// A copy of the running task's progress record at every report of the
  /// last Run, as the application's job sees it, and when it came.
  std::vector<Bytes> progress;
  std::vector<Clock::time_point> progressTimes;

  CTovDebCtrlProperty& Property() { return property_; }
  CTovCtrlLogger* Logger() { return logger_.get(); }

 private:
  intptr_t Handle(uintptr_t code, intptr_t lParam);

  CTovDebCtrlProperty property_;
  std::unique_ptr<CTovCtrlLogger> logger_;
  std::unique_ptr<CTovDebCtrlManager> manager_;
  std::unique_ptr<plat::ThreadNotifyTarget> target_;
  bool open_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  bool hasJob_ = false;
  bool closing_ = false;
  bool done_ = false;
  bool ended_ = false;
  Bytes job_;
  Result result_;
  std::atomic<int> cancelAt_{0};
  std::atomic<int> polls_{0};
};

}  // namespace support

// Parts shared by the task, session and pipe tests: a logger that keeps its
// entries, a client that records session notifications and answers them on a
// thread of its own, a small family-18 table of test tasks, and sessions
// that count themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "ScratchDir.h"
#include "platform/Notify.h"
#include "platform/Sync.h"
#include "platform/UnixSocket.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"
#include "framework/TovSession.h"
#include "framework/TovTask.h"

namespace testkit {

/// Keeps every entry (all levels) so tests can look for trace texts.
class RecordingLogger : public CTovLogger {
 public:
  int GetLevel(int) override { return kTovLevelDetail; }
  int GetMaxDumpLength(int) override { return 64; }
  void Write(int, int, const char* text, size_t length) override {
    std::lock_guard<std::mutex> lk(m_);
    entries_.emplace_back(text, length);
  }
  bool Contains(const std::string& needle) {
    std::lock_guard<std::mutex> lk(m_);
    for (const auto& e : entries_) {
      if (e.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  int Count(const std::string& needle) {
    std::lock_guard<std::mutex> lk(m_);
    int n = 0;
    for (const auto& e : entries_) n += e.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::mutex m_;
  std::vector<std::string> entries_;
};

/// A session client: every notification is recorded (code in order) and
/// handed to the script on the target's own dispatcher thread, as the GUI
/// thread would handle it.
class SessionClient {
 public:
  using Script = std::function<intptr_t(uintptr_t code, CTovCtrlSession* session)>;

  explicit SessionClient(Script script = nullptr)
      : script_(std::move(script)),
        target_([this](uint32_t, uintptr_t w, intptr_t l) {
          auto* s = reinterpret_cast<CTovCtrlSession*>(l);
          intptr_t answer = 0;
          if (script_) answer = script_(w, s);
          {
            std::lock_guard<std::mutex> lk(m_);
            codes_.push_back(w);
            ticks_.push_back(plat::TickCount());
          }
          cv_.notify_all();
          return answer;
        }) {}

  plat::NotifyTarget* Target() { return &target_; }

  std::vector<uintptr_t> Codes() {
    std::lock_guard<std::mutex> lk(m_);
    return codes_;
  }
  /// Waits until code has been delivered (at least count times).
  bool WaitFor(uintptr_t code, uint32_t ms = 15000, int count = 1) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] {
      int n = 0;
      for (uintptr_t c : codes_) n += c == code ? 1 : 0;
      return n >= count;
    });
  }
  /// Tick at which the first notification with code was answered, or 0.
  uint32_t TickOf(uintptr_t code) {
    std::lock_guard<std::mutex> lk(m_);
    for (size_t i = 0; i < codes_.size(); ++i) {
      if (codes_[i] == code) return ticks_[i];
    }
    return 0;
  }

 private:
  Script script_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<uintptr_t> codes_;
  std::vector<uint32_t> ticks_;
  // Last: its dispatcher thread uses the members above and stops first.
  plat::ThreadNotifyTarget target_;
};

// ---------------------------------------------------------------------------
// Test tasks (family 18)

constexpr uint16_t kEchoId = 1901;      ///< output = input, Status 0
constexpr uint16_t kProgressId = 1902;  ///< out 14 (32) = answer of one ReportProgress
constexpr uint16_t kParentId = 1903;    ///< runs a 1902 child; out 14 child's answer, 18 calls seen
constexpr uint16_t kReplyId = 1904;     ///< SendReplyPrimitive(in[14])
constexpr uint16_t kWaitId = 1905;      ///< ReceivePacket(in 14, 32 bits); out 14 = first DATA byte
constexpr uint16_t kGateId = 1906;      ///< echo, but only once the test opens the gate

/// Live test-task objects, to see that the framework destroys what it made.
inline std::atomic<int>& LiveTasks() {
  static std::atomic<int> n{0};
  return n;
}
/// Primitive codes seen by the stand-in SendPrimitive task.
inline std::vector<int>& SentPrimitives() {
  static std::vector<int> v;
  return v;
}

/// The gate task signals Entered and then waits (up to 20 s) for Release.
inline plat::Event& GateEntered() {
  static plat::Event e(true, false);
  return e;
}
inline plat::Event& GateRelease() {
  static plat::Event e(true, false);
  return e;
}

template <class Derived>
class CountedTask : public CTovDebTask {
 public:
  CountedTask(CTovCtrlSession* s, const uint8_t* rec, size_t len) : CTovDebTask(s, rec, len) {
    ++LiveTasks();
  }
  ~CountedTask() override { --LiveTasks(); }
};

class CTestTask_Echo : public CountedTask<CTestTask_Echo> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_Echo"; }
  const char* GetTaskName() const override { return "Echo"; }
  TovResult Execute() override {
    if (!RequireInput(kTovDebHeaderSize)) return 0;
    uint8_t* out = AllocOutput(InSize());
    if (out == nullptr) return tov::kDebNoOutput;
    std::copy(In() + kTovDebHeaderSize, In() + InSize(), out + kTovDebHeaderSize);
    return 0;
  }
};

class CTestTask_Gate : public CTestTask_Echo {
 public:
  using CTestTask_Echo::CTestTask_Echo;
  const char* GetClassName() const override { return "CTestTask_Gate"; }
  const char* GetTaskName() const override { return "Gate"; }
  TovResult Execute() override {
    GateEntered().Set();
    GateRelease().WaitFor(20000);
    return CTestTask_Echo::Execute();
  }
};

class CTestTask_Progress : public CountedTask<CTestTask_Progress> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_Progress"; }
  const char* GetTaskName() const override { return "Progress"; }
  TovResult Execute() override {
    uint8_t* out = AllocOutput(18);
    PutLe32(out + 14, static_cast<uint32_t>(ReportProgress()));
    return 0;
  }
};

class CTestTask_Parent : public CountedTask<CTestTask_Parent> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_Parent"; }
  const char* GetTaskName() const override { return "Parent"; }
  TovResult Execute() override {
    uint8_t* out = AllocOutput(22);
    std::unique_ptr<CTovTask> child;
    const TovResult r = RunChildTask(TovMakeDebInput(kProgressId, 0), &child);
    if (r != 0) {
      SetStatus(r);
      return r;
    }
    PutLe32(out + 14, Le32(child->GetOutput() + 14));
    PutLe32(out + 18, static_cast<uint32_t>(childReports_));
    return 0;
  }
  int OnChildProgress(CTovTask* child) override {
    if (child->GetParent() == this) ++childReports_;
    return 7;
  }

 private:
  int childReports_ = 0;
};

class CTestTask_Reply : public CountedTask<CTestTask_Reply> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_Reply"; }
  const char* GetTaskName() const override { return "Reply"; }
  TovResult Execute() override {
    AllocOutput(kTovDebHeaderSize);
    if (!RequireInput(15)) return 0;
    SendReplyPrimitive(In()[14]);
    return 0;
  }
};

/// Stands in for the message layer's SendPrimitive (1070).
class CTestTask_SendPrimitive : public CountedTask<CTestTask_SendPrimitive> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_SendPrimitive"; }
  const char* GetTaskName() const override { return "SendPrimitive"; }
  TovResult Execute() override {
    AllocOutput(kTovDebHeaderSize);
    SentPrimitives().push_back(InputHas(15) ? In()[14] : -1);
    return 0;
  }
};

class CTestTask_Wait : public CountedTask<CTestTask_Wait> {
 public:
  using CountedTask::CountedTask;
  const char* GetClassName() const override { return "CTestTask_Wait"; }
  const char* GetTaskName() const override { return "Wait"; }
  TovResult Execute() override {
    uint8_t* out = AllocOutput(15);
    if (!RequireInput(18)) return 0;
    std::unique_ptr<CTovDebPacket> packet;
    const TovResult r = ReceivePacket(Le32(In() + 14), &packet);
    SetStatus(r);
    if (r == 0) out[14] = packet->GetData()[0];
    return r;
  }
};

inline const STovTaskEntry kTestTable[] = {
    {18, kTovTaskIdSendPrimitive, TovNewTask<CTestTask_SendPrimitive>},
    {18, kEchoId, TovNewTask<CTestTask_Echo>},
    {18, kGateId, TovNewTask<CTestTask_Gate>},
    {18, kProgressId, TovNewTask<CTestTask_Progress>},
    {18, kParentId, TovNewTask<CTestTask_Parent>},
    {18, kReplyId, TovNewTask<CTestTask_Reply>},
    {18, kWaitId, TovNewTask<CTestTask_Wait>},
    {18, 0, nullptr},
};

using TempDir = support::ScratchDir;

/// Debug control sessions that count themselves, so a test can wait until
/// the last one has really gone before tearing down what it notifies.
inline std::atomic<int>& SessionsAlive() {
  static std::atomic<int> alive{0};
  return alive;
}

/// Waits up to 15 s for the last counted session to go; true once none is left.
inline bool SessionsGone() {
  for (int i = 0; i < 1500 && SessionsAlive().load() > 0; ++i) plat::Sleep(10);
  return SessionsAlive().load() == 0;
}

class CountedDebCtrl : public CTovDebCtrl {
 public:
  CountedDebCtrl(CTovDebCtrlManager* m, std::unique_ptr<plat::UnixSocket> p, int id)
      : CTovDebCtrl(m, std::move(p), id) {
    ++SessionsAlive();
  }
  ~CountedDebCtrl() override { --SessionsAlive(); }
};

/// A manager whose sessions are CountedDebCtrl.
class CountingManager : public CTovDebCtrlManager {
 public:
  CTovCtrlSession* CreateSessionObject(std::unique_ptr<plat::UnixSocket> pipe, int id) override {
    return new CountedDebCtrl(this, std::move(pipe), id);
  }
};

}  // namespace testkit

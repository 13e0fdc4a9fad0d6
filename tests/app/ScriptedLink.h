// A session manager that plays the library's side from a script, on a
// session thread of its own: notifications travel from that thread through
// the real notification window into the GUI thread, exactly as the debug
// control sends them, so the job framework is exercised across threads.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "app/MurPxLink.h"
#include "framework/TovBytes.h"

/// What the scripted library answers to one task.
struct ScriptedReply {
  // Written at offset 8 of the output record; Play replaces it when a progress poll is answered
  // with 1.
  uint32_t status = 0;
  std::vector<uint8_t> payload;  ///< output bytes from offset 14
  int progressPolls = 0;         ///< progress polls sent while the task "runs"
};

/// An output record: the task header with the status, then the payload.
inline std::vector<uint8_t> OutputRecord(uint16_t taskId, uint32_t status,
                                         const std::vector<uint8_t>& payload) {
  // The header is 14 zero bytes; only offsets 0, 2 and 8 are filled below, so bytes 4 to 7 stay
  // zero and bytes 12 and 13 are set to zero once more.
  std::vector<uint8_t> r(14, 0);
  // Offset 0 gets 18 whatever the payload length, so a 3-byte payload still gives a 17-byte record
  // with 18 in front.
  PutLe16(r.data(), 18);
  PutLe16(r.data() + 2, taskId);
  PutLe32(r.data() + 8, status);
  r[12] = r[13] = 0;
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Plays each session on its own thread_, which runs Play. The GUI side reaches a session through
// Handle objects made from a notification's lParam, which carries this link's address. m_ guards
// the flags and the task buffer, and cv_ wakes Play when StartProcessing or Close changes them.
class ScriptedLink final : public CMurPxLink {
 public:
  using Script = std::function<ScriptedReply(std::span<const uint8_t> input)>;

  // Joining here keeps the session thread from outliving the members Play reads.
  ~ScriptedLink() override { Join(); }

  // What the tests look at.
  Script script = [](std::span<const uint8_t>) { return ScriptedReply{}; };
  TovResult openResult = 0;
  TovResult closeResult = 0;
  TovResult createResult = 0;
  // opens and closes count every port call, including failed ones; sessions counts only successful
  // CreateSession calls.
  int opens = 0, closes = 0, sessions = 0, clears = 0;
  std::vector<uint16_t> submitted;  ///< TaskIDs in order
  // One entry for each progress notification, in order; Play treats an answer of 1 as a request to
  // stop.
  std::vector<intptr_t> progressAnswers;
  std::string portName;
  plat::Dcb dcb;
  // Three slots that SetTimeouts and GetTimeouts share, in the order c, r, g.
  uint32_t timeouts[3] = {1000, 65000, 65000};
  std::vector<std::thread::id> notifyThreads;

  void SetLogger(CTovLogger*) override {}
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override {
    timeouts[0] = c;
    timeouts[1] = r;
    timeouts[2] = g;
  }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override {
    *c = timeouts[0];
    *r = timeouts[1];
    *g = timeouts[2];
  }
  void SetNotifyWindow(plat::NotifyWindow w, uint32_t message) override {
    window_ = w;
    message_ = message;
  }
  void GetPortSettings(std::string* name, plat::Dcb* d) override {
    *name = portName;
    *d = dcb;
  }
  void SetPortSettings(const std::string& name, const plat::Dcb& d) override {
    portName = name;
    dcb = d;
  }
  TovResult OpenPort() override {
    ++opens;
    // A nonzero openResult still counts the attempt but leaves the port closed.
    if (openResult == 0) open_ = true;
    return openResult;
  }
  TovResult ClosePort() override {
    ++closes;
    open_ = false;
    return closeResult;
  }
  bool IsPortOpen() override { return open_; }
  void ClearReceiveBuffer() override { ++clears; }
  /// What the document gave to be called when the device goes away.
  std::function<void(TovResult)> lostHandler;
  void SetPortLostHandler(std::function<void(TovResult)> h) override { lostHandler = std::move(h); }

  TovResult CreateSession() override {
    // Returns before any state changes, so no thread starts and sessions stays as it was.
    if (createResult != 0) return createResult;
    {
      std::lock_guard<std::mutex> l(m_);
      // Only one session may be live at a time; a second CreateSession during play returns a
      // nonzero result and starts nothing.
      if (live_) return 0x20200008;
      live_ = true;
      closing_ = false;
      started_ = false;
    }
    // The previous thread has already cleared live_, but it may still be sending its ended
    // notification. Assigning to a std::thread that can still be joined calls std::terminate, so
    // the thread must be joined first.
    Join();
    ++sessions;
    thread_ = std::thread([this] { Play(); });
    return 0;
  }
  int GetSessionCount() override {
    std::lock_guard<std::mutex> l(m_);
    return live_ ? 1 : 0;
  }
  void CloseAllSessions() override { Close(); }

  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t lParam) override {
    // A notification's lParam is this link's address (see Notify); a value from any other source
    // yields no session.
    if (reinterpret_cast<ScriptedLink*>(lParam) != this) return nullptr;
    return std::make_unique<Handle>(*this);
  }

  /// Waits for the session thread (after a job has run).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  class Handle final : public CMurPxSession {
   public:
    explicit Handle(ScriptedLink& l) : l_(l) {}
    TovResult SubmitTask(std::span<const uint8_t> record) override {
      std::lock_guard<std::mutex> lk(l_.m_);
      // One task at a time: while task_ still holds a record, a submit returns nonzero and is not
      // recorded in submitted.
      if (!l_.task_.empty()) return 0x20200004;
      l_.task_.assign(record.begin(), record.end());
      // The TaskID is little-endian at offset 2 of the record.
      l_.submitted.push_back(Le16(record.data() + 2));
      return 0;
    }
    TovResult StartProcessing() override {
      std::lock_guard<std::mutex> lk(l_.m_);
      l_.started_ = true;
      l_.cv_.notify_all();
      return 0;
    }
    TovResult CloseSession() override {
      l_.Close();
      return 0;
    }
    // The spans point into the link's buffers. output_ is filled just before the completion
    // notification and cleared right after it, so it reads empty at any other time.
    std::span<const uint8_t> GetOutput() override { return l_.output_; }
    std::span<const uint8_t> GetProgress() override { return l_.progress_; }

   private:
    ScriptedLink& l_;
  };

  void Close() {
    std::lock_guard<std::mutex> l(m_);
    // Set under the lock so the predicate in Play's wait sees it, and the loop ends after any task
    // in progress.
    closing_ = true;
    cv_.notify_all();
  }

  intptr_t Notify(uintptr_t code) {
    // Records the calling thread, so tests can check that notifications come from the session
    // thread.
    notifyThreads.push_back(std::this_thread::get_id());
    // Without a window every notification answers 0, so progress polls then never cancel.
    return window_ ? window_->Send(message_, code, reinterpret_cast<intptr_t>(this)) : 0;
  }

  void Play() {
    for (;;) {
      // Each round announces readiness, then waits for StartProcessing or Close; when both are
      // set, closing wins.
      Notify(kNotifyReady);
      std::vector<uint8_t> input;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return closing_ || started_; });
        if (closing_) break;
        // Reset so the next round waits for a new StartProcessing.
        started_ = false;
        input = task_;
      }
      ScriptedReply reply;
      uint16_t taskId = 0;
      // A record shorter than the 14-byte header skips the script: taskId stays 0 and the reply is
      // empty, with status 0 and no polls.
      if (input.size() >= 14) {
        taskId = Le16(input.data() + 2);
        reply = script(input);
      }
      // While the polls run, GetProgress sees a header-only record carrying this TaskID and status
      // 0.
      progress_ = OutputRecord(taskId, 0, {});
      for (int i = 0; i < reply.progressPolls; ++i) {
        const intptr_t answer = Notify(kNotifyProgress);
        progressAnswers.push_back(answer);
        // For example, with progressPolls 5 and a second answer of 1, polling stops and
        // progressAnswers gains two values.
        if (answer == 1) {
          reply.status = 0x20400001;
          break;
        }
      }
      progress_.clear();
      // StartProcessing without a prior submit leaves input empty, so no output record is made.
      if (!input.empty()) output_ = OutputRecord(taskId, reply.status, reply.payload);
      Notify(kNotifyTaskComplete);
      {
        std::lock_guard<std::mutex> l(m_);
        output_.clear();
        // Emptying task_ is what lets the next SubmitTask succeed.
        task_.clear();
      }
      std::lock_guard<std::mutex> l(m_);
      // A Close that arrives during a task ends the session only after that task's completion
      // notification.
      if (closing_) break;
    }
    {
      std::lock_guard<std::mutex> l(m_);
      // live_ is cleared before the ended notification, so GetSessionCount already reports 0 while
      // that notification is handled.
      live_ = false;
    }
    Notify(kNotifyEnded);
  }

  plat::NotifyWindow window_ = nullptr;
  uint32_t message_ = 0;
  bool open_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  bool live_ = false, closing_ = false, started_ = false;
  std::vector<uint8_t> task_, output_, progress_;
  std::thread thread_;
};

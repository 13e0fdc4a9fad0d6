/*
 * Runs the application's sessions over a debug-control socket. Each session owns its own
 * connection and thread. CreateSession connects first and starts the thread only on success. The
 * thread then waits for a Submit followed by StartProcessing, runs one transaction, and tells the
 * notify target Ready, TaskComplete and, at the end, Ended, passing the session's own address.
 * PipeSessionView hands the interface's calls to a session it does not own, while PipeLink's list
 * owns the sessions and drops those that have ended. WatchedLink forwards every call to another
 * link and reports a failed OpenPort to a callback first.
 */
#include "tools/pelix-cli/CliLinks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <list>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "framework/TovPipeClient.h"
#include "framework/TovTask.h"

namespace {

constexpr char kClientName[] = "pelix-cli";

/// One connection to the debug control and the thread that plays the
/// session's part: ready, run the submitted task, complete, ..., ended.
class PipeSession final {
 public:
  /// timeouts: the link's command, response and log time-outs, read when a
  /// task is submitted (none for a probe).
  PipeSession(plat::NotifyTarget* window, uint32_t message, const uint32_t* timeouts = nullptr)
      : window_(window), message_(message), timeouts_(timeouts) {}
  // RequestClose wakes a waiting thread and shuts the socket if a reply is awaited, so the join
  // returns; a probe, never started, has no thread to join.
  ~PipeSession() {
    RequestClose();
    if (thread_.joinable()) thread_.join();
  }

  /// Connects and identifies; 0 or the failure (nothing is started then).
  TovResult Connect(const std::string& path) {
    client_.TimeoutMs = 0xFFFFFFFF;
    if (const TovResult r = client_.Connect(path)) return r;
    uint32_t id = 0;
    if (const TovResult r = client_.Identify(kClientName, static_cast<uint32_t>(getpid()), &id)) {
      client_.Close();
      return r;
    }
    return 0;
  }
  // Only after a successful Connect: the thread uses client_ and this, both kept alive by the
  // destructor's join.
  void Start() { thread_ = std::thread([this] { Run(); }); }

  TovResult Submit(std::span<const uint8_t> record) {
    std::lock_guard<std::mutex> l(m_);
    // The time-outs as the job set them for this task (a long operation
    // raises them first): the debug control applies them to this session.
    if (timeouts_ != nullptr) std::copy(timeouts_, timeouts_ + 3, wanted_.begin());
    input_.assign(record.begin(), record.end());
    output_.clear();
    return 0;
  }
  TovResult StartProcessing() {
    std::lock_guard<std::mutex> l(m_);
    // input_ is cleared after every task, so each StartProcessing needs a fresh Submit.
    if (input_.empty()) return tov::kDebInvalidInput;
    processing_ = true;
    cv_.notify_all();
    return 0;
  }
  /// Ends the session after the notification in hand; a reply being waited
  /// for is abandoned.
  void RequestClose() {
    std::lock_guard<std::mutex> l(m_);
    closing_ = true;
    cv_.notify_all();
    // Shutting the socket makes a blocked Transact fail, which ends the loop after the error
    // output and TaskComplete.
    if (waiting_ && client_.Socket() != nullptr) client_.Socket()->Shutdown();
  }
  std::span<const uint8_t> Output() {
    std::lock_guard<std::mutex> l(m_);
    // The span points into output_ itself, which the next Submit or task replaces.
    return output_;
  }
  bool Ended() const {
    std::lock_guard<std::mutex> l(m_);
    return ended_;
  }

 private:
  intptr_t Notify(SessionNotify code) {
    // The session's address is the notification's parameter; SessionFromParam turns it back.
    // Without a target nothing is sent and 0 is returned.
    return window_ != nullptr ? window_->Send(message_, code, reinterpret_cast<intptr_t>(this)) : 0;
  }

  void Run() {
    Notify(kNotifyReady);
    for (;;) {
      std::vector<uint8_t> record;
      std::array<uint32_t, 3> timeouts{};
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return processing_ || closing_; });
        // Closing wins: a task started together with a close is not run, and the session goes
        // straight to Close and Ended.
        if (!processing_ || closing_) break;
        record = input_;
        timeouts = wanted_;
        // Tells RequestClose that a transaction is under way and the socket must be shut to
        // interrupt it.
        waiting_ = true;
      }
      TovResult r = 0;
      // Time-outs are sent only when they differ from what the debug control last accepted. For
      // example, 5000/5000/5000 is sent on the first task and skipped on the next; a raised set is
      // sent again. A failed send fails the task without a transaction.
      if (timeouts_ != nullptr && timeouts != sent_) {
        r = client_.SetTimeouts(timeouts[0], timeouts[1], timeouts[2]);
        if (r == 0) sent_ = timeouts;
      }
      CTovPipeData reply;
      if (r == 0) r = client_.Transact(record, &reply);
      // A reply shorter than a record header cannot carry a status, so it counts as a failure.
      if (r == 0 && reply.Buffer.size() < kTovRecordHeaderSize) r = tov::kInvalidDataSize;
      {
        std::lock_guard<std::mutex> l(m_);
        waiting_ = false;
        processing_ = false;
        if (r == 0) {
          output_ = std::move(reply.Buffer);
        } else {
          // The line to the debug control failed: the task fails with that
          // code, so that nothing counts as done.
          output_ = record;
          // Pads to the header so TovPutRecStatus has room; the failed task's output is its own
          // input carrying the failure code.
          if (output_.size() < kTovRecordHeaderSize) output_.resize(kTovRecordHeaderSize);
          TovPutRecStatus(output_.data(), r);
        }
      }
      // Sent with m_ released, since the receiver's Output call takes m_.
      Notify(kNotifyTaskComplete);
      {
        std::lock_guard<std::mutex> l(m_);
        input_.clear();
        // A failure ends the session too, so no Ready follows it.
        if (closing_ || r != 0) break;
      }
      Notify(kNotifyReady);
    }
    client_.Close();
    Notify(kNotifyEnded);
    std::lock_guard<std::mutex> l(m_);
    // Set last, after Close and Ended, so Reap and GetSessionCount only see sessions whose thread
    // has finished its work.
    ended_ = true;
  }

  plat::NotifyTarget* const window_;
  const uint32_t message_;
  const uint32_t* const timeouts_;
  std::array<uint32_t, 3> wanted_{};  ///< guarded by m_
  std::array<uint32_t, 3> sent_{};    ///< session thread: what the debug control holds (0: its own)
  CTovPipeClient client_;
  std::thread thread_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<uint8_t> input_, output_;
  bool processing_ = false, closing_ = false, waiting_ = false, ended_ = false;
};

// Holds the session by plain pointer and owns nothing; the session lives in PipeLink's list until
// it has ended and is reaped.
class PipeSessionView final : public CMurPxSession {
 public:
  explicit PipeSessionView(PipeSession* s) : s_(s) {}
  TovResult SubmitTask(std::span<const uint8_t> record) override { return s_->Submit(record); }
  TovResult StartProcessing() override { return s_->StartProcessing(); }
  TovResult CloseSession() override {
    s_->RequestClose();
    return 0;
  }
  std::span<const uint8_t> GetOutput() override { return s_->Output(); }
  std::span<const uint8_t> GetProgress() override { return {}; }

 private:
  PipeSession* s_;
};

class PipeLink final : public CMurPxLink {
 public:
  explicit PipeLink(std::string path) : path_(std::move(path)) {}
  ~PipeLink() override {
    CloseAllSessions();
    // Every thread is asked to end first, so each destructor's join can return.
    sessions_.clear();  // joins the threads
  }
  void SetLogger(CTovLogger*) override {}
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override {
    timeouts_[0] = c;
    timeouts_[1] = r;
    timeouts_[2] = g;
  }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override {
    *c = timeouts_[0];
    *r = timeouts_[1];
    *g = timeouts_[2];
  }
  void SetNotifyWindow(plat::NotifyWindow window, uint32_t message) override {
    window_ = window;
    message_ = message;
  }
  void GetPortSettings(std::string* name, plat::Dcb* dcb) override {
    *name = path_;
    *dcb = dcb_;
  }
  // The name is ignored: the socket path is fixed when the link is made.
  void SetPortSettings(const std::string&, const plat::Dcb& dcb) override { dcb_ = dcb; }
  /// Checks that a debug control answers on the socket.
  TovResult OpenPort() override {
    // A session with no notify target and no time-outs, used only to connect and identify; it is
    // never started and is gone on return.
    PipeSession probe(nullptr, 0);
    const TovResult r = probe.Connect(path_);
    open_ = r == 0;
    return r;
  }
  // Open sessions are left running.
  TovResult ClosePort() override {
    open_ = false;
    return 0;
  }
  bool IsPortOpen() override { return open_; }
  void ClearReceiveBuffer() override {}
  TovResult CreateSession() override {
    // Ended sessions are dropped first, so the list holds only live or closing ones.
    Reap();
    auto s = std::make_unique<PipeSession>(window_, message_, timeouts_);
    // On failure the session is destroyed unstarted and never listed.
    if (const TovResult r = s->Connect(path_)) return r;
    s->Start();
    sessions_.push_back(std::move(s));
    return 0;
  }
  int GetSessionCount() override {
    int n = 0;
    // Sessions asked to close still count until their thread sets ended_.
    for (const auto& s : sessions_) n += s->Ended() ? 0 : 1;
    return n;
  }
  void CloseAllSessions() override {
    for (const auto& s : sessions_) s->RequestClose();
  }
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t lParam) override {
    auto* s = reinterpret_cast<PipeSession*>(lParam);
    if (s == nullptr) return nullptr;
    return std::make_unique<PipeSessionView>(s);
  }

 private:
  /// Forgets the sessions that have ended (their threads are done).
  void Reap() {
    // Erasing runs each destructor, which joins the finished thread.
    sessions_.remove_if([](const std::unique_ptr<PipeSession>& s) { return s->Ended(); });
  }

  std::string path_;
  plat::Dcb dcb_{};
  uint32_t timeouts_[3] = {5000, 5000, 5000};
  plat::NotifyWindow window_ = nullptr;
  uint32_t message_ = kSessionNotifyMessage;
  bool open_ = false;
  std::list<std::unique_ptr<PipeSession>> sessions_;
};

class WatchedLink final : public CMurPxLink {
 public:
  WatchedLink(std::unique_ptr<CMurPxLink> inner, std::function<void(TovResult)> onFailure)
      : inner_(std::move(inner)), onFailure_(std::move(onFailure)) {}
  void SetLogger(CTovLogger* logger) override { inner_->SetLogger(logger); }
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override { inner_->SetTimeouts(c, r, g); }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override { inner_->GetTimeouts(c, r, g); }
  void SetNotifyWindow(plat::NotifyWindow w, uint32_t m) override { inner_->SetNotifyWindow(w, m); }
  void GetPortSettings(std::string* n, plat::Dcb* d) override { inner_->GetPortSettings(n, d); }
  void SetPortSettings(const std::string& n, const plat::Dcb& d) override { inner_->SetPortSettings(n, d); }
  TovResult OpenPort() override {
    const TovResult r = inner_->OpenPort();
    // The callback runs before the code is returned, so its effects are in place when the caller
    // handles the failure.
    if (r != 0 && onFailure_) onFailure_(r);
    return r;
  }
  TovResult ClosePort() override { return inner_->ClosePort(); }
  bool IsPortOpen() override { return inner_->IsPortOpen(); }
  void ClearReceiveBuffer() override { inner_->ClearReceiveBuffer(); }
  TovResult CreateSession() override { return inner_->CreateSession(); }
  int GetSessionCount() override { return inner_->GetSessionCount(); }
  void CloseAllSessions() override { inner_->CloseAllSessions(); }
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t p) override { return inner_->SessionFromParam(p); }

 private:
  std::unique_ptr<CMurPxLink> inner_;
  std::function<void(TovResult)> onFailure_;
};

}  // namespace

std::unique_ptr<CMurPxLink> MakePipeLink(const std::string& path) { return std::make_unique<PipeLink>(path); }

std::unique_ptr<CMurPxLink> WatchOpen(std::unique_ptr<CMurPxLink> inner, std::function<void(TovResult)> onOpenFailure) {
  return std::make_unique<WatchedLink>(std::move(inner), std::move(onOpenFailure));
}

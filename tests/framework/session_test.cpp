// Control sessions with real threads and a notification target that answers
// on a thread of its own, as the GUI thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Pty.h"
#include "platform/Sync.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovTask.h"
#include "framework/TovTaskProc.h"
#include "session_testkit.h"

namespace {

using testkit::CountingManager;
using testkit::SessionClient;

// Every test gets the family-18 test table, a fresh property whose logger records all entries, and
// a counting manager. TearDown closes all sessions and waits until every counted session object is
// destroyed before freeing the manager and the client, because session threads still deliver
// notifications to the client's target until then. It then checks that no test task outlived its
// session.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TovSetTaskTable(kTovTaskTypeDebug, testkit::kTestTable);
    // LiveTasks is a process-wide static, so it is reset here for TearDown's zero check to count
    // only this test's tasks.
    testkit::LiveTasks() = 0;
    property_.SetLogger(&logger_);
    manager_ = std::make_unique<CountingManager>();
    manager_->SetProperty(&property_);
  }

  void TearDown() override {
    manager_->CloseAllSessions();
    WaitSessionsGone();
    manager_.reset();
    client_.reset();
    EXPECT_EQ(testkit::LiveTasks().load(), 0);
  }

  void WaitSessionsGone() {
    // An ASSERT failure in a void helper returns only from the helper, so the calling test or
    // TearDown carries on after the failure is recorded.
    ASSERT_TRUE(testkit::SessionsGone());
  }

  /// Installs a client with script as the manager's notification window.
  SessionClient& UseClient(SessionClient::Script script) {
    client_ = std::make_unique<SessionClient>(std::move(script));
    // Replacing client_ frees any earlier client, so the manager is pointed at the new target in
    // the same step.
    manager_->SetNotifyWindow(0, client_->Target());
    return *client_;
  }

  testkit::RecordingLogger logger_;
  CTovDebCtrlProperty property_;
  std::unique_ptr<SessionClient> client_;
  std::unique_ptr<CountingManager> manager_;
};

// Builds a debug input whose declared size is the payload length and copies the payload right
// after the debug header. EchoRecord("") yields a header-only record.
std::vector<uint8_t> EchoRecord(const std::string& payload) {
  std::vector<uint8_t> rec = TovMakeDebInput(testkit::kEchoId, payload.size());
  std::memcpy(rec.data() + kTovDebHeaderSize, payload.data(), payload.size());
  return rec;
}

// The first Ready submits one Echo task and starts processing; the second Ready, which follows the
// Complete, closes the session. The ready counter tells the two apart through ready++ == 0.
TEST_F(SessionTest, OneTaskRunsThroughReadyCompleteReadyEnded) {
  int ready = 0;
  std::string echoed;
  // Starts nonzero so that the check below fails if no Complete notification ever arrives.
  TovResult status = 1;
  SessionClient& client = UseClient([&](uintptr_t code, CTovCtrlSession* s) -> intptr_t {
    if (code == kTovNotifyReady && ready++ == 0) {
      const std::vector<uint8_t> rec = EchoRecord("abc");
      EXPECT_EQ(s->SubmitTask(rec.data(), rec.size()), 0u);
      s->StartProcessing();
    } else if (code == kTovNotifyReady) {
      s->CloseSession();
    } else if (code == kTovNotifyComplete) {
      CTovTask* task = s->GetCurrentTask();
      EXPECT_NE(task, nullptr);
      if (task != nullptr) {
        status = TovRecStatus(task->GetOutput());
        // The echoed text is the output after its debug header. For "abc" the output holds the
        // header plus 3 bytes, so 3 characters are taken.
        echoed.assign(reinterpret_cast<const char*>(task->GetOutput()) + kTovDebHeaderSize,
                      task->GetOutputSize() - kTovDebHeaderSize);
      }
    }
    return 0;
  });
  ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
  ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
  WaitSessionsGone();
  // The codes read, in order, as Ready, Complete, Ready, Ended, as the test's name spells out.
  EXPECT_EQ(client.Codes(), (std::vector<uintptr_t>{1, 2, 1, 8}));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(echoed, "abc");
  EXPECT_EQ(manager_->GetSessionCount(), 0);
  EXPECT_TRUE(logger_.Contains("Begin processing task 'Echo'.\n"));
  EXPECT_TRUE(logger_.Contains("End processing task 'Echo'.\n"));
}

TEST_F(SessionTest, OnlyOneSessionAtATime) {
  // A null script means the client only records notifications and answers every one with 0.
  SessionClient& client = UseClient(nullptr);
  ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
  ASSERT_TRUE(client.WaitFor(kTovNotifyReady));
  EXPECT_EQ(manager_->CreateSession(nullptr), tov::kTooManySessions);
  EXPECT_EQ(manager_->GetSessionCount(), 1);

  std::vector<STovSessionInfo> info;
  ASSERT_EQ(manager_->GetSessionInfo(&info), 0u);
  ASSERT_EQ(info.size(), 1u);
  // A session made with a null pipe reports no pipe, ProcessID 0 and an empty client name, since
  // no Connect_Identify has run.
  EXPECT_EQ(info[0].HasPipe, 0);
  EXPECT_EQ(info[0].ProcessID, 0u);
  EXPECT_EQ(info[0].ClientName, "");

  // The manager's wait for no session runs out while one lives and ends
  // once it has gone.
  EXPECT_FALSE(manager_->WaitForNoSessions(0));
  manager_->CloseAllSessions();
  EXPECT_TRUE(manager_->WaitForNoSessions(10000));
  EXPECT_EQ(manager_->GetSessionCount(), 0);
  ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
  WaitSessionsGone();
  // Once the first has ended, the next one may begin.
  EXPECT_EQ(manager_->CreateSession(nullptr), 0u);
  // The count is 2 because the client is not replaced and still holds the first session's Ready.
  ASSERT_TRUE(client.WaitFor(kTovNotifyReady, 15000, 2));
}

TEST_F(SessionTest, SubmitRefusesWhatCannotRun) {
  struct Outcome {
    // Results start at 1 and the live count at -1, so any value the script never stores fails its
    // check.
    TovResult first = 1, second = 1, unknownId = 1, unknownFamily = 1, empty = 1;
    int liveAfterRefusal = -1;
  } got;
  int ready = 0;
  SessionClient& client = UseClient([&](uintptr_t code, CTovCtrlSession* s) -> intptr_t {
    if (code != kTovNotifyReady) return 0;
    if (ready++ > 0) {
      s->CloseSession();
      return 0;
    }
    std::vector<uint8_t> unknown = TovMakeDebInput(9999, 0);
    got.unknownId = s->SubmitTask(unknown.data(), unknown.size());
    std::vector<uint8_t> family20 = EchoRecord("");
    // Rewrites the record's leading 16-bit field so the record claims family 20, which has no task
    // table.
    PutLe16(family20.data(), 20);
    got.unknownFamily = s->SubmitTask(family20.data(), family20.size());
    // An empty submission returns 0, and the later two submissions show that it left no task in
    // place.
    got.empty = s->SubmitTask(nullptr, 0);
    const std::vector<uint8_t> rec = EchoRecord("x");
    got.first = s->SubmitTask(rec.data(), rec.size());
    got.second = s->SubmitTask(rec.data(), rec.size());
    // Sampled inside the script right after the refusals: 1 means only the accepted Echo task is
    // alive.
    got.liveAfterRefusal = testkit::LiveTasks().load();
    s->StartProcessing();
    return 0;
  });
  ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
  ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
  EXPECT_EQ(got.unknownId, tov::kIncorrectState);
  EXPECT_EQ(got.unknownFamily, tov::kIncorrectState);
  EXPECT_EQ(got.empty, 0u);
  EXPECT_EQ(got.first, 0u);
  EXPECT_EQ(got.second, tov::kBusy);
  EXPECT_EQ(got.liveAfterRefusal, 1);  // the refused task was destroyed at once
  EXPECT_EQ(client.Codes(), (std::vector<uintptr_t>{1, 2, 1, 8}));
  // Both the unknown ID and the unknown family fail at creation, while only the second Echo is
  // refused when it is set on the session.
  EXPECT_EQ(logger_.Count("Failed to create task."), 2);
  EXPECT_EQ(logger_.Count("Failed to set task."), 1);
}

// closedAt is taken on the dispatcher thread just before CloseSession, and the Ended tick is
// stored after the script returns. With no task submitted, only Ready and Ended arrive.
TEST_F(SessionTest, CloseInsideReadyEndsWithinASlice) {
  uint32_t closedAt = 0;
  SessionClient& client = UseClient([&](uintptr_t code, CTovCtrlSession* s) -> intptr_t {
    if (code == kTovNotifyReady) {
      closedAt = plat::TickCount();
      s->CloseSession();
    }
    return 0;
  });
  ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
  ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
  // Subtracting the uint32_t ticks stays correct even if the tick count wraps between the two
  // readings.
  EXPECT_LT(client.TickOf(kTovNotifyEnded) - closedAt, 3000u);
  EXPECT_EQ(client.Codes(), (std::vector<uintptr_t>{1, 8}));
}

// A Progress task polls the client once, and the script's answer of 1 lands at output offset 14. A
// Parent task's child reports to the parent instead; the parent answers 7, and the client sees no
// Progress notification at all.
TEST_F(SessionTest, ProgressReachesTheClientOnlyFromTopLevelTasks) {
  struct Case {
    uint16_t id;
    bool clientPolled;
    uint32_t answer;  // out 14
  } cases[] = {
      {testkit::kProgressId, true, 1},  // the client's answer (cancel) comes back
      {testkit::kParentId, false, 7},   // the parent answered its child
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    int ready = 0;
    uint32_t answer = 0;
    bool progressRecordSeen = false;
    SessionClient& client = UseClient([&](uintptr_t code, CTovCtrlSession* s) -> intptr_t {
      if (code == kTovNotifyReady && ready++ == 0) {
        const std::vector<uint8_t> rec = TovMakeDebInput(c.id, 0);
        s->SubmitTask(rec.data(), rec.size());
        s->StartProcessing();
      } else if (code == kTovNotifyReady) {
        s->CloseSession();
      } else if (code == kTovNotifyProgress) {
        // The flag records whether the current task exposes a progress record at the moment the
        // client is polled.
        progressRecordSeen = s->GetCurrentTask() != nullptr && s->GetCurrentTask()->GetProgress();
        return 1;
      } else if (code == kTovNotifyComplete) {
        answer = Le32(s->GetCurrentTask()->GetOutput() + 14);
      }
      return 0;
    });
    ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
    ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
    WaitSessionsGone();
    const std::vector<uintptr_t> codes = client.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kTovNotifyProgress), c.clientPolled ? 1 : 0);
    EXPECT_EQ(progressRecordSeen, c.clientPolled);
    EXPECT_EQ(answer, c.answer);
  }
}

/// Records what a processor asks of its session, without a real one.
class ProbeSession : public CTovCtrlSession {
 public:
  // The base is built with a null manager, a null pipe and id 1. The two counters are atomic
  // because the processor thread writes them while the test thread reads them.
  ProbeSession() : CTovCtrlSession(nullptr, nullptr, 1) {}
  void OnProcessorWaiting() override { ++waits; }
  void OnProcessorExit() override { exited = true; }
  std::atomic<int> waits{0};
  std::atomic<bool> exited{false};
};

TEST(TaskProcessorTest, NeverResumedProcessorRunsNothingAndEndsOnRequest) {
  ProbeSession session;
  auto processor = std::make_unique<CTovDebTaskProc>(&session);
  processor->AutoDelete = 0;
  ASSERT_EQ(processor->Initialize(), 0u);
  processor->SuspendWork();
  ASSERT_EQ(processor->StartThread(), 0u);
  // Gives the thread time to start and reach its suspended state before termination is asked for.
  plat::Sleep(50);
  const uint32_t asked = plat::TickCount();
  processor->TerminateThread();
  ASSERT_EQ(processor->WaitForTermination(plat::kInfinite), 0u);
  // A suspended processor must still notice the request within 3 s, never report waiting, and
  // always report its exit.
  EXPECT_LT(plat::TickCount() - asked, 3000u);
  EXPECT_EQ(session.waits.load(), 0);
  EXPECT_TRUE(session.exited.load());
}

// The session against a real debug port on a pseudo-terminal.
class SessionPortTest : public SessionTest {
 protected:
  void SetUp() override {
    // Base SetUp runs first because the port settings are applied to the manager it creates.
    SessionTest::SetUp();
    ASSERT_EQ(pty_.Open(), 0u);
    plat::Dcb dcb;
    manager_->SetPortSettings(pty_.SlavePath(), dcb);
    ASSERT_EQ(manager_->OpenPort(0), 0u);
  }
  void TearDown() override {
    // Sessions are closed and gone before the pseudo-terminal is closed under them.
    SessionTest::TearDown();
    pty_.Close();
  }
  plat::Pty pty_;
};

TEST_F(SessionPortTest, OpenTwiceIsRefused) {
  EXPECT_EQ(manager_->IsPortOpen(), 1);
  EXPECT_EQ(manager_->OpenPort(0), tov::kIncorrectState);
  EXPECT_TRUE(logger_.Contains("Port already open."));
  EXPECT_EQ(manager_->ClosePort(), 0u);
  EXPECT_EQ(manager_->IsPortOpen(), 0);
}

TEST_F(SessionPortTest, TaskTakesAPacketOrGivesUpWhenTheSessionCloses) {
  struct Case {
    const char* what;
    bool sendPacket;
    TovResult status;
    std::vector<uintptr_t> codes;
  } cases[] = {
      {"packet arrives", true, 0, {1, 2, 1, 8}},
      {"session closed while waiting", false, tov::kCancelRequested, {1, 2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ready = 0;
    TovResult status = 1;
    uint8_t firstByte = 0;
    SessionClient& client = UseClient([&](uintptr_t code, CTovCtrlSession* s) -> intptr_t {
      if (code == kTovNotifyReady && ready++ == 0) {
        std::vector<uint8_t> rec = TovMakeDebInput(testkit::kWaitId, 4);
        // A 60 s timeout at offset 14 keeps the wait running for longer than the test, so only the
        // packet or the close can end it.
        PutLe32(rec.data() + 14, 60000);
        s->SubmitTask(rec.data(), rec.size());
        s->StartProcessing();
      } else if (code == kTovNotifyReady) {
        s->CloseSession();
      } else if (code == kTovNotifyComplete) {
        status = TovRecStatus(s->GetCurrentTask()->GetOutput());
        firstByte = s->GetCurrentTask()->GetOutput()[14];
      }
      return 0;
    });
    ASSERT_EQ(manager_->CreateSession(nullptr), 0u);
    ASSERT_TRUE(client.WaitFor(kTovNotifyReady));
    plat::Sleep(100);  // the task is (most likely) waiting by now; either order must work
    uint32_t closedAt = plat::TickCount();
    if (c.sendPacket) {
      const uint8_t packet[] = {0x02, 0x02, 0xFF, 0x03, 0x04};
      ASSERT_EQ(pty_.Write(packet, sizeof(packet)), 0u);
    } else {
      // Taken again right before the close, so the 3 s limit measures only the cancellation.
      closedAt = plat::TickCount();
      manager_->CloseAllSessions();
    }
    ASSERT_TRUE(client.WaitFor(kTovNotifyEnded));
    WaitSessionsGone();
    EXPECT_EQ(status, c.status);
    // On cancellation no second Ready arrives, because the session is already closing when the
    // task completes.
    EXPECT_EQ(client.Codes(), c.codes);
    if (c.sendPacket) {
      EXPECT_EQ(firstByte, 0xFF);
      EXPECT_TRUE(logger_.Contains("Received Debug Port packet."));
    } else {
      EXPECT_LT(client.TickOf(kTovNotifyEnded) - closedAt, 3000u);
    }
  }
}

}  // namespace

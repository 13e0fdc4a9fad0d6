// Tasks and the task factory, without threads: records, header dumps, output
// allocation, child tasks, progress and the Connect_Identify task.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/TovDebCtrl.h"
#include "framework/TovSesCtrl.h"
#include "framework/TovTask.h"
#include "session_testkit.h"

namespace {

using testkit::kEchoId;

// Returns a zero-filled record. The record header is written only if size covers it, and
// CmdPresponse and DataResponse are set to 0xFF only for a debug record long enough for the debug
// header. For example, Record(18, kEchoId, 13) gets its header but keeps zero response bytes.
std::vector<uint8_t> Record(uint16_t type, uint16_t id, size_t size) {
  std::vector<uint8_t> rec(size, 0);
  if (size >= kTovRecordHeaderSize) TovPutRecordHeader(rec.data(), type, id);
  if (size >= kTovDebHeaderSize && type == kTovTaskTypeDebug) {
    rec[kTovOffCmdPresponse] = rec[kTovOffDataResponse] = 0xFF;
  }
  return rec;
}

// These tests use no threads. The manager is held by value and is never started, and TearDown
// checks that every task a test created has been destroyed.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TovSetTaskTable(kTovTaskTypeDebug, testkit::kTestTable);
    testkit::LiveTasks() = 0;
    // SentPrimitives is a process-wide static, so it is cleared for the Reply test to see only its
    // own call.
    testkit::SentPrimitives().clear();
    property_.SetLogger(&logger_);
    manager_.SetProperty(&property_);
  }
  void TearDown() override { EXPECT_EQ(testkit::LiveTasks().load(), 0); }

  /// A session object that is never started: enough to give tasks a logger
  /// and a place for the client's name.
  std::unique_ptr<CTovCtrlSession> IdleSession() {
    // The id 41 is what Connect_Identify later writes as the session id.
    return std::make_unique<CTovDebCtrl>(&manager_, nullptr, 41);
  }

  testkit::RecordingLogger logger_;
  CTovDebCtrlProperty property_;
  CTovDebCtrlManager manager_;
};

// The family-18 table ends with a TaskID 0 entry, so ID 0 must not resolve to a task. Family 17
// resolves through its built-in table, where ID 1 is Connect_Identify. A size of 11 is too short
// for the record header, so no task is made even though family and ID are valid.
TEST_F(TaskTest, FactoryCreatesOnlyKnownTasksOfKnownFamilies) {
  struct Case {
    const char* what;
    uint16_t type;
    uint16_t id;
    size_t size;
    const char* className;  // null: no task
  } cases[] = {
      {"registered debug task", 18, kEchoId, 14, "CTestTask_Echo"},
      {"unknown TaskID of family 18", 18, 9999, 14, nullptr},
      {"TaskID 0 ends the table, it is no task", 18, 0, 14, nullptr},
      {"family 20", 20, kEchoId, 14, nullptr},
      {"family 19 without a table", 19, 1, 14, nullptr},
      {"built-in session control task", 17, 1, 15, "CTovSesCtrl_Connect_Identify"},
      {"unknown session control task", 17, 3, 15, nullptr},
      {"record shorter than its header", 18, kEchoId, 11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> rec = Record(c.type, c.id, c.size);
    // Starts nonzero so that a factory that never writes the reason fails both branches.
    TovResult why = 1;
    std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size(), &why));
    if (c.className == nullptr) {
      EXPECT_EQ(task, nullptr);
      EXPECT_EQ(why, tov::kIncorrectState);
    } else {
      ASSERT_NE(task, nullptr);
      EXPECT_EQ(why, 0u);
      EXPECT_STREQ(task->GetClassName(), c.className);
      EXPECT_EQ(task->GetInputSize(), c.size);
      // The task's input must match the submitted record byte for byte, across its full length.
      EXPECT_EQ(0, std::memcmp(task->GetInput(), rec.data(), rec.size()));
    }
  }
  // A null record of size 0 yields no task, even without an out parameter for the reason.
  EXPECT_EQ(CreateTask(nullptr, nullptr, 0), nullptr);
}

// Fields print in hex, so family 18 shows as 12, ID 1901 as 76d, and ProcessID 0x1234 is padded to
// eight digits. A debug record adds the response line and returns 14; a session control record
// returns 12. The text starts as "x" to show that dumps append.
TEST_F(TaskTest, HeaderDumpsFollowTheFamily) {
  struct Case {
    uint16_t type;
    uint16_t id;
    size_t size;
    size_t headerLength;
    const char* text;
  } cases[] = {
      {18, kEchoId, 20, 14,
       "  TaskType,TaskID,ProcessID,Status: 12,76d,00001234,20420011\n"
       "  CmdPresponse,DataResponse: ff,ff"},
      {17, 1, 15, 12, "  TaskType,TaskID,ProcessID,Status: 11,01,00001234,20420011\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rec = Record(c.type, c.id, c.size);
    PutLe32(rec.data() + kTovOffProcessID, 0x1234);
    PutLe32(rec.data() + kTovOffStatus, 0x20420011);
    std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size()));
    ASSERT_NE(task, nullptr);
    std::string text = "x";
    EXPECT_EQ(task->DumpInputHeader(text), c.headerLength);
    EXPECT_EQ(text, std::string("x") + c.text);
  }
  // A record too short for its header dumps nothing.
  std::string text;
  // Thirteen bytes is one short of a debug header, so nothing is dumped and 0 is returned.
  EXPECT_EQ(TovDumpRecordHeader(text, Record(18, 1, 13).data(), 13, true), 0u);
  EXPECT_EQ(text, "");
}

TEST_F(TaskTest, OutputAnswersTheInputHeader) {
  std::vector<uint8_t> rec = TovMakeDebInput(kEchoId, 3);
  PutLe32(rec.data() + kTovOffProcessID, 777);
  rec[14] = 'a';
  rec[16] = 'c';
  std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size()));
  ASSERT_NE(task, nullptr);
  // Before Execute there is no output, so the status reads kDebNoOutput, while CmdPresponse is
  // still read from the input header.
  EXPECT_EQ(task->GetOutput(), nullptr);
  EXPECT_EQ(task->GetStatus(), tov::kDebNoOutput);
  EXPECT_EQ(task->GetCmdPresponse(), 0xFF);
  std::string none;
  EXPECT_EQ(task->DumpOutputHeader(none), 0u);

  EXPECT_EQ(task->Execute(), 0u);
  // Echo allocates as much output as its input: 14 header bytes plus 3 payload bytes gives 17. The
  // output header carries the input's type, ID and ProcessID 777, with Status 0.
  ASSERT_EQ(task->GetOutputSize(), 17u);
  const uint8_t* out = task->GetOutput();
  EXPECT_EQ(TovRecTaskType(out), 18);
  EXPECT_EQ(TovRecTaskID(out), kEchoId);
  EXPECT_EQ(TovRecProcessID(out), 777u);
  EXPECT_EQ(TovRecStatus(out), 0u);
  EXPECT_EQ(task->GetCmdPresponse(), 0xFF);
  EXPECT_EQ(task->GetDataResponse(), 0xFF);
  EXPECT_EQ(task->GetStatus(), 0u);
  EXPECT_EQ(out[14], 'a');
  EXPECT_EQ(out[16], 'c');
  // After Execute, the progress record is the output buffer itself.
  EXPECT_EQ(task->GetProgress(), out);
  EXPECT_EQ(task->GetProgressSize(), 17u);
}

TEST_F(TaskTest, ShortInputFailsInItsOwnStatus) {
  const std::vector<uint8_t> rec = Record(18, kEchoId, 13);  // one byte short of the header
  std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size()));
  ASSERT_NE(task, nullptr);
  // Execute still returns 0; the failure shows only in the Status of an output that spans at least
  // the full header.
  EXPECT_EQ(task->Execute(), 0u);
  ASSERT_GE(task->GetOutputSize(), kTovDebHeaderSize);
  EXPECT_EQ(TovRecStatus(task->GetOutput()), tov::kDebInvalidInput);
}

// Without a session or a parent, ReportProgress answers 0. The Parent's OnChildProgress answers 7
// and counts one report from its own child.
TEST_F(TaskTest, ProgressGoesToTheParentOrNowhereWithoutSession) {
  struct Case {
    uint16_t id;
    uint32_t answer;   // out 14
    uint32_t reports;  // out 18 (parent only)
  } cases[] = {
      {testkit::kProgressId, 0, 0},  // no parent, no session: 0
      {testkit::kParentId, 7, 1},    // the child's report reached the parent
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rec = TovMakeDebInput(c.id, 0);
    std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size()));
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->Execute(), 0u);
    EXPECT_EQ(TovRecStatus(task->GetOutput()), 0u);
    EXPECT_EQ(Le32(task->GetOutput() + 14), c.answer);
    if (c.id == testkit::kParentId) {
      EXPECT_EQ(Le32(task->GetOutput() + 18), c.reports);
    }
  }
}

TEST_F(TaskTest, ReplyPrimitiveRunsTheSendPrimitiveTask) {
  std::vector<uint8_t> rec = TovMakeDebInput(testkit::kReplyId, 1);
  rec[14] = 0x0F;
  std::unique_ptr<CTovTask> task(CreateTask(nullptr, rec.data(), rec.size()));
  ASSERT_NE(task, nullptr);
  task->Execute();
  // The 0x0F byte reaches the family-18 SendPrimitive entry, which records it.
  EXPECT_EQ(testkit::SentPrimitives(), std::vector<int>{0x0F});
  // The child is gone again; only the parent lives.
  EXPECT_EQ(testkit::LiveTasks().load(), 1);
}

// The idle session lets creation reach the manager's property and so the recording logger. In
// TovMakeConnectIdentify("x", 1), the 1 appears as ProcessID 00000001 in the traced header.
TEST_F(TaskTest, CreationIsTracedWithNameAndInput) {
  std::unique_ptr<CTovCtrlSession> session = IdleSession();
  struct Case {
    std::vector<uint8_t> rec;
    const char* text;
  } cases[] = {
      {TovMakeDebInput(kEchoId, 2),
       "Debug Port I/O task 'Echo' is being created.\n"
       "  TaskType,TaskID,ProcessID,Status: 12,76d,00000000,00000000\n"
       "  CmdPresponse,DataResponse: ff,ff"},
      {TovMakeConnectIdentify("x", 1),
       "Session Control 'Connect_Identify' is being created.\n"
       "  TaskType,TaskID,ProcessID,Status: 11,01,00000001,00000000\n"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CTovTask> task(CreateTask(session.get(), c.rec.data(), c.rec.size()));
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(logger_.Contains(c.text)) << c.text;
  }
}

// Each record has a family-17, ID-1 header with ProcessID 4321, a name length and the name bytes.
// The name stops at the claimed length or at the first zero, whichever comes first. A length of
// 200 runs past the record, so the call fails with kInvalidDataSize and the name stays empty. The
// output always has the fixed Connect_Identify size.
TEST_F(TaskTest, ConnectIdentifyTakesOnlyANameThatFitsTheRecord) {
  struct Case {
    const char* what;
    uint16_t claimedLength;
    std::string bytes;  // what follows the length field
    TovResult result;
    const char* name;   // the session's client name afterwards
  } cases[] = {
      {"name with its zero", 5, std::string("Alpha\0", 6), 0, "Alpha"},
      {"empty name", 0, std::string("\0", 1), 0, ""},
      {"zero inside the name ends it", 5, std::string("Ab\0cd\0", 6), 0, "Ab"},
      {"length beyond the record", 200, "Alpha", tov::kInvalidDataSize, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CTovCtrlSession> session = IdleSession();
    // Sized to end exactly where the name begins, so the header and the length field come before
    // the appended bytes.
    std::vector<uint8_t> rec(kTovOffClientName, 0);
    TovPutRecordHeader(rec.data(), 17, 1, 4321);
    PutLe16(rec.data() + kTovOffClientNameLength, c.claimedLength);
    rec.insert(rec.end(), c.bytes.begin(), c.bytes.end());
    std::unique_ptr<CTovTask> task(CreateTask(session.get(), rec.data(), rec.size()));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Execute(), c.result);
    ASSERT_EQ(task->GetOutputSize(), kTovConnectIdentifyOutputSize);
    const uint8_t* out = task->GetOutput();
    EXPECT_EQ(TovRecTaskType(out), 17);
    EXPECT_EQ(TovRecTaskID(out), 1);
    // The output's ProcessID is 0, even though the input carried 4321.
    EXPECT_EQ(TovRecProcessID(out), 0u);
    EXPECT_EQ(TovRecStatus(out), c.result);
    EXPECT_EQ(session->GetClientName(), c.name);
    if (c.result == 0) {
      // Only on success are the session id (41) and the input's ProcessID checked; the ProcessID
      // is the one now held by the session.
      EXPECT_EQ(Le32(out + kTovOffSessionId), 41u);
      EXPECT_EQ(session->GetProcessId(), 4321u);
    }
  }
}

}  // namespace

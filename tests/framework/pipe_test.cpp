// The pipe transport: message framing, the socket's placement and peer
// checks, and whole sessions driven by a client over a real local socket.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Sync.h"
#include "platform/UnixSocket.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovPipe.h"
#include "framework/TovPipeClient.h"
#include "framework/TovSesCtrl.h"
#include "framework/TovTask.h"
#include "session_testkit.h"

namespace {

using testkit::SessionClient;
using testkit::TempDir;

// Builds one encoded pipe header with Marker, Status and SessionId left at their defaults, so
// tests can hand-craft wire bytes, including malformed ones the sender would never produce;
// TaskType defaults to 18, the family the echo and gate tasks run under.
std::vector<uint8_t> Header(uint32_t dataLength, uint32_t total, uint8_t flags,
                            uint16_t taskType = 18) {
  STovPipePacketHeader h;
  h.DataLength = dataLength;
  h.TotalLength = total;
  h.Flags = flags;
  h.TaskType = taskType;
  std::vector<uint8_t> raw(kTovPipeHeaderSize);
  TovEncodePipeHeader(h, raw.data());
  return raw;
}

// Used to chain headers and data into one wire image.
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

/// A byte source over memory; running out is the peer closing (109).
TovPipeReadFn MemoryReader(const std::vector<uint8_t>& bytes, size_t* pos) {
  // The lambda holds bytes by reference, so the vector must outlive every read; pos is advanced
  // only on a complete read, and a short remainder fails the whole read rather than returning part
  // of it.
  return [&bytes, pos](void* buf, size_t n) -> TovResult {
    if (bytes.size() - *pos < n) return plat::kErrBrokenPipe;
    std::memcpy(buf, bytes.data() + *pos, n);
    *pos += n;
    return 0;
  };
}

// Pins the byte layout: each multi-byte field is little-endian, byte 8 is the Marker (encoded as 1
// here though the struct leaves it unset), byte 9 the flags, bytes 10-11 TaskType, 12-15 Status,
// and SessionId 9 starts at byte 16 with zeros after it.
TEST(PipeFramingTest, HeaderIsTwentyFourLittleEndianBytes) {
  STovPipePacketHeader h;
  h.DataLength = 0x01020304;
  h.TotalLength = 0x05060708;
  h.Flags = 0xC0;
  h.TaskType = 0x1112;
  h.Status = 0x20200002;
  h.SessionId = 9;
  uint8_t raw[kTovPipeHeaderSize];
  TovEncodePipeHeader(h, raw);
  // Reading off the table: DataLength 0x01020304 becomes 4,3,2,1, and TaskType 0x1112 becomes
  // 0x12,0x11.
  const uint8_t expected[kTovPipeHeaderSize] = {4, 3, 2, 1, 8, 7, 6, 5, 1, 0xC0, 0x12, 0x11,
                                                2, 0, 0x20, 0x20, 9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(raw, expected, sizeof(raw)));
  const STovPipePacketHeader back = TovDecodePipeHeader(raw);
  EXPECT_EQ(back.TotalLength, h.TotalLength);
  EXPECT_EQ(back.TaskType, h.TaskType);
  EXPECT_EQ(back.Status, h.Status);
}

// Sender and receiver agree on the fragment size of 65520: a message of 2*65520+1 bytes goes out
// as 65520, 65520 and 1, and an empty message still sends one header with DataLength 0.
TEST(PipeFramingTest, MessagesAreCutIntoFragmentsOf65520) {
  struct Case {
    size_t size;
    std::vector<uint32_t> fragments;
  } cases[] = {
      {0, {0}},
      {1, {1}},
      {65520, {65520}},
      {65521, {65520, 1}},
      {2 * 65520 + 1, {65520, 65520, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> message(c.size);
    // Distinct bytes per position, so a fragment reassembled out of order or shifted would fail
    // the comparison below.
    for (size_t i = 0; i < c.size; ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
    STovPipePacketHeader base;
    base.Flags = kTovPipeFlagServer;
    base.TaskType = 18;
    base.SessionId = 3;
    std::vector<uint8_t> wire;
    // The writer lambda just collects whatever the sender emits, headers and data in call order,
    // into one flat wire image.
    ASSERT_EQ(TovSendPipeMessage(
                  [&](const void* buf, size_t n) -> TovResult {
                    wire.insert(wire.end(), static_cast<const uint8_t*>(buf),
                                static_cast<const uint8_t*>(buf) + n);
                    return 0;
                  },
                  base, message.data(), message.size()),
              0u);
    // Walk the fragments on the wire.
    size_t at = 0;
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      // Guards the decode below from reading past the end if the sender produced fewer fragments
      // than expected.
      ASSERT_LE(at + kTovPipeHeaderSize, wire.size());
      const STovPipePacketHeader h = TovDecodePipeHeader(wire.data() + at);
      EXPECT_EQ(h.DataLength, c.fragments[i]);
      EXPECT_EQ(h.TotalLength, c.size);
      EXPECT_EQ(h.Marker, 1);
      const bool last = i + 1 == c.fragments.size();
      // Base flags carry the server bit 0x80; every fragment except the last also gets 0x40, so
      // 0x40 is the "more follows" mark.
      EXPECT_EQ(h.Flags, last ? 0x80 : 0xC0);
      EXPECT_EQ(h.SessionId, 3u);
      at += kTovPipeHeaderSize + h.DataLength;
    }
    // Nothing may trail the last fragment.
    EXPECT_EQ(at, wire.size());
    // And the receiver puts them together again.
    size_t pos = 0;
    CTovPipeData data;
    // The round trip proves the receiver strips headers and joins data by TotalLength, and that
    // Reserved comes back zero.
    ASSERT_EQ(TovReceivePipeMessage(MemoryReader(wire, &pos), &data), 0u);
    EXPECT_EQ(data.Buffer, message);
    EXPECT_EQ(data.TaskType, 18);
    EXPECT_EQ(data.Reserved, 0u);
  }
}

// The receiver keeps a running sum of DataLength against the TotalLength of the message and fails
// as soon as a fragment would pass it; on any failure Buffer stays empty.
TEST(PipeFramingTest, ReceiverRefusesFragmentsBeyondTheTotal) {
  struct Case {
    const char* what;
    std::vector<uint8_t> wire;
    TovResult result;
    size_t size;  // on success
  };
  // Concatenates header and data pieces into one wire image per case.
  auto make = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> w;
    for (const auto& p : parts) Append(w, p);
    return w;
  };
  const std::vector<uint8_t> four(4, 0xAB);
  // Traces: 10 > 5 fails at once; 4+4 > 6 fails at the second fragment; 4+4 = 8 succeeds; a
  // zero-length fragment in between is allowed. With no bound the huge total is accepted, its 3
  // bytes are read, and the lone leftover byte cannot form the next header, so the peer counts as
  // gone.
  const Case cases[] = {
      {"first fragment longer than the total", make({Header(10, 5, 0), std::vector<uint8_t>(10)}),
       tov::kInvalidTotalSize, 0},
      {"second fragment passes the total", make({Header(4, 6, 0x40), four, Header(4, 6, 0), four}),
       tov::kInvalidTotalSize, 0},
      {"fragments fill the total", make({Header(4, 8, 0x40), four, Header(4, 8, 0), four}), 0, 8},
      {"empty fragments in between", make({Header(0, 4, 0x40), Header(4, 4, 0), four}), 0, 4},
      {"huge total, little data, then the peer goes", make({Header(3, 0xFFFFFFF0u, 0x40), four}),
       plat::kErrBrokenPipe, 0},
      {"stream ends inside a header", std::vector<uint8_t>(10), plat::kErrBrokenPipe, 0},
      {"stream ends inside the data", make({Header(8, 8, 0), four}), plat::kErrBrokenPipe, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t pos = 0;
    CTovPipeData data;
    // A fresh reader and pos per case, since MemoryReader captures both.
    EXPECT_EQ(TovReceivePipeMessage(MemoryReader(c.wire, &pos), &data), c.result);
    EXPECT_EQ(data.Buffer.size(), c.size);
  }
  // A bound on the total refuses a larger message at its header, before any
  // of its data is read (here there is none to read).
  for (const auto& [total, result] : {std::pair{kTovPipeMaxMessage, 0u},
                                      std::pair{kTovPipeMaxMessage + 1, tov::kInvalidTotalSize},
                                      std::pair{0xFFFFFFFFu, tov::kInvalidTotalSize}}) {
    // Without a bound the refusal must come from the header alone: kTovPipeMaxMessage itself
    // passes, one above fails, and pos equal to the header size shows exactly the header was
    // consumed.
    SCOPED_TRACE(total);
    const std::vector<uint8_t> wire = Header(0, total, 0);
    size_t pos = 0;
    CTovPipeData data;
    EXPECT_EQ(TovReceivePipeMessage(MemoryReader(wire, &pos), &data, kTovPipeMaxMessage), result);
    EXPECT_EQ(pos, wire.size());
  }
}

// ---------------------------------------------------------------------------
// Where the socket lives

TEST(PipeSocketTest, ServerSocketIsPrivateAndReplacesOnlyItsOwnStaleSocket) {
  // An empty path means the temporary directory could not be made; every later step would then act
  // on a wrong path.
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.Path() + "/debctrl";
  std::unique_ptr<plat::UnixSocketServer> server;

  // A fresh socket: mode 0600.
  ASSERT_EQ(plat::UnixSocketServer::Listen(path, 1, &server), 0u);
  struct stat st;
  // lstat rather than stat, so the check sees the socket node and not anything a link points at.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // While it is served, nobody may take the name over.
  std::unique_ptr<plat::UnixSocketServer> second;
  // A live listener on the path makes a second Listen fail with kErrPipeBusy instead of unlinking
  // the first server's socket.
  EXPECT_EQ(plat::UnixSocketServer::Listen(path, 1, &second), plat::kErrPipeBusy);
  server.reset();
  // Destroying the server removes its socket file, so the path is free again.
  EXPECT_NE(lstat(path.c_str(), &st), 0) << "the server removes its socket";

  // A stale socket of ours (its server died without cleaning up) is replaced.
  {
    // Binding and closing without unlink leaves a socket file nobody listens on, the state a
    // crashed server leaves behind.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
  }
  // Listen accepts a socket node with no listener behind it and takes the path over.
  EXPECT_EQ(plat::UnixSocketServer::Listen(path, 1, &server), 0u);
  server.reset();

  // Anything else at the path stays untouched.
  const std::string file = dir.Path() + "/plainfile";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A regular file at the path is refused with kErrAlreadyExists and left as it was, so Listen
  // only removes socket nodes.
  EXPECT_EQ(plat::UnixSocketServer::Listen(file, 1, &server), plat::kErrAlreadyExists);
  EXPECT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// CheckPrivateDirectory accepts only a real directory with no access for group or others; Listen
// runs the same check on the socket's parent and returns the same code.
TEST(PipeSocketTest, DirectoryMustBeClosedToOthers) {
  TempDir dir;
  const std::string open = dir.Path() + "/open";
  const std::string link = dir.Path() + "/link";
  const std::string closed = dir.Path() + "/closed";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  // chmod after mkdir because the umask may have cleared bits mkdir asked for; the test needs
  // exactly 0755.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  // The link points at an accepted directory, yet is refused, so the check does not follow
  // symbolic links.
  ASSERT_EQ(symlink(closed.c_str(), link.c_str()), 0);
  struct Case {
    std::string dir;
    uint32_t result;
  } cases[] = {
      {closed, 0},
      {open, plat::kErrAccessDenied},
      {link, plat::kErrAccessDenied},
      {dir.Path() + "/missing", plat::kErrPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(plat::CheckPrivateDirectory(c.dir), c.result);
    std::unique_ptr<plat::UnixSocketServer> server;
    // Each case uses its own socket name inside the directory under test; only the closed case
    // creates a listener, released at the end of the iteration.
    EXPECT_EQ(plat::UnixSocketServer::Listen(c.dir + "/s", 1, &server), c.result);
  }

  // The runtime directory is only taken from the environment when private.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string savedValue = saved != nullptr ? saved : "";
  std::string runtime;
  // A private XDG_RUNTIME_DIR is used as given.
  setenv("XDG_RUNTIME_DIR", closed.c_str(), 1);
  EXPECT_EQ(plat::UserRuntimeDirectory(&runtime), 0u);
  EXPECT_EQ(runtime, closed);
  // An open XDG_RUNTIME_DIR is ignored; the call falls back to a per-user directory under /tmp,
  // named with the effective uid, and leaves it private.
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  EXPECT_EQ(plat::UserRuntimeDirectory(&runtime), 0u);
  EXPECT_EQ(runtime, "/tmp/pelix-" + std::to_string(geteuid()));
  EXPECT_EQ(plat::CheckPrivateDirectory(runtime), 0u);
  // Restores the variable exactly as found, unset included, so later tests in the process see the
  // original environment.
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// ---------------------------------------------------------------------------
// Sessions over the socket

using testkit::CountingManager;

// Each test gets a manager bound to a socket in its own temporary directory, notifications routed
// to a recording client, and a check at the end that every task object was destroyed.
class PipeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The debug task type resolves through the testkit table, which supplies the echo, gate and
    // wait tasks used below.
    TovSetTaskTable(kTovTaskTypeDebug, testkit::kTestTable);
    // Reset so the count checked in TearDown covers only tasks made by this test.
    testkit::LiveTasks() = 0;
    ASSERT_FALSE(dir_.Path().empty());
    path_ = dir_.Path() + "/ZEL_TOV_DEBCTRL";
    property_.SetLogger(&logger_);
    manager_ = std::make_unique<CountingManager>();
    manager_->SetProperty(&property_);
    manager_->SetPipePath(path_);
    client_ = std::make_unique<SessionClient>();
    // Notifications go to the recording client, whose codes and ticks the tests wait on and
    // inspect.
    manager_->SetNotifyWindow(0, client_->Target());
  }

  // Closing the port first stops new clients from arriving while existing sessions are closed;
  // only after every session is gone is the manager destroyed, and LiveTasks must then be back at
  // zero.
  void TearDown() override {
    manager_->ClosePort();
    manager_->CloseAllSessions();
    WaitSessionsGone();
    manager_.reset();
    client_.reset();
    EXPECT_EQ(testkit::LiveTasks().load(), 0);
  }

  // ASSERT inside a helper only leaves this function, so callers continue even if sessions linger;
  // TearDown's LiveTasks check still reports it.
  void WaitSessionsGone() {
    ASSERT_TRUE(testkit::SessionsGone());
  }

  void Connect(CTovPipeClient* pipe) {
    // A generous client time-out so a slow machine does not turn a waiting step into a failure.
    pipe->TimeoutMs = 20000;
    ASSERT_EQ(pipe->Connect(path_), 0u);
  }

  TempDir dir_;
  std::string path_;
  testkit::RecordingLogger logger_;
  CTovDebCtrlProperty property_;
  std::unique_ptr<SessionClient> client_;
  std::unique_ptr<CountingManager> manager_;
};

// One full session: identify, a request large enough to be fragmented both ways, then disconnect
// and a second client.
TEST_F(PipeSessionTest, ClientIdentifiesAndRunsATaskInFragments) {
  ASSERT_EQ(manager_->StartListener(), 0u);
  CTovPipeClient pipe;
  Connect(&pipe);
  uint32_t sessionId = 0;
  ASSERT_EQ(pipe.Identify("tester", 4242, &sessionId), 0u);
  // Session ids start at 1 and the next session below gets 2, so ids count up across sessions.
  EXPECT_EQ(sessionId, 1u);
  EXPECT_TRUE(client_->WaitFor(kTovNotifyIdentified));
  std::vector<STovSessionInfo> info;
  ASSERT_EQ(manager_->GetSessionInfo(&info), 0u);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].HasPipe, 1);
  EXPECT_EQ(info[0].ProcessID, 4242u);
  EXPECT_EQ(info[0].ClientName, "tester");
  // The request and the reply are traced with their header and the bytes after it.
  EXPECT_TRUE(logger_.Contains(
      "Begin processing session control 'Connect_Identify'.\n"
      "  TaskType,TaskID,ProcessID,Status: 11,01,00001092,00000000\n\n"
      "    0000: 06 00 74 65 73 74 65 72-00\n"));
  EXPECT_TRUE(logger_.Contains(
      "End processing session control 'Connect_Identify'.\n"
      "  TaskType,TaskID,ProcessID,Status: 11,01,00000000,00000000\n\n"
      "    0000: 01 00 00 00\n"));

  // 65521 bytes: the reply comes back as 65520 + 1, the first flagged 0x40.
  std::vector<uint8_t> rec = TovMakeDebInput(testkit::kEchoId, 65521 - kTovDebHeaderSize);
  // Only bytes after the task record header are patterned, so the header written by
  // TovMakeDebInput stays intact.
  for (size_t i = kTovDebHeaderSize; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(pipe.Send(rec), 0u);
  // Reads the raw socket instead of using Receive so the fragment headers of the reply can be
  // checked one by one.
  plat::UnixSocket* s = pipe.Socket();
  uint8_t raw[kTovPipeHeaderSize];
  std::vector<uint8_t> reply;
  for (uint32_t expected : {65520u, 1u}) {
    ASSERT_EQ(s->ReadExact(raw, sizeof(raw), 100, nullptr), 0u);
    const STovPipePacketHeader h = TovDecodePipeHeader(raw);
    EXPECT_EQ(h.DataLength, expected);
    EXPECT_EQ(h.TotalLength, 65521u);
    // Server fragments carry 0x80, and the first of two also 0x40; TaskType 18 and SessionId 1 are
    // copied onto every fragment.
    EXPECT_EQ(h.Flags, expected == 1 ? 0x80 : 0xC0);
    EXPECT_EQ(h.TaskType, 18);
    EXPECT_EQ(h.Status, 0u);
    EXPECT_EQ(h.SessionId, 1u);
    const size_t at = reply.size();
    reply.resize(at + h.DataLength);
    ASSERT_EQ(s->ReadExact(reply.data() + at, h.DataLength, 100, nullptr), 0u);
  }
  // The echo task returns a record of the request's length with the same payload.
  ASSERT_EQ(reply.size(), rec.size());
  EXPECT_EQ(0, std::memcmp(reply.data() + kTovDebHeaderSize, rec.data() + kTovDebHeaderSize,
                           rec.size() - kTovDebHeaderSize));
  EXPECT_TRUE(client_->WaitFor(kTovNotifyPipeAccepted));
  EXPECT_TRUE(client_->WaitFor(kTovNotifyComplete));

  // The client leaves: the session ends and the listener takes the next one.
  pipe.Close();
  // Closing the client's end is enough to end its session; the listener then serves the next
  // connection on the same path.
  ASSERT_TRUE(client_->WaitFor(kTovNotifyEnded));
  WaitSessionsGone();
  CTovPipeClient next;
  Connect(&next);
  ASSERT_EQ(next.Identify("second", 1, &sessionId), 0u);
  EXPECT_EQ(sessionId, 2u);
  const std::vector<uintptr_t> codes = client_->Codes();
  // None of the above may have raised a pipe failure notice.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kTovNotifyPipeFailed), 0);
}

// The per-process calls match sessions by the ProcessID given at identification and return how
// many they touched: pid 1 matches none, 4242 matches the one session.
TEST_F(PipeSessionTest, ProcessWideCommandsActOnTheClientsSessionsOnly) {
  ASSERT_EQ(manager_->StartListener(), 0u);
  CTovPipeClient pipe;
  Connect(&pipe);
  ASSERT_EQ(pipe.Identify("tester", 4242, nullptr), 0u);
  const std::vector<uint8_t> rec = TovMakeDebInput(testkit::kEchoId, 3);
  CTovPipeData reply;

  EXPECT_EQ(manager_->SuspendSessionsOfProcess(1), 0);
  EXPECT_EQ(manager_->SuspendSessionsOfProcess(4242), 1);
  // The worker stops reading after the request in hand (which may still be
  // the identification); whatever waits is served once resumed.
  ASSERT_EQ(pipe.Send(rec), 0u);
  EXPECT_EQ(manager_->ResumeSessionsOfProcess(1), 0);
  EXPECT_EQ(manager_->ResumeSessionsOfProcess(4242), 1);
  ASSERT_EQ(pipe.Receive(&reply), 0u);
  EXPECT_EQ(reply.Buffer.size(), rec.size());
  // After the resume the session keeps serving, so a plain request and reply still works.
  ASSERT_EQ(pipe.Transact(rec, &reply), 0u);

  EXPECT_EQ(manager_->CloseSessionsOfProcess(1), 0);
  // Taken before the close so the Ended notice can be timed against it.
  const uint32_t closedAt = plat::TickCount();
  EXPECT_EQ(manager_->CloseSessionsOfProcess(4242), 1);
  ASSERT_TRUE(client_->WaitFor(kTovNotifyEnded));
  // Unsigned subtraction of tick counts; the session must end within three seconds of the close
  // call, not after some longer time-out.
  EXPECT_LT(client_->TickOf(kTovNotifyEnded) - closedAt, 3000u);
  // The server has closed the socket, so reading finds the pipe broken.
  EXPECT_EQ(pipe.Receive(&reply), plat::kErrBrokenPipe);
}

// Requests are served strictly one at a time in order of arrival; a resume while a task runs must
// not let a queued request start ahead of or beside it.
TEST_F(PipeSessionTest, RequestsSentAheadWaitForTheRunningTaskEvenWhenResumed) {
  ASSERT_EQ(manager_->StartListener(), 0u);
  CTovPipeClient pipe;
  Connect(&pipe);
  ASSERT_EQ(pipe.Identify("tester", 4242, nullptr), 0u);
  // The gate events are process-wide, so they are reset before use to drop state left by earlier
  // tests.
  testkit::GateEntered().Reset();
  testkit::GateRelease().Reset();
  std::vector<uint8_t> gate = TovMakeDebInput(testkit::kGateId, 1);
  // Byte 14 is the one payload byte of each 15-byte record; the echoed replies carry it back,
  // which tells their order.
  gate[14] = 'A';
  std::vector<uint8_t> echo = TovMakeDebInput(testkit::kEchoId, 1);
  echo[14] = 'B';
  ASSERT_EQ(pipe.Send(gate), 0u);
  // Ensures the gate task is actually running before the second request is queued behind it.
  ASSERT_TRUE(testkit::GateEntered().WaitFor(15000));
  // A second request queued behind the running one, and a resume from outside.
  ASSERT_EQ(pipe.Send(echo), 0u);
  EXPECT_EQ(manager_->ResumeSessionsOfProcess(4242), 1);
  testkit::GateRelease().Set();
  // Replies must come back A then B, each with status 0.
  for (uint8_t expected : {'A', 'B'}) {
    CTovPipeData reply;
    ASSERT_EQ(pipe.Receive(&reply), 0u);
    ASSERT_EQ(reply.Buffer.size(), 15u);
    EXPECT_EQ(reply.Buffer[14], expected);
    EXPECT_EQ(reply.Status, 0u);
  }
  const std::vector<uintptr_t> codes = client_->Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kTovNotifyPipeFailed), 0);
}

// A client that takes the service and sends no whole request lets it go
// after the idle time-out; the next client is served. A client that has
// identified itself may think between requests.
TEST_F(PipeSessionTest, AnIdleClientDoesNotHoldTheService) {
  // A short idle limit of 300 keeps the test fast; the pause below is more than twice as long.
  manager_->SetPipeIdleTimeout(300);
  ASSERT_EQ(manager_->StartListener(), 0u);
  const std::vector<uint8_t> echo = TovMakeDebInput(testkit::kEchoId, 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> sent;  // before it falls silent
  };
  const Case cases[] = {
      {"connects and says nothing", {}},
      {"stops in the middle of a header", std::vector<uint8_t>(10, 0)},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    CTovPipeClient idle;
    Connect(&idle);
    if (!c.sent.empty()) {
      ASSERT_EQ(idle.Socket()->WriteExact(c.sent.data(), c.sent.size(), 100, nullptr), 0u);
    }
    CTovPipeClient next;
    Connect(&next);
    // Succeeds only once the idle connection has been dropped after the time-out, since one client
    // is served at a time.
    ASSERT_EQ(next.Identify("next", 2, nullptr), 0u) << "still held by the idle client";
    CTovPipeData reply;
    EXPECT_EQ(idle.Receive(&reply), plat::kErrBrokenPipe);
    EXPECT_TRUE(logger_.Contains("Pipe client idle without a complete request"));
    // Identified, it keeps the session through a pause longer than the limit.
    plat::Sleep(700);
    ASSERT_EQ(next.Transact(echo, &reply), 0u);
    EXPECT_EQ(reply.Status, 0u);
    next.Close();
    // The third argument is the running total of Ended notices to wait for: each round ends two
    // sessions, the idle one and next.
    ASSERT_TRUE(client_->WaitFor(kTovNotifyEnded, 15000, 2 * round));
    WaitSessionsGone();
  }
}

// A client that leaves while its task waits for the library takes the task
// with it: the session ends and the next client is served.
TEST_F(PipeSessionTest, AClientThatLeavesCancelsItsTask) {
  ASSERT_EQ(manager_->StartListener(), 0u);
  CTovPipeClient leaving;
  Connect(&leaving);
  ASSERT_EQ(leaving.Identify("leaving", 1, nullptr), 0u);
  std::vector<uint8_t> wait = TovMakeDebInput(testkit::kWaitId, 4);
  // The value at byte 14 keeps the task waiting far beyond the test's span, so only cancellation
  // can end it.
  PutLe32(wait.data() + 14, 120000);  // a packet that never comes
  ASSERT_EQ(leaving.Send(wait), 0u);
  // Waits until the server has taken the request, so the close below happens while the task is
  // waiting.
  ASSERT_TRUE(client_->WaitFor(kTovNotifyPipeAccepted));
  leaving.Close();
  CTovPipeClient next;
  Connect(&next);
  // Succeeds only if the departing client's task was canceled and its session ended, since one
  // client is served at a time.
  ASSERT_EQ(next.Identify("next", 2, nullptr), 0u) << "the task outlived its client";
  EXPECT_TRUE(logger_.Contains("Pipe client disconnected; ending its session."));
  EXPECT_TRUE(logger_.Contains("Cancel requested."));
}

// Each malformed request gets no reply: the server hangs up, ends the session and posts a pipe
// failure notice, and the trace names the reason.
TEST_F(PipeSessionTest, BadRequestsEndTheSessionWithAPipeFailure) {
  struct Case {
    const char* what;
    std::vector<uint8_t> wire;
    const char* trace;
  };
  // Two fragments of 4 against a total of 6 pass the total at the second one.
  std::vector<uint8_t> oversize = Header(4, 6, 0x40);
  Append(oversize, std::vector<uint8_t>(4));
  Append(oversize, Header(4, 6, 0));
  Append(oversize, std::vector<uint8_t>(4));
  // 300 MiB announced: refused before a byte of it is taken in.
  const std::vector<uint8_t> huge = Header(65520, 300u << 20, 0x40);
  std::vector<uint8_t> unknown = Header(14, 14, 0);
  Append(unknown, TovMakeDebInput(9999, 0));
  // Family 20 is neither session control (17) nor debug (18).
  std::vector<uint8_t> family20 = Header(14, 14, 0, 20);
  Append(family20, TovMakeDebInput(testkit::kEchoId, 0));
  // A debug record under family 17 must be caught by comparing the record with its header.
  std::vector<uint8_t> debugAsSesCtrl = Header(14, 14, 0, 17);
  Append(debugAsSesCtrl, TovMakeDebInput(testkit::kEchoId, 0));
  const Case cases[] = {
      {"fragments beyond the total", oversize, "Invalid total data size."},
      {"larger than any task record", huge, "Invalid total data size."},
      {"debug record under a session-control header", debugAsSesCtrl,
       "Record family does not match the pipe header."},
      {"unknown task", unknown, "Failed to create task."},
      {"unknown family", family20, "Invalid type."},
  };
  ASSERT_EQ(manager_->StartListener(), 0u);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    CTovPipeClient pipe;
    Connect(&pipe);
    ASSERT_EQ(pipe.Socket()->WriteExact(c.wire.data(), c.wire.size(), 100, nullptr), 0u);
    CTovPipeData reply;
    EXPECT_EQ(pipe.Receive(&reply), plat::kErrBrokenPipe);  // no answer: the server hung up
    // One session ends per round, so the Ended and PipeFailed counts to wait for equal the round
    // number.
    ASSERT_TRUE(client_->WaitFor(kTovNotifyEnded, 15000, round));
    WaitSessionsGone();
    EXPECT_TRUE(client_->WaitFor(kTovNotifyPipeFailed, 15000, round));
    EXPECT_TRUE(logger_.Contains(c.trace));
  }
}

TEST_F(PipeSessionTest, ClientOfAnotherUserIsRefused) {
  // The listener accepts only the given user; this process is somebody else.
  manager_->SetPipePeerUid(plat::CurrentUserId() + 1);
  ASSERT_EQ(manager_->StartListener(), 0u);
  CTovPipeClient pipe;
  Connect(&pipe);
  // The refusal happens at accept: the connection is closed without a session, so no notice is
  // posted and the session count stays 0.
  EXPECT_EQ(pipe.Identify("intruder", 1, nullptr), plat::kErrBrokenPipe);
  EXPECT_TRUE(logger_.Contains("Refused pipe client"));
  EXPECT_EQ(manager_->GetSessionCount(), 0);
  EXPECT_TRUE(client_->Codes().empty());
}

TEST_F(PipeSessionTest, ProcessOfAnotherUserIsRefused) {
  // Only root can switch the child to another uid.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  ASSERT_EQ(manager_->StartListener(), 0u);
  // The socket's directory and file keep other users out; open them for this
  // test only, so that the listener's own check is what refuses the client.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, _exit skips the test framework's exit handlers; the codes 10, 11 and 12 tell
  // which step failed.
  if (child == 0) {
    if (setuid(65534) != 0) _exit(10);
    std::unique_ptr<plat::UnixSocket> s;
    if (plat::UnixSocket::Connect(path_, &s) != 0) _exit(11);
    const std::vector<uint8_t> rec = TovMakeConnectIdentify("nobody", 1);
    std::vector<uint8_t> wire = Header(static_cast<uint32_t>(rec.size()),
                                       static_cast<uint32_t>(rec.size()), 0, 17);
    Append(wire, rec);
    s->WriteExact(wire.data(), wire.size(), 100, nullptr);
    uint8_t raw[kTovPipeHeaderSize];
    // Success for the child means the server hung up without writing a reply header.
    _exit(s->ReadExact(raw, sizeof(raw), 100, nullptr) == plat::kErrBrokenPipe ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refusal trace names the uid of the refused process.
  EXPECT_TRUE(logger_.Contains("uid 65534"));
  EXPECT_EQ(manager_->GetSessionCount(), 0);
}

}  // namespace

// The serial port object on a real pseudo-terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Pty.h"
#include "framework/TovCommPort.h"
#include "framework/TovResult.h"
#include "framework/TovWorkerThread.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Never started: only its terminate request is used, as a waiting thread's.
class Waiter : public CTovWorkerThread {
 public:
  const char* GetClassName() const override { return "Waiter"; }
};

TEST(CommPortTest, DefaultsAreTheHistoricLineSettings) {
  CTovCommPort port;
  EXPECT_EQ(port.GetName(), "COM1");
  EXPECT_FALSE(port.IsOpen());
  const plat::Dcb& d = port.GetDcb();
  EXPECT_EQ(d.DCBlength, 28u);
  EXPECT_EQ(d.BaudRate, 38400u);
  EXPECT_EQ(d.fBinary, 1u);
  // Sums the flag fields so one check covers all twelve; any flag that is set leaves the sum above
  // zero.
  EXPECT_EQ(d.fParity + d.fOutxCtsFlow + d.fOutxDsrFlow + d.fDtrControl + d.fDsrSensitivity +
                d.fTXContinueOnXoff + d.fOutX + d.fInX + d.fErrorChar + d.fNull + d.fRtsControl +
                d.fAbortOnError,
            0u);
  EXPECT_EQ(d.XonLim + d.XoffLim, 0);
  EXPECT_EQ(d.ByteSize, 8);
  EXPECT_EQ(d.Parity, 0);
  EXPECT_EQ(d.StopBits, 0);
  // An OR of the five special characters is zero only when each one of them is zero.
  EXPECT_EQ(d.XonChar | d.XoffChar | d.ErrorChar | d.EofChar | d.EvtChar, 0);
}

TEST(CommPortTest, MissingDeviceLeavesThePortClosed) {
  CTovCommPort port;
  port.SetName("/dev/no-such-serial-device");
  EXPECT_EQ(port.Open(), plat::kErrFileNotFound);
  EXPECT_FALSE(port.IsOpen());
  uint8_t b = 0;
  // Without an open device, Read and Close both fail with an invalid handle instead of repeating
  // the open's error.
  EXPECT_EQ(port.Read(&b, 1, nullptr, nullptr, 100), plat::kErrInvalidHandle);
  EXPECT_EQ(port.Close(), plat::kErrInvalidHandle);
}

// A device that opens but refuses the line settings stays stored: the port
// counts as open until it is closed.
TEST(CommPortTest, RefusedSettingsLeaveThePortOpenUntilClosed) {
  // mkstemp fills in the XXXXXX with a unique name and creates the file; its descriptor is closed
  // at once because only the path is handed to the port.
  char path[] = "/tmp/comm_port_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  CTovCommPort port;
  port.SetName(path);
  // Only failure is checked, not which error a regular file gives.
  EXPECT_NE(port.Open(), 0u);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Close(), 0u);
  EXPECT_FALSE(port.IsOpen());
  unlink(path);
}

TEST(CommPortTest, PortIsExclusiveAndReopensAfterClose) {
  plat::Pty pty;
  ASSERT_EQ(pty.Open(), 0u);
  CTovCommPort first, second;
  first.SetName(pty.SlavePath());
  second.SetName(pty.SlavePath());
  ASSERT_EQ(first.Open(), 0u);
  // While the first object holds the device, a second open is refused; once the first closes, the
  // same second object opens it.
  EXPECT_EQ(second.Open(), plat::kErrAccessDenied);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(first.Close(), 0u);
  EXPECT_EQ(second.Open(), 0u);
}

TEST(CommPortTest, WholeBuffersCrossBothWays) {
  plat::Pty pty;
  ASSERT_EQ(pty.Open(), 0u);
  CTovCommPort port;
  port.SetName(pty.SlavePath());
  ASSERT_EQ(port.Open(), 0u);

  const char out[] = "\x02\x02\xff\x03\x04";
  uint32_t moved = 0;
  EXPECT_EQ(port.Write(out, 5, &moved, nullptr, 1000), 0u);
  EXPECT_EQ(moved, 5u);
  char peer[5] = {};
  EXPECT_EQ(pty.Read(peer, 5, 10000), 5u);
  EXPECT_EQ(std::memcmp(peer, out, 5), 0);

  // Carriage return, line feed, XON, XOFF and DEL are bytes a terminal in its default mode would
  // act on; the exact match below shows the port passes them through as plain data.
  ASSERT_EQ(pty.Write("\x0d\x0a\x11\x13\x7f", 5), 0u);
  char in[5] = {};
  moved = 0;
  EXPECT_EQ(port.Read(in, 5, &moved, nullptr, 1000), 0u);
  EXPECT_EQ(moved, 5u);
  EXPECT_EQ(std::memcmp(in, "\x0d\x0a\x11\x13\x7f", 5), 0);
}

// A read of 3 bytes when only 2 ever arrive waits until the reading thread is
// asked to terminate, then ends within one slice.
TEST(CommPortTest, ShortReadEndsOnlyByTerminateRequest) {
  plat::Pty pty;
  ASSERT_EQ(pty.Open(), 0u);
  CTovCommPort port;
  port.SetName(pty.SlavePath());
  ASSERT_EQ(port.Open(), 0u);
  ASSERT_EQ(pty.Write("\x01\x02", 2), 0u);

  Waiter waiter;
  // Only done is read while the reader runs, so only it is atomic; result, moved and ended are
  // read after join, which orders them.
  std::atomic<bool> done{false};
  TovResult result = 0;
  uint32_t moved = 0;
  Clock::time_point ended;
  std::thread reader([&] {
    uint8_t buf[3];
    // With a waiter passed, 200 is the length of one slice rather than a limit on the whole read,
    // and the terminate request is checked between slices.
    result = port.Read(buf, 3, &moved, &waiter, 200);
    ended = Clock::now();
    done = true;
  });
  // 700 ms spans several slices of 200, so a read bounded by the slice alone would already have
  // finished.
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(done) << "the read gave up before its thread was asked to terminate";
  const auto asked = Clock::now();
  waiter.TerminateThread();
  reader.join();
  // The two bytes that did arrive are still reported through moved, alongside the terminated
  // result.
  EXPECT_EQ(result, tov::kThreadTerminated);
  EXPECT_EQ(moved, 2u);
  // Three seconds is far above one slice, leaving room for a slow machine while still catching a
  // read that ignores the request.
  EXPECT_LT(ended - asked, 3s);
}

}  // namespace

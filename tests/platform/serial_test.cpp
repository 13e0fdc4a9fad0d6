// The serial device through a real pseudo-terminal pair (and a socket pair
// where the far end must vanish).
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dcb.h"
#include "platform/Errors.h"
#include "platform/Pty.h"
#include "platform/Serial.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test gets a fresh pseudo-terminal pair from SetUp; a test that opens the slave as a serial
// device keeps its descriptor in fd_, so TearDown closes it even when an assertion ends the test
// early.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pty_.Open(), 0u); }
  void TearDown() override {
    // Tests that close fd_ themselves set it back to -1, which keeps it from being closed a second
    // time here.
    if (fd_ >= 0) plat::SerialClose(fd_);
  }
  // Opens the slave end as a serial device and applies dcb in one step; because a gtest ASSERT in
  // a helper returns only from the helper, the calling test carries on after a failure here.
  void OpenSlave(const plat::Dcb& dcb = plat::Dcb{}) {
    ASSERT_EQ(plat::SerialOpen(pty_.SlavePath(), &fd_), 0u);
    ASSERT_EQ(plat::SerialConfigure(fd_, dcb), 0u);
  }

  plat::Pty pty_;
  int fd_ = -1;
};

TEST_F(SerialTest, MissingPathIsFileNotFound) {
  // Starting from a non-negative value proves that SerialOpen writes -1 on failure rather than
  // leaving the output as it was.
  int fd = 123;
  EXPECT_EQ(plat::SerialOpen("/dev/no-such-serial-device", &fd), plat::kErrFileNotFound);
  EXPECT_EQ(fd, -1);
}

TEST_F(SerialTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  OpenSlave();
  int other = -1;
  // The first open holds the device exclusively: a second open fails with kErrAccessDenied and
  // still sets its output to -1.
  EXPECT_EQ(plat::SerialOpen(pty_.SlavePath(), &other), plat::kErrAccessDenied);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(plat::SerialClose(fd_), 0u);
  fd_ = -1;
  // Reopening succeeds once the first descriptor is closed, so the refusal was tied to that open
  // and not to the path.
  ASSERT_EQ(plat::SerialOpen(pty_.SlavePath(), &other), 0u);
  plat::SerialClose(other);
}

// A pseudo-terminal forces 8 data bits and no parity, so the character
// format is checked on the termios record the device would get.
TEST(SerialSettingsTest, CharacterFormatMapsOntoTermios) {
  // One character format: the Dcb fields to set and the bits expected within the format mask; all
  // other c_cflag bits are ignored.
  struct Case {
    uint8_t byteSize, parity, stopBits;
    tcflag_t cflag;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  };
  // Parity 1 expects PARENB|PARODD and parity 2 PARENB alone, while 3 and 4 add CMSPAR with and
  // without PARODD; StopBits 0 clears CSTOPB, 1 and 2 both set it, and StopBits 1 appears only
  // with 5 data bits.
  const Case cases[] = {
      {8, 0, 0, CS8},
      {7, 2, 0, CS7 | PARENB},
      {8, 1, 2, CS8 | PARENB | PARODD | CSTOPB},
      {5, 3, 1, CS5 | PARENB | PARODD | CMSPAR | CSTOPB},
      {6, 4, 0, CS6 | PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.byteSize) << "/" << int(c.parity) << "/"
                                      << int(c.stopBits));
    plat::Dcb dcb;
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    termios t{};
    // Starting with every format bit and hardware flow set shows that SerialApplyDcb clears what
    // the Dcb does not ask for, and does not only set what it does.
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;  // all must be replaced
    // Input translation, XON/XOFF, and canonical, echo and signal handling must all come out
    // cleared, because the default Dcb asks for no flow control.
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_lflag = ICANON | ECHO | ISIG;
    ASSERT_EQ(plat::SerialApplyDcb(dcb, &t), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  }
}

// The device is opened without configuring, so each pass reconfigures the same descriptor;
// SerialSpeed must return the rate exactly, including 250000.
TEST_F(SerialTest, SpeedsAreSetExactly) {
  ASSERT_EQ(plat::SerialOpen(pty_.SlavePath(), &fd_), 0u);
  for (uint32_t baud : {38400u, 57600u, 115200u, 9600u, 250000u /* no termios constant */}) {
    SCOPED_TRACE(baud);
    plat::Dcb dcb;
    dcb.BaudRate = baud;
    ASSERT_EQ(plat::SerialConfigure(fd_, dcb), 0u);
    EXPECT_EQ(plat::SerialSpeed(fd_), baud);
    termios t{};
    ASSERT_EQ(tcgetattr(fd_, &t), 0);
    // Each configure also leaves the line raw, with no line editing, echo, signals or output
    // processing, and sets CLOCAL so that modem control lines are ignored.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  }
}

// Each case changes one or two fields of a default Dcb to a value no line can take, and
// SerialConfigure must answer kErrInvalidParameter; the format table above accepts StopBits 1 only
// with 5 data bits, which is why the case with 8 is refused.
TEST_F(SerialTest, ControlBlocksNoLineCanTakeAreRefused) {
  struct Case {
    const char* what;
    void (*edit)(plat::Dcb&);
  };
  const Case cases[] = {
      {"speed 0", [](plat::Dcb& d) { d.BaudRate = 0; }},
      {"4 data bits", [](plat::Dcb& d) { d.ByteSize = 4; }},
      {"9 data bits", [](plat::Dcb& d) { d.ByteSize = 9; }},
      {"parity 5", [](plat::Dcb& d) { d.Parity = 5; }},
      {"stop bits 3", [](plat::Dcb& d) { d.StopBits = 3; }},
      {"1.5 stop bits with 8 data bits", [](plat::Dcb& d) { d.StopBits = 1; }},
      {"2 stop bits with 5 data bits", [](plat::Dcb& d) { d.StopBits = 2, d.ByteSize = 5; }},
  };
  ASSERT_EQ(plat::SerialOpen(pty_.SlavePath(), &fd_), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Dcb dcb;
    c.edit(dcb);
    EXPECT_EQ(plat::SerialConfigure(fd_, dcb), plat::kErrInvalidParameter);
  }
}

// One Dcb asks for CTS output flow and XON/XOFF in both directions; the result is read back from
// the device's own termios record.
TEST_F(SerialTest, FlowControlFlagsAreHonoured) {
  plat::Dcb dcb;
  dcb.fOutxCtsFlow = 1;
  dcb.fOutX = 1;
  dcb.fInX = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  OpenSlave(dcb);
  termios t{};
  ASSERT_EQ(tcgetattr(fd_, &t), 0);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

// Every byte value must cross unchanged both ways: no CR/LF translation, no
// XON/XOFF, no interrupt or erase characters.
TEST_F(SerialTest, EveryByteValueCrossesUnchanged) {
  OpenSlave();
  // The buffer holds all 256 values in order; {} passes no cancel check.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);

  ASSERT_EQ(pty_.Write(all.data(), all.size()), 0u);
  std::vector<uint8_t> got(256);
  // The bytes go master to slave through ReadExact, then slave to master through WriteExact, and
  // both directions must report kDone with all 256 bytes.
  plat::IoOutcome r = plat::ReadExact(fd_, got.data(), got.size(), {}, 1000);
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  EXPECT_EQ(r.transferred, 256u);
  EXPECT_EQ(got, all);

  r = plat::WriteExact(fd_, all.data(), all.size(), {}, 1000);
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  EXPECT_EQ(r.transferred, 256u);
  // Cleared so that a stale copy from the first half cannot pass the second comparison.
  std::fill(got.begin(), got.end(), 0);
  EXPECT_EQ(pty_.Read(got.data(), got.size(), 10000), 256u);
  EXPECT_EQ(got, all);
}

TEST_F(SerialTest, ReadWaitsForEveryByte) {
  OpenSlave();
  ASSERT_EQ(pty_.Write("\x01\x02", 2), 0u);
  std::atomic<bool> done{false};
  plat::IoOutcome r;
  // r and buf are written by the reader thread and read here only after join, which orders the two
  // accesses.
  uint8_t buf[3] = {};
  std::thread reader([&] {
    r = plat::ReadExact(fd_, buf, 3, {}, 50);
    done = true;
  });
  // The sleep is six times the 50 given to ReadExact, so a read that gave up at a slice boundary
  // with only two bytes would already have finished.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(done) << "the read returned before its third byte arrived";
  ASSERT_EQ(pty_.Write("\x03", 1), 0u);
  reader.join();
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  EXPECT_EQ(r.transferred, 3u);
  EXPECT_EQ(std::memcmp(buf, "\x01\x02\x03", 3), 0);
}

// Two bytes are present and a third never comes, so only the cancel callback can end this read.
TEST_F(SerialTest, CancelEndsAReadWithinASlice) {
  OpenSlave();
  ASSERT_EQ(pty_.Write("\x01\x02", 2), 0u);
  std::atomic<bool> cancel{false};
  std::atomic<int> checks{0};
  plat::IoOutcome r;
  Clock::time_point ended;
  std::thread reader([&] {
    uint8_t buf[3];
    // The callback counts each call and returns the flag, which lets the main thread see that the
    // reader is inside its wait loop.
    r = plat::ReadExact(fd_, buf, 3, [&] { return ++checks, cancel.load(); }, 100);
    ended = Clock::now();
  });
  while (checks.load() < 2) std::this_thread::sleep_for(10ms);
  // After two checks the two bytes have been taken and the read is waiting for the third when
  // cancel is set.
  const auto asked = Clock::now();
  cancel = true;
  reader.join();
  EXPECT_EQ(r.status, plat::IoStatus::kCancelled);
  // A cancelled read still reports the bytes it had already taken.
  EXPECT_EQ(r.transferred, 2u);
  EXPECT_LT(ended - asked, 3s);
}

// Bytes that keep trickling in must not postpone the cancel check.
TEST_F(SerialTest, TricklingBytesDoNotHoldOffTheCancelCheck) {
  // The feeder writes a byte every 20 ms, more often than the 100 given to ReadExact, and the
  // 100000-byte buffer cannot fill, so only the third cancel check can end the read; a reader that
  // checked only on quiet slices would never reach it.
  OpenSlave();
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop) {
      pty_.Write("\x55", 1);
      std::this_thread::sleep_for(20ms);
    }
  });
  std::vector<uint8_t> buf(100000);
  std::atomic<int> checks{0};
  plat::IoOutcome r = plat::ReadExact(fd_, buf.data(), buf.size(),
                                      [&] { return ++checks >= 3; }, 100);
  stop = true;
  feeder.join();
  EXPECT_EQ(r.status, plat::IoStatus::kCancelled);
  EXPECT_GT(r.transferred, 0u);
}

// The reader takes whatever has come: what is there, nothing after its wait,
// and a failure (not an endless wait) once the far end has gone.
TEST_F(SerialTest, ReadSomeTakesWhatHasComeAndSeesTheLineGo) {
  OpenSlave();
  uint8_t buf[16] = {};
  ASSERT_EQ(pty_.Write("\x01\x02\x03", 3), 0u);
  // ReadSome returns as soon as anything is there, which may be fewer bytes than were written.
  plat::IoOutcome r = plat::ReadSome(fd_, buf, sizeof buf, 10000);
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  ASSERT_GE(r.transferred, 1u);
  // A pty may hand the three bytes over in pieces, so one more ReadSome collects the rest before
  // the comparison.
  if (r.transferred < 3) r.transferred += plat::ReadSome(fd_, buf + r.transferred, 3, 10000).transferred;
  EXPECT_EQ(std::memcmp(buf, "\x01\x02\x03", 3), 0);

  // With nothing pending, the wait ends as kDone with zero bytes rather than as a failure.
  r = plat::ReadSome(fd_, buf, sizeof buf, 50);
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  EXPECT_EQ(r.transferred, 0u);

  // Closing the master end makes the far side vanish, and the long wait must then end as kFailed
  // with an error code.
  pty_.Close();
  r = plat::ReadSome(fd_, buf, sizeof buf, 60000);
  EXPECT_EQ(r.status, plat::IoStatus::kFailed);
  EXPECT_NE(r.error, 0u);
  EXPECT_EQ(plat::ReadSome(-1, buf, 1, 10).error, plat::kErrInvalidHandle);
}

// The writer sends two bytes and closes its end, so ReadExact asking for three ends with kDone and
// two bytes, with no error.
TEST(SerialIoTest, EndOfInputEndsAReadShort) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  ASSERT_EQ(write(sv[1], "ab", 2), 2);
  close(sv[1]);
  uint8_t buf[3];
  plat::IoOutcome r = plat::ReadExact(sv[0], buf, 3, [] { return false; }, 50);
  close(sv[0]);
  EXPECT_EQ(r.status, plat::IoStatus::kDone);
  EXPECT_EQ(r.transferred, 2u);
}

// Nothing reads sv[1], so 8 MiB fills the socket buffer and the write blocks; the callback cancels
// on its second call, leaving kCancelled with only part of the data written.
TEST(SerialIoTest, BlockedWriteIsCancellable) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  std::vector<uint8_t> big(8 * 1024 * 1024);
  int checks = 0;
  plat::IoOutcome r =
      plat::WriteExact(sv[0], big.data(), big.size(), [&] { return ++checks >= 2; }, 50);
  close(sv[0]);
  close(sv[1]);
  EXPECT_EQ(r.status, plat::IoStatus::kCancelled);
  EXPECT_LT(r.transferred, big.size());
}

TEST(SerialIoTest, ClosedDescriptorIsInvalidHandle) {
  uint8_t b = 0;
  // For -1 only the read's error code is checked, the write is checked only for kFailed, and
  // SerialClose returns kErrInvalidHandle directly.
  EXPECT_EQ(plat::ReadExact(-1, &b, 1, {}, 10).error, plat::kErrInvalidHandle);
  EXPECT_EQ(plat::WriteExact(-1, &b, 1, {}, 10).status, plat::IoStatus::kFailed);
  EXPECT_EQ(plat::SerialClose(-1), plat::kErrInvalidHandle);
}

}  // namespace

/*
 * Opens a pseudo-terminal pair and talks to it through its master side. The slave side is set to
 * raw mode and its descriptor is kept open alongside its path until Close. Write and Read pass the
 * master to the serial helpers WriteExact and ReadExact. Open must succeed before either is used.
 */
#include "platform/Pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Errors.h"
#include "platform/Serial.h"

namespace plat {

Pty::~Pty() { Close(); }

uint32_t Pty::Open() {
  Close();
  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return SetLastErrorFromErrno();
  char name[128];
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
    const uint32_t code = SetLastErrorFromErrno();
    ::close(m);
    return code;
  }
  int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s < 0) {
    const uint32_t code = SetLastErrorFromErrno();
    ::close(m);
    return code;
  }
  termios t{};
  // Raw mode on the slave stops line editing and echo, so bytes pass through unchanged; the master
  // is then made non-blocking as well.
  if (::tcgetattr(s, &t) != 0 || (::cfmakeraw(&t), ::tcsetattr(s, TCSANOW, &t)) != 0 ||
      ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK) != 0) {
    const uint32_t code = SetLastErrorFromErrno();
    ::close(s);
    ::close(m);
    return code;
  }
  master_ = m;
  slaveHold_ = s;
  slavePath_ = name;
  return 0;
}

void Pty::Close() {
  if (slaveHold_ >= 0) ::close(slaveHold_);
  if (master_ >= 0) ::close(master_);
  slaveHold_ = master_ = -1;
  slavePath_.clear();
}

uint32_t Pty::Write(const void* data, size_t length) {
  IoOutcome r = WriteExact(master_, data, length, {}, 1000);
  if (r.status == IoStatus::kFailed) return r.error;
  // A short write that did not fail, such as 100 of 256 bytes, gives kErrMoreData.
  return r.transferred == length ? 0 : kErrMoreData;
}

size_t Pty::Read(void* data, size_t length, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto expired = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
  // The slice is at most 50 ms: a 20 ms timeout gives 20, 200 gives 50, and 0 gives 1.
  const uint32_t slice = timeoutMs < 50 ? (timeoutMs == 0 ? 1 : timeoutMs) : 50;
  return ReadExact(master_, data, length, expired, slice).transferred;
}

}  // namespace plat

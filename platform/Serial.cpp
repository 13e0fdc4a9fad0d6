#include "platform/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/Errors.h"
#include "platform/SerialSpeed.h"

namespace plat {
namespace {

struct SpeedEntry {
  uint32_t baud;
  speed_t constant;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

static_assert(kSpeeds[0].baud == kSerialSlowestSpeed);
static_assert(kSpeeds[std::size(kSpeeds) - 1].baud == kSerialFastestSpeed);

const SpeedEntry* FindSpeed(uint32_t baud) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) return &e;
  }
  return nullptr;
}

uint32_t Fail(int err) {
  uint32_t code = ErrorFromErrno(err);
  SetLastError(code);
  return code;
}

using Clock = std::chrono::steady_clock;

// One loop for both directions. The slices are counted from the start of the
// transfer, so a line that trickles bytes still gets its cancel check once per
// slice, as a waiting thread expects.
IoOutcome Transfer(int fd, bool writing, uint8_t* buffer, size_t count, const CancelCheck& cancel,
                   uint32_t pollMs) {
  IoOutcome r;
  if (fd < 0) {
    r.status = IoStatus::kFailed;
    r.error = kErrInvalidHandle;
    return r;
  }
  const auto slice = std::chrono::milliseconds(pollMs == 0 ? 1 : pollMs);
  auto sliceEnd = Clock::now() + slice;
  bool hungUp = false;
  while (r.transferred < count) {
    ssize_t n = writing ? ::write(fd, buffer + r.transferred, count - r.transferred)
                        : ::read(fd, buffer + r.transferred, count - r.transferred);
    if (n > 0) {
      r.transferred += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return r;  // end of input, or a device that takes nothing
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) {
      r.status = IoStatus::kFailed;
      r.error = Fail(err);
      return r;
    }
    if (hungUp) {
      // The far end is gone and nothing more will move.
      if (writing) {
        r.status = IoStatus::kFailed;
        r.error = Fail(EIO);
      }
      return r;
    }
    for (;;) {
      const auto now = Clock::now();
      if (now >= sliceEnd) {
        if (cancel && cancel()) {
          r.status = IoStatus::kCancelled;
          return r;
        }
        sliceEnd = now + slice;
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(sliceEnd - now).count() + 1;
      pollfd p{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
      const int pr = ::poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
      if (pr < 0) {
        if (errno == EINTR) continue;
        r.status = IoStatus::kFailed;
        r.error = Fail(errno);
        return r;
      }
      if (pr == 0) continue;
      if (p.revents & POLLNVAL) {
        r.status = IoStatus::kFailed;
        r.error = kErrInvalidHandle;
        SetLastError(r.error);
        return r;
      }
      if (p.revents & (POLLHUP | POLLERR)) hungUp = true;
      break;
    }
  }
  return r;
}

}  // namespace

uint32_t SerialOpen(const std::string& path, int* fd) {
  *fd = -1;
  int f = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return Fail(errno);
  // Two locks: TIOCEXCL refuses later opens of the tty to everyone but root,
  // flock also to root and to other programs that honour it.
  if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(f);
    if (err == EWOULDBLOCK) {
      SetLastError(kErrAccessDenied);
      return kErrAccessDenied;
    }
    return Fail(err);
  }
  // A tty already held with TIOCEXCL fails the open itself with EBUSY; for a
  // path that is no tty the ioctl fails and configuring it will report that.
  (void)::ioctl(f, TIOCEXCL);
  *fd = f;
  return 0;
}

uint32_t SerialApplyDcb(const Dcb& dcb, struct termios* t) {
  if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 4 ||
      dcb.StopBits > 2 || (dcb.StopBits == 1 && dcb.ByteSize != 5) ||
      (dcb.StopBits == 2 && dcb.ByteSize == 5)) {
    SetLastError(kErrInvalidParameter);
    return kErrInvalidParameter;
  }
  ::cfmakeraw(t);
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t->c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t->c_cflag |= kSizes[dcb.ByteSize - 5];
  switch (dcb.Parity) {
    case 1: t->c_cflag |= PARENB | PARODD; break;
    case 2: t->c_cflag |= PARENB; break;
    case 3: t->c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t->c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (dcb.fParity) t->c_iflag |= INPCK;
  if (dcb.StopBits != 0) t->c_cflag |= CSTOPB;  // 1.5 stop bits at 5 data bits
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == 2) t->c_cflag |= CRTSCTS;
  t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (dcb.fOutX) t->c_iflag |= IXON;
  if (dcb.fInX) t->c_iflag |= IXOFF;
  if (dcb.fOutX || dcb.fInX) {
    t->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  }
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  const SpeedEntry* speed = FindSpeed(dcb.BaudRate);
  const speed_t constant = speed ? speed->constant : B38400;
  ::cfsetispeed(t, constant);
  ::cfsetospeed(t, constant);
  return 0;
}

uint32_t SerialConfigure(int fd, const Dcb& dcb) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return Fail(errno);
  if (const uint32_t r = SerialApplyDcb(dcb, &t); r != 0) return r;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return Fail(errno);
  if (!FindSpeed(dcb.BaudRate)) {
    const int err = detail::SetCustomSpeed(fd, dcb.BaudRate);
    if (err != 0) return Fail(err);
  }
  // Modem lines: only real ports have them, so failures are of no concern.
  const int dtr = TIOCM_DTR;
  const int rts = TIOCM_RTS;
  if (dcb.fDtrControl == 0) (void)::ioctl(fd, TIOCMBIC, &dtr);
  if (dcb.fDtrControl == 1) (void)::ioctl(fd, TIOCMBIS, &dtr);
  if (dcb.fRtsControl == 0) (void)::ioctl(fd, TIOCMBIC, &rts);
  if (dcb.fRtsControl == 1) (void)::ioctl(fd, TIOCMBIS, &rts);
  return 0;
}

uint32_t SerialSpeed(int fd) { return detail::GetCustomSpeed(fd); }

uint32_t SerialClose(int fd) {
  if (fd < 0) {
    SetLastError(kErrInvalidHandle);
    return kErrInvalidHandle;
  }
  // A pseudo-terminal keeps TIOCEXCL while its master lives; clear it so that
  // the path can be opened again after this close.
  (void)::ioctl(fd, TIOCNXCL);
  (void)::flock(fd, LOCK_UN);
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  return 0;
}

IoOutcome ReadExact(int fd, void* buffer, size_t count, const CancelCheck& cancel, uint32_t pollMs) {
  return Transfer(fd, false, static_cast<uint8_t*>(buffer), count, cancel, pollMs);
}

IoOutcome ReadSome(int fd, void* buffer, size_t max, uint32_t waitMs) {
  IoOutcome r;
  const auto failed = [&r](uint32_t code) {
    r.status = IoStatus::kFailed;
    r.error = code;
    SetLastError(code);
    return r;
  };
  if (fd < 0) return failed(kErrInvalidHandle);
  auto* p = static_cast<uint8_t*>(buffer);
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const ssize_t n = ::read(fd, p, max);
    if (n > 0) {
      r.transferred = static_cast<size_t>(n);
      return r;
    }
    if (n == 0) return failed(kErrHandleEof);  // the device is gone
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) return failed(ErrorFromErrno(err));
    const auto now = Clock::now();
    if (now >= end) return r;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
    pollfd pf{fd, POLLIN, 0};
    const int pr = ::poll(&pf, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (pr < 0 && errno != EINTR) return failed(ErrorFromErrno(errno));
    if (pr > 0 && (pf.revents & POLLNVAL)) return failed(kErrInvalidHandle);
    // Gone, with nothing left to read.
    if (pr > 0 && !(pf.revents & POLLIN) && (pf.revents & (POLLHUP | POLLERR))) {
      return failed(kErrHandleEof);
    }
  }
}

IoOutcome WriteExact(int fd, const void* buffer, size_t count, const CancelCheck& cancel,
                     uint32_t pollMs) {
  // The loop only reads from the buffer when writing.
  return Transfer(fd, true, static_cast<uint8_t*>(const_cast<void*>(buffer)), count, cancel, pollMs);
}

}  // namespace plat

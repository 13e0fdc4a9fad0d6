/*
 * Implements the stop pipe and the raw byte transports over a pty master or a serial device.
 * Waker's read end joins every poll in this file, so one Signal() ends a sleep, a read or a
 * stalled write. FdTransport does the poll, read and write on a non-blocking descriptor it owns,
 * and PtyTransport adds removal of its symlink on destruction. CreatePty and OpenDevice open the
 * descriptor, put the line into raw mode through MakeRaw, close it themselves on every failure,
 * and otherwise hand it to the object they return. That object keeps a reference to the Waker, so
 * the Waker must outlive it.
 */
#include "sim/Transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace q470sim {

Waker::Waker() {
  // On failure both ends stay -1: Signal() then writes nothing, and poll ignores a negative
  // descriptor, so Signalled() stays false and sleeps run their full time.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

Waker::~Waker() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void Waker::Signal() const {
  const char c = 1;
  // Nothing in this file reads the byte back, so after one Signal() the read end stays readable
  // and every later wait here returns at once; a write that fails because the pipe is full changes
  // nothing, since the pipe is already readable.
  if (fds_[1] >= 0) [[maybe_unused]] ssize_t r = write(fds_[1], &c, 1);
}

bool Waker::Signalled() const {
  pollfd p{fds_[0], POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

bool Waker::Sleep(int ms) const {
  pollfd p{fds_[0], POLLIN, 0};
  // Returns true only on a plain timeout; a signal or a poll error gives false. A negative ms
  // becomes 0, a bare check, instead of poll's wait forever.
  return poll(&p, 1, ms < 0 ? 0 : ms) == 0;
}

bool Waker::SleepUntil(std::chrono::steady_clock::time_point t) const {
  // Timer wake-ups come late, by 0.1 to 0.3 ms on a virtual machine, which
  // would lengthen every paced packet. Sleep until shortly before the time
  // and yield the rest away.
  constexpr auto kEarly = std::chrono::microseconds(300);
  for (;;) {
    const auto left = t - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return !Signalled();
    if (left <= kEarly) {
      sched_yield();
      continue;
    }
    // Example: with 2.0 ms left, ppoll waits 1.7 ms; the last 0.3 ms or less is spent in the yield
    // loop above, and the final Signalled() check still reports a stop that came during it.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left - kEarly).count();
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    pollfd p{fds_[0], POLLIN, 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r > 0) return false;
    if (r < 0 && errno != EINTR) return false;
  }
}

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool MakeRaw(int fd, speed_t speed, std::string* err) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    *err = Errno("tcgetattr");
    return false;
  }
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw leaves 8 data bits; clearing these gives one stop bit, no parity and no hardware
  // flow control, while CLOCAL ignores the modem lines.
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (speed != 0) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    *err = Errno("tcsetattr");
    return false;
  }
  return true;
}

/// Shared poll/read/write over one non-blocking descriptor.
class FdTransport : public Transport {
 public:
  FdTransport(int fd, std::string name, const Waker& waker) : fd_(fd), name_(std::move(name)), waker_(waker) {}
  ~FdTransport() override {
    if (fd_ >= 0) close(fd_);
  }

  Io Read(unsigned char* buf, size_t cap, size_t* got, int timeout_ms) override {
    *got = 0;
    pollfd p[2] = {{fd_, POLLIN, 0}, {waker_.Fd(), POLLIN, 0}};
    const int r = poll(p, 2, timeout_ms);
    if (r < 0) return errno == EINTR ? Io::kTimeout : Io::kError;
    // The stop check comes before the data check, so a stop wins even when bytes are waiting.
    if (p[1].revents) return Io::kStopped;
    if (r == 0) return Io::kTimeout;
    if (p[0].revents & POLLIN) {
      const ssize_t n = read(fd_, buf, cap);
      if (n > 0) {
        *got = static_cast<size_t>(n);
        return Io::kData;
      }
      // EAGAIN after POLLIN is a spurious wake-up; a read() that returns 0 falls through to a
      // hang-up like EIO.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Io::kTimeout;
      return Io::kHangup;  // EIO on a pty master: the slave was closed
    }
    if (p[0].revents & (POLLHUP | POLLERR)) return Io::kHangup;
    return Io::kTimeout;
  }

  bool Write(const unsigned char* p, size_t n) override {
    while (n > 0) {
      const ssize_t w = write(fd_, p, n);
      if (w > 0) {
        p += w;
        n -= static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN) return false;
      // The other side is not reading: wait for room in slices so that a
      // stop request or a hang-up is noticed.
      pollfd q[2] = {{fd_, POLLOUT, 0}, {waker_.Fd(), POLLIN, 0}};
      const int r = poll(q, 2, 200);
      if (r < 0 && errno != EINTR) return false;
      if (q[1].revents) return false;
      if (q[0].revents & (POLLHUP | POLLERR)) return false;
    }
    return true;
  }

  void Flush() override { tcflush(fd_, TCIOFLUSH); }
  const std::string& Name() const override { return name_; }

 protected:
  int fd_;
  std::string name_;
  const Waker& waker_;
};

class PtyTransport : public FdTransport {
 public:
  PtyTransport(int master, std::string name, std::string link, const Waker& waker)
      : FdTransport(master, std::move(name), waker), link_(std::move(link)) {}
  ~PtyTransport() override {
    if (!link_.empty()) {
      // Remove the symlink only while it still points at our slave.
      char target[PATH_MAX];
      // readlink adds no terminating NUL, hence the byte kept free for one; a link that has since
      // been pointed elsewhere is left in place.
      const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
      if (n > 0) {
        target[n] = 0;
        if (slave_ == target) unlink(link_.c_str());
      }
    }
  }
  std::string slave_;

 private:
  std::string link_;
};

}  // namespace

std::unique_ptr<Transport> CreatePty(const std::string& link, const Waker& waker, std::string* err) {
  // O_NOCTTY keeps the pty from becoming this process's controlling terminal; O_NONBLOCK is what
  // FdTransport's EAGAIN handling relies on.
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m < 0) {
    *err = Errno("posix_openpt");
    return nullptr;
  }
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    *err = Errno("pty setup");
    close(m);
    return nullptr;
  }
  // The line settings live with the pair while the master is open: set them
  // once through the slave, then leave the slave to the tool.
  const int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    *err = Errno("open pty slave");
    close(m);
    return nullptr;
  }
  const bool raw = MakeRaw(s, 0, err);
  close(s);
  if (!raw) {
    close(m);
    return nullptr;
  }
  std::string shown = name;
  if (!link.empty()) {
    struct stat st {};
    // lstat looks at the link itself, so a symlink whose target is gone still counts as stale and
    // is replaced.
    if (lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        *err = "refusing to replace " + link + ": it exists and is not a symlink";
        close(m);
        return nullptr;
      }
      unlink(link.c_str());  // stale link from an earlier run
    }
    if (symlink(name, link.c_str()) != 0) {
      *err = Errno(("symlink " + link).c_str());
      close(m);
      return nullptr;
    }
    shown = link;
  }
  auto t = std::make_unique<PtyTransport>(m, shown, link, waker);
  t->slave_ = name;
  return t;
}

namespace {
speed_t SpeedOf(unsigned baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}
}  // namespace

std::unique_ptr<Transport> OpenDevice(const std::string& path, unsigned baud, const Waker& waker,
                                      std::string* err) {
  // Baud 0 means the default 115200, so the message below never names 0; 14400, for example, gives
  // "unsupported baud rate 14400".
  const speed_t speed = SpeedOf(baud == 0 ? 115200 : baud);
  if (speed == 0) {
    *err = std::to_string(baud);
    err->insert(0, "unsupported baud rate ");
    return nullptr;
  }
  // O_NONBLOCK keeps open() from waiting for a carrier before MakeRaw has set CLOCAL.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = Errno(("open " + path).c_str());
    return nullptr;
  }
  if (!MakeRaw(fd, speed, err)) {
    close(fd);
    return nullptr;
  }
  tcflush(fd, TCIOFLUSH);
  return std::make_unique<FdTransport>(fd, path, waker);
}

}  // namespace q470sim

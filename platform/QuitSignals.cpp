/*
 * Turns quit signals into bytes on a self-pipe. The handler writes each signal's number into the
 * write end, an event loop polls the read end that WatchQuitSignals returns, and each
 * TakeQuitSignal call drains one number.
 */
#include "platform/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/Errors.h"

namespace plat {

namespace {

int gWriteEnd = -1;

extern "C" void OnQuitSignal(int signal) {
  // Only async-signal-safe calls here.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // pipe2 made both ends non-blocking, so when the pipe is full the byte is dropped instead of
  // stalling the handler.
  [[maybe_unused]] const ssize_t n = ::write(gWriteEnd, &number, 1);
  errno = saved;
}

}  // namespace

int WatchQuitSignals() {
  static std::once_flag once;
  static int readEnd = -1;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      SetLastErrorFromErrno();
      return;
    }
    gWriteEnd = fds[1];
    readEnd = fds[0];
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
  });
  return readEnd;
}

int TakeQuitSignal(int fd) {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &number, 1);
    if (n == 1) return number;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace plat

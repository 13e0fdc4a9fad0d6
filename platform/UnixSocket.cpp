/*
 * Implements local stream sockets over POSIX AF_UNIX: client connections, connected pairs, exact
 * reads and writes, a listening server and checks for private directories. Reads, writes and
 * accepts poll in slices, and between read or write slices a caller's abandon predicate can end
 * the wait. Listen replaces only a stale socket file owned by this user. It records the file's
 * device and inode so the destructor unlinks only that file. Failures are mapped to the
 * framework's numeric codes and on most paths also stored with SetLastError.
 */
#include "platform/UnixSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace plat {

namespace {

// Values above INT_MAX, such as 0xFFFFFFFF, become -1 so poll waits with no limit; 1000 stays 1000
// milliseconds.
int PollTimeout(uint32_t ms) { return ms > 0x7FFFFFFFu ? -1 : static_cast<int>(ms); }

// Errors that mean "the other side is gone".
bool IsPeerGone(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN; }

// The path must fit in sun_path together with its terminating NUL, so a path whose length equals
// sizeof(sun_path) is refused.
uint32_t FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr->sun_path)) return kErrFilenameTooLong;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return 0;
}

}  // namespace

// For example "/srv/a.sock" gives "/srv", "/a.sock" gives "/" and "a.sock" gives ".".
std::string SocketDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

uint32_t CurrentUserId() { return static_cast<uint32_t>(geteuid()); }

// ---------------------------------------------------------------------------
// UnixSocket

UnixSocket::UnixSocket(int fd) : fd_(fd) {}

UnixSocket::~UnixSocket() {
  if (fd_ >= 0) close(fd_);
}

// connect is retried on EINTR. A refused connection and a missing file both map to
// kErrFileNotFound, so callers see "nobody serves this path" either way. errno is saved before
// close because close may change it.
uint32_t UnixSocket::Connect(const std::string& path, std::unique_ptr<UnixSocket>* out) {
  out->reset();
  sockaddr_un addr;
  if (uint32_t r = FillAddress(path, &addr)) return r;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SetLastErrorFromErrno();
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    close(fd);
    const uint32_t code = (err == ECONNREFUSED || err == ENOENT) ? kErrFileNotFound
                                                                  : ErrorFromErrno(err);
    SetLastError(code);
    return code;
  }
  *out = std::make_unique<UnixSocket>(fd);
  return 0;
}

uint32_t UnixSocket::Pair(std::unique_ptr<UnixSocket>* a, std::unique_ptr<UnixSocket>* b) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return SetLastErrorFromErrno();
  *a = std::make_unique<UnixSocket>(fds[0]);
  *b = std::make_unique<UnixSocket>(fds[1]);
  return 0;
}

// Each slice polls for readability and consults abandon only when the slice times out. recv uses
// MSG_DONTWAIT, so a readiness that turns out empty loops back to poll instead of blocking. For
// example, with n = 8, a first recv of 5 and a second of 3 return 0 with *done = 8. *done is also
// filled on failure and reports the partial progress.
uint32_t UnixSocket::ReadExact(void* buf, size_t n, uint32_t sliceMs, const AbandonFn& abandon,
                               size_t* done) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  uint32_t result = 0;
  while (got < n) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, PollTimeout(sliceMs));
    if (ready < 0) {
      if (errno == EINTR) continue;
      result = ErrorFromErrno(errno);
      break;
    }
    if (ready == 0) {
      if (abandon && abandon()) {
        result = kErrOperationAborted;
        break;
      }
      continue;
    }
    const ssize_t k = recv(fd_, p + got, n - got, MSG_DONTWAIT);
    if (k > 0) {
      got += static_cast<size_t>(k);
      continue;
    }
    // Because n - got is never zero here, a zero return can only mean the stream has ended.
    if (k == 0) {  // end of stream: the client has gone
      result = kErrBrokenPipe;
      break;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    result = IsPeerGone(errno) ? kErrBrokenPipe : ErrorFromErrno(errno);
    break;
  }
  if (done != nullptr) *done = got;
  if (result != 0) SetLastError(result);
  return result;
}

// With events set to 0, poll reports only hang-up and error conditions. The zero timeout makes the
// call return at once.
bool UnixSocket::PeerHungUp() const {
  pollfd pfd{fd_, 0, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

uint32_t UnixSocket::WriteExact(const void* buf, size_t n, uint32_t sliceMs,
                                const AbandonFn& abandon) {
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t sent = 0;
  while (sent < n) {
    pollfd pfd{fd_, POLLOUT, 0};
    const int ready = poll(&pfd, 1, PollTimeout(sliceMs));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return SetLastErrorFromErrno();
    }
    if (ready == 0) {
      if (abandon && abandon()) {
        SetLastError(kErrOperationAborted);
        return kErrOperationAborted;
      }
      continue;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE, and EPIPE is then
    // mapped to kErrBrokenPipe.
    const ssize_t k = send(fd_, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k >= 0) {
      sent += static_cast<size_t>(k);
      continue;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    const uint32_t code = IsPeerGone(errno) ? kErrBrokenPipe : ErrorFromErrno(errno);
    SetLastError(code);
    return code;
  }
  return 0;
}

uint32_t UnixSocket::GetPeerCredentials(PeerCredentials* cred) const {
  ucred uc{};
  socklen_t len = sizeof(uc);
  // SO_PEERCRED reports the credentials the kernel recorded when the peer connected.
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &uc, &len) != 0) return SetLastErrorFromErrno();
  cred->pid = static_cast<uint32_t>(uc.pid);
  cred->uid = static_cast<uint32_t>(uc.uid);
  cred->gid = static_cast<uint32_t>(uc.gid);
  return 0;
}

void UnixSocket::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// ---------------------------------------------------------------------------
// UnixSocketServer

UnixSocketServer::UnixSocketServer(int fd, std::string path, uint64_t dev, uint64_t ino)
    : fd_(fd), path_(std::move(path)), dev_(dev), ino_(ino) {}

// The file is unlinked only when its device and inode still match the ones recorded at Listen. A
// socket that another server has since bound at the same path is therefore left in place.
UnixSocketServer::~UnixSocketServer() {
  close(fd_);
  // Remove the name only while it still names our socket.
  struct stat st;
  if (lstat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev_ &&
      static_cast<uint64_t>(st.st_ino) == ino_) {
    unlink(path_.c_str());
  }
}

// The checks run in this order: address length, privacy of the directory, then any existing file.
// The probe Connect tells a live server (kErrPipeBusy) apart from a file left behind by a server
// that has ended. ENOENT from unlink is tolerated because the file may already be gone.
uint32_t UnixSocketServer::Listen(const std::string& path, int backlog,
                                  std::unique_ptr<UnixSocketServer>* out) {
  out->reset();
  sockaddr_un addr;
  if (uint32_t r = FillAddress(path, &addr)) {
    SetLastError(r);
    return r;
  }
  if (uint32_t r = CheckPrivateDirectory(SocketDirectory(path))) {
    SetLastError(r);
    return r;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
      SetLastError(kErrAlreadyExists);
      return kErrAlreadyExists;
    }
    std::unique_ptr<UnixSocket> probe;
    if (UnixSocket::Connect(path, &probe) == 0) {  // somebody still serves it
      SetLastError(kErrPipeBusy);
      return kErrPipeBusy;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return SetLastErrorFromErrno();
  } else if (errno != ENOENT) {
    return SetLastErrorFromErrno();
  }

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SetLastErrorFromErrno();
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    close(fd);
    const uint32_t code = err == EADDRINUSE ? kErrAlreadyExists : ErrorFromErrno(err);
    SetLastError(code);
    return code;
  }
  // chmod restricts the new file to its owner. The lstat after it captures the device and inode
  // for the destructor. On any failure here the newly bound file is removed again.
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, backlog) != 0 || lstat(path.c_str(), &st) != 0) {
    const uint32_t code = SetLastErrorFromErrno();
    close(fd);
    unlink(path.c_str());
    return code;
  }
  out->reset(new UnixSocketServer(fd, path, static_cast<uint64_t>(st.st_dev),
                                  static_cast<uint64_t>(st.st_ino)));
  return 0;
}

uint32_t UnixSocketServer::Accept(uint32_t ms, std::unique_ptr<UnixSocket>* out) {
  out->reset();
  pollfd pfd{fd_, POLLIN, 0};
  const int ready = poll(&pfd, 1, PollTimeout(ms));
  if (ready < 0) {
    // An interrupted wait counts as a timeout, so the caller's accept loop simply tries again.
    if (errno == EINTR) return kErrTimeout;
    return SetLastErrorFromErrno();
  }
  if (ready == 0) return kErrTimeout;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    // A client that gave up between poll and accept is no failure.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
      return kErrTimeout;
    }
    return SetLastErrorFromErrno();
  }
  *out = std::make_unique<UnixSocket>(fd);
  return 0;
}

// ---------------------------------------------------------------------------
// Directories

uint32_t CheckPrivateDirectory(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    return errno == ENOENT ? kErrPathNotFound : ErrorFromErrno(errno);
  }
  // The lstat above does not follow links, so a symbolic link fails S_ISDIR. The mask 077 rejects
  // every group or other bit: 0700 passes and 0750 fails.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    return kErrAccessDenied;
  }
  return 0;
}

uint32_t UserRuntimeDirectory(std::string* dir) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // $XDG_RUNTIME_DIR is used only when it is absolute and passes the privacy check. Otherwise the
  // code falls back to the directory in /tmp without reporting an error.
  if (xdg != nullptr && xdg[0] == '/' && CheckPrivateDirectory(xdg) == 0) {
    *dir = xdg;
    return 0;
  }
  // *dir is set before the checks so that on failure it names the directory that was refused.
  // EEXIST is tolerated because CheckPrivateDirectory then validates whatever already exists at
  // that path.
  const std::string own = "/tmp/pelix-" + std::to_string(geteuid());
  *dir = own;
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return SetLastErrorFromErrno();
  if (uint32_t r = CheckPrivateDirectory(own)) {
    SetLastError(r);
    return r;
  }
  return 0;
}

}  // namespace plat

// Local stream sockets: the transport between the debug control and its
// clients in other processes. The server socket lives in a directory only its
// user can enter, the socket file is mode 0600 and peers are told apart by
// their kernel credentials. Every wait is cut into slices after which a
// caller's predicate may abandon it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

/// Checked after each wait slice; true abandons the wait (result 995).
using AbandonFn = std::function<bool()>;

/// Credentials of the process at the other end of a connection.
struct PeerCredentials {
  uint32_t pid = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

/// One connected stream socket; closes it when destroyed. Reads and writes
/// may run on different threads; Shutdown may be called from any thread.
class UnixSocket {
 public:
  explicit UnixSocket(int fd);
  ~UnixSocket();
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;

  /// Connects to the server socket at path. 0 and the socket in *out; 2 when
  /// nothing listens there (missing file or refused), 5 when not allowed,
  /// 206 for a path too long, else the mapped errno.
  static uint32_t Connect(const std::string& path, std::unique_ptr<UnixSocket>* out);
  /// A connected pair (for tests and in-process transports).
  static uint32_t Pair(std::unique_ptr<UnixSocket>* a, std::unique_ptr<UnixSocket>* b);

  /// Reads exactly n bytes. 0; 109 when the peer closed or reset the
  /// connection (also in the middle); 995 when abandon returned true after a
  /// slice of sliceMs; else the mapped errno. *done (optional) gets the bytes
  /// read. An empty abandon never abandons.
  uint32_t ReadExact(void* buf, size_t n, uint32_t sliceMs, const AbandonFn& abandon,
                     size_t* done = nullptr);
  /// Writes exactly n bytes, with the same results (109 when the peer is
  /// gone; never raises SIGPIPE).
  uint32_t WriteExact(const void* buf, size_t n, uint32_t sliceMs, const AbandonFn& abandon);
  /// The peer's pid, uid and gid as the kernel recorded them at connect time.
  uint32_t GetPeerCredentials(PeerCredentials* cred) const;
  /// True once the peer has closed its end for good (both directions; a peer
  /// that only stopped writing does not count). Does not wait or read.
  bool PeerHungUp() const;
  /// Ends both directions: a blocked peer sees the end of the stream.
  void Shutdown();
  int Fd() const { return fd_; }

 private:
  int fd_;
};

/// A listening socket bound to a path; unlinks the path when destroyed (if
/// the file there is still its own).
class UnixSocketServer {
 public:
  ~UnixSocketServer();
  UnixSocketServer(const UnixSocketServer&) = delete;
  UnixSocketServer& operator=(const UnixSocketServer&) = delete;

  /// Binds and listens at path. The directory holding it must be owned by
  /// this user and closed to everybody else (else 5). An existing file at
  /// path is replaced only when it is a socket owned by this user that nobody
  /// serves any more; a live server there gives 231, any other file 183.
  /// The socket file gets mode 0600.
  static uint32_t Listen(const std::string& path, int backlog,
                         std::unique_ptr<UnixSocketServer>* out);
  /// Waits up to ms for a client: 0 and the connection in *out, 1460 when
  /// none came, else the mapped errno.
  uint32_t Accept(uint32_t ms, std::unique_ptr<UnixSocket>* out);
  const std::string& Path() const { return path_; }

 private:
  UnixSocketServer(int fd, std::string path, uint64_t dev, uint64_t ino);
  int fd_;
  std::string path_;
  uint64_t dev_;
  uint64_t ino_;
};

/// The user's directory for local sockets: $XDG_RUNTIME_DIR when it is a
/// directory owned by the user and closed to others, else /tmp/pelix-<uid>,
/// created with mode 0700 when missing. A /tmp/pelix-<uid> that is a
/// symbolic link, not a directory, owned by someone else or open to others
/// gives 5. On failure *dir
/// names the folder that was refused. Thread-safe.
uint32_t UserRuntimeDirectory(std::string* dir);

/// The folder a server socket at path lives in ("." for a bare name), the
/// one that must be private to the user.
std::string SocketDirectory(const std::string& path);

/// Checks that dir is a real directory (no symbolic link) owned by this user
/// and closed to group and others: 0, 3 when missing, 5 otherwise.
uint32_t CheckPrivateDirectory(const std::string& dir);

/// The effective uid of this process.
uint32_t CurrentUserId();

}  // namespace plat

#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Errors.h"

namespace plat {

namespace {

uint32_t Fail(int err) {
  const uint32_t code = ErrorFromErrno(err);
  SetLastError(code);
  return code;
}

// The simulated full disk: one folder, and the bytes still free in it.
struct DiskFull {
  std::mutex m;
  bool on = false;
  std::string folder;
  uint64_t room = 0;
};

DiskFull& Simulation() {
  static DiskFull d;
  return d;
}

std::atomic<bool> gSimulating{false};

// How many of n bytes a write to path may still put on the simulated disk.
size_t Admit(const std::string& path, size_t n) {
  if (!gSimulating.load(std::memory_order_relaxed)) return n;
  DiskFull& d = Simulation();
  std::lock_guard<std::mutex> lk(d.m);
  if (!d.on || path.compare(0, d.folder.size() + 1, d.folder + "/") != 0) return n;
  const size_t admitted = d.room < n ? static_cast<size_t>(d.room) : n;
  d.room -= admitted;
  return admitted;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files this process has open beside their targets, in slots
// a signal handler may read: a slot in state kTempActive holds a path.
constexpr int kTempSlots = 64;
constexpr int kTempFree = 0;
constexpr int kTempFilling = 1;
constexpr int kTempActive = 2;
struct TempSlot {
  std::atomic<int> state{kTempFree};
  char path[PATH_MAX];
};
TempSlot gTemps[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void RememberTemporary(const std::string& path) {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(RemoveTemporaryFiles); });
  if (path.size() >= PATH_MAX) return;
  for (TempSlot& t : gTemps) {
    int expected = kTempFree;
    if (!t.state.compare_exchange_strong(expected, kTempFilling)) continue;
    std::memcpy(t.path, path.c_str(), path.size() + 1);
    t.state.store(kTempActive);
    return;
  }
  // Every slot taken: a later write beside the same target removes this
  // file once the process is gone.
}

void ForgetTemporary(const std::string& path) {
  for (TempSlot& t : gTemps) {
    if (t.state.load() == kTempActive && path == t.path) {
      t.state.store(kTempFree);
      return;
    }
  }
}

// "<pid>-<count>" of a temporary file's name: the pid, or 0 when the text
// has another form.
pid_t TemporaryOwner(const std::string& middle) {
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  }
  if (dash > 9) return 0;
  return static_cast<pid_t>(std::strtol(middle.substr(0, dash).c_str(), nullptr, 10));
}

// Removes the temporary files that processes which are gone left beside a
// target: hidden names "<stem><pid>-<count>.tmp" in folder.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    constexpr size_t kExt = 4;  // ".tmp"
    if (name.size() <= stem.size() + kExt || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - kExt, kExt, ".tmp") != 0) {
      continue;
    }
    const pid_t owner = TemporaryOwner(name.substr(stem.size(), name.size() - stem.size() - kExt));
    if (owner <= 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

void RemoveAndEnd(int sig) {
  RemoveTemporaryFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// ---------------------------------------------------------------------------
// OutFile

OutFile::~OutFile() { Close(); }

uint32_t OutFile::Open(const std::string& path, int flags, uint32_t mode) {
  Close();
  const int f = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, static_cast<mode_t>(mode));
  if (f < 0) return Fail(errno);
  fd_ = f;
  path_ = path;
  return 0;
}

uint32_t OutFile::OpenAppend(const std::string& path, uint32_t mode) {
  return Open(path, O_CREAT | O_APPEND, mode);
}

uint32_t OutFile::CreateNew(const std::string& path, uint32_t mode) {
  return Open(path, O_CREAT | O_EXCL, mode);
}

uint32_t OutFile::OpenExisting(const std::string& path) {
  // A pipe without a reader would hold the open forever.
  if (const uint32_t r = Open(path, O_NONBLOCK, 0)) return r;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    Close();
    return Fail(err);
  }
  return 0;
}

uint32_t OutFile::Write(const void* data, size_t n) {
  if (fd_ < 0) return Fail(EBADF);
  const size_t admitted = Admit(path_, n);
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < admitted) {
    const ssize_t w = ::write(fd_, p + done, admitted - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (w == 0) return Fail(ENOSPC);
    done += static_cast<size_t>(w);
  }
  if (admitted < n) return Fail(ENOSPC);
  return 0;
}

uint32_t OutFile::Sync() {
  if (fd_ < 0) return Fail(EBADF);
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
  return 0;
}

uint32_t OutFile::LockExclusive() {
  if (fd_ < 0) return Fail(EBADF);
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) {
    SetLastError(kErrSharingViolation);
    return kErrSharingViolation;
  }
  return Fail(errno);
}

uint32_t OutFile::Size(uint64_t* size) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return Fail(fd_ < 0 ? EBADF : errno);
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint32_t OutFile::SetMode(uint32_t mode) {
  if (fd_ < 0) return Fail(EBADF);
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) return Fail(errno);
  return 0;
}

uint32_t OutFile::Close() {
  if (fd_ < 0) return 0;
  const int r = ::close(fd_);
  fd_ = -1;
  // After close returns EINTR the descriptor is gone all the same.
  if (r != 0 && errno != EINTR) return Fail(errno);
  return 0;
}

// ---------------------------------------------------------------------------
// Whole files

PathKind ExaminePath(const std::string& path, uint32_t* mode, uint32_t* error) {
  *error = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) *error = Fail(errno);
    return PathKind::kMissing;
  }
  *mode = static_cast<uint32_t>(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

uint32_t CheckWritable(const std::string& path) {
  if (::access(path.c_str(), W_OK) == 0) return 0;
  return Fail(errno == ENOENT || errno == EROFS ? errno : EACCES);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ResolveLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

FileIdentity IdentifyFile(const std::string& path) {
  struct stat st {};
  FileIdentity id;
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

uint32_t RenameFile(const std::string& from, const std::string& to) {
  const int r = ::rename(from.c_str(), to.c_str());
  const int err = errno;
  if (r == 0) ForgetTemporary(from);
  if (r != 0) return Fail(err);
  return 0;
}

uint32_t RemoveFile(const std::string& path) {
  const int r = ::unlink(path.c_str());
  const int err = errno;
  ForgetTemporary(path);
  if (r != 0) return Fail(err);
  return 0;
}

uint32_t CreateFileBeside(const std::string& target, OutFile* file, bool privateFile) {
  static std::atomic<unsigned> counter{0};
  uint32_t mode = 0;
  uint32_t ignored = 0;
  const bool replacing = ExaminePath(target, &mode, &ignored) == PathKind::kRegular;
  // Hidden, and short enough that the longest name a target may have still
  // leaves room for the suffix.
  std::string name = NameOf(target).substr(0, 200);
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaries(folder, "." + name + ".");
  const std::string stem = folder + "/." + name + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%d-%u.tmp", static_cast<int>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    // A new file gets 0666 less the umask, as any created file; one that
    // replaces a file is created private and then given that file's mode;
    // a private file stays 0600.
    const bool keepPrivate = privateFile || replacing;
    // Listed before it exists, so that a signal right after the creation
    // still finds it (the name carries this process's id: no other living
    // process uses it).
    const std::string made = stem + suffix;
    RememberTemporary(made);
    const uint32_t r = file->CreateNew(made, keepPrivate ? 0600 : 0666);
    if (r != 0) ForgetTemporary(made);
    if (r == kErrFileExists) continue;
    if (r == kErrFileNotFound) {
      // Creating a file only meets a missing name when a folder of its path
      // is missing: that is "path not found", not "file not found".
      SetLastError(kErrPathNotFound);
      return kErrPathNotFound;
    }
    if (r != 0) return r;
    if (const uint32_t m = replacing && !privateFile ? file->SetMode(mode) : 0) {
      file->Close();
      RemoveFile(made);
      return m;
    }
    return 0;
  }
  return Fail(EEXIST);
}

void RemoveTemporaryFiles() {
  for (TempSlot& t : gTemps) {
    if (t.state.load() == kTempActive) ::unlink(t.path);
  }
}

void RemoveTemporaryFilesOnSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveAndEnd;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Simulated full disk

void SimulateDiskFull(const std::string& folder, uint64_t room) {
  DiskFull& d = Simulation();
  std::lock_guard<std::mutex> lk(d.m);
  d.on = true;
  d.folder = folder;
  while (d.folder.size() > 1 && d.folder.back() == '/') d.folder.pop_back();
  d.room = room;
  gSimulating = true;
}

void EndSimulatedDiskFull() {
  DiskFull& d = Simulation();
  std::lock_guard<std::mutex> lk(d.m);
  d.on = false;
  gSimulating = false;
}

}  // namespace plat

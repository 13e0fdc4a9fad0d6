#include "platform/File.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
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

uint32_t OutFile::OpenExisting(const std::string& path) { return Open(path, 0, 0); }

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

uint32_t RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return 0;
}

uint32_t RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Fail(errno);
  return 0;
}

uint32_t CreateFileBeside(const std::string& target, OutFile* file) {
  static std::atomic<unsigned> counter{0};
  uint32_t mode = 0;
  uint32_t ignored = 0;
  const bool replacing = ExaminePath(target, &mode, &ignored) == PathKind::kRegular;
  // Hidden, and short enough that the longest name a target may have still
  // leaves room for the suffix.
  std::string name = NameOf(target).substr(0, 200);
  const std::string stem = FolderOf(target) + "/." + name + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%d-%u.tmp", static_cast<int>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    // A new file gets 0666 less the umask, as any created file; one that
    // replaces a file is created private and then given that file's mode.
    const uint32_t r = file->CreateNew(stem + suffix, replacing ? 0600 : 0666);
    if (r == kErrFileExists) continue;
    if (r == kErrFileNotFound) {
      // Creating a file only meets a missing name when a folder of its path
      // is missing: that is "path not found", not "file not found".
      SetLastError(kErrPathNotFound);
      return kErrPathNotFound;
    }
    if (r != 0) return r;
    if (const uint32_t m = replacing ? file->SetMode(mode) : 0) {
      const std::string made = file->Path();
      file->Close();
      ::unlink(made.c_str());
      return m;
    }
    return 0;
  }
  return Fail(EEXIST);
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

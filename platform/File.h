// Files the tool writes: a file open for writing that reports each failure
// as a platform error number, the whole-file operations the writers above
// need (a fresh file beside a target, rename, remove), the temporary files a
// program must not leave behind, and a simulated full disk for tests that
// cannot mount a small file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

/// A file open for writing. Every failure returns the platform error (2, 3,
/// 5, 112 ...) and sets the thread's last error. Not thread-safe; one owner.
class OutFile {
 public:
  OutFile() = default;
  /// Closes the file if still open (a failure is then lost: call Close).
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  /// Opens path for appending, creating it with mode (less the umask) if
  /// missing; an existing file is never truncated.
  uint32_t OpenAppend(const std::string& path, uint32_t mode = 0666);
  /// Creates path, which must not exist yet (80 when it does), with mode.
  uint32_t CreateNew(const std::string& path, uint32_t mode);
  /// Opens an existing file that is no regular file (a device, a pipe) for
  /// writing as it is. Never waits: a pipe that nobody reads gives 1167.
  uint32_t OpenExisting(const std::string& path);
  /// Writes all n bytes (retrying short writes); 112 when the disk is full.
  uint32_t Write(const void* data, size_t n);
  /// Makes what was written durable (fdatasync).
  uint32_t Sync();
  /// Takes an exclusive lock that other openers of the file cannot take
  /// (32 when another holds it), as a deny-write share mode would.
  uint32_t LockExclusive();
  /// Current size of the open file.
  uint32_t Size(uint64_t* size) const;
  /// Sets the file's permission bits.
  uint32_t SetMode(uint32_t mode);
  /// Closes; 0 or the error of closing. Safe when not open.
  uint32_t Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  uint32_t Open(const std::string& path, int flags, uint32_t mode);

  int fd_ = -1;
  std::string path_;
};

/// What is at a path.
enum class PathKind { kMissing, kRegular, kDirectory, kOther };
/// The kind of path (symbolic links followed) and, for an existing one, its
/// permission bits. *error gets the platform error when the path cannot be
/// examined for another reason than being missing.
PathKind ExaminePath(const std::string& path, uint32_t* mode, uint32_t* error);
/// 0 when the calling process may write the existing file at path, else 5
/// (19 on a read-only mount).
uint32_t CheckWritable(const std::string& path);
/// True when both paths exist and name the same file (symbolic links,
/// /proc paths and hard links followed to the file itself).
bool SameFile(const std::string& a, const std::string& b);
/// The final target of path when it is a symbolic link, else path itself.
std::string ResolveLinks(const std::string& path);

/// Who the file at a path is. Taken before and after an operation, it tells
/// whether the operation (in this process or another) created or replaced
/// the file: a replaced file is another inode, a rewritten one changed its
/// status time.
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentifyFile(const std::string& path);

/// Renames from to to, replacing an existing to atomically. A temporary
/// file of CreateFileBeside is no longer one once renamed.
uint32_t RenameFile(const std::string& from, const std::string& to);
/// Removes the file; 2 when it does not exist.
uint32_t RemoveFile(const std::string& path);

/// Creates a new, empty file with a name of its own in the folder of target
/// (hidden, derived from target's name) and opens it in *file. The mode is
/// that of an existing target, else 0666 less the umask; a private file
/// (one that may hold secrets) gets 0600 whatever the target had. A missing
/// folder gives 3.
/// The file is a temporary file of this process until RenameFile or
/// RemoveFile takes it: RemoveTemporaryFiles removes it, and a later
/// CreateFileBeside for the same target, in any process, removes it once
/// this process is gone.
uint32_t CreateFileBeside(const std::string& target, OutFile* file, bool privateFile = false);

/// Removes every temporary file of this process (see CreateFileBeside).
/// Async-signal-safe; also run when the process exits.
void RemoveTemporaryFiles();
/// Makes SIGINT, SIGTERM and SIGHUP, where they still end the process by
/// default, remove the temporary files first; the process then ends on the
/// signal as before.
void RemoveTemporaryFilesOnSignals();

/// For tests: from now on, writes through OutFile to files inside folder
/// fail with 112 ("There is not enough space on the disk.") once room more
/// bytes have been written there, as on a full disk. Thread-safe.
void SimulateDiskFull(const std::string& folder, uint64_t room);
/// Ends the simulation: the disk has room again.
void EndSimulatedDiskFull();

}  // namespace plat

/*
 * Turns errno values into the Windows-style error numbers the tool reports, keeps a last error per
 * thread, and gives each known number its platform text. ErrorFromErrno searches kErrnoMap; a
 * value not listed is passed to an optional reporter hook, called under a mutex, and becomes
 * kErrGenFailure. SetLastErrorFromErrno runs that lookup on the current errno and stores the
 * result as the thread's last error. ErrorText returns the matching kErrorTexts line, or "Unknown
 * error N." for a number the table lacks.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {

// Being thread_local, each thread reads back only what its own calls stored.
thread_local uint32_t tLastError = 0;
// Set while this thread is inside the reporter: if the reporter meets another unmapped errno and
// calls ErrorFromErrno again, the nested call skips the hook rather than locking gReporterMutex a
// second time on the same thread.
thread_local bool tReporting = false;

// One lock covers the hook and its context, so a call never pairs one reporter with another's
// context.
std::mutex gReporterMutex;
UnmappedErrnoReporter gReporter = nullptr;
void* gReporterContext = nullptr;

// One row: an errno value and the number reported for it. Several errno values may share a number,
// as ESRCH and EBADF both do.
struct ErrnoMap {
  int err;
  uint32_t code;
};

// errno values the tool meets on files, devices, sockets and threads, each
// mapped to the number a Windows build would have reported for the same fault.
constexpr ErrnoMap kErrnoMap[] = {
    {0, kErrSuccess},
    {EPERM, kErrAccessDenied},
    {ENOENT, kErrFileNotFound},
    {ESRCH, kErrInvalidHandle},
    {EINTR, kErrOperationAborted},
    {EIO, kErrIoDevice},
    {ENXIO, kErrDeviceNotConnected},
    {E2BIG, kErrInvalidParameter},
    {EBADF, kErrInvalidHandle},
    {EAGAIN, kErrNoSystemResources},
    {ENOMEM, kErrOutOfMemory},
    {EACCES, kErrAccessDenied},
    {EFAULT, kErrInvalidParameter},
    {EBUSY, kErrBusy},
    {EEXIST, kErrFileExists},
    {EXDEV, kErrNotSameDevice},
    {ENODEV, kErrBadUnit},
    // A part of the path that should be a folder is a file.
    {ENOTDIR, kErrDirectory},
    // Opening a directory as a file is refused with "Access is denied." on
    // the platform the tool's messages were written for.
    {EISDIR, kErrAccessDenied},
    {EINVAL, kErrInvalidParameter},
    {ENFILE, kErrTooManyOpenFiles},
    {EMFILE, kErrTooManyOpenFiles},
    {ENOTTY, kErrInvalidFunction},
    {ETXTBSY, kErrSharingViolation},
    {EFBIG, kErrDiskFull},
    {ENOSPC, kErrDiskFull},
    {ESPIPE, kErrInvalidParameter},
    // Writing to a read-only mount is what a write-protected medium is.
    {EROFS, kErrWriteProtect},
    {EPIPE, kErrBrokenPipe},
    {ENAMETOOLONG, kErrFilenameTooLong},
    {ENOSYS, kErrNotSupported},
    {ENOTEMPTY, kErrDirNotEmpty},
    {ELOOP, kErrCantResolveFilename},
    {ENOBUFS, kErrNoSystemResources},
    {EOPNOTSUPP, kErrNotSupported},
    {ECONNRESET, kErrBrokenPipe},
    {ECONNABORTED, kErrBrokenPipe},
    {ENOTCONN, kErrPipeNotConnected},
    {ECONNREFUSED, kErrConnectionRefused},
    {ETIMEDOUT, kErrTimeout},
    {ECANCELED, kErrOperationAborted},
    {EDQUOT, kErrDiskFull},
    {EINPROGRESS, kErrIoPending},
};

// One row: an error number and its description.
struct ErrorTextEntry {
  uint32_t code;
  const char* text;
};

// The platform's own descriptions of the numbers the tool uses, word for word.
constexpr ErrorTextEntry kErrorTexts[] = {
    {kErrSuccess, "The operation completed successfully."},
    {kErrInvalidFunction, "Incorrect function."},
    {kErrFileNotFound, "The system cannot find the file specified."},
    {kErrPathNotFound, "The system cannot find the path specified."},
    {kErrTooManyOpenFiles, "The system cannot open the file."},
    {kErrAccessDenied, "Access is denied."},
    {kErrInvalidHandle, "The handle is invalid."},
    {kErrNotEnoughMemory, "Not enough storage is available to process this command."},
    {kErrOutOfMemory, "Not enough storage is available to complete this operation."},
    {kErrNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrWriteProtect, "The media is write protected."},
    {kErrBadUnit, "The system cannot find the device specified."},
    {kErrNotReady, "The device is not ready."},
    {kErrWriteFault, "The system cannot write to the specified device."},
    {kErrReadFault, "The system cannot read from the specified device."},
    {kErrGenFailure, "A device attached to the system is not functioning."},
    {kErrSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrHandleEof, "Reached the end of the file."},
    {kErrNotSupported, "The request is not supported."},
    {kErrFileExists, "The file exists."},
    {kErrInvalidParameter, "The parameter is incorrect."},
    {kErrBrokenPipe, "The pipe has been ended."},
    {kErrDiskFull, "There is not enough space on the disk."},
    {kErrSemTimeout, "The semaphore timeout period has expired."},
    {kErrInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrDirNotEmpty, "The directory is not empty."},
    {kErrBusy, "The requested resource is in use."},
    {kErrAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrFilenameTooLong, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrBadPipe, "The pipe state is invalid."},
    {kErrPipeBusy, "All pipe instances are busy."},
    {kErrNoData, "The pipe is being closed."},
    {kErrPipeNotConnected, "No process is on the other end of the pipe."},
    {kErrMoreData, "More data is available."},
    {kErrDirectory, "The directory name is invalid."},
    {kErrPipeConnected, "There is a process on other end of the pipe."},
    {kErrOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {kErrIoIncomplete, "Overlapped I/O event is not in a signaled state."},
    {kErrIoPending, "Overlapped I/O operation is in progress."},
    {kErrIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrDeviceNotConnected, "The device is not connected."},
    {kErrNotRegularFile, "The file cannot be accessed by the system: it is not a regular file."},
    {kErrCantResolveFilename, "The name of the file cannot be resolved by the system."},
    {kErrConnectionRefused, "The remote computer refused the network connection."},
    {kErrNoSystemResources,
     "Insufficient system resources exist to complete the requested service."},
    {kErrTimeout, "This operation returned because the timeout period expired."},
};

}  // namespace

// A linear search where the first matching row wins: ENOENT gives kErrFileNotFound, and 0 gives
// kErrSuccess. A value in no row reaches the reporter, if one is set, and is then returned as
// kErrGenFailure.
uint32_t ErrorFromErrno(int err) {
  for (const ErrnoMap& m : kErrnoMap) {
    if (m.err == err) return m.code;
  }
  // A nested call from inside the reporter skips the hook but still returns kErrGenFailure.
  if (!tReporting) {
    tReporting = true;
    // The reporter runs with the lock held, so a SetUnmappedErrnoReporter on another thread waits
    // until the call has ended.
    std::lock_guard<std::mutex> lock(gReporterMutex);
    // With no reporter set, unmapped values are turned into kErrGenFailure without any notice.
    if (gReporter) gReporter(gReporterContext, err);
    tReporting = false;
  }
  return kErrGenFailure;
}

// Swaps in a new hook and returns the old one; previousContext may be null when the caller has no
// use for the old context. Because the swap takes the same lock the call holds, no call of the old
// reporter is still running once this returns.
UnmappedErrnoReporter SetUnmappedErrnoReporter(UnmappedErrnoReporter reporter, void* context,
                                               void** previousContext) {
  std::lock_guard<std::mutex> lock(gReporterMutex);
  UnmappedErrnoReporter previous = gReporter;
  if (previousContext) *previousContext = gReporterContext;
  gReporter = reporter;
  gReporterContext = context;
  return previous;
}

// Returns only what this thread stored last, 0 before any store.
uint32_t GetLastError() { return tLastError; }

void SetLastError(uint32_t code) { tLastError = code; }

// errno is read and mapped first, so anything the reporter does to errno cannot change the code
// stored; the code is returned as well, for a caller that both records and passes it on.
uint32_t SetLastErrorFromErrno() {
  uint32_t code = ErrorFromErrno(errno);
  tLastError = code;
  return code;
}

// Null rather than a fallback text, so a caller can tell whether the number has a description of
// its own.
const char* KnownErrorText(uint32_t code) {
  for (const ErrorTextEntry& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

// A number with no row, such as 9999, gives "Unknown error 9999."; the 64-byte buffer holds even
// the largest 32-bit value written this way.
std::string ErrorText(uint32_t code) {
  if (const char* known = KnownErrorText(code)) return known;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Unknown error %u.", code);
  return buf;
}

}  // namespace plat

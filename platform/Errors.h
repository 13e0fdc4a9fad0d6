// Platform error numbers. The tool keeps the numbering its result codes and
// rules were written for (2 file not found, 5 access denied, 109 broken pipe,
// 1460 time-out ...); errno values are mapped onto it here and nowhere else.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

constexpr uint32_t kErrSuccess = 0;
constexpr uint32_t kErrInvalidFunction = 1;
constexpr uint32_t kErrFileNotFound = 2;
constexpr uint32_t kErrPathNotFound = 3;
constexpr uint32_t kErrTooManyOpenFiles = 4;
constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrInvalidHandle = 6;
constexpr uint32_t kErrNotEnoughMemory = 8;
constexpr uint32_t kErrOutOfMemory = 14;
constexpr uint32_t kErrNotSameDevice = 17;
constexpr uint32_t kErrWriteProtect = 19;
constexpr uint32_t kErrBadUnit = 20;
constexpr uint32_t kErrNotReady = 21;
constexpr uint32_t kErrWriteFault = 29;
constexpr uint32_t kErrReadFault = 30;
constexpr uint32_t kErrGenFailure = 31;
constexpr uint32_t kErrSharingViolation = 32;
constexpr uint32_t kErrHandleEof = 38;
constexpr uint32_t kErrNotSupported = 50;
constexpr uint32_t kErrFileExists = 80;
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBrokenPipe = 109;
constexpr uint32_t kErrDiskFull = 112;
constexpr uint32_t kErrSemTimeout = 121;
constexpr uint32_t kErrInvalidName = 123;
constexpr uint32_t kErrDirNotEmpty = 145;
constexpr uint32_t kErrBusy = 170;
constexpr uint32_t kErrAlreadyExists = 183;
constexpr uint32_t kErrFilenameTooLong = 206;
constexpr uint32_t kErrBadPipe = 230;
constexpr uint32_t kErrPipeBusy = 231;
constexpr uint32_t kErrNoData = 232;
constexpr uint32_t kErrPipeNotConnected = 233;
constexpr uint32_t kErrMoreData = 234;
constexpr uint32_t kErrDirectory = 267;
constexpr uint32_t kErrPipeConnected = 535;
constexpr uint32_t kErrOperationAborted = 995;
constexpr uint32_t kErrIoIncomplete = 996;
constexpr uint32_t kErrIoPending = 997;
constexpr uint32_t kErrIoDevice = 1117;
constexpr uint32_t kErrDeviceNotConnected = 1167;
constexpr uint32_t kErrConnectionRefused = 1225;
constexpr uint32_t kErrNoSystemResources = 1450;
constexpr uint32_t kErrTimeout = 1460;
/// A device, a pipe or a socket where a file was to be read or written.
constexpr uint32_t kErrNotRegularFile = 1920;
constexpr uint32_t kErrCantResolveFilename = 1921;

/// Maps an errno value to the tool's error numbering (ENOENT 2, ENOTDIR 267,
/// EMFILE/ENFILE 4, EACCES/EPERM/EISDIR 5, EBADF 6, ENOMEM 14, EROFS 19,
/// EEXIST 80, EINVAL 87, EPIPE/ECONNRESET 109, ENOSPC 112, EBUSY 170,
/// ENAMETOOLONG 206, ENOTCONN 233, EIO 1117, ENXIO 1167, EAGAIN 1450,
/// ETIMEDOUT 1460 ...). Unknown values map to kErrGenFailure and are passed
/// to the unmapped-errno reporter, if one is set. Thread-safe.
uint32_t ErrorFromErrno(int err);

/// Receives every errno that ErrorFromErrno could not map (its raw value; the
/// caller's strerror text is strerror(err)), so that the detail the mapped
/// number loses reaches a trace. Called on the thread that mapped the
/// error; must not call ErrorFromErrno itself (a nested call is not passed on).
using UnmappedErrnoReporter = void (*)(void* context, int err);
/// Sets the reporter (nullptr: none) and returns the previous one with its
/// context in *previousContext. The reporter is called under a lock that
/// SetUnmappedErrnoReporter also takes, so once it returns the old reporter
/// is no longer running. Thread-safe.
UnmappedErrnoReporter SetUnmappedErrnoReporter(UnmappedErrnoReporter reporter, void* context,
                                               void** previousContext);

/// The calling thread's last platform error (set by the platform layer on
/// every failure, as GetLastError does). Thread-local.
uint32_t GetLastError();
void SetLastError(uint32_t code);
/// SetLastError(ErrorFromErrno(errno)) and returns the mapped code.
uint32_t SetLastErrorFromErrno();

/// A faithful one-line description of a platform error number, without a line
/// end ("The system cannot find the file specified." for 2, "The operation
/// completed successfully." for 0). Unknown numbers get a generic text that
/// contains the number. Thread-safe.
std::string ErrorText(uint32_t code);

/// The same text for the numbers listed above, as a static string; nullptr
/// for numbers without a known text. Never allocates (for the out-of-memory
/// trace path). Thread-safe.
const char* KnownErrorText(uint32_t code);

}  // namespace plat

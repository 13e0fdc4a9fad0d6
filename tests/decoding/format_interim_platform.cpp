// Interim: the platform layer's errno mapping is being written on another
// branch. This file goes away when it lands in main.
#include <cerrno>

#include "platform/Errors.h"

namespace plat {
uint32_t ErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrSuccess;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES: case EPERM: case EROFS: return kErrAccessDenied;
    case ENOMEM: return kErrOutOfMemory;
    case ENOSPC: return kErrDiskFull;
    case EISDIR: return kErrAccessDenied;
    default: return kErrGenFailure;
  }
}
}  // namespace plat

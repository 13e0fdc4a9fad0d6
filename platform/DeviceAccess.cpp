#include "platform/DeviceAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plat {

DeviceAccess GetDeviceAccess(const std::string& path) {
  DeviceAccess a;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A folder on the way that this user may not search hides the device.
    a.exists = errno == EACCES;
    return a;
  }
  a.exists = true;
  // The effective ids decide what open() may do, as they do for the tool.
  a.permitted = ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
  a.group = std::to_string(st.st_gid);
  const long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  // A group with many members needs a larger buffer than the hint says.
  for (int tries = 0; tries < 8; ++tries) {
    struct group entry {};
    struct group* found = nullptr;
    const int err = ::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found);
    if (err == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err == 0 && found != nullptr && found->gr_name != nullptr) a.group = found->gr_name;
    break;
  }
  return a;
}

}  // namespace plat

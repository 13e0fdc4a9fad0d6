// What keeps a user from a device file: whether it exists, whether this
// process may open it for reading and writing, and the group that owns it
// (the group a user joins to be let in, usually "dialout" for serial lines).
#pragma once

#include <string>

namespace plat {

struct DeviceAccess {
  bool exists = false;     ///< the path names something (a link is followed), or a folder
                           ///< on the way is closed to this user
  bool permitted = false;  ///< this process's user may open it for reading and writing
  std::string group;       ///< name of the owning group, its number when it has no name;
                           ///< empty when a folder on the way is closed
};

/// Looks at the device path without opening it. Thread-safe.
DeviceAccess GetDeviceAccess(const std::string& path);

}  // namespace plat

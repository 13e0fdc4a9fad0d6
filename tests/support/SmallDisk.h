// A folder on a disk that tests can fill up: a small tmpfs mounted on a
// scratch folder where the test may mount one, else the platform layer's
// simulated full disk on that folder. Fill takes the free space away (all of
// it, or all but some room), Free gives it back.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/File.h"

namespace support {

class SmallDisk {
 public:
  enum Kind {
    kBest,       ///< a tmpfs where it can be mounted, else the simulation
    kTmpfs,      ///< a tmpfs only (Ready() is false where none can be mounted)
    kSimulated,  ///< the platform layer's simulated full disk
  };

  explicit SmallDisk(Kind kind = kBest) : dir_("pelix-disk") {
    if (dir_.Path().empty()) return;
    if (kind != kSimulated && ::geteuid() == 0) {
      mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "size=2m,mode=0700") == 0;
    }
    ready_ = mounted_ || kind != kTmpfs;
  }
  ~SmallDisk() {
    Free();
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  /// The folder can be used (a tmpfs was asked for and mounted, or no tmpfs
  /// was insisted on).
  bool Ready() const { return ready_; }
  bool Mounted() const { return mounted_; }
  const char* KindName() const { return mounted_ ? "tmpfs" : "simulated"; }
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  /// Leaves about room bytes free on the disk: 0 lets no write through; on a
  /// tmpfs the room is counted in whole pages.
  void Fill(uint64_t room = 0) {
    Free();
    if (!mounted_) {
      plat::SimulateDiskFull(Path(), room);
      simulating_ = true;
      return;
    }
    filler_ = File(".filler");
    const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::vector<char> chunk(64 * 1024, 'f');
    off_t size = 0;
    for (;;) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      size += n;
    }
    if (room > 0) {
      [[maybe_unused]] const int r = ::ftruncate(fd, size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0);
    }
    ::close(fd);
  }
  /// Gives the disk its free space back.
  void Free() {
    if (simulating_) plat::EndSimulatedDiskFull();
    simulating_ = false;
    if (!filler_.empty()) ::unlink(filler_.c_str());
    filler_.clear();
  }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
  bool ready_ = false;
  bool simulating_ = false;
  std::string filler_;
};

}  // namespace support

// A private scratch folder for a test (mode 0700 under the temporary
// folder), removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace support {

class ScratchDir {
 public:
  explicit ScratchDir(const char* prefix = "pelix-test") {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (const char* d = mkdtemp(tmpl.data())) path_ = d;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // A test may have taken the write permission away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  /// The folder; empty when it could not be made.
  const std::string& Path() const { return path_; }
  /// A path inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace support

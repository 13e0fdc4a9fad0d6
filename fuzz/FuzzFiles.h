// Files for the harnesses whose readers take paths: one scratch folder per
// harness run, and whole-file writes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzfiles {

/// A folder made once per process under $TMPDIR (or /tmp), named after the
/// harness, and removed with its files when the process exits normally.
inline const std::string& Folder(const char* harness) {
  struct Scratch {
    explicit Scratch(const char* name) {
      const char* base = std::getenv("TMPDIR");
      std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/fuzz-" + name + "-XXXXXX";
      const char* d = mkdtemp(tmpl.data());
      made = d != nullptr;
      path = made ? d : "/tmp";
    }
    ~Scratch() {
      std::error_code ec;
      if (made) std::filesystem::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path;
    bool made = false;
  };
  static const Scratch dir(harness);
  return dir.path;
}

/// Writes size bytes as the whole file; false when it cannot be written.
inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

}  // namespace fuzzfiles

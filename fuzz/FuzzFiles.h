// Files for the harnesses whose readers take paths: one scratch folder per
// harness run, and whole-file writes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace fuzzfiles {

/// A folder made once per process under /tmp, named after the harness.
inline const std::string& Folder(const char* harness) {
  static const std::string dir = [harness] {
    std::string tmpl = std::string("/tmp/fuzz-") + harness + "-XXXXXX";
    const char* d = mkdtemp(tmpl.data());
    return std::string(d ? d : "/tmp");
  }();
  return dir;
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

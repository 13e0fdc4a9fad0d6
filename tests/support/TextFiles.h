// Whole files read and written as bytes in a std::string, for tests that
// check what a writer left on disk.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace support {

/// The whole file; "" when it cannot be read.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Replaces the file with content.
inline void WriteText(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace support

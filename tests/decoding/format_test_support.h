// Helpers for the formatter tests: a scratch folder with real files, a
// request run in-process, and byte-exact reads of what was written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TextFiles.h"
#include "decoding/TovFormatLog.h"
#include "framework/TovBytes.h"

namespace fmt_test {

/// The fixed time every test prints in title lines.
inline std::tm FixedTime() {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 15;
  tm.tm_min = 4;
  return tm;
}
inline constexpr const char* kTime = "01/02/26 03:04 PM";

/// The title block of a text formatter, as written (CR LF).
inline std::string Title(const char* title) { return std::string(title) + kTime + "\r\n;\r\n"; }

/// "\n" -> "\r\n", to write expected text readably.
inline std::string Crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ScratchDir : public support::ScratchDir {
 public:
  ScratchDir() : support::ScratchDir("pelix-format-test") {}
  std::string Write(const std::string& name, const std::string& text) const {
    support::WriteText(File(name), text);
    return File(name);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    support::WriteBytes(File(name), bytes);
    return File(name);
  }
};

inline std::string ReadFile(const std::string& path) { return support::ReadText(path); }

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

/// Runs one request in-process with the fixed time; returns the result code.
inline TovResult RunFormat(const TovFormatRequest& req, std::vector<std::string>* produced = nullptr,
                     const TovFormatProgress& progress = {}, std::vector<uint8_t>* result = nullptr) {
  CTovFormatLog log(req);
  log.SetTime(FixedTime());
  const TovResult r = log.Run(progress);
  if (produced) *produced = log.ProducedNames();
  if (result) *result = log.BuildResult(r);
  return r;
}

/// The shipped definition files.
inline std::string DefsDir() { return std::string(PELIX_SOURCE_DIR) + "/share/defs"; }

}  // namespace fmt_test

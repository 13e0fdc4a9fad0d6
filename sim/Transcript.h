// The transcript of a session: one line per packet or stray bytes, in both
// directions, with the time since the simulator started. Lines look like
//
//   12.345678 T>L PKT 02 22 10 00 31 05 ... 7C ; msg 0x1E2 to 31/05
//   12.346001 L>T PKT 02 02 FF 00 02 ; primitive 0x00
//
// Fields: seconds, direction (T>L tool to library, L>T library to tool), kind
// (PKT a packet, BAD a frame with a wrong BCC, JUNK bytes outside packets,
// DROP a packet the fault injector swallowed), the bytes in hex, and after
// " ; " a note for people. Lines starting with '#' are comments.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "sim/SimBytes.h"

namespace q470sim {

/// Writes the transcript file. Thread-safe; owned by the server.
class Transcript {
 public:
  enum class Dir { kToLibrary, kToTool };
  Transcript() = default;
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  /// Creates (truncates) the file; false with errno set when that fails.
  bool Open(const std::string& path);
  bool IsOpen() const { return f_ != nullptr; }
  /// Records one line; kind is "PKT", "BAD", "JUNK" or "DROP".
  void Record(Dir dir, const char* kind, const Bytes& wire, const std::string& note);
  /// Records a comment line (connection changes, resets).
  void Comment(const std::string& text);

 private:
  std::mutex mu_;
  std::FILE* f_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace q470sim

// Fuzzes the "system.h" reader (with an "eventlog.h" beside it) and the
// lookups the formatters make on what it read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoding/TovDefinitions.h"

namespace {
std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-def-system-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first half is system.h, the second eventlog.h.
  const size_t half = size / 2;
  WriteFile(Folder() + "/system.h", data, half);
  WriteFile(Folder() + "/eventlog.h", data + half, size - half);
  CTovSystemDefinitions defs;
  ReadSystemDefinitions(Folder() + "/system.h", defs);
  for (int v = 0; v < 256; ++v) {
    defs.FindNode(static_cast<uint8_t>(v));
    defs.FindTask(static_cast<uint8_t>(v));
    defs.FindEvent(static_cast<uint8_t>(v), static_cast<uint8_t>(v));
  }
  if (defs.eventTypeWidth > 255 || defs.nodeWidth < 7) std::abort();
  for (const auto& e : defs.events)
    if (e.typeName.size() > tov::kDefNameMax || e.subtypeName.size() > tov::kDefNameMax) std::abort();
  return 0;
}

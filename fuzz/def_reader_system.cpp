// Fuzzes the "system.h" reader (with an "eventlog.h" beside it) and the
// lookups the formatters make on what it read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "decoding/TovDefinitions.h"

namespace {
const std::string& Folder() { return fuzzfiles::Folder("def-system"); }
using fuzzfiles::WriteFile;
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

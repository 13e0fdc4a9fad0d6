// Fuzzes the structure-header reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoding/TovDefinitions.h"

namespace {
std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-def-structure-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen((Folder() + "/msg.h").c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  CTovStructureDefinitions defs;
  ReadStructureDefinitions(Folder() + "/system.h", "msg.h", defs);
  for (const auto& d : defs.defines)
    if (d.value > 100) std::abort();
  return 0;
}

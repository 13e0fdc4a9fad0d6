// Fuzzes the structure-header reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "decoding/TovDefinitions.h"

namespace {
// Each fuzzer works in a folder of its own.
const std::string& Folder() { return fuzzfiles::Folder("def-structure"); }
using fuzzfiles::WriteFile;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFile(Folder() + "/msg.h", data, size)) return 0;
  CTovStructureDefinitions defs;
  // Just msg.h is written; the reader is given the system.h path and the header's name.
  ReadStructureDefinitions(Folder() + "/system.h", "msg.h", defs);
  // Any kept define above 100 aborts the run.
  for (const auto& d : defs.defines)
    if (d.value > 100) std::abort();
  return 0;
}

// Fuzzes the HEC/HECQ reader and the audit ("structure.h") reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "decoding/TovDefinitions.h"

namespace {
const std::string& Folder() { return fuzzfiles::Folder("def-hec"); }
using fuzzfiles::WriteFile;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The same bytes are written under both names; if either write fails, the input is skipped.
  for (const char* name : {"/hecq.h", "/structure.h"}) {
    if (!WriteFile(Folder() + name, data, size)) return 0;
  }
  CTovHecHecqDefinitions hec;
  ReadHecHecqDefinitions(Folder() + "/hecq.h", hec);
  for (const auto& e : hec.entries)
    if (e.name.size() > tov::kDefNameMax || e.description.size() > tov::kDefNameMax) std::abort();
  CTovAuditDefinitions audit;
  ReadAuditDefinitions(Folder() + "/system.h", audit);
  for (const auto& e : audit.interfaces)
    if (e.value > 100) std::abort();
  return 0;
}

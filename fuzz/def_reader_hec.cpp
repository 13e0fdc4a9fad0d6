// Fuzzes the HEC/HECQ reader and the audit ("structure.h") reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoding/TovDefinitions.h"

namespace {
std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-def-hec-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"/hecq.h", "/structure.h"}) {
    FILE* f = std::fopen((Folder() + name).c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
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

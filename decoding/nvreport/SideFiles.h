// The side files of the NVRAM report: the large tables of the image, each
// written as comma-separated text next to the input file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/TovNvramReport.h"
#include "decoding/nvreport/Image.h"

namespace nvreport::detail {

struct SideContext {
  const Img& img;
  std::string code;
  uint32_t entries;                       // cartridge-usage and security-table entries
  const std::vector<AuditName>* components;
  const std::vector<AuditName>* interfaces;
};

struct SideFile {
  const char* suffix;
  void (*write)(std::string&, const SideContext&);
  uint32_t minImage;  // 0: always written
  uint32_t progress;  // image offset reported after it
};

/// The side files in writing order for an image of the given code level.
std::array<SideFile, 11> SideFiles(const std::string& code);

/// Writes the library audit log; it is the side file that needs the audit
/// names.
void LibAuditLog(std::string& o, const SideContext& c);

}  // namespace nvreport::detail

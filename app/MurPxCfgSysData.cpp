/*
 * Lookups and naming over the library configuration: frame records by letter or index, firmware
 * levels compared bytewise and matched to a reference for the advisory, and node ids turned into
 * card names and shuttle numbers.
 */
#include "app/MurPxCfgSysData.h"

#include <cstdio>
#include <cstring>

SFrameInfo* CMurPxCfgSysData::Frame(char letter) {
  // Lower case folds to upper first, so 'c' and 'C' both give index 2; anything outside 'A'..'P',
  // such as 'Q' or '@', gives nullptr.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const int i = letter - 'A';
  if (i < 0 || i >= kMaxFrames) return nullptr;
  return &frames[static_cast<size_t>(i)];
}

SFrameInfo* CMurPxCfgSysData::FrameAt(int index) {
  if (index < 0 || index >= kMaxFrames) return nullptr;
  return &frames[static_cast<size_t>(index)];
}

void CMurPxCfgSysData::ClearCounts() {
  numDriveFrames = numDrives = numSTEs = numIEEs = numMTEs = numLogLibs = 0;
  numInstalledDTEs = numInstalledCPs = 0;
  extraDeviceByte = 0;
}

int CompareLevel(const std::string& a, const char* b) {
  // strcmp compares as unsigned char, which is the ranking the gates rely on;
  // the level text ends at its first zero byte as the library sent it.
  return std::strcmp(a.c_str(), b);
}

std::string NodeName(uint8_t node, NodeNameRule rule) {
  char buf[16];
  const int low = node & 0x0F;
  if (rule == NodeNameRule::File) {
    // The uint8_t subtraction wraps, so only ids 0x10..0x5F pass; id 5 becomes 245 and is "NA".
    // For 0x53 the high nibble 5 gives MCP of 3 + 16, "MCP19".
    if (static_cast<uint8_t>(node - 16) >= 80) return "NA";
    switch (node >> 4) {
      case 1: std::snprintf(buf, sizeof buf, "MDA%d", low); break;
      case 2: std::snprintf(buf, sizeof buf, "OPC%d", low); break;
      case 3: std::snprintf(buf, sizeof buf, "ACC%d", low); break;
      case 4: std::snprintf(buf, sizeof buf, "MCP%d", low); break;
      default: std::snprintf(buf, sizeof buf, "MCP%d", low + 16); break;  // 0x5n
    }
    return buf;
  }
  // Tree names number from each block's base: 0x13 is XYC03, 0x22 SMC02, 0x50 MCC16; the bases
  // 0x10, 0x20, 0x30 and 0x40 themselves fall through to "NA".
  if (node >= 0x11 && node <= 0x1F) {
    std::snprintf(buf, sizeof buf, "XYC%02d", node - 0x10);
  } else if (node == 0x21) {
    std::snprintf(buf, sizeof buf, "OPC%02d", 1);
  } else if (node >= 0x22 && node <= 0x2F) {
    std::snprintf(buf, sizeof buf, "SMC%02d", node - 0x20);
  } else if (node >= 0x31 && node <= 0x3F) {
    std::snprintf(buf, sizeof buf, "ACC%02d", node - 0x30);
  } else if (node >= 0x41 && node <= 0x5F) {
    std::snprintf(buf, sizeof buf, "MCC%02d", node - 0x40);
  } else if (node == kStatsNode) {
    return "Stats";
  } else {
    return "NA";
  }
  return buf;
}

bool IsShuttleCarNode(uint8_t node) { return (node >= 0x22 && node <= 0x2F) || node == kShuttleCar16; }

// Example: car node 0x22 (34) is frame 2 and car number 1; 0x60 is frame 16 and car 16.
int ShuttleFrameNumber(uint8_t carNode) { return carNode == kShuttleCar16 ? 16 : carNode - 32; }

uint8_t ShuttleCarNumber(uint8_t carNode) {
  return carNode == kShuttleCar16 ? 16 : static_cast<uint8_t>(carNode - 33);
}

const char* ReferenceLevelFor(const std::string& level) {
  const char first = level.empty() ? '\0' : level[0];
  const char second = level.size() > 1 ? level[1] : '\0';
  switch (first) {
    case '8': return "8930";
    case '9': return "9710";
    // Only two characters choose: "A0.." maps to A030, any other A level to A450; an empty or
    // unknown level also maps to A450.
    case 'A': return second == '0' ? "A030" : "A450";
    case 'B':
    case 'b': return second == '1' ? "B180" : "B480";
    default: return "A450";
  }
}

FirmwareAdvisory AdviseOnFirmware(const std::string& level) {
  const char* reference = ReferenceLevelFor(level);
  FirmwareAdvisory a;
  char buf[512];
  // A level equal to or below the reference only informs: against "9710", "9500" informs and
  // "9800" warns.
  if (CompareLevel(level, reference) <= 0) {
    std::snprintf(buf, sizeof buf,
                  "This version of Pelix is acceptable for the %s level of library firmware.",
                  level.c_str());
  } else {
    a.warning = true;
    std::snprintf(buf, sizeof buf,
                  "This version of Pelix was released with library firmware level %s. "
                  "Please go to the QVS website and check if a more recent version of Pelix is "
                  "available.",
                  reference);
  }
  a.text = buf;
  return a;
}

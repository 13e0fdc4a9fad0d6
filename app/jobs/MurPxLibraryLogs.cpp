/*
 * Describes the library's log types, decides which of them each node offers, names their files and
 * builds the choice lists for fetching. Each node number maps to a kind, and each kind has a fixed
 * type list. A prefix of that list is offered, its length depending on the level and on
 * enhancement. LibraryLogTree turns the active nodes into tree entries with the statistics node
 * last, AllLibraryLogs flattens that tree into choices, and LogsForHecCodes builds choices from a
 * 13-entry code array instead.
 */
#include "app/jobs/MurPxLibraryLogs.h"

#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxLevels.h"

namespace {

using K = LogSizeKind;

/// The types each kind offers, longest list first; the offered count cuts it.
const std::vector<uint8_t>& TypesOf(LogNodeKind kind) {
  static const std::vector<uint8_t> xyc = {2, 10};
  static const std::vector<uint8_t> opc = {2, 3, 10};
  static const std::vector<uint8_t> smc = {2, 3};
  static const std::vector<uint8_t> acc = {2, 1, 3, 9, 10, 21, 4, 25, 32, 36, 43};
  static const std::vector<uint8_t> mcc = {2, 21, 10};
  static const std::vector<uint8_t> stats = {13, 14, 12, 15, 16};
  static const std::vector<uint8_t> none;
  switch (kind) {
    case LogNodeKind::Xyc: return xyc;
    case LogNodeKind::Opc: return opc;
    case LogNodeKind::Smc: return smc;
    case LogNodeKind::Acc: return acc;
    case LogNodeKind::Mcc: return mcc;
    case LogNodeKind::Stats: return stats;
    case LogNodeKind::None: break;
  }
  return none;
}

// How many entries of TypesOf's list are offered. For example, an Acc node on a level at or above
// kAccLogTypesLong offers all 11 when enhanced and 10 (dropping 43) when not. Below that level it
// offers 8 ({2, 1, 3, 9, 10, 21, 4, 25}) or 7.
size_t OfferedCount(LogNodeKind kind, const std::string& level, bool enhanced) {
  switch (kind) {
    case LogNodeKind::Xyc: return enhanced ? 2 : 1;
    case LogNodeKind::Opc: return enhanced ? 3 : 2;
    case LogNodeKind::Smc: return 2;
    case LogNodeKind::Acc: {
      const size_t n = CompareLevel(level, level::kAccLogTypesLong) >= 0 ? 11 : 8;
      return enhanced ? n : n - 1;
    }
    case LogNodeKind::Mcc: return enhanced ? 3 : 2;
    case LogNodeKind::Stats: return 5;
    case LogNodeKind::None: break;
  }
  return 0;
}

void AddOnce(std::vector<uint8_t>& types, uint8_t type) {
  // Type 0 and types already present are skipped, so repeated or empty codes add nothing.
  if (type != 0 && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
}

}  // namespace

const std::vector<LibraryLogType>& LibraryLogTypes() {
  static const std::vector<LibraryLogType> types = {
      {1, "Error Log", "Error Log", "Errorlog", true, ".bin", K::Error},
      {2, "Event Log", "Event Log", "Eventlog", true, ".bin", K::Event},
      {3, "NVRAM EventLog", "NVRAM Event Log", "NVRAMEventlog", true, ".bin", K::NvramEvent},
      {4, "Servo Log", "Servo Log", "Servolog", true, ".bin", K::Servo},
      {9, "NVRAM Dump", "NVRAM Dump", "NVRAMDump", true, ".bin", K::NvramDump},
      {10, "Fatal Exception", "Fatal Exception Log", "FatalExceptionlog", true, ".bin", K::Fatal},
      {12, "Port Stats", "Fibre Port Statistics", "Fibre Port Statistics", false, ".csv", K::Fatal},
      {13, "Cartridge Stats", "Mount History", "Mount History", false, ".csv", K::Fatal},
      {14, "Drive Stats", "Drive Statistics", "Drive Statistics", false, ".csv", K::Fatal},
      {15, "ZANO Data", "ZANO Data", "ZANO Data", false, ".txt", K::Fatal},
      {16, "SMF 94", "Library Performance", "Library Performance", false, ".csv", K::Fatal},
      {21, "ES Data", "ES Descriptors Log", "ESDescriptors", true, ".bin", K::EsDescriptors},
      {25, "Event ES", "Event ES", "Event ES", true, ".bin", K::Event},
      {32, "Event VIO ", "Event VIO", "Event VIO", true, ".bin", K::Event},
      {36, "Inventory Diff", "Inventory Diff", "Inventory Diff", false, ".csv", K::Fatal},
      {43, "Error Dev Log", "Error Dev Log", "ErrorDevlog", true, ".bin", K::ErrorDev},
  };
  return types;
}

const LibraryLogType* FindLibraryLogType(uint8_t type) {
  // kLogNvramDumpUnchecked is looked up as kLogNvramDump and shares its row.
  if (type == kLogNvramDumpUnchecked) type = kLogNvramDump;
  for (const LibraryLogType& t : LibraryLogTypes()) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

// Node numbers outside these ranges, other than kStatsNode, have no logs.
LogNodeKind KindOfLogNode(uint8_t node) {
  if (node >= 0x11 && node <= 0x1F) return LogNodeKind::Xyc;
  if (node == 0x21) return LogNodeKind::Opc;
  if (node >= 0x22 && node <= 0x2F) return LogNodeKind::Smc;
  if (node >= 0x31 && node <= 0x3F) return LogNodeKind::Acc;
  if (node >= 0x41 && node <= 0x5F) return LogNodeKind::Mcc;
  if (node == kStatsNode) return LogNodeKind::Stats;
  return LogNodeKind::None;
}

std::vector<uint8_t> OfferedLogTypes(uint8_t node, const std::string& level, bool enhanced) {
  const LogNodeKind kind = KindOfLogNode(node);
  const std::vector<uint8_t>& all = TypesOf(kind);
  const size_t n = std::min(all.size(), OfferedCount(kind, level, enhanced));
  return {all.begin(), all.begin() + static_cast<ptrdiff_t>(n)};
}

bool EventLogIsSplit(const std::string& level) {
  // The log is split only from kSplitEventLogFrom up to, but not including, kSplitEventLogBelow.
  if (CompareLevel(level, level::kSplitEventLogFrom) < 0) return false;
  if (CompareLevel(level, level::kSplitEventLogBelow) >= 0) return false;
  // A level of the 9 family keeps the halves only below 9700: from there on
  // the event log comes whole again.
  return level.empty() || level[0] != '9' || CompareLevel(level, level::kSplitEventLog9Below) < 0;
}

bool EsDescriptorsAreLarge(const std::string& level) {
  return CompareLevel(level, level::kEsDescriptorsFixedSize) >= 0;
}

// For example, prefix "P", type 1 and half 'A' give "P Errorlog node <NodeFileName> A.bin". Type
// 12 without nameNode gives "P Fibre Port Statistics.csv", and an unknown type 7 gives "P Log7
// node <NodeFileName>.bin".
QString LibraryLogFileName(const QString& prefix, uint8_t node, uint8_t type, char half, bool nameNode) {
  const LibraryLogType* t = FindLibraryLogType(type);
  QString name = prefix + QLatin1Char(' ');
  name += t ? QLatin1String(t->fileStem) : QStringLiteral("Log%1").arg(type);
  // Unknown types and per-node types always name the node; nameNode adds it for the other types.
  if (t == nullptr || t->perNode || nameNode) {
    name += QStringLiteral(" node ") + QString::fromStdString(NodeFileName(node));
  }
  if (half != 0) name += QStringLiteral(" ") + QLatin1Char(half);
  return name + (t ? QLatin1String(t->extension) : QLatin1String(".bin"));
}

std::vector<LogTreeNode> LibraryLogTree(const std::vector<uint8_t>& activeNodes, const std::string& level,
                                        const std::set<uint8_t>& enhanced) {
  std::vector<uint8_t> nodes;
  for (uint8_t n : activeNodes) {
    // Stats-kind nodes are filtered out here and kStatsNode is appended once below, so statistics
    // always come last, whether that node is active or not.
    if (KindOfLogNode(n) != LogNodeKind::None && KindOfLogNode(n) != LogNodeKind::Stats) nodes.push_back(n);
  }
  nodes.push_back(kStatsNode);
  std::vector<LogTreeNode> tree;
  for (uint8_t n : nodes) {
    LogTreeNode item;
    item.id = n;
    item.name = QString::fromStdString(NodeName(n, NodeNameRule::Tree));
    for (uint8_t type : OfferedLogTypes(n, level, enhanced.count(n) != 0)) {
      // Every type that TypesOf lists has a row in LibraryLogTypes, so this lookup is never null
      // here.
      item.logs.push_back({type, QLatin1String(FindLibraryLogType(type)->treeName)});
    }
    tree.push_back(std::move(item));
  }
  return tree;
}

std::vector<LogChoice> AllLibraryLogs(const std::vector<uint8_t>& activeNodes, const std::string& level,
                                      const std::set<uint8_t>& enhanced) {
  std::vector<LogChoice> all;
  for (const LogTreeNode& n : LibraryLogTree(activeNodes, level, enhanced)) {
    LogChoice c;
    c.id = n.id;
    for (const LogTreeNode::Log& l : n.logs) c.types.push_back(l.type);
    if (!c.types.empty()) all.push_back(std::move(c));
  }
  return all;
}

// Codes 1..5 map to log types; any other code, 0 included, passes through unchanged as a type.
uint8_t LogTypeOfHecCode(uint8_t code) {
  switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 21;
    case 4: return 25;
    case 5: return 32;
    default: return code;
  }
}

std::vector<LogChoice> LogsForHecCodes(const std::array<uint8_t, 13>& codes,
                                       const std::vector<uint8_t>& activeNodes) {
  // first and last are 1-based code positions, both inclusive.
  auto codeRange = [&](size_t first, size_t last, std::vector<uint8_t>& types) {
    for (size_t i = first; i <= last; ++i) AddOnce(types, LogTypeOfHecCode(codes[i - 1]));
  };
  std::vector<LogChoice> chosen;
  for (uint8_t n : activeNodes) {
    LogChoice c;
    c.id = n;
    switch (KindOfLogNode(n)) {
      case LogNodeKind::Acc:
        // Positions 1..5 are the Acc codes, 6..10 the Mcc codes, 11 Xyc, 12 Opc and 13 Smc.
        codeRange(1, 5, c.types);
        // Every Acc node also gets these three after its code types, without duplicates. For
        // example, codes {1, 1, 0, 0, 0} give type 2 once, followed by the three.
        for (uint8_t t : {kLogError, kLogNvramDump, kLogServo}) AddOnce(c.types, t);
        break;
      case LogNodeKind::Mcc: codeRange(6, 10, c.types); break;
      case LogNodeKind::Xyc: codeRange(11, 11, c.types); break;
      case LogNodeKind::Opc: codeRange(12, 12, c.types); break;
      case LogNodeKind::Smc: codeRange(13, 13, c.types); break;
      default: break;
    }
    if (!c.types.empty()) chosen.push_back(std::move(c));
  }
  // The statistics node is always added with all five stats types, whatever the codes.
  chosen.push_back({kStatsNode, TypesOf(LogNodeKind::Stats)});
  return chosen;
}

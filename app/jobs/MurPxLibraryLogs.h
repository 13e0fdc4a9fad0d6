// What the library log collection knows about the node cards' logs: the log
// types with their names, file names and progress sizes, which types each
// kind of node offers at a firmware level, when the event log comes in two
// halves, the logs a HEC/HECQ code asks for, and the "every log" selection a
// headless collector uses. Plain functions on values (Qt Core only); any
// thread.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/MurPxRequests.h"

/// Which expected size drives the progress bar while a log arrives.
enum class LogSizeKind : uint8_t {
  Error,
  Event,
  NvramEvent,
  Servo,
  NvramDump,
  Fatal,
  EsDescriptors,
  ErrorDev,
};
inline constexpr size_t kLogSizeKinds = 8;

/// One library log type.
struct LibraryLogType {
  uint8_t type;
  const char* treeName;      ///< in the selection tree
  const char* progressName;  ///< in the progress text
  const char* fileStem;      ///< file name after the prefix and a blank
  bool perNode;              ///< " node <name>" follows the stem
  const char* extension;     ///< ".bin", ".csv" or ".txt"
  LogSizeKind size;
};
/// Every type the tool asks for, in the table's order.
const std::vector<LibraryLogType>& LibraryLogTypes();
/// The row of a type (240 shares the row of 9); nullptr for an unknown type.
const LibraryLogType* FindLibraryLogType(uint8_t type);

/// Log types that are handled apart.
inline constexpr uint8_t kLogError = 1;
inline constexpr uint8_t kLogEvent = 2;
inline constexpr uint8_t kLogServo = 4;
inline constexpr uint8_t kLogNvramDump = 9;
inline constexpr uint8_t kLogNvramDumpUnchecked = 240;
inline constexpr uint8_t kLogEsDescriptors = 21;

/// The kinds of node the selection offers logs for.
enum class LogNodeKind { Xyc, Opc, Smc, Acc, Mcc, Stats, None };
/// XYC 0x11-0x1F, OPC 0x21, SMC 0x22-0x2F, ACC 0x31-0x3F, MCC 0x41-0x5F,
/// the statistics pseudo-node 0xED; None for any other node.
LogNodeKind KindOfLogNode(uint8_t node);

/// The log types a node offers, in the order shown, at the library's level
/// and with its card enhanced or not (empty for a node of no kind).
std::vector<uint8_t> OfferedLogTypes(uint8_t node, const std::string& level, bool enhanced);

/// True when the event log comes as halves A and B at this level: from
/// "7700" below "A000", but levels beginning with 9 only below "9700".
bool EventLogIsSplit(const std::string& level);
/// True when the ES descriptors come in the large layout (from "A02o"):
/// the fetch needs the long time-outs and its size is fixed.
bool EsDescriptorsAreLarge(const std::string& level);

/// The file a log is fetched into: prefix P, node by the file-name rule.
/// half is 'A' or 'B' for the halves of a split event log, else 0. A type
/// whose name does not name the node gets " node <name>" before the
/// extension when nameNode is set (several nodes fetch it in one batch).
QString LibraryLogFileName(const QString& prefix, uint8_t node, uint8_t type, char half = 0,
                           bool nameNode = false);

/// The selection tree: one entry per active node of a known kind (in the
/// library's order, named by the tree rule) with its offered types, then
/// the "Stats" pseudo-node. enhanced holds the nodes whose cards are.
std::vector<LogTreeNode> LibraryLogTree(const std::vector<uint8_t>& activeNodes, const std::string& level,
                                        const std::set<uint8_t>& enhanced);
/// Every offered log of every node of the tree: what a collection of all
/// logs fetches.
std::vector<LogChoice> AllLibraryLogs(const std::vector<uint8_t>& activeNodes, const std::string& level,
                                      const std::set<uint8_t>& enhanced);

/// The log type a HEC/HECQ log code stands for: 1 -> 2, 2 -> 4, 3 -> 21,
/// 4 -> 25, 5 -> 32; any other code is a log type itself.
uint8_t LogTypeOfHecCode(uint8_t code);
/// The logs the library's 13 codes ask for: ACC nodes codes 1-5 then types
/// 1, 9 and 4; MCC nodes codes 6-10; XYC nodes code 11; the OPC code 12; SMC
/// nodes code 13; "Stats" its five types. A code of 0 asks for nothing and
/// a type is listed once per node.
std::vector<LogChoice> LogsForHecCodes(const std::array<uint8_t, 13>& codes,
                                       const std::vector<uint8_t>& activeNodes);

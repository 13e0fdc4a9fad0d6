// The logs the node cards and shuttle cars hand out. Every log is generated
// from the library's configuration and the seed, so the same scenario always
// yields the same bytes.
#pragma once

#include <array>
#include <cstdint>

#include "sim/Model.h"

namespace q470sim {

/// What is asked for: node, log type and a size in bytes (0 = the type's default).
struct LogRequest {
  uint8_t node = 0;
  uint8_t type = 0;
  uint32_t size = 0;
  bool cleared = false;  ///< the log was cleared: only what was written since
};

/// Default size in bytes of each library log type.
uint32_t DefaultLogSize(uint8_t type);
/// A node card's log; ok=false for a type the node does not keep.
Bytes MakeLog(const Library& lib, const LogRequest& rq, bool* ok);
/// A shuttle car's log (types 0 all, 1 event, 2 error, 3 servo X, 4 servo Y,
/// 5 statistics, 6 flash, 7 fatal exception).
Bytes MakeShuttleLog(const Library& lib, const LogRequest& rq);
/// A drive dump.
Bytes MakeDriveDump(const Library& lib, int frame, const DriveConfig& drive);
/// One ES data section.
Bytes MakeEsSection(const Library& lib, uint8_t node, int section);
/// The library SCSI log ring as the NVRAM keeps it: next-entry index,
/// wrap flag, 667 records of 30 bytes.
Bytes ScsiLogRing(const Library& lib);
/// The 13 log codes the library suggests for a HEC/HECQ code.
std::array<uint8_t, 13> LogsForHec(uint8_t hec, uint8_t hecq);

/// Packs a time (seconds since 1970) as error-log entries and SRC records
/// stamp it: year tens (2 bits), year units (4), month (4), day (5), hour (5),
/// minute (6), second (6), from the most significant bit down.
uint32_t PackErrorTime(int64_t t);
/// Packs a time as SCSI-log records stamp it: year (6 bits, years since
/// 2000), month (4), day (5), hour (5), minute (6), second (6).
uint32_t PackScsiTime(int64_t t);

}  // namespace q470sim

// The event table: string tables and per-event templates that say how the
// data bytes of an event record are printed, read from a plain text file
// ("STBL=", "STR=", "VAL=", "ETBL", then "EVNT=", "EVSB=", "EVAL=",
// "STR3=".."STR6=", "INFO=").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/TovResult.h"

struct CTovEventTable {
  struct _SStringDefList {
    std::string text;
    uint8_t value = 0;
  };
  struct _SDefTableList {
    std::string name;  ///< begins with "%"
    size_t first = 0;  ///< index of its first string definition
    size_t count = 0;
  };
  struct _SStringList {
    std::string text;
    std::string params;  ///< comma-separated offsets ("3" or "3.7"), hexadecimal
  };
  /// Condition operators of "EVAL=".
  enum Op : uint8_t { kNone = 0, kEq, kNe, kGt, kGe, kLt, kLe, kEqx };
  struct _STemplateList {
    uint8_t type = 0;
    uint8_t subtype = 0;  ///< 255 matches any subtype
    uint8_t condOffset = 0;
    uint8_t condOp = kNone;
    uint8_t condValue = 0;
    int slots[5] = {-1, -1, -1, -1, -1};  ///< STR3..STR6, INFO: index into strings
  };

  std::vector<_SStringDefList> stringDefs;
  std::vector<_SDefTableList> tables;
  std::vector<_SStringList> strings;
  std::vector<_STemplateList> templates;

  /// The first template (file order) for the event whose condition holds on
  /// the data bytes (data[0] is record byte 2; dataLength bytes readable).
  const _STemplateList* Select(uint8_t type, uint8_t subtype, const uint8_t* data,
                               size_t dataLength) const;
  /// The string table named name (five characters with the "%"), or null.
  const _SDefTableList* FindTable(const char* name, size_t length) const;
};

/// Reads the event table file into table (appended). A file that cannot be
/// read leaves the table empty and returns 0x20420022; the event formatters
/// carry on with the built-in renderings. *osError (if given) gets the
/// platform error of the failed read.
TovResult ReadEventTable(const std::string& path, CTovEventTable& table, uint32_t* osError = nullptr);

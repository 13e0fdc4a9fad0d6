// A trace logger for the harnesses: takes the failure entries (so that their
// formatting runs) and forgets them.
#pragma once

#include "framework/TovLogger.h"

namespace fuzzlog {

class DiscardLogger : public CTovLogger {
 public:
  int GetLevel(int) override { return 1; }
  int GetMaxDumpLength(int) override { return 1024; }
  void Write(int, int, const char*, size_t) override {}
};

}  // namespace fuzzlog

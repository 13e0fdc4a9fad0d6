// Local wall-clock time with milliseconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

struct LocalTime {
  std::tm tm{};          ///< broken-down local time (tm_year from 1900 ...)
  int milliseconds = 0;  ///< 0..999
};

/// The current local time. Thread-safe.
LocalTime GetLocalTime();

/// strftime of a local time into a string (empty on failure).
std::string FormatTime(const char* pattern, const std::tm& tm);

}  // namespace plat

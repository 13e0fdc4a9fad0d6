#include "platform/Time.h"

#include <time.h>

#include <vector>

namespace plat {

LocalTime GetLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime t;
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &t.tm);
  t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

std::string FormatTime(const char* pattern, const std::tm& tm) {
  if (!pattern || !*pattern) return {};
  char small[256];
  size_t n = strftime(small, sizeof small, pattern, &tm);
  if (n > 0) return std::string(small, n);
  // Either the result is longer than the small buffer or it is empty.
  std::vector<char> big(4096);
  n = strftime(big.data(), big.size(), pattern, &tm);
  return std::string(big.data(), n);
}

}  // namespace plat

/*
 * Polls the session count every 10 ms until it reaches zero or the time-out runs out.
 */
#include "app/MurPxLink.h"

#include "platform/Sync.h"

bool CMurPxLink::WaitForNoSessions(uint32_t ms) {
  constexpr uint32_t kStepMs = 10;
  for (uint32_t waited = 0;; waited += kStepMs) {
    if (GetSessionCount() == 0) return true;
    // plat::kInfinite never times out. Example: with ms = 25 the count is checked at waited 0, 10,
    // 20 and 30, and the call returns false after the fourth check. With ms = 0 it checks once.
    if (ms != plat::kInfinite && waited >= ms) return false;
    plat::Sleep(kStepMs);
  }
}

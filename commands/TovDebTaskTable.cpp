// Every TaskID of family 18, once. Command classes live in the group files
// (message layer; node services and memory; robotics, calibration and
// operator panel; settings, drives and call home) and define their creator
// there with TOV_DEB_DEFINE_CREATOR(Name).
#include "commands/TovDebTaskTable.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/Sync.h"
#include "commands/TovDebTaskIds.h"
#include "commands/TovDebTaskList.h"

#define TOV_DEB_DECLARE(id, Name) TOV_DEB_DECLARE_CREATOR(Name)
TOV_DEB_ALL(TOV_DEB_DECLARE)
#undef TOV_DEB_DECLARE

namespace {

#define TOV_DEB_ENTRY(id, Name) STovTaskEntry{kTovTaskTypeDebug, id, &TovCreate_##Name},
const STovTaskEntry kEntries[] = {TOV_DEB_ALL(TOV_DEB_ENTRY)};
#undef TOV_DEB_ENTRY

plat::Mutex& TableMutex() {
  static plat::Mutex m;
  return m;
}

/// Every table handed out stays alive: the factory may still be reading an
/// older one.
std::deque<std::vector<STovTaskEntry>>& Tables() {
  static std::deque<std::vector<STovTaskEntry>> tables;
  return tables;
}

}  // namespace

const STovTaskEntry* TovDebTaskEntries(size_t* count) {
  *count = sizeof(kEntries) / sizeof(kEntries[0]);
  return kEntries;
}

void TovRegisterDebTasks(const STovTaskEntry* extra, size_t count) {
  std::vector<STovTaskEntry> table(std::begin(kEntries), std::end(kEntries));
  for (size_t i = 0; i < count; ++i) {
    const STovTaskEntry& e = extra[i];
    if (e.TaskID == 0) continue;
    auto same = std::find_if(table.begin(), table.end(),
                             [&](const STovTaskEntry& t) { return t.TaskID == e.TaskID; });
    if (same != table.end()) {
      *same = STovTaskEntry{kTovTaskTypeDebug, e.TaskID, e.Create};
    } else {
      table.push_back(STovTaskEntry{kTovTaskTypeDebug, e.TaskID, e.Create});
    }
  }
  table.push_back(STovTaskEntry{kTovTaskTypeDebug, 0, nullptr});
  plat::MutexLock lock(TableMutex());
  Tables().push_back(std::move(table));
  TovSetTaskTable(kTovTaskTypeDebug, Tables().back().data());
}

// Feeds arbitrary input records to every command task of family 18 and runs
// it without a session (no port: every exchange fails at once). A record of
// any length or content must end in a Status, never in a crash or a read
// beyond the record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/TovBytes.h"
#include "framework/TovTask.h"
#include "commands/TovDebTaskTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const STovTaskEntry* entries = nullptr;
  static size_t count = 0;
  if (entries == nullptr) {
    TovRegisterDebTasks();
    entries = TovDebTaskEntries(&count);
  }
  if (size < 1 || count == 0) return 0;
  const STovTaskEntry& e = entries[data[0] % count];
  // ReadMemory and GetESDataR10 create a file named by their record before
  // any exchange: not with made-up names.
  if (e.TaskID == 1047 || e.TaskID == 1167) return 0;
  std::vector<uint8_t> record(data + 1, data + size);
  if (record.size() >= 4) {
    PutLe16(record.data(), kTovTaskTypeDebug);
    PutLe16(record.data() + 2, e.TaskID);
  }
  std::unique_ptr<CTovTask> task(CreateTask(nullptr, record.data(), record.size()));
  if (task == nullptr) return 0;
  task->Execute();
  const uint8_t* out = task->GetOutput();
  const size_t n = task->GetOutputSize();
  volatile uint8_t sink = 0;
  for (size_t i = 0; out != nullptr && i < n; ++i) sink = sink ^ out[i];
  (void)sink;
  return 0;
}

// The family-18 factory table: every command task of the debug command set,
// each TaskID once. Programs register it at start-up; higher layers that
// build family-18 tasks of their own (decoding/: FormatLog 1010,
// AnalyzeCANEventLog 1161) pass their entries to the same call, since the
// factory keeps one table per family.
#pragma once

#include <cstddef>

#include "framework/TovTask.h"

/// Hands the family-18 table to the task factory: the built-in commands plus
/// count extra entries (TaskType 18). An extra entry with a TaskID the table
/// already lists replaces that entry. The table lives for the rest of the
/// process; a later call builds a new one (the old one stays valid for any
/// lookup still using it). Call at start-up, before any session exists.
void TovRegisterDebTasks(const STovTaskEntry* extra = nullptr, size_t count = 0);

/// The built-in entries (count of them in *count), without the terminator.
/// Static storage.
const STovTaskEntry* TovDebTaskEntries(size_t* count);

// CTovBase: class name and tracing for every framework object;
// CTovWmNotifier: synchronous notifications to registered targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Notify.h"
#include "framework/TovLogger.h"
#include "framework/TovResult.h"

/// Traces one entry with the caller's file and line; text is a const char*
/// or std::string.
#define TOV_TRACE(channel, level, code, text) \
  Trace((channel), (level), __LINE__, __FILE__, (text), (code), nullptr, 0)
/// The same with a dump of length bytes at data.
#define TOV_TRACE_DUMP(channel, level, code, text, data, length) \
  Trace((channel), (level), __LINE__, __FILE__, (text), (code), (data), (length))

class CTovBase {
 public:
  virtual ~CTovBase() = default;
  /// The concrete class's own name, written into every trace entry.
  virtual const char* GetClassName() const = 0;
  /// The logger this object traces to (forwarded to its owner), or none.
  virtual CTovLogger* GetLogger();
  /// The logger's level for the channel, 0 without a logger.
  virtual int GetLogLevel(int channel);

  /// Writes one trace entry through GetLogger; nothing without a logger or
  /// when level is above the channel's level (checked before formatting).
  void Trace(int channel, int level, int line, const char* file, const char* text,
             TovResult code, const void* data, size_t length);
  void Trace(int channel, int level, int line, const char* file, const std::string& text,
             TovResult code, const void* data, size_t length) {
    Trace(channel, level, line, file, text.c_str(), code, data, length);
  }
};

constexpr uint32_t kTovDefaultNotifyMessage = 1025;  // WM_USER + 1

class CTovWmNotifier : public CTovBase {
 public:
  CTovWmNotifier();
  /// Resizes the slot table to n, every slot reset to (none, 1025).
  void SetNotifyCount(int n);
  int GetNotifyCount() const { return static_cast<int>(windows_.size()); }
  /// Sends the slot's message synchronously on the calling thread and returns
  /// the receiver's result; 0 when the slot has no window (or is outside the
  /// table). The table is set up before the threads start and is not locked.
  intptr_t Notify(uintptr_t wParam, intptr_t lParam, int slot);
  /// Replace one slot's window or message; return the previous value (none
  /// and 0, with nothing changed, for a slot outside the table).
  plat::NotifyWindow SetNotifyWindow(int slot, plat::NotifyWindow window);
  uint32_t SetNotifyMessage(int slot, uint32_t message);
  /// The slot's window and message; none and 0 for a slot outside the table.
  plat::NotifyWindow GetNotifyWindow(int slot) const;
  uint32_t GetNotifyMessage(int slot) const;

 private:
  std::vector<plat::NotifyWindow> windows_;
  std::vector<uint32_t> messages_;
};

/*
 * Implements tracing for framework objects and a slot table of notification targets. Trace asks
 * GetLogger, which returns none in the base, so entries are written only when a subclass supplies
 * a logger. CTovWmNotifier keeps two parallel vectors, windows and messages, indexed by slot and
 * always resized together, so one bounds check against GetNotifyCount covers both. Notify reads a
 * slot and sends its message synchronously to that slot's window.
 */
#include "framework/TovBase.h"

#include <cinttypes>

// The base has no logger, so GetLogLevel yields 0 and Trace writes nothing unless a subclass
// overrides this.
CTovLogger* CTovBase::GetLogger() { return nullptr; }

int CTovBase::GetLogLevel(int channel) {
  CTovLogger* logger = GetLogger();
  return logger ? logger->GetLevel(channel) : 0;
}

void CTovBase::Trace(int channel, int level, int line, const char* file, const char* text,
                     TovResult code, const void* data, size_t length) {
  // The cheap level check comes first: most level-7 entries are never written.
  CTovLogger* logger = GetLogger();
  // An entry is written only when the channel's level is at least its level: with a channel level
  // of 5, a level 7 entry returns here.
  if (!logger || GetLogLevel(channel) < level) return;
  TovTraceEntry(logger, channel, level, line, file, GetClassName(), text, code, data, length);
}

// Starts with one slot holding no window and the default message, so slot 0 is usable before
// SetNotifyCount.
CTovWmNotifier::CTovWmNotifier() : windows_(1, nullptr), messages_(1, kTovDefaultNotifyMessage) {}

void CTovWmNotifier::SetNotifyCount(int n) {
  // A negative count clamps to zero, leaving an empty table in which every slot is out of range.
  size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  // assign discards the old entries, so windows and messages registered earlier are lost on any
  // resize.
  windows_.assign(count, nullptr);
  messages_.assign(count, kTovDefaultNotifyMessage);
}

plat::NotifyWindow CTovWmNotifier::GetNotifyWindow(int slot) const {
  return slot >= 0 && slot < GetNotifyCount() ? windows_[static_cast<size_t>(slot)] : nullptr;
}

uint32_t CTovWmNotifier::GetNotifyMessage(int slot) const {
  return slot >= 0 && slot < GetNotifyCount() ? messages_[static_cast<size_t>(slot)] : 0;
}

plat::NotifyWindow CTovWmNotifier::SetNotifyWindow(int slot, plat::NotifyWindow window) {
  if (slot < 0 || slot >= GetNotifyCount()) return nullptr;
  plat::NotifyWindow old = windows_[static_cast<size_t>(slot)];
  windows_[static_cast<size_t>(slot)] = window;
  return old;
}

uint32_t CTovWmNotifier::SetNotifyMessage(int slot, uint32_t message) {
  if (slot < 0 || slot >= GetNotifyCount()) return 0;
  uint32_t old = messages_[static_cast<size_t>(slot)];
  messages_[static_cast<size_t>(slot)] = message;
  return old;
}

intptr_t CTovWmNotifier::Notify(uintptr_t wParam, intptr_t lParam, int slot) {
  if (slot < 0 || slot >= GetNotifyCount()) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kIncorrectState,
              TovFormat("Invalid notification slot %d.", slot));
    return 0;
  }
  plat::NotifyWindow window = windows_[static_cast<size_t>(slot)];
  uint32_t message = messages_[static_cast<size_t>(slot)];
  // Checked once, so the three detail traces cost no formatting when the channel is below detail
  // level.
  const bool traced = GetLogLevel(kTovChannelFlow) >= kTovLevelDetail;
  // A slot without a window is not an error: the send is skipped and 0 returned, the same value a
  // receiver may return.
  if (!window) {
    if (traced) {
      TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0,
                TovFormat("Skipped sending message uMsgID=%04x, wParam=0x%04" PRIxPTR
                          ", lParam=0x%04" PRIxPTR ".",
                          message, wParam, static_cast<uintptr_t>(lParam)));
    }
    return 0;
  }
  if (traced) {
    TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0,
              TovFormat("Sending message uMsgID=%04x, wParam=0x%04" PRIxPTR ", lParam=0x%04" PRIxPTR
                        ".",
                        message, wParam, static_cast<uintptr_t>(lParam)));
  }
  // Blocks on the calling thread until the receiver returns its result.
  intptr_t result = window->Send(message, wParam, lParam);
  if (traced) {
    TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0,
              TovFormat("Returned from SendMessage uMsgID=%04x, wParam=0x%04" PRIxPTR
                        ", lParam=0x%04" PRIxPTR ", res=0x%04" PRIxPTR ".",
                        message, wParam, static_cast<uintptr_t>(lParam),
                        static_cast<uintptr_t>(result)));
  }
  return result;
}

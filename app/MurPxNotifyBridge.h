// Where framework threads meet the GUI thread: session notifications and
// framework message boxes become blocking queued calls onto the GUI thread,
// which return the receiver's answer to the waiting thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "platform/MessageBox.h"
#include "platform/Notify.h"

class CMurPxUi;

/// The notification window of the session manager. Create and destroy on the
/// GUI thread; Send is callable from any thread.
class CMurPxNotifyBridge final : public QObject, public plat::NotifyTarget {
 public:
  using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
  explicit CMurPxNotifyBridge(Handler handler);

  /// Runs the handler on the GUI thread and returns its answer. On the GUI
  /// thread itself the handler is called directly. After Shutdown it answers
  /// 0 without calling the handler.
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  /// Stops delivering and releases any sender already waiting (it gets 0).
  /// GUI thread; used once no event loop will run the calls any more.
  void Shutdown();

 private:
  Handler handler_;
  std::atomic<bool> shut_{false};
};

/// Shows the framework's message boxes on the GUI thread through the tool's
/// UI interface. Create on the GUI thread; Show is callable from any thread.
class CMurPxBoxBridge final : public QObject, public plat::MessageBoxHandler {
 public:
  explicit CMurPxBoxBridge(CMurPxUi& ui);
  int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
  /// Stops showing boxes (a late one gets its default answer). GUI thread.
  void Shutdown();

 private:
  CMurPxUi& ui_;
  std::atomic<bool> shut_{false};
};

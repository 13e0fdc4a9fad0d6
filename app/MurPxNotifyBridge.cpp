#include "app/MurPxNotifyBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/MurPxUi.h"

CMurPxNotifyBridge::CMurPxNotifyBridge(Handler handler) : handler_(std::move(handler)) {}

intptr_t CMurPxNotifyBridge::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (shut_) return 0;
  if (QThread::currentThread() == thread()) return handler_(message, wParam, lParam);
  intptr_t answer = 0;
  // The sender waits here, as a thread waits in SendMessage, while the GUI
  // thread's current event loop (usually a job's progress dialog) runs the call.
  QMetaObject::invokeMethod(
      this, [&] { answer = shut_ ? 0 : handler_(message, wParam, lParam); },
      Qt::BlockingQueuedConnection);
  return answer;
}

void CMurPxNotifyBridge::Shutdown() {
  shut_ = true;
  QCoreApplication::sendPostedEvents(this);
}

CMurPxBoxBridge::CMurPxBoxBridge(CMurPxUi& ui) : ui_(ui) {}

int CMurPxBoxBridge::Show(const std::string& text, const std::string& caption, uint32_t flags) {
  if (shut_) return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  auto show = [&] {
    if (shut_) return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
    return ui_.MessageBox(QString::fromStdString(text), QString::fromStdString(caption), flags);
  };
  if (QThread::currentThread() == thread()) return show();
  int answer = plat::kIdCancel;
  QMetaObject::invokeMethod(this, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
  return answer;
}

void CMurPxBoxBridge::Shutdown() {
  shut_ = true;
  QCoreApplication::sendPostedEvents(this);
}

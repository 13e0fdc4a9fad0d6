/*
 * Hands the message box to the installed handler if there is one; otherwise prints "caption: text"
 * to stderr and answers at once without waiting for a user.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace plat {

namespace {
std::atomic<MessageBoxHandler*> gHandler{nullptr};
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler* handler) { gHandler.store(handler); }

int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (MessageBoxHandler* h = gHandler.load()) return h->Show(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  // The low four bits pick the buttons: yes/no boxes get kIdYes, and every other set gets kIdOk.
  switch (flags & 0xF) {
    case kMbYesNo:
    case kMbYesNoCancel:
      return kIdYes;
    default:
      return kIdOk;
  }
}

}  // namespace plat

// Message boxes asked for by framework code (the logger's "Failed to start
// logging." and the like). The GUI installs a handler that shows a real box on
// its own thread; without one the text goes to stderr.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Buttons and icons, with the Win32 values so that callers read familiarly.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
// The default button (the one Enter presses): the first unless this asks for
// the second, which questions that destroy or interrupt something use so
// that their safe answer (No, Cancel) is the default.
constexpr uint32_t kMbDefButton2 = 0x100;
// Answers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  /// Shows text with the given buttons and returns the button pressed.
  /// Called from any thread; blocks until answered.
  virtual int Show(const std::string& text, const std::string& caption, uint32_t flags) = 0;
};

/// Installs the handler (nullptr restores the stderr default). The handler
/// must outlive every framework object. Thread-safe.
void SetMessageBoxHandler(MessageBoxHandler* handler);

/// Shows a message box through the installed handler. The stderr default
/// prints "caption: text" and answers kIdOk (kIdYes for yes/no boxes).
int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

}  // namespace plat

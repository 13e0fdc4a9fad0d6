// The application object: reads the settings, builds the document and its
// main window, and writes the settings back at exit.
#pragma once

#include <memory>

#include "app/MurPxLink.h"
#include "app/MurPxSettings.h"

class CMurPxBoxBridge;
class CMurPxDoc;
class CMurPxMainFrame;
class CMurPxUi;

class CMurPelixApp {
 public:
  /// The UI answers every box and dialog; the factory makes the link the
  /// document talks through. Both are used on the GUI thread only.
  CMurPelixApp(CMurPxUi& ui, LinkFactory linkFactory);
  ~CMurPelixApp();
  CMurPelixApp(const CMurPelixApp&) = delete;
  CMurPelixApp& operator=(const CMurPelixApp&) = delete;

  /// Reads the profile, creates the document and the frame, installs the
  /// framework's message-box handler; shows the window and starts the
  /// connection set-up when show is true. False when start-up failed.
  bool InitInstance(bool show = true);
  /// Closes the document (ending every session), keeps its settings and
  /// writes every field back to the profile. Safe to call twice.
  void ExitInstance();

  ToolSettings& Settings() { return settings_; }
  CMurPxDoc* Doc() const { return doc_.get(); }
  CMurPxMainFrame* Frame() const { return frame_.get(); }

 private:
  CMurPxUi& ui_;
  LinkFactory linkFactory_;
  ToolSettings settings_;
  std::unique_ptr<CMurPxDoc> doc_;
  std::unique_ptr<CMurPxMainFrame> frame_;
  std::unique_ptr<CMurPxBoxBridge> boxes_;
  bool exited_ = false;
};

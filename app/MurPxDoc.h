// The single document: owns the connection to the library's debug port (the
// trace logger, the debug control link), the working copy of the settings,
// the library configuration, the event-list messages not yet shown and the
// job that currently receives session notifications.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxLink.h"
#include "app/MurPxSettings.h"

class CMurPxJob;
class CMurPxNotifyBridge;
class CMurPxUi;
class CTovCtrlLogger;
class QWidget;

/// Update hints the document sends to its views.
enum ViewHint : int {
  HintConnected = 1,     ///< enable all eight working buttons
  HintDisconnected = 2,  ///< disable them
  HintNewMessages = 3,   ///< move the pending messages into the event list
  HintLibraryOnly = 4,   ///< only library Get Logs / Load Code and Remote Service
};

/// What the document needs of a view.
class CMurPxViewSink {
 public:
  virtual ~CMurPxViewSink() = default;
  /// Reacts to one update hint. GUI thread.
  virtual void OnUpdate(int hint) = 0;
};

/// Resource 205: shown when the library answered with no active node.
inline constexpr char kNoResponseText[] =
    "Comm port closed.  No Response from library.  Please check conections to library and "
    "reopen the comm port.";

class CMurPxDoc {
 public:
  /// Takes the settings copy and the link (owned from now on). The UI must
  /// outlive the document. GUI thread, like every method here.
  CMurPxDoc(const ToolSettings& settings, std::unique_ptr<CMurPxLink> link, CMurPxUi& ui);
  ~CMurPxDoc();
  CMurPxDoc(const CMurPxDoc&) = delete;
  CMurPxDoc& operator=(const CMurPxDoc&) = delete;

  ToolSettings& Settings() { return settings_; }
  CMurPxCfgSysData& Config() { return config_; }
  CMurPxLink& Link() { return *link_; }
  CMurPxUi& Ui() { return ui_; }
  CTovCtrlLogger* Logger() { return logger_.get(); }

  /// The window that parents dialogs and boxes (the main frame); may be null.
  void SetDialogParent(QWidget* w) { dialogParent_ = w; }
  QWidget* DialogParent() const { return dialogParent_; }
  /// Shows a message box over the main window; returns the plat::kId* answer.
  int ShowBox(const QString& text, uint32_t flags, const QString& caption = QString());

  /// Appends a line to the pending messages and has the views show it.
  void AddMessage(const QString& text);
  /// Hands out the pending messages in order and forgets them (the view's hint 3).
  QStringList TakePendingMessages();

  void AddView(CMurPxViewSink* view) { views_.push_back(view); }
  void RemoveView(CMurPxViewSink* view);
  void UpdateAllViews(int hint);

  /// "Disconnected" or the port name; the frame shows "Pelix - <title>".
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title);
  /// Called whenever the title changes.
  std::function<void(const QString&)> onTitleChanged;

  /// Once per document: logger, time-outs, notification window, then the
  /// port is opened (or Comm Properties asked for when no port is set).
  void ConnectionSetUp();
  /// Opens the port with the settings and identifies the library.
  void OpenPort();
  /// Closes the port; the tool is disconnected whatever the manager answers.
  void ClosePort();
  /// The open port's device went away (code: the read error): an event-list
  /// line, then the port is closed so the engineer can open it again. Waits
  /// for a running job to end first.
  void OnPortLost(TovResult code);
  bool IsPortOpen();
  /// True while the port is open and the library configuration knows a frame.
  bool FramesKnown();
  /// The Comm Properties dialog; reopens the port when a setting changed.
  void CommProperties();
  /// The logs-folder picker; true when the engineer chose a folder (stored
  /// with a trailing "/").
  bool PickLogsFolder();

  /// The job that receives notifications; jobs register themselves.
  CMurPxJob* CurrentJob() const { return currentJob_; }
  void SetCurrentJob(CMurPxJob* job) { currentJob_ = job; }
  /// Forgets the job if it is the current one.
  void ReleaseCurrentJob(CMurPxJob* job);
  /// True while a job's Run is in progress; commands are refused meanwhile.
  bool JobRunning() const { return runningJobs_ > 0; }
  void JobRunStarted() { ++runningJobs_; }
  void JobRunEnded() { --runningJobs_; }

  /// Message 1025 from the session manager, on the GUI thread: hands the
  /// notification to the current job and returns its answer.
  intptr_t OnSessionNotify(uintptr_t code, intptr_t lParam);
  /// The notification window registered with the manager.
  plat::NotifyTarget* NotifyWindow();

  /// Closing: ends every session (waiting on the GUI thread with notifications
  /// still delivered), closes the port and the trace channels, and returns
  /// the working copy of the settings for the application to keep.
  ToolSettings OnCloseDocument();

 private:
  ToolSettings settings_;
  CMurPxCfgSysData config_;
  QStringList pending_;
  std::unique_ptr<CTovCtrlLogger> logger_;
  std::unique_ptr<CMurPxLink> link_;
  CMurPxUi& ui_;
  std::unique_ptr<CMurPxNotifyBridge> bridge_;
  std::vector<CMurPxViewSink*> views_;
  QWidget* dialogParent_ = nullptr;
  QString title_;
  CMurPxJob* currentJob_ = nullptr;
  int runningJobs_ = 0;
  bool setUpDone_ = false;
  bool closed_ = false;
};

// The single document: wires the connection (port, identification, trace
// logger), the event list, the library configuration and the working copy of
// the settings, and routes session notifications to the job being run. It is
// the job host of every job and the home of the workflows' state.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxConnection.h"
#include "app/MurPxEventList.h"
#include "app/MurPxJobHost.h"
#include "app/MurPxLink.h"
#include "app/MurPxSettings.h"

class CMurPxUi;
class CTovCtrlLogger;

/// What the document needs of a view.
class CMurPxViewSink {
 public:
  virtual ~CMurPxViewSink() = default;
  /// Reacts to one update hint. GUI thread.
  virtual void OnUpdate(int hint) = 0;
};

class CMurPxDoc final : public CMurPxJobHost {
 public:
  /// Takes the settings copy and the link (owned from now on). The UI must
  /// outlive the document. GUI thread, like every method here.
  CMurPxDoc(const ToolSettings& settings, std::unique_ptr<CMurPxLink> link, CMurPxUi& ui);
  ~CMurPxDoc() override;
  CMurPxDoc(const CMurPxDoc&) = delete;
  CMurPxDoc& operator=(const CMurPxDoc&) = delete;

  // CMurPxJobHost
  ToolSettings& Settings() override { return settings_; }
  CMurPxCfgSysData& Config() override { return config_; }
  CMurPxLink& Link() override { return connection_.Link(); }
  CMurPxUi& Ui() override { return ui_; }
  /// Shows a message box over the main window; returns the plat::kId* answer.
  int ShowBox(const QString& text, uint32_t flags, const QString& caption = QString()) override;
  /// Appends a line to the event list and has the views show it.
  void AddMessage(const QString& text) override;
  void NoteWrittenFile(const WrittenFile& file) override { written_.push_back(file); }
  void SetCurrentListener(CMurPxSessionListener* listener) override { current_ = listener; }
  void ReleaseListener(CMurPxSessionListener* listener) override;
  void JobRunStarted() override { ++runningJobs_; }
  void JobRunEnded() override { --runningJobs_; }

  CTovCtrlLogger* Logger() { return connection_.Logger(); }
  CMurPxEventList& Events() { return events_; }
  CMurPxConnection& Connection() { return connection_; }

  /// The files jobs wrote since the document was made, in order.
  const std::vector<WrittenFile>& WrittenFiles() const { return written_; }

  /// Hands out the pending messages in order and forgets them (the view's hint 3).
  QStringList TakePendingMessages() { return events_.TakePending(); }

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
  /// Opens the port with the settings' line parameters only (no
  /// identification, no advisory); false when it did not open (warned).
  bool OpenPortLineOnly();
  /// Closes the port; the tool is disconnected whatever the manager answers.
  void ClosePort();
  /// The open port's device went away (code: the read error): an event-list
  /// line, then the port is closed so the engineer can open it again. Waits
  /// for a running job to end first (false: not handled yet, ask again).
  bool OnPortLost(TovResult code);
  bool IsPortOpen();
  /// True while the port is open and the library configuration knows a frame.
  bool FramesKnown();
  /// The Comm Properties dialog; reopens the port when a setting changed.
  void CommProperties();
  /// The logs-folder picker; the chosen folder (stored in the settings with
  /// a trailing "/"), or nullopt when the engineer chose none.
  std::optional<QString> PickLogsFolder();

  /// The job that receives notifications (nullptr when none).
  CMurPxSessionListener* CurrentJob() const { return current_; }
  /// True while a job's Run is in progress; commands are refused meanwhile.
  bool JobRunning() const { return runningJobs_ > 0; }
  /// True while a session notification is being handled: nothing may ask
  /// the engineer then.
  bool InNotification() const { return notifyDepth_ > 0; }

  /// Message 1025 from the session manager, on the GUI thread: hands the
  /// notification to the current job and returns its answer.
  intptr_t OnSessionNotify(uintptr_t code, intptr_t lParam);
  /// The notification window registered with the manager.
  plat::NotifyTarget* NotifyWindow() { return connection_.NotifyWindow(); }

  /// Closing: ends every session (waiting on the GUI thread with notifications
  /// still delivered), closes the port and the trace channels, and returns
  /// the working copy of the settings for the application to keep.
  ToolSettings OnCloseDocument();

 private:
  ToolSettings settings_;
  CMurPxCfgSysData config_;
  CMurPxEventList events_;
  CMurPxUi& ui_;
  CMurPxConnection connection_;
  std::vector<CMurPxViewSink*> views_;
  std::vector<WrittenFile> written_;
  QString title_;
  QStringList usedPorts_;  ///< ports configured earlier in this run, for Comm Properties
  CMurPxSessionListener* current_ = nullptr;
  int runningJobs_ = 0;
  int notifyDepth_ = 0;
  bool setUpDone_ = false;
  bool closed_ = false;
};

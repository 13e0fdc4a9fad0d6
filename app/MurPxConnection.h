// The connection to the library: the trace logger, the debug control link
// with its time-outs and notification window, opening the port with the
// settings' line parameters, identifying the library (active nodes, level,
// device counts), the firmware advisory, and closing. Owned by the document.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "framework/TovResult.h"
#include "platform/Notify.h"

class QEventLoop;

/// Update hints the document sends to its views.
enum ViewHint : int {
  HintConnected = 1,     ///< enable all eight working buttons
  HintDisconnected = 2,  ///< disable them
  HintNewMessages = 3,   ///< move the pending messages into the event list
  HintLibraryOnly = 4,   ///< only library Get Logs / Load Code and Remote Service
};

/// Resource 205: shown when the library answered with no active node.
inline constexpr char kNoResponseText[] =
    "Comm port closed.  No Response from library.  Please check conections to library and "
    "reopen the comm port.";

class CMurPxJobHost;
class CMurPxLink;
class CMurPxNotifyBridge;
class CTovCtrlLogger;

/// GUI thread only.
class CMurPxConnection {
 public:
  /// Takes the link (owned from now on); jobs and boxes go through host.
  /// notify receives every session notification (message 1025) on the GUI
  /// thread and returns its answer.
  CMurPxConnection(CMurPxJobHost& host, std::unique_ptr<CMurPxLink> link,
                   std::function<intptr_t(uintptr_t code, intptr_t lParam)> notify);
  ~CMurPxConnection();
  CMurPxConnection(const CMurPxConnection&) = delete;
  CMurPxConnection& operator=(const CMurPxConnection&) = delete;

  CMurPxLink& Link() { return *link_; }
  CTovCtrlLogger* Logger() { return logger_.get(); }
  /// The notification window registered with the manager.
  plat::NotifyTarget* NotifyWindow();

  /// Trace files, time-outs from the settings and the notification window.
  /// Without traces (a front end whose port another program holds and
  /// traces) the trace files are left alone.
  void SetUp(bool traces = true);
  /// Opens the port with the settings and identifies the library; false when
  /// the port stayed (or was made) closed. The outcome's view hint goes to
  /// onHint, the title to onTitle.
  bool Open();
  /// Why the last Open or OpenLine failed: the port's failure or the
  /// identification's result; 0 when both succeeded (a library that answered
  /// with no active node included).
  TovResult OpenResult() const { return openResult_; }
  /// Opens the port with the settings' line parameters only: no
  /// identification, no firmware advisory (for a device cabled straight to
  /// the port). A failure shows the port-open warning; false then.
  bool OpenLine();
  /// Closes the port; the tool is disconnected whatever the manager answers.
  void Close();
  bool IsOpen();
  /// Ends every session (waiting with notifications still delivered),
  /// closes the port and the trace channels. Once.
  void Shutdown();

  std::function<void(int hint)> onHint;
  std::function<void(const QString& title)> onTitle;
  /// The open port's device went away: called on the GUI thread with the
  /// read error; false asks to be called again a little later (a job still
  /// finishing its report).
  std::function<bool(TovResult code)> onPortLost;

 private:
  void PortLost(TovResult code);

  CMurPxJobHost& host_;
  std::unique_ptr<CTovCtrlLogger> logger_;
  std::unique_ptr<CMurPxLink> link_;
  std::unique_ptr<CMurPxNotifyBridge> bridge_;
  /// The loop Shutdown runs while the sessions end (GUI thread only).
  QEventLoop* shutdownLoop_ = nullptr;
  bool shut_ = false;
  TovResult openResult_ = 0;
};

/*
 * Implements the document, which ties the settings, the event list, the views, the UI and the
 * connection together on the GUI thread. The constructor hands the connection a callback into
 * OnSessionNotify and subscribes to the connection's hint, title and port-lost hooks. Session
 * notifications go only to the listener a job registered, and a depth counter marks while one is
 * being handled. ConnectionSetUp runs once and opens the port or asks for Comm Properties.
 * OnCloseDocument shuts the connection down once and hands back the working settings; the
 * destructor calls it if nobody else did.
 */
#include "app/MurPxDoc.h"

#include <QDir>
#include <QFileInfo>

#include "app/MurPxRequests.h"
#include "app/MurPxUi.h"

// ui_ is declared before connection_, so it is already bound when the connection receives *this
// and the notification callback.
CMurPxDoc::CMurPxDoc(const ToolSettings& settings, std::unique_ptr<CMurPxLink> link, CMurPxUi& ui)
    : settings_(settings),
      ui_(ui),
      connection_(*this, std::move(link),
                  [this](uintptr_t code, intptr_t lParam) { return OnSessionNotify(code, lParam); }),
      title_(QStringLiteral("Disconnected")) {
  // The hooks are wired in the body, after every member exists, so no callback can reach a
  // half-built document.
  events_.onAdded = [this] { UpdateAllViews(HintNewMessages); };
  connection_.onHint = [this](int hint) { UpdateAllViews(hint); };
  connection_.onTitle = [this](const QString& t) { SetTitle(t); };
  connection_.onPortLost = [this](TovResult code) { return OnPortLost(code); };
}

CMurPxDoc::~CMurPxDoc() {
  // Makes sure the connection is shut down even when the application never closed the document
  // itself.
  if (!closed_) OnCloseDocument();
}

int CMurPxDoc::ShowBox(const QString& text, uint32_t flags, const QString& caption) {
  // An empty caption falls back to kBoxCaption.
  return ui_.MessageBox(text, caption.isEmpty() ? kBoxCaption : caption, flags);
}

void CMurPxDoc::AddMessage(const QString& text) { events_.Add(text); }

void CMurPxDoc::ReleaseListener(CMurPxSessionListener* listener) {
  // A listener that is no longer current is ignored, so a job being destroyed cannot unregister a
  // job that registered after it.
  if (current_ == listener) current_ = nullptr;
}

// Removes every entry equal to the view; it does nothing when the view was never added.
void CMurPxDoc::RemoveView(CMurPxViewSink* view) { std::erase(views_, view); }

void CMurPxDoc::UpdateAllViews(int hint) {
  for (CMurPxViewSink* v : views_) v->OnUpdate(hint);
}

void CMurPxDoc::SetTitle(const QString& title) {
  title_ = title;
  if (onTitleChanged) onTitleChanged(title_);
}

void CMurPxDoc::ConnectionSetUp() {
  // Guards the one-time set-up, so repeat calls change nothing.
  if (setUpDone_) return;
  setUpDone_ = true;
  connection_.SetUp();
  // The views show the disconnected state before any open is attempted.
  UpdateAllViews(HintDisconnected);
  if (!settings_.port.isEmpty()) {
    OpenPort();
  } else {
    CommProperties();
  }
}

bool CMurPxDoc::IsPortOpen() { return connection_.IsOpen(); }

bool CMurPxDoc::FramesKnown() { return IsPortOpen() && config_.numDriveFrames > 0; }

void CMurPxDoc::OpenPort() { connection_.Open(); }

bool CMurPxDoc::OpenPortLineOnly() { return connection_.OpenLine(); }

void CMurPxDoc::ClosePort() { connection_.Close(); }

bool CMurPxDoc::OnPortLost(TovResult code) {
  // A closed document or a port that is already shut needs no action, so the loss counts as
  // handled.
  if (closed_ || !IsPortOpen()) return true;
  // The job's task has already failed; let the job finish its report first.
  if (JobRunning()) return false;
  AddMessage(QStringLiteral("Comm port %1 lost (%2). Comm port closed; reopen it once the library "
                            "is connected again.")
                 .arg(settings_.port, QString::fromStdString(FormatResultCode(code)).trimmed()));
  ClosePort();
  return true;
}

void CMurPxDoc::CommProperties() {
  // The port in use stays on offer after another one is chosen.
  if (!settings_.port.isEmpty() && !usedPorts_.contains(settings_.port)) usedPorts_ << settings_.port;
  const std::optional<ToolSettings> chosen = ui_.Ask(CommPropertiesRequest{settings_, {}, usedPorts_});
  // A cancelled dialog, or one that returns settings equal to the current ones, leaves the port
  // alone.
  if (!chosen || *chosen == settings_) return;
  settings_ = *chosen;
  // The port is closed first so that OpenPort applies the newly chosen settings.
  if (IsPortOpen()) ClosePort();
  OpenPort();
}

std::optional<QString> CMurPxDoc::PickLogsFolder() {
  QString start = settings_.logsFolder;
  // Starting point: the stored folder, else the default folder if it exists, else the home folder.
  if (start.isEmpty()) {
    start = DefaultLogsStartFolder();
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
  }
  const std::optional<QString> chosen =
      ui_.PickFolder(QStringLiteral("Select the folder for collected logs"), start);
  // An empty choice is treated like a cancel and leaves the stored folder unchanged.
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  settings_.logsFolder = WithTrailingSlash(*chosen);
  return settings_.logsFolder;
}

intptr_t CMurPxDoc::OnSessionNotify(uintptr_t code, intptr_t lParam) {
  // With no registered job the session thread gets 0 as its answer.
  if (current_ == nullptr) return 0;
  // The depth counter covers nested notifications; InNotification stays true until the outermost
  // one returns.
  ++notifyDepth_;
  const intptr_t answer = current_->OnSessionNotify(code, lParam);
  --notifyDepth_;
  return answer;
}

ToolSettings CMurPxDoc::OnCloseDocument() {
  // A second call only returns the settings and does not shut the connection down again.
  if (closed_) return settings_;
  closed_ = true;
  connection_.Shutdown();
  return settings_;
}

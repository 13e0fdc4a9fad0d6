#include "app/MurPxDoc.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "app/MurPxNotifyBridge.h"
#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "framework/TovLogger.h"
#include "platform/MessageBox.h"

namespace {

// Trace files: the error-and-flow channel keeps five generations of 40 MiB,
// the port-traffic channel eight of 10 MiB.
constexpr char kErrLogName[] = "PelixErr.TOVLOG";
constexpr char kPioLogName[] = "PelixPio.TOVLOG";
constexpr uint32_t kErrLogLimit = 0x2800000;
constexpr int kErrLogGenerations = 5;
constexpr uint32_t kPioLogLimit = 0xA00000;
constexpr int kPioLogGenerations = 8;
constexpr int kTraceLevel = 7;

// The logger takes a strftime pattern; a '%' in the folder must stay literal.
std::string AsPattern(const QString& path) {
  return QString(path).replace(QLatin1Char('%'), QStringLiteral("%%")).toStdString();
}

QString ResultText(TovResult code) { return QString::fromStdString(FormatResultCode(code)); }

}  // namespace

CMurPxDoc::CMurPxDoc(const ToolSettings& settings, std::unique_ptr<CMurPxLink> link, CMurPxUi& ui)
    : settings_(settings),
      logger_(std::make_unique<CTovCtrlLogger>()),
      link_(std::move(link)),
      ui_(ui),
      title_(QStringLiteral("Disconnected")) {
  bridge_ = std::make_unique<CMurPxNotifyBridge>(
      [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message != kSessionNotifyMessage) return 0;
        return OnSessionNotify(wParam, lParam);
      });
}

CMurPxDoc::~CMurPxDoc() {
  if (!closed_) OnCloseDocument();
}

int CMurPxDoc::ShowBox(const QString& text, uint32_t flags, const QString& caption) {
  return ui_.MessageBox(dialogParent_, text, caption.isEmpty() ? kBoxCaption : caption, flags);
}

void CMurPxDoc::AddMessage(const QString& text) {
  pending_.append(text);
  UpdateAllViews(HintNewMessages);
}

QStringList CMurPxDoc::TakePendingMessages() {
  QStringList out;
  out.swap(pending_);
  return out;
}

void CMurPxDoc::RemoveView(CMurPxViewSink* view) {
  std::erase(views_, view);
}

void CMurPxDoc::UpdateAllViews(int hint) {
  for (CMurPxViewSink* v : views_) v->OnUpdate(hint);
}

void CMurPxDoc::SetTitle(const QString& title) {
  title_ = title;
  if (onTitleChanged) onTitleChanged(title_);
}

plat::NotifyTarget* CMurPxDoc::NotifyWindow() { return bridge_.get(); }

void CMurPxDoc::ConnectionSetUp() {
  if (setUpDone_) return;
  setUpDone_ = true;

  const QString folder = TraceFolder();
  QDir().mkpath(folder);
  logger_->SetFileName(kTovChannelFlow, AsPattern(folder + QLatin1Char('/') + QLatin1String(kErrLogName)));
  logger_->SetFileName(kTovChannelPort, AsPattern(folder + QLatin1Char('/') + QLatin1String(kPioLogName)));
  logger_->SetLimits(kTovChannelFlow, kErrLogLimit, kErrLogGenerations);
  logger_->SetLimits(kTovChannelPort, kPioLogLimit, kPioLogGenerations);
  logger_->SetLevel(kTovChannelFlow, kTraceLevel);
  logger_->SetLevel(kTovChannelPort, kTraceLevel);
  logger_->StartLogging(kTovChannelFlow);
  logger_->StartLogging(kTovChannelPort);

  link_->SetTimeouts(5000, 5000, 5000);
  link_->SetTimeouts(static_cast<uint32_t>(settings_.commandTimeout),
                     static_cast<uint32_t>(settings_.responseTimeout),
                     static_cast<uint32_t>(settings_.getLogTimeout));
  link_->SetLogger(logger_.get());
  link_->SetNotifyWindow(bridge_.get(), kSessionNotifyMessage);
  // The reader thread tells of a lost line; the GUI thread handles it later
  // (never once the bridge, and with it the document, is gone).
  link_->SetPortLostHandler([bridge = bridge_.get(), this](TovResult code) {
    QMetaObject::invokeMethod(bridge, [this, code] { OnPortLost(code); }, Qt::QueuedConnection);
  });

  UpdateAllViews(HintDisconnected);
  if (!settings_.port.isEmpty()) {
    OpenPort();
  } else {
    CommProperties();
  }
}

bool CMurPxDoc::IsPortOpen() { return link_->IsPortOpen(); }

bool CMurPxDoc::FramesKnown() { return IsPortOpen() && config_.numDriveFrames > 0; }

void CMurPxDoc::OpenPort() {
  std::string name;
  plat::Dcb dcb;
  link_->GetPortSettings(&name, &dcb);
  name = settings_.port.toStdString();
  // Raw line: every kind of flow control and character substitution off;
  // parity checking and continue-on-XOFF stay as the port had them.
  const uint32_t keepParity = dcb.fParity;
  const uint32_t keepTxContinue = dcb.fTXContinueOnXoff;
  dcb = plat::Dcb{};
  dcb.DCBlength = 28;
  dcb.BaudRate = static_cast<uint32_t>(settings_.portSpeed);
  dcb.ByteSize = settings_.byteSize;
  dcb.Parity = settings_.parity;
  dcb.StopBits = static_cast<uint8_t>(settings_.stopBits);
  dcb.fBinary = 1;
  dcb.fParity = keepParity;
  dcb.fTXContinueOnXoff = keepTxContinue;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fOutX = dcb.fInX = 0;
  dcb.fErrorChar = dcb.fNull = 0;
  dcb.fRtsControl = 0;
  dcb.fAbortOnError = 0;
  link_->SetPortSettings(name, dcb);

  const TovResult opened = link_->OpenPort();
  if (opened != 0) {
    ShowBox(QStringLiteral("Unable to open comm port \nCheck port configuration\n\nError Code:%1\n%2")
                .arg(static_cast<int>(opened))
                .arg(ResultText(opened)),
            plat::kMbOk | plat::kMbIconWarning);
    return;
  }
  SetTitle(settings_.port);

  TovResult r;
  {
    CMurPxJob_GetActiveNodes job(*this);
    r = job.Run(true);
  }
  if (r != 0 && r != kDebFramesUnknown) {
    ClosePort();
    return;
  }

  const FirmwareAdvisory advice = AdviseOnFirmware(config_.firmwareLevel);
  ShowBox(QString::fromStdString(advice.text),
          plat::kMbOk | (advice.warning ? plat::kMbIconWarning : plat::kMbIconInformation));

  if (config_.activeNodes.empty()) {
    // The text tells the engineer the port is closed and to reopen it, so
    // close it: leaving it open would grey out "Open Comm Port" and leave the
    // port-bound commands enabled against a library that does not answer.
    ClosePort();
    ShowBox(QString::fromLatin1(kNoResponseText), plat::kMbOk);
    return;
  }
  UpdateAllViews(config_.numDriveFrames > 0 ? HintConnected : HintLibraryOnly);
}

void CMurPxDoc::ClosePort() {
  const TovResult r = link_->ClosePort();
  if (r != 0) {
    ShowBox(QStringLiteral("Failed to close comm port \nError Code:%1\n%2")
                .arg(static_cast<int>(r))
                .arg(ResultText(r)),
            plat::kMbOk | plat::kMbIconWarning);
  }
  config_.Clear();
  SetTitle(QStringLiteral("Disconnected"));
  UpdateAllViews(HintDisconnected);
}

void CMurPxDoc::OnPortLost(TovResult code) {
  if (closed_ || !IsPortOpen()) return;
  if (JobRunning()) {
    // The job's task has already failed; let the job finish its report.
    QTimer::singleShot(100, bridge_.get(), [this, code] { OnPortLost(code); });
    return;
  }
  AddMessage(QStringLiteral("Comm port %1 lost (%2). Comm port closed; reopen it once the library "
                            "is connected again.")
                 .arg(settings_.port, ResultText(code).trimmed()));
  ClosePort();
}

void CMurPxDoc::CommProperties() {
  CMurPxDlgCommProperties dlg(settings_, dialogParent_);
  if (ui_.Exec(dlg) != QDialog::Accepted) return;
  const ToolSettings chosen = dlg.Result();
  if (chosen == settings_) return;
  settings_ = chosen;
  if (IsPortOpen()) ClosePort();
  OpenPort();
}

bool CMurPxDoc::PickLogsFolder() {
  QString start = settings_.logsFolder;
  if (start.isEmpty()) {
    start = DefaultLogsStartFolder();
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
  }
  const std::optional<QString> chosen =
      ui_.PickFolder(dialogParent_, QStringLiteral("Select the folder for collected logs"), start);
  if (!chosen || chosen->isEmpty()) return false;
  settings_.logsFolder = WithTrailingSlash(*chosen);
  return true;
}

void CMurPxDoc::ReleaseCurrentJob(CMurPxJob* job) {
  if (currentJob_ == job) currentJob_ = nullptr;
}

intptr_t CMurPxDoc::OnSessionNotify(uintptr_t code, intptr_t lParam) {
  CMurPxJob* job = currentJob_;
  if (job == nullptr) return 0;
  std::unique_ptr<CMurPxSession> session = link_->SessionFromParam(lParam);
  if (!session) return 0;
  switch (code) {
    case kNotifyReady: job->OnSessionReady(*session); return 0;
    case kNotifyTaskComplete: job->OnTaskCompleted(*session); return 0;
    case kNotifyProgress: return job->OnTaskProgress(*session);
    case kNotifyPipeUnused:
    case kNotifyPipeAccepted:
    case kNotifyPipeFailure:
    case kNotifyEnded: job->OnSessionEnded(session.get()); return 0;
    default: return 0;
  }
}

ToolSettings CMurPxDoc::OnCloseDocument() {
  if (closed_) return settings_;
  closed_ = true;
  link_->CloseAllSessions();
  // A session ends on its own thread within one wait slice and sends its
  // last notifications through the GUI thread, so keep delivering them.
  QDeadlineTimer deadline(10000);
  while (link_->GetSessionCount() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  if (link_->IsPortOpen()) link_->ClosePort();
  link_->SetPortLostHandler({});
  link_->SetNotifyWindow(nullptr, kSessionNotifyMessage);
  bridge_->Shutdown();
  logger_->StopLogging(kTovChannelFlow);
  logger_->StopLogging(kTovChannelPort);
  link_->SetLogger(nullptr);
  return settings_;
}

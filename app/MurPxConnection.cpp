#include "app/MurPxConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <thread>

#include "app/MurPxJobHost.h"
#include "app/MurPxLink.h"
#include "app/MurPxNotifyBridge.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "framework/TovLogger.h"
#include "framework/TovPortMessages.h"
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
/// How long closing the document waits for the sessions to end.
constexpr uint32_t kSessionEndWaitMs = 10000;
/// Sent through the bridge once the sessions are gone (or the wait ran out).
constexpr uint32_t kSessionsGoneMessage = kSessionNotifyMessage + 1;

/// Adds each line of text to the event list.
void AddLines(CMurPxJobHost& host, const QString& text) {
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) host.AddMessage(line);
}

}  // namespace

CMurPxConnection::CMurPxConnection(CMurPxJobHost& host, std::unique_ptr<CMurPxLink> link,
                                   std::function<intptr_t(uintptr_t, intptr_t)> notify)
    : host_(host), logger_(std::make_unique<CTovCtrlLogger>()), link_(std::move(link)) {
  bridge_ = std::make_unique<CMurPxNotifyBridge>(
      [this, notify = std::move(notify)](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == kSessionsGoneMessage) {
          if (shutdownLoop_ != nullptr) shutdownLoop_->quit();
          return 0;
        }
        if (message != kSessionNotifyMessage) return 0;
        return notify(wParam, lParam);
      });
}

CMurPxConnection::~CMurPxConnection() { Shutdown(); }

plat::NotifyTarget* CMurPxConnection::NotifyWindow() { return bridge_.get(); }

void CMurPxConnection::SetUp(bool traces) {
  const QString folder = TraceFolder();
  if (traces) QDir().mkpath(folder);
  logger_->SetFileName(kTovChannelFlow, (folder + QLatin1Char('/') + QLatin1String(kErrLogName)).toStdString());
  logger_->SetFileName(kTovChannelPort, (folder + QLatin1Char('/') + QLatin1String(kPioLogName)).toStdString());
  logger_->SetLimits(kTovChannelFlow, kErrLogLimit, kErrLogGenerations);
  logger_->SetLimits(kTovChannelPort, kPioLogLimit, kPioLogGenerations);
  logger_->SetLevel(kTovChannelFlow, kTraceLevel);
  logger_->SetLevel(kTovChannelPort, kTraceLevel);
  // A trace that cannot be written (another instance holds the file) is
  // said on stderr and in the event list, not only in a box.
  for (const int channel : {kTovChannelFlow, kTovChannelPort}) {
    if (!traces) break;
    const std::string notice = TovTraceStartNotice(*logger_, channel, logger_->StartLogging(channel));
    if (notice.empty()) continue;
    std::fprintf(stderr, "pelix: %s\n", notice.c_str());
    host_.AddMessage(QString::fromStdString(notice));
  }

  const ToolSettings& s = host_.Settings();
  link_->SetTimeouts(5000, 5000, 5000);
  link_->SetTimeouts(static_cast<uint32_t>(s.commandTimeout), static_cast<uint32_t>(s.responseTimeout),
                     static_cast<uint32_t>(s.getLogTimeout));
  link_->SetLogger(logger_.get());
  link_->SetNotifyWindow(bridge_.get(), kSessionNotifyMessage);
  // The reader thread tells of a lost line; the GUI thread handles it later
  // (never once the bridge is gone).
  link_->SetPortLostHandler([this](TovResult code) {
    QMetaObject::invokeMethod(bridge_.get(), [this, code] { PortLost(code); }, Qt::QueuedConnection);
  });
}

void CMurPxConnection::PortLost(TovResult code) {
  if (shut_ || !onPortLost) return;
  if (!onPortLost(code)) QTimer::singleShot(100, bridge_.get(), [this, code] { PortLost(code); });
}

bool CMurPxConnection::IsOpen() { return link_->IsPortOpen(); }

bool CMurPxConnection::Open() {
  if (!OpenLine()) return false;

  TovResult r;
  {
    CMurPxJob_GetActiveNodes job(host_);
    r = job.Run(true);
  }
  openResult_ = r == kDebFramesUnknown ? 0 : r;
  if (r != 0 && r != kDebFramesUnknown) {
    Close();
    return false;
  }

  const CMurPxCfgSysData& config = host_.Config();
  const FirmwareAdvisory advice = AdviseOnFirmware(config.firmwareLevel);
  host_.ShowBox(QString::fromStdString(advice.text),
                plat::kMbOk | (advice.warning ? plat::kMbIconWarning : plat::kMbIconInformation));

  if (config.activeNodes.empty()) {
    // The text tells the engineer the port is closed and to reopen it, so
    // close it: leaving it open would grey out "Open Comm Port" and leave the
    // port-bound commands enabled against a library that does not answer.
    Close();
    host_.ShowBox(QString::fromLatin1(kNoResponseText), plat::kMbOk);
    return false;
  }
  if (onHint) onHint(config.numDriveFrames > 0 ? HintConnected : HintLibraryOnly);
  return true;
}

bool CMurPxConnection::OpenLine() {
  const ToolSettings& settings = host_.Settings();
  std::string name;
  plat::Dcb dcb;
  link_->GetPortSettings(&name, &dcb);
  name = settings.port.toStdString();
  // Raw line: every kind of flow control and character substitution off;
  // parity checking and continue-on-XOFF stay as the port had them.
  const uint32_t keepParity = dcb.fParity;
  const uint32_t keepTxContinue = dcb.fTXContinueOnXoff;
  dcb = plat::Dcb{};
  dcb.DCBlength = 28;
  dcb.BaudRate = static_cast<uint32_t>(settings.portSpeed);
  dcb.ByteSize = settings.byteSize;
  dcb.Parity = settings.parity;
  dcb.StopBits = static_cast<uint8_t>(settings.stopBits);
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
  openResult_ = opened;
  if (opened != 0) {
    // A device that opened but refused its line settings is still held
    // (with its lock): release it, so that the port is closed in truth, as
    // the title, the buttons and the menus will say.
    if (link_->IsPortOpen()) (void)link_->ClosePort();
    host_.Config().Clear();
    if (onTitle) onTitle(QStringLiteral("Disconnected"));
    if (onHint) onHint(HintDisconnected);
    // The device, the code's text and what to do, as every program says it.
    const QString failure = QString::fromStdString(TovPortOpenFailureText(name, opened)).trimmed();
    AddLines(host_, failure);
    host_.ShowBox(failure, plat::kMbOk | plat::kMbIconWarning);
    return false;
  }
  host_.AddMessage(QStringLiteral("Opened the debug port %1 at %2 baud.").arg(settings.port).arg(settings.portSpeed));
  if (onTitle) onTitle(settings.port);
  return true;
}

void CMurPxConnection::Close() {
  std::string name;
  plat::Dcb dcb;
  link_->GetPortSettings(&name, &dcb);
  const QString device = QString::fromStdString(name);
  const TovResult r = link_->ClosePort();
  if (r != 0) {
    const QString failure = QStringLiteral("Cannot close the debug port %1: %2")
                                .arg(device, QString::fromStdString(FormatResultCode(r)).trimmed());
    AddLines(host_, failure);
    host_.ShowBox(failure, plat::kMbOk | plat::kMbIconWarning);
  } else {
    host_.AddMessage(QStringLiteral("Closed the debug port %1.").arg(device));
  }
  host_.Config().Clear();
  if (onTitle) onTitle(QStringLiteral("Disconnected"));
  if (onHint) onHint(HintDisconnected);
}

void CMurPxConnection::Shutdown() {
  if (shut_) return;
  shut_ = true;
  link_->CloseAllSessions();
  // A session ends on its own thread and sends its last notifications
  // through this one: deliver them while a helper waits (at most 10 s) for
  // the sessions to be gone. Without an application object no loop can run;
  // shutting the bridge below then releases a session waiting on it.
  if (link_->GetSessionCount() > 0 && QCoreApplication::instance() != nullptr) {
    QEventLoop loop;
    shutdownLoop_ = &loop;
    std::thread waiter([this] {
      link_->WaitForNoSessions(kSessionEndWaitMs);
      bridge_->Send(kSessionsGoneMessage, 0, 0);
    });
    loop.exec();
    waiter.join();
    shutdownLoop_ = nullptr;
  }
  if (link_->IsPortOpen()) link_->ClosePort();
  link_->SetPortLostHandler({});
  link_->SetNotifyWindow(nullptr, kSessionNotifyMessage);
  bridge_->Shutdown();
  logger_->StopLogging(kTovChannelFlow);
  logger_->StopLogging(kTovChannelPort);
  link_->SetLogger(nullptr);
}

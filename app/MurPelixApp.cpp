/*
 * Starts and ends the tool: InitInstance names the profile, loads the settings, makes the link,
 * then builds the document, the frame and the message-box bridge in that order. ExitInstance,
 * which the destructor also runs, takes the document's settings, saves them, and tears everything
 * down.
 */
#include "app/MurPelixApp.h"

#include <QApplication>
#include <QSettings>

#include "app/MurPxDoc.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxNotifyBridge.h"
#include "app/MurPxWidgetUi.h"
#include "platform/MessageBox.h"

CMurPelixApp::CMurPelixApp(CMurPxUi& ui, LinkFactory linkFactory)
    : ui_(ui), linkFactory_(linkFactory) {}

CMurPelixApp::~CMurPelixApp() { ExitInstance(); }

bool CMurPelixApp::InitInstance(bool show) {
  QCoreApplication::setOrganizationName(QLatin1String(kPelixProfileRoot));
  QCoreApplication::setApplicationName(QLatin1String(kPelixProfileName));
  QCoreApplication::setApplicationVersion(QLatin1String(kPelixVersion));
  QGuiApplication::setApplicationDisplayName(QLatin1String(kPelixTitle));
  {
    QSettings profile{QString::fromLatin1(kPelixProfileRoot), QString::fromLatin1(kPelixProfileName)};
    settings_ = ToolSettings::Load(profile);
  }
  // A missing factory or a null link stops start-up before any document exists, so a later
  // ExitInstance finds doc_ null and writes nothing.
  std::unique_ptr<CMurPxLink> link = linkFactory_ ? linkFactory_() : nullptr;
  if (!link) return false;
  doc_ = std::make_unique<CMurPxDoc>(settings_, std::move(link), ui_);
  frame_ = std::make_unique<CMurPxMainFrame>(*doc_);
  if (auto* widgetUi = dynamic_cast<CMurPxWidgetUi*>(&ui_)) widgetUi->SetParentWindow(frame_.get());
  boxes_ = std::make_unique<CMurPxBoxBridge>(ui_);
  plat::SetMessageBoxHandler(boxes_.get());
  if (show) frame_->ShowAndConnect();
  return true;
}

void CMurPelixApp::ExitInstance() {
  if (exited_ || !doc_) return;
  exited_ = true;
  settings_ = doc_->OnCloseDocument();
  {
    QSettings profile{QString::fromLatin1(kPelixProfileRoot), QString::fromLatin1(kPelixProfileName)};
    settings_.Save(profile);
  }
  // The bridge is stopped and unhooked from the framework before frame and document go, so no box
  // is routed to a destroyed object.
  boxes_->Shutdown();
  plat::SetMessageBoxHandler(nullptr);
  frame_.reset();
  doc_.reset();
  boxes_.reset();
}

// pelix: the field-service GUI for the Q470 tape library.
#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#include "app/MurPelixApp.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxWidgetUi.h"
#include "app/MurPxUi.h"
#include "platform/QuitSignals.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setWindowIcon(PelixIcon());
  CMurPxWidgetUi ui;
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  if (!app.InitInstance()) return 1;
  QObject::connect(app.Frame(), &CMurPxMainFrame::closed, &qapp, &QApplication::quit);
  // SIGTERM, SIGINT and SIGHUP end the tool as its Exit does, so that the
  // settings and the traces are written: every event loop ends (a dialog's
  // too, without asking), then ExitInstance closes the document.
  std::unique_ptr<QSocketNotifier> quitNotifier;
  if (const int quitFd = plat::WatchQuitSignals(); quitFd >= 0) {
    quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
    QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &qapp, [quitFd] {
      while (plat::TakeQuitSignal(quitFd) != 0) {
      }
      QApplication::exit(0);
    });
  }
  const int rc = QApplication::exec();
  app.ExitInstance();
  return rc;
}

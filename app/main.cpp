// pelix: the field-service GUI for the Q470 tape library.
#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/MurPelixApp.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxWidgetUi.h"
#include "app/MurPxUi.h"
#include "platform/QuitSignals.h"
#include "PelixVersion.h"

int main(int argc, char** argv) {
  // --version answers before Qt looks for a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("pelix %s\n", kPelixVersion);
      return 0;
    }
  }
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

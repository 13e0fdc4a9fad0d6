// pelix: the field-service GUI for the Q470 tape library.
#include <QApplication>

#include "app/MurPelixApp.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxWidgetUi.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setWindowIcon(PelixIcon());
  CMurPxWidgetUi ui;
  CMurPelixApp app(ui, &MakeDebCtrlLink);
  if (!app.InitInstance()) return 1;
  QObject::connect(app.Frame(), &CMurPxMainFrame::closed, &qapp, &QApplication::quit);
  const int rc = QApplication::exec();
  app.ExitInstance();
  return rc;
}

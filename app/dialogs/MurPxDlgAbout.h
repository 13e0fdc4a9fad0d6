// The About box: program name, version and build date.
#pragma once

#include <QDialog>

class CMurPxDlgAbout final : public QDialog {
  Q_OBJECT
 public:
  explicit CMurPxDlgAbout(QWidget* parent);
};

/*
 * Builds the fixed-size About box: the program icon at 48 by 48 beside the version line and a
 * build date label, with a single OK button that accepts.
 */
#include "app/dialogs/MurPxDlgAbout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PelixVersion.h"
#include "app/MurPxMainFrame.h"
#include "app/dialogs/MurPxDlgKeyboard.h"

CMurPxDlgAbout::CMurPxDlgAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QStringLiteral("About Pelix"));
  // Clearing the context-help hint removes the question-mark button from the title bar.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* icon = new QLabel(this);
  icon->setPixmap(PelixIcon().pixmap(48, 48));
  auto* version = new QLabel(QLatin1String(kPelixVersionLine), this);
  version->setObjectName(QStringLiteral("aboutVersion"));
  auto* date = new QLabel(QStringLiteral("Build Date: Aug 10 2015"), this);
  date->setObjectName(QStringLiteral("aboutDate"));
  auto* texts = new QVBoxLayout;
  texts->addWidget(version);
  texts->addWidget(date);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* v = new QVBoxLayout(this);
  v->addLayout(row);
  v->addWidget(buttons);
  // SetFixedSize keeps the box at its layout's size hint, so it cannot be resized.
  v->setSizeConstraint(QLayout::SetFixedSize);
  TabInVisualOrder(this);
}

#include "app/MurPxUi.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/MessageBox.h"

int CMurPxWidgetUi::MessageBox(QWidget* parent, const QString& text, const QString& caption,
                               uint32_t flags) {
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (flags & 0xF0) {
    case plat::kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case plat::kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case plat::kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case plat::kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (flags & 0x0F) {
    case plat::kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case plat::kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case plat::kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return plat::kIdOk;
    case QMessageBox::Yes: return plat::kIdYes;
    case QMessageBox::No: return plat::kIdNo;
    default: return plat::kIdCancel;
  }
}

std::optional<QString> CMurPxWidgetUi::PickFolder(QWidget* parent, const QString& title,
                                                  const QString& start) {
  const QString dir = QFileDialog::getExistingDirectory(parent, title, start);
  if (dir.isEmpty()) return std::nullopt;
  return dir;
}

std::optional<QString> CMurPxWidgetUi::OpenFile(QWidget* parent, const QString& title,
                                                const QString& start, const QString& filter) {
  const QString f = QFileDialog::getOpenFileName(parent, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

std::optional<QStringList> CMurPxWidgetUi::OpenFiles(QWidget* parent, const QString& title,
                                                     const QString& start, const QString& filter) {
  const QStringList f = QFileDialog::getOpenFileNames(parent, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

std::optional<QString> CMurPxWidgetUi::SaveFile(QWidget* parent, const QString& title,
                                                const QString& start, const QString& filter) {
  const QString f = QFileDialog::getSaveFileName(parent, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

int CMurPxWidgetUi::Exec(QDialog& dialog) { return dialog.exec(); }

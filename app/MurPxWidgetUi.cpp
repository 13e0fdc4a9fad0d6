#include "app/MurPxWidgetUi.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs/MurPxDlgJobProgress.h"
#include "platform/MessageBox.h"

CMurPxWidgetUi::CMurPxWidgetUi() { RegisterDialogs(*this); }

int CMurPxWidgetUi::MessageBox(const QString& text, const QString& caption, uint32_t flags) {
  QMessageBox box(parent_);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (flags & 0xF0) {
    case plat::kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case plat::kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case plat::kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case plat::kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // The buttons in order: the first is the default unless kMbDefButton2.
  QMessageBox::StandardButton first = QMessageBox::Ok;
  QMessageBox::StandardButton second = QMessageBox::NoButton;
  switch (flags & 0x0F) {
    case plat::kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      second = QMessageBox::Cancel;
      break;
    case plat::kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      first = QMessageBox::Yes;
      second = QMessageBox::No;
      break;
    case plat::kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      first = QMessageBox::Yes;
      second = QMessageBox::No;
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  box.setDefaultButton((flags & plat::kMbDefButton2) != 0 && second != QMessageBox::NoButton ? second : first);
  switch (box.exec()) {
    case QMessageBox::Ok: return plat::kIdOk;
    case QMessageBox::Yes: return plat::kIdYes;
    case QMessageBox::No: return plat::kIdNo;
    default: return plat::kIdCancel;
  }
}

std::optional<QString> CMurPxWidgetUi::PickFolder(const QString& title, const QString& start) {
  const QString dir = QFileDialog::getExistingDirectory(parent_, title, start);
  if (dir.isEmpty()) return std::nullopt;
  return dir;
}

std::optional<QString> CMurPxWidgetUi::OpenFile(const QString& title, const QString& start,
                                                const QString& filter) {
  const QString f = QFileDialog::getOpenFileName(parent_, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

std::optional<QStringList> CMurPxWidgetUi::OpenFiles(const QString& title, const QString& start,
                                                     const QString& filter) {
  const QStringList f = QFileDialog::getOpenFileNames(parent_, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

std::optional<QString> CMurPxWidgetUi::SaveFile(const QString& title, const QString& start,
                                                const QString& filter) {
  const QString f = QFileDialog::getSaveFileName(parent_, title, start, filter);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

void CMurPxWidgetUi::RunProgress(CMurPxProgressOwner& owner) {
  CMurPxDlgJobProgress dialog(owner, parent_);
  dialog.RunModal();
}

std::any CMurPxWidgetUi::AskDialog(const DialogQuestion& question) {
  auto it = dialogs_.find(question.type);
  if (it == dialogs_.end()) {
    MessageBox(QStringLiteral("The dialog \"%1\" is not available in this build of Pelix.")
                   .arg(QString::fromLatin1(question.name)),
               kBoxCaption, plat::kMbOk | plat::kMbIconInformation);
    return {};
  }
  return it->second(question, parent_);
}

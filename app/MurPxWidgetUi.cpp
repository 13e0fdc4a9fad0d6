/*
 * Implements the widget UI. Message boxes map the platform's flag bits onto a QMessageBox and map
 * its answer back to a platform id. Every file and folder picker goes through RunPicker and keeps
 * its size in the profile. Dialog requests are looked up by request type in the dialogs_ table,
 * which RegisterDialogs fills at construction. All of these are parented to parent_, which may be
 * null.
 */
#include "app/MurPxWidgetUi.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

#include "app/MurPxSettings.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "platform/MessageBox.h"

namespace {

/// Runs a file or folder picker: in the detail view (name, size, date), as
/// large as the engineer last left one, at first large enough for those
/// columns. The size is kept in the profile under a key of this program's.
std::optional<QStringList> RunPicker(QWidget* parent, const QString& title, const QString& start,
                                     const QString& filter, QFileDialog::FileMode mode,
                                     QFileDialog::AcceptMode accept) {
  QFileDialog dialog(parent, title, start, filter);
  dialog.setObjectName(QStringLiteral("filePicker"));
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setViewMode(QFileDialog::Detail);
  QSettings profile(QString::fromLatin1(kPelixProfileRoot), QString::fromLatin1(kPelixProfileName));
  const QSize saved = profile.value(QString::fromLatin1(kFilePickerSizeKey)).toSize();
  // A saved size is grown to at least the dialog's minimum size hint. With no valid saved size,
  // the picker opens at kFilePickerSize, 960 by 600.
  dialog.resize(saved.isValid() ? saved.expandedTo(dialog.minimumSizeHint()) : kFilePickerSize);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The size is stored whether the picker was accepted or cancelled.
  profile.setValue(QString::fromLatin1(kFilePickerSizeKey), dialog.size());
  // An accepted picker with no selection counts as cancelled.
  if (!ok || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles();
}

std::optional<QString> First(const std::optional<QStringList>& files) {
  // RunPicker never returns an empty list, so front() always has an entry. Single-file pickers
  // take that first path, and an empty first path also counts as cancelled.
  if (!files || files->front().isEmpty()) return std::nullopt;
  return files->front();
}

}  // namespace

CMurPxWidgetUi::CMurPxWidgetUi() { RegisterDialogs(*this); }

int CMurPxWidgetUi::MessageBox(const QString& text, const QString& caption, uint32_t flags) {
  QMessageBox box(parent_);
  box.setWindowTitle(caption);
  box.setText(text);
  // The high four bits pick the icon and the low four the button set. Any other value leaves no
  // icon, or OK alone.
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
  // kMbDefButton2 makes the second button the default only when the set has one; with OK alone the
  // default stays on OK. For example, kMbYesNo | kMbDefButton2 defaults to No.
  box.setDefaultButton((flags & plat::kMbDefButton2) != 0 && second != QMessageBox::NoButton ? second : first);
  // Any result other than Ok, Yes or No, such as Cancel, maps to kIdCancel.
  switch (box.exec()) {
    case QMessageBox::Ok: return plat::kIdOk;
    case QMessageBox::Yes: return plat::kIdYes;
    case QMessageBox::No: return plat::kIdNo;
    default: return plat::kIdCancel;
  }
}

std::optional<QString> CMurPxWidgetUi::PickFolder(const QString& title, const QString& start) {
  return First(RunPicker(parent_, title, start, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen));
}

std::optional<QString> CMurPxWidgetUi::OpenFile(const QString& title, const QString& start,
                                                const QString& filter) {
  return First(RunPicker(parent_, title, start, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

std::optional<QStringList> CMurPxWidgetUi::OpenFiles(const QString& title, const QString& start,
                                                     const QString& filter) {
  return RunPicker(parent_, title, start, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

std::optional<QString> CMurPxWidgetUi::SaveFile(const QString& title, const QString& start,
                                                const QString& filter) {
  return First(RunPicker(parent_, title, start, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave));
}

void CMurPxWidgetUi::RunProgress(CMurPxProgressOwner& owner) {
  CMurPxDlgJobProgress dialog(owner, parent_);
  dialog.RunModal();
}

std::any CMurPxWidgetUi::AskDialog(const DialogQuestion& question) {
  auto it = dialogs_.find(question.type);
  // A request type without a registered dialog is reported in a message box and answered as if
  // cancelled, with an empty any.
  if (it == dialogs_.end()) {
    MessageBox(QStringLiteral("The dialog \"%1\" is not available in this build of Pelix.")
                   .arg(QString::fromLatin1(question.name)),
               kBoxCaption, plat::kMbOk | plat::kMbIconInformation);
    return {};
  }
  // The registered wrapper casts the request back to its own type and wraps a non-empty result in
  // an any.
  return it->second(question, parent_);
}

// Every question the tool puts to the engineer goes through CMurPxUi: message
// boxes, folder and file pickers, and the modal run of its own dialogs. The
// production implementation shows real widgets; tests install one that
// answers from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QDialog;
class QWidget;

class CMurPxUi {
 public:
  virtual ~CMurPxUi() = default;
  /// Shows a message box with plat::kMb* buttons and icon; returns the
  /// plat::kId* answer. GUI thread.
  virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption,
                         uint32_t flags) = 0;
  /// Folder picker opened on start; nullopt when cancelled. GUI thread.
  virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title,
                                            const QString& start) = 0;
  /// Open-file picker (filter in Qt's "Text (*.txt)" form); nullopt when cancelled.
  virtual std::optional<QString> OpenFile(QWidget* parent, const QString& title,
                                          const QString& start, const QString& filter) = 0;
  /// Multiple-selection open-file picker; nullopt when cancelled.
  virtual std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title,
                                               const QString& start, const QString& filter) = 0;
  /// Save-file picker; nullopt when cancelled.
  virtual std::optional<QString> SaveFile(QWidget* parent, const QString& title,
                                          const QString& start, const QString& filter) = 0;
  /// Runs one of the tool's own dialogs modally; returns QDialog::Accepted or
  /// Rejected. GUI thread.
  virtual int Exec(QDialog& dialog) = 0;
};

/// The production implementation with QMessageBox, QFileDialog and exec().
class CMurPxWidgetUi final : public CMurPxUi {
 public:
  int MessageBox(QWidget* parent, const QString& text, const QString& caption,
                 uint32_t flags) override;
  std::optional<QString> PickFolder(QWidget* parent, const QString& title,
                                    const QString& start) override;
  std::optional<QString> OpenFile(QWidget* parent, const QString& title, const QString& start,
                                  const QString& filter) override;
  std::optional<QStringList> OpenFiles(QWidget* parent, const QString& title,
                                       const QString& start, const QString& filter) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& title, const QString& start,
                                  const QString& filter) override;
  int Exec(QDialog& dialog) override;
};

/// Caption of the tool's own message boxes.
inline const QString kBoxCaption = QStringLiteral("Pelix");

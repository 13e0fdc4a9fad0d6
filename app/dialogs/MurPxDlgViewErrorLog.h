// "View Error Log": lists a saved error log (a plain log or a log bundle),
// one line per entry in a fixed font, decodes an entry on a double click or
// Enter (walking on with Prev and Next), and saves the list as text. It asks
// for its files and shows the decoded entries through the UI it is given.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/MurPxRequests.h"

class CMurPxUi;
class QLabel;
class QListWidget;
class QPushButton;

class CMurPxDlgViewErrorLog final : public QDialog {
  Q_OBJECT
 public:
  /// Boxes, pickers and the decoded-entry dialogs go through ui. GUI thread.
  CMurPxDlgViewErrorLog(CMurPxUi& ui, const ViewErrorLogRequest& request, QWidget* parent);

  /// Sets the fixed font, asks for the log file and lists it. False when the
  /// viewer is not to be shown: the picker was cancelled, the file could not
  /// be read or no fixed font exists (each reported but the cancel).
  bool Open();

  /// Decodes the entry of a list row as a double click does, then the
  /// entries Prev and Next lead to, until a dialog is closed.
  void DecodeRow(int row);
  /// "Save To File": every list line, CR LF after each.
  void SaveToFile();

  /// The file listed (after Open).
  const QString& FileName() const { return file_; }
  QListWidget* List() const { return list_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FileError(const QString& path, uint32_t osError, bool writing);

  CMurPxUi& ui_;
  ViewErrorLogRequest request_;
  QString file_;
  std::vector<std::string> lines_;
  std::optional<QPoint> lastPosition_;  // of the last decoded-entry dialog
  QLabel* hint_;
  QListWidget* list_;
  QPushButton* save_;
  QPushButton* close_;
};

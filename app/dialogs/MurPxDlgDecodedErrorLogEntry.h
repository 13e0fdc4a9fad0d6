// "Decoded Error Log Entry": one error-log entry field by field, and the
// larger form for an entry with a trailer record, which adds the source and
// destination locations and the cartridge serials. Both close with Close,
// Prev or Next and say where they were, so the next one opens in the same
// place.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <optional>

class QGridLayout;
class QLineEdit;
class QVBoxLayout;

/// The buttons that close a decoded-entry dialog (its result codes).
enum DecodedEntryButton : int {
  kDecodedClose = 1,
  kDecodedPrev = 1022,
  kDecodedNext = 1023,
};

/// What a decoded-entry dialog shows.
struct DecodedEntryValue {
  QString line;     ///< the entry's list line
  QString trailer;  ///< its trailer's list line (the trailer form only)
  std::optional<QPoint> position;  ///< where the previous one was, if any
};

/// How it was closed (Escape counts as Close) and where it was.
struct DecodedEntryResult {
  int button = kDecodedClose;
  QPoint position;
};

class CMurPxDlgDecodedErrorLogEntry : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgDecodedErrorLogEntry(const DecodedEntryValue& value, QWidget* parent);

  /// Meaningful once the dialog has closed.
  DecodedEntryResult Result() const { return result_; }
  /// A field by its object name ("hecHecqText", "parameter3" ...); null when unknown.
  QLineEdit* Field(const QString& name) const;

  void done(int r) override;

 protected:
  /// Builds the entry's fields; the trailer form adds its group before the buttons.
  CMurPxDlgDecodedErrorLogEntry(const DecodedEntryValue& value, QWidget* parent, bool withTrailer);
  /// A read-only field chars characters wide (0: a long text that stretches)
  /// at column + 1, with its label (if any) at column.
  QLineEdit* AddField(QGridLayout* grid, int row, int column, const QString& label,
                      const QString& name, const std::string& text, int chars);

 private:
  void AddTrailer(const DecodedEntryValue& value, QVBoxLayout* box);

  DecodedEntryResult result_;
};

class CMurPxDlgDecodedErrorLogWTrail final : public CMurPxDlgDecodedErrorLogEntry {
  Q_OBJECT
 public:
  CMurPxDlgDecodedErrorLogWTrail(const DecodedEntryValue& value, QWidget* parent)
      : CMurPxDlgDecodedErrorLogEntry(value, parent, true) {}
};

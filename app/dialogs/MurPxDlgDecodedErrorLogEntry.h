// "Decoded Error Log Entry": one error-log entry field by field, and the
// larger form for an entry with a trailer record, which adds the source and
// destination locations and the cartridge serials. Both close with Close,
// Prev or Next and say where they were, so the next one opens in the same
// place (DecodedEntryRequest in, DecodedEntryResult out).
#pragma once

#include <QDialog>

#include "app/MurPxRequests.h"

class QGridLayout;
class QLineEdit;
class QVBoxLayout;

class CMurPxDlgDecodedErrorLogEntry : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgDecodedErrorLogEntry(const DecodedEntryRequest& value, QWidget* parent);

  /// Meaningful once the dialog has closed.
  DecodedEntryResult Result() const { return result_; }
  /// A field by its object name ("hecHecqText", "parameter3" ...); null when unknown.
  QLineEdit* Field(const QString& name) const;

  void done(int r) override;

 protected:
  /// Builds the entry's fields; the trailer form adds its group before the buttons.
  CMurPxDlgDecodedErrorLogEntry(const DecodedEntryRequest& value, QWidget* parent, bool withTrailer);
  /// A read-only field chars characters wide (0: a long text that stretches)
  /// at column + 1, with its label (if any) at column.
  QLineEdit* AddField(QGridLayout* grid, int row, int column, const QString& label,
                      const QString& name, const std::string& text, int chars);

 private:
  void AddTrailer(const DecodedEntryRequest& value, QVBoxLayout* box);

  DecodedEntryResult result_;
};

class CMurPxDlgDecodedErrorLogWTrail final : public CMurPxDlgDecodedErrorLogEntry {
  Q_OBJECT
 public:
  CMurPxDlgDecodedErrorLogWTrail(const DecodedEntryRequest& value, QWidget* parent)
      : CMurPxDlgDecodedErrorLogEntry(value, parent, true) {}
};

/*
 * Shows one decoded error log line as read-only fields. These are the date and time, each code
 * beside its meaning, the op code's eight parameter bytes, the entry details and, in the trailer
 * form, the trailer record's places and volsers. tovelog::DecodeLine and DecodeTrailer produce the
 * strings. AddField makes each field and names it, so that Field can find it again. Prev, Next and
 * Close end the dialog with their codes, and done records which one was used and where the dialog
 * stood, so a caller can step through entries and open the next one in the same place.
 */
#include "app/dialogs/MurPxDlgDecodedErrorLogEntry.h"

#include <QHBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "decoding/TovErrorLog.h"

namespace {

// The fields and their labels are drawn on the dialog's own grey.
const QColor kFace(240, 240, 240);

// Each byte becomes one character, so bytes above 127 keep their Latin-1 meaning instead of being
// read as UTF-8.
QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

CMurPxDlgDecodedErrorLogEntry::CMurPxDlgDecodedErrorLogEntry(const DecodedEntryRequest& value,
                                                             QWidget* parent)
    : CMurPxDlgDecodedErrorLogEntry(value, parent, false) {}

// The label, if any, goes in the given column and the field in column + 1, so each pair takes two
// grid columns. With an empty label no label is made, and the caller sets the accessible name
// itself.
QLineEdit* CMurPxDlgDecodedErrorLogEntry::AddField(QGridLayout* grid, int row, int column,
                                                   const QString& label, const QString& name,
                                                   const std::string& text, int chars) {
  auto* edit = new QLineEdit(Text(text), this);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::ClickFocus);  // selectable for copying, not a tab stop
  edit->setCursorPosition(0);
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, kFace);
  edit->setPalette(p);
  if (chars > 0) {
    // Hexadecimal digits and volume serials: room for chars wide letters.
    const int w = edit->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('D'))) + 16;
    edit->setFixedWidth(w);
  } else {
    // Text fields get at least 56 average characters of width and may grow.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 56);
  }
  if (!label.isEmpty()) {
    auto* l = new QLabel(label + QLatin1Char(':'), this);
    l->setBuddy(edit);
    grid->addWidget(l, row, column);
    edit->setAccessibleName(label);
  }
  grid->addWidget(edit, row, column + 1);
  return edit;
}

CMurPxDlgDecodedErrorLogEntry::CMurPxDlgDecodedErrorLogEntry(const DecodedEntryRequest& value,
                                                             QWidget* parent, bool withTrailer)
    : QDialog(parent) {
  // The two object names tell the plain form and the trailer form apart.
  setObjectName(withTrailer ? QStringLiteral("decodedErrorLogWTrailDialog")
                            : QStringLiteral("decodedErrorLogEntryDialog"));
  setWindowTitle(QStringLiteral("Decoded Error Log Entry"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  QPalette face = palette();
  face.setColor(QPalette::Window, kFace);
  setPalette(face);
  setAutoFillBackground(true);

  // The line is decoded once here; the fields below only show its strings.
  const tovelog::DecodedEntry d = tovelog::DecodeLine(value.line.toStdString());
  auto* box = new QVBoxLayout(this);

  // What was asked and how it ended: each code beside its meaning.
  auto* top = new QGridLayout;
  top->setColumnStretch(2, 1);
  // Date and time share a row; the codes below line up under the date.
  auto* when = new QGridLayout;
  when->setColumnStretch(4, 1);
  // The date's label goes in the outer grid instead of beside the field, so the code fields below
  // line up under the date. Field finds the date edit by the name given here, so this call must
  // come before that lookup.
  AddField(when, 0, 0, QString(), QStringLiteral("date"), d.date, 8)->setAccessibleName(QStringLiteral("Date"));
  AddField(when, 0, 2, QStringLiteral("Time"), QStringLiteral("time"), d.time, 8);
  auto* dateLabel = new QLabel(QStringLiteral("Date:"), this);
  dateLabel->setBuddy(Field(QStringLiteral("date")));
  top->addWidget(dateLabel, 0, 0);
  top->addLayout(when, 0, 1, 1, 2);
  struct Coded {
    const char* label;
    const char* name;
    const std::string& code;
    const std::string& text;
  };
  const Coded coded[] = {
      {"Op Code", "opCode", d.opCode, d.opCodeName},
      {"Sense Key", "senseKey", d.senseKey, d.senseKeyName},
      {"ASC/ASCQ", "ascAscq", d.ascAscq, d.ascAscqText},
      {"HEC/HECQ", "hecHecq", d.hecHecq, d.hecHecqText},
  };
  // The rows are: op code 1, parameter bytes 2, sense key 3, ASC/ASCQ 4, HEC/HECQ 5.
  int row = 1;
  for (const Coded& c : coded) {
    if (row == 2) {
      // The eight parameter bytes follow the op code.
      auto* params = new QGridLayout;
      params->setHorizontalSpacing(4);
      params->setColumnStretch(9, 1);
      for (int i = 0; i < 8; ++i) {
        // With no label, byte i lands in column i + 1. Column 0 stays empty and column 9
        // stretches.
        AddField(params, 0, i, QString(), QStringLiteral("parameter%1").arg(i),
                 d.parameters[static_cast<size_t>(i)], 2)
            ->setAccessibleName(QStringLiteral("Parameter Byte %1").arg(i + 1));
      }
      auto* label = new QLabel(QStringLiteral("Parameter Data:"), this);
      label->setBuddy(Field(QStringLiteral("parameter0")));
      top->addWidget(label, row, 0);
      top->addLayout(params, row, 1, 1, 2);
      ++row;
    }
    const QString label = QString::fromLatin1(c.label);
    // The code edit goes in column 1. The meaning has no label, so it lands in column 2, the
    // column that stretches.
    AddField(top, row, 0, label, QString::fromLatin1(c.name), c.code, 4);
    AddField(top, row, 1, QString(), QString::fromLatin1(c.name) + QStringLiteral("Text"), c.text, 0)
        ->setAccessibleName(label + QStringLiteral(" Text"));
    ++row;
  }
  box->addLayout(top);

  // The remaining fields, in pairs that belong together.
  auto* details = new QGroupBox(QStringLiteral("Entry Details"), this);
  auto* grid = new QGridLayout(details);
  const struct {
    int row, pair;
    const char* label;
    const char* name;
    const std::string& text;
    int chars;
  } rest[] = {
      {0, 0, "Retry Count", "retryCount", d.retryCount, 2},
      {0, 1, "FRU", "fru", d.fru, 2},
      {0, 2, "Bit Fields", "bitFields", d.bitFields, 2},
      {1, 0, "Field Pointer LSB", "fieldPointer", d.fieldPointer, 2},
      {1, 1, "Mechanism State", "mechanismState", d.mechanismState, 2},
      {1, 2, "Tape Alert", "tapeAlert", d.tapeAlert, 2},
      {2, 0, "Object ID", "objectId", d.objectId, 2},
      {2, 1, "Object Error", "objectError", d.objectError, 4},
      {3, 0, "Calling Frame-Drive", "callingFrameDrive", d.callingFrameDrive, 2},
      {3, 1, "Failing Frame-Drive", "failingFrameDrive", d.failingFrameDrive, 2},
      {4, 0, "Source Element Bitmap", "sourceBitmap", d.sourceBitmap, 2},
      {4, 1, "Destination Element Bitmap", "destinationBitmap", d.destinationBitmap, 2},
      {5, 0, "2nd Source Element Bitmap", "secondSourceBitmap", d.secondSourceBitmap, 2},
      {5, 1, "2nd Destination Element Bitmap", "secondDestinationBitmap", d.secondDestinationBitmap, 2},
  };
  for (const auto& f : rest) {
    // Pair p starts at column 3p, so the pairs take columns 0-1, 3-4 and 6-7, and columns 2 and 5
    // lie between them.
    AddField(grid, f.row, f.pair * 3, QString::fromLatin1(f.label), QString::fromLatin1(f.name), f.text, f.chars);
  }
  // Room between the pairs, none between a label and its field.
  grid->setColumnMinimumWidth(2, 16);
  grid->setColumnMinimumWidth(5, 16);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(5, 1);
  // Spare width goes to the gap columns and to column 8 after the last pair, not to the
  // fixed-width fields.
  grid->setColumnStretch(8, 1);
  box->addWidget(details);

  if (withTrailer) AddTrailer(value, box);

  auto* buttons = new QHBoxLayout;
  auto* prev = new QPushButton(QStringLiteral("&Prev"), this);
  prev->setObjectName(QStringLiteral("prev"));
  auto* next = new QPushButton(QStringLiteral("&Next"), this);
  next->setObjectName(QStringLiteral("next"));
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("close"));
  close->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(prev);
  buttons->addWidget(next);
  buttons->addSpacing(12);
  buttons->addWidget(close);
  connect(prev, &QPushButton::clicked, this, [this] { done(kDecodedPrev); });
  connect(next, &QPushButton::clicked, this, [this] { done(kDecodedNext); });
  connect(close, &QPushButton::clicked, this, [this] { done(kDecodedClose); });
  box->addLayout(buttons);
  close->setFocus();

  box->setSizeConstraint(QLayout::SetFixedSize);
  // A position recorded by the previous entry's dialog puts this one in the same place.
  if (value.position) move(*value.position);
}

void CMurPxDlgDecodedErrorLogEntry::AddTrailer(const DecodedEntryRequest& value, QVBoxLayout* box) {
  // The trailer is decoded together with the entry line, and its group goes below the entry
  // details.
  const tovelog::DecodedTrailer t =
      tovelog::DecodeTrailer(value.line.toStdString(), value.trailer.toStdString());
  auto* group = new QGroupBox(QStringLiteral("Trailer Record"), this);
  auto* grid = new QGridLayout(group);
  const struct {
    const char* label;
    const char* name;
    const tovelog::ElementLocation& where;
  } places[] = {
      {"Source", "source", t.source},
      {"Destination", "destination", t.destination},
      {"2nd Destination", "secondDestination", t.secondDestination},
  };
  int row = 0;
  for (const auto& p : places) {
    const QString label = QString::fromLatin1(p.label);
    const QString name = QString::fromLatin1(p.name);
    // The kind uses columns 0-1. The location has no label, so it lands in column 3, the
    // stretching column. The volsers and the logical library use columns 4-5 in rows 0, 2 and 1.
    AddField(grid, row, 0, label, name + QStringLiteral("Kind"), p.where.kind, 8);
    AddField(grid, row, 2, QString(), name + QStringLiteral("Location"), p.where.place, 11)
        ->setAccessibleName(label + QStringLiteral(" Location"));
    ++row;
  }
  AddField(grid, 0, 4, QStringLiteral("Volser"), QStringLiteral("firstVolser"), t.firstVolser, 10);
  AddField(grid, 2, 4, QStringLiteral("2nd Volser"), QStringLiteral("secondVolser"), t.secondVolser, 10);
  AddField(grid, 1, 4, QStringLiteral("Logical Library"), QStringLiteral("logicalLibrary"),
           t.logicalLibrary, 3);
  grid->setColumnStretch(3, 1);
  grid->setColumnMinimumWidth(3, 16);
  box->addWidget(group);
}

QLineEdit* CMurPxDlgDecodedErrorLogEntry::Field(const QString& name) const {
  // findChild searches every descendant by object name and returns nullptr when none matches.
  return findChild<QLineEdit*>(name);
}

void CMurPxDlgDecodedErrorLogEntry::done(int r) {
  // Any other code, such as the Rejected that Escape produces, is recorded as Close.
  result_.button = r == kDecodedPrev || r == kDecodedNext ? r : kDecodedClose;
  // The position is read before QDialog::done hides the dialog.
  result_.position = pos();
  QDialog::done(r);
}

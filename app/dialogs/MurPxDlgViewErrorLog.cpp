/*
 * Open sets a fixed-pitch font, asks the UI for a log file, reads it with tovelog::ReadErrorLog
 * into lines_ and lists one item per line. No layout is set, so resizeEvent places the list, the
 * hint and the two buttons by hand. Activating a row calls DecodeRow, which opens decoded-entry
 * dialogs through the UI and walks to neighbouring entries while Prev or Next is answered,
 * carrying the last dialog position in lastPosition_. SaveToFile writes lines_ to a text file
 * other than the one listed. Read and write failures go through FileError, which adds the OS error
 * text.
 */
#include "app/dialogs/MurPxDlgViewErrorLog.h"
#include "app/MurPxPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgKeyboard.h"
#include "decoding/TovErrorLog.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kFace[] = "Courier";
constexpr int kFontHeight = 13;  // pixels
constexpr int kFontWeight = 400;

// Each byte becomes one Latin-1 character, so no line fails to convert, whatever bytes the log
// holds.
QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

/// The list's font: Courier, or the system's fixed font at the same size
/// where no Courier is installed. Null when no fixed-pitch font exists.
std::optional<QFont> FixedFont() {
  // QFontInfo reports the font actually matched, so fixedPitch() tells whether a fixed-pitch face
  // was found, not merely that one was asked for; failing that, the system's fixed font at the
  // same pixel size is checked the same way.
  QFont f(QString::fromLatin1(kFace));
  f.setPixelSize(kFontHeight);
  f.setWeight(QFont::Normal);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  if (QFontInfo(f).fixedPitch()) return f;
  QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  system.setPixelSize(kFontHeight);
  system.setWeight(QFont::Normal);
  if (QFontInfo(system).fixedPitch()) return system;
  return std::nullopt;
}

}  // namespace

CMurPxDlgViewErrorLog::CMurPxDlgViewErrorLog(CMurPxUi& ui, const ViewErrorLogRequest& request,
                                             QWidget* parent)
    : QDialog(parent), ui_(ui), request_(request) {
  setObjectName(QStringLiteral("viewErrorLogDialog"));
  setWindowTitle(QStringLiteral("View Error Log"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setSizeGripEnabled(true);
  setMinimumSize(250, 200);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("errorLogList"));
  list_->setAccessibleName(QStringLiteral("Error log entries"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A double click, or Enter on the current line.
  connect(list_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { DecodeRow(list_->row(item)); });

  hint_ = new QLabel(QStringLiteral("Double click entry to veiw details"), this);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setBuddy(list_);

  save_ = new QPushButton(QStringLiteral("&Save To File"), this);
  save_->setObjectName(QStringLiteral("saveToFile"));
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("close"));
  // Enter belongs to the list (it opens the entry), not to a default button.
  for (QPushButton* b : {save_, close_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(save_, &QPushButton::clicked, this, &CMurPxDlgViewErrorLog::SaveToFile);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  setTabOrder(list_, save_);
  setTabOrder(save_, close_);
  TabInVisualOrder(this);
}

bool CMurPxDlgViewErrorLog::Open() {
  // The font is checked before any file is asked for, so no picker opens when the list could not
  // show its lines in a fixed font.
  const std::optional<QFont> font = FixedFont();
  if (!font) {
    ui_.MessageBox(QStringLiteral("Failed to create font (Face:%1,Height:%2,Weight:%3).")
                       .arg(QString::fromLatin1(kFace))
                       .arg(-kFontHeight)
                       .arg(kFontWeight),
                   kBoxCaption, plat::kMbOk | plat::kMbIconError);
    return false;
  }
  setFont(*font);

  const std::optional<QString> file =
      ui_.OpenFile(QStringLiteral("Open"), request_.startFolder,
                   QStringLiteral("Binary Files (*.bin);;All Files (*)"));
  if (!file) return false;
  uint32_t os = 0;
  // A true answer means the read failed, and os then holds the OS error for the box; file_ is only
  // set after a good read, so the default save name and the same-file check in SaveToFile refer to
  // the log actually listed.
  if (tovelog::ReadErrorLog(PathToBytes(*file), &lines_, &os)) {
    FileError(*file, os, false);
    return false;
  }
  file_ = *file;
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines_.size()));
  for (const std::string& l : lines_) items << Text(l);
  list_->addItems(items);
  // With row 0 current, Enter can open the first entry at once.
  if (!items.isEmpty()) list_->setCurrentRow(0);
  list_->setFocus();

  // Wide enough for a whole line where the screen allows.
  const QString widest = items.isEmpty() ? QString(111, QLatin1Char('0')) : items.front();
  int w = list_->fontMetrics().horizontalAdvance(widest) + list_->verticalScrollBar()->sizeHint().width() +
          2 * list_->frameWidth() + 8 + 20;
  int h = 100 + 24 * list_->fontMetrics().height();
  // screen() can be null before the dialog is shown, so the primary screen is used instead; with
  // neither, the size stays uncapped.
  if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    w = std::min(w, s->availableGeometry().width() - 40);
    h = std::min(h, s->availableGeometry().height() - 80);
  }
  resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
  return true;
}

void CMurPxDlgViewErrorLog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The list keeps 10-pixel margins and ends 90 pixels above the bottom. The hint is centred in
  // the 30-pixel band below it, and the buttons start 60 pixels from the bottom, equally wide and
  // 10 pixels apart around the middle. For example, w = 400 and bw = 90 put Save at x = 105 and
  // Close at x = 205.
  const int w = width(), h = height();
  list_->setGeometry(10, 10, w - 20, h - 100);
  const int hintHeight = hint_->sizeHint().height();
  hint_->setGeometry(10, h - 90 + (30 - hintHeight) / 2, w - 20, hintHeight);
  const int bw = std::max(save_->sizeHint().width(), close_->sizeHint().width());
  const int bh = save_->sizeHint().height();
  save_->setGeometry(w / 2 - 5 - bw, h - 60, bw, bh);
  close_->setGeometry(w / 2 + 5, h - 60, bw, bh);
}

void CMurPxDlgViewErrorLog::DecodeRow(int row) {
  // When the first pick does not show, no dialog opens and only pick.message, if any, is reported.
  tovelog::EntryPick pick = tovelog::PickEntry(lines_, row);
  while (pick.Shows()) {
    // The selection follows the entry being decoded, so after Prev or Next the list shows where
    // the walk has reached.
    list_->setCurrentRow(pick.primary);
    DecodedEntryRequest request;
    request.line = Text(lines_[static_cast<size_t>(pick.primary)]);
    if (pick.trailer >= 0) request.trailer = Text(lines_[static_cast<size_t>(pick.trailer)]);
    // The position is handed in and taken back, so each dialog opens where the user left the
    // previous one.
    request.position = lastPosition_;
    const std::optional<DecodedEntryResult> result = ui_.Ask(request);
    if (!result) return;  // no dialog answered: as Close
    lastPosition_ = result->position;
    // Any button other than Prev or Next ends the walk. A neighbour that does not show ends the
    // loop, and its message, if any, is reported below.
    if (result->button != kDecodedPrev && result->button != kDecodedNext) return;
    pick = tovelog::PickNeighbour(lines_, pick, result->button == kDecodedNext);
  }
  if (pick.message) {
    ui_.MessageBox(QString::fromLatin1(pick.message), kBoxCaption, plat::kMbOk | plat::kMbIconWarning);
  }
}

void CMurPxDlgViewErrorLog::SaveToFile() {
  // The default name is the listed file's folder and base name with ".txt", e.g. "log.bin" becomes
  // "log.txt" beside it; before any file is listed, it is the request's start folder.
  QString start = request_.startFolder;
  if (!file_.isEmpty()) {
    const QFileInfo in(file_);
    start = in.dir().filePath(in.completeBaseName() + QStringLiteral(".txt"));
  }
  std::optional<QString> path =
      ui_.SaveFile(QStringLiteral("Save As"), start, QStringLiteral("Text File (*.txt)"));
  if (!path) return;
  // ".txt" is added only when the name has no suffix at all; a name such as "notes.log" is kept as
  // it is.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".txt");
  // The list over the log it came from would lose the log.
  if (plat::SameFile(PathToBytes(*path), PathToBytes(file_))) {
    ui_.MessageBox(QStringLiteral("The file %1 could not be written.\nIt is the error log being viewed; "
                                  "choose another name.")
                       .arg(*path),
                   kBoxCaption, plat::kMbOk | plat::kMbIconError);
    return;
  }
  uint32_t os = 0;
  // As with reading, a true answer means failure, with the OS error in os.
  if (tovelog::SaveErrorLog(PathToBytes(*path), lines_, &os)) FileError(*path, os, true);
}

// One box serves both directions; plat::ErrorText turns the OS code into the second line of the
// message.
void CMurPxDlgViewErrorLog::FileError(const QString& path, uint32_t osError, bool writing) {
  const QString text = (writing ? QStringLiteral("The file %1 could not be written.\n%2")
                                : QStringLiteral("The file %1 could not be read.\n%2"))
                           .arg(path, QString::fromStdString(plat::ErrorText(osError)));
  ui_.MessageBox(text, kBoxCaption, plat::kMbOk | plat::kMbIconError);
}

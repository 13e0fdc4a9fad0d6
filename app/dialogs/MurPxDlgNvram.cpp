/*
 * Builds the two NVRAM file dialogs on one shared header form: read-only fields for the file name,
 * library serial number, name, code version and date/time, plus the user comment editor. The
 * backup dialog makes the comment editable, trims each edit to the comment's rules, and lets Enter
 * accept, and its Result is the comment text. The restore dialog shows the form read only in one
 * group and the target serial number with an optional warning in another. Cancel is its default,
 * so only pressing Continue accepts.
 */
#include "app/dialogs/MurPxDlgNvram.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "commands/TovDebRequests.h"

namespace {

QLineEdit* ReadOnly(const QString& text, const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setReadOnly(true);
  e->setAccessibleName(name);
  // Puts the cursor at the start, so a value too long for the field is shown from its beginning.
  e->setCursorPosition(0);
  return e;
}

QLabel* Buddy(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setBuddy(buddy);
  return l;
}

/// Enter in the comment editor presses the dialog's default button: a
/// comment holds no line breaks.
class EnterAccepts final : public QObject {
 public:
  EnterAccepts(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}
  // A Return or Enter key press accepts the dialog and returns true, which consumes the key, so
  // the editor never inserts a line break; every other event goes on to the editor.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        dialog_->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QDialog* dialog_;
};

}  // namespace

class CMurPxNvramHeaderForm final : public QWidget {
 public:
  CMurPxNvramHeaderForm(const NvramHeaderView& h, bool editable, const QString& commentLabel,
                        QWidget* parent)
      : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    QLineEdit* file = ReadOnly(h.file, QStringLiteral("Filename"), this);
    file->setObjectName(QStringLiteral("fileName"));
    // Long paths stay readable from their end, where the file name is.
    file->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('M')) * 40);
    // Moves the cursor from the start, where ReadOnly put it, to the end.
    file->setCursorPosition(static_cast<int>(h.file.size()));
    form->addRow(Buddy(QStringLiteral("&Filename:"), file, this), file);
    QLineEdit* serial = ReadOnly(h.serial, QStringLiteral("Library Serial Number"), this);
    serial->setObjectName(QStringLiteral("librarySerial"));
    form->addRow(Buddy(QStringLiteral("Library &Serial Number:"), serial, this), serial);
    QLineEdit* name = ReadOnly(h.name, QStringLiteral("Library Name"), this);
    form->addRow(Buddy(QStringLiteral("Library &Name:"), name, this), name);
    QLineEdit* code = ReadOnly(h.codeVersion, QStringLiteral("Code Version"), this);
    form->addRow(Buddy(QStringLiteral("Code &Version:"), code, this), code);
    QLineEdit* stamp = ReadOnly(h.dateTime, QStringLiteral("Date/Time"), this);
    form->addRow(Buddy(QStringLiteral("&Date/Time:"), stamp, this), stamp);
    comment_ = new QPlainTextEdit(h.comment, this);
    comment_->setObjectName(QStringLiteral("userComment"));
    comment_->setAccessibleName(QStringLiteral("User Comment"));
    comment_->setReadOnly(!editable);
    comment_->setTabChangesFocus(true);
    comment_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Five lines of text plus 12 pixels for the frame and margins.
    comment_->setFixedHeight(QFontMetrics(font()).lineSpacing() * 5 + 12);
    if (editable) {
      comment_->setPlaceholderText(QStringLiteral("Up to 300 characters"));
      // The filter runs only for an editable comment; with comment_ as the context, the connection
      // ends when the editor is destroyed.
      QObject::connect(comment_, &QPlainTextEdit::textChanged, comment_, [this] { KeepToRules(); });
    }
    form->addRow(Buddy(commentLabel, comment_, this), comment_);
  }

  QPlainTextEdit* Comment() const { return comment_; }

 private:
  /// Drops what a comment cannot hold: characters of more than one byte,
  /// control characters (line breaks included) and anything past 300.
  void KeepToRules() {
    const QString text = comment_->toPlainText();
    QString kept;
    for (QChar c : text) {
      // Characters are kept in order until the limit is reached, so pasting 305 allowed characters
      // into an empty comment keeps the first 300.
      if (IsCommentCharacter(c) && kept.size() < static_cast<qsizetype>(tovreq::kNvramCommentSize)) kept += c;
    }
    // setPlainText below emits textChanged again and so calls this method again; that second call
    // finds nothing to drop and stops here, which keeps the filter from looping.
    if (kept == text) return;
    // setPlainText moves the cursor, so the old position, clamped to the shorter text, is put back
    // after the text is replaced.
    const int cursor = std::min(comment_->textCursor().position(), static_cast<int>(kept.size()));
    comment_->setPlainText(kept);
    QTextCursor c = comment_->textCursor();
    c.setPosition(cursor);
    comment_->setTextCursor(c);
  }

  QPlainTextEdit* comment_;
};

CMurPxDlgNVRAMBackup::CMurPxDlgNVRAMBackup(const NvramBackupRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("nvramBackupDialog"));
  setWindowTitle(QString::fromLatin1(NvramBackupRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  form_ = new CMurPxNvramHeaderForm(request.header, true, QStringLiteral("User &Comment:"), this);
  // The filter is parented to the dialog and deleted with it; only the editable backup comment
  // gets it.
  form_->Comment()->installEventFilter(new EnterAccepts(this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(form_);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
  // The comment is what the engineer came to change.
  form_->Comment()->setFocus();
  // Typing then extends the existing comment instead of starting at its beginning.
  form_->Comment()->moveCursor(QTextCursor::End);
}

QString CMurPxDlgNVRAMBackup::Result() const { return form_->Comment()->toPlainText(); }

QPlainTextEdit* CMurPxDlgNVRAMBackup::CommentEdit() const { return form_->Comment(); }

CMurPxDlgNVRAMRestore::CMurPxDlgNVRAMRestore(const NvramRestoreRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("nvramRestoreDialog"));
  setWindowTitle(QString::fromLatin1(NvramRestoreRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The file beside the library it would go into.
  auto* fileGroup = new QGroupBox(QStringLiteral("NVRAM file information"), this);
  fileGroup->setAccessibleName(fileGroup->title());
  // Passing false makes the comment read only and installs no filter on it.
  auto* form = new CMurPxNvramHeaderForm(request.header, false, QStringLiteral("User Co&mment:"), fileGroup);
  (new QVBoxLayout(fileGroup))->addWidget(form);

  auto* targetGroup = new QGroupBox(QStringLiteral("Target Library information"), this);
  targetGroup->setAccessibleName(targetGroup->title());
  target_ = ReadOnly(request.targetSerial, QStringLiteral("Target Library Serial Number"), targetGroup);
  target_->setObjectName(QStringLiteral("targetSerial"));
  auto* targetForm = new QFormLayout;
  targetForm->addRow(Buddy(QStringLiteral("Library Seria&l Number:"), target_, targetGroup), target_);
  warning_ = new QLabel(request.warning, targetGroup);
  warning_->setObjectName(QStringLiteral("warning"));
  warning_->setWordWrap(true);
  // Heard as the warning it is, with its whole text.
  warning_->setAccessibleName(QStringLiteral("Warning: %1").arg(request.warning));
  QFont bold = warning_->font();
  bold.setBold(true);
  warning_->setFont(bold);
  auto* icon = new QLabel(targetGroup);
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
  auto* warningRow = new QHBoxLayout;
  warningRow->addWidget(icon, 0, Qt::AlignTop);
  warningRow->addWidget(warning_, 1);
  // With an empty warning both the icon and the label are hidden, so the row takes no space.
  icon->setVisible(!request.warning.isEmpty());
  warning_->setVisible(!request.warning.isEmpty());
  auto* tv = new QVBoxLayout(targetGroup);
  tv->addLayout(targetForm);
  tv->addLayout(warningRow);

  auto* buttons = new QDialogButtonBox(this);
  continue_ = buttons->addButton(QStringLiteral("&Continue"), QDialogButtonBox::AcceptRole);
  continue_->setObjectName(QStringLiteral("continueButton"));
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(fileGroup);
  v->addWidget(targetGroup);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
  // Continue starts the restore: it is no default that a stray Enter presses.
  if (auto* push = qobject_cast<QPushButton*>(continue_)) push->setAutoDefault(false);
  // Cancel is both the default and the focused button, so Enter on opening cancels.
  buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setFocus();
}

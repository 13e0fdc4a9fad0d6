/*
 * Six maintenance dialogs share the helpers below. Clear ESData runs a reset through the request's
 * callback and offers Done only after it succeeds. Clear Frame Drive Data, Set On/Offline Slots
 * and Select HD Frame collect a choice for Result, and the frame check report lists result lines.
 * IO Full Test collects checked stations, an accessor and log options, asking the request about
 * each station as it is checked.
 */
#include "app/dialogs/MurPxDlgMaintenance.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Sets object name and caption and drops the title bar's context-help button, as every dialog here
// does.
void Plain(QDialog* d, const char* name, const QString& caption) {
  d->setObjectName(QString::fromLatin1(name));
  d->setWindowTitle(caption);
  d->setWindowFlags(d->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// OK accepts and Cancel rejects; the caller reads Result after an accept.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

/// The instructions and results of "Clear ESData" keep their CR LF pairs
/// in the texts; the text box shows them as line ends.
QString Shown(const char* text) { return QString::fromLatin1(text).remove(QLatin1Char('\r')); }

}  // namespace

// --- Clear ESData ---------------------------------------------------------------------------

CMurPxDlgClearEsData::CMurPxDlgClearEsData(const ClearEsDataRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  // There is no button box: Reset and Done sit in their own row, and until Done is enabled the
  // dialog ends only through Escape or the window's close button, which reject.
  Plain(this, "clearEsDataDialog", QString::fromLatin1(ClearEsDataRequest::kDialog));
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("instructions"));
  text_->setReadOnly(true);
  text_->setPlainText(Shown(kEsDataInstructions));
  text_->setAccessibleName(QStringLiteral("Instructions"));
  text_->setMinimumSize(420, 180);
  auto* label = new QLabel(QStringLiteral("&Instructions:"), this);
  label->setBuddy(text_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  // Heard by its text as it changes; what it is comes as the description.
  status_->setAccessibleDescription(QStringLiteral("Reset status"));
  reset_ = new QPushButton(QStringLiteral("&Reset"), this);
  reset_->setObjectName(QStringLiteral("reset"));
  // Resetting the ES data is no default that Enter could press on opening.
  reset_->setAutoDefault(false);
  done_ = new QPushButton(QStringLiteral("&Done"), this);
  done_->setObjectName(QStringLiteral("done"));
  // Done stays disabled until a reset has succeeded, so accept is reachable only after one.
  done_->setEnabled(false);
  connect(reset_, &QPushButton::clicked, this, &CMurPxDlgClearEsData::OnReset);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(reset_);
  buttons->addWidget(done_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(text_);
  v->addWidget(status_);
  v->addLayout(buttons);
}

// Runs the reset synchronously through request_.resetEsData and reports the outcome in the status
// label and at the end of the instructions; each press appends another result text.
void CMurPxDlgClearEsData::OnReset() {
  status_->setText(QString::fromLatin1(kEsDataStarting));
  reset_->setEnabled(false);
  // When no reset callback is set the call is skipped and the press counts as a failure.
  const bool ok = request_.resetEsData && request_.resetEsData();
  // Reset is enabled again whatever the outcome, so a failed reset can be tried again.
  reset_->setEnabled(true);
  // Moves the cursor so the result text is appended after the instructions instead of at the old
  // cursor position.
  text_->moveCursor(QTextCursor::End);
  if (ok) {
    status_->setText(QString::fromLatin1(kEsDataDone));
    text_->insertPlainText(Shown(kEsDataDoneText));
    done_->setEnabled(true);
    // After a success Done becomes the default and takes focus, so Enter now closes the dialog
    // with accept.
    done_->setDefault(true);
    done_->setFocus();
  } else {
    status_->setText(QString::fromLatin1(kEsDataFailed));
    text_->insertPlainText(Shown(kEsDataFailedText));
  }
}

// --- Clear Frame Drive Data ---------------------------------------------------------------------

CMurPxDlgClearFrameDriveData::CMurPxDlgClearFrameDriveData(const ClearFrameDriveDataRequest& request,
                                                           QWidget* parent)
    : QDialog(parent) {
  Plain(this, "clearFrameDriveDataDialog", QString::fromLatin1(ClearFrameDriveDataRequest::kDialog));
  // Rows follow request.frames; Result turns a row into a frame number counting from 1.
  frames_ = new QListWidget(this);
  frames_->setObjectName(QStringLiteral("frames"));
  frames_->setAccessibleName(QStringLiteral("Frames"));
  frames_->addItems(request.frames);
  frames_->setMinimumHeight(160);
  auto* framesLabel = new QLabel(QStringLiteral("&Frame:"), this);
  framesLabel->setBuddy(frames_);
  drive_ = new QComboBox(this);
  drive_->setObjectName(QStringLiteral("drive"));
  drive_->setAccessibleName(QStringLiteral("Drive"));
  // Entry 0 stands for all drives; entries 1 to 12 carry their drive number as data.
  drive_->addItem(QStringLiteral("All drives"), 0);
  for (int d = 1; d <= 12; ++d) drive_->addItem(QStringLiteral("Drive %1").arg(d), d);
  auto* driveLabel = new QLabel(QStringLiteral("&Drive:"), this);
  driveLabel->setBuddy(drive_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(framesLabel);
  v->addWidget(frames_);
  auto* form = new QFormLayout;
  form->addRow(driveLabel, drive_);
  v->addLayout(form);
  v->addWidget(OkCancel(this));
}

ClearFrameDriveDataRequest::Result CMurPxDlgClearFrameDriveData::Result() const {
  ClearFrameDriveDataRequest::Result r;
  const int row = frames_->currentRow();
  // A current row counts only while its item is also selected; otherwise frame keeps the Result's
  // default. Example: the third row selected gives frame 3.
  if (row >= 0 && frames_->currentItem() && frames_->currentItem()->isSelected()) r.frame = row + 1;
  // 0 for "All drives", else the drive number 1 to 12.
  r.drive = drive_->currentData().toInt();
  return r;
}

// --- Set On/Offline Slots ------------------------------------------------------------------------

CMurPxDlgSetOnOffSlots::CMurPxDlgSetOnOffSlots(const SlotStateRequest& request, QWidget* parent)
    : QDialog(parent) {
  Plain(this, "setOnOffSlotsDialog", QString::fromLatin1(SlotStateRequest::kDialog));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("This procedure will set HD and Non-HD slots On/Offline"), this));
  auto* form = new QFormLayout;
  // Builds one labelled edit of at most five characters; the accessible name is the label without
  // '&' and ':', so "&Frame:" gives "Frame".
  auto field = [&](QLineEdit*& edit, const char* name, const char* label, const QString& value) {
    edit = new QLineEdit(value, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(QString::fromLatin1(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    edit->setMaxLength(5);
    auto* l = new QLabel(QString::fromLatin1(label), this);
    l->setBuddy(edit);
    form->addRow(l, edit);
  };
  field(frame_, "frame", "&Frame:", request.shown.frame);
  field(column_, "column", "&Column:", request.shown.column);
  field(row_, "row", "&Row:", request.shown.row);
  // A label-less row under the three edits notes that 0 stands for all.
  form->addRow(QString(), new QLabel(QStringLiteral("Note: 0 = All"), this));
  v->addLayout(form);
  auto* state = new QGroupBox(QStringLiteral("State"), this);
  // Both radio buttons are children of the state box, so they exclude each other; the request's
  // offline flag picks the one checked at first.
  online_ = new QRadioButton(QStringLiteral("O&nline"), state);
  online_->setObjectName(QStringLiteral("online"));
  offline_ = new QRadioButton(QStringLiteral("Off&line"), state);
  offline_->setObjectName(QStringLiteral("offline"));
  (request.shown.offline ? offline_ : online_)->setChecked(true);
  auto* h = new QHBoxLayout(state);
  h->addWidget(online_);
  h->addWidget(offline_);
  v->addWidget(state);
  v->addWidget(OkCancel(this));
  v->setSizeConstraint(QLayout::SetFixedSize);
}

SlotStateRequest::Result CMurPxDlgSetOnOffSlots::Result() const {
  // The three texts are returned as typed, with no check or conversion here.
  return {frame_->text(), column_->text(), row_->text(), offline_->isChecked()};
}

// --- Select HD Frame -----------------------------------------------------------------------------

CMurPxDlgSelectHdFrame::CMurPxDlgSelectHdFrame(const SelectHdFrameRequest& request, QWidget* parent)
    : QDialog(parent) {
  Plain(this, "selectHdFrameDialog", QString::fromLatin1(SelectHdFrameRequest::kDialog));
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("hdFrame"));
  combo_->setAccessibleName(QStringLiteral("HD frame"));
  for (const SelectHdFrameRequest::Frame& f : request.frames) {
    // Each entry shows number and model and carries the frame number as data, which is what Result
    // returns.
    combo_->addItem(QStringLiteral("Frame %1 (%2)").arg(f.number).arg(f.model), f.number);
  }
  auto* label = new QLabel(QStringLiteral("HD &frame:"), this);
  label->setBuddy(combo_);
  auto* form = new QFormLayout;
  form->addRow(label, combo_);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(OkCancel(this));
  v->setSizeConstraint(QLayout::SetFixedSize);
}

// With no frames there is no current entry, and the empty variant converts to 0.
int CMurPxDlgSelectHdFrame::Result() const { return combo_->currentData().toInt(); }

// --- the high-density frame check lists ------------------------------------------------------------

CMurPxDlgFrameCheckReport::CMurPxDlgFrameCheckReport(const FrameCheckReportRequest& request, QWidget* parent)
    : QDialog(parent) {
  Plain(this, "frameCheckDialog", request.caption);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("lines"));
  list_->setAccessibleName(QStringLiteral("Check results"));
  list_->addItems(request.lines);
  list_->setMinimumSize(640, 440);
  auto* label = new QLabel(QStringLiteral("&Results:"), this);
  label->setBuddy(list_);
  // Only OK is offered; Escape still closes through QDialog's reject.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(list_);
  v->addWidget(buttons);
}

// --- IO Full Test ------------------------------------------------------------------------------------

CMurPxDlgIoFullTest::CMurPxDlgIoFullTest(const IoFullTestRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  Plain(this, "ioFullTestDialog", QString::fromLatin1(IoFullTestRequest::kDialog));
  // Reports refusals and station problems in an information box over the dialog; tell can be
  // replaced.
  tell = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  stations_ = new QListWidget(this);
  stations_->setObjectName(QStringLiteral("stations"));
  stations_->setAccessibleName(QStringLiteral("IO Stations Available"));
  for (const QString& s : request.stations) {
    auto* item = new QListWidgetItem(s, stations_);
    // Every station starts unchecked; its row index is the number handed to request_.problem and
    // returned in Result.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  stations_->setMinimumSize(320, 140);
  auto* stationsLabel = new QLabel(QStringLiteral("IO &Stations Available"), this);
  stationsLabel->setBuddy(stations_);
  // itemChanged fires for every change to an item, text included; only a change to Checked runs
  // the check.
  connect(stations_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (item->checkState() == Qt::Checked) OnChecked();
  });

  auto* accGroup = new QGroupBox(QStringLiteral("Accesor"), this);
  accessor_ = new QComboBox(accGroup);
  accessor_->setObjectName(QStringLiteral("accessor"));
  accessor_->setAccessibleName(QStringLiteral("Accessor"));
  // Accessors are listed as ACC_1 up to ACC_n, at least one even when the request gives zero or
  // fewer.
  for (int a = 1; a <= std::max(1, request.accessors); ++a) accessor_->addItem(QStringLiteral("ACC_%1").arg(a));
  auto* accLabel = new QLabel(QStringLiteral("&Accessor:"), accGroup);
  accLabel->setBuddy(accessor_);
  auto* accForm = new QFormLayout(accGroup);
  accForm->addRow(accLabel, accessor_);

  auto* logs = new QGroupBox(QStringLiteral("Logs"), this);
  accLog_ = new QCheckBox(QStringLiteral("A&CC Event Logs"), logs);
  accLog_->setObjectName(QStringLiteral("accEventLogs"));
  mdaLog_ = new QCheckBox(QStringLiteral("&MDA Event Logs"), logs);
  mdaLog_->setObjectName(QStringLiteral("mdaEventLogs"));
  servoLog_ = new QCheckBox(QStringLiteral("Ser&vo Log"), logs);
  servoLog_->setObjectName(QStringLiteral("servoLog"));
  auto* logsBox = new QVBoxLayout(logs);
  logsBox->addWidget(accLog_);
  logsBox->addWidget(mdaLog_);
  logsBox->addWidget(servoLog_);

  auto* right = new QVBoxLayout;
  right->addWidget(accGroup);
  right->addWidget(logs);
  right->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(stationsLabel);
  left->addWidget(stations_);
  auto* h = new QHBoxLayout;
  h->addLayout(left, 1);
  h->addLayout(right);
  auto* v = new QVBoxLayout(this);
  v->addLayout(h);
  v->addWidget(OkCancel(this));
}

void CMurPxDlgIoFullTest::OnChecked() {
  // Unchecking below emits itemChanged again; the flag keeps a second pass from starting while one
  // is running.
  if (checking_) return;
  checking_ = true;
  // Every checked station is checked again: the first one that cannot be
  // tested is named and unchecked.
  for (int i = 0; i < stations_->count(); ++i) {
    QListWidgetItem* item = stations_->item(i);
    // Without a problem callback every check is left as it is.
    if (item->checkState() != Qt::Checked || !request_.problem) continue;
    const QString problem = request_.problem(i);
    if (problem.isEmpty()) continue;
    tell(problem);
    item->setCheckState(Qt::Unchecked);
  }
  checking_ = false;
}

// With no checked station the engineer is told so and the dialog stays open.
void CMurPxDlgIoFullTest::accept() {
  if (Result().stations.empty()) {
    tell(QStringLiteral("No IO Station is selected."));
    return;
  }
  QDialog::accept();
}

IoFullTestRequest::Result CMurPxDlgIoFullTest::Result() const {
  IoFullTestRequest::Result r;
  for (int i = 0; i < stations_->count(); ++i) {
    // Stations are listed by row index, in list order.
    if (stations_->item(i)->checkState() == Qt::Checked) r.stations.push_back(i);
  }
  // The combo's index counts from 0 and the accessor from 1, so ACC_2 gives 2.
  r.accessor = accessor_->currentIndex() + 1;
  r.accEventLog = accLog_->isChecked();
  r.mdaEventLog = mdaLog_->isChecked();
  r.servoLog = servoLog_->isChecked();
  return r;
}

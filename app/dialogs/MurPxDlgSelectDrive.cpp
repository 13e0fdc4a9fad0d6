/*
 * Chooses a code-load target: sixteen frame buttons, enabled up to the request's frame count,
 * twelve position buttons with the "all in frame" and "all in library" choices, and three
 * activation preferences enabled only for drives. Choosing a frame reads its devices through
 * readFrame unless a successful read is already cached in request_.known, and enables only the
 * positions that hold a device. OK is recomputed after every position toggle and frame choice.
 * Result turns the checked buttons into a CodeLoadTarget.
 */
#include "app/dialogs/MurPxDlgSelectDrive.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kFrameChoices = 16;
constexpr int kPositions = 12;

/// Unchecks a button of an exclusive group.
void Uncheck(QAbstractButton* b) {
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted just
  // for this call and then restored.
  if (!b->isChecked()) return;
  QButtonGroup* g = b->group();
  if (g) g->setExclusive(false);
  b->setChecked(false);
  if (g) g->setExclusive(true);
}

// Strips mnemonic ampersands, so "Select &Frame" gives the accessible name "Select Frame".
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

QGroupBox* Group(const QString& title, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  g->setAccessibleName(Plain(title));
  return g;
}

QRadioButton* Radio(const QString& text, QWidget* parent, const QString& objectName) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(objectName);
  b->setAccessibleName(Plain(text));
  return b;
}
}  // namespace

CMurPxDlgSelectDrive::CMurPxDlgSelectDrive(SelectCodeLoadDrivesRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)) {
  const QString word = CodeLoadKindWord(request_.kind);
  const bool drives = request_.kind == tovreq::DeviceKind::Drive;
  setObjectName(QStringLiteral("selectCodeLoadDialog"));
  setWindowTitle(QStringLiteral("Select %1s For Code Load").arg(word));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // Gives every frame index a cache slot; an empty optional means the frame has not been read, or
  // its read failed.
  request_.known.resize(kFrameChoices);

  // Frames: four rows of four.
  QGroupBox* frameGroup = Group(QStringLiteral("Select &Frame For %1 Code Load").arg(word), this);
  auto* frameGrid = new QGridLayout(frameGroup);
  auto* frameButtons = new QButtonGroup(this);
  for (int f = 0; f < kFrameChoices; ++f) {
    QRadioButton* b = Radio(QStringLiteral("Frame %1").arg(f + 1), frameGroup, QStringLiteral("frame%1").arg(f + 1));
    b->setEnabled(f < request_.frameCount);
    // The id is the frame index that idToggled reports to ChooseFrame.
    frameButtons->addButton(b, f);
    // Four per row: index 5 ("Frame 6") goes to row 1, column 1.
    frameGrid->addWidget(b, f / 4, f % 4);
    frames_.push_back(b);
  }
  // Only the frame being checked is handled; the toggle that unchecks the previous frame is
  // ignored.
  connect(frameButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) ChooseFrame(id);
  });

  // Positions: three rows of four, then the two "all" choices.
  QGroupBox* positionGroup = Group(QStringLiteral("Select &%1 For Code Load").arg(word), this);
  auto* positionGrid = new QGridLayout(positionGroup);
  auto* positionButtons = new QButtonGroup(this);
  for (int p = 0; p < kPositions; ++p) {
    QRadioButton* b = Radio(CodeLoadPositionLabel(request_.kind, p), positionGroup,
                            QStringLiteral("position%1").arg(p));
    b->setEnabled(false);
    positionButtons->addButton(b);
    positionGrid->addWidget(b, p / 4, p % 4);
    positions_.push_back(b);
  }
  allInFrame_ = Radio(QStringLiteral("Load Code To &All %1s In Frame").arg(word), positionGroup,
                      QStringLiteral("allInFrame"));
  allInLibrary_ = Radio(QStringLiteral("Load Code To All %1s In &Library").arg(word), positionGroup,
                        QStringLiteral("allInLibrary"));
  // "All in frame" waits for a frame with a device, while "all in library" needs no frame; both
  // are shown only when offerAll is set.
  allInFrame_->setEnabled(false);
  positionButtons->addButton(allInFrame_);
  positionButtons->addButton(allInLibrary_);
  positionGrid->addWidget(allInFrame_, 3, 0, 1, 4);
  positionGrid->addWidget(allInLibrary_, 4, 0, 1, 4);
  allInFrame_->setVisible(request_.offerAll);
  allInLibrary_->setVisible(request_.offerAll);
  connect(positionButtons, &QButtonGroup::buttonToggled, this, &CMurPxDlgSelectDrive::UpdateOk);

  // When new drive code becomes active (not for control ports).
  preferenceGroup_ = Group(QStringLiteral("Drive Ac&tivation Preference"), this);
  auto* prefLayout = new QVBoxLayout(preferenceGroup_);
  const QString prefs[] = {QStringLiteral("Activate &Immediately"), QStringLiteral("Activate on Drive &Unload"),
                           QStringLiteral("Activate on Drive &Reset")};
  for (int i = 0; i < 3; ++i) {
    QRadioButton* b = Radio(prefs[i], preferenceGroup_, QStringLiteral("preference%1").arg(i));
    prefLayout->addWidget(b);
    preferences_.push_back(b);
  }
  preferences_[0]->setChecked(true);
  preferenceGroup_->setEnabled(drives);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(frameGroup);
  v->addWidget(positionGroup);
  v->addWidget(preferenceGroup_);
  v->addWidget(buttons_);
  v->setSizeConstraint(QLayout::SetFixedSize);

  // Checking frame 0 emits idToggled, so the first frame is read and its positions are set up
  // before the dialog opens; with no frames nothing is checked.
  if (request_.frameCount > 0) frames_[0]->setChecked(true);
  UpdateOk();
}

void CMurPxDlgSelectDrive::ChooseFrame(int f) {
  if (f < 0 || f >= kFrameChoices) return;
  std::optional<FrameDevices>& known = request_.known[static_cast<size_t>(f)];
  // The frame is read only when it has no cached result, so a frame read successfully once is not
  // read again.
  if (!known && request_.readFrame) known = request_.readFrame(f);
  bool any = false;
  for (int p = 0; p < kPositions; ++p) {
    // An unreadable frame leaves every position disabled; it is read again
    // when chosen again.
    const bool present = known && AcceptsDevice(kAnyDevice, (*known)[static_cast<size_t>(p)]);
    QRadioButton* b = positions_[static_cast<size_t>(p)];
    // A checked position the new frame lacks is unchecked, so Result never reports a slot left
    // over from the previous frame.
    if (!present) Uncheck(b);
    b->setEnabled(present);
    any = any || present;
  }
  if (!any) Uncheck(allInFrame_);
  // Enabled only when all choices are offered and the frame has at least one device.
  allInFrame_->setEnabled(request_.offerAll && any);
  UpdateOk();
}

int CMurPxDlgSelectDrive::ChosenFrame() const {
  for (size_t f = 0; f < frames_.size(); ++f) {
    if (frames_[f]->isChecked()) return static_cast<int>(f);
  }
  return -1;
}

void CMurPxDlgSelectDrive::UpdateOk() {
  const bool frame = ChosenFrame() >= 0;
  bool position = false;
  for (QRadioButton* b : positions_) position = position || (b->isChecked() && b->isEnabled());
  // OK needs either "all in library" on its own, or a chosen frame together with an enabled,
  // checked position or "all in frame"; for example, Frame 2 with no position checked leaves OK
  // disabled.
  const bool ok = allInLibrary_->isChecked() || (frame && (position || allInFrame_->isChecked()));
  OkButton()->setEnabled(ok);
}

CodeLoadTarget CMurPxDlgSelectDrive::Result() const {
  CodeLoadTarget t;
  // With no frame checked, the index falls back to 0.
  t.frameIndex = std::max(ChosenFrame(), 0);
  if (allInLibrary_->isChecked()) {
    t.scope = CodeLoadTarget::Scope::AllInLibrary;
  } else if (allInFrame_->isChecked()) {
    t.scope = CodeLoadTarget::Scope::AllInFrame;
  }
  for (size_t p = 0; p < positions_.size(); ++p) {
    // The position group is exclusive, so at most one slot is set; under an "all" choice the slot
    // keeps its default.
    if (positions_[p]->isChecked()) t.slot = static_cast<int>(p);
  }
  for (size_t i = 0; i < preferences_.size(); ++i) {
    if (preferences_[i]->isChecked()) t.preference = static_cast<uint8_t>(i);
  }
  // Only drives take an activation preference; every other kind reports 0.
  if (request_.kind != tovreq::DeviceKind::Drive) t.preference = 0;
  return t;
}

QRadioButton* CMurPxDlgSelectDrive::FrameButton(int f) const {
  // An index outside 0..15 returns nullptr.
  return f >= 0 && f < kFrameChoices ? frames_[static_cast<size_t>(f)] : nullptr;
}

QRadioButton* CMurPxDlgSelectDrive::PositionButton(int slot) const {
  return slot >= 0 && slot < kPositions ? positions_[static_cast<size_t>(slot)] : nullptr;
}

QRadioButton* CMurPxDlgSelectDrive::PreferenceButton(int i) const {
  return i >= 0 && i < static_cast<int>(preferences_.size()) ? preferences_[static_cast<size_t>(i)] : nullptr;
}

QAbstractButton* CMurPxDlgSelectDrive::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

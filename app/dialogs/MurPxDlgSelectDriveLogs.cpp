/*
 * Builds the drive picker: one tab per frame, each with twelve buttons that stay disabled until
 * ShowFrame has that frame's devices. ShowFrame takes them from request_.known or from
 * request_.readFrame, then enables only the positions whose device passes AcceptsDevice with the
 * type filter. In single mode the buttons are radio buttons in one exclusive group, and the
 * tab-change handler clears the previous tab's choice; otherwise they are independent check boxes.
 * boxes_, loaded_ and request_.known are all sized to the frame count and indexed by frame. Every
 * toggle runs UpdateOk, which enables OK only while Result finds a checked box.
 */
#include "app/dialogs/MurPxDlgSelectDriveLogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Positions per frame: ShowFrame reads entries 0..11 of a frame's devices, and Box rejects any
// position outside that range.
constexpr int kPositions = 12;
}  // namespace

CMurPxDlgSelectDriveLogs::CMurPxDlgSelectDriveLogs(SelectDrivesRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)) {
  setObjectName(QStringLiteral("selectDrivesDialog"));
  setWindowTitle(request_.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("frameTabs"));
  tabs_->setAccessibleName(QStringLiteral("Frames"));
  // One button group for the whole dialog in single mode: one drive at most.
  auto* single = request_.single ? new QButtonGroup(this) : nullptr;
  if (single) single->setExclusive(true);
  // A negative frame count counts as zero, so the vectors stay empty and no tab is built.
  const int frames = std::max(request_.frameCount, 0);
  // Devices already supplied for the first frames are kept, new entries are empty optionals filled
  // on first view, and entries past the frame count are dropped.
  request_.known.resize(static_cast<size_t>(frames));
  boxes_.resize(static_cast<size_t>(frames));
  loaded_.assign(static_cast<size_t>(frames), false);
  for (int f = 0; f < frames; ++f) {
    auto* page = new QWidget(tabs_);
    auto* grid = new QGridLayout(page);
    for (int p = 0; p < kPositions; ++p) {
      const QString text = QStringLiteral("Drive %1").arg(p + 1);
      // The cast gives both branches of the conditional the same type.
      QAbstractButton* b = request_.single ? static_cast<QAbstractButton*>(new QRadioButton(text, page))
                                           : new QCheckBox(text, page);
      b->setObjectName(QStringLiteral("frame%1drive%2").arg(f + 1).arg(p + 1));
      b->setEnabled(false);
      if (single) single->addButton(b);
      connect(b, &QAbstractButton::toggled, this, &CMurPxDlgSelectDriveLogs::UpdateOk);
      // Two columns of six, numbered down the columns.
      grid->addWidget(b, p % 6, p / 6);
      boxes_[static_cast<size_t>(f)].push_back(b);
    }
    tabs_->addTab(page, QStringLiteral("Frame %1").arg(f + 1));
  }
  // Wide enough for the tabs of a few frames; more frames scroll.
  tabs_->setMinimumWidth(std::min(tabs_->tabBar()->sizeHint().width() + 12, 520));

  // Show every frame's tab when there is room for it; many frames scroll.
  tabs_->setMinimumWidth(std::min(tabs_->tabBar()->sizeHint().width() + 24, 720));
  auto* hint = new QLabel(QStringLiteral("Ctrl+Tab shows the next frame."), this);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(tabs_);
  v->addWidget(hint);
  v->addWidget(buttons_);
  v->setSizeConstraint(QLayout::SetFixedSize);

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Single mode only: for example, with drive 3 checked on frame 1, showing frame 2 unchecks
    // drive 3, so at most one choice exists across all tabs.
    if (request_.single && index != lastTab_ && lastTab_ >= 0 &&
        lastTab_ < static_cast<int>(boxes_.size())) {
      // A choice on another frame replaces the previous frame's.
      for (QAbstractButton* b : boxes_[static_cast<size_t>(lastTab_)]) {
        if (b->isChecked()) {
          auto* group = b->group();
          // An exclusive group does not let its checked button be unchecked directly, so
          // exclusivity is lifted around the uncheck.
          if (group) group->setExclusive(false);
          b->setChecked(false);
          if (group) group->setExclusive(true);
        }
      }
    }
    // Remembered so the next tab change knows which frame's choice to clear.
    lastTab_ = index;
    ShowFrame(index);
  });
  if (frames > 0) ShowFrame(0);
  UpdateOk();
}

void CMurPxDlgSelectDriveLogs::ShowFrame(int f) {
  // A frame that was read successfully is never read again; out-of-range indices such as -1 for no
  // tab are ignored.
  if (f < 0 || f >= static_cast<int>(boxes_.size()) || loaded_[static_cast<size_t>(f)]) return;
  std::optional<FrameDevices>& known = request_.known[static_cast<size_t>(f)];
  // The reader runs only when nothing is known yet, and its result is stored in request_.known so
  // later views reuse it.
  if (!known && request_.readFrame) known = request_.readFrame(f);
  if (!known) return;  // unreadable: every box stays disabled, and is asked again next time
  loaded_[static_cast<size_t>(f)] = true;
  for (int p = 0; p < kPositions; ++p) {
    boxes_[static_cast<size_t>(f)][static_cast<size_t>(p)]->setEnabled(
        AcceptsDevice(request_.typeFilter, (*known)[static_cast<size_t>(p)]));
  }
}

void CMurPxDlgSelectDriveLogs::UpdateOk() {
  // Result is rebuilt on every toggle; an empty pick list disables OK.
  OkButton()->setEnabled(!Result().empty());
}

QAbstractButton* CMurPxDlgSelectDriveLogs::Box(int f, int p) const {
  // Returns nullptr for any frame or position out of range.
  if (f < 0 || f >= static_cast<int>(boxes_.size()) || p < 0 || p >= kPositions) return nullptr;
  return boxes_[static_cast<size_t>(f)][static_cast<size_t>(p)];
}

QAbstractButton* CMurPxDlgSelectDriveLogs::OkButton() const {
  return buttons_->button(QDialogButtonBox::Ok);
}

std::vector<DrivePick> CMurPxDlgSelectDriveLogs::Result() const {
  std::vector<DrivePick> picks;
  for (size_t f = 0; f < boxes_.size(); ++f) {
    for (size_t p = 0; p < boxes_[f].size(); ++p) {
      if (boxes_[f][p]->isChecked()) {
        // Indices are zero-based, so drive 5 of frame 2 becomes {1, 4}.
        picks.push_back(DrivePick{static_cast<uint8_t>(f), static_cast<uint8_t>(p)});
      }
    }
  }
  return picks;
}

#include "app/dialogs/MurPxDlgJobProgress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/MurPxDlgKeyboard.h"

CMurPxDlgJobProgress::CMurPxDlgJobProgress(CMurPxProgressOwner& owner, QWidget* parent)
    : QDialog(parent), owner_(owner) {
  setObjectName(QStringLiteral("progressDialog"));
  setWindowTitle(QStringLiteral("ZEL - Pelix"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  text_ = new QLabel(QStringLiteral("Progress Text ..."), this);
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setWordWrap(true);
  text_->setMinimumWidth(360);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setTextVisible(false);
  percent_ = new QLabel(QStringLiteral("0%"), this);
  percent_->setObjectName(QStringLiteral("progressPercent"));
  percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("progressCancel"));
  // Enter must not stop a transfer; only a deliberate Cancel or Escape does.
  cancel_->setAutoDefault(false);
  cancel_->setDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &CMurPxDlgJobProgress::reject);

  auto* barRow = new QHBoxLayout;
  barRow->addWidget(bar_, 1);
  barRow->addWidget(percent_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(cancel_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text_);
  v->addLayout(barRow);
  v->addLayout(buttonRow);
  v->setSizeConstraint(QLayout::SetFixedSize);

  // The job's own text and caption replace the placeholders at once.
  const CMurPxProgressOwner::Look look = owner_.ProgressLook();
  text_->setText(look.text);
  setWindowTitle(look.caption);
  hidden_ = !look.visible;
  SetProgressBarVisible(look.bar);
  SetCancelVisible(look.cancel);
  TabInVisualOrder(this);
}

CMurPxDlgJobProgress::~CMurPxDlgJobProgress() = default;

int CMurPxDlgJobProgress::RunModal() {
  bar_->setRange(0, 100);
  bar_->setValue(0);
  setWindowModality(Qt::ApplicationModal);
  if (!hidden_) show();
  owner_.OnProgressShown(*this);
  if (!ended_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
  }
  hide();
  return code_;
}

void CMurPxDlgJobProgress::End(bool ok) {
  ended_ = true;
  code_ = ok ? QDialog::Accepted : QDialog::Rejected;
  if (loop_ != nullptr) loop_->quit();
}

void CMurPxDlgJobProgress::Refresh(int percent, const QString& caption, const QString& text) {
  if (percent == kPercentUnknown) {
    // No figure that would stop short: the bar only shows that data moves.
    bar_->setRange(0, 0);
    percent_->clear();
  } else {
    bar_->setRange(0, 100);
    bar_->setValue(percent);
    percent_->setText(QString::asprintf("%d %%", percent));
  }
  setWindowTitle(caption);
  text_->setText(text);
}

void CMurPxDlgJobProgress::SetProgressBarVisible(bool visible) {
  bar_->setVisible(visible);
  percent_->setVisible(visible);
}

void CMurPxDlgJobProgress::SetCancelVisible(bool visible) { cancel_->setVisible(visible); }

void CMurPxDlgJobProgress::reject() {
  // The dialog never closes by itself: the job asks the task to stop and the
  // session's end closes the dialog. Without a Cancel button there is
  // nothing to stop, and Escape does nothing either.
  if (cancel_->isVisibleTo(this)) owner_.OnCancelPressed();
}

void CMurPxDlgJobProgress::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!ended_) reject();
}

/*
 * Run copies the owner's look, calls OnProgressShown, then spins a nested event loop until End
 * quits it, and returns End's ok.
 */
#include "app/MurPxUi.h"

#include <QEventLoop>

bool CMurPxLoopProgress::Run(CMurPxProgressOwner& owner) {
  const CMurPxProgressOwner::Look look = owner.ProgressLook();
  caption = look.caption;
  text = look.text;
  percent = 0;
  ended_ = false;
  owner.OnProgressShown(*this);
  // If End was called during OnProgressShown, the loop is skipped.
  if (!ended_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  return ok_;
}

void CMurPxLoopProgress::Refresh(int p, const QString& c, const QString& t) {
  percent = p;
  caption = c;
  text = t;
  OnRefresh();
}

void CMurPxLoopProgress::End(bool ok) {
  ended_ = true;
  ok_ = ok;
  if (loop_ != nullptr) loop_->quit();
}

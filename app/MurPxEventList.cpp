/*
 * Stores every added line twice: once in a pending queue that TakePending drains, and once in a
 * history that is never cleared.
 */
#include "app/MurPxEventList.h"

void CMurPxEventList::Add(const QString& line) {
  pending_.append(line);
  history_.append(line);
  if (onAdded) onAdded();
}

QStringList CMurPxEventList::TakePending() {
  QStringList out;
  // Swapping moves the queue out in constant time and leaves pending_ empty.
  out.swap(pending_);
  return out;
}

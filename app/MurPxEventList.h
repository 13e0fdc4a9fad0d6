// The event list's pending lines: every outcome of a command is a line here
// until the view takes it into its list box (hint 3).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

/// Pending event-list lines, in order. Owned by the document; GUI thread.
class CMurPxEventList {
 public:
  /// Appends a line and tells the listener.
  void Add(const QString& line);
  /// Hands out the pending lines in order and forgets them.
  QStringList TakePending();
  /// Every line added since the document was created, in order (for
  /// front ends and tests that have no list box).
  const QStringList& History() const { return history_; }
  /// Called after each Add (the document updates its views with hint 3).
  std::function<void()> onAdded;

 private:
  QStringList pending_;
  QStringList history_;
};

// Every question the tool puts to the engineer goes through CMurPxUi: message
// boxes, folder and file pickers, the tool's own dialogs (asked for with a
// request value, answered with the dialog's result value) and the progress
// display of a running job. The GUI implements it with widgets
// (CMurPxWidgetUi), tests answer from a script, a command-line front end from
// its options: workflows and jobs never see a widget.
//
// This header and everything a workflow uses links Qt6::Core only.
#pragma once

#include <QString>
#include <QStringList>
#include <any>
#include <cstdint>
#include <optional>
#include <typeindex>

/// One dialog question: the dialog's name (its caption, which the scripted
/// UI matches), the request's type and the request itself (valid during the
/// call).
struct DialogQuestion {
  const char* name;
  std::type_index type;
  const void* request;
  /// The request as its own type; the caller has checked type.
  template <class R>
  const R& As() const {
    return *static_cast<const R*>(request);
  }
};

/// What the progress display shows of a job and how it reports Cancel.
/// Implemented by CMurPxJob. GUI thread.
class CMurPxProgressOwner {
 public:
  virtual ~CMurPxProgressOwner() = default;
  /// How the display starts: visible at all, bar and percentage, Cancel.
  struct Look {
    bool visible = true;
    bool bar = true;
    bool cancel = false;
    QString text;
    QString caption;
  };
  virtual Look ProgressLook() const = 0;
  /// The display is up (notifications may now arrive). Percent 0.
  virtual void OnProgressShown(class CMurPxProgressDisplay& display) = 0;
  /// The Cancel button or Escape; the display does not close by itself.
  virtual void OnCancelPressed() = 0;
};

/// The percentage of a transfer whose size is not known yet: the display
/// shows activity instead of a figure (the text line says what has arrived).
inline constexpr int kPercentUnknown = -1;

/// A progress display while it is up. Owned by the UI; GUI thread.
class CMurPxProgressDisplay {
 public:
  virtual ~CMurPxProgressDisplay() = default;
  /// New percentage (0..100, or kPercentUnknown), caption and text line.
  virtual void Refresh(int percent, const QString& caption, const QString& text) = 0;
  /// Ends the display's modal loop; ok is false for a failed or cancelled job.
  /// May come before the loop has started.
  virtual void End(bool ok) = 0;
};

class CMurPxUi {
 public:
  virtual ~CMurPxUi() = default;

  /// Shows a message box with plat::kMb* buttons and icon over the main
  /// window; returns the plat::kId* answer. GUI thread.
  virtual int MessageBox(const QString& text, const QString& caption, uint32_t flags) = 0;
  /// Folder picker titled title, opened on start; nullopt when cancelled.
  virtual std::optional<QString> PickFolder(const QString& title, const QString& start) = 0;
  /// Open-file picker (filter in Qt's "Text (*.txt)" form); nullopt when cancelled.
  virtual std::optional<QString> OpenFile(const QString& title, const QString& start,
                                          const QString& filter) = 0;
  /// Multiple-selection open-file picker; nullopt when cancelled.
  virtual std::optional<QStringList> OpenFiles(const QString& title, const QString& start,
                                               const QString& filter) = 0;
  /// Save-file picker; nullopt when cancelled.
  virtual std::optional<QString> SaveFile(const QString& title, const QString& start,
                                          const QString& filter) = 0;

  /// Shows the dialog of a request and returns its result; nullopt when the
  /// engineer cancelled. A request type R names its result R::Result and its
  /// dialog R::kDialog (see MurPxRequests.h). GUI thread, never from inside
  /// a session notification.
  template <class R>
  std::optional<typename R::Result> Ask(const R& request) {
    std::any a = AskDialog(DialogQuestion{R::kDialog, std::type_index(typeid(R)), &request});
    if (!a.has_value()) return std::nullopt;
    return std::any_cast<typename R::Result>(std::move(a));
  }

  /// Runs a job's progress display modally: shows it as the owner's look
  /// says, calls OnProgressShown, and returns once the display was ended
  /// (End). Session notifications are delivered meanwhile (nested event
  /// loop). GUI thread.
  virtual void RunProgress(CMurPxProgressOwner& owner) = 0;

 protected:
  /// Answers one dialog question: an any holding R::Result, or an empty any
  /// when the dialog was cancelled (or no dialog exists for the request).
  virtual std::any AskDialog(const DialogQuestion& question) = 0;
};

/// A progress display without widgets: runs a nested QEventLoop until End.
/// For UIs that print progress or answer from a script; Refresh does
/// nothing unless overridden (OnRefresh). GUI thread.
class CMurPxLoopProgress : public CMurPxProgressDisplay {
 public:
  /// Runs owner's display until End; returns End's ok.
  bool Run(CMurPxProgressOwner& owner);
  void Refresh(int percent, const QString& caption, const QString& text) override;
  void End(bool ok) override;

  int percent = 0;
  QString caption;
  QString text;

 protected:
  /// Called for every Refresh after the fields above were updated.
  virtual void OnRefresh() {}

 private:
  class QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  bool ok_ = false;
};

/// Caption of the tool's own message boxes.
inline const QString kBoxCaption = QStringLiteral("Pelix");

// Shared parts of the application tests: a UI that answers from a script
// and records what it was asked, and a per-test profile and state folder.
//
// The script states, in order, what the engineer is asked and how they
// answer:
//   ui.ExpectPicker("Select the folder for collected logs", dir)
//     .ExpectDialog<SelectDrivesRequest>([](const SelectDrivesRequest& r) { ... return picks; })
//     .ExpectBox("Files allready exist do you wish to overwrite these files", plat::kIdNo)
//     .ExpectCancel<BatchNameRequest>();
// Once anything is expected the UI is strict: a question out of turn fails
// the test (and is answered with Cancel), and ExpectAllAsked() checks that
// every expected question came. Without expectations it answers leniently
// (boxes from `answers` or OK/Yes, pickers from `folder` / `file`).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/MurPxRequests.h"
#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "platform/MessageBox.h"

/// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
/// Readable log choices: node and types in hex.
inline void PrintTo(const LogChoice& c, std::ostream* os) {
  *os << std::hex << "{0x" << int(c.id) << ":";
  for (uint8_t t : c.types) *os << " " << std::dec << int(t);
  *os << "}";
}

/// One message box the tool showed.
struct ShownBox {
  QString text;
  QString caption;
  uint32_t flags;
  bool onGuiThread;
};

/// One refresh of a progress display.
struct ProgressRefresh {
  QString caption;
  int percent;  ///< 0..100 or kPercentUnknown
  QString text;
};

/// A progress display that records what it showed and may press Cancel.
class RecordingProgress final : public CMurPxLoopProgress {
 public:
  explicit RecordingProgress(CMurPxProgressOwner& owner, int cancelAtRefresh, std::vector<QString>& texts,
                             std::vector<ProgressRefresh>& refreshes)
      : owner_(owner), cancelAt_(cancelAtRefresh), texts_(texts), refreshes_list_(refreshes) {}

 protected:
  void OnRefresh() override {
    texts_.push_back(text);
    refreshes_list_.push_back({caption, percent, text});
    if (cancelAt_ > 0 && ++refreshes_ == cancelAt_) {
      // Pressed from the display's own loop, as a click would be, never
      // from inside the notification that refreshed it.
      // The guard drops the press if the display has ended meanwhile.
      QTimer::singleShot(0, &guard_, [this] { owner_.OnCancelPressed(); });
    }
  }

 private:
  CMurPxProgressOwner& owner_;
  int cancelAt_;
  int refreshes_ = 0;
  std::vector<QString>& texts_;
  std::vector<ProgressRefresh>& refreshes_list_;
  QObject guard_;
};

class ScriptedUi final : public CMurPxUi {
 public:
  // --- the strict script --------------------------------------------------------

  /// Expects a box with exactly this text; answers answer.
  ScriptedUi& ExpectBox(const QString& text, int answer = plat::kIdOk) {
    Push({Kind::Box, text, [answer](const void*) { return std::any(answer); }});
    return *this;
  }
  /// Expects a folder or file picker titled title; answers path (nullopt: Cancel).
  ScriptedUi& ExpectPicker(const QString& title, std::optional<QString> path) {
    Push({Kind::Picker, title, [path](const void*) {
            return path ? std::any(*path) : std::any();
          }});
    return *this;
  }
  /// Expects a multiple-selection file picker titled title; answers files.
  ScriptedUi& ExpectFiles(const QString& title, const QStringList& files) {
    Push({Kind::Picker, title, [files](const void*) { return std::any(files); }});
    return *this;
  }
  /// Expects the dialog of request type R; fill answers it from the request
  /// (nullopt: Cancel).
  template <class R>
  ScriptedUi& ExpectDialog(std::function<std::optional<typename R::Result>(const R&)> fill) {
    Push({Kind::Dialog, QString::fromLatin1(R::kDialog), [fill](const void* q) {
            std::optional<typename R::Result> r = fill(*static_cast<const R*>(q));
            return r ? std::any(std::move(*r)) : std::any();
          }});
    return *this;
  }
  /// Expects the dialog of request type R and answers value.
  template <class R>
  ScriptedUi& ExpectAnswer(typename R::Result value) {
    return ExpectDialog<R>([value](const R&) { return std::optional<typename R::Result>(value); });
  }
  /// Expects the dialog of request type R and cancels it.
  template <class R>
  ScriptedUi& ExpectCancel() {
    return ExpectDialog<R>([](const R&) { return std::optional<typename R::Result>(); });
  }
  /// Every expected question has been asked.
  void ExpectAllAsked() {
    for (const Expected& e : script_) ADD_FAILURE() << "never asked: " << e.what.toStdString();
    script_.clear();
  }
  /// Presses Cancel on the next job's progress display at its n-th refresh;
  /// with a caption, on the next display with that caption.
  void CancelProgressAt(int refresh, const QString& caption = QString()) {
    cancelAt_ = refresh;
    cancelCaption_ = caption;
  }

  // --- CMurPxUi -------------------------------------------------------------------

  int MessageBox(const QString& text, const QString& caption, uint32_t flags) override {
    boxes.push_back({text, caption, flags, QThread::currentThread() == qApp->thread()});
    if (strict_) {
      std::any a = Take(Kind::Box, text, nullptr);
      return a.has_value() ? std::any_cast<int>(a) : plat::kIdCancel;
    }
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  }
  std::optional<QString> PickFolder(const QString& title, const QString& start) override {
    pickerStarts.push_back(start);
    if (strict_) return Picked(title);
    return folder;
  }
  std::optional<QString> OpenFile(const QString& title, const QString&, const QString&) override {
    if (strict_) return Picked(title);
    return file;
  }
  std::optional<QStringList> OpenFiles(const QString& title, const QString& start, const QString& filter) override {
    pickerStarts.push_back(start);
    pickerFilters.push_back(filter);
    if (strict_) {
      std::any a = Take(Kind::Picker, title, nullptr);
      if (const auto* list = std::any_cast<QStringList>(&a)) return *list;
      if (const auto* one = std::any_cast<QString>(&a)) return QStringList{*one};
    }
    return std::nullopt;
  }
  std::optional<QString> SaveFile(const QString& title, const QString&, const QString&) override {
    if (strict_) return Picked(title);
    return file;
  }
  void RunProgress(CMurPxProgressOwner& owner) override {
    progressCaptions.push_back(owner.ProgressLook().caption);
    if (realProgressDialog) {
      CMurPxDlgJobProgress dialog(owner, nullptr);
      dialog.RunModal();
      return;
    }
    const bool cancelHere = cancelCaption_.isEmpty() || cancelCaption_ == owner.ProgressLook().caption;
    RecordingProgress display(owner, cancelHere ? cancelAt_ : 0, progressTexts, progressRefreshes);
    if (cancelHere) cancelAt_ = 0;
    display.Run(owner);
  }

  /// Texts of the boxes shown so far.
  QStringList BoxTexts() const {
    QStringList t;
    for (const ShownBox& b : boxes) t << b.text;
    return t;
  }

  std::vector<ShownBox> boxes;
  std::deque<int> answers;        ///< lenient: box answers in order
  std::optional<QString> folder;  ///< lenient: the folder picker's answer
  std::optional<QString> file;    ///< lenient: the file pickers' answer
  std::vector<QString> pickerStarts;
  std::vector<QString> pickerFilters;  ///< filters of the file pickers
  std::vector<QString> dialogs;   ///< names of the dialogs asked for, in order
  /// Lenient answers per dialog name (an empty any cancels; unknown: Cancel).
  std::map<QString, std::function<std::any(const DialogQuestion&)>> onAsk;
  std::vector<QString> progressCaptions;  ///< every progress display, in order
  std::vector<QString> progressTexts;     ///< every refresh's text line
  std::vector<ProgressRefresh> progressRefreshes;  ///< every refresh
  bool realProgressDialog = false;        ///< show CMurPxDlgJobProgress instead

 protected:
  std::any AskDialog(const DialogQuestion& q) override {
    dialogs.push_back(QString::fromLatin1(q.name));
    if (strict_) return Take(Kind::Dialog, QString::fromLatin1(q.name), q.request);
    auto it = onAsk.find(QString::fromLatin1(q.name));
    if (it == onAsk.end()) return {};
    return it->second(q);
  }

 private:
  enum class Kind { Box, Picker, Dialog };
  struct Expected {
    Kind kind;
    QString what;
    std::function<std::any(const void*)> answer;
  };
  static const char* KindName(Kind k) {
    return k == Kind::Box ? "box" : k == Kind::Picker ? "picker" : "dialog";
  }
  void Push(Expected e) {
    strict_ = true;
    script_.push_back(std::move(e));
  }
  std::any Take(Kind kind, const QString& what, const void* request) {
    if (script_.empty() || script_.front().kind != kind || script_.front().what != what) {
      ADD_FAILURE() << "unexpected " << KindName(kind) << ": \"" << what.toStdString() << "\""
                    << (script_.empty() ? std::string(" (nothing more expected)")
                                        : " (expected " + std::string(KindName(script_.front().kind)) +
                                              " \"" + script_.front().what.toStdString() + "\")");
      return {};
    }
    Expected e = std::move(script_.front());
    script_.pop_front();
    return e.answer(request);
  }
  std::optional<QString> Picked(const QString& title) {
    std::any a = Take(Kind::Picker, title, nullptr);
    if (!a.has_value()) return std::nullopt;
    return std::any_cast<QString>(a);
  }

  bool strict_ = false;
  std::deque<Expected> script_;
  int cancelAt_ = 0;
  QString cancelCaption_;
};

/// Gives each test its own profile and trace folder.
class ProfileSandbox {
 public:
  ProfileSandbox() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path() + "/config");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path() + "/config");
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
  }
  QString Path() const { return dir_.path(); }
  /// The tool's profile in this sandbox.
  static QSettings Profile() { return QSettings(QStringLiteral("ZEL"), QStringLiteral("Pelix v5 10")); }

 private:
  QTemporaryDir dir_;
};

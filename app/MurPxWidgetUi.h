// The GUI's CMurPxUi: QMessageBox, QFileDialog, the tool's own dialogs (one
// per request type, registered in app/dialogs/Dialogs.cpp) and the job
// progress dialog.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <typeindex>
#include <vector>

#include "app/MurPxUi.h"

/// Where the file and folder pickers keep their size in the profile (a key
/// of this program's own), and the size they first open at.
inline constexpr char kFilePickerSizeKey[] = "Pelix for Linux/File Picker Size";
inline constexpr QSize kFilePickerSize{960, 600};

class CMurPxWidgetUi final : public CMurPxUi {
 public:
  /// Registers the built-in dialogs. GUI thread.
  CMurPxWidgetUi();

  /// The window that parents boxes and dialogs (the main frame); may be null.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }
  QWidget* ParentWindow() const { return parent_; }

  int MessageBox(const QString& text, const QString& caption, uint32_t flags) override;
  std::optional<QString> PickFolder(const QString& title, const QString& start) override;
  std::optional<QString> OpenFile(const QString& title, const QString& start,
                                  const QString& filter) override;
  std::optional<QStringList> OpenFiles(const QString& title, const QString& start,
                                       const QString& filter) override;
  std::optional<QString> SaveFile(const QString& title, const QString& start,
                                  const QString& filter) override;
  /// Shows CMurPxDlgJobProgress modally (hidden when the job says so).
  void RunProgress(CMurPxProgressOwner& owner) override;

  /// Makes fn answer requests of type R: it shows the dialog modally over
  /// parent and returns its result, nullopt on Cancel.
  template <class R>
  void RegisterDialog(std::function<std::optional<typename R::Result>(const R&, QWidget* parent)> fn) {
    dialogs_[std::type_index(typeid(R))] = [fn = std::move(fn)](const DialogQuestion& q,
                                                                 QWidget* parent) -> std::any {
      std::optional<typename R::Result> r = fn(q.As<R>(), parent);
      if (!r) return {};
      return std::any(std::move(*r));
    };
  }

  /// The request types that have a dialog, for checks that visit every one.
  std::vector<std::type_index> RegisteredDialogs() const {
    std::vector<std::type_index> types;
    for (const auto& entry : dialogs_) types.push_back(entry.first);
    return types;
  }

 protected:
  std::any AskDialog(const DialogQuestion& question) override;

 private:
  QPointer<QWidget> parent_;
  std::map<std::type_index, std::function<std::any(const DialogQuestion&, QWidget*)>> dialogs_;
};

/// Registers every dialog built into this program (app/dialogs/Dialogs.cpp);
/// one line per dialog group.
void RegisterDialogs(CMurPxWidgetUi& ui);

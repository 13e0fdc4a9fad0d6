// Shared parts of the application tests: a UI that answers from a script
// and records what it was asked, and a per-test profile and state folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QThread>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/MurPxUi.h"
#include "platform/MessageBox.h"

/// One message box the tool showed.
struct ShownBox {
  QString text;
  QString caption;
  uint32_t flags;
  bool onGuiThread;
};

/// Answers boxes from a queue (OK, or Yes for yes/no boxes, when the queue
/// is empty), pickers from set values, and the tool's dialogs through a
/// callback per dialog object name (Rejected when none is set).
class ScriptedUi final : public CMurPxUi {
 public:
  int MessageBox(QWidget*, const QString& text, const QString& caption, uint32_t flags) override {
    boxes.push_back({text, caption, flags, QThread::currentThread() == qApp->thread()});
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  }
  std::optional<QString> PickFolder(QWidget*, const QString&, const QString& start) override {
    pickerStarts.push_back(start);
    return folder;
  }
  std::optional<QString> OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
    return file;
  }
  std::optional<QStringList> OpenFiles(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return file;
  }
  int Exec(QDialog& dialog) override {
    dialogs.push_back(dialog.objectName());
    auto it = onDialog.find(dialog.objectName());
    if (it == onDialog.end()) return QDialog::Rejected;
    return it->second(dialog);
  }

  /// Texts of the boxes shown so far.
  QStringList BoxTexts() const {
    QStringList t;
    for (const ShownBox& b : boxes) t << b.text;
    return t;
  }

  std::vector<ShownBox> boxes;
  std::deque<int> answers;
  std::optional<QString> folder;
  std::optional<QString> file;
  std::vector<QString> pickerStarts;
  std::vector<QString> dialogs;
  std::map<QString, std::function<int(QDialog&)>> onDialog;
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

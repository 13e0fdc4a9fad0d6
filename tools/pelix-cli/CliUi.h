// pelix-cli's answers to what the application's workflows and jobs ask: boxes
// go to standard error (and into the JSON result), the logs folder and batch
// name come from the command line, the log selection is every log offered,
// and a job's progress is a bar on a terminal and nothing otherwise.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "app/MurPxUi.h"

class CCliUi final : public CMurPxUi {
 public:
  /// What the command line answers.
  struct Answers {
    QString logsFolder;  ///< the folder picker's answer
    QString batchName;   ///< "Enter Log Batch Name", asked once
    bool overwrite = false;  ///< "Files allready exist ..." answered Yes
  };

  /// progressBar: draw the bar on standard error (a terminal, no --json).
  /// echo: print boxes to standard error as they come.
  CCliUi(Answers answers, bool progressBar, bool echo);

  int MessageBox(const QString& text, const QString& caption, uint32_t flags) override;
  std::optional<QString> PickFolder(const QString& title, const QString& start) override;
  std::optional<QString> OpenFile(const QString& title, const QString& start, const QString& filter) override;
  std::optional<QStringList> OpenFiles(const QString& title, const QString& start,
                                       const QString& filter) override;
  std::optional<QString> SaveFile(const QString& title, const QString& start, const QString& filter) override;
  void RunProgress(CMurPxProgressOwner& owner) override;

  /// The next box is replaced by this text (the port's own failure message
  /// instead of the generic one).
  void ReplaceNextBox(const std::string& text) { replacement_ = text; }
  /// Prints one message (several lines allowed) under the program's name on
  /// standard error, clearing the progress bar first.
  void Say(const std::string& text);

  /// Every box shown, in order.
  const QStringList& Boxes() const { return boxes_; }
  /// True when existing files kept a batch from being written.
  bool OverwriteRefused() const { return overwriteRefused_; }
  /// Dialogs the command line has no answer for.
  const QStringList& Unanswered() const { return unanswered_; }

 protected:
  std::any AskDialog(const DialogQuestion& question) override;

 private:
  Answers answers_;
  bool bar_;
  bool echo_;
  int batchAsked_ = 0;
  bool overwriteRefused_ = false;
  std::optional<std::string> replacement_;
  QStringList boxes_;
  QStringList unanswered_;
};

/// The overwrite question of the batch-name step.
inline const QString kOverwriteQuestion =
    QStringLiteral("Files allready exist do you wish to overwrite these files");

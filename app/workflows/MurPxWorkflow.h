// The workflow runner and the context a workflow runs on. A workflow is a
// function Outcome(CMurPxWorkflowContext&) that reads like its procedure:
// ask the engineer (boxes, pickers, dialogs by request value), run jobs
// (modal, with their progress display), add event-list lines, read the
// library configuration. The runner (RunCommandWorkflow) checks the command's
// row first (availability, gate, node list, first confirmation), raises its
// time-outs, keeps other commands out while the workflow runs, traces its
// begin and end, and adds the row's outcome line.
//
// Links Qt6::Core only: the GUI, the tests and a command-line front end run
// the same workflows through their own CMurPxUi.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/MurPxCommands.h"
#include "app/MurPxDoc.h"
#include "app/MurPxRequests.h"
#include "app/MurPxUi.h"
#include "framework/TovResult.h"

class CMurPxJob;

/// Everything a workflow may do. Lives on the runner's stack for one
/// command; GUI thread only. Never used from inside a session notification.
class CMurPxWorkflowContext {
 public:
  /// For command id (its row gives the confirmation and outcome name).
  CMurPxWorkflowContext(CMurPxDoc& doc, int commandId);
  CMurPxWorkflowContext(const CMurPxWorkflowContext&) = delete;
  CMurPxWorkflowContext& operator=(const CMurPxWorkflowContext&) = delete;

  /// The document: jobs are constructed with it (CMurPxJob(ctx.Doc())).
  CMurPxDoc& Doc() { return doc_; }
  int CommandId() const { return id_; }
  CMurPxCfgSysData& Config() { return doc_.Config(); }
  ToolSettings& Settings() { return doc_.Settings(); }
  /// The library's firmware level text ("" when unknown).
  const std::string& Level() const { return doc_.Config().firmwareLevel; }

  // --- asking the engineer (between jobs only) ------------------------------

  /// A message box (caption "Pelix" unless given); the plat::kId* answer.
  int Box(const QString& text, uint32_t flags, const QString& caption = QString());
  /// The dialog of a request; nullopt when cancelled.
  template <class R>
  std::optional<typename R::Result> Ask(const R& request) {
    if (!MayAsk(QString::fromLatin1(R::kDialog))) return std::nullopt;
    return doc_.Ui().Ask(request);
  }
  /// The command's confirmation from its row; true to go on (also when the
  /// row has none). node fills the "%1" of "Reset CF Card Designator".
  bool Confirm(const QString& node = QString());
  /// The logs-folder picker: the chosen folder with its trailing "/" (also
  /// kept in the settings), nullopt when the engineer chose none.
  std::optional<QString> PickLogsFolder();
  /// An open-file picker (filter in Qt's "Text (*.txt)" form); nullopt when
  /// the engineer chose none.
  std::optional<QString> OpenFile(const QString& title, const QString& start, const QString& filter);
  /// The batch-name step in folder: asks "Enter Log Batch Name" until the
  /// name is usable and, when files of that prefix exist, overwriting them
  /// is accepted. The prefix P = folder + name, or nullopt on Cancel.
  std::optional<QString> BatchName(const QString& folder);
  /// A multiple-selection open-file picker (filter in Qt's "Name (*.ext)"
  /// form); the files in the picker's order, nullopt when cancelled.
  std::optional<QStringList> OpenFiles(const QString& title, const QString& start, const QString& filter);

  // --- running -----------------------------------------------------------------

  /// Runs a job modally (progress display, cancel, its own result box) and
  /// returns its result.
  TovResult RunJob(CMurPxJob& job);
  /// RunJob, then on a result other than 0 and "Task was canceled." adds
  /// failureLine followed by the result's text to the event list.
  TovResult RunJob(CMurPxJob& job, const QString& failureLine);
  /// Appends an event-list line.
  void AddMessage(const QString& text) { doc_.AddMessage(text); }
  /// A trace entry on the flow channel at level 5.
  void Trace(const QString& text);

 private:
  bool MayAsk(const QString& what);

  CMurPxDoc& doc_;
  int id_;
};

/// Raises the session time-outs for its lifetime (first and/or second) and
/// puts back the values it found. Alias of the catalogue's raise.
using TimeoutRaise = CMurPxTimeoutRaise;

/// The workflow of a command as a callable (tests and front ends may pass
/// their own instead of the row's).
using Workflow = std::function<Outcome(CMurPxWorkflowContext&)>;

/// Runs command id: checks that it is enabled and no other command runs,
/// the gate, the node list and the row's first confirmation; raises the
/// row's time-outs; runs workflow (the row's when empty; "not available in
/// this build" when the row has none); adds the row's outcome line. Returns
/// the workflow's outcome (Cancelled when a check stopped it). GUI thread.
Outcome RunCommandWorkflow(CMurPxDoc& doc, int id, const Workflow& workflow = {});

/// The closing line of a log collection: how it ended, how many files it
/// wrote and where ("Library log collection complete: 33 files in /logs/,
/// batch name "visit".", or "... ended with failures: ...").
QString CollectionEndLine(const QString& what, bool complete, int files, const QString& prefix);

/// Why a batch name is refused (empty when it is usable): it becomes part of
/// file names in the logs folder, so it must not be empty or only blanks,
/// nor name another folder.
QString BatchNameProblem(const QString& name);
/// True when a file in folder has a name that starts with prefix (compared
/// literally: no wildcard in the name is interpreted).
bool FilesWithPrefixExist(const QString& folder, const QString& prefix);

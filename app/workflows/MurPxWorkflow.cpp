/*
 * Implements the command runner and the asking and job-running methods of the workflow context.
 * RunCommandWorkflow checks the command's row, its gate, the node list and the first confirmation.
 * It then builds a context on its own stack and calls the workflow inside a RunGuard and an
 * optional time-out raise, tracing the begin and the end. Box, Confirm and the pickers each pass
 * MayAsk first, so a question asked during a session notification is refused and answered as a
 * cancel. BatchName keeps asking until BatchNameProblem finds nothing and any existing files of
 * that prefix may be overwritten.
 */
#include "app/workflows/MurPxWorkflow.h"
#include "app/MurPxPaths.h"

#include <QDir>
#include <filesystem>

#include "app/MurPxLink.h"
#include "app/jobs/MurPxJob.h"
#include "framework/TovBase.h"
#include "platform/MessageBox.h"

namespace {

/// Traces on the document's logger under the runner's own name.
class CMurPxWorkflowTrace final : public CTovBase {
 public:
  explicit CMurPxWorkflowTrace(CMurPxDoc& doc) : doc_(doc) {}
  const char* GetClassName() const override { return "CMurPxWorkflow"; }
  CTovLogger* GetLogger() override { return doc_.Logger(); }
  void Write(int level, const QString& text, TovResult code = 0) {
    TOV_TRACE(kTovChannelFlow, level, code, text.toStdString());
  }

 private:
  CMurPxDoc& doc_;
};

// The word for the closing trace; the empty string after the switch is reached only by a value
// outside the three enumerators.
const char* OutcomeWord(Outcome o) {
  switch (o) {
    case Outcome::Completed: return "completed";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
  }
  return "";
}

/// Keeps other commands out for the workflow's lifetime (dialogs included).
class RunGuard {
 public:
  // The start and end are paired through the constructor and destructor, so the end is marked on
  // every way out of the workflow's scope. Copying is deleted so that the end is never marked
  // twice.
  explicit RunGuard(CMurPxDoc& doc) : doc_(doc) { doc_.JobRunStarted(); }
  ~RunGuard() { doc_.JobRunEnded(); }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  CMurPxDoc& doc_;
};

}  // namespace

CMurPxWorkflowContext::CMurPxWorkflowContext(CMurPxDoc& doc, int commandId)
    : doc_(doc), id_(commandId) {}

bool CMurPxWorkflowContext::MayAsk(const QString& what) {
  if (!doc_.InNotification()) return true;
  // A question from inside a notification would block the session thread
  // that waits for the answer; it is a programming error, refused as a Cancel.
  CMurPxWorkflowTrace(doc_).Write(kTovLevelError,
                                  QStringLiteral("Refused to ask \"%1\" inside a session notification.")
                                      .arg(what));
  return false;
}

int CMurPxWorkflowContext::Box(const QString& text, uint32_t flags, const QString& caption) {
  // A refused box answers kIdCancel, so callers take the same path as when the engineer cancels.
  if (!MayAsk(text)) return plat::kIdCancel;
  return doc_.ShowBox(text, flags, caption);
}

bool CMurPxWorkflowContext::Confirm(const QString& node) {
  // A refused confirmation reads as "do not go on".
  if (!MayAsk(QStringLiteral("confirmation"))) return false;
  return ::Confirm(doc_, id_, node);
}

std::optional<QString> CMurPxWorkflowContext::PickLogsFolder() {
  if (!MayAsk(QStringLiteral("logs folder"))) return std::nullopt;
  return doc_.PickLogsFolder();
}

std::optional<QString> CMurPxWorkflowContext::OpenFile(const QString& title, const QString& start,
                                                       const QString& filter) {
  if (!MayAsk(title)) return std::nullopt;
  const std::optional<QString> chosen = doc_.Ui().OpenFile(title, start, filter);
  // A picker that returns an empty path counts as no choice.
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QStringList> CMurPxWorkflowContext::OpenFiles(const QString& title, const QString& start,
                                                             const QString& filter) {
  if (!MayAsk(title)) return std::nullopt;
  return doc_.Ui().OpenFiles(title, start, filter);
}

QString CollectionEndLine(const QString& what, bool complete, int files, const QString& prefix) {
  // For the prefix "/logs/visit" the last slash is at 5, so the folder part is left(6) "/logs/"
  // and the batch name is mid(6) "visit". A prefix with no slash gives -1, so the folder part is
  // empty and the whole prefix is the name.
  const qsizetype slash = prefix.lastIndexOf(QLatin1Char('/'));
  return QStringLiteral("%1 %2: %3 in %4, batch name \"%5\".")
      .arg(what, complete ? QStringLiteral("complete") : QStringLiteral("ended with failures"),
           files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files), prefix.left(slash + 1),
           prefix.mid(slash + 1));
}

QString BatchNameProblem(const QString& name) {
  // Every file name begins with the batch name: without one they would all
  // begin with a blank.
  if (name.trimmed().isEmpty()) {
    return QStringLiteral("The batch name must not be empty or only blanks. Please enter a batch name.");
  }
  // Separators and ".." are refused so that the name cannot reach outside the logs folder.
  bool bad = name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
             name.contains(QLatin1String(".."));
  // Code points below 0x20 and DEL (0x7F) are refused as control characters.
  for (QChar c : name) bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7F;
  if (!bad) return {};
  return QStringLiteral(
      "The batch name must not contain \"/\", \"\\\", \"..\" or control characters. Please enter "
      "another batch name.");
}

bool FilesWithPrefixExist(const QString& folder, const QString& prefix) {
  // Names compared as bytes: one that is not UTF-8 is no other name's match.
  const std::string want = PathToBytes(prefix);
  // The error_code forms do not throw: a folder that cannot be opened yields no entries, so the
  // result is false. An entry whose kind cannot be read is not a directory and is still compared.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(PathToBytes(folder), ec)) {
    std::error_code kind;
    if (!e.is_directory(kind) && e.path().filename().native().starts_with(want)) return true;
  }
  return false;
}

std::optional<QString> CMurPxWorkflowContext::BatchName(const QString& folder) {
  // Empty on the first ask; after a refusal the last typed name is offered again for correction.
  QString name;
  for (;;) {
    const std::optional<QString> asked = Ask(BatchNameRequest{name});
    if (!asked) return std::nullopt;
    name = *asked;
    const QString problem = BatchNameProblem(name);
    if (!problem.isEmpty()) {
      Box(problem, plat::kMbOk | plat::kMbIconWarning);
      continue;
    }
    if (FilesWithPrefixExist(folder, name)) {
      const int answer = Box(QStringLiteral("Files allready exist do you wish to overwrite these files"),
                             plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2);
      // Any answer but Yes, including a refused box, goes back to asking for a name.
      if (answer != plat::kIdYes) continue;
    }
    // The prefix joins the folder and the name, which CollectionEndLine later splits again at the
    // last "/".
    return WithTrailingSlash(folder) + name;
  }
}

// The job shows its own result box; unlike the overload below, no event-list line is added here.
TovResult CMurPxWorkflowContext::RunJob(CMurPxJob& job) { return job.Run(true); }

TovResult CMurPxWorkflowContext::RunJob(CMurPxJob& job, const QString& failureLine) {
  const TovResult r = job.Run(true);
  FinishJob(doc_, r, failureLine);
  return r;
}

void CMurPxWorkflowContext::Trace(const QString& text) {
  CMurPxWorkflowTrace(doc_).Write(kTovLevelTask, text);
}

Outcome RunCommandWorkflow(CMurPxDoc& doc, int id, const Workflow& workflow) {
  // While another command runs, this one is dropped silently as Cancelled.
  if (doc.JobRunning()) return Outcome::Cancelled;
  const CommandRow* row = FindCommand(id);
  const bool open = doc.IsPortOpen();
  // Rules that need drive frames are only met while the port is open.
  if (row == nullptr || !IsEnabled(row->rule, open, open && doc.Config().numDriveFrames > 0)) {
    return Outcome::Cancelled;
  }
  const GateVerdict gate = CheckGate(id, doc.Config().firmwareLevel);
  if (!gate.pass) {
    doc.ShowBox(gate.message, gate.flags);
    return Outcome::Cancelled;
  }
  if (row->needsNodes && doc.Config().activeNodes.empty()) {
    doc.ShowBox(QStringLiteral("No node is installed."), plat::kMbOk);
    return Outcome::Cancelled;
  }
  Workflow run = workflow;
  // A workflow passed by the caller takes precedence over the row's own.
  if (!run && row->workflow != nullptr) run = row->workflow;
  if (!run) {
    doc.ShowBox(NotAvailableText(id), plat::kMbOk | plat::kMbIconInformation);
    return Outcome::Cancelled;
  }
  // This confirmation comes before the guard and the raise, so nothing is blocked or raised while
  // it is open.
  if (row->confirm.beforeWorkflow && !Confirm(doc, id)) return Outcome::Cancelled;

  CMurPxWorkflowTrace trace(doc);
  trace.Write(kTovLevelTask, QStringLiteral("Workflow <%1> begins.").arg(QLatin1String(row->text)));
  Outcome outcome;
  {
    // The guard, the raise and the context end with this block. Time-outs are therefore restored
    // and other commands allowed again before the end trace and the outcome line.
    RunGuard guard(doc);
    std::optional<CMurPxTimeoutRaise> raise;
    // Only rows that do not raise time-outs themselves are raised here, and only when the row
    // gives values for this firmware level.
    if (row->timeouts != nullptr && !row->timeoutsInWorkflow) {
      if (auto t = row->timeouts(doc.Config().firmwareLevel)) raise.emplace(doc.Link(), *t);
    }
    CMurPxWorkflowContext ctx(doc, id);
    outcome = run(ctx);
  }
  trace.Write(kTovLevelTask, QStringLiteral("Workflow <%1> %2.")
                                 .arg(QLatin1String(row->text), QLatin1String(OutcomeWord(outcome))));
  // Only rows that name an outcome get an event-list line for it.
  if (row->outcomeName != nullptr) {
    doc.AddMessage(OutcomeLine(QString::fromLatin1(row->outcomeName), outcome));
  }
  return outcome;
}

// "Analyze CAN Bus Status": the CAN table from the node cards' event logs,
// either fetched from the library now (batch name, nodes, how many times)
// or read from event-log files chosen on disk.
#include <QFile>

#include "app/jobs/MurPxJob_CANBusStatusAnalizer.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kSaved[] = "Succefully saved.";
constexpr char kCanceled[] = "Proccess canceled by User.";
/// The picker has room for this many characters of file names.
constexpr qsizetype kMostNameCharacters = 10240;

/// The outcome lines of a finished analysis: the saved table's path follows
/// the success line, so the engineer knows where it went.
void ReportSaved(CMurPxWorkflowContext& ctx, const CMurPxJob_CANBusStatusAnalizer& job) {
  ctx.AddMessage(QString::fromLatin1(kSaved));
  if (!job.Table().isEmpty()) ctx.AddMessage(job.Table());
}

/// What the library path needs before it can ask anything: the text of a box
/// naming what is missing, empty when nothing is.
QString MissingForLibrary(CMurPxWorkflowContext& ctx) {
  if (!ctx.Doc().IsPortOpen()) {
    return QStringLiteral("The comm port is not open, so the event logs cannot be fetched from the library.");
  }
  if (ctx.Config().activeNodes.empty()) {
    return QStringLiteral("No active node card is known, so the event logs cannot be fetched from the library.");
  }
  if (ctx.Settings().logsFolder.isEmpty()) {
    return QStringLiteral("No logs folder is set. Choose one with \"Log File Location...\" in the \"Set Up\" menu.");
  }
  return {};
}

Outcome FromLibrary(CMurPxWorkflowContext& ctx) {
  const QString missing = MissingForLibrary(ctx);
  if (!missing.isEmpty()) {
    ctx.Box(missing, plat::kMbOk | plat::kMbIconInformation);
    return Outcome::Cancelled;
  }
  const std::optional<QString> prefix = ctx.BatchName(ctx.Settings().logsFolder);
  if (!prefix) return Outcome::Cancelled;
  const std::optional<SelectActiveNodesRequest::Result> chosen =
      ctx.Ask(SelectActiveNodesRequest{ctx.Config().activeNodes});
  if (!chosen) {
    ctx.AddMessage(QString::fromLatin1(kCanceled));
    return Outcome::Cancelled;
  }
  CMurPxJob_CANBusStatusAnalizer job(ctx.Doc(), *prefix, chosen->nodes, chosen->times);
  const TovResult r = ctx.RunJob(job, QStringLiteral("Cannot Analuze CAN Status BUS."));
  if (r == kJobCanceled) {
    ctx.AddMessage(QString::fromLatin1(kCanceled));
    return Outcome::Cancelled;
  }
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Failed to Get and Analyze EventLogs from library."));
    return Outcome::Failed;
  }
  ReportSaved(ctx, job);
  return Outcome::Completed;
}

Outcome FromFiles(CMurPxWorkflowContext& ctx) {
  const std::optional<QStringList> files = ctx.OpenFiles(
      QStringLiteral("Select binary Event Log file."), ctx.Settings().logsFolder,
      QStringLiteral("unformatted log (*.bin)"));
  if (!files || files->isEmpty()) return Outcome::Cancelled;
  if (SelectedNamesLength(*files) > kMostNameCharacters) {
    ctx.Box(QStringLiteral("The length of selected filenames exceeds 10240."), plat::kMbOk | plat::kMbIconWarning);
    return Outcome::Cancelled;
  }
  // The table is named after the last file; an earlier table of that name
  // is replaced only when the engineer says so, as every batch file is.
  if (QFile::exists(CMurPxJob_CANBusStatusAnalizer::TableFor(*files)) &&
      ctx.Box(QStringLiteral("Files allready exist do you wish to overwrite these files"),
              plat::kMbYesNo | plat::kMbIconQuestion) != plat::kIdYes) {
    ctx.AddMessage(QString::fromLatin1(kCanceled));
    return Outcome::Cancelled;
  }
  CMurPxJob_CANBusStatusAnalizer job(ctx.Doc(), *files);
  // Nothing is sent: the files are analysed with the port closed as well.
  const TovResult r = job.Run(/*checkConnection=*/false);
  FinishJob(ctx.Doc(), r, QStringLiteral("Failed to Analyze CAN Bus status"));
  if (r == kJobCanceled) return Outcome::Cancelled;
  if (r != 0) {
    ctx.AddMessage(QStringLiteral("Failed to Analyze CAN Status bus Eventlogs."));
    return Outcome::Failed;
  }
  ReportSaved(ctx, job);
  return Outcome::Completed;
}

}  // namespace

qsizetype SelectedNamesLength(const QStringList& files) {
  if (files.size() == 1) return files.front().size() + 2;
  // The folder once, then every name, each closed by a zero, and one zero more.
  qsizetype n = 1;
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString& f = files[i];
    const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
    if (i == 0) n += slash + 1;
    n += f.size() - slash;
  }
  return n;
}

Outcome RunAnalyzeCanBusStatus(CMurPxWorkflowContext& ctx) {
  const std::optional<CanLogSource> source = ctx.Ask(AnalyzeCanRequest{});
  if (!source) return Outcome::Cancelled;
  return *source == CanLogSource::Library ? FromLibrary(ctx) : FromFiles(ctx);
}

/*
 * Finds which shuttle cars answer and fetches chosen shuttle-car logs into files.
 * GetConnectedShuttleCars sends one CheckSRCConnection per candidate, with next_ walking the
 * candidates and connected_ collecting the ones that pass. GetSelShuttleLog walks car_ over the
 * selection and log_ over each car's types, sending one GetSRCLog per pair and naming each file
 * from ShuttleLogTypes. Both return kJobNothing between tasks and kJobSend after the last one.
 */
#include "app/jobs/MurPxJob_Shuttle.h"
#include "app/MurPxPaths.h"

#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxLogFiles.h"
#include "commands/TovDebRequests.h"
#include "platform/Errors.h"

// Each entry sits at the index equal to its type, which LogFileName and BuildTask rely on when
// they index by type. A type past the end gets an empty word or name.
const std::vector<ShuttleLogType>& ShuttleLogTypes() {
  static const std::vector<ShuttleLogType> types = {
      {0, "All Log", "SRC_AllLogs"},       {1, "Event Log", "SRC_EventLog"},
      {2, "Error Log", "SRC_ErrorLog"},    {3, "Servo X", "SRC_ServoXLog"},
      {4, "Servo Y", "SRC_ServoYLog"},     {5, "Stats Log", ""},
      {6, "Flash Log", "SRC_FlashLog"},    {7, "Fatal Exception Log", "SRC_FatalExceptionLog"},
  };
  return types;
}

CMurPxJob_GetConnectedShuttleCars::CMurPxJob_GetConnectedShuttleCars(CMurPxJobHost& host, bool direct)
    : CMurPxJob(host), direct_(direct) {
  SetProgressText(QStringLiteral("Checking shuttle car connections ..."));
}

TovResult CMurPxJob_GetConnectedShuttleCars::Prepare() {
  // Rebuilt on each Prepare so that no candidate is listed twice.
  candidates_.clear();
  if (direct_) {
    candidates_.push_back(kDirectShuttleCar);
  } else {
    for (uint8_t n : Doc().Config().activeNodes) {
      if (IsShuttleCarNode(n)) candidates_.push_back(n);
    }
  }
  return candidates_.empty() ? tov::kDebNoShuttleManager : 0;
}

int CMurPxJob_GetConnectedShuttleCars::BuildTask() {
  if (next_ >= candidates_.size()) return kJobOver;
  const uint8_t param = direct_ ? tovreq::kSrcCheckDirect : tovreq::kSrcCheckThroughLibrary;
  return StoreTaskInput(tovreq::CheckSRCConnection(candidates_[next_], param)) ? kJobSend : kJobOver;
}

int CMurPxJob_GetConnectedShuttleCars::ProcessOutput(std::span<const uint8_t> output) {
  // next_ moves on before the result is looked at, so a candidate that timed out is passed over
  // like one that answered.
  const uint8_t car = candidates_[next_++];
  if (GetResult() == plat::kErrTimeout) {
    // A station that does not answer is not a failure of the query.
    ClearTaskInput();
    SetResult(0);
    Doc().AddMessage(QStringLiteral("Timeout waiting response of Shuttle Station."));
  } else {
    if (TaskFailed()) return kJobOver;
    const std::optional<tovreq::SrcConnection> c = tovreq::ReadSrcConnection(output);
    if (!c) {
      SetResult(tov::kDebInvalidData);
      return kJobOver;
    }
    // Through the library, a connected flag is enough; a car checked directly must also report
    // ready.
    if (c->connected == 1 && (!direct_ || c->ready == 1)) connected_.push_back(car);
  }
  return next_ < candidates_.size() ? kJobNothing : kJobSend;
}

CMurPxJob_GetSelShuttleLog::CMurPxJob_GetSelShuttleLog(CMurPxJobHost& host, QString prefix,
                                                       std::vector<LogChoice> selection)
    : CMurPxJob(host), prefix_(std::move(prefix)), selection_(std::move(selection)) {
  SetProgressText(QStringLiteral("Get Shuttle Log Progress...."));
  SetProgressCaption(QStringLiteral("Get Shuttle Log Progress"));
}

QString CMurPxJob_GetSelShuttleLog::LogFileName(const QString& prefix, uint8_t carNode, uint8_t type) {
  const char* word = type < ShuttleLogTypes().size() ? ShuttleLogTypes()[type].fileWord : "";
  return QStringLiteral("%1 %2 %3.bin").arg(prefix, QLatin1String(word)).arg(carNode);
}

TovResult CMurPxJob_GetSelShuttleLog::Prepare() {
  // Cars with no types are dropped, so c.types[log_] in BuildTask always has an entry.
  std::erase_if(selection_, [](const LogChoice& c) { return c.types.empty(); });
  return selection_.empty() ? tov::kDebInvalidInput : 0;
}

int CMurPxJob_GetSelShuttleLog::GetPercent() {
  if (expected_ == 0) return 0;
  return static_cast<int>(std::min<uint64_t>(uint64_t{received_} * 100 / expected_, 100));
}

int CMurPxJob_GetSelShuttleLog::BuildTask() {
  if (car_ >= selection_.size() || CancelRequested()) return kJobOver;
  const LogChoice& c = selection_[car_];
  const uint8_t type = c.types[log_];
  file_ = LogFileName(prefix_, c.id, type);
  Doc().AddMessage(file_);
  const char* name = type < ShuttleLogTypes().size() ? ShuttleLogTypes()[type].treeName : "";
  // Each file's bar starts from zero, while expected_ keeps the size from the last successful
  // fetch.
  received_ = 0;
  // For example, the second of four types for the first of three cars reads "Shuttle Frame:  1/ 3,
  // LogType: 2/4"; the frame counts are padded to width 2.
  SetProgressText(QStringLiteral("Retrieving %1 ...\n\nShuttle Frame: %2/%3,  LogType: %4/%5")
                      .arg(QLatin1String(name))
                      .arg(static_cast<int>(car_ + 1), 2)
                      .arg(static_cast<int>(selection_.size()), 2)
                      .arg(static_cast<int>(log_ + 1))
                      .arg(static_cast<int>(c.types.size())));
  // A new fetch record for each file, so ProcessOutput notes only what this fetch wrote.
  fetch_ = CMurPxFetchFiles(file_, false);
  return StoreTaskInput(tovreq::GetSRCLog(type, ShuttleCarNumber(c.id), PathToBytes(file_)))
             ? kJobSend
             : kJobOver;
}

int CMurPxJob_GetSelShuttleLog::ProcessOutput(std::span<const uint8_t> output) {
  ClearTaskInput();
  const TovResult status = GetResult();
  // Written files are noted even when the fetch failed or was canceled.
  for (const WrittenFile& w : fetch_.Written()) Doc().NoteWrittenFile(w);
  if (status == kJobCanceled || CancelRequested()) return kJobOver;
  const std::optional<tovreq::LogFetchOutput> out = tovreq::ReadLogFetch(output);
  if (status != 0) {
    // An earlier file of that name stays as it was.
    Doc().AddMessage(QStringLiteral("Failed to get shuttle log. ") + ResultLine(status));
    for (const QString& line : FileErrorLines(out ? out->fileError : 0)) Doc().AddMessage(line);
  } else {
    ++written_;
    // A nonzero reported size becomes the estimate for the files that follow.
    if (out && out->size != 0) expected_ = out->size;
  }
  // Moves to the next type of the same car, then to the first type of the next car. For example,
  // car A with {1, 2} and car B with {0} run A1, A2, B0.
  if (++log_ >= selection_[car_].types.size()) {
    log_ = 0;
    ++car_;
  }
  return car_ < selection_.size() ? kJobNothing : kJobSend;
}

int CMurPxJob_GetSelShuttleLog::OnProgress(std::span<const uint8_t> progress) {
  // No Cancel is offered while shuttle logs are fetched; the poll only
  // moves the bar.
  if (auto p = tovreq::ReadStreamProgress(progress)) received_ = p->packets;
  return CMurPxJob::OnProgress(progress);
}

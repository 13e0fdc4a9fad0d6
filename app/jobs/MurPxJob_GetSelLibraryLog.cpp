#include "app/jobs/MurPxJob_GetSelLibraryLog.h"
#include "app/MurPxPaths.h"

#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxLogFiles.h"
#include "commands/TovDebRequests.h"

namespace {
/// NVRAM dumps and the large ES descriptors wait up to ten minutes.
constexpr uint32_t kLongLogTimeout = 600000;

/// A size set in the settings (0: none, the size is learnt from the library).
uint32_t StartSize(int32_t setting) { return static_cast<uint32_t>(std::clamp<int64_t>(setting, 0, 0xFFFF)); }
}  // namespace

CMurPxJob_GetSelLibraryLog::CMurPxJob_GetSelLibraryLog(CMurPxJobHost& host, QString prefix,
                                                       std::vector<LogChoice> selection)
    : CMurPxJob(host), prefix_(std::move(prefix)), selection_(std::move(selection)) {
  SetProgressText(QStringLiteral("Get Log Progress...."));
  SetProgressCaption(QStringLiteral("Get Log Progress"));
  SetDisplayFlags(DisplayFlags() | ShowCancel);
  const ToolSettings& s = host.Settings();
  auto at = [this](LogSizeKind k) -> uint32_t& { return expected_[static_cast<size_t>(k)]; };
  at(LogSizeKind::Error) = StartSize(s.errorLogSize);
  at(LogSizeKind::Event) = StartSize(s.eventLogSize);
  at(LogSizeKind::NvramEvent) = StartSize(s.nvramEventSize);
  at(LogSizeKind::Servo) = StartSize(s.servoLogSize);
  at(LogSizeKind::NvramDump) = StartSize(s.nvramDumpSize);
  at(LogSizeKind::Fatal) = StartSize(s.fatalLogSize);
  // The ES descriptors vary too much from library to library for any
  // setting to say their size.
  at(LogSizeKind::EsDescriptors) = 0;
  at(LogSizeKind::ErrorDev) = 0;
}

TovResult CMurPxJob_GetSelLibraryLog::Prepare() {
  std::erase_if(selection_, [](const LogChoice& c) { return c.types.empty(); });
  if (selection_.empty()) return tov::kDebInvalidInput;
  level_ = Doc().Config().firmwareLevel;
  split_ = EventLogIsSplit(level_);
  // With two nodes fetching a log whose name has no node (the inventory
  // difference of two accessors), the second file would replace the first.
  shared_.clear();
  for (const LibraryLogType& t : LibraryLogTypes()) {
    if (t.perNode) continue;
    const auto nodes = std::count_if(selection_.begin(), selection_.end(), [&](const LogChoice& c) {
      return std::find(c.types.begin(), c.types.end(), t.type) != c.types.end();
    });
    if (nodes > 1) shared_.push_back(t.type);
  }
  return 0;
}

LogSizeKind CMurPxJob_GetSelLibraryLog::KindOf(uint8_t type) const {
  const LibraryLogType* t = FindLibraryLogType(type);
  return t ? t->size : LogSizeKind::Fatal;
}

int CMurPxJob_GetSelLibraryLog::LogCount(const LogChoice& c) const {
  const int n = static_cast<int>(c.types.size());
  const bool hasEvent = std::find(c.types.begin(), c.types.end(), kLogEvent) != c.types.end();
  return split_ && hasEvent ? n + 1 : n;
}

uint32_t CMurPxJob_GetSelLibraryLog::LogKey() const {
  const uint8_t type = selection_[node_].types[log_];
  return uint32_t{selection_[node_].id} << 16 | uint32_t{type} << 8 | (split_ && type == kLogEvent && halfB_ ? 1u : 0u);
}

uint32_t CMurPxJob_GetSelLibraryLog::ExpectedPackets() const {
  const std::map<uint32_t, uint32_t>& learnt = Doc().Config().logPackets;
  if (const auto it = learnt.find(LogKey()); it != learnt.end()) return it->second;
  return expected_[static_cast<size_t>(KindOf(selection_[node_].types[log_]))];
}

int CMurPxJob_GetSelLibraryLog::GetPercent() {
  if (node_ >= selection_.size()) return 100;
  const uint32_t expected = ExpectedPackets();
  // A size not known, or one the log has outgrown, gives no percentage
  // rather than a bar that stops short or sits at 100 %.
  if (expected == 0 || received_ > expected) return kPercentUnknown;
  return static_cast<int>(uint64_t{received_} * 100 / expected);
}

QString CMurPxJob_GetSelLibraryLog::GetProgressText() const {
  QString text = CMurPxJob::GetProgressText();
  if (node_ < selection_.size() && receivedBytes_ > 0 &&
      (ExpectedPackets() == 0 || received_ > ExpectedPackets())) {
    text += QStringLiteral(",  %1 bytes received").arg(receivedBytes_);
  }
  return text;
}

int CMurPxJob_GetSelLibraryLog::BuildTask() {
  if (CancelRequested()) {
    // Cancel pressed between two logs: nothing more is fetched either.
    ReportCancel();
    SetResult(kJobCanceled);
    return kJobOver;
  }
  if (node_ >= selection_.size()) return kJobOver;
  const LogChoice& c = selection_[node_];
  const uint8_t type = c.types[log_];
  const bool halves = split_ && type == kLogEvent;
  const char half = halves ? (halfB_ ? 'B' : 'A') : 0;
  const bool nameNode = std::find(shared_.begin(), shared_.end(), type) != shared_.end();
  file_ = LibraryLogFileName(prefix_, c.id, type, half, nameNode);
  Doc().AddMessage(file_);

  // The position counts the B half as a log of its own.
  int position = static_cast<int>(log_) + 1;
  if (split_) {
    const auto event = std::find(c.types.begin(), c.types.end(), kLogEvent);
    if (event != c.types.end() && (event - c.types.begin() < static_cast<ptrdiff_t>(log_) || halfB_)) ++position;
  }
  const LibraryLogType* t = FindLibraryLogType(type);
  received_ = 0;
  receivedBytes_ = 0;
  SetProgressText(QStringLiteral("Retrieving %1 ...\n\nNode: %2/%3,  LogType: %4/%5")
                      .arg(t ? QLatin1String(t->progressName) : QLatin1String(""))
                      .arg(static_cast<int>(node_ + 1), 2)
                      .arg(static_cast<int>(selection_.size()), 2)
                      .arg(position)
                      .arg(LogCount(c)));
  if (!StoreTaskInput(tovreq::GetLog(c.id, type, PathToBytes(file_)))) return kJobOver;
  fetch_ = CMurPxFetchFiles(file_, type == kLogNvramDump || type == kLogNvramDumpUnchecked);
  const bool longWait = type == kLogNvramDump || type == kLogNvramDumpUnchecked ||
                        (type == kLogEsDescriptors && EsDescriptorsAreLarge(level_));
  if (longWait) raise_.emplace(Doc().Link(), RaisedTimeouts{kLongLogTimeout, kLongLogTimeout});
  return kJobSend;
}

int CMurPxJob_GetSelLibraryLog::ProcessOutput(std::span<const uint8_t> output) {
  raise_.reset();
  ClearTaskInput();
  const TovResult status = GetResult();
  const std::optional<tovreq::LogFetchOutput> out = tovreq::ReadLogFetch(output);
  if (out) bytes_ += out->bytes;
  record_.Add(LogFetchOutcome(file_, status, out));
  const std::vector<WrittenFile> written = fetch_.Written();
  for (const WrittenFile& w : written) Doc().NoteWrittenFile(w);
  if (status == kJobCanceled || CancelRequested()) {
    // A cancelled fetch writes nothing; no VPD report follows a cancelled
    // collection.
    ReportCancel();
    SetResult(kJobCanceled);
    return kJobOver;
  }
  const uint8_t type = selection_[node_].types[log_];
  if (status != 0) {
    // An earlier file of that name stays as it was.
    Doc().AddMessage(QStringLiteral("Failed to get library log. ") + ResultLine(status));
    if (firstFailure_ == 0) firstFailure_ = status;
  } else {
    ++written_;
  }
  if (status == 0 && out && out->size != 0) {
    // The next fetch of this log, in this collection or a later one while
    // the port stays open, shows a true percentage.
    Doc().Config().logPackets[LogKey()] = out->size;
  }
  for (const QString& line : FileErrorLines(out ? out->fileError : 0)) Doc().AddMessage(line);
  // What a failed fetch kept is named where the engineer looks for it.
  for (const WrittenFile& w : written) {
    if (w.rescue) Doc().AddMessage(w.path);
  }

  const LogChoice& c = selection_[node_];
  if (split_ && type == kLogEvent && !halfB_) {
    halfB_ = true;  // the same type again for the second half
  } else {
    halfB_ = false;
    if (++log_ >= c.types.size()) {
      log_ = 0;
      ++node_;
    }
  }
  if (node_ < selection_.size()) {
    SetResult(0);
    return kJobNothing;
  }
  // Every failure is listed above; the job ends with the first one's status
  // so that a failure early in the batch is not taken for success.
  SetResult(firstFailure_);
  return kJobSend;
}

int CMurPxJob_GetSelLibraryLog::OnProgress(std::span<const uint8_t> progress) {
  if (auto p = tovreq::ReadStreamProgress(progress)) {
    received_ = p->packets;
    receivedBytes_ = p->bytes;
  }
  if (CancelRequested()) ReportCancel();
  return CMurPxJob::OnProgress(progress);
}

void CMurPxJob_GetSelLibraryLog::ReportCancel() {
  if (cancelReported_) return;
  cancelReported_ = true;
  Doc().AddMessage(QStringLiteral("Get Log Canceled by user"));
}

/*
 * Runs the CAN bus status analysis as a three-step job. It first asks the library node which frame
 * card is current, then fetches each chosen node's event log times_ times into lettered files,
 * then sends one analysis request over all the files and keeps the table name that comes back. The
 * files constructor makes BuildTask return kJobNothing for the first two steps, so only the
 * analysis runs. fetch_ is the shared cursor: BuildTask reads it to pick the node and pass,
 * ProcessOutput advances it, and GetPercent derives progress from it.
 */
#include "app/jobs/MurPxJob_CANBusStatusAnalizer.h"

#include <algorithm>
#include <new>

#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/jobs/MurPxLogFiles.h"
#include "commands/TovDebRequests.h"
#include "decoding/TovAnalyzeEventLog.h"

namespace {

// Steps are numbered from 0 in this order, and GetStepCount gives 3 to match.
enum Step : int { kCurrentMcc = 0, kFetch, kAnalyze };

/// The library answers which frame card is current as a library service.
constexpr uint8_t kLibraryNode = 0xFD;

// Converts the Qt names to std::string for the decoder calls, keeping their order.
std::vector<std::string> LocalNames(const QStringList& files) {
  std::vector<std::string> names;
  for (const QString& f : files) names.push_back(f.toStdString());
  return names;
}

}  // namespace

CMurPxJob_CANBusStatusAnalizer::CMurPxJob_CANBusStatusAnalizer(CMurPxJobHost& host, QString prefix,
                                                               std::vector<uint8_t> nodes, int times)
    : CMurPxJob(host),
      prefix_(std::move(prefix)),
      nodes_(FetchOrder(nodes)),
      times_(times),
      fromLibrary_(true) {
  // Only this constructor adds ShowCancel; the files-only job is not shown a Cancel button.
  SetProgressCaption(QStringLiteral("Analyze CAN Bus Status"));
  SetProgressText(QStringLiteral("Retrieving current frame card ..."));
  SetDisplayFlags(DisplayFlags() | ShowCancel);
}

CMurPxJob_CANBusStatusAnalizer::CMurPxJob_CANBusStatusAnalizer(CMurPxJobHost& host, QStringList files)
    : CMurPxJob(host), fromLibrary_(false), files_(std::move(files)) {
  // This leaves times_ at 0 and nodes_ empty, so GetPercent counts no fetches here.
  SetProgressCaption(QStringLiteral("Analyze CAN Bus Status"));
  SetProgressText(QStringLiteral("Analyzing CAN Bus Status ..."));
}

// Walks the groups in turn and keeps each node once. For example, {0x45, 0x22, 0x05, 0x22} becomes
// {0x22, 0x45}: 0x05 is in no group and the second 0x22 is dropped.
std::vector<uint8_t> CMurPxJob_CANBusStatusAnalizer::FetchOrder(const std::vector<uint8_t>& nodes) {
  // Frame cards go up to 0x50 (frame 16): a chosen MCP17 is fetched too.
  static const std::pair<uint8_t, uint8_t> kGroups[] = {{0x21, 0x2F}, {0x31, 0x3F}, {0x11, 0x1F}, {0x41, 0x5F}};
  std::vector<uint8_t> order;
  for (const auto& [first, last] : kGroups) {
    for (uint8_t n : nodes) {
      if (n >= first && n <= last && std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    }
  }
  return order;
}

QString CMurPxJob_CANBusStatusAnalizer::TableFor(const QStringList& files) {
  return QString::fromStdString(CTovAnalyzeEventLog::DerivedOutputName(LocalNames(files)));
}

// Fetch 0 gives the letter 'A' and fetch 2 gives 'C'; Prepare limits times_ to 26, so the letters
// stay within A to Z.
QString CMurPxJob_CANBusStatusAnalizer::EventLogFileName(const QString& prefix, uint8_t node, int fetch) {
  return QStringLiteral("%1 EventLog %2 %3.bin")
      .arg(prefix, QString::fromStdString(CTovAnalyzeEventLog::NodeLabel(node)))
      .arg(QLatin1Char(static_cast<char>('A' + fetch)));
}

TovResult CMurPxJob_CANBusStatusAnalizer::Prepare() {
  if (fromLibrary_) {
    // One letter per fetch names the files.
    if (nodes_.empty() || times_ < 1 || times_ > 26) return tov::kDebInvalidInput;
    // This clears any earlier list, so files_ holds only this run's fetches in fetch order.
    files_.clear();
  }
  return 0;
}

// Counts the fetches plus the other steps. With 3 nodes and times 2 there are 6 fetches and a
// total of 8; with fetch_ at 4, done is 5, giving 62. From files the total is 1, so the analysis
// step shows 0.
int CMurPxJob_CANBusStatusAnalizer::GetPercent() {
  const size_t fetches = nodes_.size() * static_cast<size_t>(std::max(times_, 0));
  const size_t total = fetches + (fromLibrary_ ? 2 : 1);
  size_t done = 0;
  switch (GetStep()) {
    case kCurrentMcc: done = 0; break;
    case kFetch: done = 1 + fetch_; break;
    default: done = total - 1; break;
  }
  return static_cast<int>(done * 100 / total);
}

int CMurPxJob_CANBusStatusAnalizer::BuildTask() {
  switch (GetStep()) {
    case kCurrentMcc:
      if (!fromLibrary_) return kJobNothing;
      return StoreTaskInput(tovreq::GetConnectedMCC(kLibraryNode)) ? kJobSend : kJobOver;
    case kFetch: {
      if (!fromLibrary_) return kJobNothing;
      if (CancelRequested()) {
        SetResult(kJobCanceled);
        return kJobOver;
      }
      const size_t times = static_cast<size_t>(times_);
      // With times 3 and fetch_ 4, this picks node index 1 at pass 1, which is file letter B.
      const uint8_t node = nodes_[fetch_ / times];
      const int pass = static_cast<int>(fetch_ % times);
      const QString file = EventLogFileName(prefix_, node, pass);
      SetProgressText(QStringLiteral("Retrieving Event Log ...\n\nNode: %1/%2,  Fetch: %3/%4")
                          .arg(static_cast<int>(fetch_ / times + 1), 2)
                          .arg(static_cast<int>(nodes_.size()), 2)
                          .arg(pass + 1)
                          .arg(times_));
      // The file is listed before its task is sent, so the analysis receives the names in fetch
      // order.
      files_ << file;
      return StoreTaskInput(tovreq::GetLog(node, kLogEvent, file.toStdString())) ? kJobSend : kJobOver;
    }
    case kAnalyze: {
      if (CancelRequested()) {
        SetResult(kJobCanceled);
        return kJobOver;
      }
      SetProgressText(QStringLiteral("Analyzing CAN Bus Status ..."));
      // From the library the table is named after the batch, blanks in the
      // batch name included.
      const std::string table =
          fromLibrary_ ? (prefix_ + QStringLiteral(" CAN Bus Status.csv")).toStdString() : std::string();
      std::vector<uint8_t> request;
      // On an allocation failure the request is left empty and is still passed to StoreTaskInput.
      try {
        request = BuildCanAnalysisRequest(LocalNames(files_), table);
      } catch (const std::bad_alloc&) {
        request.clear();
      }
      return StoreTaskInput(std::move(request)) ? kJobSend : kJobOver;
    }
    default: return kJobOver;
  }
}

int CMurPxJob_CANBusStatusAnalizer::ProcessOutput(std::span<const uint8_t> output) {
  const int step = GetStep();
  if (TaskFailed()) return kJobOver;
  if (CancelRequested()) {
    SetResult(kJobCanceled);
    return kJobOver;
  }
  switch (step) {
    case kCurrentMcc:
      mcc_ = tovreq::ReadConnectedMcc(output);
      return kJobSend;
    case kFetch:
      // This returns kJobNothing while fetches remain, so the next BuildTask reads the advanced
      // fetch_; it returns kJobSend after the last fetch.
      return ++fetch_ < nodes_.size() * static_cast<size_t>(times_) ? kJobNothing : kJobSend;
    default: {
      const std::optional<CanAnalysisOutput> r = ReadCanAnalysisResult(output.data(), output.size());
      if (!r) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      table_ = QString::fromStdString(r->output);
      return kJobSend;
    }
  }
}

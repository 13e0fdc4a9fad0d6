/*
 * Runs three maintenance jobs as request sequences. KillNvram sends one erase request to each of
 * its nodes in turn and checks each answer's acknowledgement byte. GetInfoIOStations dumps the
 * accessor's NVRAM to a file, reads the I/O station configuration from that file, then asks for
 * the state of each diagnostic cartridge's element. PutGetIOStations uses such a configuration to
 * find a free element per station, move diagnostic cartridges there and back around a picker
 * change, and finally fetch the chosen logs. Its PrepareStep sets up each step once before
 * BuildTask issues that step's requests.
 */
#include "app/jobs/MurPxJob_Maintenance.h"

#include <algorithm>

#include "app/MurPxCfgSysData.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "commands/TovDebRequests.h"

namespace {
constexpr uint8_t kAccessorNode = 0x31;
// Raised link time-outs in milliseconds: ten minutes for the dump and the rezero, twenty minutes
// for cartridge moves.
constexpr uint32_t kDumpTimeout = 600000;
constexpr uint32_t kMoveTimeout = 1200000;
constexpr uint32_t kRezeroTimeout = 600000;
}  // namespace

// --- NVRAM erase ------------------------------------------------------------------------

CMurPxJob_KillNvram::CMurPxJob_KillNvram(CMurPxJobHost& host) : CMurPxJob(host) {
  // Keeps the three candidate ids in this fixed order and drops any that the configuration does
  // not list as active.
  const std::vector<uint8_t>& active = host.Config().activeNodes;
  for (uint8_t node : {uint8_t{0x31}, uint8_t{0x21}, uint8_t{0x32}}) {
    if (std::find(active.begin(), active.end(), node) != active.end()) nodes_.push_back(node);
  }
  SetProgressText(QStringLiteral("Sending Message to Nodes to Kill NVRAM"));
}

TovResult CMurPxJob_KillNvram::Prepare() {
  // Without an active accessor or panel card there is nobody to erase.
  return nodes_.empty() ? tov::kDebInvalidInput : 0;
}

int CMurPxJob_KillNvram::GetPercent() {
  // For example, with three nodes and one acknowledged, 1*100/3 = 33.
  return nodes_.empty() ? 0 : static_cast<int>(next_ * 100 / nodes_.size());
}

int CMurPxJob_KillNvram::BuildTask() {
  // Past the last node there is nothing left to send.
  if (next_ >= nodes_.size()) return kJobOver;
  return StoreTaskInput(tovreq::KillNvram(nodes_[next_])) ? kJobSend : kJobOver;
}

int CMurPxJob_KillNvram::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  // The primitive the card answered sits where the request's response byte was.
  if (output.size() <= 12 || output[12] != 0x00) {
    SetResult(tov::kDebNoAck);
    return kJobOver;
  }
  // While nodes remain, kJobNothing is returned for the next request; after the last one,
  // kJobSend.
  ++next_;
  return next_ < nodes_.size() ? kJobNothing : kJobSend;
}

// --- I/O station configuration ------------------------------------------------------------

CMurPxJob_GetInfoIOStations::CMurPxJob_GetInfoIOStations(CMurPxJobHost& host, const QString& prefix)
    : CMurPxJob(host), file_(DumpFileName(prefix)) {
  SetProgressText(QStringLiteral("Retrieving IO Configuration Information..."));
}

int CMurPxJob_GetInfoIOStations::BuildTask() {
  switch (GetStep()) {
    case 0:
      // The raise lives in raise_ through the dump request and is dropped when step 1 builds its
      // request.
      raise_.emplace(Doc().Link(), RaisedTimeouts{kDumpTimeout, kDumpTimeout});
      return StoreTaskInput(tovreq::GetLog(kAccessorNode, kLogNvramDump, file_.toStdString())) ? kJobSend
                                                                                                 : kJobOver;
    case 1:
      raise_.reset();
      // The configuration is read, by name, from the dump file that step 0 wrote.
      return StoreTaskInput(tovreq::GetIOConfiguration(file_.toStdString())) ? kJobSend : kJobOver;
    case 2:
      // With no diagnostic cartridge recorded in step 1 there is nothing to ask, and the job ends
      // here.
      if (diag_ >= diagnostics_.size()) return kJobOver;
      return StoreTaskInput(tovreq::GetPEAInformation(diagnostics_[diag_].first)) ? kJobSend : kJobOver;
    default:
      return kJobOver;
  }
}

int CMurPxJob_GetInfoIOStations::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  switch (GetStep()) {
    case 0: {
      const std::optional<tovreq::LogFetchOutput> log = tovreq::ReadLogFetch(output);
      // The dump's answer is only checked to parse; its contents are not kept.
      if (!log) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      return kJobSend;
    }
    case 1: {
      std::optional<tovreq::IoConfiguration> config = tovreq::ReadIOConfiguration(output);
      if (!config) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      info_.config = std::move(*config);
      // Every entry names the diagnostic cartridges' elements; 0: none.
      if (!info_.config.entries.empty()) {
        const tovreq::IoStationEntry& e = info_.config.entries.front();
        // Only the first entry is consulted. Media code 1 goes with the LTO element and 3 with the
        // other, and step 2 compares against these codes.
        if (e.ltoDiagnostic != 0) diagnostics_.push_back({e.ltoDiagnostic, 1});
        if (e.vexDiagnostic != 0) diagnostics_.push_back({e.vexDiagnostic, 3});
      }
      return kJobSend;
    }
    case 2: {
      const std::optional<tovreq::PeaInformation> pea = tovreq::ReadPEAInformation(output);
      if (!pea) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      // The cartridge is there when its element is ready and holds its media.
      const bool present = pea->ready && pea->media == diagnostics_[diag_].second;
      (diagnostics_[diag_].second == 1 ? info_.ltoDiagnostic : info_.vexDiagnostic) = present;
      ++diag_;
      return diag_ < diagnostics_.size() ? kJobNothing : kJobSend;
    }
    default:
      return kJobOver;
  }
}

// --- the I/O station test --------------------------------------------------------------------

CMurPxJob_PutGetIOStations::CMurPxJob_PutGetIOStations(CMurPxJobHost& host, const QString& prefix,
                                                       const IoTestInfo& info, IoTestChoice choice)
    : CMurPxJob(host),
      prefix_(prefix),
      info_(info),
      choice_(std::move(choice)),
      accessorIndex_(static_cast<uint8_t>(std::clamp(choice_.accessor, 1, 2) - 1)) {
  // The accessor is clamped to 1..2 before it becomes an index, so 0 gives index 0 and 5 gives
  // index 1. The test can be cancelled from the display.
  SetDisplayFlags(DisplayFlags() | ShowCancel);
}

QString CMurPxJob_PutGetIOStations::MovingText() const {
  // movesDone_ keeps counting across both move steps, and the total counts both passes. With two
  // stations there are four moves per pass, so the first move of step 3 reads "Moving Cartridges 5
  // of 8.".
  return QStringLiteral("Moving Cartridges %1 of %2.").arg(movesDone_ + 1).arg(moves_.size() * 2);
}

void CMurPxJob_PutGetIOStations::PrepareStep() {
  // BuildTask calls this before every request; the guard stops a step's setup, including its
  // appended logs, from repeating.
  if (preparedStep_ == GetStep()) return;
  preparedStep_ = GetStep();
  // Any raise from the previous step is dropped here. Only steps 1, 2 and 3 raise again, so steps
  // 0 and 4 run without a raise from this job.
  raise_.reset();
  switch (GetStep()) {
    case 0:
      SetProgressText(QStringLiteral("Obtaining PEA information."));
      station_ = 0;
      element_ = choice_.stations.empty() ? 0 : choice_.stations.front().first;
      break;
    case 1:
    case 3:
      // The moves are built once in step 1 and replayed in step 3. The loop stops at the shorter
      // of the chosen stations and the free elements found.
      if (moves_.empty()) {
        // Each station in turn: its diagnostic cartridge from home into the
        // station's free element and back.
        for (size_t i = 0; i < choice_.stations.size() && i < targets_.size(); ++i) {
          const tovreq::IoStationEntry& s = choice_.stations[i];
          // A station with media code 1 uses the LTO diagnostic element as home; any other code
          // uses the other element.
          const uint16_t home = s.media == 1 ? s.ltoDiagnostic : s.vexDiagnostic;
          moves_.push_back({home, targets_[i]});
          moves_.push_back({targets_[i], home});
        }
      }
      move_ = 0;
      raise_.emplace(Doc().Link(), RaisedTimeouts{kMoveTimeout, kMoveTimeout});
      break;
    case 2:
      SetProgressText(QStringLiteral("Changing Picker."));
      raise_.emplace(Doc().Link(), RaisedTimeouts{kRezeroTimeout, kRezeroTimeout});
      break;
    case 4: {
      const int n = accessorIndex_ + 1;
      const QString acc = QStringLiteral("ACC_%1.bin").arg(n);
      // Logs are queued as the accessor event log, the XY event log, then the servo log. With
      // prefix P and accessor 2 the files are "P EventLog nodeACC_2.bin", "P EventLog nodeXY2.bin"
      // and "P ServoLog nodeACC_2.bin".
      if (choice_.accEventLog) {
        logs_.push_back({static_cast<uint8_t>(0x30 + n), kLogEvent, prefix_ + QStringLiteral(" EventLog node") + acc,
                         QStringLiteral("Collecting Event Log node ACC_%1.").arg(n)});
      }
      if (choice_.mdaEventLog) {
        logs_.push_back({static_cast<uint8_t>(0x10 + n), kLogEvent,
                         prefix_ + QStringLiteral(" EventLog node") + QStringLiteral("XY%1.bin").arg(n),
                         QStringLiteral("Collecting Event Log node XY_%1").arg(n)});
      }
      if (choice_.servoLog) {
        logs_.push_back({static_cast<uint8_t>(0x30 + n), kLogServo, prefix_ + QStringLiteral(" ServoLog node") + acc,
                         QStringLiteral("Collecting Servo Log node ACC_%1.").arg(n)});
      }
      log_ = 0;
      break;
    }
    default:
      break;
  }
}

int CMurPxJob_PutGetIOStations::BuildTask() {
  // A cancel ends the job before the next request, including between moves.
  if (CancelRequested()) return kJobOver;
  PrepareStep();
  std::vector<uint8_t> in;
  switch (GetStep()) {
    case 0:
      // With no stations chosen, step 0 sends nothing.
      if (station_ >= choice_.stations.size()) return kJobNothing;
      in = tovreq::GetPEAInformation(element_);
      break;
    case 1:
    case 3:
      if (move_ >= moves_.size()) return kJobNothing;
      SetProgressText(MovingText());
      in = tovreq::MoveCartridge(moves_[move_].from, moves_[move_].to, accessorIndex_);
      break;
    case 2:
      in = tovreq::RezeroLibrary(accessorIndex_);
      break;
    case 4:
      if (log_ >= logs_.size()) return kJobNothing;
      // The log's progress line goes to the messages before its request is sent.
      Doc().AddMessage(logs_[log_].line);
      in = tovreq::GetLog(logs_[log_].node, logs_[log_].type, logs_[log_].file.toStdString());
      break;
    default:
      return kJobOver;
  }
  return StoreTaskInput(std::move(in)) ? kJobSend : kJobOver;
}

int CMurPxJob_PutGetIOStations::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  switch (GetStep()) {
    case 0: {
      const std::optional<tovreq::PeaInformation> pea = tovreq::ReadPEAInformation(output);
      if (!pea) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      const tovreq::IoStationEntry& s = choice_.stations[station_];
      // An element counts as free only when it is ready and holds no media (code 0). Otherwise the
      // scan moves to the next element, up to and including the station's last.
      if (pea->ready && pea->media == 0) {
        // A free element: the station's diagnostic cartridge goes here.
        targets_.push_back(element_);
      } else if (element_ < s.last) {
        ++element_;
        return kJobNothing;
      } else {
        SetResult(tov::kDebInvalidData);  // no free element in the station
        return kJobOver;
      }
      // After each free element is found, the next station's scan starts at its first element;
      // kJobSend comes once every station has one.
      if (++station_ >= choice_.stations.size()) return kJobSend;
      element_ = choice_.stations[station_].first;
      return kJobNothing;
    }
    case 1:
    case 3:
      // Move answers are not inspected beyond the task's own failure check.
      ++movesDone_;
      return ++move_ < moves_.size() ? kJobNothing : kJobSend;
    case 2:
      return kJobSend;
    case 4:
      // A log answer that does not parse ends the job; otherwise the next log follows.
      if (!tovreq::ReadLogFetch(output)) {
        SetResult(tov::kDebInvalidData);
        return kJobOver;
      }
      return ++log_ < logs_.size() ? kJobNothing : kJobSend;
    default:
      return kJobOver;
  }
}

// The jobs of the library maintenance procedures: the NVRAM erase of the
// accessor and operator-panel controllers, the I/O station configuration
// read and the I/O station test. Their single-task jobs are the rows below.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/MurPxCommands.h"
#include "app/MurPxMaintenance.h"
#include "app/jobs/MurPxJob.h"
#include "app/jobs/MurPxJob_Task.h"

namespace jobrow {
inline constexpr TaskJobRow kClearSFrameDriveData{"ClearSFrameDriveData", "Clering Drive Data ...",
                                                  "Clear Drives Data", ""};
inline constexpr TaskJobRow kSetOnOffSlots{"SetOnOffSlots", "Setting slot ...", "Setting On/Offline slot", ""};
inline constexpr TaskJobRow kSetCoDFrame{"SetCoDFrame", nullptr, nullptr, "CoD feature was not turned. "};
}  // namespace jobrow

/// CMurPxJob_KillNvram: the NVRAM-erase message to the nodes 0x31, 0x21 and
/// 0x32 in this order, each only when the library reports it active; the
/// first one refused ends the job.
class CMurPxJob_KillNvram final : public CMurPxJob {
 public:
  explicit CMurPxJob_KillNvram(CMurPxJobHost& host);
  /// The nodes the message goes to.
  const std::vector<uint8_t>& Nodes() const { return nodes_; }
  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  std::vector<uint8_t> nodes_;
  size_t next_ = 0;
};

/// CMurPxJob_GetInfoIOStations: the accessor's NVRAM dump into
/// "<P>_NVRAM_Dump.bin" (time-outs raised to 600000 ms), the I/O station
/// configuration read from that file, then the element of each diagnostic
/// cartridge.
class CMurPxJob_GetInfoIOStations final : public CMurPxJob {
 public:
  CMurPxJob_GetInfoIOStations(CMurPxJobHost& host, const QString& prefix);
  static QString DumpFileName(const QString& prefix) { return prefix + QStringLiteral("_NVRAM_Dump.bin"); }
  const IoTestInfo& Info() const { return info_; }

  int GetStepCount() const override { return 3; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  QString file_;
  IoTestInfo info_;
  std::vector<std::pair<uint16_t, uint8_t>> diagnostics_;  ///< element, media
  size_t diag_ = 0;
  std::optional<CMurPxTimeoutRaise> raise_;
};

/// What the I/O station test does: the chosen stations, accessor (1 or 2)
/// and the logs collected at the end.
struct IoTestChoice {
  std::vector<tovreq::IoStationEntry> stations;
  int accessor = 1;
  bool accEventLog = false;
  bool mdaEventLog = false;
  bool servoLog = false;
};

/// CMurPxJob_PutGetIOStations: step 0 finds a free element in every chosen
/// station; steps 1 and 3 move the station's diagnostic cartridge from its
/// home into that element and back, once before and once after step 2
/// changes the picker (rezero of the accessor); step 4 collects the chosen
/// logs of the accessor and its XY controller.
class CMurPxJob_PutGetIOStations final : public CMurPxJob {
 public:
  CMurPxJob_PutGetIOStations(CMurPxJobHost& host, const QString& prefix, const IoTestInfo& info,
                             IoTestChoice choice);
  int GetStepCount() const override { return 5; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  struct Move {
    uint16_t from;
    uint16_t to;
  };
  struct Log {
    uint8_t node;
    uint8_t type;
    QString file;
    QString line;
  };
  QString prefix_;
  IoTestInfo info_;
  IoTestChoice choice_;
  uint8_t accessorIndex_;  ///< the accessor as the tasks count it (from 0)
  size_t station_ = 0;
  uint16_t element_ = 0;         ///< the element being examined in step 0
  std::vector<uint16_t> targets_;  ///< a free element per chosen station
  std::vector<Move> moves_;
  size_t move_ = 0, movesDone_ = 0;
  std::vector<Log> logs_;
  size_t log_ = 0;
  int preparedStep_ = -1;
  std::optional<CMurPxTimeoutRaise> raise_;

  /// Sets up the current step once: its moves, logs and time-outs.
  void PrepareStep();
  QString MovingText() const;
};

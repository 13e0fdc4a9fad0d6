// CMurPxJob_GetVPD: the library VPD report "<P> VPD Data.txt": the VPD of
// every frame and service bay, the device counts, the code level and card
// VPD of every active node, and the identity of every installed drive. An
// item that cannot be read is reported as failed in the report; the job goes
// on with the next one.
#pragma once

#include <QByteArray>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/MurPxJob.h"
#include "commands/TovDebRequests.h"

/// What the report shows; nullopt marks an item that could not be read.
struct VpdReportData {
  std::vector<std::optional<tovreq::FrameVpd>> frames;       ///< frame 1 first
  std::vector<std::optional<tovreq::FrameVpd>> serviceBays;  ///< 'A', then 'B'
  /// numDriveFrames, numDrives, numSTEs, numIEEs, numMTEs, numLogLibs,
  /// numInstalledDTEs, numInstalledCPs.
  std::array<uint16_t, 8> counts{};
  struct Node {
    uint8_t id = 0;
    std::optional<std::string> version;
    std::optional<std::vector<std::string>> card;  ///< up to four texts
  };
  std::vector<Node> nodes;
  struct Drive {
    int frame = 0;     ///< from 1
    int position = 0;  ///< from 1
    std::optional<tovreq::DriveString> string;
    std::optional<tovreq::DriveAttachment> type;
    std::optional<std::string> serial;
    std::optional<std::string> dcc;
  };
  std::vector<Drive> drives;
};

/// The report's text, lines ending in CR LF as the report is kept on disk.
QByteArray VpdReportText(const VpdReportData& data);

class CMurPxJob_GetVPD final : public CMurPxJob {
 public:
  /// prefix: logs folder + batch name. Reads the frames, bays, nodes and
  /// installed drives the library configuration knows (the drive lists must
  /// have been read).
  CMurPxJob_GetVPD(CMurPxJobHost& host, QString prefix);

  /// The report's file: prefix + " VPD Data.txt".
  static QString ReportFileName(const QString& prefix);

  TovResult Prepare() override;
  int GetStepCount() const override { return 9; }
  /// Items done x 100 / items in all.
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

  const VpdReportData& Data() const { return data_; }

 private:
  /// The items of a step (frames, bays, nodes or drives).
  size_t ItemsOf(int step) const;
  /// Writes the report (last step); false with the result set on failure.
  bool WriteReport();

  QString prefix_;
  VpdReportData data_;
  size_t item_ = 0;
  size_t done_ = 0;
};

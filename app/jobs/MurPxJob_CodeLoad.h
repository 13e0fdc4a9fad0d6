// Code loads: library code into the node cards, drive code into tape drives
// or control-port drives, shuttle-car code into a car. Each is one task that
// streams a file in chunks; the jobs report its progress by bytes and add
// their event-list lines as the transfer goes.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/MurPxJob.h"

/// A job that sends one file-streaming task (code images, the NVRAM restore)
/// and follows its progress record: the image size and the bytes sent.
/// Adds its start line when the task goes out, its completion lines once the
/// last byte is sent, and its cancel line once when the engineer cancels
/// (clearing the code level, so that the cancel warning is asked once).
class CMurPxJob_Transfer : public CMurPxJob {
 public:
  /// How the percentage follows the bytes.
  enum class Percent {
    BytesLess2,  ///< done x 100 / total - 2, not below 0
    Units,       ///< done x 100 / total, limited to 0..100
  };
  struct Lines {
    QString start;      ///< when the task is sent (empty: none)
    QStringList done;   ///< once every byte is sent
    QString cancelled;  ///< once when Cancel was pressed (empty: none)
  };
  /// The progress display: text, caption and whether Cancel is shown.
  struct Look {
    QString text;
    QString caption;
    bool cancel = false;
  };

  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;

  uint32_t BytesSent() const { return done_; }

 protected:
  CMurPxJob_Transfer(CMurPxJobHost& host, std::vector<uint8_t> input, Lines lines, Percent rule,
                     const Look& look);
  /// The code a failed input allocation gives (memory ran out).
  TovResult noInputCode_ = 14;

 private:
  std::vector<uint8_t> input_;
  Lines lines_;
  Percent rule_;
  uint32_t total_ = 0, done_ = 0;
  bool doneReported_ = false, cancelReported_ = false;
};

/// CMurPxJob_DownloadLibCode: the library image to every node card (node
/// 0xFF), which then programs its flash and restarts. The version being
/// loaded is the job's code level (the cancel warning names it).
class CMurPxJob_DownloadLibCode final : public CMurPxJob_Transfer {
 public:
  CMurPxJob_DownloadLibCode(CMurPxJobHost& host, const QString& file, const QString& version);
};

/// Reads back the code level each node card runs once a library image has
/// been programmed: one GetCodeVersion per node. The cards restart after
/// programming, so a query that gets no answer (time-out) is asked again
/// until the cards have had kRestartWaitMs to come back; Cancel ends the
/// wait between queries.
class CMurPxJob_ReadLoadedLevels final : public CMurPxJob {
 public:
  static constexpr int64_t kRestartWaitMs = 300000;
  CMurPxJob_ReadLoadedLevels(CMurPxJobHost& host, std::vector<uint8_t> nodes);

  int GetStepCount() const override { return static_cast<int>(nodes_.size()); }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

  /// The level each node reported, in node order (complete on result 0).
  const std::vector<std::pair<uint8_t, std::string>>& Levels() const { return levels_; }

 private:
  std::vector<uint8_t> nodes_;
  std::vector<std::pair<uint8_t, std::string>> levels_;
  QElapsedTimer since_;
};

/// CMurPxJob_DownloadDriveCode: a drive image through the library to the
/// drives the frame and position bytes address; imageName is the type's
/// event-list name.
class CMurPxJob_DownloadDriveCode final : public CMurPxJob_Transfer {
 public:
  CMurPxJob_DownloadDriveCode(CMurPxJobHost& host, uint8_t frame, uint8_t position, const QString& file,
                              const QString& imageName);
};

/// CMurPxJob_DownloadShuttleCarCode: a shuttle-car image to the car with this
/// id byte (through the library, or 0xFF for the car cabled to the port).
/// An empty file name is refused with 0x20420011 before anything is sent.
class CMurPxJob_DownloadShuttleCarCode final : public CMurPxJob_Transfer {
 public:
  CMurPxJob_DownloadShuttleCarCode(CMurPxJobHost& host, uint8_t carNode, const QString& file);
  TovResult Prepare() override;

 private:
  bool noFile_;
};

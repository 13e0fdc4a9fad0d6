// The jobs of pelix-cli's own commands: one task record sent once, its
// output kept whole (the raw task, the code version), and one log or dump
// fetched into a file the engineer names.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/jobs/MurPxJob.h"
#include "app/MurPxCommands.h"

/// Sends one record and keeps the output record whatever its status. A
/// stream fetch shows the bytes received so far in its progress text.
class CCliTaskJob final : public CMurPxJob {
 public:
  /// caption: the progress line; raise: time-outs while the task runs.
  CCliTaskJob(CMurPxJobHost& host, std::vector<uint8_t> record, const QString& caption,
              std::optional<RaisedTimeouts> raise = std::nullopt);

  /// The output record (empty when no task ran).
  const std::vector<uint8_t>& Output() const { return output_; }

  int GetStepCount() const override { return 1; }
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  int OnProgress(std::span<const uint8_t> progress) override;

 private:
  std::vector<uint8_t> record_;
  QString caption_;
  std::optional<RaisedTimeouts> raiseBy_;
  std::optional<CMurPxTimeoutRaise> raise_;
  std::vector<uint8_t> output_;
};

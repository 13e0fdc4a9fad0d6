// CMurPxJob_CANBusStatusAnalizer: the CAN bus status analysis. From the
// library: ask which frame card is the current one, fetch the event log of
// every chosen node "times" times in a row ("<P> EventLog <node> A.bin",
// "... B.bin", ...; OPC cards first, then ACC, MDA and MCP cards), then
// analyse the files into "<P> CAN Bus Status.csv". From files: only the
// analysis, into the table named after the last file.
#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "app/jobs/MurPxJob.h"

class CMurPxJob_CANBusStatusAnalizer final : public CMurPxJob {
 public:
  /// Fetches the event logs of nodes from the library under prefix, then
  /// analyses them.
  CMurPxJob_CANBusStatusAnalizer(CMurPxJobHost& host, QString prefix, std::vector<uint8_t> nodes, int times);
  /// Analyses event-log files already on disk, in the order given.
  CMurPxJob_CANBusStatusAnalizer(CMurPxJobHost& host, QStringList files);

  /// The chosen nodes in the order they are fetched: OPC cards (0x21-0x2F),
  /// ACC cards (0x31-0x3F), MDA cards (0x11-0x1F), MCP cards (0x41-0x5F);
  /// other nodes are not fetched.
  static std::vector<uint8_t> FetchOrder(const std::vector<uint8_t>& nodes);
  /// The table an analysis of files writes: named after the last file.
  static QString TableFor(const QStringList& files);
  /// The file of the n-th fetch (from 0: A, B, C ...) of a node's event log.
  static QString EventLogFileName(const QString& prefix, uint8_t node, int fetch);

  TovResult Prepare() override;
  int GetStepCount() const override { return 3; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

  /// The files analysed (fetched or given).
  const QStringList& Files() const { return files_; }
  /// The table written, once the analysis succeeded.
  const QString& Table() const { return table_; }
  /// The frame card the library named as the current one (library only).
  std::optional<uint8_t> CurrentMcc() const { return mcc_; }

 private:
  QString prefix_;
  std::vector<uint8_t> nodes_;
  int times_ = 0;
  bool fromLibrary_;
  size_t fetch_ = 0;  ///< index of the next fetch: node fetch_ / times_, pass fetch_ % times_
  QStringList files_;
  QString table_;
  std::optional<uint8_t> mcc_;
};

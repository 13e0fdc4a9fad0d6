// Reading and writing NVRAM structures of a node card's memory, block by
// block (CMurPxJob_ReadMemorySection, CMurPxJob_WriteMemorySection), and
// clearing gripper contents by writing their entries as zeros
// (CMurPxJob_ClearGripperContents).
#pragma once

#include <cstdint>
#include <vector>

#include "app/jobs/MurPxJob.h"

/// Reads length bytes of a node's memory at address (the full memory
/// address, 0x18000000 plus the NVRAM offset for NVRAM) with one ReadMemory
/// per block. The buffer starts zeroed and holds the bytes read only when the
/// job succeeds; a block that comes back shorter than asked fails the job
/// with 0x20420004.
class CMurPxJob_ReadMemorySection final : public CMurPxJob {
 public:
  CMurPxJob_ReadMemorySection(CMurPxJobHost& host, uint32_t length, uint32_t address, uint8_t node);
  /// The bytes read (all of them zero unless the job succeeded).
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;
  void AfterRun() override;

 private:
  uint32_t address_;
  uint8_t node_;
  std::vector<uint8_t> buffer_;
  uint32_t done_ = 0;
};

/// Writes bytes into a node's memory at address with one WriteMemory per
/// block; an address up to 0x17FFFFFF is an NVRAM offset (0x18000000 is
/// added).
class CMurPxJob_WriteMemorySection : public CMurPxJob {
 public:
  CMurPxJob_WriteMemorySection(CMurPxJobHost& host, std::vector<uint8_t> bytes, uint32_t address,
                               uint8_t node);
  /// The memory address written (the NVRAM base added where needed).
  uint32_t Address() const { return address_; }
  /// "Memory Addr %X, Node %X, Datasize %X".
  QString TraceText() const;

  TovResult Prepare() override;
  int GetStepCount() const override { return 1; }
  int GetPercent() override;
  int BuildTask() override;
  int ProcessOutput(std::span<const uint8_t> output) override;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t address_;
  uint8_t node_;
  uint32_t done_ = 0;
  uint32_t sending_ = 0;
};

/// Clears a gripper's contents entry (section 0..4 of the gripper contents;
/// -1 all five) in a node's NVRAM by writing it as zeros.
class CMurPxJob_ClearGripperContents final : public CMurPxJob_WriteMemorySection {
 public:
  CMurPxJob_ClearGripperContents(CMurPxJobHost& host, int section, uint8_t node);
};

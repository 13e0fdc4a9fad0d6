/*
 * Moves a byte range to or from a node's memory in blocks of kBlock bytes, one ReadMemory or
 * WriteMemory task per block. done_ counts the bytes finished: BuildTask sizes the next block from
 * it, ProcessOutput checks the answer and advances it, and GetPercent sets it against the total.
 * Reads fill a zeroed buffer and wipe it again on failure. Gripper clearing is a write of zeros
 * placed by the gripper structure's section range.
 */
#include "app/jobs/MurPxJob_MemorySection.h"

#include <algorithm>

#include "commands/TovDebRequests.h"
#include "decoding/TovMemoryValidation.h"
#include "formats/NvramLayout.h"

namespace {

/// Bytes per ReadMemory or WriteMemory task: the progress moves once a block.
constexpr uint32_t kBlock = 4096;

// Share of total finished. The 64-bit product keeps done * 100 from overflowing: 8192 of 10000
// bytes gives 81, and an empty total gives 0 instead of a division by zero.
int BlockPercent(uint32_t done, size_t total) {
  return total == 0 ? 0 : static_cast<int>(uint64_t{done} * 100 / total);
}

}  // namespace

// --- reading -------------------------------------------------------------------------

CMurPxJob_ReadMemorySection::CMurPxJob_ReadMemorySection(CMurPxJobHost& host, uint32_t length,
                                                         uint32_t address, uint8_t node)
    : CMurPxJob(host), address_(address), node_(node), buffer_(length, 0) {}

TovResult CMurPxJob_ReadMemorySection::Prepare() {
  return buffer_.empty() ? tov::kDebInvalidInput : 0;
}

int CMurPxJob_ReadMemorySection::GetPercent() { return BlockPercent(done_, buffer_.size()); }

int CMurPxJob_ReadMemorySection::BuildTask() {
  if (done_ >= buffer_.size()) return kJobOver;
  // The block is the smaller of kBlock and what remains, so 10000 bytes go as 4096, 4096 and 1808.
  const uint32_t n = std::min<uint32_t>(kBlock, static_cast<uint32_t>(buffer_.size()) - done_);
  return StoreTaskInput(tovreq::ReadMemory(node_, address_ + done_, n)) ? kJobSend : kJobOver;
}

int CMurPxJob_ReadMemorySection::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  // Computed the same way BuildTask sized the request; done_ has not moved since then, so both
  // agree.
  const uint32_t asked = std::min<uint32_t>(kBlock, static_cast<uint32_t>(buffer_.size()) - done_);
  const std::optional<std::vector<uint8_t>> got = tovreq::ReadMemoryBytes(output);
  // A block that falls short is a failure: what it left unread is no NVRAM.
  if (!got || got->size() != asked) {
    SetResult(tov::kDebBadDataLength);
    return kJobOver;
  }
  std::copy(got->begin(), got->end(), buffer_.begin() + done_);
  done_ += asked;
  SetResult(0);  // shows the new percentage
  return done_ < buffer_.size() ? kJobNothing : kJobSend;
}

void CMurPxJob_ReadMemorySection::AfterRun() {
  // On failure the partly filled buffer is zeroed again, so Buffer() never holds a mix of read
  // bytes and zeros.
  if (GetResult() != 0) std::fill(buffer_.begin(), buffer_.end(), 0);
}

// --- writing -------------------------------------------------------------------------

CMurPxJob_WriteMemorySection::CMurPxJob_WriteMemorySection(CMurPxJobHost& host, std::vector<uint8_t> bytes,
                                                           uint32_t address, uint8_t node)
    : CMurPxJob(host),
      bytes_(std::move(bytes)),
      address_(address <= 0x17FFFFFF ? address + q470::nvram::kNodeMemoryBase : address),
      node_(node) {
  SetProgressText(QStringLiteral("Update NVRAM User Field ......"));
  SetProgressCaption(QStringLiteral("Update NVRAM User Field Progress"));
}

QString CMurPxJob_WriteMemorySection::TraceText() const {
  return QString::asprintf("Memory Addr %X, Node %X, Datasize %X", address_, node_,
                           static_cast<unsigned>(bytes_.size()));
}

TovResult CMurPxJob_WriteMemorySection::Prepare() {
  return bytes_.empty() ? tov::kDebInvalidInput : 0;
}

int CMurPxJob_WriteMemorySection::GetPercent() { return BlockPercent(done_, bytes_.size()); }

int CMurPxJob_WriteMemorySection::BuildTask() {
  if (done_ >= bytes_.size()) return kJobOver;
  // sending_ keeps this block's size for ProcessOutput, which gets no size back in the write
  // answer.
  sending_ = std::min<uint32_t>(kBlock, static_cast<uint32_t>(bytes_.size()) - done_);
  return StoreTaskInput(tovreq::WriteMemory(node_, address_ + done_, bytes_.data() + done_, sending_))
             ? kJobSend
             : kJobOver;
}

// The write answer carries nothing to check, so only TaskFailed decides; then done_ moves past the
// block sent.
int CMurPxJob_WriteMemorySection::ProcessOutput(std::span<const uint8_t> /*output*/) {
  if (TaskFailed()) return kJobOver;
  done_ += sending_;
  SetResult(0);  // shows the new percentage
  return done_ < bytes_.size() ? kJobNothing : kJobSend;
}

// --- gripper contents ------------------------------------------------------------------

namespace {
// A zero-filled vector as long as the section's range in the gripper structure.
std::vector<uint8_t> GripperZeros(int section) {
  return std::vector<uint8_t>(tovmem::SectionRange(tovmem::StructureAt(tovmem::kGripperStructure), section).count, 0);
}
// The structure's own offset plus where the section starts within it; the write constructor then
// applies its address rule to this value.
uint32_t GripperOffset(int section) {
  const tovmem::Structure& s = tovmem::StructureAt(tovmem::kGripperStructure);
  return s.offset + tovmem::SectionRange(s, section).first;
}
}  // namespace

CMurPxJob_ClearGripperContents::CMurPxJob_ClearGripperContents(CMurPxJobHost& host, int section, uint8_t node)
    : CMurPxJob_WriteMemorySection(host, GripperZeros(section), GripperOffset(section), node) {}

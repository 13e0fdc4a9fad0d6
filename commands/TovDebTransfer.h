// What the long transfers share: code images read whole from a file and sent
// in chunks, data streams received whole (also when they break) and written
// into files, and the file names carried in task records.
// Used by the log, firmware, drive and shuttle-car code and NVRAM tasks; all
// of it runs on the session's task processor thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/TovDebPatterns.h"
#include "commands/nvram/NvramBackupFile.h"

namespace tovdeb {

/// The folder part of path including its last "/", or "" when it has none.
std::string FolderOf(const std::string& path);

}  // namespace tovdeb

/// Base of the transfer commands: pattern W (chunks through Single children)
/// plus whole streams and files.
class CTovDebTransferTask : public CTovDebChunkTask {
 public:
  using CTovDebChunkTask::CTovDebChunkTask;

 protected:
  /// Transfers that send no chunks need not say how to make one.
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t*, size_t) override { return {}; }

  /// Everything a ReceiveDataTillComp child left, whatever its outcome.
  struct Stream {
    std::vector<uint8_t> data;
    uint16_t packets = 0;
    uint8_t dataResponse = tovdeb::RESP_NONE;
    TovResult status = 0;  ///< the child's Status (kDebNoAck when it left none)
    TovResult body = 0;    ///< the child's port-level failure
    bool Ok() const { return status == 0 && body == 0 && dataResponse == tovdeb::PRIM_ACK; }
  };
  /// Receives a data stream until Complete with a ReceiveDataTillComp child
  /// (recovery on or off) and hands over what arrived, also when the stream
  /// broke. Records nothing itself; false only when the child could not be
  /// created or left no output (failure recorded).
  bool ReceiveWholeStream(bool recovery, Stream& s);

  /// Gives a stream fetch its progress record: 13 the last DataResponse,
  /// 14 packets (16 bits), 16 bytes received (32 bits). Constructor only.
  void StartStreamProgress();
  /// With a stream progress record, a stream child's report is copied into
  /// it and passed on to the session, whose answer (1 = cancel) goes back to
  /// the stream; without one, reports stop here (0). Processor thread.
  int OnChildProgress(CTovTask* child) override;

  /// A text field of the input: at most length bytes from offset, ending at
  /// the first zero byte.
  std::string InText(size_t offset, size_t length) const;

  /// Reads a code or NVRAM image whole (failures recorded: kDebCreateFileFailed when it
  /// cannot be opened, kDebMallocFailed without memory, kDebReadFileFailed when the read
  /// fails or falls short).
  /// An image above maxSize is refused before it is read (kDebReadFileFailed,
  /// platform error 223).
  bool ReadImage(const std::string& path, std::vector<uint8_t>& image,
                 uint64_t maxSize = nvram::kMaxCodeImageSize);

  /// Writes a fetched file whole (TovWriteWholeFile: the file appears only
  /// complete, an earlier file of that name survives a failure); on failure
  /// records the code (kDebCreateFileFailed or kDebWriteFileFailed) and stores the platform
  /// error in *osError. rescue: where what was written goes on failure.
  bool WriteFetchedFile(const std::string& path, const std::vector<uint8_t>& data,
                        uint32_t* osError, const std::string& rescue = std::string(),
                        bool privateFile = false);
  /// Refuses a target that no fetch may write (a folder, a device, a pipe,
  /// a file that may not be written) before anything is asked of the
  /// library: records kDebCreateFileFailed and puts the platform error at
  /// output offset osErrorAt.
  bool CheckTarget(const std::string& path, size_t osErrorAt);
};

// Fuzzes the backup-file reader and the lh5 unpacker with arbitrary bytes:
// both must end with a result code, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/nvram/NvramBackupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as a whole backup file (small unpacked sizes keep runs quick).
  {
    nvram::BackupFile file;
    if (nvram::ParseBackup(std::vector<uint8_t>(data, data + size), &file) == 0 &&
        file.uncompressed <= (1u << 20)) {
      std::vector<uint8_t> image;
      (void)nvram::CheckAndUnpack(&file, &image);
    }
  }
  // The input as a bare lh5 stream: two bytes give the unpacked size.
  if (size >= 2) {
    const size_t outLen = (static_cast<size_t>(data[0]) << 8) | data[1];
    std::vector<uint8_t> src(data + 2, data + size);  // exactly sized: over-reads show
    std::vector<uint8_t> out;
    (void)nvram::Lh5Unpack(src.data(), src.size(), outLen, &out);
  }
  return 0;
}

// Fuzzes the error-log viewer's reading: a file's bytes listed as entries (a
// plain log up to 32000 bytes, a bundle beyond), every line decoded with the
// trailer that follows it, the Prev/Next picks, and the input taken as a
// list line itself (lines of any length and content are cut safely).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decoding/TovErrorLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs of odd size are read as the sections of a bundle: behind a
  // 32000-byte section of another type, so that the file is large enough.
  std::string bytes;
  if (size % 2 == 1) {
    bytes.assign("\x13\x31\x00\x00\x7d\x00" "A120", 10);
    bytes.append(tovelog::kPlainFileLimit, '\0');
  }
  bytes.append(reinterpret_cast<const char*>(data), size);
  const auto lines = tovelog::ListLines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (lines.size() > bytes.size() / tovelog::kEntrySize) std::abort();
  for (size_t i = 0; i < lines.size() && i < 64; ++i) {
    if (lines[i].size() != 111) std::abort();
    const tovelog::EntryPick pick = tovelog::PickEntry(lines, static_cast<int>(i));
    if (pick.Shows()) {
      tovelog::DecodeLine(lines[static_cast<size_t>(pick.primary)]);
      if (pick.trailer >= 0) {
        tovelog::DecodeTrailer(lines[static_cast<size_t>(pick.primary)], lines[static_cast<size_t>(pick.trailer)]);
      }
      tovelog::PickNeighbour(lines, pick, true);
      tovelog::PickNeighbour(lines, pick, false);
    }
  }
  const std::string_view asLine(reinterpret_cast<const char*>(data), size);
  const tovelog::DecodedEntry d = tovelog::DecodeLine(asLine);
  if (d.hecHecqText.empty() || d.opCodeName.empty()) std::abort();
  tovelog::DecodeTrailer(asLine, asLine);
  return 0;
}

// Feeds arbitrary line bytes to the debug-port reader in memory: no thread,
// no device, the production code from the first byte to the queue. The input
// is cut into pieces and quiet pauses by its own first bytes. Checks: what
// comes out does not depend on how the line was cut; every packet has a
// correct BCC and none begins inside a packet delivered before it; the bytes
// held back never pass one candidate plus one piece; and the packets and
// invalid frames are those of a plain model of the rules, written over the
// whole line at once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"
#include "FuzzLogger.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fuzzlog::DiscardLogger;

class Owner : public CTovWmNotifier {
 public:
  const char* GetClassName() const override { return "Owner"; }
  CTovLogger* GetLogger() override { return &log; }
  DiscardLogger log;
};

/// What the reader delivered: line offset, wire image, valid.
using Out = std::tuple<uint64_t, Bytes, bool>;

/// Keeps everything the reader hands over, in order.
class CollectingPort : public CTovDebPort {
 public:
  explicit CollectingPort(Owner* owner) : CTovDebPort(owner) {}
  TovResult PutPacket(std::unique_ptr<CTovDebPacket> p) override {
    out.emplace_back(p->LineOffset, Bytes(p->GetImage(), p->GetImage() + p->GetWireSize()),
                     p->IsValid());
    return 0;
  }
  std::vector<Out> out;
};

/// One step of the line: bytes [from, to) arrive, then (quiet) it falls silent.
struct Step {
  size_t to;
  bool quiet;
};

std::vector<Out> RunReader(const Bytes& line, const std::vector<Step>& steps) {
  Owner owner;
  CollectingPort port(&owner);
  CTovDebReader reader(&port);
  size_t at = 0;
  uint64_t now = 1;
  for (const Step& s : steps) {
    const size_t piece = s.to - at;
    if (reader.Feed(line.data() + at, piece, now) != 0) std::abort();
    at = s.to;
    if (reader.GetPendingLength() > CTovDebPacket::kMaxPacketSize + piece) std::abort();
    if (s.quiet && reader.OnQuietLine(now += 1000) != 0) std::abort();
    if (s.quiet && reader.GetPendingLength() != 0) std::abort();
    ++now;
  }
  return port.out;
}

/// The rules, plainly, over the line as a whole: candidates in line order; a
/// complete candidate with a good BCC is a packet (but not one without DATA
/// inside a frame that failed); a failed one is reported unless it lies inside
/// one that failed before, and the search goes on after its STX; an
/// incomplete one waits, unless the line is quiet, which makes its STX junk.
std::vector<Out> Model(const Bytes& line, const std::vector<Step>& steps) {
  std::vector<Out> out;
  size_t pos = 0, failedUpTo = 0;
  for (const Step& s : steps) {
    const size_t avail = s.to;
    while (pos < avail) {
      if (line[pos] != 0x02) {
        ++pos;
        continue;
      }
      const bool complete = pos + 1 < avail && pos + line[pos + 1] + 3 <= avail;
      if (!complete) {
        if (!s.quiet) break;
        ++pos;
        continue;
      }
      const size_t len = line[pos + 1];
      unsigned sum = static_cast<unsigned>(len);
      for (size_t k = 0; k < len; ++k) sum += line[pos + 2 + k];
      const bool inFailed = pos < failedUpTo;
      const Bytes image(line.begin() + static_cast<long>(pos),
                        line.begin() + static_cast<long>(pos + len + 3));
      if (static_cast<uint8_t>(sum) == line[pos + len + 2] && !(inFailed && len == 0)) {
        out.emplace_back(pos, image, true);
        pos += len + 3;
        continue;
      }
      if (!inFailed) out.emplace_back(pos, image, false);
      failedUpTo = std::max(failedUpTo, pos + len + 3);
      ++pos;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0 picks the piece sizes, byte 1 where the line falls quiet.
  const unsigned pieceSeed = data[0];
  const unsigned quietSeed = data[1];
  const Bytes line(data + 2, data + size);

  std::vector<Step> whole{{line.size(), true}};
  std::vector<Step> cut;
  unsigned state = pieceSeed * 2654435761u + 1;
  for (size_t at = 0; at < line.size();) {
    state = state * 1103515245u + 12345u;
    const size_t piece = 1 + (state >> 16) % 300;
    at = std::min(line.size(), at + piece);
    cut.push_back({at, quietSeed != 0 && ((state >> 8) % 256) < quietSeed / 8});
  }
  if (cut.empty() || !cut.back().quiet) cut.push_back({line.size(), true});

  const std::vector<Out> got = RunReader(line, cut);
  if (got != Model(line, cut)) std::abort();

  // Packets are good and never overlap; without quiet pauses the cutting
  // changes nothing.
  uint64_t end = 0;
  for (const auto& [offset, image, valid] : got) {
    if (!valid) continue;
    if (offset < end || image[0] != 0x02 ||
        CTovDebPacket::ComputeBcc(image[1], image.data() + 2) != image.back()) {
      std::abort();
    }
    end = offset + image.size();
  }
  bool quietInside = false;
  for (size_t i = 0; i + 1 < cut.size(); ++i) quietInside |= cut[i].quiet;
  if (!quietInside && got != RunReader(line, whole)) std::abort();
  return 0;
}

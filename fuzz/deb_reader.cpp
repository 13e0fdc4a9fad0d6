// Feeds arbitrary line bytes through the debug-port reader's state machine.
// The port's Read takes the bytes from memory instead of the device; every
// other step (states, secondary buffer and its scan, PutPacket, the slot-1
// hand-over, tracing) is the production code. Checks: only valid packets come
// out, the secondary buffer stays within its limit, and on inputs small
// enough for it the packets equal those of a plain model of the reader that
// searches the whole secondary buffer every time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Errors.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the failure entries (with their dumps of the secondary buffer) and
// forgets them. The per-packet traffic entries at level 7 are left out: they
// would cost more than the reader itself.
class DiscardLogger : public CTovLogger {
 public:
  int GetLevel(int) override { return 1; }
  int GetMaxDumpLength(int) override { return 82896; }
  void Write(int, int, const char*, size_t) override {}
};

// Receives every packet through slot 1 and keeps its DATA.
class Collector : public plat::NotifyTarget {
 public:
  intptr_t Send(uint32_t, uintptr_t, intptr_t lParam) override {
    const auto* p = reinterpret_cast<const CTovDebPacket*>(lParam);
    if (!p->IsValid() || p->GetImage()[0] != 0x02 ||
        CTovDebPacket::ComputeBcc(p->GetLength(), p->GetData()) != p->GetData()[p->GetLength()]) {
      std::abort();
    }
    packets.emplace_back(p->GetData(), p->GetData() + p->GetLength());
    return 1;
  }
  std::vector<Bytes> packets;
};

class Owner : public CTovWmNotifier {
 public:
  Owner() {
    SetNotifyCount(2);
    SetNotifyWindow(1, &collector);
  }
  const char* GetClassName() const override { return "Owner"; }
  CTovLogger* GetLogger() override { return &log; }
  DiscardLogger log;
  Collector collector;
};

class MemoryLinePort : public CTovDebPort {
 public:
  MemoryLinePort(CTovWmNotifier* owner, const Bytes& line) : CTovDebPort(owner), line_(line) {}
  TovResult Read(void* buffer, uint32_t count, uint32_t* transferred, CTovWorkerThread*,
                 uint32_t) override {
    const size_t n = std::min<size_t>(count, line_.size() - pos_);
    if (n) std::memcpy(buffer, line_.data() + pos_, n);
    pos_ += n;
    if (transferred) *transferred = static_cast<uint32_t>(n);
    return n == count ? 0 : plat::kErrHandleEof;
  }

 private:
  const Bytes& line_;
  size_t pos_ = 0;
};

// The reader as plainly as it can be written: every scan starts at 0.
std::vector<Bytes> Model(const Bytes& line) {
  std::vector<Bytes> out;
  Bytes secondary;
  bool mode = false;
  size_t pos = 0;
  auto take = [&](size_t n, Bytes* got) {
    if (pos + n > line.size()) return false;
    got->assign(line.begin() + static_cast<ptrdiff_t>(pos),
                line.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
    if (mode) {
      if (secondary.size() + n > CTovDebReader::kSecondaryLimit) {
        const size_t keep = std::min(secondary.size(), CTovDebReader::kSecondaryLimit / 2);
        secondary.erase(secondary.begin(),
                        secondary.end() - static_cast<ptrdiff_t>(keep));
      }
      secondary.insert(secondary.end(), got->begin(), got->end());
    }
    return true;
  };
  for (;;) {
    Bytes b;
    if (!take(1, &b)) return out;
    if (b[0] != 0x02) {
      mode = true;
      continue;
    }
    Bytes length, data, bcc;
    if (!take(1, &length)) return out;
    if (length[0] != 0 && !take(length[0], &data)) return out;
    if (!take(1, &bcc)) return out;
    unsigned sum = length[0];
    for (uint8_t d : data) sum += d;
    bool have = static_cast<uint8_t>(sum) == bcc[0];
    if (!have) {
      mode = true;
      for (size_t i = 0; i < secondary.size(); ++i) {
        const size_t L = i + 1 < secondary.size() ? secondary[i + 1] : 0;
        if (secondary[i] != 0x02 || L == 0 || i + L + 2 >= secondary.size()) continue;
        unsigned s = 0;
        for (size_t k = i + 1; k <= i + L + 1; ++k) s += secondary[k];
        if (static_cast<uint8_t>(s) == secondary[i + L + 2]) {
          data.assign(secondary.begin() + static_cast<ptrdiff_t>(i + 2),
                      secondary.begin() + static_cast<ptrdiff_t>(i + 2 + L));
          have = true;
          break;
        }
      }
    }
    if (have) {
      secondary.clear();
      mode = false;
      out.push_back(data);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A first byte 0xF0 or above repeats the rest until past the secondary
  // buffer's limit; the plain model is too slow to follow there.
  const bool flood = data[0] >= 0xF0;
  Bytes line(data + 1, data + size);
  if (flood && !line.empty()) {
    const Bytes once = line;
    while (line.size() <= CTovDebReader::kSecondaryLimit) {
      line.insert(line.end(), once.begin(), once.end());
    }
  }

  Owner owner;
  MemoryLinePort port(&owner, line);
  {
    CTovDebReader reader(&port);
    if (reader.OnBeginThread() != 0) std::abort();
    while (reader.DoWork() == 0) {
      if (reader.GetSecondaryLength() > CTovDebReader::kSecondaryLimit) std::abort();
    }
    reader.OnEndThread(0);
  }
  if (port.GetQueuedCount() != 0) std::abort();
  if (!flood && owner.collector.packets != Model(line)) std::abort();
  return 0;
}

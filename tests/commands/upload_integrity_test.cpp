// Uploads (code images, NVRAM restores) that fail midway against the
// simulated library: whatever ended them, the library keeps nothing of them,
// so the next upload is not joined to the remains of the last; and an
// acknowledgement that arrives damaged ends the upload at once instead of
// after the whole time-out.
#include <gtest/gtest.h>

#include "TransferSim.h"
#include "formats/NvramBackup.h"

using namespace rig;
using namespace xfer;

namespace {

Bytes DownloadLibCode(const std::string& file) {
  return In(1007, Cat({{0xFF}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
Bytes DownloadDriveCode(const std::string& file) {
  return In(1005, Cat({{1, 0x21}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
Bytes DownloadShuttleCarCode(const std::string& file) {
  return In(1170, Cat({{0x22}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
Bytes WriteNvram(const std::string& file) {
  return In(1127, Cat({rig::Le32(uint32_t{0}), Text("", 301), Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}

/// A library code image of n bytes whose signature header names level.
Bytes LibImage(size_t n, const std::string& level, uint8_t fill) {
  Bytes b(n, fill);
  std::copy(level.begin(), level.end(), b.begin() + 4);
  PutBe32(b.data() + 8, static_cast<uint32_t>(n));
  PutLe32(b.data() + 12, 0xF549CDA8u);
  return b;
}

/// The third packet of a kind (DATA prefix) selected once.
q470sim::CommandMatch Third(const std::string& prefix) {
  q470sim::CommandMatch m;
  std::string err;
  EXPECT_TRUE(q470sim::CommandMatch::Parse(prefix, &m, &err)) << err;
  m.after = 2;
  m.times = 1;
  return m;
}

enum class Fault { kAckGarbled, kAckLost, kUnanswered };

void Apply(Fault fault, const std::string& prefix, q470sim::Faults& f) {
  switch (fault) {
    case Fault::kAckGarbled: f.ack_garble.push_back(Third(prefix)); break;
    case Fault::kAckLost: f.ack_drop.push_back(Third(prefix)); break;
    case Fault::kUnanswered: f.no_answer.push_back(Third(prefix)); break;
  }
}

/// Waits (up to 10 s: the library takes the tool's last packets on its own
/// thread) until nothing of an upload is pending in the library; false when
/// something still is.
bool NothingPending(SimLibrary& sim) {
  for (int i = 0; i < 1000; ++i) {
    bool none = false;
    sim.Inspect([&](q470sim::Library& lib) { none = lib.PendingUpload().kind == q470sim::Upload::kNone; });
    if (none) return true;
    usleep(10000);
  }
  return false;
}

std::string Level(Tool& tool, uint8_t node) {
  const Tool::Result v = tool.Run(In(1026, {node}));
  if (v.Status() != 0 || v.out.size() < 16) return "?";
  return std::string(v.out.begin() + 15, v.out.end() - 1);
}

}  // namespace

// A library code load that fails on its third chunk, then another image: the
// second load must program the second image, not the first one's remains
// with the second appended.
TEST(UploadIntegrity, AFailedCodeLoadLeavesNothingForTheNext) {
  struct Case {
    const char* what;
    Fault fault;
    uint32_t timeoutMs;
    uint32_t status;
  } cases[] = {
      // Damaged: known lost at once, whatever the time-out.
      {"an acknowledgement garbled", Fault::kAckGarbled, 30000, 0x20420007},
      {"an acknowledgement lost", Fault::kAckLost, 1500, 1460},
      {"a chunk unanswered", Fault::kUnanswered, 1500, 1460},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimLibrary sim([&](q470sim::LibraryConfig&, q470sim::Faults& f) { Apply(c.fault, "25 00", f); }, true);
    ASSERT_TRUE(sim.ok());
    Tool tool(sim.device(), "", c.timeoutMs);
    const std::string first = sim.Path("first.fw"), second = sim.Path("second.fw");
    WriteFile(first, LibImage(2000, "B111", 0x11));
    WriteFile(second, LibImage(1500, "B222", 0x22));

    const Tool::Result failed = tool.Run(DownloadLibCode(first));
    EXPECT_EQ(failed.Status(), c.status) << std::hex << failed.Status();
    EXPECT_TRUE(NothingPending(sim)) << "the failed upload is still pending";
    const std::vector<Bytes> sent = sim.SentByTool();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Bytes{0xFF, 0x0F})) << "the failed upload was not aborted";

    tool.Property().SetTimeouts(5000, 5000, 5000);
    const Tool::Result loaded = tool.Run(DownloadLibCode(second));
    EXPECT_EQ(loaded.Status(), 0u) << std::hex << loaded.Status();
    EXPECT_EQ(Level(tool, 0x31), "B222");
    sim.Inspect([&](q470sim::Library& lib) { EXPECT_TRUE(lib.LastUpload().data == ReadFile(second)); });
  }
}

// Every kind of upload ends its stream with PRIM_ABORT when it fails, so the
// library drops what it took.
TEST(UploadIntegrity, EveryUploadIsAbortedWhenItFails) {
  struct Case {
    const char* what;
    std::string prefix;  // its chunks
    Bytes (*input)(const std::string&);
    bool nvram;
  } cases[] = {
      {"drive code", "71 00", DownloadDriveCode, false},
      {"shuttle-car code", "73 00", DownloadShuttleCarCode, false},
      {"NVRAM restore", "41 02", WriteNvram, true},
  };
  for (const Case& c : cases) {
    for (Fault fault : {Fault::kAckGarbled, Fault::kAckLost}) {
      SCOPED_TRACE(std::string(c.what) + (fault == Fault::kAckGarbled ? ", garbled" : ", lost"));
      SimLibrary sim([&](q470sim::LibraryConfig&, q470sim::Faults& f) { Apply(fault, c.prefix, f); });
      ASSERT_TRUE(sim.ok());
      Tool tool(sim.device(), "", fault == Fault::kAckGarbled ? 30000 : 1500);
      Bytes image(2000);
      for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
      if (c.nvram) {
        sim.Inspect([&](q470sim::Library& lib) { image = q470::BuildBackupFile(lib.Nvram(0x31), {}); });
      }
      const std::string file = sim.Path("upload.bin");
      WriteFile(file, image);
      const Tool::Result r = tool.Run(c.input(file));
      EXPECT_EQ(r.Status(), fault == Fault::kAckGarbled ? 0x20420007u : 1460u) << std::hex << r.Status();
      EXPECT_TRUE(NothingPending(sim)) << "the failed upload is still pending";
      sim.Inspect([](q470sim::Library& lib) {
        EXPECT_EQ(lib.LastUpload().kind, q470sim::Upload::kNone) << "a failed upload was taken";
      });
    }
  }
}

// Garbage with an STX in it before an acknowledgement also arrives as a
// damaged frame; the acknowledgement behind it is still taken, and the load
// goes through.
TEST(UploadIntegrity, GarbageBeforeAnAcknowledgementIsNoLostAnswer) {
  SimLibrary sim([](q470sim::LibraryConfig&, q470sim::Faults& f) {
    f.garbage_every = 3;
    f.garbage_stx = true;
    f.garbage_max = 3;
    f.seed = 5;
  });
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  const std::string file = sim.Path("image.fw");
  const Bytes image = LibImage(4000, "B333", 0x33);
  WriteFile(file, image);
  const Tool::Result r = tool.Run(DownloadLibCode(file));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  sim.Inspect([&](q470sim::Library& lib) { EXPECT_TRUE(lib.LastUpload().data == image); });
  EXPECT_EQ(Level(tool, 0x31), "B333");
}

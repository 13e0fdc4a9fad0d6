// Library firmware download: images cut into chunks of 252 bytes and loaded
// into the simulated library (which then reports the new level), the empty
// image, refusals, cancel and missing files against a scripted library, and
// the release-8 preparation writes.
#include <gtest/gtest.h>

#include "TransferSim.h"

using namespace rig;
using namespace xfer;

namespace {

Bytes DownloadLibCode(uint8_t node, const std::string& file) {
  return In(1007, Cat({{node}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}

/// A library code image of n bytes (n >= 28) that names its level the way
/// the library reads it: a 28-byte block header with the level at 4, the
/// block length at 8 (big-endian) and the signing marker at 12.
Bytes LibImage(size_t n, const std::string& level) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  std::copy(level.begin(), level.end(), b.begin() + 4);
  PutBe32(b.data() + 8, static_cast<uint32_t>(n));
  PutLe32(b.data() + 12, 0xF549CDA8u);
  return b;
}

/// DATA of WriteMemorySingle writing four zero bytes.
Bytes ZeroWrite(uint8_t node, uint32_t address) {
  Bytes d{0x40, 0x03, node, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  PutBe32(d.data() + 3, address);
  return d;
}

}  // namespace


TEST(Firmware, ImagesGoOutInChunksOf252AndTheLibraryTakesThem) {
  struct Case {
    size_t size;
    std::vector<size_t> chunks;
    const char* level;
  };
  const Case cases[] = {{252, {252}, "B252"}, {253, {252, 1}, "B253"}, {1000, {252, 252, 252, 244}, "B999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SimLibrary sim({}, true);
    ASSERT_TRUE(sim.ok());
    Tool tool(sim.device(), "", 5000);
    const Bytes image = LibImage(c.size, c.level);
    const std::string file = sim.Path("library.fw");
    WriteFile(file, image);
    const Tool::Result r = tool.Run(DownloadLibCode(0xFF, file));
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    EXPECT_EQ(r.out.size(), 16u);
    EXPECT_EQ(r.out[12], 0x00);

    // What went over the line: the chunks in file order, Complete, program.
    std::vector<size_t> chunks;
    Bytes joined;
    std::vector<Bytes> rest;
    for (const Bytes& p : sim.SentByTool()) {
      if (p.size() >= 3 && p[0] == 0x25 && p[1] == 0x00 && p[2] == 0xFF) {
        chunks.push_back(p.size() - 3);
        joined.insert(joined.end(), p.begin() + 3, p.end());
      } else if (p.size() >= 1 && p[0] != 0xFF) {
        rest.push_back(p);
      }
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_TRUE(joined == image);
    EXPECT_EQ(rest, (std::vector<Bytes>{{0xA1, 0x00}, {0x30, 0x01, 0xFF}}));

    // The cards now run the new level.
    const Tool::Result v = tool.Run(In(1026, {0x31}));
    EXPECT_EQ(std::string(v.out.begin() + 15, v.out.end() - 1), c.level);
  }
}

TEST(Firmware, ProgressTellsTotalAndBytesSent) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device());
  const std::string file = sim.Path("library.fw");
  WriteFile(file, LibImage(600, "B600"));
  const Bytes out = tool.Run(DownloadLibCode(0xFF, file)).out;
  EXPECT_EQ(OutLe32(out, 8), 0u);
  ASSERT_EQ(tool.progress.size(), 3u);
  const uint32_t sent[] = {252, 504, 600};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(OutLe32(tool.progress[k], 14), 600u);
    EXPECT_EQ(OutLe32(tool.progress[k], 18), sent[k]);
    EXPECT_EQ(tool.progress[k][12], 0x00);
  }
}


class FirmwareWire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
  Scratch files_;
};

TEST_F(FirmwareWire, DownloadsAndTheirFailures) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  const std::string empty = files_.Path("empty.fw");
  const std::string image = files_.Path("600.fw");
  WriteFile(empty, {});
  Bytes bytes(600);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  WriteFile(image, bytes);
  const Bytes first = Cat({{0x25, 0x00, 0x31}, Bytes(bytes.begin(), bytes.begin() + 252)});
  const Bytes second = Cat({{0x25, 0x00, 0x31}, Bytes(bytes.begin() + 252, bytes.begin() + 504)});
  const std::vector<Row> rows = {
      {"an empty image sends no chunk", DownloadLibCode(0x31, empty),
       Join({Command({0xA1, 0x00}), Command({0x30, 0x01, 0x31})}), 0, 16},
      // A failed download is aborted, so that the library keeps nothing of it.
      {"a refused chunk ends the download at once", DownloadLibCode(0x31, image),
       Join({Command(first), Command(second, 0x0A), {Expect({0xFF, 0x0F})}}), 0x20420010, 16,
       {{12, {0x0A}}}},
      {"a refused Complete sends no program command", DownloadLibCode(0x31, image),
       Join({Command(first), Command(second),
             Command(Cat({{0x25, 0x00, 0x31}, Bytes(bytes.begin() + 504, bytes.end())})),
             Command({0xA1, 0x00}, 0x0F), {Expect({0xFF, 0x0F})}}),
       0x20420010},
      {"a refused program command", DownloadLibCode(0x31, empty),
       Join({Command({0xA1, 0x00}), Command({0x30, 0x01, 0x31}, 0x0A), {Expect({0xFF, 0x0F})}}),
       0x20420010},
      {"a missing image sends nothing", DownloadLibCode(0x31, files_.Path("none.fw")), {},
       0x20420020},
      {"a folder instead of an image sends nothing", DownloadLibCode(0x31, files_.dir()), {},
       0x20420020},
      {"a Single of 253 bytes is refused before anything is sent",
       In(1008, Cat({{0x31, 253}, Bytes(253, 0x11)})), {}, 0x20420011},
      {"a Single of 252 bytes", In(1008, Cat({{0x31, 252}, Bytes(252, 0x11)})),
       Command(Cat({{0x25, 0x00, 0x31}, Bytes(252, 0x11)})), 0, 14},
      {"program flash", In(1046, {0x31}), Command({0x30, 0x01, 0x31}), 0, 14},
  };
  for (const Row& row : rows) CheckRow(tool, peer, row);

  // Cancel after the first chunk: PRIM_ABORT and nothing further.
  tool.CancelAtPoll(1);
  CheckRow(tool, peer,
           {"cancel", DownloadLibCode(0x31, image), Join({Command(first), {Expect({0xFF, 0x0F})}}),
            0x20400001});
  tool.CancelAtPoll(0);
}

TEST_F(FirmwareWire, ReleaseEightPreparation) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  const Bytes a1 = ZeroWrite(0xFD, 0x18037D00), a2 = ZeroWrite(0x21, 0x18037D00);
  const Bytes b1 = ZeroWrite(0xFD, 0x1803CB80), b2 = ZeroWrite(0x21, 0x1803CB80);
  const std::vector<Row> rows = {
      {"four writes", In(1150), Join({Command(a1), Command(a2), Command(b1), Command(b2)}), 0, 22,
       {{14, {0, 0, 0, 0}}}},
      {"a refusal in the first pair: its second write is made, the second pair is not", In(1150),
       Join({Command(a1, 0x0A), Command(a2)}), 0x20420010, 22, {{14, {0x10, 0x00, 0x42, 0x20}}}},
      {"a refusal in the second pair", In(1150),
       Join({Command(a1), Command(a2), Command(b1, 0x0F), Command(b2)}), 0x20420010, 22,
       {{14, {0x10, 0x00, 0x42, 0x20}}}},
  };
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

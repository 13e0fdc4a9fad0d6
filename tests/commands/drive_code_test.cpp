// Drive and shuttle-car code and drive dumps: images of 502 bytes cut into
// chunks of 251 (drives) and 252 (shuttle cars) and taken by the simulated
// library, the activation preference, a drive dump fetched byte for byte,
// and the refusals against a scripted library.
#include <gtest/gtest.h>

#include <cstdio>

#include "TransferSim.h"
#include "sim/Logs.h"

using namespace rig;
using namespace xfer;

namespace {

// Builds the input of command 1005: frame and position bytes, then a little-endian 16-bit length
// one greater than the file name's character count, then the name.
Bytes DownloadDriveCode(uint8_t frame, uint8_t position, const std::string& file) {
  return In(1005, Cat({{frame, position}, Le16(static_cast<uint16_t>(file.size() + 1)),
                       Name(file)}));
}
// Same layout as DownloadDriveCode for command 1170, with a single car byte in front of the
// length.
Bytes DownloadShuttleCarCode(uint8_t car, const std::string& file) {
  return In(1170, Cat({{car}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
// Command 1028 input, laid out like DownloadDriveCode with frame and drive bytes.
Bytes GetDriveDump(uint8_t frame, uint8_t drive, const std::string& file) {
  return In(1028, Cat({{frame, drive}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}

// Byte i is seed + 13*i, kept to its low 8 bits, so seed 0x10 gives 0x10, 0x1D, 0x2A and so on.
// Because 13 is odd, any 256 consecutive bytes are all different, so a chunk that is reordered or
// sent twice changes the joined bytes.
Bytes Image(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

/// The level the library gives code it cannot read: the 16-bit sum of its bytes.
std::string SumLevel(const Bytes& b) {
  // The sum cannot overflow: 502 bytes of at most 255 give at most 128010. Only the low 16 bits
  // are printed, as four upper-case hex digits, so a sum of 0x1F3A4 gives "F3A4".
  unsigned sum = 0;
  for (uint8_t x : b) sum += x;
  char s[8];
  std::snprintf(s, sizeof s, "%04X", sum & 0xFFFF);
  return s;
}

}  // namespace


TEST(DriveCode, ImagesOf502BytesReachDriveAndShuttleCar) {
  SimLibrary sim({}, true);
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  struct Case {
    const char* name;
    Bytes input;
    Bytes prefix;  // DATA of every chunk command before the image bytes
    std::vector<size_t> chunks;
    uint8_t seed;
  };
  const std::string driveFile = sim.Path("drive.fw"), carFile = sim.Path("car.fw");
  // A 502-byte image splits into 251+251 for a drive and 252+250 for a shuttle car. Every chunk
  // begins with the prefix: 0x71 0x00 frame position for a drive, 0x73 0x00 car for a car.
  const Case cases[] = {
      {"drive 1 of frame 1", DownloadDriveCode(1, 1, driveFile), {0x71, 0x00, 0x01, 0x01},
       {251, 251}, 0x10},
      // The car goes by its id byte.
      {"shuttle car 0x22", DownloadShuttleCarCode(0x22, carFile), {0x73, 0x00, 0x22}, {252, 250},
       0x20},
  };
  // SentByTool returns every packet sent since the simulator started. seen marks where the
  // previous case stopped, so each case checks only its own packets.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = Image(502, c.seed);
    // Both files get the same image in every case, so whichever command runs reads the bytes that
    // are compared.
    WriteFile(driveFile, image);
    WriteFile(carFile, image);
    const Tool::Result r = tool.Run(c.input);
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    EXPECT_EQ(r.out.size(), 14u);

    const std::vector<Bytes> sent = sim.SentByTool();
    std::vector<size_t> chunks;
    Bytes joined;
    std::vector<Bytes> rest;
    for (size_t i = seen; i < sent.size(); ++i) {
      const Bytes& p = sent[i];
      // A packet counts as a chunk only when it is longer than the prefix and starts with it. Its
      // tail is recorded as the chunk size and appended to joined. Every other packet goes to
      // rest, which must hold exactly the Complete packet.
      if (p.size() > c.prefix.size() && std::equal(c.prefix.begin(), c.prefix.end(), p.begin())) {
        chunks.push_back(p.size() - c.prefix.size());
        joined.insert(joined.end(), p.begin() + static_cast<long>(c.prefix.size()), p.end());
      } else {
        rest.push_back(p);
      }
    }
    seen = sent.size();
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_TRUE(joined == image);
    EXPECT_EQ(rest, (std::vector<Bytes>{{0xA1, 0x00}})) << "Complete follows, nothing else";
  }
  std::string driveLevel, carLevel;
  // Inspect reads the simulated library's state. The level each target reports should be the
  // SumLevel of the image it took.
  sim.Inspect([&](q470sim::Library& lib) {
    driveLevel = lib.FindDrive(1, 1)->code;
    carLevel = lib.Car(0x22)->version;
  });
  EXPECT_EQ(driveLevel, SumLevel(Image(502, 0x10)));
  EXPECT_EQ(carLevel, SumLevel(Image(502, 0x20)));
}

TEST(DriveCode, DumpsArriveByteIdenticalAndOptionsAndPurgesAreTaken) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  Bytes expected;
  sim.Inspect([&](q470sim::Library& lib) {
    expected = q470sim::MakeDriveDump(lib, 1, *lib.FindDrive(1, 2));
  });
  ASSERT_FALSE(expected.empty());
  // The same dump is fetched twice into different files, and both must match MakeDriveDump byte
  // for byte. The 32-bit field at offset 14 of the 18-byte output must read zero.
  for (const char* name : {"Drive dump F1 D2 A.bin", "Drive dump F1 D2 B.bin"}) {
    const std::string file = sim.Path(name);
    const Tool::Result r = tool.Run(GetDriveDump(1, 2, file));
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    EXPECT_EQ(r.out.size(), 18u);
    EXPECT_EQ(OutLe32(r.out, 14), 0u);
    EXPECT_TRUE(ReadFile(file) == expected) << name;
  }
  // A drive that is not there: refused, no file.
  const Tool::Result none = tool.Run(GetDriveDump(1, 9, sim.Path("none.bin")));
  // Drive 9 does not exist. The refusal status comes back and no file is created under that name.
  EXPECT_EQ(none.Status(), 0x20420010u);
  EXPECT_FALSE(Exists(sim.Path("none.bin")));

  const Tool::Result option = tool.Run(In(1132, {2}));
  EXPECT_EQ(option.Status(), 0u);
  EXPECT_EQ(OutLe32(option.out, 14), 1u);
  EXPECT_EQ(tool.Run(In(1142, {1, 2})).Status(), 0u);
}

TEST(DriveCode, DumpsReportTheirBytesAndCanBeCancelled) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  size_t total = 0;
  sim.Inspect([&](q470sim::Library& lib) {
    total = q470sim::MakeDriveDump(lib, 1, *lib.FindDrive(1, 1)).size();
  });
  // More than ten 253-byte packets are needed, so that the cancel at poll 3 below lands while the
  // stream is still running.
  ASSERT_GT(total, 10u * 253);
  {
    Tool tool(sim.device());
    const Bytes out = tool.Run(GetDriveDump(1, 1, sim.Path("A.dmp"))).out;
    EXPECT_EQ(OutLe32(out, 8), 0u);
    // There is one progress report per packet of at most 253 bytes, so the count rounds up: a
    // total of 2600 gives (2600+252)/253 = 11. The last report carries the byte total at 16 and
    // the packet count at 14.
    ASSERT_EQ(tool.progress.size(), (total + 252) / 253);
    EXPECT_EQ(OutLe32(tool.progress.back(), 16), total) << "bytes received";
    EXPECT_EQ(OutLe16(tool.progress.back(), 14), tool.progress.size()) << "packets";
  }
  Tool tool(sim.device(), "", 5000);
  // The cancel must end the dump with 0x20400001 and leave no file. Command 1026 must then succeed
  // on the same Tool, which shows the link is back in step.
  tool.CancelAtPoll(3);
  const Tool::Result r = tool.Run(GetDriveDump(1, 1, sim.Path("B.dmp")));
  tool.CancelAtPoll(0);
  EXPECT_EQ(r.Status(), 0x20400001u) << std::hex << r.Status();
  EXPECT_FALSE(Exists(sim.Path("B.dmp")));
  EXPECT_EQ(tool.Run(In(1026, {0x31})).Status(), 0u) << "the line is in step again";
}


// The tool talks over the Pty while a Peer scripts the library's side of it. Scratch holds the
// image and dump files.
class DriveCodeWire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
  Scratch files_;
};

TEST_F(DriveCodeWire, CommandsAndTheirFailures) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  const std::string image = files_.Path("502.fw");
  const Bytes bytes = Image(502, 1);
  WriteFile(image, bytes);
  const std::string dump = files_.Path("dump.bin");
  // Each row gives an input, the peer's script, the expected status, and optionally the output
  // length and bytes expected at given offsets. In the first row the peer refuses with 0x0A, that
  // code appears at output byte 12, and the tool sends 0xFF 0x0F instead of Complete.
  const std::vector<Row> rows = {
      {"a drive chunk refused ends the download without Complete",
       DownloadDriveCode(2, 0x13, image),
       Join({Command(Cat({{0x71, 0x00, 0x02, 0x13}, Bytes(bytes.begin(), bytes.begin() + 251)}), 0x0A),
             {Expect({0xFF, 0x0F})}}),
       0x20420010, 14, {{12, {0x0A}}}},
      {"a missing drive image sends nothing", DownloadDriveCode(1, 1, files_.Path("none")), {},
       0x20420020},
      {"a missing shuttle-car image sends nothing", DownloadShuttleCarCode(1, files_.Path("none")),
       {}, 0x20420020},
      {"a drive Single of 252 bytes is refused", In(1006, Cat({{1, 1, 252}, Bytes(252, 7)})), {},
       0x20420011},
      {"a drive Single of 251 bytes", In(1006, Cat({{1, 1, 251}, Bytes(251, 7)})),
       Command(Cat({{0x71, 0x00, 0x01, 0x01}, Bytes(251, 7)})), 0, 14},
      {"a shuttle-car Single of 253 bytes is refused", In(1171, Cat({{1, 253}, Bytes(253, 7)})),
       {}, 0x20420011},
      {"preference 3 is refused before anything is sent", In(1132, {3}), {}, 0x20420011, 18},
      {"preference 1 accepted", In(1132, {1}), Command({0x72, 0x00, 0x01}), 0, 18,
       {{14, {1, 0, 0, 0}}}},
      {"preference answered with a command-error packet", In(1132, {0}),
       {Expect({0x72, 0x00, 0x00}), Send({0xA2, 0x00})}, 0x20420013, 18, {{14, {0, 0, 0, 0}}}},
      {"preference refused", In(1132, {0}), Command({0x72, 0x00, 0x00}, 0x0A), 0x20420010, 18,
       {{14, {0, 0, 0, 0}}}},
      {"a dump whose stream fails writes no file", GetDriveDump(1, 2, dump),
       Join({Command({0x70, 0x00, 0x01, 0x02}), Data({1, 2, 3}),
             {Send({0xA2, 0x00}), Expect({0xFF, 0x00})}}),
       0x20420013, 18},
      {"purge a drive's flash dump", In(1142, {3, 4}),
       Join({Request(Msg{.node = 0x43, .task = 0x24, .src = 4, .command = 0x189}),
             Reply({Msg{.srcNode = 0x43, .command = 0x189}})}),
       0, 14},
  };
  for (const Row& row : rows) CheckRow(tool, peer, row);
  // The dump row whose stream fails must not have left a file at the dump path.
  EXPECT_FALSE(Exists(dump));
}

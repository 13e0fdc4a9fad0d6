// NVRAM tasks: the header summary and comment update of backup files, the
// restore into the simulated library, the ES data sections, and the element
// information that GetTopMidBottomPEA and GetIOConfiguration derive from
// backup files and raw images.
#include <gtest/gtest.h>

#include "TransferSim.h"
#include "commands/nvram/NvramBackupFile.h"
#include "decoding/TovDecodingTasks.h"
#include "decoding/TovFormatLog.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"
#include "sim/Logs.h"

using namespace rig;
using namespace xfer;
namespace lay = q470::nvram;

namespace {

// Builds the input of a task that takes only a file name: a little-endian 16-bit length equal to
// the name's size plus one, then Name(file). For example, "a.bin" gives a length of 6.
Bytes NameRecord(uint16_t taskId, const std::string& file) {
  return In(taskId, Cat({Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
/// Input of UpdateNVRAMUserField (1130) and WriteNVRAM (1127).
Bytes UserFieldRecord(uint16_t taskId, uint32_t update, const std::string& comment,
                      const std::string& file) {
  // The 32-bit switch comes first; with 0 the task leaves the file byte for byte as it was (see
  // CommentUpdateRoundTrip). The comment is a fixed 301-byte Text field, followed by the same
  // length-prefixed name that NameRecord builds.
  return In(taskId, Cat({Le32(update), Text(comment, 301),
                         Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
// Builds the input of task 1164: a zero byte, the pair count cast to one byte, and a 32-bit name
// length. Then comes one frame byte and one column byte per pair, and the name last. Two pairs and
// "p" give 1+1+4+4 bytes before Name("p").
Bytes TopMidBottom(std::vector<std::pair<uint8_t, uint8_t>> pairs, const std::string& file) {
  Bytes in = Cat({{0, static_cast<uint8_t>(pairs.size())},
                  Le32(file.empty() ? 0 : static_cast<uint32_t>(file.size() + 1))});
  for (auto [frame, column] : pairs) in.insert(in.end(), {frame, column});
  // An empty name writes a length of 0 and no name bytes, which is the input that the "no file
  // name" failure cases send.
  if (!file.empty()) in = Cat({in, Name(file)});
  return In(1164, in);
}
// Builds the input of task 1168 with the same 32-bit name-length convention as TopMidBottom, but
// with no pair list.
Bytes IoConfiguration(const std::string& file) {
  return In(1168, Cat({Le32(file.empty() ? 0 : static_cast<uint32_t>(file.size() + 1)),
                       file.empty() ? Bytes{} : Name(file)}));
}
std::string TextAt(const Bytes& out, size_t at) {
  std::string s;
  // Stops at the first zero byte or at the end of the buffer, so an offset past the output yields
  // an empty string rather than a read past the end.
  for (size_t i = at; i < out.size() && out[i] != 0; ++i) s += static_cast<char>(out[i]);
  return s;
}

/// A raw NVRAM image built field by field with the shared layout.
class ImageBuilder {
 public:
  // The buffer starts zero-filled, so every field the tests do not set reads as 0. A copy such as
  // ImageBuilder(base) owns its own buffer, so adding a station to one copy leaves the others
  // unchanged.
  explicit ImageBuilder(size_t size = lay::kMinImageSize) : b_(size, 0) {}
  ImageBuilder& Frames(int8_t f) {
    // The frame count goes in its CID byte; the signed argument is stored as its raw byte.
    b_[lay::cid::At(lay::cid::kFrameCount)] = static_cast<uint8_t>(f);
    return *this;
  }
  ImageBuilder& Frame(int k, uint8_t installed, uint8_t type) {
    // Frame k's installed flag and its frame type, which the element tasks report as the media
    // type and use to count LTO and VEX frames.
    b_[lay::fsa::Frame(k) + lay::fsa::kInstalled] = installed;
    b_[lay::fsa::Frame(k) + lay::fsa::kFrameType] = type;
    return *this;
  }
  ImageBuilder& Column(int k, int c, uint16_t first, uint16_t last, uint8_t installed) {
    const uint32_t col = lay::fsa::Column(k, c);
    // Element numbers in the image are big-endian, while the task inputs and outputs built by this
    // file are little-endian.
    PutBe16(&b_[col + lay::fsa::kColFirst], first);
    PutBe16(&b_[col + lay::fsa::kColLast], last);
    b_[col + lay::fsa::kColInstalled] = installed;
    return *this;
  }
  ImageBuilder& Segment(int k, int c, int s, uint16_t first, uint8_t present) {
    const uint32_t seg = lay::fsa::Segment(k, c, s);
    // Only segments whose present byte is set count toward a column's entry;
    // TopMiddleAndBottomOfChosenColumns relies on its segment 2 being left out.
    PutBe16(&b_[seg + lay::fsa::kSegFirst], first);
    b_[seg + lay::fsa::kSegPresent] = present;
    return *this;
  }
  ImageBuilder& Station(uint8_t type, uint8_t upperMedia, uint16_t upperFirst, uint16_t upperLast,
                        uint8_t lowerMedia, uint16_t lowerFirst, uint16_t lowerLast) {
    namespace io = lay::io;
    // The single I/O station record: a station type, then an upper and a lower half, each with a
    // media byte and a big-endian first and last element.
    b_[io::kBase + io::kStationType] = type;
    b_[io::kBase + io::kUpperMedia] = upperMedia;
    PutBe16(&b_[io::kBase + io::kUpperFirst], upperFirst);
    PutBe16(&b_[io::kBase + io::kUpperLast], upperLast);
    b_[io::kBase + io::kLowerMedia] = lowerMedia;
    PutBe16(&b_[io::kBase + io::kLowerFirst], lowerFirst);
    PutBe16(&b_[io::kBase + io::kLowerLast], lowerLast);
    return *this;
  }
  /// A four-door record whose section s holds media 1 and elements
  /// base + 10 s .. base + 10 s + 9.
  ImageBuilder& FourDoor(int k, uint16_t base) {
    b_[lay::io::FourDoor(k) + lay::io::kFdPresent] = 1;
    // Frame k's record gets four sections of ten elements each. With base 0x0200, the sections are
    // 0x0200..0x0209, 0x020A..0x0213, 0x0214..0x021D and 0x021E..0x0227, which is the arithmetic
    // IoStationsOfTheLibrary repeats at frame * 0x100 + 10 * s.
    for (int s = 0; s < 4; ++s) {
      const uint32_t sec = lay::io::FourDoorSection(k, s);
      b_[sec + lay::io::kFdMedia] = 1;
      PutBe16(&b_[sec + lay::io::kFdFirst], static_cast<uint16_t>(base + 10 * s));
      PutBe16(&b_[sec + lay::io::kFdLast], static_cast<uint16_t>(base + 10 * s + 9));
    }
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

/// One 11-byte I/O entry as the task writes it.
Bytes IoEntry(uint16_t first, uint16_t last, uint8_t type, uint8_t media, uint8_t frame,
              uint16_t u, uint16_t t) {
  // Two little-endian element numbers (4 bytes), then the type, media and frame bytes (3), then
  // the two 16-bit values passed last (4), which makes the 11 bytes that GetIOConfiguration
  // outputs are stepped by.
  return Cat({Le16(first), Le16(last), {type, media, frame}, Le16(u), Le16(t)});
}

}  // namespace

// ---------------------------------------------------------------------------
// Header summary and comment

class NvramFiles : public ::testing::Test {
 protected:
  // Every test in this fixture starts from one backup file: a 5000-byte image of 0x42 wrapped with
  // these header fields, whose strings the summary tests read back at fixed offsets.
  void SetUp() override {
    q470::BackupFields f;
    f.serialNumber = "78A1234567";
    f.libraryName = "Library at the north site";
    f.codeLevel = "A450";
    f.comment = "before the move";
    good_ = q470::BuildBackupFile(Bytes(5000, 0x42), f);
  }
  /// Writes bytes as a file and returns its path.
  std::string Put(const std::string& name, const Bytes& bytes) {
    // Files go into the fixture's scratch directory, so names repeated across tests do not collide
    // with other fixtures.
    const std::string path = files_.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  Scratch files_;
  Bytes good_;
};

TEST_F(NvramFiles, HeaderSummaryThroughTheTask) {
  plat::Pty line;
  ASSERT_EQ(line.Open(), 0u);
  Tool tool(line);
  Bytes damaged = good_;
  // Flipping bit 0x20 of a comment byte keeps the file length and data intact, so only the header
  // checksum check can catch it.
  damaged[140] ^= 0x20;  // a comment character without a new header checksum
  struct Case {
    const char* name;
    std::string path;
    uint32_t status;
  };
  // A missing file and a file cut to 434 bytes expect the same status; a wrong header checksum
  // expects a different one.
  const Case cases[] = {
      {"sound file", Put("good.bin", good_), 0},
      {"header checksum off", Put("damaged.bin", damaged), 0x20420032},
      {"434 bytes", Put("short.bin", Bytes(good_.begin(), good_.begin() + 434)), 0x20420034},
      {"missing file", files_.Path("none.bin"), 0x20420034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tool::Result r = tool.Run(NameRecord(1129, c.path));
    EXPECT_EQ(r.Status(), c.status) << std::hex << r.Status();
    // The output is 383 bytes whatever the status, so callers can read fixed offsets even from a
    // failed run.
    EXPECT_EQ(r.out.size(), 383u);
    if (c.status != 0) continue;
    // The text fields start 11, 31, 5 and 21 bytes apart, beginning after the 14 leading output
    // bytes at which other tasks' results also start.
    EXPECT_EQ(TextAt(r.out, 14), "78A1234567");
    EXPECT_EQ(TextAt(r.out, 25), "Library at the north site");
    EXPECT_EQ(TextAt(r.out, 56), "A450");
    // SetUp sets no time, so this text comes from what BuildBackupFile or BackupFields supply when
    // no time is set.
    EXPECT_EQ(TextAt(r.out, 61), "08/10/2015 14:30");
    EXPECT_EQ(TextAt(r.out, 82), "before the move");
  }
}

TEST_F(NvramFiles, CommentUpdateRoundTrip) {
  plat::Pty line;
  ASSERT_EQ(line.Open(), 0u);
  Tool tool(line);
  const std::string path = Put("backup.bin", good_);
  // The big-endian value at kBhHeaderSize is used as the offset where the data part begins. It is
  // read from the untouched good_, so the check at the end of this block compares every byte from
  // that offset on.
  const uint32_t h = Be32(good_.data() + q470::kBhHeaderSize);

  // Switch 0 changes nothing.
  EXPECT_EQ(tool.Run(UserFieldRecord(1130, 0, "ignored", path)).Status(), 0u);
  EXPECT_TRUE(ReadFile(path) == good_);

  // Switch 1: the comment and the header checksum change, the data part does not.
  const Tool::Result r = tool.Run(UserFieldRecord(1130, 1, "after the move", path));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  // A successful update returns only the 14 leading bytes, with no payload.
  EXPECT_EQ(r.out.size(), 14u);
  const Bytes updated = ReadFile(path);
  ASSERT_EQ(updated.size(), good_.size());
  EXPECT_TRUE(std::equal(updated.begin() + h, updated.end(), good_.begin() + h));
  // Reading the summary back with status 0 also shows that the header checksum was recomputed,
  // because a stale checksum fails task 1129 as HeaderSummaryThroughTheTask shows.
  const Tool::Result header = tool.Run(NameRecord(1129, path));
  EXPECT_EQ(header.Status(), 0u);
  EXPECT_EQ(TextAt(header.out, 82), "after the move");

  // A file that fails its checks is left alone.
  Bytes damaged = good_;
  // Zeroing a byte of the valid-for-backup field makes the file fail the task's checks before
  // anything is written, which is why it is compared unchanged afterwards.
  damaged[q470::kBhValidForBackup + 3] = 0;
  const std::string bad = Put("busy.bin", damaged);
  EXPECT_EQ(tool.Run(UserFieldRecord(1130, 1, "x", bad)).Status(), 0x20420033u);
  EXPECT_TRUE(ReadFile(bad) == damaged);
}

// ---------------------------------------------------------------------------
// Restore and ES data against the simulated library


TEST(NvramLibrary, RestoreTakesTheImageAndReportsTheVerdict) {
  SimLibrary sim({}, true);
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  Bytes image;
  // Inspect runs the lambda against the simulated library, here to copy node 0x31's NVRAM as the
  // base of the file to restore.
  sim.Inspect([&](q470sim::Library& lib) { image = lib.Nvram(0x31); });
  ASSERT_GE(image.size(), 0x20000u);
  // These two marker bytes at image offset 0x100 are what the memory read at address 0x18000100
  // must return once the restore is done.
  image[0x100] = 0xAB;
  image[0x101] = 0xCD;
  q470::BackupFields fields;
  fields.comment = "restored";
  const Bytes good = q470::BuildBackupFile(image, fields);
  const std::string path = sim.Path("restore.bin");
  WriteFile(path, good);

  // Switch 1 writes the new comment into the file first, so the bytes sent must equal the file as
  // it is now on disk, not good.
  const Tool::Result r = tool.Run(UserFieldRecord(1127, 1, "restored on site", path));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  EXPECT_EQ(r.out.size(), 16u);
  // The comment went into the file before it was sent, as it is now on disk.
  const Bytes sentFile = ReadFile(path);
  Bytes joined;
  // The tool's file chunks are the packets that start 41 02 00, each carrying at most 252 bytes;
  // joined in order they rebuild the whole file. A 300-byte file goes as 252 then 48, as in
  // NvramWire.
  for (const Bytes& p : sim.SentByTool()) {
    if (p.size() >= 3 && p[0] == 0x41 && p[1] == 0x02 && p[2] == 0x00) {
      EXPECT_LE(p.size() - 3, 252u);
      joined.insert(joined.end(), p.begin() + 3, p.end());
    }
  }
  EXPECT_TRUE(joined == sentFile);
  EXPECT_EQ(TextAt(tool.Run(NameRecord(1129, path)).out, 82), "restored on site");
  // The library now holds the image.
  const Tool::Result read = tool.Run(In(1048, Cat({{0x31}, Le32(0x18000100), {2}})));
  EXPECT_EQ(read.Status(), 0u);
  EXPECT_EQ(Bytes(read.out.begin() + 15, read.out.begin() + 17), (Bytes{0xAB, 0xCD}));

  // A file the library finds damaged: its verdict is a bad status.
  Bytes damaged = good;
  // A flipped data bit is caught by the library, not by the tool, and the library's verdict
  // becomes status 0x20420026. Switch 0 keeps the damaged file from being rewritten.
  damaged[200] ^= 1;
  WriteFile(path, damaged);
  EXPECT_EQ(tool.Run(UserFieldRecord(1127, 0, "", path)).Status(), 0x20420026u);
  // A file that cannot be read sends nothing.
  EXPECT_EQ(tool.Run(UserFieldRecord(1127, 0, "", sim.Path("none.bin"))).Status(), 0x20420020u);
}

TEST(NvramLibrary, EsDataSections) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  Bytes section0;
  // The expected section 0 is built with the simulator's own MakeEsSection, so the comparison does
  // not depend on its contents.
  sim.Inspect([&](q470sim::Library& lib) { section0 = q470sim::MakeEsSection(lib, 0x31, 0); });
  ASSERT_FALSE(section0.empty());

  Tool::Result r = tool.Run(In(1166, {0x31, 0}));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  // The output has 24 bytes before the section data and one byte more after it. Offset 16 holds 0
  // and offset 20 the section length.
  ASSERT_EQ(r.out.size(), 25 + section0.size());
  EXPECT_EQ(OutLe32(r.out, 16), 0u);
  EXPECT_EQ(OutLe32(r.out, 20), section0.size());
  EXPECT_TRUE(std::equal(section0.begin(), section0.end(), r.out.begin() + 24));

  // A section the library refuses still leaves its result in an output.
  r = tool.Run(In(1166, {0x31, 19}));
  EXPECT_EQ(r.Status(), 0x20420010u);
  EXPECT_EQ(r.out.size(), 25u);

  const std::string file = sim.Path("ES data.bin");
  // Task 1167 takes a text with a bar; the file written is the path after the bar, and the part
  // before it does not name the file. A text with no bar, or one ending in its bar, fails with
  // 0x20420011 (see NvramWire).
  const std::string text = "unused|" + file;
  r = tool.Run(In(1167, Cat({{0x31}, Le16(static_cast<uint16_t>(text.size() + 1)), Name(text)})));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  // The data length is at offset 14 and the 16-bit section number at 18; section 0 was the first
  // one accepted.
  EXPECT_EQ(OutLe32(r.out, 14), section0.size());
  EXPECT_EQ(OutLe16(r.out, 18), 0u);
  EXPECT_TRUE(ReadFile(file) == section0);
}

TEST(NvramLibrary, ElementInformationFromAFetchedBackup) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  const std::string path = sim.Path("NVRAM node ACC1.bin");
  // Task 1031 with node 0x31 and type 9 fetches the NVRAM backup into path. The image snapshot
  // taken next is what the element tasks' results are compared against.
  const Tool::Result fetched =
      tool.Run(In(1031, Cat({{0x31, 9}, Le16(static_cast<uint16_t>(path.size() + 1)), Name(path)})));
  ASSERT_EQ(fetched.Status(), 0u);
  Bytes image;
  sim.Inspect([&](q470sim::Library& lib) { image = lib.Nvram(0x31); });
  namespace io = lay::io;

  // The default library: a large I/O station and a four-door station in frame 2.
  const Tool::Result r = tool.Run(IoConfiguration(path));
  EXPECT_EQ(r.Status(), 0u);
  EXPECT_EQ(OutLe32(r.out, 14), 0u);
  // The output has 27 leading bytes, then one 11-byte IoEntry per station part. Offset 18 holds
  // the entry count, 19 the LTO frame count and 23 the VEX frame count.
  ASSERT_EQ(r.out.size(), 27u + 11 * 6);
  EXPECT_EQ(r.out[18], 6);
  EXPECT_EQ(OutLe32(r.out, 19), 3u);  // three LTO frames
  EXPECT_EQ(OutLe32(r.out, 23), 0u);
  // Entry 0 at byte 27 is the upper half of the station and entry 1 at byte 38 the lower half,
  // each converted from big-endian in the image to little-endian here.
  EXPECT_EQ(OutLe16(r.out, 27), Be16(&image[io::kBase + io::kUpperFirst]));
  EXPECT_EQ(OutLe16(r.out, 29), Be16(&image[io::kBase + io::kUpperLast]));
  EXPECT_EQ(OutLe16(r.out, 38), Be16(&image[io::kBase + io::kLowerFirst]));
  EXPECT_EQ(OutLe16(r.out, 40), Be16(&image[io::kBase + io::kLowerLast]));
  // Entry 2 starts at 27 + 22. Within an IoEntry, byte 4 is the type, with 4 marking a four-door
  // section, and byte 6 is the frame.
  EXPECT_EQ(r.out[27 + 11 * 2 + 4], 4) << "four-door sections";
  EXPECT_EQ(r.out[27 + 11 * 2 + 6], 2) << "of frame 2";

  const Tool::Result pea = tool.Run(TopMidBottom({{1, 1}, {2, 1}}, path));
  EXPECT_EQ(pea.Status(), 0u);
  // Offset 19 holds frame 1 column 1's first element. Offset 23 + 12 is the third 16-bit value of
  // the first 20-byte entry, which is that column's last element.
  EXPECT_EQ(OutLe16(pea.out, 19), Be16(&image[lay::fsa::Column(1, 1) + lay::fsa::kColFirst]));
  EXPECT_EQ(OutLe16(pea.out, 23 + 12), Be16(&image[lay::fsa::Column(1, 1) + lay::fsa::kColLast]));
}


// A backup fetched over the line formats, through the same session a socket
// client uses, into a report whose configuration is the simulated library's.
TEST(NvramLibrary, FetchedBackupFormatsIntoTheLibrarysReport) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  TovRegisterAllDebTasks();
  const std::string path = sim.Path("B1 NVRAMDump node ACC1.bin");
  const Tool::Result fetched =
      tool.Run(In(1031, Cat({{0x31, 9}, Le16(static_cast<uint16_t>(path.size() + 1)), Name(path)})));
  ASSERT_EQ(fetched.Status(), 0u);

  TovFormatRequest req;
  req.logType = 9;
  req.inputPath = path;
  req.outputPath = sim.Path("B1 NVRAMDump node ACC1.txt");
  const Tool::Result formatted = tool.Run(tovformat::BuildFormatRequest(req));
  ASSERT_EQ(formatted.Status(), 0u);
  ASSERT_GE(formatted.out.size(), 26u);
  EXPECT_EQ(OutLe32(formatted.out, 18), 1u) << "counted as a backup file";

  std::string serial, level;
  Bytes image;
  unsigned frames = 0;
  sim.Inspect([&](q470sim::Library& lib) {
    image = lib.Nvram(0x31);
    level = lib.FirmwareLevel();
    serial = lib.config().serial;
    frames = static_cast<unsigned>(lib.config().frames.size());
  });
  std::ifstream in(req.outputPath, std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(report.find(" Library Serial Number: " + serial + "\r\n"), std::string::npos);
  EXPECT_NE(report.find(" Code Level: " + level + "\r\n"), std::string::npos);
  EXPECT_NE(report.find(" Number of Frames: " + std::to_string(frames) + "\r\n"), std::string::npos);
  namespace io = lay::io;
  const unsigned lowerFirst = Be16(&image[io::kBase + io::kLowerFirst]);
  char line[80];
  std::snprintf(line, sizeof line, "  LowerEAStart:   %u  hex:0x0%x\r\n", lowerFirst, lowerFirst);
  EXPECT_NE(report.find(line), std::string::npos) << report.substr(0, 2000);
}

class NvramWire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
  Scratch files_;
};

TEST_F(NvramWire, RestoreVerdictsAndRefusedEsSections) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  const std::string path = files_.Path("small.bin");
  const Bytes file(300, 0x77);
  WriteFile(path, file);
  // The 300-byte file is expected as a chunk of 252 bytes and one of 48, then A1 00 to end the
  // transfer.
  const Script sendFile =
      Join({Command(Cat({{0x41, 0x02, 0x00}, Bytes(252, 0x77)})),
            Command(Cat({{0x41, 0x02, 0x00}, Bytes(48, 0x77)})), Command({0xA1, 0x00})});
  const std::string es = files_.Path("es.bin");
  const std::string esText = "x|" + es;
  const Bytes esInput =
      In(1167, Cat({{0x31}, Le16(static_cast<uint16_t>(esText.size() + 1)), Name(esText)}));
  // Builds the request the tool must send for ES section n of node 0x31 (command 0x267, with n as
  // the last body byte), answered with the given second argument.
  auto section = [](uint8_t n, uint8_t prim) {
    return Request(Msg{.node = 0x31, .task = 0x06, .src = 4, .command = 0x267,
                       .body = {0, 0, 0, 0, 0, 0, 0, 0, 1, n}},
                   prim);
  };
  // Verdicts come from node 0xFD. Only command 0x002 with an empty body counts as restored. A
  // verdict of type 0x003, a body of {4}, or a refused chunk each makes the tool send FF 0F before
  // reporting its status.
  const std::vector<Row> rows = {
      {"verdict 0: restored", UserFieldRecord(1127, 0, "", path),
       Join({sendFile, Reply({Msg{.srcNode = 0xFD, .command = 0x002}})}), 0, 16},
      // A restore that fails is aborted, so that the library keeps nothing of it.
      {"verdict of another message type", UserFieldRecord(1127, 0, "", path),
       Join({sendFile, Reply({Msg{.srcNode = 0xFD, .command = 0x003}}), {Expect({0xFF, 0x0F})}}),
       0x20420012},
      {"verdict with a bad status", UserFieldRecord(1127, 0, "", path),
       Join({sendFile, Reply({Msg{.srcNode = 0xFD, .command = 0x002, .body = {4}}}),
             {Expect({0xFF, 0x0F})}}),
       0x20420026},
      {"a refused chunk stops the restore", UserFieldRecord(1127, 0, "", path),
       Join({Command(Cat({{0x41, 0x02, 0x00}, Bytes(252, 0x77)}), 0x0A), {Expect({0xFF, 0x0F})}}),
       0x20420010},
      {"a Single of 253 bytes is refused", In(1128, Cat({{253}, Bytes(253, 1)})), {}, 0x20420011},
      {"refused ES sections are passed over, the first that comes is kept", esInput,
       Join({section(0, 0x0A), section(1, 0x0F), section(2, 0x00), Data({5, 6, 7}),
             {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}),
       0, 24, {{14, {3, 0, 0, 0, 2, 0}}}},
      {"an ES text without a bar", In(1167, Cat({{0x31}, Le16(4), Name("abc")})), {}, 0x20420011},
      {"an ES text ending with its bar", In(1167, Cat({{0x31}, Le16(5), Name("abc|")})), {},
       0x20420011},
  };
  // All rows share one tool and one peer in order, so each row's script must leave the line clean
  // for the next.
  for (const Row& row : rows) CheckRow(tool, peer, row);
  // The ES file holds only section 2's data; the two rows after it fail before writing.
  EXPECT_EQ(ReadFile(es), (Bytes{5, 6, 7}));
}

// ---------------------------------------------------------------------------
// Element information from images

class NvramImages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = files_.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  plat::Pty line_;
  Scratch files_;
};

TEST_F(NvramImages, TopMiddleAndBottomOfChosenColumns) {
  Tool tool(line_);
  // Frames 1 and 3 are LTO and frame 2 is VEX; their types become the media byte of each entry.
  const Bytes image = ImageBuilder()
                          .Frames(3)
                          .Frame(1, 1, lay::kMediaLto)
                          .Frame(2, 1, lay::kMediaVex)
                          .Frame(3, 1, lay::kMediaLto)
                          .Column(1, 1, 0x0100, 0x0109, 1)
                          .Column(1, 2, 0x0110, 0x0130, 1)
                          .Segment(1, 2, 0, 0x0110, 1)
                          .Segment(1, 2, 1, 0x0105, 1)
                          .Segment(1, 2, 2, 0x0001, 0)  // not present: not counted
                          .Column(2, 1, 0x0500, 0x0509, 1)
                          .Column(2, 18, 0x0550, 0x0560, 0xFF)  // no segment present
                          .Column(3, 1, 0x0900, 0x0909, 1)
                          .bytes();
  q470::BackupFields fields;
  const std::string raw = Put("raw.bin", image);
  const std::string backup = Put("backup.bin", q470::BuildBackupFile(image, fields));
  // Pairs in any order; a frame above the count and a column above 18 give
  // nothing, a pair asked twice one entry.
  const std::vector<std::pair<uint8_t, uint8_t>> pairs = {{2, 18}, {1, 2}, {4, 1}, {1, 19}, {1, 2}};
  // Entry for (frame 1, column 2), column byte first. The 32-bit value is 1 for its two present
  // segments. Then 0x0105, the lowest present segment start, 0x011A, the floor of (0x0105 +
  // 0x0130) / 2, the column's last 0x0130, and frame 1 column 1's first 0x0100.
  const Bytes entry0 = Cat({{2, 1, 0, 0}, Le32(1), Le16(0x0105), Le16(0x011A), Le16(0x0130),
                            Le16(0x0100), {lay::kMediaLto, 0, 0, 0}});
  // Column (2, 18) has no present segment, so the 32-bit value is all ones and the three element
  // fields all fall back to the column's last 0x0560.
  const Bytes entry1 = Cat({{18, 2, 0, 0}, Le32(0xFFFFFFFF), Le16(0x0560), Le16(0x0560),
                            Le16(0x0560), Le16(0x0500), {lay::kMediaVex, 0, 0, 0}});
  // The raw image and the backup file that wraps it must give identical results.
  for (const std::string& path : {raw, backup}) {
    SCOPED_TRACE(path);
    const Tool::Result r = tool.Run(TopMidBottom(pairs, path));
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    // 40 bytes are reserved per asked pair although entries take 20. Offset 18 echoes all five
    // asked pairs, and entries come out ordered by frame, then column, with zeros after the two
    // kept.
    ASSERT_EQ(r.out.size(), 23u + 40 * pairs.size());
    EXPECT_EQ(r.out[18], pairs.size());
    EXPECT_EQ(OutLe16(r.out, 19), 0x0100);
    EXPECT_EQ(OutLe16(r.out, 21), 0x0500);
    EXPECT_EQ(Bytes(r.out.begin() + 23, r.out.begin() + 43), entry0);
    EXPECT_EQ(Bytes(r.out.begin() + 43, r.out.begin() + 63), entry1);
    EXPECT_TRUE(std::all_of(r.out.begin() + 63, r.out.end(), [](uint8_t b) { return b == 0; }));
  }

  struct Failure {
    const char* name;
    Bytes input;
    uint32_t status;
  };
  // The short file is one byte under 0x20000 and is refused as a raw image.
  const Failure failures[] = {
      {"no pairs", TopMidBottom({}, raw), 0x20420011},
      {"no file name", TopMidBottom({{1, 1}}, ""), 0x20420011},
      {"raw image of 0x1FFFF bytes", TopMidBottom({{1, 1}}, Put("short.bin", Bytes(0x1FFFF, 0))),
       0x20420022},
      {"missing file", TopMidBottom({{1, 1}}, files_.Path("none.bin")), 0x20420020},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(tool.Run(f.input).Status(), f.status);
  }
}

TEST_F(NvramImages, IoStationsOfTheLibrary) {
  Tool tool(line_);
  // Column 1 has no first element and column 2 is not installed, so column 3's 0x0130 becomes u in
  // every entry; t is frame 2 column 1's first, 0x0500.
  const ImageBuilder base = ImageBuilder()
                                .Frames(4)
                                .Frame(1, 1, lay::kMediaLto)
                                .Frame(2, 1, lay::kMediaVex)
                                .Frame(3, 0, lay::kMediaLto)  // not installed
                                .Frame(4, 1, lay::kMediaLto)
                                .Column(1, 1, 0x0000, 0x0009, 1)  // no first element yet
                                .Column(1, 2, 0x0120, 0x0129, 0)  // not installed
                                .Column(1, 3, 0x0130, 0x0139, 1)
                                .Column(2, 1, 0x0500, 0x0509, 1)
                                .FourDoor(1, 0x0F00);  // frame 1's record is not used
  // The small station type fills only its upper half, giving one entry; the large type gives two,
  // plus four per four-door frame.
  const Bytes small = ImageBuilder(base)
                          .Station(1, lay::kMediaLto, 0x0010, 0x001F, 0, 0, 0)
                          .bytes();
  const Bytes large = ImageBuilder(base)
                          .Station(2, lay::kMediaLto, 0x0010, 0x001F, lay::kMediaVex, 0x0020,
                                   0x002F)
                          .FourDoor(2, 0x0200)
                          .FourDoor(4, 0x0400)
                          .bytes();
  struct Case {
    const char* name;
    std::string path;
    std::vector<Bytes> entries;
  };
  const uint16_t u = 0x0130, t = 0x0500;
  std::vector<Bytes> largeEntries = {IoEntry(0x0010, 0x001F, 2, lay::kMediaLto, 1, u, t),
                                     IoEntry(0x0020, 0x002F, 2, lay::kMediaVex, 1, u, t)};
  // Frames 2 and 4 add four sections each (type 4, media 1). Frame 3 is not installed and frame
  // 1's record is ignored, so there are 10 entries in all.
  for (uint8_t frame : {2, 4}) {
    for (uint16_t s = 0; s < 4; ++s) {
      const uint16_t first = static_cast<uint16_t>(frame * 0x100 + 10 * s);
      largeEntries.push_back(IoEntry(first, static_cast<uint16_t>(first + 9), 4, 1, frame, u, t));
    }
  }
  const Case cases[] = {
      {"station type 1, no four-door frame", Put("small.bin", small),
       {IoEntry(0x0010, 0x001F, 1, lay::kMediaLto, 1, u, t)}},
      {"station type 2 and two four-door frames", Put("large.bin", large), largeEntries},
      {"the same from a backup file",
       Put("large backup.bin", q470::BuildBackupFile(large, q470::BackupFields{})), largeEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tool::Result r = tool.Run(IoConfiguration(c.path));
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    EXPECT_EQ(OutLe32(r.out, 14), 0u);
    ASSERT_EQ(r.out.size(), 27 + 11 * c.entries.size());
    EXPECT_EQ(r.out[18], c.entries.size());
    // Frames 1 and 4 count as LTO; frame 3 is LTO but not installed.
    EXPECT_EQ(OutLe32(r.out, 19), 2u) << "LTO frames installed";
    EXPECT_EQ(OutLe32(r.out, 23), 1u) << "VEX frames installed";
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(Bytes(r.out.begin() + 27 + 11 * i, r.out.begin() + 38 + 11 * i), c.entries[i])
          << "entry " << i;
    }
  }

  struct Failure {
    const char* name;
    Bytes input;
    uint32_t status;
  };
  q470::BackupFields busyFields;
  // A backup built with validForBackup 0 is refused with its own status, distinct from that of the
  // bad header checks.
  busyFields.validForBackup = 0;
  const Bytes busy = q470::BuildBackupFile(large, busyFields);
  const Failure failures[] = {
      {"no file name", IoConfiguration(""), 0x20420011},
      {"raw image of 0x1FFFF bytes", IoConfiguration(Put("short.bin", Bytes(0x1FFFF, 0))),
       0x20420022},
      {"backup file not valid for backup", IoConfiguration(Put("busy.bin", busy)), 0x20420042},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const Tool::Result r = tool.Run(f.input);
    // On failure the status is also written at offset 14, and the output is 38 bytes, the leading
    // 27 plus one entry's 11.
    EXPECT_EQ(OutLe32(r.out, 14), f.status) << "the result where callers read it";
    EXPECT_EQ(r.Status(), f.status);
    EXPECT_EQ(r.out.size(), 38u);
  }
}

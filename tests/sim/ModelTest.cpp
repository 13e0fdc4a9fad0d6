// The model library's rules, driven through the command DATA the tool sends.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "SimTestUtil.h"
#include "formats/NvramBackup.h"
#include "sim/Backup.h"
#include "sim/Logs.h"
#include "sim/Model.h"
#include "sim/Scenario.h"

namespace {

using q470sim::Be16;
using q470sim::Be32;
using q470sim::Bytes;
using q470sim::Library;
using q470sim::Message;
using q470sim::Reply;
using simtest::MessageCommand;
using simtest::Messages;
using simtest::Primitive;

// Parses the scenario text with LoadScenario and builds a library from the resulting config and
// faults. A failed load is only recorded as a test failure carrying the loader's message, so the
// library is still built from whatever cfg and faults hold. When faults_out is given, the parsed
// faults are copied there so a test can inspect them.
std::unique_ptr<Library> MakeLibrary(const std::string& patch = "", q470sim::Faults* faults_out = nullptr) {
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  EXPECT_TRUE(q470sim::LoadScenario(patch, &cfg, &faults, &err)) << err;
  if (faults_out) *faults_out = faults;
  return std::make_unique<Library>(cfg, faults);
}

/// Runs a message command and returns its reply messages (expects 0x00).
std::vector<Message> Ask(Library& lib, const Bytes& cmd) {
  // A non-zero primitive is reported with EXPECT rather than ASSERT, so the caller still gets the
  // decoded messages and carries on.
  const Reply r = lib.OnCommand(cmd);
  EXPECT_EQ(Primitive(r), 0x00);
  return Messages(r);
}

// Stream replies carry their payload in r.data. Packet replies must have exactly one packet, and
// its first two bytes are dropped as the status prefix (A0 00 in the split-read test below). An
// empty packet list yields empty Bytes rather than indexing past the end.
Bytes Data(const Reply& r) {
  EXPECT_EQ(Primitive(r), 0x00);
  if (r.stream) return r.data;
  EXPECT_EQ(r.packets.size(), 1u);
  return r.packets.empty() ? Bytes{} : Bytes(r.packets[0].begin() + 2, r.packets[0].end());
}

// Reads the whole file in binary mode. A missing file gives an empty string, so the comparison
// below fails instead of crashing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// --- scenarios -----------------------------------------------------------------------

TEST(Scenario, BuiltInDefaultIsTheShippedFileAndEveryExampleLoads) {
  const std::string dir = std::string(PELIX_SOURCE_DIR) + "/sim/scenarios";
  // The compiled-in default text must equal the shipped default.json byte for byte, so editing one
  // without the other breaks this test.
  EXPECT_EQ(q470sim::DefaultScenarioText(), ReadFile(dir + "/default.json"));
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Skips every entry not ending in ".json", including "." and "..".
    if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
    SCOPED_TRACE(name);
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    EXPECT_TRUE(q470sim::LoadScenarioFile(dir + "/" + name, &cfg, &faults, &err)) << err;
    // Constructing the library from each example is itself part of the check; an example must also
    // leave at least one active node.
    Library lib(cfg, faults);  // builds
    EXPECT_FALSE(lib.ActiveNodes().empty());
  }
  // Closes the directory only after the loop; an ASSERT failing inside the loop would return
  // before this line.
  closedir(d);
}

// Each case pairs malformed scenario JSON with a substring the error text must contain. This is a
// misspelled or bad key, a duplicate position, a wrong top-level type, or the word "parse" for
// truncated input.
TEST(Scenario, BadInputIsRefusedWithItsKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  const Case cases[] = {
      {R"({"libary": {}})", "libary"},
      {R"({"library": {"firmware_level": "A12"}})", "firmware_level"},
      {R"({"library": {"port_node": "0x99"}})", "port_node"},
      {R"({"frames": []})", "frames"},
      {R"({"frames": [{"model": "KB1", "drives": [{"position": 13}]}]})", "position"},
      {R"({"frames": [{"model": "KB1", "drives": [{"position": 1}, {"position": 1}]}]})", "position 1 twice"},
      {R"({"call_home": {"primary_ip": "300.1.1.1"}})", "primary_ip"},
      {R"({"faults": {"refuse": [{"match": "msg 0x1E2", "primitive": 1}]}})", "primitive"},
      {R"({"faults": {"no_answer": ["zz"]}})", "no_answer"},
      {R"({"timing": {"stream_chunk": 254}})", "stream_chunk"},
      {R"([1, 2])", "object"},
      {R"({"seed": )", "parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    // Every case starts from fresh cfg and faults, so a partial load from one case cannot leak
    // into the next.
    EXPECT_FALSE(q470sim::LoadScenario(c.json, &cfg, &faults, &err));
    EXPECT_NE(err.find(c.key), std::string::npos) << err;
  }
}

// --- identification ---------------------------------------------------------------

TEST(Model, IdentificationAgreesWithTheConfiguration) {
  auto lib = MakeLibrary();
  // Identification command 0x54 returns a list of node addresses in ascending order. The level
  // query 0x52 below returns the configured firmware level as four ASCII characters.
  EXPECT_EQ(Data(lib->OnCommand({0x54, 0x01, 0x01})), (Bytes{0x11, 0x21, 0x22, 0x31, 0x41, 0x42, 0x43}));
  const Bytes level = Data(lib->OnCommand({0x52, 0x01, 0x00}));
  EXPECT_EQ(std::string(level.begin(), level.end()), "A120");

  // Asking for the configuration summary yields two messages. Continuation 1 marks the first and 4
  // the last, the same pattern the split customer name uses below.
  const auto m = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x0D2, {0x01, 0xFF, 0x01}));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].cont, 1);
  EXPECT_EQ(m[1].cont, 4);
  // Counts storage and I/O elements from the model itself, so the reply is checked against the
  // library's own element map rather than fixed numbers.
  size_t stes = 0, iees = 0;
  for (const auto& [ea, e] : lib->Elements()) {
    stes += e.kind == q470sim::Element::kStorage;
    iees += e.kind == q470sim::Element::kIo;
  }
  // Body fields are big-endian 16-bit values at even offsets. The drive-record count of 5 exceeds
  // the 4 installed drives by the ghost drive.
  EXPECT_EQ(Be16(&m[0].body[0]), 3);      // frames
  EXPECT_EQ(Be16(&m[0].body[2]), 5);      // drive records, the ghost included
  EXPECT_EQ(Be16(&m[0].body[4]), stes);
  EXPECT_EQ(Be16(&m[0].body[6]), iees);
  EXPECT_EQ(Be16(&m[0].body[12]), 4);     // installed drives
  EXPECT_EQ(m[1].body[2], 0);             // service bays

  const auto vpd = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x3A1, {2}));
  ASSERT_EQ(vpd.size(), 1u);
  // Text(offset, length) extracts fixed-width ASCII fields from the VPD body.
  EXPECT_EQ(vpd[0].Text(1, 4), "Q470");
  EXPECT_EQ(vpd[0].Text(5, 3), "RA1");
  EXPECT_EQ(vpd[0].Text(8, 7), "7854322");

  // The node answering a version query is the node asked.
  const auto ver = Ask(*lib, MessageCommand(0x42, 0x05, 0, 0x1E2));
  // The version reply's source node must echo the destination of the query, 0x42 here, rather than
  // a fixed card.
  EXPECT_EQ(ver[0].src_node, 0x42);
  // Devices per position: a drive at 1, nothing at 5.
  const auto d1 = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x0ED, {1, 1, 0, 1}));
  EXPECT_EQ(d1[0].body[3], 1);
  EXPECT_EQ(d1[0].body[6], 1);
  EXPECT_EQ(Be16(&d1[0].body[10]), 5);
  const auto d5 = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x0ED, {1, 5, 0, 1}));
  EXPECT_EQ(d5[0].body[6], 0);
  // Every active card answers the node services the application asks of all of them.
  for (uint8_t node : lib->ActiveNodes()) {
    SCOPED_TRACE(int(node));
    const auto pass = Ask(*lib, MessageCommand(node, 0x05, 4, 0x1F6));
    ASSERT_EQ(pass.size(), 1u);
    EXPECT_GE(pass[0].body[7], 1);
    // Each node's reply is addressed to 0x41.
    EXPECT_EQ(pass[0].dest_node, 0x41);  // the frame card the port hangs on
    EXPECT_EQ(Ask(*lib, MessageCommand(node, 0x05, 0, 0x1E2)).size(), 1u);
  }
  // The shuttle car behind manager 0x22 answers the connection check.
  const auto car = Ask(*lib, MessageCommand(0x22, 0x67, 0xB6, 0x7A2));
  ASSERT_EQ(car.size(), 1u);
  // The reply to connection check 0x7A2 comes back as command 0x7A0, with bit 7 of body byte 2
  // set.
  EXPECT_EQ(car[0].command, 0x7A0);
  EXPECT_TRUE(car[0].body[2] & 0x80);
  // A message to a node that is not on the bus is forwarded and never answered.
  const Reply none = lib->OnCommand(MessageCommand(0x45, 0x05, 0, 0x1E2));
  EXPECT_EQ(Primitive(none), 0x00);
  EXPECT_TRUE(none.packets.empty());
  // The library-level addresses offer the node services of their card.
  EXPECT_EQ(Ask(*lib, MessageCommand(0xFD, 0x05, 4, 0x1F6)).size(), 1u);
}

// --- settings and call-home values written are read back ----------------------------

TEST(Model, OneByteSettingsWrittenAreReadBack) {
  // get, set and reply are three separate command codes. Some settings are written with one code
  // and read with another, and the reply code may differ from the get code: 0x576 is answered as
  // 0x578.
  struct Case {
    uint16_t get, set, reply;
    std::vector<uint8_t> get_body, set_body;
    int out;  // Body byte of the get reply holding the value
  };
  const Case cases[] = {
      {0x576, 0x577, 0x578, {}, {5}, 0},
      {0x75D, 0x75E, 0x75D, {}, {0}, 0},
      {0x69E, 0x69F, 0x69E, {}, {1}, 0},
      {0x651, 0x650, 0x755, {}, {1}, 0},
      {0x665, 0x664, 0x665, {}, {1}, 0},
      {0x667, 0x666, 0x667, {}, {1}, 0},
      {0x5CA, 0x5C9, 0x5CA, {}, {1}, 0},
      {0x662, 0x662, 0x662, {1}, {2, 1}, 1},
      {0x663, 0x663, 0x663, {1}, {2, 0}, 1},
      {0x660, 0x65A, 0x660, {}, {0}, 0},
  };
  // One library serves all cases, so each value written persists while the later cases run.
  auto lib = MakeLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.get);
    // The value expected back is always the last byte of the set body. `out` picks which byte of
    // the get reply holds it.
    const uint8_t want = c.set_body.back();
    // The reply to the set command is not checked. Only the read-back proves the write.
    lib->OnCommand(MessageCommand(0xFD, 0x44, 4, c.set, c.set_body));
    const auto m = Ask(*lib, MessageCommand(0xFD, 0x44, 4, c.get, c.get_body));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].command, c.reply);
    EXPECT_EQ(m[0].body[c.out], want);
  }
}

TEST(Model, CallHomeTextsSplitOverMessagesAreJoined) {
  auto lib = MakeLibrary();
  // A 33-byte customer name in two messages (Continuation 1 then 4).
  const std::string name = "A Customer With A Rather Long Nam";
  std::vector<uint8_t> p1(name.begin(), name.begin() + 20), p2(name.begin() + 20, name.end());
  p2.push_back(0);
  EXPECT_EQ(Primitive(lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x4B3, p1, 1, 0, 20))), 0);
  EXPECT_EQ(Primitive(lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x4B3, p2, 4, 0, 14))), 0);
  const auto m = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x543));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].cont, 1);
  EXPECT_EQ(m[1].cont, 4);
  // Each part is taken with length_code as its text length. The joined result equals the
  // 33-character name without the zero, so the reply drops the terminator.
  std::string joined = m[0].Text(0, m[0].length_code) + m[1].Text(0, m[1].length_code);
  EXPECT_EQ(joined, name);

  // Flags: Body 1 = call home + 2 x call in; WTI and heartbeat on their own.
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x4AA, {0, 2}));
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x568, {1}));
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x5A7, {0}));
  // Three separate writes (0x4AA, 0x568, 0x5A7) combine into one flag byte read through 0x548. Its
  // expected value is 0x02 | 0x04 | 0x10 = 0x16.
  EXPECT_EQ(Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x548))[0].body[3], 0x02 | 0x04 | 0x10);
  // Addresses: Body 0 picks primary or secondary.
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x4A6, {1, 198, 51, 100, 7}));
  const auto ip = Ask(*lib, MessageCommand(0xFD, 0x44, 4, 0x544, {1}));
  EXPECT_EQ(Be32(&ip[0].body[0]), 0xC6336407u);
  // Heartbeat interval through 0xED, threshold big-endian.
  lib->OnCommand(MessageCommand(0xED, 0x44, 4, 0x5A6, {0, 0, 0x0E, 0x10}));
  EXPECT_EQ(Be32(&Ask(*lib, MessageCommand(0xED, 0x44, 4, 0x5A5))[0].body[0]), 3600u);
}

// --- code loads -----------------------------------------------------------------------

Bytes CodeImage(const char* version, bool signed_image) {
  // Builds an image of two parts, each a 28-byte header followed by its payload. The header holds
  // a four-character version at offset 4 and a big-endian length at 8 that counts header plus
  // payload, e.g. 28 + 300 = 328. It also holds a little-endian marker at 12. `version` must point
  // at least four bytes.
  Bytes img;
  auto header = [&](const char* v, uint32_t len, uint32_t marker) {
    Bytes h(28, 0);
    std::copy(v, v + 4, h.begin() + 4);
    q470sim::PutBe32(&h[8], len);
    for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<uint8_t>(marker >> (8 * i));  // little-endian
    img.insert(img.end(), h.begin(), h.end());
  };
  header("BOOT", 28 + 300, 0x11111111);
  img.insert(img.end(), 300, 0x5A);
  // Only the second header's marker depends on signed_image. The first is always 0x11111111.
  header(version, 28 + 200, signed_image ? 0xF549CDA8u : 0x22222222u);
  img.insert(img.end(), 200, 0xA5);
  return img;
}

// Sends the image in chunks of 252 bytes through command 0x25. The 528-byte image goes as 252, 252
// and 24. An ASSERT failing here only returns from this helper, not from the test.
void SendImage(Library& lib, const Bytes& img) {
  for (size_t off = 0; off < img.size(); off += 252) {
    const size_t n = std::min<size_t>(252, img.size() - off);
    ASSERT_EQ(Primitive(lib.OnCommand(simtest::Join({0x25, 0x00, 0xFF}, img.data() + off, n))), 0x00);
  }
}

TEST(Model, LibraryCodeLevelChangesOnlyWithTheProgramCommand) {
  auto lib = MakeLibrary();
  SendImage(*lib, CodeImage("A200", true));
  // Ending the transfer with 0xA1 succeeds but must not change the level. Only the program command
  // 0x30 that follows installs A200 on every active node.
  EXPECT_EQ(Primitive(lib->OnCommand({0xA1, 0x00})), 0x00);
  EXPECT_EQ(lib->FirmwareLevel(), "A120");
  EXPECT_EQ(Primitive(lib->OnCommand({0x30, 0x01, 0xFF})), 0x00);
  for (uint8_t node : lib->ActiveNodes()) EXPECT_EQ(lib->Node(node)->version, "A200") << int(node);
  // Programming again with nothing received is refused.
  EXPECT_EQ(Primitive(lib->OnCommand({0x30, 0x01, 0xFF})), 0x0A);
  // An image without a signature header is refused at its end.
  SendImage(*lib, CodeImage("A300", false));
  // The unsigned image is accepted chunk by chunk and refused with 0x0A only at the end command.
  // The installed level stays A200.
  EXPECT_EQ(Primitive(lib->OnCommand({0xA1, 0x00})), 0x0A);
  EXPECT_EQ(lib->FirmwareLevel(), "A200");
}

TEST(Model, DriveCodeLoadChangesTheDriveLevel) {
  auto lib = MakeLibrary();
  // Drive (1, 2) must exist in the default scenario, or the dereference fails.
  const std::string before = lib->FindDrive(1, 2)->code;
  const Bytes image(251, 0x33);
  const Bytes cmd = simtest::Join({0x71, 0x00, 0x01, 0x62}, image.data(), image.size());  // frame 1, type 6, drive 2
  EXPECT_EQ(Primitive(lib->OnCommand(cmd)), 0x00);
  EXPECT_EQ(Primitive(lib->OnCommand({0xA1, 0x00})), 0x00);
  // Only a change is required, not a particular new code. Drive (1, 1) keeps E5A2.
  EXPECT_NE(lib->FindDrive(1, 2)->code, before);
  EXPECT_EQ(lib->FindDrive(1, 1)->code, "E5A2");  // the other drives keep theirs
}

// --- memory -----------------------------------------------------------------------------

Bytes ReadMem(Library& lib, uint8_t node, uint32_t addr, uint8_t len) {
  // Memory read: sub-command 0x01, node, 32-bit big-endian address in bytes 3–6, length in byte 7.
  // Address 0x18000000 maps to offset 0 of the NVRAM image, which is why 0x1800008D matches image
  // byte 0x8D elsewhere.
  Bytes cmd{0x40, 0x01, node, 0, 0, 0, 0, len};
  q470sim::PutBe32(&cmd[3], addr);
  return Data(lib.OnCommand(cmd));
}

Reply WriteMem(Library& lib, uint8_t node, uint32_t addr, const Bytes& data) {
  // Memory write, sub-command 0x03: the length byte is taken from data.size() and truncated to 8
  // bits, then the data follows.
  Bytes cmd = simtest::Join({0x40, 0x03, node, 0, 0, 0, 0, static_cast<uint8_t>(data.size())}, data.data(), data.size());
  q470sim::PutBe32(&cmd[3], addr);
  return lib.OnCommand(cmd);
}

TEST(Model, MemoryWritesChangeTheImageOfTheCardsReached) {
  auto lib = MakeLibrary();
  const Bytes wwnn{0x50, 0x05, 0x07, 0x63, 0x00, 0xCD, 0xEF, 0x00};
  // The world-wide node name: the accessor group, then every other card.
  ASSERT_EQ(Primitive(WriteMem(*lib, 0xED, 0x1800008D, wwnn)), 0x00);
  EXPECT_EQ(ReadMem(*lib, 0x31, 0x1800008D, 8), wwnn);
  EXPECT_NE(ReadMem(*lib, 0x21, 0x1800008D, 8), wwnn);
  ASSERT_EQ(Primitive(WriteMem(*lib, 0xEC, 0x1800008D, wwnn)), 0x00);
  for (uint8_t node : lib->ActiveNodes()) EXPECT_EQ(ReadMem(*lib, node, 0x1800008D, 8), wwnn) << int(node);

  // One card's write leaves the others' NVRAM alone.
  auto lib2 = MakeLibrary();
  // A write to a single card, 0x31, changes only that card. 0x21 still reads its built value 1 1
  // at the same address.
  ASSERT_EQ(Primitive(WriteMem(*lib2, 0x31, 0x1800F71A, {3, 3})), 0x00);
  EXPECT_EQ(ReadMem(*lib2, 0x31, 0x1800F71A, 2), (Bytes{3, 3}));
  EXPECT_EQ(ReadMem(*lib2, 0x21, 0x1800F71A, 2), (Bytes{1, 1}));
  // Node 0 is accepted as an address and returns the one byte asked for.
  EXPECT_EQ(ReadMem(*lib2, 0x00, 0x18000000, 1).size(), 1u);  // node 0: the card at the port

  struct Bad {
    const char* name;
    Bytes cmd;
  };
  // Refusals: a 254-byte read, a 2-byte read starting at the last byte 0x180FFFFF, node 0x47, and
  // a write announcing 4 bytes while carrying 2. Each must get primitive 0x0A.
  const Bad bad[] = {
      {"read of 254 bytes", {0x40, 0x01, 0x31, 0x18, 0x00, 0x00, 0x00, 254}},
      {"read past the NVRAM", {0x40, 0x01, 0x31, 0x18, 0x0F, 0xFF, 0xFF, 2}},
      {"unknown node", {0x40, 0x01, 0x47, 0x18, 0x00, 0x00, 0x00, 1}},
      {"write length that disagrees", {0x40, 0x03, 0x31, 0x18, 0x00, 0x00, 0x00, 4, 1, 2}},
  };
  for (const Bad& b : bad) EXPECT_EQ(Primitive(lib2->OnCommand(b.cmd)), 0x0A) << b.name;
}

TEST(Model, LongMemoryReadsMayComeInTwoPackets) {
  // The quirk the tool copes with: a short data packet completed by a raw one.
  auto lib = MakeLibrary(R"({"timing": {"memory_read_split": 100}})");
  const Reply r = lib->OnCommand({0x40, 0x01, 0x31, 0x18, 0x00, 0x00, 0x00, 200});
  ASSERT_EQ(r.packets.size(), 2u);
  EXPECT_EQ(r.packets[0].size(), 2u + 100);
  EXPECT_EQ(r.packets[0][0], 0xA0);
  EXPECT_EQ(r.packets[1].size(), 100u);  // no A0 00 prefix
  Bytes joined(r.packets[0].begin() + 2, r.packets[0].end());
  joined.insert(joined.end(), r.packets[1].begin(), r.packets[1].end());
  // The read started at 0x18000000, so the joined 200 bytes must equal the first 200 bytes of the
  // built NVRAM.
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), lib->BuiltNvram().begin()));
  // A read of exactly the split size still arrives in one packet.
  EXPECT_EQ(lib->OnCommand({0x40, 0x01, 0x31, 0x18, 0x00, 0x00, 0x00, 100}).packets.size(), 1u);
}

TEST(Model, NvramImageAgreesWithTheConfiguration) {
  auto lib = MakeLibrary();
  const Bytes& img = lib->BuiltNvram();
  // The image must reach at least 0x20000 bytes for the fixed offsets below, the highest being
  // near 0x1B000, to lie inside it.
  ASSERT_GE(img.size(), 0x20000u);
  EXPECT_EQ(img[0xF700], 3);  // frames
  const auto& cols = lib->ColumnFirst();
  for (int k = 1; k <= 3; ++k) {
    // Frame k's record starts at 0x2000 + 517·k. It has 18 column entries of 27 bytes from offset
    // 31. Frame 2, column 3 (c = 2) is therefore at 0x2000 + 1034 + 31 + 54.
    const uint8_t* f = &img[0x2000 + 517 * k];
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 1);  // LTO frames
    const auto& frame = lib->config().frames[k - 1];
    for (int c = 0; c < 18; ++c) {
      const uint8_t* col = f + 31 + 27 * c;
      // Entries past the frame's configured column count must have byte 5 zero.
      if (c >= frame.columns) {
        EXPECT_EQ(col[5], 0);
        continue;
      }
      // Each entry holds the first and last element addresses of a column, both big-endian. Their
      // span must equal the row count, and the first must match ColumnFirst.
      const uint16_t first = Be16(col), last = Be16(col + 2);
      EXPECT_EQ(first, cols[k - 1][c]);
      EXPECT_EQ(last - first + 1, frame.rows);
      const auto& e = lib->Elements().at(first);
      EXPECT_EQ(e.frame, k);
      EXPECT_EQ(e.column, c + 1);
      EXPECT_EQ(lib->Elements().at(last).row, frame.rows);
    }
    // Calibration: the two values of a frame's block lie the configured distance apart.
    const uint8_t* block = &img[0x5500 + 1216 * k];
    // Frame k's calibration block is at 0x5500 + 1216·k. The big-endian values at +196 and +68
    // must differ by exactly 1270.
    EXPECT_EQ(Be32(block + 196) - Be32(block + 68), 1270u);
  }
  // The large I/O station: upper and lower parts, their element ranges real I/O slots.
  EXPECT_EQ(img[0xF500], 2);
  // Four big-endian element addresses in the I/O station record must each name an element of kind
  // kIo.
  for (uint32_t off : {0xF502u, 0xF504u, 0xF507u, 0xF509u})
    EXPECT_EQ(lib->Elements().at(Be16(&img[off])).kind, q470sim::Element::kIo);
  // Frame 2 has a four-door station; frame 3 has none.
  EXPECT_EQ(img[0x1B000 + 26 * 2], 1);
  EXPECT_EQ(img[0x1B000 + 26 * 3], 0);
  EXPECT_EQ(lib->Elements().at(Be16(&img[0x1B000 + 26 * 2 + 6 + 1])).frame, 2);
  // Gripper type and world-wide node name.
  EXPECT_EQ(img[0xF71A], 1);
  EXPECT_EQ(img[0x8D], 0x50);
}

// --- logs -----------------------------------------------------------------------------------

TEST(Model, LogsAreReadableAndCanBeCleared) {
  // Error-log type 1 is sized 3200 bytes for every node. The node override gives event-log type 2
  // on 0x31 1600 bytes.
  auto lib = MakeLibrary(R"({"logs": {"sizes": {"1": 3200}, "nodes": {"0x31": {"2": 1600}}}})");
  const Bytes err = Data(lib->OnCommand({0x80, 0x01, 0x31, 0x01}));
  ASSERT_EQ(err.size(), 3200u);
  // Error records are 32 bytes and start with a packed 32-bit timestamp: month in bits 22–25, day
  // 17–21, hour 12–16, minute 6–11. For example (3<<22)|(15<<17)|(9<<12)|(30<<6) reads as month 3,
  // day 15, 09:30.
  for (size_t i = 0; i < err.size(); i += 32) {
    const uint32_t t = Be32(&err[i]);
    const int month = (t >> 22) & 15, day = (t >> 17) & 31, hour = (t >> 12) & 31, min = (t >> 6) & 63;
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && min < 60) << i;
    if (err[i + 4] == 0xFF) continue;  // trailer
    EXPECT_NE(Be16(&err[i + 19]), 0);  // HEC/HECQ
  }
  const Bytes ev = Data(lib->OnCommand({0x80, 0x01, 0x31, 0x02}));
  ASSERT_EQ(ev.size(), 1600u);
  bool reporting = false;
  int can = 0;
  // Event records are 16 bytes with a non-zero first byte. `reporting` is left at the verdict of
  // the last 0A 24 record, true when its byte 2 names 0x31.
  for (size_t i = 0; i < ev.size(); i += 16) {
    EXPECT_NE(ev[i], 0);
    if (ev[i] == 0x0A && ev[i + 1] == 0x24) reporting = ev[i + 2] == 0x31;
    if (ev[i] == 0x04) ++can;
  }
  EXPECT_TRUE(reporting);
  EXPECT_GT(can, 0);
  // Log type 5 has a fixed size of 4688 bytes here.
  EXPECT_EQ(Data(lib->OnCommand({0x80, 0x01, 0x31, 0x05})).size(), 4688u);

  // Clearing: the error log empties, the event log keeps only its header.
  EXPECT_EQ(Primitive(lib->OnCommand(MessageCommand(0x31, 0x06, 0, 0x268, {1}))), 0x00);
  EXPECT_EQ(Primitive(lib->OnCommand(MessageCommand(0x31, 0x06, 0, 0x268, {2}))), 0x00);
  EXPECT_TRUE(Data(lib->OnCommand({0x80, 0x01, 0x31, 0x01})).empty());
  EXPECT_EQ(Data(lib->OnCommand({0x80, 0x01, 0x31, 0x02})).size(), 3u * 16);
  // Unknown types and nodes are refused.
  EXPECT_EQ(Primitive(lib->OnCommand({0x80, 0x01, 0x31, 0x07})), 0x0A);
  EXPECT_EQ(Primitive(lib->OnCommand({0x80, 0x01, 0x47, 0x02})), 0x0A);
}

TEST(Model, SplitEventLogAlternatesHalvesOnOlderLevels) {
  // At level 8420 each read of the event log returns one half, alternating. The two halves
  // together make DefaultLogSize(2), and the third read repeats the first.
  auto lib = MakeLibrary(R"({"library": {"firmware_level": "8420"}})");
  const Bytes a = Data(lib->OnCommand({0x80, 0x01, 0x31, 0x02}));
  const Bytes b = Data(lib->OnCommand({0x80, 0x01, 0x31, 0x02}));
  EXPECT_EQ(a.size() + b.size(), q470sim::DefaultLogSize(2));
  EXPECT_NE(a, b);
  EXPECT_EQ(Data(lib->OnCommand({0x80, 0x01, 0x31, 0x02})), a);
}

TEST(Model, EsDescriptorLayoutFollowsTheLevel) {
  struct Case {
    const char* level;
    uint8_t type;
    size_t size;
  };
  // The type 35 size on A120 works out to 9 + 1 + 21177·27 + 10 = 571799 bytes. On 9720 the same
  // type is a fixed 2560000.
  const Case cases[] = {{"A120", 21, 79334}, {"A120", 35, 9 + 1 + 21177 * 7 + 10 + 21177 * 20}, {"9720", 35, 2560000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    auto lib = MakeLibrary(std::string(R"({"library": {"firmware_level": ")") + c.level + "\"}}");
    const Bytes d = Data(lib->OnCommand({0x80, 0x01, 0x31, c.type}));
    EXPECT_EQ(d.size(), c.size);
  }
}

// --- robotics ----------------------------------------------------------------------------------

Bytes Move(uint16_t src, uint16_t dst) {
  // Move command 0x003 to node 0x31: the source element address goes big-endian in body bytes 5–6
  // and the destination in 7–8. The other body bytes are fixed.
  return MessageCommand(0x31, 0x4C, 4, 0x003,
                        {0, 0xA5, 0, 0, 0, static_cast<uint8_t>(src >> 8), static_cast<uint8_t>(src),
                         static_cast<uint8_t>(dst >> 8), static_cast<uint8_t>(dst), 0, 0, 0, 0x30});
}

TEST(Model, CartridgeMovesFollowTheElementsState) {
  auto lib = MakeLibrary();
  uint16_t full = 0, empty = 0;
  // Elements iterates in key order, so `full` and `empty` are the lowest-addressed occupied and
  // vacant storage slots of frame 1.
  for (const auto& [ea, e] : lib->Elements()) {
    if (e.kind != q470sim::Element::kStorage || e.frame != 1) continue;
    if (!full && !e.volser.empty()) full = ea;
    if (!empty && e.volser.empty()) empty = ea;
  }
  ASSERT_TRUE(full && empty);
  const std::string volser = lib->Elements().at(full).volser;
  struct Case {
    const char* name;
    Bytes cmd;
    std::array<uint8_t, 3> sense;
  };
  // The cases share one library and run in order. The good move empties `full`, which is why the
  // repeated move then reports an empty source. Each case's sense bytes are compared with body
  // bytes 0–2.
  const Case cases[] = {
      {"source empty", Move(empty, full), {0x05, 0x3B, 0x0E}},
      {"destination full", Move(full, full), {0x05, 0x3B, 0x0D}},
      {"no such element", Move(full, 0x0FFF), {0x05, 0x21, 0x01}},
      {"good move", Move(full, empty), {0, 0, 0}},
      {"source now empty", Move(full, empty), {0x05, 0x3B, 0x0E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = Ask(*lib, c.cmd);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].body[0], c.sense[0]);
    EXPECT_EQ(m[0].body[1], c.sense[1]);
    EXPECT_EQ(m[0].body[2], c.sense[2]);
  }
  EXPECT_EQ(lib->Elements().at(empty).volser, volser);

  // Setting the destination's column offline: the element reports the
  // exception and moves to it are refused.
  const auto& e = lib->Elements().at(empty);
  // Body {frame, column, 0, 1} takes the destination's column offline. The later call with last
  // byte 5 brings it back, as the successful move after it shows.
  EXPECT_EQ(Primitive(lib->OnCommand(MessageCommand(0x31, 0x44, 0, 0x64E, {e.frame, e.column, 0, 1}))), 0x00);
  const auto pea = Ask(*lib, MessageCommand(0x31, 0x46, 4, 0x1A6, {static_cast<uint8_t>(empty >> 8),
                                                                    static_cast<uint8_t>(empty)}));
  EXPECT_EQ(pea[0].body[2] & 0x0D, 0x05);  // installed, exception, not accessible
  // `empty` now holds the cartridge and `full` is vacant, so this move would otherwise succeed.
  // Its refusal comes from the offline column alone.
  EXPECT_NE(Ask(*lib, Move(empty, full))[0].body[0], 0);
  lib->OnCommand(MessageCommand(0x31, 0x44, 0, 0x64E, {e.frame, e.column, 0, 5}));
  EXPECT_EQ(Ask(*lib, Move(empty, full))[0].body[0], 0);
}

TEST(Model, ClearFrameDriveDataRemovesOnlyGhostDrives) {
  auto lib = MakeLibrary();
  // byte 7 = 12 f - 12 + q
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x5C2, {}, 0, static_cast<uint8_t>(12 * 2 - 12 + 4)));
  lib->OnCommand(MessageCommand(0xFD, 0x44, 4, 0x5C2, {}, 0, static_cast<uint8_t>(12 * 2 - 12 + 1)));
  EXPECT_EQ(lib->FindDrive(2, 4), nullptr);
  EXPECT_NE(lib->FindDrive(2, 1), nullptr);
}

// --- NVRAM restore -----------------------------------------------------------------------------

std::vector<Message> Restore(Library& lib, const Bytes& file) {
  // The backup file goes in 252-byte chunks through 0x41 0x02 0x00. The end command 0xA1 then
  // returns the verdict message.
  for (size_t off = 0; off < file.size(); off += 252) {
    const size_t n = std::min<size_t>(252, file.size() - off);
    EXPECT_EQ(Primitive(lib.OnCommand(simtest::Join({0x41, 0x02, 0x00}, file.data() + off, n))), 0x00);
  }
  return Ask(lib, {0xA1, 0x00});
}

TEST(Model, NvramRestoreWritesTheImageOnlyWhenTheFileIsGood) {
  auto lib = MakeLibrary();
  Bytes image = lib->BuiltNvram();
  image[0x8D] = 0x77;  // a changed world-wide node name
  q470sim::BackupInfo info;
  info.code_level = "A120";
  info.serial = "7854321";
  const Bytes good = q470sim::MakeBackupFile(image, info);
  Bytes bad = good;
  // Flipping one bit at kBhUserData leaves the file size intact but breaks the header checksum.
  bad[q470::kBhUserData] ^= 1;  // header checksum now wrong

  // A refused restore answers with message 0x002 and a non-zero body byte 0, and leaves the NVRAM
  // byte at 0x8D unchanged.
  auto v = Restore(*lib, bad);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].command, 0x002);
  EXPECT_NE(v[0].body[0], 0);
  EXPECT_NE(ReadMem(*lib, 0x31, 0x1800008D, 1)[0], 0x77);

  v = Restore(*lib, good);
  EXPECT_EQ(v[0].body[0], 0);
  // A good restore reaches both 0x31 and 0x21.
  for (uint8_t node : {0x31, 0x21}) EXPECT_EQ(ReadMem(*lib, node, 0x1800008D, 1)[0], 0x77);
  // And the next backup carries the restored image.
  Bytes back;
  // Reading backup type 0x09 from 0xFD must yield a file that CheckBackupFile accepts (0) and
  // whose image carries the restored byte.
  EXPECT_EQ(q470sim::CheckBackupFile(Data(lib->OnCommand({0x80, 0x01, 0xFD, 0x09})), &back), 0);
  EXPECT_EQ(back[0x8D], 0x77);
}

TEST(Model, BusyLibraryHandsOutBackupsMarkedInvalid) {
  auto lib = MakeLibrary(R"({"faults": {"busy_backup": true}})");
  const Bytes f = Data(lib->OnCommand({0x80, 0x01, 0xFD, 0x09}));
  // Under the busy_backup fault the file is still handed out, but its valid-for-backup field is
  // zero.
  EXPECT_EQ(Be32(&f[q470::kBhValidForBackup]), 0u);
}

}  // namespace

namespace {

// --- bad input ----------------------------------------------------------------------------------

TEST(Model, ArbitraryCommandsGetWellFormedAnswers) {
  // The fixed seed 99 makes the 20000 random commands reproducible, so a failure's hex dump can be
  // replayed.
  auto lib = MakeLibrary();
  q470sim::Rng rng(99);
  const uint8_t ops[] = {0x10, 0x25, 0x30, 0x40, 0x41, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
                         0x60, 0x70, 0x71, 0x72, 0x73, 0x80, 0x90, 0xA1, 0x00, 0x33, 0xFE};
  const uint8_t nodes[] = {0x00, 0x11, 0x21, 0x22, 0x31, 0x32, 0x41, 0x43, 0x44, 0x60, 0xEC, 0xED, 0xEE, 0xFC, 0xFD, 0xFF};
  for (int i = 0; i < 20000; ++i) {
    Bytes cmd;
    // Half the commands are message commands with random header fields. Their body bytes from
    // offset 14 are mostly small values (0–3), with a random byte one time in eight.
    if (rng.Below(2)) {
      cmd = MessageCommand(nodes[rng.Below(sizeof nodes)], static_cast<uint8_t>(rng.Below(256)),
                           static_cast<uint8_t>(rng.Below(256)), static_cast<uint16_t>(rng.Below(0x800)), {},
                           static_cast<uint8_t>(rng.Below(6)), static_cast<uint8_t>(rng.Below(256)),
                           static_cast<uint8_t>(rng.Below(21)));
      for (size_t k = 14; k < cmd.size(); ++k) cmd[k] = static_cast<uint8_t>(rng.Below(8) ? rng.Below(4) : rng.Next());
    } else {
      // The other half are raw commands: an opcode from `ops`, a mostly small sub-code, a node
      // from `nodes`, and up to 252 extra bytes. Most commands carry fewer than 10 extra bytes, so
      // length checks are hit at both ends.
      cmd.push_back(ops[rng.Below(sizeof ops)]);
      cmd.push_back(static_cast<uint8_t>(rng.Below(4) ? rng.Below(4) : rng.Next()));
      cmd.push_back(nodes[rng.Below(sizeof nodes)]);
      const size_t extra = rng.Below(12) == 0 ? rng.Below(253) : rng.Below(10);
      for (size_t k = 0; k < extra; ++k) cmd.push_back(static_cast<uint8_t>(rng.Below(3) ? rng.Below(4) : rng.Next()));
      // The first address byte is forced to 0x18 so memory reads mostly land in the NVRAM range
      // instead of being refused at once.
      if (cmd[0] == 0x40 && cmd.size() > 3) cmd[3] = 0x18;  // mostly NVRAM addresses
      // The log type is kept below 50 so that known and unknown types both occur.
      if (cmd[0] == 0x80 && cmd.size() > 3) cmd[3] = static_cast<uint8_t>(rng.Below(50));
    }
    const Reply r = lib->OnCommand(cmd);
    // Replies without a first frame, such as forwarded messages, have nothing to check.
    if (!r.first) continue;
    const Bytes& f = *r.first;
    // The first frame must be two bytes: FF with 00, 05, 0A or 0F, or A2 00. Every packet must fit
    // in 255 bytes.
    ASSERT_EQ(f.size(), 2u) << q470sim::Hex(cmd);
    ASSERT_TRUE((f[0] == 0xFF && (f[1] == 0 || f[1] == 5 || f[1] == 0x0A || f[1] == 0x0F)) ||
                (f[0] == 0xA2 && f[1] == 0))
        << q470sim::Hex(cmd);
    for (const auto& p : r.packets) ASSERT_LE(p.size(), 255u) << q470sim::Hex(cmd);
  }
  // Still a library: it answers the identification.
  EXPECT_FALSE(Data(lib->OnCommand({0x54, 0x01, 0x01})).empty());
}

}  // namespace

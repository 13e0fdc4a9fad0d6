// Code load against the simulated library: checking images (the header
// chain of library images, the drive image table with short files and
// EBCDIC ids), what the engineer is asked, the addressing bytes the library
// receives at each firmware level, the image bytes it stores, and the port
// left closed by the directly cabled shuttle-car load. Plus the drive
// selection dialog itself.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgSelectDrive.h"
#include "app/workflows/CodeImage.h"
#include "framework/TovResult.h"

namespace {

using q470sim::Bytes;

/// A file of n bytes (filled with a pattern) with texts placed at offsets.
Bytes ImageBytes(size_t n, std::initializer_list<std::pair<size_t, std::string>> marks) {
  // Byte i becomes 0x41 + (i % 7) * 3, cycling through the capitals A D G J M P S, so no lowercase
  // tag, digit or space turns up unless a mark puts it there.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x41 + i % 7 * 3);
  // Marks overwrite the pattern at their offsets; callers keep each mark inside the n bytes.
  for (const auto& [at, text] : marks) std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
  return b;
}

void WriteBytes(const QString& path, const Bytes& b) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
}

/// "AJEFGP99" and the like in EBCDIC.
std::string Ebcdic(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    // Capitals map to the three EBCDIC letter runs starting at 0xC1, 0xD1 and 0xE2; any other
    // character is taken as a digit from 0xF0, so the input holds only capitals and digits.
    if (c >= 'A' && c <= 'I') out += static_cast<char>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') out += static_cast<char>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') out += static_cast<char>(0xE2 + (c - 'S'));
    else out += static_cast<char>(0xF0 + (c - '0'));
  }
  return out;
}

/// A library image: headers of 28 bytes chained by their block lengths, the
/// signature header carrying version; each block is padded to its length.
Bytes LibraryImage(const std::vector<uint32_t>& lengths, size_t signatureAt, const std::string& version,
                   size_t tail = 64) {
  Bytes b;
  for (size_t i = 0; i < lengths.size(); ++i) {
    // Header layout: the version from byte 4, the block length big-endian at 8 and the marker at
    // 12, least significant byte first; only header signatureAt gets the signature marker, so an
    // index past the count gives an image without one.
    Bytes h(28, 0);
    std::copy(version.begin(), version.end(), h.begin() + 4);
    q470sim::PutBe32(&h[8], lengths[i]);
    const uint32_t marker = i == signatureAt ? 0xF549CDA8u : 0x12345678u;
    for (int k = 0; k < 4; ++k) h[12 + static_cast<size_t>(k)] = static_cast<uint8_t>(marker >> (8 * k));
    // Every block but the last is padded with 0x5A to its stated length, never below 28, while the
    // last stays 28 bytes; for {100, 60, 28} the headers sit at 0, 100 and 160.
    h.resize(std::max<size_t>(28, i + 1 < lengths.size() ? lengths[i] : 28), 0x5A);
    b.insert(b.end(), h.begin(), h.end());
  }
  // Tail bytes of 0xEE follow the chain; a tail of 0 ends the file right at the last header.
  b.insert(b.end(), tail, 0xEE);
  return b;
}

// Files go into a temporary folder that is removed with the fixture.
class CodeImageTest : public ::testing::Test {
 protected:
  QString Write(const QString& name, const Bytes& b) {
    const QString p = dir_.path() + "/" + name;
    WriteBytes(p, b);
    return p;
  }
  QTemporaryDir dir_;
};

// Short files are covered too: a Q811 id at offset 24 is found in files of 32 or 40 bytes, and
// "LTO7" is found when the file ends right after it (0x327 + 4 = 0x32B) with no trailing space,
// while the LTO5 and LTO6 marks carry one.
TEST_F(CodeImageTest, DriveImagesAreIdentifiedInTableOrder) {
  const std::string gp99 = "AJEFGP99";
  struct Case {
    const char* what;
    Bytes file;
    int type;  // -1: not recognised
    const char* name;
  } cases[] = {
      {"er at 0x8038", ImageBytes(0x8040, {{0x8038, "er"}}), 0xFF, "Drive"},
      {"cf at 0x8038 wins over everything", ImageBytes(0x20070, {{0x8038, "cf"}, {0x20062, "dl"}, {24, gp99}}), 0x10,
       "FC LTO1 code image"},
      {"SCSI LTO2", ImageBytes(0x20070, {{0x20062, "dl"}, {24, gp99}}), 0x30, "SCSI LTO2 code image"},
      {"SCSI LTO2 in EBCDIC", ImageBytes(0x20070, {{0x20062, "dl"}, {24, Ebcdic(gp99)}}), 0x30,
       "SCSI LTO2 code image"},
      {"FC LTO2 in EBCDIC", ImageBytes(0x20070, {{0x20062, "cf"}, {24, Ebcdic("AJEFGP9A")}}), 0x40,
       "FC LTO2 code image"},
      {"Q811 from its id alone, short file", ImageBytes(40, {{24, "AJEFGP9E"}}), 0x50, "Q811(Vexan) code image"},
      {"Q811 Gen2, short file", ImageBytes(32, {{24, "AJEFAX5C"}}), 0x80, "Q811(Vexan) Gen2 code image"},
      {"Q811 Gen3", ImageBytes(0x100, {{24, "AJEFAX6D"}}), 0xC0, "Q811(Vexan) Gen3 code image"},
      {"SCSI LTO3", ImageBytes(0x20070, {{0x20062, "yb"}, {24, "AJEFAX50"}}), 0x60, "SCSI LTO3 code image"},
      {"FC LTO3 in EBCDIC", ImageBytes(0x20070, {{0x20062, "cf"}, {24, Ebcdic("AJEFAX52")}}), 0x70,
       "FC LTO3 code image"},
      {"SCSI LTO4", ImageBytes(0x40070, {{0x40062, "dn"}, {24, "AJEFAX6A"}}), 0xA0, "SCSI LTO4 code image"},
      {"FC LTO4 in EBCDIC", ImageBytes(0x40070, {{0x40062, "cf"}, {24, Ebcdic("AJEFAX6B")}}), 0xB0,
       "FC LTO4 code image"},
      {"LTO5", ImageBytes(0x40070, {{0x40062, "LTO5 "}}), 0xD0, "FC LTO5 Code image"},
      {"LTO6, small file", ImageBytes(0x400, {{0x327, "LTO6 "}}), 0x20, "FC LTO6 Code image"},
      {"LTO7, file ending at the mark", ImageBytes(0x32B, {{0x327, "LTO7"}}), 0x00, "FC LTO7 Code image"},
      {"Q811 Gen4", ImageBytes(0x40, {{24, "AJEFAX78"}}), 0xE0, "Q811(Vexan) Gen4 code image"},
      {"Q811 Gen5", ImageBytes(0x40, {{24, "AJEFAX86"}}), 0xF0, "Q811(Vexan) Gen5 code image"},
      {"the lone ids only in ASCII", ImageBytes(0x40, {{24, Ebcdic("AJEFGP9E")}}), -1, ""},
      {"a tag without its id", ImageBytes(0x20070, {{0x20062, "dl"}, {24, "AJEFGP9A"}}), -1, ""},
      {"an id without its tag", ImageBytes(0x20070, {{24, gp99}}), -1, ""},
      {"an empty file", {}, -1, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered file so that no case reads another's bytes.
    const DriveImageCheck r = IdentifyDriveImage(Write(QString::number(i++) + ".fmr", c.file));
    // A case with type -1 expects NoSignature, and its type and name are not read.
    if (c.type < 0) {
      EXPECT_EQ(r.verdict, ImageVerdict::NoSignature) << c.what;
      continue;
    }
    ASSERT_EQ(r.verdict, ImageVerdict::Found) << c.what;
    EXPECT_EQ(r.image.type, c.type) << c.what;
    EXPECT_STREQ(r.image.name, c.name) << c.what;
  }
  // Files that cannot be read are file errors with the platform's number.
  const DriveImageCheck missing = IdentifyDriveImage(dir_.path() + "/none.fmr");
  EXPECT_EQ(missing.verdict, ImageVerdict::FileError);
  EXPECT_EQ(missing.osError, 2u);
  const DriveImageCheck folder = IdentifyDriveImage(dir_.path());
  EXPECT_EQ(folder.verdict, ImageVerdict::FileError);
  EXPECT_EQ(folder.osError, 5u);
}

// A chain that hits a zero length, runs past the file, stops on a header shorter than 28 bytes or
// would wrap a 32-bit offset gives NoSignature rather than FileError.
TEST_F(CodeImageTest, LibraryHeaderChainFindsItsSignatureOrEndsCleanly) {
  struct Case {
    const char* what;
    Bytes file;
    bool found;
  } cases[] = {
      {"signature in the third header", LibraryImage({100, 60, 28}, 2, "B123"), true},
      {"signature in the first header", LibraryImage({28}, 0, "B123"), true},
      {"a block length of 0 first", LibraryImage({0, 60, 28}, 2, "B123"), false},
      {"the chain runs past the end", LibraryImage({100, 4000}, 5, "B123"), false},
      {"a header cut short", Bytes(20, 0), false},
      {"a length that would wrap 32 bits", LibraryImage({0xFFFFFFF0u}, 5, "B123", 0), false},
      {"an empty file", {}, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const LibraryImageCheck r = CheckLibraryImage(Write(QString::number(i++) + ".bin", c.file));
    EXPECT_EQ(r.verdict, c.found ? ImageVerdict::Found : ImageVerdict::NoSignature) << c.what;
    if (c.found) {
      // The version is the 4 text bytes from offset 4 of the signature header.
      EXPECT_EQ(r.version, "B123") << c.what;
    }
  }
  // A path inside a folder that does not exist is a FileError with 2.
  const LibraryImageCheck missing = CheckLibraryImage(dir_.path() + "/nothing/full.bin");
  EXPECT_EQ(missing.verdict, ImageVerdict::FileError);
  EXPECT_EQ(missing.osError, 2u);
}

// From the cases: one drive adds 1 to both frame and position ({1, 2} gives {2, 3}), while one
// port adds 1 to the frame only; a whole frame gives position 15 from 2000 but 0 at 1500, and the
// whole library gives {0xFF, 15} from 2100 but {0, 0} at 1500.
TEST(CodeLoadAddress, BytesForEveryScopeAndLevel) {
  using S = CodeLoadTarget::Scope;
  const auto drive = tovreq::DeviceKind::Drive;
  const auto port = tovreq::DeviceKind::ControlPort;
  struct Case {
    CodeLoadTarget target;
    tovreq::DeviceKind kind;
    const char* level;
    CodeLoadAddress address;
  } cases[] = {
      {{S::OneDevice, 1, 2}, drive, "1020", {2, 3}},     // drives from 1
      {{S::OneDevice, 0, 0}, port, "2100", {1, 0}},      // ports from 0
      {{S::AllInFrame, 2, 0}, drive, "1500", {3, 0}},
      {{S::AllInFrame, 2, 0}, drive, "2000", {3, 15}},
      {{S::AllInLibrary, 5, 3}, drive, "1500", {0, 0}},
      {{S::AllInLibrary, 5, 3}, drive, "2100", {0xFF, 15}},
      {{S::AllInLibrary, 0, 0}, port, "A120", {0xFF, 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeLoadAddressFor(c.target, c.kind, c.level), c.address) << c.level;
  }
  // Ports are labelled from 0, drives from 1.
  EXPECT_EQ(CodeLoadPositionLabel(port, 0), "Port 0");
  EXPECT_EQ(CodeLoadPositionLabel(drive, 0), "Drive 1");
  EXPECT_EQ(ShuttleFrameLabel(0x22), "Frame 02");
  EXPECT_EQ(ShuttleFrameLabel(0x60), "Frame 16");
}

// --- the workflows against the simulator ------------------------------------------

const QString kSelectImage = QStringLiteral("Select Code Image");

// Code load workflows: images are written into the logs folder, and the simulator's last upload
// and the link's first time-out are read back.
class CodeLoadTest : public WorkflowTest {
 protected:
  QString WriteImage(const QString& name, const Bytes& b) {
    const QString p = LogsFile(name);
    WriteBytes(p, b);
    return p;
  }
  q470sim::Upload LastUpload() {
    q470sim::Upload u;
    // Read under Inspect, which hands the simulated library to the callback.
    server.Inspect([&](q470sim::Library& lib) { u = lib.LastUpload(); });
    return u;
  }
  uint32_t FirstTimeout() {
    uint32_t c = 0, r = 0, g = 0;
    // Only the first of the three time-outs is returned.
    doc->Link().GetTimeouts(&c, &r, &g);
    return c;
  }
};

TEST_F(CodeLoadTest, LibraryImageIsConfirmedSentAndProgrammed) {
  Connect();
  // A chain of three blocks with the signature in the third, followed by 3000 tail bytes.
  const Bytes image = LibraryImage({100, 60, 28}, 2, "B123", 3000);
  const QString file = WriteImage("Full.bin", image);
  ui.ExpectPicker(kSelectImage, file).ExpectBox("Downloading code version B123. Is this correct?", plat::kIdYes);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{"Downloading Code", "File Transfer Complete", "Programing Flash",
                                      "Library code load complete: code version B123 from " + file + "."}));
  // The only box is the version question.
  EXPECT_TRUE(NewBoxes().size() == 1) << NewBoxes().join('|').toStdString();
  // Enter does not start a load.
  EXPECT_NE(ui.boxes.back().flags & plat::kMbDefButton2, 0u);
  const q470sim::Upload up = LastUpload();
  EXPECT_EQ(up.kind, q470sim::Upload::kLibCode);
  // The library image goes out with a = 0xFF and exactly the file's bytes.
  EXPECT_EQ(up.a, 0xFF);
  EXPECT_TRUE(up.data == image);
  // After programming, node 0x31 reports the loaded version.
  server.Inspect([](q470sim::Library& lib) { EXPECT_EQ(lib.Node(0x31)->version, "B123"); });
  // The chosen file is the next starting point; the time-out is back.
  EXPECT_EQ(doc->Settings().codeImagePath, LogsDir());
  EXPECT_EQ(doc->Settings().codeImageFile, "Full.bin");
  EXPECT_EQ(FirstTimeout(), 5000u);
  EXPECT_EQ(ui.progressCaptions.back(), "Download Code Progress");
}

// The cards restart after programming; the level is read back from every
// active card once they answer again, and a load succeeds only when all of
// them run the loaded level.
class LoadedLevelTest : public CodeLoadTest {
 protected:
  /// Loads level B123 and checks the outcome, the lines after the
  /// transfer's own and the boxes after the version question.
  void LoadB123(Outcome outcome, const QStringList& lines, const QStringList& boxes) {
    // One 28-byte signature header followed by 600 tail bytes.
    const QString file = WriteImage("Full.bin", LibraryImage({28}, 0, "B123", 600));
    ui.ExpectPicker(kSelectImage, file).ExpectBox("Downloading code version B123. Is this correct?", plat::kIdYes);
    // Further boxes are queued after the version question, in the order given.
    for (const QString& box : boxes) ui.ExpectBox(box);
    EXPECT_EQ(Run(kBtnLibraryLoadCode), outcome);
    QStringList closing;
    // Only a completed load adds the closing line.
    if (outcome == Outcome::Completed) closing << "Library code load complete: code version B123 from " + file + ".";
    EXPECT_EQ(NewEvents(),
              QStringList({"Downloading Code", "File Transfer Complete", "Programing Flash"}) + lines + closing);
  }
};

TEST_F(LoadedLevelTest, EveryCardRunsItAfterItsRestart) {
  // Silent for longer than two time-outs: the first queries get no answer.
  Connect(R"({"timing": {"restart_ms": 2500}})", 1000);
  LoadB123(Outcome::Completed, {}, {});
}

TEST_F(LoadedLevelTest, ACardThatKeepsItsLevelFailsTheLoadNamingBothLevels) {
  // The simulator keeps A120 on 0x11 and 0x42 after programming, so MDA1 and MCP2 each get a log
  // line and appear together, MDA1 first, in one box.
  Connect(R"({"faults": {"flash_fails": ["0x11", "0x42"]}})");
  const QString mda1 = QStringLiteral("Node MDA1 runs code level A120, not the loaded B123.");
  const QString mcp2 = QStringLiteral("Node MCP2 runs code level A120, not the loaded B123.");
  LoadB123(Outcome::Failed,
           {"Failed to download library code. " + mda1, "Failed to download library code. " + mcp2},
           {mda1 + "\n" + mcp2});
}

// A load that fails midway (one acknowledgement garbled) leaves nothing in
// the library: the next load programs its own image.
TEST_F(CodeLoadTest, AFailedLoadLeavesNothingForTheNext) {
  // The config garbles one acknowledgement once, so the first load fails with the invalid-packet
  // result shown in a box.
  Connect(R"({"faults": {"ack_garble": [{"match": "25 00", "after": 2, "times": 1}]}})");
  const QString first = WriteImage("first.bin", LibraryImage({28}, 0, "B111", 2000));
  const QString second = WriteImage("second.bin", LibraryImage({28}, 0, "B222", 1000));
  const QString garbled = QString::fromStdString(FormatResultCode(tov::kDebInvalidPacket));
  ui.ExpectPicker(kSelectImage, first)
      .ExpectBox("Downloading code version B111. Is this correct?", plat::kIdYes)
      .ExpectBox(garbled);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Failed);
  ui.ExpectAllAsked();
  ui.ExpectPicker(kSelectImage, second).ExpectBox("Downloading code version B222. Is this correct?", plat::kIdYes);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Completed);
  // The failed B111 load logs its start and its failure line; the B222 load that follows
  // completes, and node 0x31 runs B222.
  EXPECT_EQ(NewEvents(), (QStringList{"Downloading Code", "Failed to download library code. " +
                                                               ResultLine(tov::kDebInvalidPacket),
                                      "Downloading Code", "File Transfer Complete", "Programing Flash",
                                      "Library code load complete: code version B222 from " + second + "."}));
  server.Inspect([](q470sim::Library& lib) { EXPECT_EQ(lib.Node(0x31)->version, "B222"); });
}

TEST_F(CodeLoadTest, LibraryImagesThatAreRefusedSendNothing) {
  Connect();
  // A zero first block length leaves the chain without its signature.
  const QString noSignature = WriteImage("bad.bin", LibraryImage({0, 60, 28}, 2, "B123"));
  const QString good = WriteImage("good.bin", LibraryImage({28}, 0, "C001"));
  ui.ExpectPicker(kSelectImage, noSignature)
      .ExpectBox("Could not find valid code signature in\n" + noSignature);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Failed);
  ui.ExpectAllAsked();
  ui.ExpectPicker(kSelectImage, good).ExpectBox("Downloading code version C001. Is this correct?", plat::kIdNo);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Cancelled);
  ui.ExpectAllAsked();
  // Cancelling the picker logs a line; across the three runs nothing was uploaded.
  ui.ExpectPicker(kSelectImage, std::nullopt);
  EXPECT_EQ(Run(kBtnLibraryLoadCode), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Download Code Canceled by user"});
  EXPECT_EQ(LastUpload().kind, q470sim::Upload::kNone);
}

/// The drive code load at a firmware level: what the dialog offers and the
/// bytes that address the drives.
struct AddressingCase {
  const char* level;
  // offersAll tells whether the dialog offers the scopes wider than one device at this level;
  // frame and position are the upload's a and b.
  bool offersAll;
  CodeLoadTarget target;
  uint8_t frame, position;  // as the library receives them
};

class DriveCodeAddressingTest : public CodeLoadTest, public ::testing::WithParamInterface<AddressingCase> {};

TEST_P(DriveCodeAddressingTest, AllEncodingsFollowTheLevel) {
  const AddressingCase& c = GetParam();
  // Builds the simulator config with the case's firmware level.
  Connect(std::string(R"({"library": {"firmware_level": ")") + c.level + "\"}}");
  const Bytes image = ImageBytes(0x400, {{0x327, "LTO6 "}});
  const QString file = WriteImage("drive.fmrz", image);
  ui.ExpectDialog<SelectCodeLoadDrivesRequest>([&](const SelectCodeLoadDrivesRequest& r) {
      EXPECT_EQ(r.kind, tovreq::DeviceKind::Drive);
      EXPECT_EQ(r.offerAll, c.offersAll);
      // The simulated library has 3 frames.
      EXPECT_EQ(r.frameCount, 3);
      return std::optional<CodeLoadTarget>(c.target);
    })
      .ExpectPicker(kSelectImage, file);
  EXPECT_EQ(Run(kBtnDriveLoadCode), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{"Drive Code Update Option has been set. ",
                                      "FC LTO6 Code image being loaded...", "File Transfer Complete",
                                      "Code load complete: FC LTO6 Code image from " + file + "."}));
  const q470sim::Upload up = LastUpload();
  EXPECT_EQ(up.kind, q470sim::Upload::kDriveCode);
  // b joins the image type 0x20 of LTO6 with the position byte: at 1020 one drive at position 1 of
  // frame 0 gives a = 1 and b = 0x22, and at 2100 the whole library gives 0xFF and 0x2F.
  EXPECT_EQ(up.a, c.frame);
  EXPECT_EQ(up.b, c.position);
  EXPECT_TRUE(up.data == image);
  EXPECT_EQ(FirstTimeout(), 5000u);
}

using S = CodeLoadTarget::Scope;
// Level 1020 offers one drive only; 1500 and 2100 also offer the whole library, and 2100 the whole
// frame as well.
INSTANTIATE_TEST_SUITE_P(
    Levels, DriveCodeAddressingTest,
    ::testing::Values(AddressingCase{"1020", false, {S::OneDevice, 0, 1, 2}, 1, 0x22},
                      AddressingCase{"1500", true, {S::AllInLibrary, 0, 0, 0}, 0, 0x20},
                      AddressingCase{"2100", true, {S::AllInLibrary, 0, 0, 1}, 0xFF, 0x2F},
                      AddressingCase{"2100", true, {S::AllInFrame, 1, 0, 0}, 2, 0x2F}));

// A control port load logs no activation-preference line; port 0 of frame 2 goes out as a = 2 and
// b = 0xD0, the LTO5 type with position 0.
TEST_F(CodeLoadTest, ControlPortsAreNumberedFromZeroAndSetNoPreference) {
  Connect();
  const QString file = WriteImage("lto5.fmr", ImageBytes(0x40070, {{0x40062, "LTO5 "}}));
  std::vector<int> ports;
  ui.ExpectDialog<SelectCodeLoadDrivesRequest>([&](const SelectCodeLoadDrivesRequest& r) {
      EXPECT_EQ(r.kind, tovreq::DeviceKind::ControlPort);
      // The dialog reads frame 2's ports as it would when the frame is chosen.
      const std::optional<FrameDevices> f2 = r.readFrame(1);
      // A slot holds a device when its type is nonzero; 12 slots are scanned.
      for (int p = 0; f2 && p < 12; ++p) {
        if ((*f2)[static_cast<size_t>(p)].type != 0) ports.push_back(p);
      }
      return std::optional<CodeLoadTarget>(CodeLoadTarget{S::OneDevice, 1, 0, 2});
    })
      .ExpectPicker(kSelectImage, file);
  EXPECT_EQ(Run(kBtnControlPortLoadCode), Outcome::Completed);
  EXPECT_EQ(ports, std::vector<int>{0});  // drive 1 of frame 2 is its control path
  EXPECT_EQ(NewEvents(), (QStringList{"FC LTO5 Code image being loaded...", "File Transfer Complete",
                                      "Code load complete: FC LTO5 Code image from " + file + "."}));
  EXPECT_EQ(LastUpload().a, 2);
  EXPECT_EQ(LastUpload().b, 0xD0);
}

TEST_F(CodeLoadTest, ARefusedActivationPreferenceAsksBeforeLoading) {
  // The config refuses one command, so setting the activation preference fails and its result box
  // comes before the question.
  Connect(R"({"faults": {"command_error": ["72 00"]}})");
  const QString file = WriteImage("lto7.fmr", ImageBytes(0x400, {{0x327, "LTO7 "}}));
  const QString question = QStringLiteral(
      "Fail to set Code Activation Preference. The code will be activated immediatly. Do you want to continue?");
  const QString refused = QString::fromStdString(FormatResultCode(tov::kDebCommandError));
  // No cancels the load with its line before anything is sent; Yes loads anyway.
  for (int answer : {plat::kIdNo, plat::kIdYes}) {
    ui.ExpectAnswer<SelectCodeLoadDrivesRequest>(CodeLoadTarget{S::OneDevice, 0, 0, 1})
        .ExpectPicker(kSelectImage, file)
        .ExpectBox(refused)
        .ExpectBox(question, answer);
    EXPECT_EQ(Run(kBtnDriveLoadCode), answer == plat::kIdYes ? Outcome::Completed : Outcome::Cancelled);
    ui.ExpectAllAsked();
  }
  EXPECT_EQ(NewEvents(), (QStringList{"Download Drive Code Canceled by user", "FC LTO7 Code image being loaded...",
                                      "File Transfer Complete",
                                      "Code load complete: FC LTO7 Code image from " + file + "."}));
  // b = 0x01 is the LTO7 type 0x00 with drive position 0 sent as 1.
  EXPECT_EQ(LastUpload().b, 0x01);
}

TEST_F(CodeLoadTest, AnUnknownDriveImageIsRefusedBeforeAnythingIsSent) {
  Connect();
  // 100 bytes of the bare pattern carry no tag and no id.
  const QString file = WriteImage("notes.ro", ImageBytes(100, {}));
  // The default target is never used, since the image is refused before anything is sent.
  ui.ExpectAnswer<SelectCodeLoadDrivesRequest>(CodeLoadTarget{})
      .ExpectPicker(kSelectImage, file)
      .ExpectBox("Could not find valid code signature in\n" + file);
  EXPECT_EQ(Run(kBtnDriveLoadCode), Outcome::Failed);
  EXPECT_TRUE(NewEvents().isEmpty());
  EXPECT_EQ(LastUpload().kind, q470sim::Upload::kNone);
}

TEST_F(CodeLoadTest, ShuttleCarCodeGoesToTheChosenCarByItsId) {
  // Of the three car nodes only 0x22 and 0x60 are offered; 0xFF is left out.
  Connect(R"({"shuttle_cars": [{"node": "0x22"}, {"node": "0x60"}, {"node": "0xFF"}]})");
  const Bytes image = ImageBytes(600, {});
  const QString file = WriteImage("car.bin", image);
  ui.ExpectDialog<SelectShuttleFrameRequest>([](const SelectShuttleFrameRequest& r) {
      EXPECT_EQ(r.cars, (std::vector<uint8_t>{0x22, 0x60}));
      return std::optional<uint8_t>(0x60);
    })
      .ExpectPicker(kSelectImage, file);
  EXPECT_EQ(Run(kBtnShuttleLoadCode), Outcome::Completed);
  EXPECT_EQ(NewEvents(), QStringList{"Shuttle Car Code Update completed correctly."});
  EXPECT_EQ(LastUpload().a, 0x60);
  // The simulator sets the car's version to the low 16 bits of the byte sum, as four uppercase hex
  // digits; the other car keeps S210.
  unsigned sum = 0;
  for (uint8_t b : image) sum += b;
  server.Inspect([&](q470sim::Library& lib) {
    EXPECT_EQ(lib.Car(0x60)->version, QString("%1").arg(sum & 0xFFFF, 4, 16, QChar('0')).toUpper().toStdString());
    EXPECT_EQ(lib.Car(0x22)->version, "S210");
  });
  EXPECT_EQ(FirstTimeout(), 5000u);
  // Cancel at the file ends with its line.
  ui.ExpectAnswer<SelectShuttleFrameRequest>(0x22).ExpectPicker(kSelectImage, std::nullopt);
  EXPECT_EQ(Run(kBtnShuttleLoadCode), Outcome::Cancelled);
  EXPECT_EQ(NewEvents().back(), "Download Shuttle Car Code Canceled by user");
}

TEST_F(CodeLoadTest, DirectLoadAlwaysLeavesThePortClosed) {
  Connect();
  const QString file = WriteImage("car.bin", ImageBytes(300, {}));
  const QString closeFirst = QStringLiteral("The comm port will be closed to perform this command.");
  // Cancel keeps the port as it was.
  ui.ExpectBox(closeFirst, plat::kIdCancel);
  EXPECT_EQ(Run(kCmdDirectShuttleCodeLoad), Outcome::Cancelled);
  // Cancel at the closing question leaves the port open.
  EXPECT_TRUE(doc->IsPortOpen());
  ui.ExpectAllAsked();
  // A load: no identification on reopening, the cabled car gets the code.
  ui.ExpectBox(closeFirst, plat::kIdOk).ExpectPicker(kSelectImage, file);
  EXPECT_EQ(Run(kCmdDirectShuttleCodeLoad), Outcome::Completed);
  ui.ExpectAllAsked();
  EXPECT_FALSE(doc->IsPortOpen());
  EXPECT_EQ(doc->Title(), "Disconnected");
  // The cabled car receives the code with a = 0xFF.
  EXPECT_EQ(LastUpload().a, 0xFF);
  const QString port = doc->Settings().port;
  const QString closed = "Closed the debug port " + port + ".";
  // Events in order: the port is closed, reopened at 115200 baud, the load completes, and the port
  // is closed again.
  EXPECT_EQ(NewEvents(), (QStringList{closed, "Opened the debug port " + port + " at 115200 baud.",
                                      "Shuttle Car Code Update completed correctly.", closed}));
  // From a closed port, and cancelled at the file: closed again all the same.
  ui.ExpectPicker(kSelectImage, std::nullopt);
  EXPECT_EQ(Run(kCmdDirectShuttleCodeLoad), Outcome::Cancelled);
  EXPECT_FALSE(doc->IsPortOpen());
  const QStringList events = NewEvents();
  ASSERT_GE(events.size(), 2);
  // The last two lines are the cancel and then the closing line, even though the port was already
  // closed.
  EXPECT_EQ(events.mid(events.size() - 2), (QStringList{"Download Shuttle Car Code Canceled by user", closed}));
}

// --- the selection dialog ------------------------------------------------------------

TEST(SelectDriveDialog, OffersWhatTheFramesHoldAndAnswersTheChoice) {
  // Frame 1 holds devices at positions 0 and 2 (nonzero type); frame 2 cannot be read, and frame 3
  // does not exist with frameCount 2.
  FrameDevices f1{};
  f1[0] = {1, 5};
  f1[2] = {1, 2};
  std::vector<int> reads;
  SelectCodeLoadDrivesRequest r;
  r.frameCount = 2;
  r.offerAll = true;
  // Records every frame the dialog reads, to show that a frame is read only when chosen.
  r.readFrame = [&](int f) -> std::optional<FrameDevices> {
    reads.push_back(f);
    if (f == 0) return f1;
    return std::nullopt;  // frame 2 cannot be read
  };
  CMurPxDlgSelectDrive d(r, nullptr);
  EXPECT_EQ(d.windowTitle(), "Select Drives For Code Load");
  // Frame 1 is chosen and read at opening; frame 2 stays selectable until it has been read.
  EXPECT_TRUE(d.FrameButton(0)->isChecked());
  EXPECT_TRUE(d.FrameButton(1)->isEnabled());
  EXPECT_FALSE(d.FrameButton(2)->isEnabled());
  EXPECT_TRUE(d.PositionButton(0)->isEnabled());
  EXPECT_FALSE(d.PositionButton(1)->isEnabled());
  EXPECT_TRUE(d.PositionButton(2)->isEnabled());
  EXPECT_EQ(d.PositionButton(2)->text(), "Drive 3");
  EXPECT_TRUE(d.AllInFrameButton()->isEnabled());
  // OK waits for both a position and a preference.
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.PositionButton(2)->setChecked(true);
  d.PreferenceButton(2)->setChecked(true);
  EXPECT_TRUE(d.OkButton()->isEnabled());
  // One device, frame 0, position 2, with 2 in the last field from PreferenceButton(2).
  EXPECT_EQ(d.Result(), (CodeLoadTarget{S::OneDevice, 0, 2, 2}));
  // A frame that cannot be read offers nothing and drops the choice.
  d.FrameButton(1)->setChecked(true);
  EXPECT_FALSE(d.PositionButton(2)->isEnabled());
  EXPECT_FALSE(d.PositionButton(2)->isChecked());
  EXPECT_FALSE(d.AllInFrameButton()->isEnabled());
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.AllInLibraryButton()->setChecked(true);
  EXPECT_TRUE(d.OkButton()->isEnabled());
  EXPECT_EQ(d.Result().scope, S::AllInLibrary);
  // Each frame was read once, in the order it was chosen.
  EXPECT_EQ(reads, (std::vector<int>{0, 1}));
}

// Ports with the frame handed over in known instead of through readFrame; offerAll left unset
// hides both wider scopes, and the preference group is disabled.
TEST(SelectDriveDialog, PortsBelowLevel1030) {
  FrameDevices f1{};
  f1[0] = {1, 5};
  SelectCodeLoadDrivesRequest r;
  r.kind = tovreq::DeviceKind::ControlPort;
  r.frameCount = 1;
  r.known = {f1};
  CMurPxDlgSelectDrive d(r, nullptr);
  EXPECT_EQ(d.windowTitle(), "Select Ports For Code Load");
  EXPECT_EQ(d.PositionButton(0)->text(), "Port 0");
  EXPECT_TRUE(d.PositionButton(0)->isEnabled());
  EXPECT_TRUE(d.AllInFrameButton()->isHidden());
  EXPECT_TRUE(d.AllInLibraryButton()->isHidden());
  EXPECT_FALSE(d.PreferenceGroup()->isEnabled());
}

}  // namespace

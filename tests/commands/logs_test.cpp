// Log retrieval: logs fetched from the simulated library into files (byte for
// byte, through broken streams, lost packets and a cancel, the ES log type by
// code level, NVRAM dumps and their check), files that cannot be written,
// and the wire form of the log commands against a scripted library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "SmallDisk.h"
#include "TransferSim.h"
#include "commands/nvram/NvramBackupFile.h"
#include "formats/NvramBackup.h"
#include "sim/Logs.h"

using namespace rig;
using namespace xfer;

namespace {

// Builds the input record for command 1028: frame and drive bytes, then a little-endian 16-bit
// length that counts one more than the name's characters, then Name(file);
// FilesThatCannotBeCreated finds this command's file error at offset 14.
Bytes GetDriveDump(uint8_t frame, uint8_t drive, const std::string& file) {
  return In(1028, Cat({{frame, drive}, Le16(static_cast<uint16_t>(file.size() + 1)), Name(file)}));
}
// Builds the input record for command 1173: a zero byte, the log type, the notCar flag and the car
// number, then the same length-prefixed name as GetDriveDump. ShuttleCarNodes shows how (notCar,
// car) picks the node, e.g. (0, 1) gives node 0x22.
Bytes GetSRCLog(uint8_t type, uint8_t notCar, uint8_t car, const std::string& file) {
  return In(1173, Cat({{0, type, notCar, car}, Le16(static_cast<uint16_t>(file.size() + 1)),
                       Name(file)}));
}

// Ceiling division by 253, the data bytes each packet carries in these tests: 640 bytes give
// (640+252)/253 = 3 packets (253, 253, 134), and 0 bytes give 0.
size_t Packets(size_t bytes) { return (bytes + 252) / 253; }

}  // namespace

// ---------------------------------------------------------------------------
// Against the simulated library


namespace {

/// Whether the tool's flow trace holds text (stops the trace to flush it).
bool TraceHas(Tool& tool, const std::string& dir, const std::string& text) {
  // Stopping the channel ends the trace for this tool, so both callers check it only after their
  // last Run.
  tool.Logger()->StopLogging(kTovChannelFlow);
  // The trace is read from the folder handed to the Tool constructor, which is why the tests that
  // call this pass logs.dir() instead of "".
  const Bytes t = ReadFile(dir + "/PelixErr.TOVLOG");
  return std::string(t.begin(), t.end()).find(text) != std::string::npos;
}

}  // namespace

TEST(LogRetrieval, TwoMegabyteLogArrivesByteIdentical) {
  // 2u << 20 is 2,097,152 bytes, which is about 8290 packets of 253.
  constexpr uint32_t kSize = 2u << 20;
  SimLibrary sim([](q470sim::LibraryConfig& cfg, q470sim::Faults&) { cfg.log_sizes[2] = kSize; });
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  const std::string file = sim.Path("Eventlog node ACC1.bin");
  const Tool::Result r = tool.Run(GetLog(0x31, 2, file));
  // The library may hold more than the configured size, so only a lower bound is asserted and
  // every later check uses the real size.
  const Bytes expected = sim.Log(0x31, 2);
  ASSERT_GE(expected.size(), kSize);
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  // A log fetch answers with 25 bytes. Byte 12 holds the primitive that answered the log command,
  // and byte 13 the last data response. A 32-bit byte count sits at 14, a 16-bit packet count at
  // 18 and a 32-bit file error at 20, as every log test here reads them.
  ASSERT_EQ(r.out.size(), 25u);
  EXPECT_EQ(r.out[12], 0x00);
  EXPECT_EQ(r.out[13], 0x00);
  EXPECT_EQ(OutLe32(r.out, 14), expected.size());
  EXPECT_EQ(OutLe16(r.out, 18), Packets(expected.size()));
  EXPECT_EQ(OutLe32(r.out, 20), 0u);
  const Bytes got = ReadFile(file);
  EXPECT_EQ(got.size(), expected.size());
  // Comparing with == inside EXPECT_TRUE keeps gtest from printing two megabyte-sized vectors on a
  // mismatch.
  EXPECT_TRUE(got == expected) << "the file differs from the log the library sent";
}

TEST(LogRetrieval, ProgressCountsEveryPacket) {
  // 1280 bytes make six packets: five of 253 and a last one of 15.
  SimLibrary sim([](q470sim::LibraryConfig& cfg, q470sim::Faults&) { cfg.log_sizes[1] = 40 * 32; });
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device());
  const std::string file = sim.Path("Errorlog node ACC1.bin");
  const Bytes out = tool.Run(GetLog(0x31, 1, file)).out;
  EXPECT_EQ(OutLe32(out, 8), 0u);
  const size_t total = sim.Log(0x31, 1).size();
  // One progress record is expected per packet, so a dropped or doubled poll changes this count.
  ASSERT_EQ(tool.progress.size(), Packets(total));
  for (size_t k = 0; k < tool.progress.size(); ++k) {
    const Bytes& p = tool.progress[k];
    SCOPED_TRACE(k);
    ASSERT_GE(p.size(), 20u);
    // 1031 is the command number that LogWire sends as a raw log request, so every progress record
    // names the running command.
    EXPECT_EQ(OutLe16(p, 2), 1031u);
    EXPECT_EQ(p[13], 0x00) << "the last DataResponse";
    EXPECT_EQ(OutLe16(p, 14), k + 1) << "packets";
    // The byte count is cumulative and capped at the total. With 1280 bytes, record 0 shows 253,
    // and record 5 shows min(1280, 1518) = 1280.
    EXPECT_EQ(OutLe32(p, 16), std::min(total, (k + 1) * 253)) << "bytes";
  }
}

TEST(LogRetrieval, BrokenStreamKeepsExactlyTheBytesReceived) {
  // The library stops after five packets: three silent waits are bridged,
  // the fourth is answered with PRIM_ABORT.
  SimLibrary sim([](q470sim::LibraryConfig&, q470sim::Faults& f) { f.cut_stream_after = 5; });
  ASSERT_TRUE(sim.ok());
  Scratch logs;
  Tool tool(sim.device(), logs.dir(), 5000);
  // The middle value sets each silent wait. ThreeTimeoutRecoveriesThenAbort shows that four waits
  // of 250 take at least 1000 ms.
  tool.Property().SetTimeouts(5000, 300, 5000);
  const std::string file = sim.Path("Errorlog node ACC1.bin");
  const Tool::Result r = tool.Run(GetLog(0x31, 1, file));
  const Bytes log = sim.Log(0x31, 1);
  EXPECT_EQ(r.Status(), 0x20420010u) << std::hex << r.Status();
  EXPECT_EQ(r.out[13], 0x0F) << "the fourth time-out is answered with PRIM_ABORT";
  // Only the five whole packets before the cut are counted: 5 × 253 = 1265 bytes.
  EXPECT_EQ(OutLe32(r.out, 14), 5u * 253);
  EXPECT_EQ(OutLe16(r.out, 18), 5u);
  EXPECT_EQ(OutLe32(r.out, 20), 0u) << "the rescue file was written";
  // The requested name is never created for a broken stream. The received bytes go to the same
  // name with ".bin" replaced by ".error.bin", and they must be a prefix of the library's log.
  EXPECT_FALSE(Exists(file));
  const Bytes rescue = ReadFile(sim.Path("Errorlog node ACC1.error.bin"));
  ASSERT_EQ(rescue.size(), 5u * 253);
  EXPECT_TRUE(std::equal(rescue.begin(), rescue.end(), log.begin()));
  EXPECT_TRUE(TraceHas(tool, logs.dir(), "Recovery proccess activated 3 of 3"));
}

TEST(LogRetrieval, ThreeLostWaitsInARowAreBridged) {
  // A three-packet log whose last data packet is lost once; the library sends
  // it again only after three and a half of the tool's waits.
  SimLibrary sim([](q470sim::LibraryConfig& cfg, q470sim::Faults& f) {
    cfg.log_sizes[1] = 20 * 32;  // 640 bytes: packets of 253, 253, 134
    // The library resends after 3500 ms while the tool waits 1000 ms at a time, so three waits
    // pass in silence and the packet arrives during the fourth.
    cfg.timing.answer_timeout_ms = 3500;
    f.data_only = true;
    // Only data packets are dropped, and only the third one, which is the last of the three.
    f.drop_every = 3;
  });
  ASSERT_TRUE(sim.ok());
  Scratch logs;
  Tool tool(sim.device(), logs.dir(), 5000);
  tool.Property().SetTimeouts(5000, 1000, 5000);
  const std::string file = sim.Path("Errorlog node ACC1.bin");
  const Tool::Result r = tool.Run(GetLog(0x31, 1, file));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  EXPECT_EQ(r.out[13], 0x00);
  // The resent packet is counted once, so the count stays at three.
  EXPECT_EQ(OutLe16(r.out, 18), 3u);
  EXPECT_TRUE(ReadFile(file) == sim.Log(0x31, 1));
  EXPECT_TRUE(TraceHas(tool, logs.dir(), "Recovery proccess activated 3 of 3"));
}

// A cancel is the engineer's choice, not a failure: nothing is kept.
TEST(LogRetrieval, CancelMidStreamWritesNothing) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  const std::string file = sim.Path("Eventlog node ACC1.bin");
  // The tenth progress poll cancels, so exactly ten packets (2530 bytes) are reported below.
  tool.CancelAtPoll(10);
  const Tool::Result r = tool.Run(GetLog(0x31, 2, file));
  // Resetting the poll count keeps the cancel from firing in the request at the end of this test.
  tool.CancelAtPoll(0);
  const Bytes log = sim.Log(0x31, 2);
  // The log must be well over ten packets long, or the cancel would come after the stream had
  // already ended.
  ASSERT_GT(log.size(), 20u * 253);
  EXPECT_EQ(r.Status(), 0x20400001u) << std::hex << r.Status();
  EXPECT_EQ(r.out[13], 0x0F);
  EXPECT_EQ(OutLe32(r.out, 14), 10u * 253);
  EXPECT_EQ(OutLe16(r.out, 18), 10u);
  // A cancel leaves the file-error field at zero, and neither the requested file nor the rescue
  // file is written.
  EXPECT_EQ(OutLe32(r.out, 20), 0u);
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(sim.Path("Eventlog node ACC1.error.bin")));
  // The line is in step again.
  EXPECT_EQ(tool.Run(In(1026, {0x31})).Status(), 0u);
}

TEST(LogRetrieval, EsDescriptorLogTypeFollowsTheCodeLevel) {
  struct Case {
    const char* level;
    uint8_t sent;
    uint8_t format;
  };
  // Each case gives a code level, the log type the tool must put on the wire for requested type
  // 21, and the format byte expected at out[24]. For example, level "9709" is fetched as type 21
  // with format 0, and "A030" as type 35 with format 4.
  const Case cases[] = {{"A02p", 35, 3}, {"A030", 35, 4}, {"9709", 21, 0}, {"9710", 35, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SimLibrary sim(
        [&](q470sim::LibraryConfig& cfg, q470sim::Faults&) { cfg.nodes[0x31].version = c.level; },
        true);
    ASSERT_TRUE(sim.ok());
    Tool tool(sim.device(), "", 5000);
    const std::string file = sim.Path("ESDescriptors node ACC1.bin");
    const Tool::Result r = tool.Run(GetLog(0x31, 21, file));
    EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
    EXPECT_EQ(r.out[24], c.format);
    EXPECT_TRUE(ReadFile(file) == sim.Log(0x31, c.sent));
    const std::vector<Bytes> sent = sim.SentByTool();
    // {0x80, 0x01, node, type} is the log command frame, the same one that LogWire scripts.
    // Finding it proves which type was actually asked for.
    EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x80, 0x01, 0x31, c.sent}), sent.end());
  }
}

TEST(LogRetrieval, NvramDumpsAreCheckedAndBusyOnesMovedAside) {
  struct Case {
    const char* name;
    const char* file;
    uint8_t type;
    bool busy;
    uint32_t status;
    bool kept;
    bool aside;
    // Reading the fields: status is the run's expected status, kept says whether the requested
    // file exists afterwards, and aside says whether NVRAMfail.bin exists in the same folder.
    bool earlier = false;  // an earlier backup of that name exists
  };
  const Case cases[] = {
      {"sound dump", "NVRAM node ACC1.bin", 9, false, 0, true, false},
      {"sound dump over an earlier one", "NVRAM node ACC1.bin", 9, false, 0, true, false, true},
      {"dump of a busy library", "NVRAM node ACC1.bin", 9, true, 0x20420042, false, true},
      // The earlier backup is not replaced by a dump that failed its check.
      {"dump of a busy library over an earlier one", "NVRAM node ACC1.bin", 9, true, 0x20420042,
       false, true, true},
      {"unchecked dump of a busy library", "NVRAM node ACC1.bin", 240, true, 0, true, false},
      // Moved aside onto itself: the bytes stay.
      {"dump of a busy library asked for as NVRAMfail.bin", "NVRAMfail.bin", 9, true,
       0x20420042, true, true},
  };
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string cwdFail = std::string(cwd) + "/NVRAMfail.bin";
  const bool cwdHadOne = Exists(cwdFail);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLibrary sim([&](q470sim::LibraryConfig&, q470sim::Faults& f) { f.busy_backup = c.busy; },
                   true);
    ASSERT_TRUE(sim.ok());
    // The requested files go into a subfolder, so the aside check proves NVRAMfail.bin lands
    // beside the request and not in the simulator's root.
    std::filesystem::create_directory(sim.Path("backups"));
    Tool tool(sim.device(), "", 5000);
    const std::string file = sim.Path(std::string("backups/") + c.file);
    if (c.earlier) WriteFile(file, Bytes{'o', 'l', 'd'});
    const Tool::Result r = tool.Run(GetLog(0x31, c.type, file));
    EXPECT_EQ(r.Status(), c.status) << std::hex << r.Status();
    EXPECT_EQ(OutLe32(r.out, 20), 0u);
    // If an earlier backup existed and the dump was not kept, the old three bytes must survive.
    // Otherwise the file's existence must match kept.
    if (c.earlier && !c.kept) {
      EXPECT_EQ(ReadFile(file), (Bytes{'o', 'l', 'd'}));
    } else {
      EXPECT_EQ(Exists(file), c.kept);
    }
    const std::string aside = sim.Path("backups/NVRAMfail.bin");
    EXPECT_EQ(Exists(aside), c.aside) << "NVRAMfail.bin belongs next to the requested file";
    const std::vector<Bytes> sent = sim.SentByTool();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x80, 0x01, 0x31, 0x09}), sent.end());

    // A backup holds the library's secrets: only its owner may read it.
    struct stat st {};
    // The dump lives in the requested file when kept and in NVRAMfail.bin otherwise. In the last
    // case both are the same path.
    ASSERT_EQ(::stat((c.kept ? file : aside).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    const Bytes got = ReadFile(c.kept ? file : aside);
    ASSERT_EQ(got.size(), OutLe32(r.out, 14));
    nvram::BackupFile backup;
    // Even a busy dump must parse. Its check then fails with 0x20420042, the same status the
    // checked fetch returns. For the unchecked type 240 case, the fetch returns 0 while the check
    // still fails.
    ASSERT_EQ(nvram::ParseBackup(got, &backup), 0u);
    Bytes image;
    EXPECT_EQ(nvram::CheckAndUnpack(&backup, &image), c.busy ? 0x20420042u : 0u);
    if (!c.busy) {
      Bytes nvramOfCard;
      // Only a sound dump is compared with the card's NVRAM at node 0x31.
      sim.Inspect([&](q470sim::Library& lib) { nvramOfCard = lib.Nvram(0x31); });
      EXPECT_TRUE(image == nvramOfCard);
    }
  }
  EXPECT_EQ(Exists(cwdFail), cwdHadOne) << "nothing is written into the working folder";
}

TEST(LogRetrieval, FilesThatCannotBeCreated) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  // An empty result means no read-only folder could be made. The failure is recorded, and the two
  // missing-folder cases still run.
  const std::string readOnly = ReadOnlyFolder(sim.scratch());
  Tool tool(sim.device(), "", 5000);
  struct Case {
    const char* name;
    Bytes input;
    // errorAt is where the file error sits: offset 20 for a log and 14 for a drive dump. The error
    // is 3 for a missing folder and 5 for a read-only one, all under status 0x20420020.
    size_t errorAt;
    uint32_t error;
  };
  const std::string missing = sim.Path("no such folder/");
  std::vector<Case> cases = {
      {"log into a missing folder", GetLog(0x31, 1, missing + "Errorlog.bin"), 20, 3},
      {"drive dump into a missing folder", GetDriveDump(1, 1, missing + "Dump A.bin"), 14, 3},
  };
  if (!readOnly.empty()) {
    cases.push_back({"log into a read-only folder", GetLog(0x31, 1, readOnly + "/Errorlog.bin"),
                     20, 5});
    cases.push_back({"drive dump into a read-only folder",
                     GetDriveDump(1, 1, readOnly + "/Dump A.bin"), 14, 5});
  } else {
    ADD_FAILURE() << "no read-only folder found for the access-denied cases";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tool::Result r = tool.Run(c.input);
    EXPECT_EQ(r.Status(), 0x20420020u) << std::hex << r.Status();
    EXPECT_EQ(OutLe32(r.out, c.errorAt), c.error);
  }
}

// A target that is no regular file (a pipe, a folder, a device) is refused
// before the library is asked for anything: a pipe nobody reads would hold
// the fetch forever, and the library's data would be lost on the others.
TEST(LogRetrieval, TargetsThatAreNoFileAreRefusedBeforeTheFetch) {
  SimLibrary sim({}, true);
  ASSERT_TRUE(sim.ok());
  const std::string fifo = sim.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(sim.Path("folder"));
  Tool tool(sim.device(), "", 5000);
  struct Case {
    std::string name;
    Bytes input;
    size_t errorAt;
  };
  std::vector<Case> cases;
  // Three targets times three commands give nine cases. Each must fail with file error 5, the same
  // value as a read-only folder.
  for (const std::string& target : {fifo, sim.Path("folder"), std::string("/dev/null")}) {
    cases.push_back({"log into " + target, GetLog(0x31, 1, target), 20});
    cases.push_back({"shuttle-car log into " + target, GetSRCLog(2, 0, 1, target), 20});
    cases.push_back({"drive dump into " + target, GetDriveDump(1, 1, target), 14});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tool::Result r = tool.Run(c.input);
    EXPECT_EQ(r.Status(), 0x20420020u) << std::hex << r.Status();
    EXPECT_EQ(OutLe32(r.out, c.errorAt), 5u);
  }
  // The line is in step, and nothing but that last request went out.
  EXPECT_EQ(tool.Run(In(1026, {0x31})).Status(), 0u);
  const std::vector<Bytes> sent = sim.SentByTool();
  ASSERT_FALSE(sent.empty());
  for (const Bytes& p : sent) {
    // A packet starting 0x80 0x01 (log), 0x80 0x09 (shuttle-car log, as ShuttleCarNodes scripts
    // it) or 0x70 0x00 counts as a fetch, and none may have been sent.
    EXPECT_FALSE(p.size() >= 2 && ((p[0] == 0x80 && (p[1] == 0x01 || p[1] == 0x09)) || (p[0] == 0x70 && p[1] == 0x00)))
        << "a fetch was asked for";
  }
}

// A log fetched onto a disk that fills up: the failure carries the disk's
// error, the earlier file of that name stays, and what was written is kept
// under the rescue name as for a broken stream.
TEST(LogRetrieval, FullDiskKeepsTheEarlierFileAndRescuesWhatWasWritten) {
  // 600 KiB is far more than the filled disk leaves free, so the write fails partway through.
  SimLibrary sim([](q470sim::LibraryConfig& cfg, q470sim::Faults&) { cfg.log_sizes[1] = 600 * 1024; });
  ASSERT_TRUE(sim.ok());
  support::SmallDisk disk;
  ASSERT_TRUE(disk.Ready());
  SCOPED_TRACE(disk.KindName());
  const std::string file = disk.File("Errorlog node ACC1.bin");
  // The earlier file of that name must still hold these three bytes after the failed fetch.
  WriteFile(file, Bytes{'o', 'l', 'd'});
  Tool tool(sim.device(), "", 5000);
  disk.Fill(64 * 1024);
  const Tool::Result r = tool.Run(GetLog(0x31, 1, file));
  // Freeing happens before the first ASSERT below, so an early return cannot leave the disk full.
  disk.Free();
  EXPECT_EQ(r.Status(), 0x20420021u) << std::hex << r.Status();
  // 112 is the disk's error passed through at the log's file-error offset.
  EXPECT_EQ(OutLe32(r.out, 20), 112u);
  EXPECT_EQ(ReadFile(file), (Bytes{'o', 'l', 'd'}));
  const Bytes log = sim.Log(0x31, 1);
  const Bytes rescue = ReadFile(disk.File("Errorlog node ACC1.error.bin"));
  ASSERT_FALSE(rescue.empty());
  // What was written before the disk filled up is kept as a non-empty prefix of the log.
  ASSERT_LT(rescue.size(), log.size());
  EXPECT_TRUE(std::equal(rescue.begin(), rescue.end(), log.begin()));
}

TEST(LogRetrieval, OtherLogCommandsAgainstTheLibrary) {
  SimLibrary sim;
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);

  // A shuttle-car log lands in its file byte for byte.
  const std::string carLog = sim.Path("SRC log car 1.bin");
  Tool::Result r = tool.Run(GetSRCLog(2, 0, 1, carLog));  // car 1 = node 0x22
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  Bytes expected;
  sim.Inspect([&](q470sim::Library& lib) {
    bool ok = false;
    // The ok flag is not checked; the non-empty test on the next line stands in for it.
    expected = lib.ShuttleLog(0x22, 2, &ok);
  });
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(ReadFile(carLog) == expected);
  EXPECT_EQ(OutLe32(r.out, 14), expected.size());
  // A shuttle-car log reply is 24 bytes, one less than a log fetch; LogWire's ShuttleCarNodes
  // checks the same size.
  EXPECT_EQ(r.out.size(), 24u);

  // HEC/HECQ: thirteen log codes straight from the reply.
  r = tool.Run(In(1187, {0x12, 0x34}));
  EXPECT_EQ(r.Status(), 0u);
  // 27 = 14 header bytes + 13 codes. std::equal compares only as many bytes as codes holds.
  ASSERT_EQ(r.out.size(), 27u);
  const auto codes = q470sim::LogsForHec(0x12, 0x34);
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), r.out.begin() + 14));

  // Masks switch in the node.
  EXPECT_EQ(tool.Run(In(1009, {0x31, 0x05, 1})).Status(), 0u);
  bool on = false;
  sim.Inspect([&](q470sim::Library& lib) { on = lib.Node(0x31)->masks[0x05]; });
  EXPECT_TRUE(on);

  // Clearing a log: the library forgets it.
  sim.Log(0x31, 1);
  EXPECT_EQ(tool.Run(In(1004, {0x31, 1})).Status(), 0u);
  bool cleared = false;
  sim.Inspect([&](q470sim::Library& lib) { cleared = lib.Node(0x31)->cleared[1]; });
  EXPECT_TRUE(cleared);
  // Command 1175 clears a shuttle-car log. LogWire checks its message to task 0xB4; here only the
  // status is checked.
  EXPECT_EQ(tool.Run(In(1175, {0x22, 2})).Status(), 0u);
}


// ---------------------------------------------------------------------------
// Against a scripted library: the wire form and the failures the simulated
// one does not produce

class LogWire : public ::testing::Test {
 protected:
  // A pty that fails to open aborts the test in SetUp, before any Tool is built on it.
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
  Scratch files_;
};

TEST_F(LogWire, CommandsAndTheirFailures) {
  Tool tool(line_, "", 300);
  Peer peer(line_);
  const std::string file = files_.Path("Errorlog node ACC1.bin");
  const Bytes versionQuery = {0x52, 0x01, 0x31};
  // Each Row gives a name, the input record, the peer's script, the expected status, and
  // optionally the output size and {offset, bytes} checks.
  const std::vector<Row> rows = {
      {"a node that answers the log command with data is told to stop", GetLog(0x31, 1, file),
       {Expect({0x80, 0x01, 0x31, 0x01}), Send({0xA0, 0x00}), Expect({0xFF, 0x0F})},
       0x20420005},
      {"a refused log command", GetLog(0x31, 1, file), Command({0x80, 0x01, 0x31, 0x01}, 0x0A),
       0x20420010, 25, {{12, {0x0A}}}},
      {"a failed version query ends the ES log fetch", GetLog(0x31, 21, file),
       Command(versionQuery, 0x0A), 0x20420010},
      {"a version query answered, the ES log fetched as type 35",
       GetLog(0x31, 21, files_.Path("ESDescriptors node ACC1.bin")),
       Join({Command(versionQuery), Data({'A', '1', '2', '0'}), Command({0x80, 0x01, 0x31, 35}),
             Data({1, 2, 3}), {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}),
       0, 25, {{14, {3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4}}}},
      {"a stream that breaks before any data writes no file", GetLog(0x31, 1, file),
       Join({Command({0x80, 0x01, 0x31, 0x01}), {Expect({0xFF, 0x0F})}}), 1460, 25,
       {{13, {0x0F}}, {14, {0, 0, 0, 0, 0, 0}}}},
      {"a log without a file name is not asked for", In(1031, {0x31, 1, 0, 0}), {}, 0x20420011},
      {"mask on", In(1009, {0x31, 0x05, 1}), Command({0x80, 0x07, 0x31, 0x05, 0x01}), 0},
      {"mask value 2 is refused before anything is sent", In(1009, {0x31, 0x05, 2}), {},
       0x20420011},
      {"clear log: message to task 6", In(1004, {0x31, 0x02}),
       Request(Msg{.node = 0x31, .task = 0x06, .command = 0x268, .body = {0x02}}), 0, 14},
      {"clear a shuttle-car log: message to task 0xB4", In(1175, {0x22, 0x03}),
       Request(Msg{.node = 0x22, .task = 0xB4, .command = 0x000, .body = {0x03}}), 0, 14},
      {"HEC/HECQ codes", In(1187, {0xAB, 0xCD}),
       Join({Request(Msg{.node = 0x41, .task = 0x06, .src = 4, .command = 0x287,
                         .body = {0xAB, 0xCD}}),
             Reply({Msg{.srcNode = 0x41, .command = 0x287,
                        .body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}})}),
       0, 27, {{14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}}},
  };
  // Every row runs on the same tool and peer in order, so a row that leaves bytes on the line
  // breaks the rows after it.
  for (const Row& row : rows) CheckRow(tool, peer, row);
  // Because no row delivers data to this name, neither the file nor its rescue may exist at the
  // end.
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(files_.Path("Errorlog node ACC1.error.bin")));
}

TEST_F(LogWire, ShuttleCarNodes) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  struct Case {
    uint8_t notCar, car, node;
  };
  // Car numbers map to nodes as follows: 1 to 0x22, 14 to 0x2F and 16 to 0x60. A set notCar flag
  // sends node 0xFF.
  const Case cases[] = {{0, 16, 0x60}, {0, 1, 0x22}, {0, 14, 0x2F}, {1, 3, 0xFF}};
  for (const Case& c : cases) {
    const std::string file = files_.Path("car.bin");
    CheckRow(tool, peer,
             {"car " + std::to_string(c.car) + (c.notCar ? " (not a car number)" : ""),
              GetSRCLog(4, c.notCar, c.car, file),
              Join({Command({0x80, 0x09, c.node, 0x04}), Data({9, 8, 7}),
                    {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}),
              0, 24, {{14, {3, 0, 0, 0, 1, 0, 0, 0, 0, 0}}}});
    EXPECT_EQ(ReadFile(file), (Bytes{9, 8, 7}));
  }
}

TEST_F(LogWire, NvramDumpThatFailsItsCheckStaysWithItsFault) {
  Tool tool(line_, "", 2000);
  Peer peer(line_);
  q470::BackupFields fields;
  // Without compression, the flipped bit lands directly in the signature or header the check
  // reads.
  fields.compress = false;
  const Bytes good = q470::BuildBackupFile(Bytes(600, 0x5A), fields);
  struct Case {
    const char* name;
    size_t at;
  };
  const Case cases[] = {{"one signature character", 3}, {"header checksum", 200}};
  for (const Case& c : cases) {
    Bytes dump = good;
    dump[c.at] ^= 0x01;
    Script script = Command({0x80, 0x01, 0x31, 0x09});
    // The dump is cut into 253-byte data packets, the last one shorter, exactly as a library would
    // stream it.
    for (size_t i = 0; i < dump.size(); i += 253) {
      const Bytes chunk(dump.begin() + static_cast<long>(i),
                        dump.begin() + static_cast<long>(std::min(dump.size(), i + 253)));
      script = Join({script, Data(chunk)});
    }
    script = Join({script, {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}});
    const std::string file = files_.Path("NVRAM node ACC1.bin");
    CheckRow(tool, peer,
             {c.name, GetLog(0x31, 9, file), script, 0, 25,
              {{20, {0x32, 0x00, 0x42, 0x20}}}});
    EXPECT_TRUE(ReadFile(file) == dump) << "the dump stays as it came";
    // Unlike busy dumps from the simulated library, a dump that fails its check stays under the
    // requested name, and no NVRAMfail.bin appears.
    EXPECT_FALSE(Exists(files_.Path("NVRAMfail.bin")));
  }
}

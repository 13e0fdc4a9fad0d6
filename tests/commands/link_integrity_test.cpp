// The link under faults, against the simulated library: late replies are
// never taken for the next command's answer, bad packets are asked for again
// at once, and a log either arrives byte for byte or fails without a file
// under its name, whatever happens to the packets in either direction.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransferSim.h"

using namespace rig;
using namespace xfer;

namespace {

/// Packets the tool sent with this DATA.
size_t CountSent(const SimLibrary& sim, const Bytes& data) {
  const std::vector<Bytes> sent = sim.SentByTool();
  return static_cast<size_t>(std::count(sent.begin(), sent.end(), data));
}

}  // namespace

// A library that answers later than the tool waits: the late answer of one
// command must not be taken for the next command's, neither when it comes
// before the next command is sent nor after.
TEST(LinkIntegrity, ALateAnswerIsNeverTheNextCommandsAnswer) {
  SimLibrary sim([](q470sim::LibraryConfig& cfg, q470sim::Faults& f) {
    cfg.timing.reply_delay_ms = 2300;
    q470sim::RefuseRule refuse;
    std::string err;
    ASSERT_TRUE(q470sim::CommandMatch::Parse("msg 0x75E", &refuse.match, &err)) << err;
    f.refuse.push_back(refuse);  // SetCalibOffsetMode is refused
  });
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 1500);
  const Bytes getMode = In(1147);
  const Bytes setMode = In(1146, {2});

  // The get times out; its answer (primitive and reply) comes late.
  const Tool::Result get = tool.Run(getMode);
  EXPECT_EQ(get.Status(), 1460u) << std::hex << get.Status();
  // The refused set must not end with status 0 on the get's late primitive.
  const Tool::Result set = tool.Run(setMode);
  EXPECT_NE(set.Status(), 0u) << "a refused command reported as done";
  // With time enough, the next get gets its own answer, not the set's.
  tool.Property().SetTimeouts(6000, 6000, 6000);
  const Tool::Result again = tool.Run(getMode);
  EXPECT_EQ(again.Status(), 0u) << std::hex << again.Status();
  ASSERT_GE(again.out.size(), 15u);
  EXPECT_EQ(again.out[14], 1) << "the library's mode (the refused set changed nothing)";
  sim.Inspect([](q470sim::Library& lib) { EXPECT_EQ(lib.config().settings.calib_offset_mode, 1); });
}

// A log through faults on the line in both directions. Where the tool can
// tell what happened it recovers (byte for byte); where a packet the library
// sends again cannot be told from the next one (a lost or late answer), the
// fetch fails and no file has the log's name.
TEST(LinkIntegrity, ALogArrivesWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void(q470sim::Faults&)> faults;
    bool recovers;
  };
  const Case cases[] = {
      {"wrong BCCs", [](q470sim::Faults& f) { f.bad_bcc_every = 7; }, true},
      {"garbage with STX before packets",
       [](q470sim::Faults& f) {
         f.garbage_every = 2;
         f.garbage_stx = true;
         f.seed = 7;
       },
       true},
      {"packets lost", [](q470sim::Faults& f) { f.drop_every = 25; }, true},
      {"the tool's answers garbled", [](q470sim::Faults& f) { f.tool_garble_every = 6; }, true},
      {"a tool's answer lost", [](q470sim::Faults& f) { f.tool_drop_every = 30; }, false},
      {"a tool's answer late", [](q470sim::Faults& f) { f.tool_delay_every = 30; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLibrary sim(
        [&](q470sim::LibraryConfig& cfg, q470sim::Faults& f) {
          cfg.log_sizes[2] = 64 * 253;
          f.data_only = true;
          c.faults(f);
        });
    ASSERT_TRUE(sim.ok());
    Tool tool(sim.device(), "", 5000);
    const std::string file = sim.Path("Eventlog node ACC1.bin");
    const Tool::Result r = tool.Run(GetLog(0x31, 2, file));
    if (c.recovers) {
      EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
      EXPECT_TRUE(ReadFile(file) == sim.Log(0x31, 2)) << "the file is not the log";
    } else {
      EXPECT_NE(r.Status(), 0u);
      EXPECT_FALSE(Exists(file)) << "a file that may hold a block twice";
      // What arrived is kept under the rescue name only; no temporary file
      // is left beside it.
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(sim.scratch().dir())) {
        const std::string name = e.path().filename().string();
        if (name.find("Eventlog node ACC1") != std::string::npos) left.push_back(name);
      }
      EXPECT_EQ(left, std::vector<std::string>{"Eventlog node ACC1.error.bin"});
    }
  }
}

// A packet that arrives damaged is asked for again at once (PRIM_RESEND),
// not left to the library's own time-out.
TEST(LinkIntegrity, ADamagedPacketIsAskedForAgain) {
  SimLibrary sim(
      [](q470sim::LibraryConfig& cfg, q470sim::Faults& f) {
        cfg.log_sizes[2] = 30 * 253;
        cfg.timing.answer_timeout_ms = 60000;  // the library's time-out cannot help
        f.data_only = true;
        f.bad_bcc_every = 10;
      },
      true);
  ASSERT_TRUE(sim.ok());
  Tool tool(sim.device(), "", 5000);
  const std::string file = sim.Path("Eventlog node ACC1.bin");
  const Tool::Result r = tool.Run(GetLog(0x31, 2, file));
  EXPECT_EQ(r.Status(), 0u) << std::hex << r.Status();
  EXPECT_TRUE(ReadFile(file) == sim.Log(0x31, 2));
  // 31 packets, every tenth damaged (the copies count too).
  EXPECT_EQ(CountSent(sim, {0xFF, 0x05}), 3u);
}

// The simulator over a real pseudo-terminal, driven by packets the test
// writes itself: message commands, multi-message replies, streams with resend
// and abort, faults, reconnects, line pacing and the transcript.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ScratchDir.h"
#include "SimTestUtil.h"
#include "sim/Logs.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

using q470sim::Bytes;
using q470sim::Message;
using simtest::MessageCommand;
using simtest::RawClient;
using Clock = std::chrono::steady_clock;

/// A simulator served in-process on its own thread, on a pty in a temp dir.
class Sim {
 public:
  // Loads the scenario (an empty string for the default), opens the server on a link in the
  // scratch dir and starts it only if both steps worked; failures are recorded through EXPECT and
  // ok_, so each test checks ok() before talking to it.
  explicit Sim(const std::string& scenario = "", unsigned baud = 0, bool transcript = false) {
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    ok_ = q470sim::LoadScenario(scenario, &cfg, &faults, &err);
    EXPECT_TRUE(ok_) << err;
    q470sim::ServerOptions opt;
    opt.link = dir_.File("ttyQ470");
    opt.baud = baud;
    if (transcript) opt.transcript = dir_.File("transcript.txt");
    // Short-circuits so that Open is not tried after a bad scenario.
    ok_ = ok_ && server_.Open(cfg, faults, opt, &err);
    EXPECT_TRUE(ok_) << err;
    if (ok_) server_.Start();
  }
  // Stop runs before any member is destroyed; after that server_ goes before dir_, because members
  // are destroyed in reverse order of declaration.
  ~Sim() { server_.Stop(); }
  bool ok() const { return ok_; }
  std::string path() const { return dir_.File("ttyQ470"); }
  std::string transcript() const { return dir_.File("transcript.txt"); }
  q470sim::Server& server() { return server_; }

 private:
  // Declared before server_ so the scratch directory exists while the server uses its paths, and
  // outlives it.
  support::ScratchDir dir_{"q470simtest"};
  bool ok_ = false;
  q470sim::Server server_;
};

/// Sends a command and expects the primitive 0x00.
void Command(RawClient& c, const Bytes& cmd) {
  // The library answers each accepted command first with the primitive FF 00; any reply data
  // follows in separate packets.
  c.Send(cmd);
  Bytes d;
  ASSERT_TRUE(c.Receive(&d));
  ASSERT_EQ(d, (Bytes{0xFF, 0x00}));
}

/// Receives one data packet carrying a message and acknowledges it.
Message ReplyMessage(RawClient& c) {
  // A message reply comes in a data packet starting with 0xA0, where two prefix bytes precede a
  // message of at least 12 bytes; it is acknowledged before parsing so the library may send the
  // next one.
  Bytes d;
  EXPECT_TRUE(c.Receive(&d));
  EXPECT_GE(d.size(), 2u + 12);
  EXPECT_EQ(d[0], 0xA0);
  c.Ack();
  return Message::Parse(d.data() + 2, d.size() - 2);
}

/// Receives a whole stream (acknowledging every packet) up to its complete packet.
Bytes Stream(RawClient& c, int* packets = nullptr) {
  // Every packet, including the closing A1 00, is acknowledged; each data packet carries at most
  // 253 bytes after its two-byte prefix, and the payloads are joined in order. If the line goes
  // quiet first, the failure says how many packets came.
  Bytes all, d;
  int n = 0;
  for (;;) {
    if (!c.Receive(&d)) {
      ADD_FAILURE() << "stream stopped after " << n << " packets";
      return all;
    }
    c.Ack();
    if (d == Bytes{0xA1, 0x00}) break;
    EXPECT_EQ(d[0], 0xA0);
    EXPECT_LE(d.size(), 2u + 253);
    all.insert(all.end(), d.begin() + 2, d.end());
    ++n;
  }
  if (packets) *packets = n;
  return all;
}

TEST(SimOverPty, MessageCommandIsAnsweredByTheNodeAsked) {
  Sim sim;
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  ASSERT_TRUE(c.ok());
  // The version message sent to node 0x31 must come back from that node with A120 as its first
  // four text bytes.
  Command(c, MessageCommand(0x31, 0x05, 0, 0x1E2));
  const Message m = ReplyMessage(c);
  EXPECT_EQ(m.src_node, 0x31);
  EXPECT_EQ(m.command, 0x1E2);
  EXPECT_EQ(m.Text(0, 4), "A120");
  // A debug command with data: the code version text.
  Command(c, {0x52, 0x01, 0x00});
  Bytes d;
  ASSERT_TRUE(c.Receive(&d));
  EXPECT_EQ(d, (Bytes{0xA0, 0x00, 'A', '1', '2', '0'}));
  c.Ack();
}

TEST(SimOverPty, MultiMessageReplyWaitsForEachAcknowledgement) {
  Sim sim;
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  Command(c, MessageCommand(0xFD, 0x44, 4, 0x0D2, {0x01, 0xFF, 0x01}));
  Bytes first;
  ASSERT_TRUE(c.Receive(&first));
  // The first reply message carries cont 1 and the second cont 4; until the first is acknowledged,
  // the library stays quiet for 300 ms.
  EXPECT_EQ(Message::Parse(first.data() + 2, first.size() - 2).cont, 1);
  EXPECT_TRUE(c.Silent(300)) << "the second message came before the first was acknowledged";
  c.Ack();
  const Message second = ReplyMessage(c);
  EXPECT_EQ(second.cont, 4);
  EXPECT_EQ(second.body[0], 3);  // frames
  // Three messages, the first carrying 0x035.
  Command(c, MessageCommand(0x31, 0x41, 0, 0x033));
  // A three-message reply carries cont 1, 2 and 4 in that order, all with command 0x035.
  const int conts[] = {1, 2, 4};
  for (int k : conts) {
    const Message m = ReplyMessage(c);
    EXPECT_EQ(m.command, 0x035);
    EXPECT_EQ(m.cont, k);
  }
}

TEST(SimOverPty, StreamResendsOnRequestAndOnSilenceAndStopsOnAbort) {
  // Sets an answer time-out of 250 ms and up to three resends; the expected log is read straight
  // from the library through Inspect.
  Sim sim(R"({"timing": {"answer_timeout_ms": 250, "max_resends": 3}})");
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  Bytes log;
  sim.server().Inspect([&](q470sim::Library& lib) {
    bool ok = false;
    log = lib.Log(0x31, 0x02, &ok);
  });
  // More than four full packets of log, so the stream has a second and third packet to resend and
  // abort.
  ASSERT_GT(log.size(), 253u * 4);

  Command(c, {0x80, 0x01, 0x31, 0x02});
  Bytes p1, again;
  ASSERT_TRUE(c.Receive(&p1));
  EXPECT_TRUE(std::equal(p1.begin() + 2, p1.end(), log.begin()));
  c.Send({0xFF, 0x05});  // PRIM_RESEND
  ASSERT_TRUE(c.Receive(&again));
  // A resend request repeats the same packet byte for byte.
  EXPECT_EQ(again, p1);
  c.Ack();
  Bytes p2, p2_again;
  ASSERT_TRUE(c.Receive(&p2));
  EXPECT_TRUE(std::equal(p2.begin() + 2, p2.end(), log.begin() + 253));
  // No answer: the library sends the same packet again after its answer time-out.
  ASSERT_TRUE(c.Receive(&p2_again, 3000));
  // The 3000 ms wait above leaves a wide margin over the 250 ms time-out.
  EXPECT_EQ(p2_again, p2);
  c.Ack();
  Bytes p3;
  ASSERT_TRUE(c.Receive(&p3));
  c.Send({0xFF, 0x0F});  // PRIM_ABORT
  // 800 ms covers more than three time-outs, so any further packet or resend would show up.
  EXPECT_TRUE(c.Silent(800)) << "the stream went on after the abort";
  // The library serves the next command as usual.
  Command(c, {0x52, 0x01, 0x31});
  Bytes v;
  ASSERT_TRUE(c.Receive(&v));
  EXPECT_EQ(v[0], 0xA0);
  c.Ack();

  // A whole stream ends with the complete packet and carries the log.
  Command(c, {0x80, 0x01, 0x31, 0x02});
  int packets = 0;
  EXPECT_EQ(Stream(c, &packets), log);
  // Packets hold 253 bytes each, so the count rounds up: a 1100-byte log gives (1100 + 252) / 253
  // = 5 packets, four full ones and one of 88 bytes.
  EXPECT_EQ(packets, static_cast<int>((log.size() + 252) / 253));
}

TEST(SimOverPty, StreamGivesUpAfterItsResends) {
  Sim sim(R"({"timing": {"answer_timeout_ms": 100, "max_resends": 2}})");
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  Command(c, {0x80, 0x01, 0x31, 0x01});
  Bytes d;
  // The loop ends when 1500 ms pass without a packet; with a 100 ms time-out and two resends,
  // three copies of the first packet arrive before the silence.
  int copies = 0;
  while (c.Receive(&d, 1500)) ++copies;
  EXPECT_EQ(copies, 3);  // the packet and two resends
}

TEST(SimOverPty, UploadThenCompleteThenVerdict) {
  // An NVRAM restore: chunks acknowledged one by one, the complete packet,
  // then the verdict message (command 0x002, Body 0 = 0 for a good file).
  Sim sim;
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  Command(c, {0x80, 0x01, 0xFD, 0x09});
  // The backup is first fetched as a stream, then sent back just as it came.
  const Bytes backup = Stream(c);
  ASSERT_GT(backup.size(), 512u);
  // Each chunk of up to 252 bytes goes behind the three bytes 41 02 00 and must be acknowledged
  // with FF 00 before the next one; a 600-byte backup goes as 252, 252 and 96.
  for (size_t off = 0; off < backup.size(); off += 252) {
    const size_t n = std::min<size_t>(252, backup.size() - off);
    Command(c, simtest::Join({0x41, 0x02, 0x00}, backup.data() + off, n));
  }
  // The complete packet ends the upload, and only then does the verdict message come.
  Command(c, {0xA1, 0x00});
  const Message v = ReplyMessage(c);
  EXPECT_EQ(v.command, 0x002);
  EXPECT_EQ(v.body[0], 0);
}

TEST(SimOverPty, FaultsOnDemand) {
  struct Case {
    const char* name;
    const char* scenario;
    Bytes cmd;
    // check reads the reply after the command is sent raw, since some faults replace the usual FF
    // 00.
    std::function<void(RawClient&)> check;
  };
  const Bytes version_msg = MessageCommand(0x31, 0x05, 0, 0x1E2);
  const Case cases[] = {
      {"refusal primitive", R"({"faults": {"refuse": [{"match": "msg 0x1E2", "primitive": "0x0F"}]}})", version_msg,
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(d, (Bytes{0xFF, 0x0F}));
         EXPECT_TRUE(c.Silent(300));
       }},
      {"command error", R"({"faults": {"command_error": ["72 00"]}})", Bytes{0x72, 0x00, 0x01},
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(d, (Bytes{0xA2, 0x00}));
       }},
      {"no answer", R"({"faults": {"no_answer": ["52 01"]}})", Bytes{0x52, 0x01, 0x00},
       [](RawClient& c) { EXPECT_TRUE(c.Silent(500)); }},
      {"wrong node", R"({"faults": {"wrong_node": ["msg 0x1E2"]}})", version_msg,
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(d, (Bytes{0xFF, 0x00}));
         EXPECT_NE(ReplyMessage(c).src_node, 0x31);
       }},
      {"too few messages", R"({"faults": {"short_reply": ["msg 0x0D2"]}})",
       MessageCommand(0xFD, 0x44, 4, 0x0D2, {1, 0xFF, 1}),
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(ReplyMessage(c).cont, 1);
         EXPECT_TRUE(c.Silent(400));
       }},
      {"stream cut off", R"({"faults": {"cut_stream_after": 2}})", Bytes{0x80, 0x01, 0x31, 0x02},
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         // After the primitive come exactly the two data packets the fault allows, then silence,
         // although the log is longer.
         for (int i = 0; i < 2; ++i) {
           ASSERT_TRUE(c.Receive(&d));
           EXPECT_EQ(d[0], 0xA0);
           c.Ack();
         }
         EXPECT_TRUE(c.Silent(500));
       }},
      {"garbage and wrong BCCs between packets",
       R"({"logs": {"sizes": {"2": 8000}}, "timing": {"answer_timeout_ms": 200},
           "faults": {"garbage_every": 1, "bad_bcc_every": 5, "data_only": true}})",
       Bytes{0x80, 0x01, 0x31, 0x02},
       [](RawClient& c) {
         Bytes d, all;
         ASSERT_TRUE(c.Receive(&d));
         // Packets with a wrong BCC are not answered: the library sends them again.
         const auto end = Clock::now() + std::chrono::seconds(30);
         // A missed receive just goes round again, since the library resends unanswered packets;
         // the 30 s deadline ends the loop if the stream stalls.
         while (Clock::now() < end) {
           if (!c.Receive(&d, 3000)) continue;
           c.Ack();
           if (d == Bytes{0xA1, 0x00}) break;
           all.insert(all.end(), d.begin() + 2, d.end());
         }
         // Despite junk between packets and bad BCCs, all 8000 log bytes arrive; RawClient counts
         // both kinds of damage.
         EXPECT_EQ(all.size(), 8000u);
         EXPECT_GT(c.junk(), 0u);
         EXPECT_GT(c.bad(), 0u);
       }},
      {"dropped packets are sent again",
       R"({"logs": {"sizes": {"1": 1600}}, "timing": {"answer_timeout_ms": 150},
           "faults": {"drop_every": 2, "data_only": true}})",
       Bytes{0x80, 0x01, 0x31, 0x01},
       [](RawClient& c) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         // Every second data packet is dropped, and resends after the 150 ms time-out fill the
         // gaps, so Stream still collects all 1600 bytes.
         EXPECT_EQ(Stream(c).size(), 1600u);
       }},
  };
  // Each case gets its own Sim, so the faults of one case cannot reach the next.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Sim sim(k.scenario);
    ASSERT_TRUE(sim.ok());
    RawClient c(sim.path());
    c.Send(k.cmd);
    k.check(c);
  }
}

// The tool's answers can come out wrong too. Packets carry no number, so a
// library that sent a stream packet again after a damaged answer would look
// to the tool like its next packet: it asks for the answer again instead. A
// lost or late answer leaves it only its own time-out, and it sends the
// packet again.
TEST(SimOverPty, AnswersFromTheToolThatComeOutWrong) {
  struct Case {
    const char* name;
    const char* scenario;
    std::function<void(RawClient&, const Bytes& log)> check;
  };
  // True when d is a full 255-byte packet whose payload is the k-th 253-byte slice of the log.
  auto part = [](const Bytes& d, const Bytes& log, size_t k) {
    return d.size() == 255 && std::equal(d.begin() + 2, d.end(), log.begin() + static_cast<long>(253 * k));
  };
  const Case cases[] = {
      {"garbled: asked for again, then the stream goes on",
       R"({"faults": {"tool_garble_every": 2}})",
       [&](RawClient& c, const Bytes& log) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         ASSERT_TRUE(part(d, log, 0));
         c.Ack();  // the first primitive arrives whole
         ASSERT_TRUE(c.Receive(&d));
         ASSERT_TRUE(part(d, log, 1));
         c.Ack();  // the second one garbled
         // The library answers the garbled acknowledgement by asking for it again with FF 05, and
         // does not resend part 1, which the tool would take for its next packet.
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(d, (Bytes{0xFF, 0x05}));
         c.Ack();
         ASSERT_TRUE(c.Receive(&d));
         // Part 2 follows, so part 1 counted as delivered once the answer was repeated.
         EXPECT_TRUE(part(d, log, 2));
       }},
      {"a primitive no answer has: asked for again",
       R"({})",
       [&](RawClient& c, const Bytes& log) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         // No answer uses FF 07, so the library asks for the answer again with FF 05.
         c.Send({0xFF, 0x07});
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_EQ(d, (Bytes{0xFF, 0x05}));
         c.Ack();
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_TRUE(part(d, log, 1));
       }},
      {"lost: the packet again after the library's time-out",
       R"({"timing": {"answer_timeout_ms": 200}, "faults": {"tool_drop_every": 1}})",
       [&](RawClient& c, const Bytes& log) {
         Bytes d;
         // Every acknowledgement is dropped, so part 0 comes again after the 200 ms time-out.
         ASSERT_TRUE(c.Receive(&d));
         c.Ack();
         ASSERT_TRUE(c.Receive(&d));
         EXPECT_TRUE(part(d, log, 0));
       }},
      {"late: the packet again, and the late answer counts for the copy",
       R"({"timing": {"answer_timeout_ms": 200}, "faults": {"tool_delay_every": 1, "tool_delay_ms": 300}})",
       [&](RawClient& c, const Bytes& log) {
         Bytes d;
         ASSERT_TRUE(c.Receive(&d));
         c.Ack();
         ASSERT_TRUE(c.Receive(&d));
         // The acknowledgement is held for 300 ms, longer than the 200 ms time-out, so part 0 is
         // resent first.
         EXPECT_TRUE(part(d, log, 0)) << "sent again before the answer came";
         // No further answer: the late one moves the stream on.
         do {
           ASSERT_TRUE(c.Receive(&d, 3000));
         } while (part(d, log, 0));
         // The copies of part 0 were skipped above, and the late acknowledgement moved the stream
         // on to part 1 without another answer.
         EXPECT_TRUE(part(d, log, 1));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Sim sim(k.scenario);
    ASSERT_TRUE(sim.ok());
    Bytes log;
    sim.server().Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      log = lib.Log(0x31, 0x02, &ok);
    });
    ASSERT_GT(log.size(), 253u * 4);
    RawClient c(sim.path());
    c.Send({0x80, 0x01, 0x31, 0x02});
    Bytes d;
    ASSERT_TRUE(c.Receive(&d));
    // The primitive is taken here, so each check starts at the first data packet.
    ASSERT_EQ(d, (Bytes{0xFF, 0x00}));
    k.check(c, log);
  }
}

TEST(SimOverPty, StaysUpAcrossReconnectsAndPortResets) {
  Sim sim(R"({"timing": {"answer_timeout_ms": 200}})");
  ASSERT_TRUE(sim.ok());
  {
    RawClient c(sim.path());
    Command(c, {0x80, 0x01, 0x31, 0x02});
    Bytes d;
    ASSERT_TRUE(c.Receive(&d));  // the tool goes away in the middle of a stream
  }
  // Gives the library more than its 200 ms time-out with nobody answering before the next client
  // connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int round = 0; round < 2; ++round) {
    RawClient c(sim.path());
    ASSERT_TRUE(c.ok());
    // Each round is a new connection that starts by resetting the port.
    c.Send({0xFF, 0x20});  // PRIM_RESET: no reply
    EXPECT_TRUE(c.Silent(200));
    Command(c, {0x52, 0x01, 0x00});
    Bytes d;
    ASSERT_TRUE(c.Receive(&d));
    EXPECT_EQ(d, (Bytes{0xA0, 0x00, 'A', '1', '2', '0'}));
    c.Ack();
    // No junk means nothing left over from the abandoned stream reached the new connection.
    EXPECT_EQ(c.junk(), 0u) << "stale bytes from the earlier connection";
  }
}

TEST(SimOverPty, PacedTransferTakesTheLineTimeOfItsBytes) {
  // About three seconds of line time at 2400 baud, in few packets so that
  // the hand-overs between the two sides weigh little; every byte in either
  // direction costs ten bit times.
  constexpr unsigned kBaud = 2400;
  Sim sim(R"({"logs": {"sizes": {"4": 736}}})", kBaud);
  ASSERT_TRUE(sim.ok());
  RawClient c(sim.path());
  const Bytes cmd{0x80, 0x01, 0x31, 0x04};
  size_t out = 0;
  const auto t0 = Clock::now();
  c.Send(cmd);
  // out counts the bytes the test puts on the line: each packet adds three framing bytes (STX,
  // length, BCC, as Frame shows) to its data, and each acknowledgement counts as five.
  out += cmd.size() + 3;
  Bytes d;
  ASSERT_TRUE(c.Receive(&d));
  ASSERT_EQ(d, (Bytes{0xFF, 0x00}));
  for (;;) {
    ASSERT_TRUE(c.Receive(&d, 10000));
    c.Ack();
    out += 5;
    if (d == Bytes{0xA1, 0x00}) break;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  // At ten bit times per byte, the expected seconds are 10 × bytes / baud, so 720 bytes at 2400
  // baud give 3.0 s.
  const double expected = 10.0 * static_cast<double>(c.bytes_in() + out) / kBaud;
  // More than 2.5 s of line time keeps scheduling delays small next to the 10% tolerance.
  ASSERT_GT(expected, 2.5);
  EXPECT_NEAR(elapsed, expected, expected * 0.10) << c.bytes_in() + out << " bytes";
}

TEST(SimOverPty, TranscriptRecordsEveryPacketBothWays) {
  Bytes sent_data;
  std::string path;
  {
    Sim sim("", 0, true);
    ASSERT_TRUE(sim.ok());
    RawClient c(sim.path());
    Command(c, MessageCommand(0xFD, 0x44, 4, 0x0D2, {1, 0xFF, 1}));
    ReplyMessage(c);
    ReplyMessage(c);
    Command(c, MessageCommand(0xFD, 0x44, 4, 0x4AE, {'s', 'e', 'c', 'r', 'e', 't'}));  // a password
    // The transcript is read while the Sim is still alive, after the second command's primitive
    // has arrived.
    std::ifstream in(sim.transcript());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Each line holds seconds with six decimals, a direction, a kind, the bytes in upper-case hex
    // and an optional comment after " ; ".
    const std::regex line(R"(^(\d+\.\d{6}) (T>L|L>T) (PKT|BAD|JUNK|DROP) ([0-9A-F]{2}(?: [0-9A-F]{2})*)(?: ; (.*))?$)");
    int to_lib = 0, to_tool = 0;
    std::istringstream lines(text);
    std::string l;
    double last = 0;
    while (std::getline(lines, l)) {
      // Blank lines and lines starting with # are skipped.
      if (l.empty() || l[0] == '#') continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l;
      const double t = std::stod(m[1]);
      // Timestamps must not go backwards.
      EXPECT_GE(t, last);
      last = t;
      if (m[3] != "PKT") continue;
      Bytes wire;
      std::istringstream hex(m[4]);
      unsigned v;
      while (hex >> std::hex >> v) wire.push_back(static_cast<uint8_t>(v));
      ASSERT_GE(wire.size(), 3u);
      // For a whole packet the second byte is the data length, so the wire size is that length
      // plus three.
      EXPECT_EQ(wire[1] + 3u, wire.size()) << l;
      (m[2] == "T>L" ? to_lib : to_tool)++;
    }
    EXPECT_EQ(to_lib, 4);   // two commands, two acknowledgements
    EXPECT_EQ(to_tool, 4);  // two primitives, two messages
    // The password's bytes must not appear in the transcript's hex.
    EXPECT_EQ(text.find("73 65 63 72 65 74"), std::string::npos) << "the password is in the transcript";
  }
}

TEST(SimOverDevice, ServesASerialDevice) {
  // A pty's slave stands in for a serial device: the simulator opens it as a
  // device, the test talks on the master side.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  ASSERT_TRUE(q470sim::LoadScenario("", &cfg, &faults, &err));
  q470sim::ServerOptions opt;
  // The master end stays with the test, and the slave name goes to the server as a device run at
  // 38400 baud.
  opt.device = name;
  opt.baud = 38400;
  q470sim::Server server;
  ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
  // Path reports the device itself.
  EXPECT_EQ(server.Path(), name);
  server.Start();
  // RawClient takes over the master descriptor.
  RawClient c(RawClient::Adopt{}, master);
  Command(c, {0x52, 0x01, 0x00});
  Bytes d;
  ASSERT_TRUE(c.Receive(&d));
  EXPECT_EQ(d, (Bytes{0xA0, 0x00, 'A', '1', '2', '0'}));
  c.Ack();
  server.Stop();
}

TEST(SimProgram, RunsWithNoArgumentsAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard output goes into the pipe, where the program writes its link path as
    // its first line.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string bin = std::string(PELIX_BIN_DIR) + "/q470-sim";
    execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(127);
  }
  close(out[1]);
  // The path is read byte by byte up to the first newline.
  std::string path;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') path.push_back(ch);
  close(out[0]);
  ASSERT_FALSE(path.empty());
  {
    RawClient c(path);
    ASSERT_TRUE(c.ok()) << path;
    Command(c, {0x54, 0x01, 0x01});
    Bytes d;
    ASSERT_TRUE(c.Receive(&d));
    EXPECT_EQ(d[0], 0xA0);
    c.Ack();
  }
  // SIGTERM must end the program within 5 s with exit status 0.
  kill(pid, SIGTERM);
  int status = 0;
  const auto t0 = Clock::now();
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A program still running after the wait is killed and reaped so it does not linger; done stays
  // 0, and the assertion below fails.
  if (done == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  ASSERT_EQ(done, pid) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

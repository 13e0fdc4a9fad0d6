// Call-home commands: one row per task, with the split texts, the
// multi-message HOVR library data and the password kept out of the traces.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "DebRig.h"
#include "ScratchDir.h"
#include "TextFiles.h"
#include "framework/TovDebPort.h"

using namespace rig;

namespace {

// Builds a request message as the tool must send it: by default to node 0xFD, task 0x44, from
// source 4. Rows override node and task where a command goes elsewhere, such as 0xED for the
// auth-method and 7000 heartbeat commands. cont is the Continuation value; split texts use 1 on
// the first message and 4 on the last.
Msg Lib(uint16_t command, Bytes body = {}, uint8_t cont = 0, uint8_t node = 0xFD, uint8_t task = 0x44) {
  return Msg{.node = node, .task = task, .src = 4, .cont = cont, .command = command,
             .body = std::move(body)};
}
// Builds a reply as the scripted library sends it, always from node 0xFD; the fields not named
// keep the Msg defaults.
Msg Rep(uint16_t command, Bytes body, uint8_t cont = 0) {
  return Msg{.srcNode = 0xFD, .cont = cont, .command = command, .body = std::move(body)};
}
// The 20-byte reply body 0x30..0x43, so each output byte shows which reply offset it came from.
// For GetCallHomeHOVRLibData the expected 0x31 0x32 0x33 0x34 0x30 0x39 are reply bytes 1 to 4,
// then bytes 0 and 9. For the R8A variant, 0x38 0x39 0x3A 0x3B 0x35 0x36 are bytes 8 to 11, then
// bytes 5 and 6.
Bytes Ramp() {
  Bytes b(20);
  for (size_t i = 0; i < 20; ++i) b[i] = static_cast<uint8_t>(0x30 + i);
  return b;
}
// Copies n bytes starting at from. There is no bounds check, so from + n must not exceed b.size().
Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}
// A message exchange with exactly one reply: the peer waits for the request, then answers with
// reply.
Script Ask(const Msg& request, const Msg& reply) { return Join({Request(request), Reply({reply})}); }
Bytes Range8() { return {1, 2, 3, 4, 5, 6, 7, 8}; }
// Big-endian four bytes, the order message bodies carry numbers in, against the Le32 order of the
// tool's records. GetCallHomeThresholdTimeout turns body 01 02 03 04 into Le32(0x01020304), and
// the set does the reverse.
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Each test opens a fresh pseudo-terminal. The ASSERT in SetUp stops the test before any Tool or
// Peer is built on a line that failed to open.
class CallHome : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
};

// Each get reply is the ramp, so the record shows what was copied. Output sizes are 14 plus the
// field: 23 for the 9-byte account, 31 for the 17-byte password. A get appends the zero byte that
// the reply lacks. A set drops the last byte of its text field, so 9 bytes in become 8 sent.
TEST_F(CallHome, GetAndSetRows) {
  const Bytes r = Ramp();
  // Flags pack low bit first: reply byte 0x15 (binary 10101) gives the five Le32 values 1,0,1,0,1.
  // SetCallHomeFlags with 1,1,0,7 sends {0,3}, then Wti with 0 and HeartBeat with 1; as
  // SetCallHomeWti shows with 9, a nonzero value is sent as 1. IP rows send the slot first, 0 for
  // primary and 1 for secondary. Task 1139 has an empty script: it answers 604800000 with no
  // traffic on the line.
  std::vector<Row> rows = {
      {"GetCallHomeAccount", In(1013), Ask(Lib(0x562), Rep(0x562, r)), 0, 23,
       {{14, Cat({Slice(r, 0, 8), {0}})}}},
      {"SetCallHomeAccount", In(1072, Text("ACCOUNT1", 9)), Request(Lib(0x561, Text("ACCOUNT1", 8))),
       0, 14},
      {"GetCallHomePwd", In(1020), Ask(Lib(0x54C), Rep(0x54C, r)), 0, 31,
       {{14, Cat({Slice(r, 0, 16), {0}})}}},
      {"SetCallHomePwd", In(1079, Text("pw", 17)), Request(Lib(0x4AE, Text("pw", 16))), 0, 14},
      {"GetCallHomeAuthMethod", In(1144), Ask(Lib(0x53D, {}, 0, 0xED), Rep(0x53D, r)), 0, 27,
       {{14, Cat({Slice(r, 0, 12), {0}})}}},
      {"SetCallHomeAuthMethod", In(1143, Text("CHAP", 13)), Request(Lib(0x53F, Text("CHAP", 12), 0, 0xED)),
       0, 14},
      {"GetCallHomePrimaryIP", In(1018), Ask(Lib(0x544, {0}), Rep(0x544, r)), 0, 18,
       {{14, Slice(r, 0, 4)}}},
      {"GetCallHomeSecondaryIP", In(1021), Ask(Lib(0x544, {1}), Rep(0x544, r)), 0, 18},
      {"SetCallHomePrimaryIP", In(1077, {10, 0, 0, 7}), Request(Lib(0x4A6, {0, 10, 0, 0, 7})), 0, 14},
      {"SetCallHomeSecondaryIP", In(1080, {10, 0, 0, 8}), Request(Lib(0x4A6, {1, 10, 0, 0, 8})), 0, 14},
      {"GetCallHomeFlags", In(1016), Ask(Lib(0x548), Rep(0x548, {0, 0, 0, 0x15})), 0, 34,
       {{14, Cat({Le32(1), Le32(0), Le32(1), Le32(0), Le32(1)})}}},
      {"SetCallHomeFlags runs Wti and HeartBeat after its own message",
       In(1075, Cat({Le32(1), Le32(1), Le32(0), Le32(7)})),
       Join({Request(Lib(0x4AA, {0, 3})), Request(Lib(0x568, {0})), Request(Lib(0x5A7, {1}))}), 0, 14},
      {"SetCallHomeWti", In(1105, Le32(9)), Request(Lib(0x568, {1})), 0, 14},
      {"SetCallHomeHeartBeat", In(1115, Le32(0)), Request(Lib(0x5A7, {0})), 0, 14},
      {"GetCallHomeSwitchPort", In(1023), Ask(Lib(0x569), Rep(0x569, r)), 0, 17,
       {{14, Cat({Slice(r, 0, 2), {0}})}}},
      {"SetCallHomeSwitchPort", In(1082, {5, 6, 0}), Request(Lib(0x56A, {5, 6})), 0, 14},
      {"GetCallHomeThresholdTimeout", In(1024), Ask(Lib(0x547), Rep(0x547, Be32(0x01020304))), 0, 18,
       {{14, Le32(0x01020304)}}},
      {"SetCallHomeThresholdTimeout", In(1083, Le32(0x01020304)),
       Request(Lib(0x4A9, Be32(0x01020304))), 0, 14},
      {"GetCallHomeHeartbeatInterval answers without the port", In(1139), {}, 0, 18,
       {{14, Le32(604800000)}}},
      {"SetCallHomeHeartbeatInterval", In(1137, Le32(3600000)),
       Request(Lib(0x1FB, Be32(3600000), 0, 0xEE, 0x05)), 0, 14},
      {"GetCallHomeHeartbeatInterval7000", In(1141),
       Ask(Lib(0x5A5, {}, 0, 0xED), Rep(0x5A5, Be32(86400000))), 0, 18, {{14, Le32(86400000)}}},
      {"SetCallHomeHeartbeatInterval7000", In(1140, Le32(86400000)),
       Request(Lib(0x5A6, Be32(86400000), 0, 0xED)), 0, 14},
      {"GetCallHomeHOVRHostData", In(1120), Ask(Lib(0x702), Rep(0x702, r)), 0, 22,
       {{14, Slice(r, 0, 8)}}},
      {"SetCallHomeHOVRHostData reads one reply", In(1124, Range8()),
       Ask(Lib(0x703, Range8()), Rep(0x703, {})), 0, 14},
      {"GetCallHomeHOVRHostName", In(1122), Ask(Lib(0x705), Rep(0x705, r)), 0, 30,
       {{14, Slice(r, 0, 15)}}},
      {"SetCallHomeHOVRHostName", In(1126, Text("host.example", 16)),
       Ask(Lib(0x706, Text("host.example", 15)), Rep(0x706, {})), 0, 14},
      {"GetCallHomeHOVRLibData", In(1121), Ask(Lib(0x708), Rep(0x708, r)), 0, 20,
       {{14, {0x31, 0x32, 0x33, 0x34, 0x30, 0x39}}}},
      {"GetCallHomeHOVRLibDataR8A", In(1151, {7, 8}), Ask(Lib(0x4C9, {3, 7, 8}), Rep(0x4C9, r)), 0, 20,
       {{14, {0x38, 0x39, 0x3A, 0x3B, 0x35, 0x36}}}},
      {"SetCallHomeHOVR", In(1123, Le32(1)), Ask(Lib(0x700, {1}), Rep(0x700, {})), 0, 14},
      {"SetCallHomeHOVRLibData: library, then the frame's Ethernet", In(1125, {192, 168, 1, 9, 3, 2}),
       Join({Ask(Lib(0x709, {192, 168, 1, 9, 3, 2}), Rep(0x002, {1})),
             Ask(Lib(0x482, {192, 168, 1, 9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 3, 2}, 0, 0x43, 0x35),
                 Rep(0x002, {2}))}),
       0, 14},
      {"SetCallHomeHOVRLibData with a bad library status", In(1125, {192, 168, 1, 9, 3, 2}),
       Ask(Lib(0x709, {192, 168, 1, 9, 3, 2}), Rep(0x002, {2})), 0x20420026},
      {"SetCallHomeHOVRLibData with another reply command", In(1125, {192, 168, 1, 9, 3, 2}),
       Ask(Lib(0x709, {192, 168, 1, 9, 3, 2}), Rep(0x709, {0})), 0x20420012},
      {"SetCallHomeHOVRLibData, Ethernet not enabled", In(1125, {192, 168, 1, 9, 3, 2}),
       Join({Ask(Lib(0x709, {192, 168, 1, 9, 3, 2}), Rep(0x002, {0})),
             Ask(Lib(0x482, {192, 168, 1, 9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 3, 2}, 0, 0x43, 0x35),
                 Rep(0x002, {3}))}),
       0x20420030},
      {"SetCallHomeHOVRLibDataR8A: five messages", In(1152, {10, 1, 2, 3, 4, 5}),
       Join({Ask(Lib(0x4C8, {3, 4, 5, 0, 10, 1, 2, 3}), Rep(0x002, {0})),
             Ask(Lib(0x4C8, {2, 4, 5, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0}), Rep(0x002, {0})),
             Ask(Lib(0x4C8, {1, 4, 5, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0}), Rep(0x002, {1})),
             Ask(Lib(0x709, {0, 0, 0, 0, 4, 5}), Rep(0x002, {0})),
             Ask(Lib(0x482, {4, 5}, 0, 0x44, 0x35), Rep(0x002, {0}))}),
       0, 14},
  };
  // The four phone-number tasks share one shape: the get and set task numbers, then the message
  // command each of them sends.
  const struct {
    uint16_t get, set, getCommand, setCommand;
  } phones[] = {{1019, 1078, 0x54A, 0x4AD},
                {1022, 1081, 0x54B, 0x4B4},
                {1014, 1073, 0x54D, 0x4AF},
                {1017, 1076, 0x54E, 0x4B5}};
  for (const auto& p : phones) {
    // A get copies all 20 reply bytes and adds a zero byte, so the record is 14 + 21 = 35 bytes.
    rows.push_back({"phone get " + std::to_string(p.get), In(p.get), Ask(Lib(p.getCommand), Rep(p.getCommand, r)),
                    0, 35, {{14, Cat({r, {0}})}}});
    // The 21-byte input field goes out as 20 bytes; its last byte is not sent.
    rows.push_back({"phone set " + std::to_string(p.set), In(p.set, Text("+1 555 0100", 21)),
                    Request(Lib(p.setCommand, Text("+1 555 0100", 20))), 0, 14});
  }
  // All rows share this one tool and one scripted peer on the same pty, and run in the order
  // listed.
  Tool tool(line_);
  Peer peer(line_);
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

// Texts longer than 20 bytes go out as several messages of at most 20 body bytes, with
// Continuation 1 on the first and 4 on the last; gets join such replies back together. An empty
// user id sends no message at all, while an empty customer name still sends one zero byte.
TEST_F(CallHome, SplitAndJoinedTexts) {
  // These are exactly 45 and 24 characters long. The customer name field is 33 bytes, so only 33
  // of the 45 go out, as 20 + 13. The user id with its zero byte is 25 bytes, sent as 20 + 5.
  const std::string name45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";
  const std::string user24 = "serviceuser-0123456789ab";
  // In the joined gets, two 20-byte user id replies give a 25-byte field (24 characters and the
  // zero), so the record is 14 + 25 = 39. Two 20-byte name replies are cut to 32 characters plus a
  // zero, so the record is 14 + 33 = 47.
  const std::vector<Row> rows = {
      {"an empty user id sends nothing and succeeds", In(1084, Zeros(25)), {}, 0, 14},
      {"an empty customer name sends one message with a single zero byte", In(1074, Zeros(33)),
       Request(Lib(0x4B3, {0})), 0, 14},
      {"a 45-character customer name goes as 20 and 13 bytes, Continuation 1 then 4",
       In(1074, Text(name45, 45)),
       Join({Request(Lib(0x4B3, Text(name45.substr(0, 20), 20), 1)),
             Request(Lib(0x4B3, Text(name45.substr(20, 13), 13), 4))}),
       0, 14},
      {"a short user id is one message with Continuation 0", In(1084, Text("tech", 25)),
       Request(Lib(0x4B2, Text("tech", 5))), 0, 14},
      {"a user id of 24 characters and its zero byte: 20 and 5 bytes", In(1084, Text(user24, 25)),
       Join({Request(Lib(0x4B2, Text(user24.substr(0, 20), 20), 1)),
             Request(Lib(0x4B2, Text(user24.substr(20), 5), 4))}),
       0, 14},
      {"GetCallHomeUserID joins its reply messages", In(1025),
       Join({Request(Lib(0x542)),
             Reply({Rep(0x542, Text(user24.substr(0, 20), 20), 1), Rep(0x542, Text(user24.substr(20), 20), 4)})}),
       0, 39, {{14, Text(user24, 25)}}},
      {"GetCallHomeCustomerName stops at 32 bytes", In(1015),
       Join({Request(Lib(0x543)),
             Reply({Rep(0x543, Text(name45.substr(0, 20), 20), 1),
                    Rep(0x543, Text(name45.substr(20, 20), 20), 4)})}),
       0, 47, {{14, Text(name45.substr(0, 32), 33)}}},
  };
  Tool tool(line_);
  Peer peer(line_);
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

// The three searches cover the secret as a dump would show it: plain, with the dump's dash falling
// inside it, and from its middle, where the repeated four bytes wrap. The account bytes and the
// task name must be found, so an empty trace cannot pass.
TEST_F(CallHome, PasswordBytesStayOutOfTheTraceFiles) {
  const support::ScratchDir dir("pelix-pwd");
  // "Zq7#Zq7#" in a dump would read 5a 71 37 23; the account's bytes show
  // that dumps are written at all.
  const Bytes secret = {0x5A, 0x71, 0x37, 0x23, 0x5A, 0x71, 0x37, 0x23};
  const Bytes account = {0x41, 0x63, 0x63, 0x74, 0x41, 0x63, 0x63, 0x74};
  {
    // The tool writes its trace files into dir. The block scope destroys tool and peer before the
    // files are read below.
    Tool tool(line_, dir.Path());
    Peer peer(line_);
    // The 17-byte password field takes eight secret bytes and nine zeros in, and sixteen bytes are
    // sent.
    CheckRow(tool, peer, {"set", In(1079, Cat({secret, Zeros(9)})),
                          Request(Lib(0x4AE, Cat({secret, Zeros(8)}))), 0, 14});
    // The get record is 14 + 17 = 31 bytes: the 8-byte reply padded with zeros to the width of the
    // field.
    CheckRow(tool, peer, {"get", In(1020), Ask(Lib(0x54C), Rep(0x54C, secret)), 0, 31,
                          {{14, Cat({secret, Zeros(9)})}}});
    CheckRow(tool, peer, {"account", In(1072, Cat({account, {0}})), Request(Lib(0x561, account)), 0, 14});
  }
  const std::string traces =
      support::ReadText(dir.File("PelixErr.TOVLOG")) + support::ReadText(dir.File("PelixPio.TOVLOG"));
  EXPECT_EQ(traces.find("5a 71 37 23"), std::string::npos);
  EXPECT_EQ(traces.find("5a 71 37-23"), std::string::npos);
  EXPECT_EQ(traces.find("37 23 5a 71"), std::string::npos);
  EXPECT_NE(traces.find("41 63 63 74"), std::string::npos);
  EXPECT_NE(traces.find("SetCallHomePwd"), std::string::npos);
}

// The port masks the password messages in its traces, whatever task sends
// or receives them: a plain message task that knows nothing of secrets sends
// the set message (its packets are masked; its own record is the caller's),
// and the reply to a get arrives after its task gave up waiting for it.
TEST_F(CallHome, PasswordMessagesAreMaskedWhateverTaskIsRunning) {
  support::ScratchDir dir("pelix-pwd");
  const Bytes sent = {0x5A, 0x71, 0x37, 0x23, 0x5A, 0x71, 0x37, 0x23};
  // A second secret that travels only in the late reply. It must stay out of both files, since the
  // task that asked for it has already returned when the reader traces it.
  const Bytes late = {0x6B, 0x62, 0x48, 0x34, 0x6B, 0x62, 0x48, 0x34};
  const std::string flow = dir.File("PelixErr.TOVLOG");
  const std::string port = dir.File("PelixPio.TOVLOG");
  {
    Tool tool(line_, dir.Path(), 1000);
    Peer peer(line_);
    // The set-password message is built here and sent as a raw message record through task 1069,
    // with set.Host() as its record form. This way the masking cannot depend on which task is
    // running.
    const Msg set = Lib(0x4AE, Cat({sent, Zeros(8)}));
    CheckRow(tool, peer, {"set through DebSendMessageAuto", In(1069, set.Host()), Request(set), 0, 14});

    // The peer takes the get request, expects the tool's FF 0F, waits 1000, then sends the reply
    // in a packet whose data starts A0 00. The pause places the reply after the get has returned,
    // as the status check below expects.
    peer.Play(Join({Request(Lib(0x54C)),
                    {Expect({0xFF, 0x0F}), Pause(1000), Send(Cat({{0xA0, 0x00}, Rep(0x54C, late).Wire()}))}}));
    const Tool::Result r = tool.Run(In(1020));
    EXPECT_NE(r.Status(), 0u);  // no reply in time
    // An empty text from Finish means the peer played its whole script, the late reply included.
    EXPECT_EQ(peer.Finish(), "");
    // The reader traces the late reply when it arrives (start of its dump).
    const std::string lateReply = "02 22 a0 00 00 00 fd 00-00 a5 4c 00";
    for (int i = 0; i < 600 && support::ReadText(flow).find(lateReply) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Without the late reply in the file, the absence checks below would prove nothing, so the
    // test stops here.
    ASSERT_NE(support::ReadText(flow).find(lateReply), std::string::npos) << "the late reply never reached the port";
  }
  // packets is the port trace alone, and all adds the flow trace. The first secret is searched
  // only in packets, because the set record in the flow trace is the caller's. The late secret
  // must be absent from both files.
  const std::string packets = support::ReadText(port);
  const std::string all = support::ReadText(flow) + packets;
  for (const char* hex : {"5a 71 37 23", "5a 71 37-23", "37 23 5a 71"}) {
    EXPECT_EQ(packets.find(hex), std::string::npos) << hex;
  }
  for (const char* hex : {"6b 62 48 34", "6b 62 48-34", "48 34 6b 62"}) {
    EXPECT_EQ(all.find(hex), std::string::npos) << hex;
  }
  // '*' is 0x2A, so masked bodies show as 2a in the dump; this proves the bodies were masked and
  // not dropped.
  EXPECT_NE(packets.find("2a 2a 2a 2a"), std::string::npos) << "the masked bodies are dumped";
}

// Calls TovRedactSecrets directly on raw byte streams. Only the set-password message and the reply
// to the password get are masked, at a fixed place in the packet, wherever the packet starts in
// the stream.
TEST(PortTraces, SecretsAreMaskedInPacketsAndGarbage) {
  // Wraps data as STX, LEN, data and BCC, where LEN is the data size cut to one byte.
  const auto packet = [](Bytes data) {
    Bytes w = {0x02, static_cast<uint8_t>(data.size())};
    w.insert(w.end(), data.begin(), data.end());
    w.push_back(0);  // BCC: not looked at
    return w;
  };
  const Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // setPwd is 37 bytes long, as the second garbage offset shows: 3 garbage bytes, this packet, the
  // 0x55 byte, then 16 into getReply gives 19 + 37 + 1. Its 20 masked bytes run from offset 16 to
  // 35, just before the BCC.
  const Bytes setPwd = packet(Cat({{0x10, 0x00}, Lib(0x4AE, body).Wire()}));
  const Bytes getReply = packet(Cat({{0xA0, 0x00}, Rep(0x54C, body).Wire()}));
  const Bytes account = packet(Cat({{0x10, 0x00}, Lib(0x561, body).Wire()}));
  // LEN 35, one more than the 34 of a password packet (the late reply dump above starts 02 22), so
  // nothing in it is masked.
  const Bytes dataOf35 = packet(Cat({{0xA0, 0x00, 0, 0, 0, 0, 0, 0x05, 0x4C}, Zeros(26)}));
  const Bytes masked(20, '*');
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<size_t> maskedAt;  // where 20 '*' must stand
  } cases[] = {
      {"set message", setPwd, {16}},
      {"reply to a get", getReply, {16}},
      {"other command", account, {}},
      {"data packet of another length", dataOf35, {}},
      {"inside garbage, twice", Cat({{0x02, 0x99, 0x02}, setPwd, {0x55}, getReply}), {19, 19 + 37 + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.bytes;
    // The return value tells whether anything was masked. want is the input with 20 '*' written at
    // each listed offset.
    EXPECT_EQ(TovRedactSecrets(b.data(), b.size()), !c.maskedAt.empty());
    Bytes want = c.bytes;
    for (size_t at : c.maskedAt) std::copy(masked.begin(), masked.end(), want.begin() + static_cast<long>(at));
    EXPECT_EQ(b, want);
  }
  // A packet cut short: what is there is masked, nothing beyond it touched.
  for (size_t n = 0; n <= setPwd.size(); ++n) {
    // The first n bytes of setPwd, followed by a guard byte 0xEE that lies beyond the length
    // passed.
    Bytes b(setPwd.begin(), setPwd.begin() + static_cast<long>(n));
    b.push_back(0xEE);
    TovRedactSecrets(b.data(), n);
    EXPECT_EQ(b.back(), 0xEE) << n;
    // The masked bytes are those of offsets 16 to 35 present in the prefix: none for n up to 16,
    // then n - 16 up to 36, then 20. For example, n = 20 gives 4.
    EXPECT_EQ(std::count(b.begin(), b.end(), '*'), static_cast<long>(n > 16 ? std::min<size_t>(n, 36) - 16 : 0)) << n;
  }
}

}  // namespace

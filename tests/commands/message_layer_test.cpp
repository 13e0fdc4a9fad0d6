// The message layer against a scripted library on a pseudo-terminal: the
// wire form of messages, primitives, data packets, multi-message replies,
// time-out recovery and cancel.
#include <gtest/gtest.h>

#include <chrono>

#include "DebRig.h"
#include "commands/TovDebTaskTable.h"

using namespace rig;

namespace {

class MessageLayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
};

// This is the frame that command 1011 with input {1} sends. The rows feed it different answers.
const Bytes kActiveNode = {0x54, 0x01, 0x01};
// This is the request that CheckConnection (1003) sends. Exactly one byte back means connected.
const Bytes kReadOneByte = {0x40, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01};

TEST_F(MessageLayer, PacketsAndPrimitives) {
  Tool tool(line_);
  Peer peer(line_);
  Bytes accountRequest = {0x10, 0x00, 0xFD, 0x44, 0x00, 0x04, 0x00, 0xA5, 0x62};
  // The request is zero-padded to 34 bytes. The bytes 0xA5 0x62 carry request word 0x562 with its
  // high bits set.
  accountRequest.resize(34, 0);
  // The rows run in order on one tool and peer, so each row's script must consume everything that
  // row puts on the line.
  const std::vector<Row> rows = {
      {"request word 0x0562 goes out as 0xA562 in a LEN 34 packet", In(1013),
       Join({{Expect(accountRequest), Send({0xFF, 0x00})},
             Reply({Msg{.srcNode = 0xFD, .command = 0x562, .body = {1, 2, 3, 4, 5, 6, 7, 8}}})}),
       0, 23, {{12, {0x00, 0x00}}, {14, {1, 2, 3, 4, 5, 6, 7, 8, 0}}}},
      {"a data packet of LEN 2 is valid and empty", In(1011, {1}),
       Join({Command(kActiveNode), Data({})}), 0, 15, {{14, {0}}}},
      {"a packet of LEN 1 is not data, yet acknowledged", In(1011, {1}),
       Join({Command(kActiveNode), {Send({0xA0}), Expect({0xFF, 0x00})}}), 0x20420005},
      {"primitive 0x0A is valid but not an acknowledgement", In(1011, {1}),
       Command(kActiveNode, 0x0A), 0x20420010, 0, {{12, {0x0A}}}},
      {"an unknown primitive code", In(1011, {1}), {Expect(kActiveNode), Send({0xFF, 0x07})},
       0x20420005},
      {"a primitive of LEN 3", In(1011, {1}), {Expect(kActiveNode), Send({0xFF, 0x00, 0x00})},
       0x20420004},
      {"Complete where data was due", In(1011, {1}),
       Join({Command(kActiveNode), {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}), 0x20420008},
      {"command error where data was due", In(1011, {1}),
       Join({Command(kActiveNode), {Send({0xA2, 0x00}), Expect({0xFF, 0x00})}}), 0x20420013},
      {"SCSI good ends SendScsiCDB", In(1071, Cat({Zeros(4), {2, 0x12, 0x34}})),
       Join({Command({0x60, 0x01, 0x12, 0x34}), {Send({0xA3, 0x00}), Expect({0xFF, 0x00})}}),
       0x20420015, 20, {{14, {0xFF}}}},
      {"SCSI error ends SendScsiCDB", In(1071, Cat({Zeros(4), {1, 0x00}})),
       Join({Command({0x60, 0x01, 0x00}), {Send({0xA3, 0x01}), Expect({0xFF, 0x00})}}),
       0x20420016},
      {"CheckConnection with one byte back", In(1003),
       Join({Command(kReadOneByte), Data({0x5A})}), 0, 18, {{14, {1, 0, 0, 0}}}},
      {"CheckConnection with two bytes back is not connected", In(1003),
       Join({Command(kReadOneByte), Data({0x5A, 0x5B})}), 0x20420004, 18, {{14, {0, 0, 0, 0}}}},
      {"a reply of two messages: Continuation 1 waits for the next, 4 ends it", In(1015),
       Join({Request(Msg{.node = 0xFD, .task = 0x44, .src = 4, .command = 0x543}),
             Reply({Msg{.srcNode = 0xFD, .cont = 1, .command = 0x543,
                        .body = Text("ABCDEFGHIJKLMNOPQRST", 20)},
                    Msg{.srcNode = 0xFD, .cont = 4, .command = 0x543, .body = Text("UVW", 20)}})}),
       0, 47, {{14, Text("ABCDEFGHIJKLMNOPQRSTUVW", 33)}}},
      {"SendDebugCommand turns the image STX BCC LEN DATA into wire order",
       In(1066, {0x02, 0xC4, 0x03, 0x90, 0x00, 0x31}), {Expect({0x90, 0x00, 0x31})}, 0, 14},
      {"ReceiveDebugCommand hands the packet over as STX BCC LEN DATA", In(1055, Le32(2000)),
       {Send({0xFF, 0x03})}, 0, 19, {{14, {0x02, 0x04, 0x02, 0xFF, 0x03}}}},
      {"SendDebugCommandResp reports a command-error packet as 0xA2", In(1133, {2, 0x72, 0x00}),
       {Expect({0x72, 0x00}), Send({0xA2, 0x00})}, 0, 14, {{12, {0xA2}}}},
      {"DebSendMessageAuto refuses a LengthCode above 20 before sending",
       In(1069, Cat({{0x21, 0x05, 0, 0, 0, 0x02, 0xF9}, Zeros(25)})), {}, 0x20420011},
      {"ResetCard sends primitive 0x20 and waits for nothing", In(1059), {Expect({0xFF, 0x20})},
       0, 14},
      {"a record shorter than its command's input is refused", In(1048, {0x21}), {}, 0x20420011},
      {"SetCommandTimeout then GetDefaultCommandTimeout", In(1109, Le32(3000)), {}, 0, 14},
      {"GetDefaultCommandTimeout", In(1108), {}, 0, 18, {{14, Le32(3000)}}},
  };
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

TEST_F(MessageLayer, ThreeTimeoutRecoveriesThenAbort) {
  Tool tool(line_, "", 2000);
  tool.Property().SetTimeouts(2000, 250, 2000);
  Peer peer(line_);
  // One packet arrives, then nothing: three time-outs are bridged without an
  // answer, the fourth is answered with PRIM_ABORT and ends the stream.
  peer.Play(Join({Data({0x11, 0x22}), {Expect({0xFF, 0x0F})}}));
  const auto start = std::chrono::steady_clock::now();
  // Le32(1) turns recovery on. The second run's Le32(0) answers the very first time-out with the
  // abort.
  Tool::Result r = tool.Run(In(1054, Le32(1)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(peer.Finish(), "");
  EXPECT_EQ(r.Status(), 1460u);
  EXPECT_EQ(r.out[13], 0x0F);
  // The data that did arrive stays in the output: 1 packet, 2 bytes.
  ASSERT_GE(r.out.size(), 22u);
  // From offset 14 the output reads: a 16-bit packet count of 1, a 32-bit byte count of 2, then
  // the two data bytes.
  EXPECT_EQ(Bytes(r.out.begin() + 14, r.out.begin() + 22),
            Bytes({1, 0, 2, 0, 0, 0, 0x11, 0x22}));
  EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 250));

  // Without recovery the first time-out is answered with the abort.
  peer.Play({Expect({0xFF, 0x0F})});
  r = tool.Run(In(1054, rig::Le32(0)));
  EXPECT_EQ(peer.Finish(), "");
  EXPECT_EQ(r.Status(), 1460u);
}

TEST_F(MessageLayer, StreamUntilCompleteAndCancelTakesOneMorePacket) {
  Tool tool(line_);
  Peer peer(line_);
  CheckRow(tool, peer,
           {"stream of two packets", In(1054, rig::Le32(0)),
            Join({Data({1, 2, 3}), Data({4}), {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}), 0, 24,
            {{13, {0x00}}, {14, {2, 0, 4, 0, 0, 0, 1, 2, 3, 4}}}});
  // Cancel at the first progress poll: the packet the library already sent
  // is taken (not acknowledged), then PRIM_ABORT goes out.
  tool.CancelAtPoll(1);
  CheckRow(tool, peer,
           {"cancel", In(1054, rig::Le32(0)),
            Join({Data({9, 8}), {Send({0xA0, 0x00, 7}), Expect({0xFF, 0x0F})}}), 0x20400001, 0,
            {{13, {0x0F}}, {14, {1, 0, 2, 0, 0, 0, 9, 8}}}});
  // Resetting the poll count keeps later runs on this tool from cancelling.
  tool.CancelAtPoll(0);
}

TEST_F(MessageLayer, LayerTasksRunByClients) {
  Tool tool(line_);
  Peer peer(line_);
  const Msg m{.node = 0x00, .task = 0x00, .srcNode = 0x31, .cont = 0, .command = 0x1E2,
              .param = 0x01020304, .body = {9, 8, 7}};
  // The expected host form reverses the two bytes at 5–6 and the four bytes at 8–11 of the wire
  // message, and leaves the rest as it came.
  Bytes host = m.Wire();
  std::swap(host[5], host[6]);
  std::swap(host[8], host[11]);
  std::swap(host[9], host[10]);
  // The input bytes 0x21 0x05 … 0xE2 0x01 become a message to node 0x21, task 5, command 0x1E2,
  // sent behind a 0x10 0x00 prefix.
  Bytes message34 = Cat({{0x10, 0x00}, Msg{.node = 0x21, .task = 0x05, .command = 0x1E2}.Wire()});
  const std::vector<Row> rows = {
      {"ReceiveData answers nothing", In(1052), {Send({0xA0, 0x00, 1, 2})}, 0, 17, {{13, {0xFF, 2, 1, 2}}}},
      {"ReceiveDataAuto acknowledges", In(1053), Data({5}), 0, 16, {{13, {0x00, 1, 5}}}},
      {"ReceiveDataAuto2 without recovery acknowledges", In(1138, rig::Le32(0)), Data({6}), 0, 16,
       {{13, {0x00, 1, 6}}}},
      {"ReceiveMessage keeps the message as it came", In(1056), {Send(Cat({{0xA0, 0x00}, m.Wire()}))}, 0, 46,
       {{14, m.Wire()}}},
      {"ReceiveMessageAuto converts to host order", In(1057), Data(m.Wire()), 0, 50,
       {{13, {0x00}}, {14, Le32(1)}, {18, host}}},
      {"ReceiveMessageAuto2 likewise", In(1145), Data(m.Wire()), 0, 50, {{14, Le32(1)}, {18, host}}},
      {"ReceivePrimitive", In(1058), {Send({0xFF, 0x05})}, 0, 15, {{14, {0x05}}}},
      {"ReceiveResponse takes a command-error packet", In(1134), {Send({0xA2, 0x00})}, 0, 15, {{14, {0xA2}}}},
      {"ReceivePacketAuto takes the whole DATA", In(1119), {Send({1, 2, 3}), Expect({0xFF, 0x00})}, 0, 18,
       {{13, {0x00, 3, 1, 2, 3}}}},
      {"SendPrimitive", In(1070, {0x0F}), {Expect({0xFF, 0x0F})}, 0, 14},
      {"SendComplete waits for nothing", In(1064), {Expect({0xA1, 0x00})}, 0, 14},
      {"SendCompleteAuto", In(1065), Command({0xA1, 0x00}, 0x05), 0, 14, {{12, {0x05}}}},
      {"SendDebugCommandAuto reports the primitive unjudged", In(1067, {3, 0x90, 0x00, 0x31}),
       Command({0x90, 0x00, 0x31}, 0x0A), 0, 14, {{12, {0x0A}}}},
      {"DebSendMessage waits for no primitive", In(1068, Cat({{0x21, 0x05, 0, 0, 0, 0xE2, 0x01}, Zeros(25)})),
       {Expect(message34)}, 0, 14},
      {"DebSendMessageAuto", In(1069, Cat({{0x21, 0x05, 0, 0, 0, 0xE2, 0x01}, Zeros(25)})), Command(message34), 0,
       14, {{12, {0x00}}}},
      {"ClearReceiveBuffer", In(1136), {}, 0, 14},
      {"sample1 runs child1", In(1302), {}, 0, 14},
      {"child1", In(1303), {}, 0, 14},
  };
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

TEST_F(MessageLayer, AChildThatCannotBeCreatedEndsItsParent) {
  Tool tool(line_);
  Peer peer(line_);
  // Without DebSendMessageAuto in the table, a message command has no child
  // to send with: 0x20420003 and nothing on the line.
  const STovTaskEntry without{kTovTaskTypeDebug, 1069, nullptr};
  // Only an entry for 1069 without a function is registered, so command 1104 cannot create its
  // child.
  TovRegisterDebTasks(&without, 1);
  CheckRow(tool, peer, {"no child", In(1104, {0x21}), {}, 0x20420003, 18});
  // The call without arguments registers the tasks again after the row, so the missing child does
  // not carry over to later tests.
  TovRegisterDebTasks();
}

}  // namespace

// One row per command task (or per group sharing a shape): the input record,
// the exact packets the library must see, its answers, and the output record
// and result the tool must leave. Run against a scripted library on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "DebRig.h"

using namespace rig;

namespace {

/// A request message as the tool must send it.
Msg Req(uint8_t node, uint8_t task, uint8_t src, uint16_t command, Bytes body = {}) {
  // Builds a request to node and task from source src; the other Msg fields keep their defaults.
  return Msg{.node = node, .task = task, .src = src, .command = command, .body = std::move(body)};
}
/// A reply message from node with the given Command and Body.
Msg Rep(uint8_t node, uint16_t command, Bytes body, uint8_t cont = 0) {
  // Builds a reply that carries node as its source node; the other fields keep their defaults.
  return Msg{.srcNode = node, .cont = cont, .command = command, .body = std::move(body)};
}
/// The reply Body 0x10, 0x11, ... 0x23: every copied byte shows where it came from.
Bytes Ramp() {
  // GetADCRegister's expected 0x11 0x10 0x13 0x12 ... shows its 16 bytes copied as two-byte values
  // with each pair swapped.
  Bytes b(20);
  for (size_t i = 0; i < 20; ++i) b[i] = static_cast<uint8_t>(0x10 + i);
  return b;
}
// Returns n bytes counting up from from. The uint8_t cast wraps past 0xFF, so Range(0, 253) is
// 0x00..0xFC.
Bytes Range(uint8_t from, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
  return b;
}
// Big-endian, the order message bodies carry numbers in, while records use Le32; for example,
// Be32(100) is 00 00 00 64.
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

/// A message command with one reply.
Script Ask(const Msg& request, const Msg& reply) { return Join({Request(request), Reply({reply})}); }
/// A message command without reply.
Script Tell(const Msg& request) { return Request(request); }

// Opens a fresh pseudo-terminal per test; a failed Open stops the test before RunAll runs.
class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  // All rows share one tool and one scripted peer and run in the order listed. Each row gives a
  // name, the input record, the exchange on the line, the result and, where checked, the output
  // length and the bytes expected at given offsets.
  void RunAll(const std::vector<Row>& rows) {
    Tool tool(line_);
    Peer peer(line_);
    for (const Row& row : rows) CheckRow(tool, peer, row);
  }
  plat::Pty line_;
};

// Debug commands go out as Command packets answered by Data packets, not as messages.
// WriteMemorySingle of 247 bytes fills LEN 255: 0x40 0x03 0x31, four address bytes, the count and
// the data make 3 + 4 + 1 + 247 = 255. 248 bytes would make 256, so that row is refused unsent.
TEST_F(CommandTable, DebugCommands) {
  // 0x18000070 in big-endian, as the command packet carries it. memIn holds node 0x31 and the same
  // address in little-endian, as the input record does.
  const Bytes addr = {0x18, 0x00, 0x00, 0x70};
  const Bytes memIn = Cat({{0x31}, Le32(0x18000070)});
  // b253 is 0x00..0xFC and b247 is 0x01..0xF7.
  const Bytes b253 = Range(0, 253), b247 = Range(1, 247);
  // Read outputs are a count byte, then the data: 4 bytes give 14 + 1 + 4 = 19, and 253 give 15 +
  // 253. ReadRegisterSingle takes width 4 and count 2 but sends 2 then 4, and returns 8 bytes; 4 ×
  // 64 = 256 is refused. A short Data packet is completed by one raw packet before the peer
  // expects FF 00. If the total stays short, the result is 0x20420004. GetNodeStatus accepts only
  // 0 or 1 and widens it to Le32.
  RunAll({
      {"ReadMemorySingle", In(1048, Cat({memIn, {4}})),
       Join({Command(Cat({{0x40, 0x01, 0x31}, addr, {4}})), Data({0xAA, 0xBB, 0xCC, 0xDD})}), 0,
       19, {{12, {0, 0}}, {14, {4, 0xAA, 0xBB, 0xCC, 0xDD}}}},
      {"ReadMemorySingle of 253 bytes", In(1048, Cat({memIn, {253}})),
       Join({Command(Cat({{0x40, 0x01, 0x31}, addr, {253}})), Data(b253)}), 0, 15 + 253,
       {{14, Cat({{253}, b253})}}},
      {"ReadMemorySingle of 254 bytes is refused unsent", In(1048, Cat({memIn, {254}})), {},
       0x20420011},
      {"ReadMemorySingle completes a short packet with one raw packet",
       In(1048, Cat({memIn, {6}})),
       Join({Command(Cat({{0x40, 0x01, 0x31}, addr, {6}})), Data({1, 2, 3, 4}),
             {Send({5, 6}), Expect({0xFF, 0x00})}}),
       0, 21, {{14, {6, 1, 2, 3, 4, 5, 6}}}},
      {"ReadMemorySingle with too few bytes", In(1048, Cat({memIn, {4}})),
       Join({Command(Cat({{0x40, 0x01, 0x31}, addr, {4}})), Data({1, 2}),
             {Send({3}), Expect({0xFF, 0x00})}}),
       0x20420004},
      {"WriteMemorySingle of 247 bytes fills a packet of LEN 255",
       In(1092, Cat({memIn, {247}, b247})),
       Command(Cat({{0x40, 0x03, 0x31}, addr, {247}, b247})), 0, 14, {{12, {0x00}}}},
      {"WriteMemorySingle of 248 bytes is refused unsent",
       In(1092, Cat({memIn, {248}, Range(0, 248)})), {}, 0x20420011},
      {"WriteMemorySingle refused by the library", In(1092, Cat({memIn, {1}, {9}})),
       Command(Cat({{0x40, 0x03, 0x31}, addr, {1, 9}}), 0x0F), 0x20420010, 14, {{12, {0x0F}}}},
      {"ReadRegisterSingle sends count before width", In(1051, Cat({memIn, {4, 2}})),
       Join({Command(Cat({{0x40, 0x11, 0x31}, addr, {2, 4}})), Data(Range(1, 8))}), 0, 23,
       {{14, Cat({{8}, Range(1, 8)})}}},
      {"ReadRegisterSingle 4 x 64 is refused unsent", In(1051, Cat({memIn, {4, 64}})), {},
       0x20420011},
      {"ReadRegisterSingle of width 0 is refused", In(1051, Cat({memIn, {0, 4}})), {},
       0x20420011},
      {"WriteRegisterSingle", In(1096, Cat({memIn, {2, 4}, {9, 8, 7, 6}})),
       Command(Cat({{0x40, 0x13, 0x31}, addr, {2, 9, 8, 7, 6}})), 0, 14},
      {"WriteRegisterSingle of 248 bytes is refused", In(1096, Cat({memIn, {1, 248}, Zeros(248)})),
       {}, 0x20420011},
      {"GetNodeStatus 1", In(1032, {0x41}), Join({Command({0x51, 0x01, 0x41}), Data({1})}), 0, 18,
       {{14, {1, 0, 0, 0}}}},
      {"GetNodeStatus 0", In(1032, {0x41}), Join({Command({0x51, 0x01, 0x41}), Data({0})}), 0, 18,
       {{14, {0, 0, 0, 0}}}},
      {"GetNodeStatus out of range", In(1032, {0x41}),
       Join({Command({0x51, 0x01, 0x41}), Data({2})}), 0x20420014},
      {"GetNodeStatus without data", In(1032, {0x41}),
       Join({Command({0x51, 0x01, 0x41}), Data({})}), 0x20420004},
      {"GetCodeVersion", In(1026, {0x21}), Join({Command({0x52, 0x01, 0x21}), Data(Text("A030", 4))}),
       0, 20, {{14, {5, 'A', '0', '3', '0', 0}}}},
      {"GetLibStatus", In(1030), Join({Command({0x53, 0x01}), Data({7, 8, 9})}), 0, 16,
       {{14, {7, 8}}}},
      {"GetLibStatus short", In(1030), Join({Command({0x53, 0x01}), Data({7})}), 0x20420004},
      {"GetActiveNode", In(1011, {1}), Join({Command({0x54, 0x01, 0x01}), Data({0x11, 0x21, 0x31})}),
       0, 18, {{14, {3, 0x11, 0x21, 0x31}}}},
      {"ReadNodeCardVPD", In(1049, {0x41}),
       Join({Command({0x55, 0x01, 0x41}), Data({1, 2, 3}), Data({4, 5}),
             {Send({0xA1, 0x00}), Expect({0xFF, 0x00})}}),
       0, 23, {{14, {5, 0, 0, 0, 1, 2, 3, 4, 5}}}},
      {"WriteNodeCardVPDSingle", In(1094, {0x41, 3, 7, 8, 9}),
       Command({0x56, 0x01, 0x41, 7, 8, 9}), 0, 14},
      {"WriteNodeCardVPDSingle of 253 bytes is refused", In(1094, Cat({{0x41, 253}, Zeros(253)})),
       {}, 0x20420011},
      {"ProgramCardVPD", In(1045, {0x41}), Command({0x57, 0x01, 0x41}), 0, 14},
      {"ThreadControl mode 1", In(1087, {0x31, 1}),
       Join({Command({0x58, 0x03, 0x31}), Data({5})}), 0, 15, {{14, {5}}}},
      {"ThreadControl mode 3 is refused", In(1087, {0x31, 3}), {}, 0x20420011},
      {"InterruptControl mode 2", In(1037, {0x31, 2}),
       Join({Command({0x58, 0x10, 0x31}), Data({0})}), 0, 18, {{14, {1, 0, 0, 0}}}},
      {"InterruptControl mode 0, interrupts off", In(1037, {0x31, 0}),
       Join({Command({0x58, 0x11, 0x31}), Data({1})}), 0, 18, {{14, {0, 0, 0, 0}}}},
      {"SendScsiCDB with a data packet", In(1071, Cat({Zeros(4), {3, 0x12, 0, 0}})),
       Join({Command({0x60, 0x01, 0x12, 0, 0}), Data({1, 2})}), 0, 20, {{14, {0xFF, 0}}}},
      {"ResetNode", In(1060, {0x31}), Command({0x90, 0x00, 0x31}), 0, 14},
  });
}

// Node service messages are asked of the node named in the input. A reply from another node (0x22
// for 0x21) gives 0x20420014 with a zeroed output. GetMCPCardPass and CheckNodeCardPass take reply
// byte 7 (0x17). GetConnectedMCC returns the reply's node field, 0x43, not a body byte.
// ChangeRezeroLibTimer sends its Le32 input as Be32 and waits for no reply.
TEST_F(CommandTable, NodeServiceMessages) {
  const Bytes ramp = Ramp();
  // ResetCFCard sends 0x0A, CF.TXT and a zero byte, and its reply must be command 0x013; the body
  // 0 0 1 0 gives 0x20420043. ClearInventory copies the reply in host form into bytes 14 to 45, so
  // the record is 46 bytes.
  RunAll({
      {"GetNodeVersion", In(1104, {0x21}),
       Ask(Req(0x21, 0x05, 0, 0x1E2), Rep(0x21, 0x1E2, ramp)), 0, 18, {{14, {0x10, 0x11, 0x12, 0x13}}}},
      {"GetNodeVersion answered by another node", In(1104, {0x21}),
       Ask(Req(0x21, 0x05, 0, 0x1E2), Rep(0x22, 0x1E2, ramp)), 0x20420014, 18, {{14, {0, 0, 0, 0}}}},
      {"GetSRCNodeVersion", In(1177, {0x23}),
       Ask(Req(0x23, 0xB7, 0, 0x1E2), Rep(0x23, 0x1E2, ramp)), 0, 18, {{14, {0x10, 0x11, 0x12, 0x13}}}},
      {"GetADCRegister", In(1012, {0x41}), Ask(Req(0x41, 0x05, 0, 0x1E8), Rep(0x41, 0x1E8, ramp)),
       0, 30,
       {{14, {0x11, 0x10, 0x13, 0x12, 0x15, 0x14, 0x17, 0x16, 0x19, 0x18, 0x1B, 0x1A, 0x1D, 0x1C,
              0x1F, 0x1E}}}},
      {"GetMCPCardPass", In(1157, {0x41}), Ask(Req(0x41, 0x05, 4, 0x1F6), Rep(0x41, 0x1F6, ramp)),
       0, 15, {{14, {0x17}}}},
      {"CheckNodeCardPass", In(1158, {0x42}), Ask(Req(0x42, 0x05, 4, 0x1F6), Rep(0x42, 0x1F6, ramp)),
       0, 15, {{14, {0x17}}}},
      {"GetConnectedMCC", In(1160, {0x41}),
       Ask(Req(0x41, 0x05, 4, 0x1F6), Msg{.node = 0x43, .srcNode = 0x41, .command = 0x1F6}), 0, 15,
       {{14, {0x43}}}},
      {"ChangeRezeroLibTimer", In(1001, Cat({Le32(0x01020304), {1}})),
       Tell(Req(0x32, 0x05, 0, 0x1E1, {1, 2, 3, 4})), 0, 14},
      {"GetPowerStatus", In(1033, {0x41}), Ask(Req(0x41, 0x2E, 0, 0x2E5), Rep(0x41, 0x2E5, ramp)),
       0, 16, {{14, {0x11, 0x12}}}},
      {"ResetCFCard", In(1135, {0x41}),
       Ask(Req(0x41, 0x12, 4, 0x012, {0x0A, 'C', 'F', '.', 'T', 'X', 'T', 0}), Rep(0x41, 0x013, {})),
       0, 14},
      {"ResetCFCard without a card", In(1135, {0x41}),
       Ask(Req(0x41, 0x12, 4, 0x012, {0x0A, 'C', 'F', '.', 'T', 'X', 'T', 0}),
           Rep(0x41, 0x013, {0, 0, 1, 0})),
       0x20420043},
      {"ResetCFCard with another reply command", In(1135, {0x41}),
       Ask(Req(0x41, 0x12, 4, 0x012, {0x0A, 'C', 'F', '.', 'T', 'X', 'T', 0}), Rep(0x41, 0x014, {})),
       0x20420012},
      {"ClearInventory", In(1182, {0x41}),
       Ask(Req(0x41, 0x46, 0, 0x186, {1}), Rep(0x41, 0x186, ramp)), 0, 46,
       {{14, Rep(0x41, 0x186, ramp).Host()}}},
      {"NDLFULibraryReset", In(1162), Tell(Req(0x41, 0x03, 4, 0x3F7)), 0, 14},
  });
}

// A selector byte picks the XY node, 0 giving 0x11 and 1 giving 0x12. It is the only input byte of
// RezeroXY and GetXYPosition, and the last byte of MoveAbsolute and MoveRelative. The first byte
// of those two is the axis: 0 for both axes (0x3B2), 1 for X (0x3B3), 2 for Y (0x3B4); 3 is
// refused unsent.
TEST_F(CommandTable, RoboticsAndPanel) {
  // SRCPosition2Element sends to node 0x60 for car 16 and to node 38 for car 5, and to 0xFF when
  // its last byte is 1; a reply from 0x60 then passes. GetPEAInformation writes bit 3 of reply
  // byte 2 at offset 18 (0x0B has it set, 0x01 clear), then reply byte 3. SetOnOffSlots sends only
  // the low byte of each Le32, and ends with 1 for a nonzero last value and 5 for zero.
  const Bytes ramp = Ramp();
  // The same four numbers, once as message bodies carry them and once as records do.
  const Bytes values = Cat({Be32(1), Be32(2), Be32(3), Be32(4)});
  const Bytes valuesHost = Cat({Le32(1), Le32(2), Le32(3), Le32(4)});
  // Body 0 marks a successful rezero: the record gets 1 at offset 14 and the reply's host form at
  // 18. RezeroPicker's body 5 gives 0 with result 0, so the failure shows only in the record.
  const Msg zeroReply = Rep(0x32, 0x332, {0});
  // GetAccessorCalOffset joins three replies (Continuation 1, 2, 4) into three 20-byte groups,
  // each an Le32 index then up to four values zero-padded: 4 + 16, 4 + 8 + 8 and 4 + 4 + 12, so 14
  // + 60 = 74. Two replies give 0x20420012. SetAccessorCalOffset sends one message per 20-byte
  // record, with its first value as the parameter, and the all-zero record goes without a body.
  // MoveCartridge turns sense bytes 3B 0E into the result 0x20423B0E and also writes it at offset
  // 14.
  RunAll({
      {"CalibrateLibrary", In(1002), Tell(Req(0x31, 0x4C, 0, 0x02A)), 0, 14},
      {"OfflineLibrary", In(1042), Tell(Req(0x31, 0x4B, 0, 0x280)), 0, 14},
      {"OnlineLibrary", In(1043), Tell(Req(0x31, 0x4B, 0, 0x281)), 0, 14},
      {"RezeroLibrary", In(1061, {1}), Ask(Req(0x32, 0x4C, 0, 0x332), zeroReply), 0, 50,
       {{14, {1, 0, 0, 0}}, {18, zeroReply.Host()}}},
      {"RezeroPicker failing", In(1062, {0}), Ask(Req(0x31, 0x48, 0, 0x332), Rep(0x31, 0x332, {5})),
       0, 50, {{14, {0, 0, 0, 0}}}},
      {"RezeroXY", In(1063, {1}), Ask(Req(0x12, 0x71, 0, 0x332), Rep(0x12, 0x332, {0})), 0, 50,
       {{14, {1, 0, 0, 0}}}},
      {"TurnOnCalSensor", In(1089, {0}), Ask(Req(0x31, 0x41, 0, 0x02C), Rep(0x31, 0x02C, ramp)), 0,
       46, {{14, Rep(0x31, 0x02C, ramp).Host()}}},
      {"TurnOffCalSensor", In(1088, {1}), Ask(Req(0x32, 0x41, 0, 0x02D), Rep(0x32, 0x02D, ramp)), 0,
       46},
      {"GetFiducialData", In(1029, {2, 4, 6, 3, 1, 5}),
       Ask(Req(0x32, 0x41, 0, 0x023, {2, 4, 6, 0x53}), Rep(0x32, 0x022, values)), 0, 30,
       {{14, valuesHost}}},
      {"GetFiducialData with another reply command", In(1029, {2, 4, 6, 3, 1, 5}),
       Ask(Req(0x32, 0x41, 0, 0x023, {2, 4, 6, 0x53}), Rep(0x32, 0x023, values)), 0x20420012},
      {"SetFiducialData", In(1085, Cat({{2, 4, 6, 3, 0, 1}, valuesHost})),
       Tell(Req(0x31, 0x41, 0, 0x024, Cat({{2, 4, 6, 0x13}, values}))), 0, 14},
      {"GetAccessorCalOffset, three messages", In(1117, {0}),
       Join({Request(Req(0x31, 0x41, 0, 0x033)),
             Reply({Rep(0x31, 0x035, values, 1), Rep(0x31, 0x035, Cat({Be32(5), Be32(6)}), 2),
                    Rep(0x31, 0x035, Be32(9), 4)})}),
       0, 74,
       {{14, Cat({Le32(1), valuesHost, Le32(2), Le32(5), Le32(6), Zeros(8), Le32(3), Le32(9),
                  Zeros(12)})}}},
      {"GetAccessorCalOffset, two messages", In(1117, {0}),
       Join({Request(Req(0x31, 0x41, 0, 0x033)),
             Reply({Rep(0x31, 0x035, values, 1), Rep(0x31, 0x035, values, 4)})}),
       0x20420012},
      {"SetAccessorCalOffset, one message per record", In(1118, Cat({{1}, Le32(0x0A0B), valuesHost,
                                                                      Le32(7), Zeros(16), Le32(0x0C0D),
                                                                      valuesHost})),
       Join({Request(Msg{.node = 0x32, .task = 0x41, .command = 0x034, .param = 0x0A0B, .body = values}),
             Request(Msg{.node = 0x32, .task = 0x41, .command = 0x034, .param = 7}),
             Request(Msg{.node = 0x32, .task = 0x41, .command = 0x034, .param = 0x0C0D, .body = values})}),
       0, 15, {{14, {0x0D}}}},
      {"GetXYPosition", In(1035, {0}), Ask(Req(0x11, 0x71, 0, 0x3B9), Rep(0x11, 0x3B9, values)), 0,
       22, {{14, Cat({Le32(1), Le32(2)})}}},
      {"MoveAbsolute both axes", In(1040, Cat({{0}, Le32(100), Le32(200), {1}})),
       Ask(Req(0x12, 0x71, 0, 0x3B2, Cat({Be32(100), Be32(200)})), Rep(0x12, 0x3B2, ramp)), 0, 46,
       {{14, Rep(0x12, 0x3B2, ramp).Host()}}},
      {"MoveAbsolute X", In(1040, Cat({{1}, Le32(100), Le32(200), {0}})),
       Ask(Req(0x11, 0x71, 0, 0x3B3, Be32(100)), Rep(0x11, 0x3B3, ramp)), 0, 46},
      {"MoveAbsolute Y", In(1040, Cat({{2}, Le32(100), Le32(200), {0}})),
       Ask(Req(0x11, 0x71, 0, 0x3B4, Be32(200)), Rep(0x11, 0x3B4, ramp)), 0, 46},
      {"MoveAbsolute axis 3 is refused unsent", In(1040, Cat({{3}, Le32(100), Le32(200), {0}})), {},
       0x20420011},
      {"MoveRelative both axes", In(1041, Cat({{0}, Le32(1), Le32(2), {0}})),
       Ask(Req(0x11, 0x71, 0, 0x3B5, Cat({Be32(1), Be32(2)})), Rep(0x11, 0x3B5, ramp)), 0, 46},
      {"MoveRelative Y", In(1041, Cat({{2}, Le32(1), Le32(2), {0}})),
       Ask(Req(0x11, 0x71, 0, 0x3B7, Be32(2)), Rep(0x11, 0x3B7, ramp)), 0, 46},
      {"Position2Element", In(1044, {0x34, 0x12, 0x00, 1, 2}),
       Ask(Req(0x32, 0x4C, 0, 0x003, {0, 0x2B, 0, 0, 0x00, 0x12, 0x34, 0, 0, 0, 0x80}),
           Rep(0x32, 0x003, ramp)),
       0, 46},
      {"InitElement", In(1036, {0x10, 0x02, 0x05, 0x00, 0}),
       Ask(Req(0x31, 0x4C, 0, 0x003, {0, 0xE7, 0, 0x02, 0x10, 0, 0, 0x00, 0x05}),
           Rep(0x31, 0x003, ramp)),
       0, 46},
      {"MoveCartridge", In(1163, Cat({Le16(0x0102), Le16(0x0304), {0, 0}})),
       Ask(Req(0x31, 0x4C, 4, 0x003, {0, 0xA5, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0x30}),
           Rep(0x31, 0x003, {0})),
       0, 18, {{14, {0, 0, 0, 0}}}},
      {"MoveCartridge rejected: the sense code is the result", In(1163, Cat({Le16(0x0102), Le16(0x0304), {0, 1}})),
       Ask(Req(0x32, 0x4C, 4, 0x003, {0, 0xA5, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0x30}),
           Rep(0x32, 0x003, {0x02, 0x3B, 0x0E})),
       0x20423B0E, 18, {{14, Le32(0x20423B0E)}}},
      {"SRCPosition2Element car 16", In(1176, {0x22, 0x11, 16, 0}),
       Ask(Req(0x60, 0x53, 0, 0x003, {0, 0x2B, 0, 0, 0, 0x11, 0x22}), Rep(0x60, 0x003, ramp)), 0, 46},
      {"SRCPosition2Element car 5", In(1176, {0x22, 0x11, 5, 0}),
       Ask(Req(38, 0x53, 0, 0x003, {0, 0x2B, 0, 0, 0, 0x11, 0x22}), Rep(38, 0x003, ramp)), 0, 46},
      {"SRCPosition2Element to all cars", In(1176, {0x22, 0x11, 5, 1}),
       Ask(Req(0xFF, 0x53, 0, 0x003, {0, 0x2B, 0, 0, 0, 0x11, 0x22}), Rep(0x60, 0x003, ramp)), 0, 46},
      {"GetPEAInformation", In(1165, {0x34, 0x12}),
       Ask(Req(0x31, 0x46, 4, 0x1A6, {0x12, 0x34}), Rep(0x31, 0x1A6, {0, 0, 0x0B, 0x77})), 0, 23,
       {{18, {1, 0, 0, 0, 0x77}}}},
      {"GetPEAInformation, bit 3 clear", In(1165, {0x34, 0x12}),
       Ask(Req(0x31, 0x46, 4, 0x1A6, {0x12, 0x34}), Rep(0x31, 0x1A6, {0, 0, 0x01, 0x77})), 0, 23,
       {{18, {0, 0, 0, 0, 0x77}}}},
      {"SetOnOffSlots on", In(1189, Cat({Le32(0x101), Le32(2), Le32(3), Le32(9)})),
       Tell(Req(0x31, 0x44, 0, 0x64E, {1, 2, 3, 1})), 0, 14},
      {"SetOnOffSlots off", In(1189, Cat({Le32(1), Le32(2), Le32(3), Le32(0)})),
       Tell(Req(0x31, 0x44, 0, 0x64E, {1, 2, 3, 5})), 0, 14},
      {"LockIOStation", In(1038), Ask(Req(0x21, 0x64, 0, 0x20D, {1}), Rep(0x21, 0x20D, {0})), 0, 18,
       {{14, {1, 0, 0, 0}}}},
      {"UnlockIOStation refused", In(1090), Ask(Req(0x21, 0x64, 0, 0x20D, {2}), Rep(0x21, 0x20D, {1})),
       0, 18, {{14, {0, 0, 0, 0}}}},
      {"DoOpePanelCommand", In(1110, {0x05, 0x07}), Tell(Req(0x21, 0x65, 4, 0x202, {7, 5})), 0, 14},
  });
}

// GetInstalledDevicesNum needs two replies. The first 18 bytes of the first reply, pair-swapped,
// then byte 2 of the last, 0x42, make 14 + 19 = 33; a single reply gives 0x20420014. The ramp's
// byte 3 is 0x13, so GetInstalledDevice accepts type 0x13, and type 0x14 gives 0x20420024.
TEST_F(CommandTable, SettingsDrivesAndShuttleCars) {
  const Bytes ramp = Ramp();
  // Builds messages to the library node 0xFD, task 0x44, from source 4.
  auto lib = [](uint16_t c, Bytes body = {}) { return Req(0xFD, 0x44, 4, c, std::move(body)); };
  // Several gets expect a reply command other than the one they send: 0x1D1 is answered by 0x1D0,
  // 0x576 by 0x578 and 0x651 by 0x755. A reply that echoes the request command gives 0x20420012.
  // GetDriveSerial asked for 20 bytes takes 13, giving count byte 13 and a record of 14 + 1 + 13 =
  // 28. CheckSRCConnection writes two Le32 flags: reply 0x7A0 sets both, 0x002 only the second.
  // Sent to all cars, the second flag follows bit 7 of reply byte 2.
  std::vector<Row> rows = {
      {"GetInstalledDevicesNum", In(1116),
       Join({Request(lib(0x0D2, {1, 0xFF, 1})),
             Reply({Rep(0xFD, 0x0D2, ramp, 1), Rep(0xFD, 0x0D2, {0, 0, 0x42}, 4)})}),
       0, 33,
       {{14, {0x11, 0x10, 0x13, 0x12, 0x15, 0x14, 0x17, 0x16, 0x19, 0x18, 0x1B, 0x1A, 0x1D, 0x1C,
              0x1F, 0x1E, 0x21, 0x20, 0x42}}}},
      {"GetInstalledDevicesNum with one message", In(1116),
       Ask(lib(0x0D2, {1, 0xFF, 1}), Rep(0xFD, 0x0D2, ramp)), 0x20420014},
      {"GetInstalledDevice", In(1102, {3, 4, 0x13}),
       Ask(lib(0x0ED, {3, 4, 0, 0x13}), Rep(0xFD, 0x0ED, ramp)), 0, 17, {{14, {0x16, 0x1B, 0x1A}}}},
      {"GetInstalledDevice of another type", In(1102, {3, 4, 0x14}),
       Ask(lib(0x0ED, {3, 4, 0, 0x14}), Rep(0xFD, 0x0ED, ramp)), 0x20420024},
      {"GetInstalledFrameVPD keeps its three texts terminated", In(1097, {2}),
       Ask(lib(0x3A1, {2}), Rep(0xFD, 0x3A1, ramp)), 0, 31,
       {{14, {0x11, 0x12, 0x13, 0x14, 0, 0x15, 0x16, 0x17, 0, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
              0}}}},
      {"GetLibrarySerialNumber", In(1131),
       Ask(Req(0xFD, 0x4B, 4, 0x1D1, {1}), Rep(0xFD, 0x1D0, ramp)), 0, 22,
       {{14, {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0}}}},
      {"GetLibrarySerialNumber with another reply command", In(1131),
       Ask(Req(0xFD, 0x4B, 4, 0x1D1, {1}), Rep(0xFD, 0x1D1, ramp)), 0x20420012},
      {"GetLibrarySerialNumberFromOPC", In(1154),
       Ask(Req(0xFC, 0x4B, 4, 0x1D1, {1}), Rep(0xFC, 0x1D0, ramp)), 0, 22, {{14, {0x12}}}},
      {"GetLibrarySerialNumberLength", In(1113), Ask(lib(0x576), Rep(0xFD, 0x578, {7})), 0, 15,
       {{14, {7}}}},
      {"GetLibrarySerialNumberLength with another reply command", In(1113),
       Ask(lib(0x576), Rep(0xFD, 0x576, {7})), 0x20420012},
      {"GetAccessorGainSetting", In(1156), Ask(lib(0x651), Rep(0xFD, 0x755, {3})), 0, 15, {{14, {3}}}},
      {"GetAccessorGainSetting with another reply command", In(1156),
       Ask(lib(0x651), Rep(0xFD, 0x651, {3})), 0x20420012},
      {"GetInventoryChecksum", In(1184), Ask(lib(0x662, {1}), Rep(0xFD, 0x662, {9, 1})), 0, 15,
       {{14, {1}}}},
      {"SetInventoryChecksum reads one reply", In(1183, {1}),
       Ask(lib(0x662, {2, 1}), Rep(0xFD, 0x662, {})), 0, 14},
      {"GetInventoryAutocorrect", In(1186), Ask(lib(0x663, {1}), Rep(0xFD, 0x663, {9, 0})), 0, 15,
       {{14, {0}}}},
      {"SetInventoryAutocorrect", In(1185, {0}), Ask(lib(0x663, {2, 0}), Rep(0xFD, 0x663, {})), 0, 14},
      {"GetJiggleSetting", In(1181), Ask(Req(0xFD, 0x44, 0, 0x660), Rep(0xFD, 0x660, ramp)), 0, 47,
       {{46, {0x10}}}},
      {"SetJiggleSetting", In(1180, {4}), Ask(Req(0xFD, 0x44, 0, 0x65A, {4}), Rep(0xFD, 0x65A, ramp)),
       0, 46, {{14, Rep(0xFD, 0x65A, ramp).Host()}}},
      {"SetCoDFrame", In(1192, {5, 6}), Ask(Req(0xFD, 0x44, 0x44, 0x64F, {6, 5}), Rep(0xFD, 0x64F, {})),
       0, 14},
      {"GetInstalledDriveString", In(1098, {2, 3}),
       Ask(Req(0x42, 0x23, 4, 0x162), Rep(0x42, 0x162, ramp)), 0, 36,
       {{14, Cat({Range(0x10, 16), {0}, Range(0x20, 4), {0}})}}},
      {"GetInstalledDriveType", In(1099, {2, 3}), Ask(Req(0x42, 0x23, 4, 0x18B), Rep(0x42, 0x18B, ramp)),
       0, 16, {{14, {0x10, 0x11}}}},
      {"GetInstalledDriveSerNum", In(1100, {1, 12}),
       Ask(Req(0x41, 0x2C, 4, 0x18D), Rep(0x41, 0x18D, ramp)), 0, 27,
       {{14, Cat({Range(0x10, 12), {0}})}}},
      {"GetInstalledDriveDCCVPD", In(1101, {1, 1}),
       Ask(Req(0x41, 0x21, 4, 0x188, {1}), Rep(0x41, 0x188, ramp)), 0, 21,
       {{14, Cat({Range(0x12, 6), {0}})}}},
      {"GetDriveSerial asked for 20 takes 13", In(1106, {1, 2, 20}),
       Ask(Req(0x41, 0x22, 4, 0x18D), Rep(0x41, 0x153, ramp)), 0, 28,
       {{14, Cat({{13}, Range(0x10, 13)})}}},
      {"GetDriveSerial with another reply command", In(1106, {1, 2, 8}),
       Ask(Req(0x41, 0x22, 4, 0x18D), Rep(0x41, 0x18D, ramp)), 0x20420012},
      {"SetDriveSerial sends a message of n + 12 bytes", In(1107, Cat({{1, 2, 5}, Text("ABCDE", 13)})),
       Ask(Msg{.node = 0x41, .task = 0x22, .src = 4, .command = 0x17C, .lengthCode = 5,
               .body = Text("ABCDE", 5)},
           Rep(0x41, 0x17C, {})),
       0, 14},
      {"SetLTODriveVPD", In(1112, {1, 2, 0x33, 0x44}), Tell(Req(0x41, 0x22, 4, 0x18C, {0x33, 0x44})),
       0, 14},
      {"CheckSRCConnection to one car, connected", In(1172, {0x23, 0x60}),
       Ask(Req(0x23, 0x60, 0xB6, 0x7A2), Rep(0x23, 0x7A0, ramp)), 0, 54,
       {{14, {1, 0, 0, 0, 1, 0, 0, 0}}, {22, Rep(0x23, 0x7A0, ramp).Host()}}},
      {"CheckSRCConnection to one car, ready only", In(1172, {0x23, 0x60}),
       Ask(Req(0x23, 0x60, 0xB6, 0x7A2), Rep(0x23, 0x002, ramp)), 0, 54,
       {{14, {0, 0, 0, 0, 1, 0, 0, 0}}}},
      {"CheckSRCConnection to all cars, bit 7 clear", In(1172, {0xFF, 0x60}),
       Ask(Req(0xFF, 0x60, 0xB6, 0x7A2), Rep(0x23, 0x7A0, {0, 0, 0x7F})), 0, 54,
       {{14, {1, 0, 0, 0, 0, 0, 0, 0}}}},
      {"CheckSRCConnection to all cars, bit 7 set", In(1172, {0xFF, 0x60}),
       Ask(Req(0xFF, 0x60, 0xB6, 0x7A2), Rep(0x23, 0x7A0, {0, 0, 0x80})), 0, 54,
       {{14, {1, 0, 0, 0, 1, 0, 0, 0}}}},
      {"GetSRCPowerStatus", In(1174, {0x24}), Ask(Req(0x24, 0x67, 0, 0x7A2), Rep(0x24, 0x7A2, ramp)),
       0, 16, {{14, {0x10}}}},
  };
  // The one-byte library settings: a get copies Body 0, a set sends in[14].
  const struct {
    // The get and set task numbers of each one-byte setting, and the message commands they send.
    uint16_t get, set, getCommand, setCommand;
  } settings[] = {{1113, 1114, 0, 0x577},     {1147, 1146, 0x75D, 0x75E}, {1149, 1148, 0x69E, 0x69F},
                  {1156, 1155, 0, 0x650},     {1190, 1191, 0x665, 0x664}, {1194, 1195, 0x667, 0x666},
                  {1196, 1197, 0x5CA, 0x5C9}};
  for (const auto& s : settings) {
    // getCommand 0 adds no get row: 1113 and 1156 already have rows above, because their replies
    // come with another command.
    if (s.getCommand != 0) {
      // A get copies reply byte 0, which is 0x10 from the ramp, into a 15-byte record.
      rows.push_back({"get setting " + std::to_string(s.get), In(s.get),
                      Ask(lib(s.getCommand), Rep(0xFD, s.getCommand, ramp)), 0, 15, {{14, {0x10}}}});
    }
    // A set sends the input's one byte, 0x5A, and waits for no reply.
    rows.push_back({"set setting " + std::to_string(s.set), In(s.set, {0x5A}),
                    Tell(lib(s.setCommand, {0x5A})), 0, 14});
  }
  RunAll(rows);
}

}  // namespace

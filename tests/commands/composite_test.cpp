// Composite commands: chunked reads and writes, the world-wide node name,
// calibration data, the fiducial move, the panel screen and the frame's
// drive data, each against a scripted library on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

#include "DebRig.h"
#include "ScratchDir.h"
#include "TextFiles.h"

using namespace rig;

namespace {

// Big-endian: the library's commands carry addresses and values most significant byte first, while
// the tool's inputs and outputs use Le32, as the offset rows below show.
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes Pattern(size_t n, unsigned seed) {
  Bytes b(n);
  // Byte i is i*7+seed cut to 8 bits, so seed 3 gives 3, 10, 17 and so on; a shifted or mis-sliced
  // copy then fails the byte comparison.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}
Bytes Slice(const Bytes& b, size_t from, size_t n) {
  // Precondition: from+n must not exceed b.size(), since nothing checks the bounds.
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}
/// The library's side of reading n bytes of memory in chunks of 253.
Script MemoryReads(uint8_t node, uint32_t address, const Bytes& memory) {
  Script s;
  for (size_t done = 0; done < memory.size(); done += 253) {
    // Each chunk asks for at most 253 bytes at the address plus what is done; 150000 bytes make
    // 592 full chunks and a last one of 224 (150000 - 592*253).
    const size_t n = std::min<size_t>(253, memory.size() - done);
    Script c = Join({Command(Cat({{0x40, 0x01, node}, Be32(address + static_cast<uint32_t>(done)),
                                  {static_cast<uint8_t>(n)}})),
                     Data(Slice(memory, done, n))});
    // Appending command and data chunk by chunk makes the script expect the chunks strictly in
    // address order.
    s.insert(s.end(), c.begin(), c.end());
  }
  return s;
}
Script MemoryWrite(uint8_t node, uint32_t address, const Bytes& data, uint8_t prim = 0x00) {
  // prim goes to Command as its second argument; the rows pass 0x0F or 0x0A for a write the
  // library refuses.
  return Command(Cat({{0x40, 0x03, node}, Be32(address), {static_cast<uint8_t>(data.size())}, data}), prim);
}
Msg Req(uint8_t node, uint8_t task, uint8_t src, uint16_t command, Bytes body = {}) {
  return Msg{.node = node, .task = task, .src = src, .command = command, .body = std::move(body)};
}
Msg Rep(uint8_t node, uint16_t command, Bytes body) {
  return Msg{.srcNode = node, .command = command, .body = std::move(body)};
}
Script Ask(const Msg& request, const Msg& reply) { return Join({Request(request), Reply({reply})}); }

class Composite : public ::testing::Test {
 protected:
  // The ASSERT stops the test before any row runs when the pseudo-terminal does not open.
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
};

TEST_F(Composite, ReadMemoryKeeps100000BytesAndWritesAllToTheFile) {
  const support::ScratchDir dir("pelix-mem");
  const Bytes memory = Pattern(150000, 3);
  const std::string name = dir.File("memory.bin");
  Tool tool(line_);
  Peer peer(line_);
  // Input is node 0x31, the address and the length in little-endian, then a 16-bit name length
  // that counts the terminating zero, then the name. The reply keeps only the first 100000 bytes
  // (count at offset 14, data from 18), while the file receives all 150000.
  CheckRow(tool, peer,
           {"150000 bytes with a file", In(1047, Cat({{0x31}, Le32(0x18000000), Le32(150000),
                                                       Le16(static_cast<uint16_t>(name.size() + 1)),
                                                       Text(name, name.size() + 1)})),
            MemoryReads(0x31, 0x18000000, memory), 0, 18 + 100000,
            {{14, Le32(100000)}, {18, Slice(memory, 0, 100000)}}});
  const std::string written = support::ReadText(name);
  EXPECT_TRUE(Bytes(written.begin(), written.end()) == memory);

  // Without a file, more than 100000 bytes is refused with 0x20420020 and the empty script shows
  // nothing goes to the library; a file that cannot be created gets the same code.
  CheckRow(tool, peer,
           {"more than 100000 bytes without a file", In(1047, Cat({{0x31}, Le32(0), Le32(100001), Le16(0)})),
            {}, 0x20420020});
  CheckRow(tool, peer,
           {"a file that cannot be created",
            In(1047, Cat({{0x31}, Le32(0), Le32(10), Le16(20), Text("/nonexistent/dir/x", 20)})), {},
            0x20420020});
  CheckRow(tool, peer, {"length 0", In(1047, Cat({{0x31}, Le32(0), Le32(0), Le16(0)})), {}, 0x20420011});
  const Bytes small = Pattern(300, 9);
  // The second chunk asks for 47 bytes and gets 40; the library then sends three stray bytes and
  // expects 0xFF 0x00 back. The reply keeps its 318-byte size but reports only the 253 bytes of
  // the first chunk.
  Script shortChunk = Join({Command(Cat({{0x40, 0x01, 0x31}, Be32(0), {253}})), Data(Slice(small, 0, 253)),
                            Command(Cat({{0x40, 0x01, 0x31}, Be32(253), {47}})), Data(Slice(small, 253, 40)),
                            {Send({1, 2, 3}), Expect({0xFF, 0x00})}});
  CheckRow(tool, peer,
           {"a chunk that comes back short", In(1047, Cat({{0x31}, Le32(0), Le32(300), Le16(0)})), shortChunk,
            0x20420004, 18 + 300, {{14, Le32(253)}}});
}

TEST_F(Composite, ChunkedWritesAndRegisters) {
  const Bytes data = Pattern(500, 1);
  const Bytes regs = Pattern(280, 2);
  const Bytes vpd = Pattern(300, 5);
  // WriteMemory sends at most 247 bytes a command, so 500 is 247+247+6. A refused chunk stops the
  // rest and puts 0x0F at offset 12. ReadRegister asks for whole registers: 63 of width 4 is 252
  // bytes, while 64 would be 256, above the 253 of a read, then 7. WriteRegister sends 244 bytes
  // (61 registers) twice, then 12. WriteNodeCardVPD sends 252+48, then Complete (0xA1 0x00) and
  // the program command. After a refused Complete the tool answers 0xFF 0x0F.
  const std::vector<Row> rows = {
      {"WriteMemory of 500 bytes in chunks of 247", In(1091, Cat({{0x41}, Le32(0x18001000), Le32(500), data})),
       Join({MemoryWrite(0x41, 0x18001000, Slice(data, 0, 247)),
             MemoryWrite(0x41, 0x18001000 + 247, Slice(data, 247, 247)),
             MemoryWrite(0x41, 0x18001000 + 494, Slice(data, 494, 6))}),
       0, 14},
      {"WriteMemory of 0 bytes is refused", In(1091, Cat({{0x41}, Le32(0), Le32(0)})), {}, 0x20420011},
      {"WriteMemory stops at the first refused chunk", In(1091, Cat({{0x41}, Le32(0), Le32(300), Slice(data, 0, 300)})),
       Command(Cat({{0x40, 0x03, 0x41}, Be32(0), {247}, Slice(data, 0, 247)}), 0x0F), 0x20420010, 14,
       {{12, {0x0F}}}},
      {"ReadRegister of 70 four-byte registers: 63 and 7",
       In(1050, Cat({{0x31}, Le32(0x30000000), {4}, Le32(70)})),
       Join({Command(Cat({{0x40, 0x11, 0x31}, Be32(0x30000000), {63, 4}})), Data(Slice(regs, 0, 252)),
             Command(Cat({{0x40, 0x11, 0x31}, Be32(0x30000000 + 252), {7, 4}})), Data(Slice(regs, 252, 28))}),
       0, 18 + 280, {{14, Le32(280)}, {18, regs}}},
      {"ReadRegister of width 0 is refused", In(1050, Cat({{0x31}, Le32(0), {0}, Le32(4)})), {}, 0x20420011},
      {"WriteRegister keeps registers whole: 244, 244, 12",
       In(1095, Cat({{0x31}, Le32(0x30000000), {4}, Le32(500), data})),
       Join({Command(Cat({{0x40, 0x13, 0x31}, Be32(0x30000000), {4}, Slice(data, 0, 244)})),
             Command(Cat({{0x40, 0x13, 0x31}, Be32(0x30000000 + 244), {4}, Slice(data, 244, 244)})),
             Command(Cat({{0x40, 0x13, 0x31}, Be32(0x30000000 + 488), {4}, Slice(data, 488, 12)}))}),
       0, 14},
      {"WriteNodeCardVPD: 252 and 48 bytes, Complete, program", In(1093, Cat({{0x41}, Le32(300), vpd})),
       Join({Command(Cat({{0x56, 0x01, 0x41}, Slice(vpd, 0, 252)})),
             Command(Cat({{0x56, 0x01, 0x41}, Slice(vpd, 252, 48)})), Command({0xA1, 0x00}),
             Command({0x57, 0x01, 0x41})}),
       0, 14},
      {"WriteNodeCardVPD of nothing: Complete and program only", In(1093, Cat({{0x41}, Le32(0)})),
       Join({Command({0xA1, 0x00}), Command({0x57, 0x01, 0x41})}), 0, 14},
      {"WriteNodeCardVPD whose Complete is refused: the upload is aborted", In(1093, Cat({{0x41}, Le32(0)})),
       Join({Command({0xA1, 0x00}, 0x0F), {Expect({0xFF, 0x0F})}}), 0x20420010},
      {"GetXYHand2EyeOffset", In(1034),
       Join({Command(Cat({{0x40, 0x01, 0x31}, Be32(0x18000070), {4}})), Data(Be32(0x01020304)),
             Command(Cat({{0x40, 0x01, 0x31}, Be32(0x18000074), {4}})), Data(Be32(0xFFFFFFFE))}),
       0, 22, {{14, Cat({Le32(0x01020304), Le32(0xFFFFFFFE)})}}},
      {"GetXYHand2EyeOffset with a short reply", In(1034),
       Join({Command(Cat({{0x40, 0x01, 0x31}, Be32(0x18000070), {4}})), Data({1, 2, 3, 4, 5})}),
       0x20420004},
      {"SetXYHand2EyeOffset", In(1086, Cat({Le32(0x01020304), Le32(7)})),
       Join({MemoryWrite(0x31, 0x18000070, Be32(0x01020304)), MemoryWrite(0x31, 0x18000074, Be32(7))}), 0, 14},
  };
  // The hand-to-eye offset is two 4-byte reads at 0x18000070 and 0x18000074. They are big-endian
  // on the line and little-endian at offset 14. A 5-byte answer to a 4-byte read gives 0x20420004.
  Tool tool(line_);
  Peer peer(line_);
  // Rows run in order against this one Tool and Peer pair.
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

TEST_F(Composite, WorldWideNodeName) {
  const Bytes name = {0x50, 0x05, 0x07, 0x63, 0x00, 0x11, 0x22, 0x33};
  const Bytes other = {0x50, 0x05, 0x07, 0x63, 0x00, 0x11, 0x22, 0x34};
  // The two input words become the name as big-endian bytes: 0x50050763 and 0x00112233 give 50 05
  // 07 63 00 11 22 33. other differs only in the last byte.
  const Bytes in = In(1103, Cat({Le32(0x50050763), Le32(0x00112233)}));
  auto read = [](uint8_t node, const Bytes& back) {
    return Join({Command(Cat({{0x40, 0x01, node}, Be32(0x1800008D), {8}})), Data(back)});
  };
  // The name is written at 0x1800008D through 0xED first, then 0xEC.
  const Script writes = Join({MemoryWrite(0xED, 0x1800008D, name), MemoryWrite(0xEC, 0x1800008D, name)});
  // The answer to 0x54 0x01 0x01 lists the nodes to check, here 0x31 and 0x41; the empty answer in
  // the third row lists none.
  const Script nodes = Join({Command({0x54, 0x01, 0x01}), Data({0x31, 0x41})});
  // Two status words come back at offset 14: the first for the listed nodes, the second for node
  // 0x21. A mismatch at 0x31 gives 0x20420045 and 0x41 is not read; an empty list gives
  // 0x20420031. A refused write through 0xED leaves status 0. A refused write through 0xEC gives
  // 0x20420010, yet the reads still follow. RescanWWNN writes two zero bytes there, then sends
  // 0x90 0x00 per node; a refused reset at 0x31 ends the task before 0x32.
  const std::vector<Row> rows = {
      {"every node reports the new name", in,
       Join({writes, nodes, read(0x31, name), read(0x41, name), read(0x21, name)}), 0, 22,
       {{14, Cat({Le32(0), Le32(0)})}}},
      {"a node with another name", in, Join({writes, nodes, read(0x31, other), read(0x21, name)}), 0, 22,
       {{14, Cat({Le32(0x20420045), Le32(0)})}}},
      {"no active node", in, Join({writes, Command({0x54, 0x01, 0x01}), Data({}), read(0x21, other)}), 0, 22,
       {{14, Cat({Le32(0x20420031), Le32(0x20420045)})}}},
      {"the first write refused is only traced", in,
       Join({MemoryWrite(0xED, 0x1800008D, name, 0x0F),
             MemoryWrite(0xEC, 0x1800008D, name), nodes, read(0x31, name), read(0x41, name), read(0x21, name)}),
       0, 22},
      {"the second write refused fails the task, the checks still run", in,
       Join({MemoryWrite(0xED, 0x1800008D, name), MemoryWrite(0xEC, 0x1800008D, name, 0x0A),
             nodes, read(0x31, name), read(0x41, name), read(0x21, name)}),
       0x20420010, 22, {{14, Cat({Le32(0), Le32(0)})}}},
      {"RescanWWNN on both accessors", In(1159, Le32(1)),
       Join({MemoryWrite(0x31, 0x1800008D, {0, 0}), Command({0x90, 0x00, 0x31}),
             MemoryWrite(0x32, 0x1800008D, {0, 0}), Command({0x90, 0x00, 0x32})}),
       0, 14},
      {"RescanWWNN whose reset is refused", In(1159, Le32(0)),
       Join({MemoryWrite(0x31, 0x1800008D, {0, 0}), Command({0x90, 0x00, 0x31}, 0x05)}), 0x20420010},
  };
  Tool tool(line_);
  Peer peer(line_);
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

TEST_F(Composite, CalibrationDataTakesBlocksInOrder) {
  // Seventeen blocks of 1216 bytes make 20672; each block holds its top value at offset 68 and its
  // low value at 196, big-endian.
  Bytes area(20672, 0);
  for (uint32_t block = 0; block < 17; ++block) {
    const Bytes top = Be32(0x1000 + block), low = Be32(0x2000 + block);
    std::copy(top.begin(), top.end(), area.begin() + block * 1216 + 68);
    std::copy(low.begin(), low.end(), area.begin() + block * 1216 + 196);
  }
  Bytes expected;
  // Block 0 is skipped: 16 top values then 16 low values, little-endian, make 128 bytes at offset
  // 14, hence 142.
  for (uint32_t block = 1; block <= 16; ++block) expected = Cat({expected, Le32(0x1000 + block)});
  for (uint32_t block = 1; block <= 16; ++block) expected = Cat({expected, Le32(0x2000 + block)});
  Tool tool(line_);
  Peer peer(line_);
  CheckRow(tool, peer,
           {"GetFSACalDataTopFidX", In(1153), MemoryReads(0x31, 0x18005500, area), 0, 142, {{14, expected}}});
}

TEST_F(Composite, Move2Fiducial) {
  const Msg handReply = Rep(0x31, 0x2C6, {0x77});
  const Msg moveReply = Rep(0x11, 0x3B2, {0x66});
  const Bytes values = Cat({Be32(11), Be32(22), Be32(33), Be32(44)});
  // Fiducial kind 2, position byte 4 (even): hand code 0x10; second pair.
  const Bytes in = In(1039, {2, 3, 4, 5, 1, 0, 6});
  // A completed move returns 79 bytes: 2 at offset 14, then the host form of the hand and move
  // replies. The library's values 11, 22, 33, 44 give the pair sent in the move: 11 22 for pair
  // byte 0 and 33 44 for pair byte 1 (input byte 4). For kind 2, positions 3 and 4 go through and
  // 0 and 11 are refused unsent. Kind 5 and pair 2 are refused unsent too. Refusals and a refused
  // move leave 47 bytes with 1 at offset 14.
  const std::vector<Row> rows = {
      {"kind 2, even position, second pair", in,
       Join({Ask(Req(0x31, 0x48, 0, 0x2C6, {0x10}), handReply),
             Ask(Req(0x31, 0x41, 0, 0x023, {2, 3, 4, 0x65}), Rep(0x31, 0x022, values)),
             Ask(Req(0x11, 0x71, 0, 0x3B2, Cat({Be32(33), Be32(44)})), moveReply)}),
       0, 79, {{14, Cat({{2}, handReply.Host(), moveReply.Host()})}}},
      {"kind 2, odd position 3: hand code 0x11, first pair", In(1039, {2, 0, 3, 0, 0, 1, 0}),
       Join({Ask(Req(0x32, 0x48, 0, 0x2C6, {0x11}), handReply),
             Ask(Req(0x32, 0x41, 0, 0x023, {2, 0, 3, 0}), Rep(0x32, 0x022, values)),
             Ask(Req(0x12, 0x71, 0, 0x3B2, Cat({Be32(11), Be32(22)})), moveReply)}),
       0, 79},
      {"kind 3", In(1039, {3, 0, 0, 0, 0, 0, 0}),
       Join({Ask(Req(0x31, 0x48, 0, 0x2C6, {0x10}), handReply),
             Ask(Req(0x31, 0x41, 0, 0x023, {3, 0, 0, 0}), Rep(0x31, 0x022, values)),
             Ask(Req(0x11, 0x71, 0, 0x3B2, Cat({Be32(11), Be32(22)})), moveReply)}),
       0, 79},
      {"kind 4, with the move refused", In(1039, {4, 0, 0, 0, 0, 0, 0}),
       Join({Ask(Req(0x31, 0x48, 0, 0x2C6, {0x11}), handReply),
             Ask(Req(0x31, 0x41, 0, 0x023, {4, 0, 0, 0}), Rep(0x31, 0x022, values)),
             Request(Req(0x11, 0x71, 0, 0x3B2, Cat({Be32(11), Be32(22)})), 0x0F)}),
       0x20420010, 47, {{14, {1}}}},
      {"kind 2, position 0, is refused unsent", In(1039, {2, 0, 0, 0, 0, 0, 0}), {}, 0x20420011, 47, {{14, {1}}}},
      {"kind 2, position 11, is refused unsent", In(1039, {2, 0, 11, 0, 0, 0, 0}), {}, 0x20420011, 47, {{14, {1}}}},
      {"kind 5 is refused unsent", In(1039, {5, 0, 0, 0, 0, 0, 0}), {}, 0x20420011, 47, {{14, {1}}}},
      {"pair 2 is refused unsent", In(1039, {3, 0, 0, 0, 2, 0, 0}), {}, 0x20420011, 47, {{14, {1}}}},
  };
  Tool tool(line_);
  Peer peer(line_);
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

/// A panel text message: segment (Body 0 bits 7-6), highlight (Body 1
/// bit 7), line control (Body 2), text from Body 3.
Msg PanelText(uint8_t segment, bool highlight, uint8_t lineControl, const std::string& text,
              uint8_t lengthCode = 0) {
  Bytes body = {static_cast<uint8_t>(segment << 6), static_cast<uint8_t>(highlight ? 0x80 : 0), lineControl};
  body.insert(body.end(), text.begin(), text.end());
  // The default length code counts the three header bytes plus the text, so "Ready" gets 3+5 = 8.
  return Msg{.srcNode = 0x21, .command = 0x130,
             .lengthCode = lengthCode != 0 ? lengthCode : static_cast<uint8_t>(3 + text.size()),
             .body = body};
}

TEST_F(Composite, PanelScreen) {
  const Msg ask = Req(0x21, 0x66, 4, 0x132);
  Tool tool(line_);
  tool.Property().SetOperatorPanelDelay(300);
  Peer peer(line_);
  // Segments of one line are laid out by segment number, not arrival order: "Ready" (segment 1)
  // arrives before "Status:" (segment 0) yet follows it. The 0x131 body 1 2 3 4 lands at offset
  // 14, ahead of the identifier digits.
  const Script screen0011 =
      Join({Request(ask),
            Reply({PanelText(0, false, 0, "Panel 0011"), PanelText(0, false, 1, ""),
                   PanelText(1, true, 3, "Ready"), PanelText(0, false, 3, "Status:"),
                   PanelText(2, false, 3, "ABCD", 3),  // LengthCode 3: no text
                   Msg{.srcNode = 0x21, .command = 0x131, .body = {1, 2, 3, 4}},
                   PanelText(0, false, 5, "")})});
  // A segment that holds text is followed by a space, also at the line's end.
  const std::string text = "Panel 0011 \r\nStatus: Ready \r\n";
  const auto start = std::chrono::steady_clock::now();
  // The text is 13 + 16 = 29 characters, so the reply is 108 bytes, with 30 (text plus terminator)
  // at offset 75. The highlighted segment "Ready" also fills a 49-byte field at offset 25.
  CheckRow(tool, peer,
           {"a screen with panel identifier 0011", In(1111), screen0011, 0, 79 + text.size(),
            {{12, {0, 0}},
             {14, {1, 2, 3, 4, '0', '0', '1', '1', 0, 1, 8}},
             {25, Text("Ready", 49)},
             {74, {0, static_cast<uint8_t>(text.size() + 1), 0}},
             {77, Text(text, text.size() + 1)}}});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  // Without "Panel nnnn" text the identifier at offset 18 is four zeros. The empty highlighted
  // segment still closes the line: 12 characters, 13 with the terminator, 91 bytes in all.
  CheckRow(tool, peer,
           {"a screen without a panel identifier", In(1111),
            Join({Request(ask), Reply({PanelText(0, false, 0, "Main Menu"), PanelText(2, true, 5, "")})}), 0,
            79 + 12, {{18, {0, 0, 0, 0}}, {77, Text("Main Menu \r\n", 13)}}});
  // A reply of command 0x132 instead of 0x130 or 0x131 is refused with 0x20420012 in a 78-byte
  // reply.
  CheckRow(tool, peer,
           {"a message of another command", In(1111),
            Join({Request(ask), Reply({Msg{.srcNode = 0x21, .command = 0x132}})}), 0x20420012, 78});
}

TEST_F(Composite, ClearSFrameDriveDataForms) {
  // Every clear is a message to node 0xFD, task 0x44, command 0x5C2. In these rows byte 7 is 12 x
  // (frame - 1) + position: frame 2 position 5 gives 17.
  auto msg = [](uint8_t byte7, uint8_t cont) {
    return Msg{.node = 0xFD, .task = 0x44, .src = 4, .cont = cont, .command = 0x5C2, .byte7 = byte7};
  };
  Script all0, allContinued;
  // Position 0 of frame 2 expects byte 7 from 13 to 24, all with Continuation 0. Position -1 of
  // frame 1 expects 1 to 12, with Continuation 1 first, 4 last and 2 between.
  for (uint8_t q = 1; q <= 12; ++q) {
    all0 = Join({all0, Request(msg(static_cast<uint8_t>(12 + q), 0))});
    allContinued = Join({allContinued, Request(msg(q, q == 1 ? 1 : (q == 12 ? 4 : 2)))});
  }
  // In the last row only the first message is scripted, so once it is refused none of the other
  // eleven may go out.
  const std::vector<Row> rows = {
      {"position 5 of frame 2: one message, byte 7 = 12 x 2 - 7", In(1188, Cat({Le32(2), Le32(5)})),
       Request(msg(17, 0)), 0, 14},
      {"position 0 of frame 2: twelve messages, Continuation 0", In(1188, Cat({Le32(2), Le32(0)})), all0, 0, 14},
      {"position -1 of frame 1: twelve messages, Continuation 1, 2 ... 2, 4",
       In(1188, Cat({Le32(1), Le32(0xFFFFFFFF)})), allContinued, 0, 14},
      {"a refused message ends the task", In(1188, Cat({Le32(2), Le32(0)})), Request(msg(13, 0), 0x0F),
       0x20420010},
  };
  Tool tool(line_);
  Peer peer(line_);
  for (const Row& row : rows) CheckRow(tool, peer, row);
}

}  // namespace

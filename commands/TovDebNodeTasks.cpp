// Node services and memory access: the debug commands of the node cards
// (memory and registers, node status, code version, library status, active
// nodes, card VPD, thread and interrupt control, SCSI pass-through, resets),
// the node-service messages, and the composite reads and writes built on
// them.
#include <algorithm>
#include <new>
#include <string>

#include "platform/Errors.h"
#include "platform/Sync.h"
#include "commands/TovDebPatterns.h"
#include "framework/TovLogFile.h"

using namespace tovdeb;

namespace {

/// Appends a 32-bit address big-endian.
void PutAddress(std::vector<uint8_t>& v, uint32_t address) {
  // Appends the most significant byte first, so 0x12345678 becomes 12 34 56 78; the single
  // commands carry their addresses this way on the wire, while the task inputs hold them
  // little-endian.
  v.push_back(static_cast<uint8_t>(address >> 24));
  v.push_back(static_cast<uint8_t>(address >> 16));
  v.push_back(static_cast<uint8_t>(address >> 8));
  v.push_back(static_cast<uint8_t>(address));
}

/// Input of WriteMemorySingle.
std::vector<uint8_t> WriteMemoryInput(uint8_t node, uint32_t address, const uint8_t* data,
                                      size_t n) {
  // Builds the same layout that WriteMemorySingle reads: byte 14 node, 15 to 18 the address
  // little-endian, 19 the count and the data from 20. The count is stored in one byte, so the
  // callers in this file keep n at kMaxWriteMemory or below.
  std::vector<uint8_t> in = NewInput(TovDebTaskId::WriteMemorySingle, 20 + n);
  in[14] = node;
  PutLe32(in.data() + 15, address);
  in[19] = static_cast<uint8_t>(n);
  std::copy(data, data + n, in.begin() + 20);
  return in;
}

/// Most data bytes one WriteMemorySingle can carry: its DATA (0x40 0x03,
/// node, four address bytes, length) already takes 8 of a packet's 255.
constexpr size_t kMaxWriteMemory = 247;

}  // namespace

// ---------------------------------------------------------------------------
// Debug commands

class CTovDebTask_ReadMemorySingle final : public CTovDebCmd {
 public:
  CTovDebTask_ReadMemorySingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReadMemorySingle), 16) {}

 private:
  // Input: byte 14 node, 15 to 18 address (little-endian), 19 the number of bytes to read.
  size_t RequiredInputSize() const override { return 20; }
  bool Perform() override {
    const uint8_t length = In()[19];
    // Only counts 0 to 253 pass.
    if (length >= 254) return TOV_FAIL(tov::kDebInvalidInput);
    // DATA is 0x40 0x01, the node, the address big-endian and the count, 8 bytes in all.
    std::vector<uint8_t> cmd{0x40, 0x01, In()[14]};
    PutAddress(cmd, InLe32(15));
    cmd.push_back(length);
    if (!SendCommand(cmd)) return false;
    std::vector<uint8_t> data;
    if (!ReceiveData(data)) return false;
    // At most one raw packet is added, so a reply spread over three or more packets ends as a
    // length mismatch below.
    if (data.size() < length) {
      // A short first packet is completed by one raw packet.
      std::vector<uint8_t> more;
      if (!ReceiveRawPacket(more)) return false;
      data.insert(data.end(), more.begin(), more.end());
    }
    // The output is never shorter than 16 bytes: 10 bytes read give 25, none give 16.
    if (!NewOutput(std::max<size_t>(16, 15 + data.size()))) return false;
    // The count is clamped to a byte, so it reads 255 when the packets held more.
    Out()[14] = static_cast<uint8_t>(std::min<size_t>(data.size(), 255));
    std::copy(data.begin(), data.end(), Out() + 15);
    // The output is filled before this check, so a caller still sees what arrived when the length
    // is wrong.
    if (data.size() != length) return TOV_FAIL(tov::kDebBadDataLength);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReadMemorySingle)

class CTovDebTask_WriteMemorySingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_WriteMemorySingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(WriteMemorySingle), Kind::kPrimitive,
                           0, 14) {}

 private:
  // The input size follows the count byte: 10 data bytes need 30 input bytes.
  size_t RequiredInputSize() const override { return 20 + static_cast<size_t>(InByte(19)); }
  bool CheckInput() override {
    // 248 data bytes would need LEN 256, which no packet can carry.
    if (In()[19] > kMaxWriteMemory) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    // Wire order: 0x40 0x03, node, address big-endian, count, then the data bytes.
    std::vector<uint8_t> cmd{0x40, 0x03, In()[14]};
    PutAddress(cmd, InLe32(15));
    cmd.push_back(In()[19]);
    cmd.insert(cmd.end(), In() + 20, In() + 20 + In()[19]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(WriteMemorySingle)

class CTovDebTask_ReadRegisterSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_ReadRegisterSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ReadRegisterSingle), Kind::kData, 21,
                           16) {}

 private:
  bool CheckInput() override {
    // Width and count are single bytes, so their product is at most 65025 and cannot overflow
    // unsigned. Width 4 with count 63 gives 252, which one data payload can hold; zero in either
    // field is rejected.
    const unsigned width = In()[19], count = In()[20];
    if (width == 0 || count == 0 || width * count > kMaxDataPayload) {
      return TOV_FAIL(tov::kDebInvalidInput);
    }
    return true;
  }
  std::vector<uint8_t> Data() override {
    // The input holds width at 19 and count at 20, but the command sends count first.
    std::vector<uint8_t> cmd{0x40, 0x11, In()[14]};
    PutAddress(cmd, InLe32(15));
    cmd.push_back(In()[20]);  // count, then width
    cmd.push_back(In()[19]);
    return cmd;
  }
  bool Parse(const std::vector<uint8_t>& data) override {
    // Unlike ReadMemorySingle, the byte count is not compared with width times count; whatever
    // arrived is returned.
    if (!NewOutput(std::max<size_t>(16, 15 + data.size()))) return false;
    Out()[14] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), Out() + 15);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReadRegisterSingle)

class CTovDebTask_WriteRegisterSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_WriteRegisterSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(WriteRegisterSingle),
                           Kind::kPrimitive, 0, 14) {}

 private:
  // Input: byte 14 node, 15 to 18 address, 19 register width, 20 data count, data from 21.
  size_t RequiredInputSize() const override { return 21 + static_cast<size_t>(InByte(20)); }
  bool CheckInput() override {
    // DATA takes 8 bytes before the data (0x40 0x13, node, four address bytes, width), so 247 data
    // bytes is the most that fits, the same limit as kMaxWriteMemory.
    if (In()[20] >= 248) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x40, 0x13, In()[14]};
    PutAddress(cmd, InLe32(15));
    cmd.push_back(In()[19]);
    cmd.insert(cmd.end(), In() + 21, In() + 21 + In()[20]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(WriteRegisterSingle)

class CTovDebTask_GetNodeStatus final : public CTovDebCommandTask {
 public:
  CTovDebTask_GetNodeStatus(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(GetNodeStatus), Kind::kData, 15, 18) {}

 private:
  // Input byte 14 names the node; the 18-byte output receives the status at 14.
  std::vector<uint8_t> Data() override { return {0x51, 0x01, In()[14]}; }
  bool Parse(const std::vector<uint8_t>& data) override {
    if (data.empty()) return TOV_FAIL(tov::kDebBadDataLength);
    // Only status bytes 0 and 1 are accepted; the byte is widened to a 32-bit little-endian value.
    if (data[0] > 1) return TOV_FAIL(tov::kDebInvalidData);
    PutLe32(Out() + 14, data[0]);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetNodeStatus)

class CTovDebTask_GetCodeVersion final : public CTovDebCommandTask {
 public:
  CTovDebTask_GetCodeVersion(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(GetCodeVersion), Kind::kData, 15, 16) {}

 private:
  std::vector<uint8_t> Data() override { return {0x52, 0x01, In()[14]}; }
  bool Parse(const std::vector<uint8_t>& data) override {
    // Five reply bytes give a 21-byte output: byte 14 holds 6, the bytes sit at 15 to 19 and byte
    // 20 ends them, so the count includes that last byte.
    if (!NewOutput(16 + data.size())) return false;
    Out()[14] = static_cast<uint8_t>(data.size() + 1);
    std::copy(data.begin(), data.end(), Out() + 15);  // the zero byte follows
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetCodeVersion)

class CTovDebTask_GetLibStatus final : public CTovDebCommandTask {
 public:
  CTovDebTask_GetLibStatus(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(GetLibStatus), Kind::kData, 14, 16) {}

 private:
  // No node byte: the request is just 0x53 0x01. Only the first two reply bytes are returned, and
  // any more are ignored.
  std::vector<uint8_t> Data() override { return {0x53, 0x01}; }
  bool Parse(const std::vector<uint8_t>& data) override {
    if (data.size() < 2) return TOV_FAIL(tov::kDebBadDataLength);
    Out()[14] = data[0];
    Out()[15] = data[1];
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetLibStatus)

class CTovDebTask_GetActiveNode final : public CTovDebCommandTask {
 public:
  CTovDebTask_GetActiveNode(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(GetActiveNode), Kind::kData, 15, 15) {}

 private:
  std::vector<uint8_t> Data() override { return {0x54, 0x01, In()[14]}; }
  bool Parse(const std::vector<uint8_t>& data) override {
    // Byte 14 counts the node numbers that follow from 15; ResetFcWWNN walks this list to check
    // each active node.
    if (!NewOutput(15 + data.size())) return false;
    Out()[14] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), Out() + 15);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetActiveNode)

class CTovDebTask_ReadNodeCardVPD final : public CTovDebCommandTask {
 public:
  CTovDebTask_ReadNodeCardVPD(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ReadNodeCardVPD), Kind::kStream, 15,
                           18) {}

 private:
  std::vector<uint8_t> Data() override { return {0x55, 0x01, In()[14]}; }
  bool Parse(const std::vector<uint8_t>& data) override {
    // The length goes out as a 32-bit little-endian count at 14, with the data from 18, unlike the
    // byte counts of the other reads.
    if (!NewOutput(18 + data.size())) return false;
    PutLe32(Out() + 14, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), Out() + 18);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReadNodeCardVPD)

class CTovDebTask_WriteNodeCardVPDSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_WriteNodeCardVPDSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(WriteNodeCardVPDSingle),
                           Kind::kPrimitive, 0, 14) {}

 private:
  // Input: byte 14 node, 15 chunk length, chunk from 16.
  size_t RequiredInputSize() const override { return 16 + static_cast<size_t>(InByte(15)); }
  bool CheckInput() override {
    // DATA is 0x56 0x01 node and the chunk: at most 252 bytes fit a packet.
    if (In()[15] > 252) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x56, 0x01, In()[14]};
    // No address or offset is sent, so the chunks must arrive in order; WriteNodeCardVPD splits
    // the whole image and sends them one after another.
    cmd.insert(cmd.end(), In() + 16, In() + 16 + In()[15]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(WriteNodeCardVPDSingle)

class CTovDebTask_ProgramCardVPD final : public CTovDebCommandTask {
 public:
  CTovDebTask_ProgramCardVPD(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ProgramCardVPD), Kind::kPrimitive, 15,
                           14) {}

 private:
  // Sent by WriteNodeCardVPD after every chunk and the complete packet.
  std::vector<uint8_t> Data() override { return {0x57, 0x01, In()[14]}; }
};
TOV_DEB_DEFINE_CREATOR(ProgramCardVPD)

class CTovDebTask_ThreadControl final : public CTovDebCommandTask {
 public:
  CTovDebTask_ThreadControl(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ThreadControl), Kind::kData, 16, 15) {}

 private:
  bool CheckInput() override {
    // Byte 15 selects the mode. Values above 2 are rejected here, which keeps the index into kSub
    // in range.
    if (In()[15] > 2) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    // Mode 0 sends subcommand 0x01, mode 1 sends 0x03 and mode 2 sends 0x02.
    static constexpr uint8_t kSub[3] = {0x01, 0x03, 0x02};
    return {0x58, kSub[In()[15]], In()[14]};
  }
  bool Parse(const std::vector<uint8_t>& data) override {
    if (data.empty()) return TOV_FAIL(tov::kDebBadDataLength);
    // The first reply byte is returned unchanged.
    Out()[14] = data[0];
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ThreadControl)

class CTovDebTask_InterruptControl final : public CTovDebCommandTask {
 public:
  CTovDebTask_InterruptControl(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(InterruptControl), Kind::kData, 16,
                           18) {}

 private:
  bool CheckInput() override {
    if (In()[15] > 2) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    // Same command byte as ThreadControl; mode 0, 1 and 2 map to 0x11, 0x12 and 0x10.
    static constexpr uint8_t kSub[3] = {0x11, 0x12, 0x10};
    return {0x58, kSub[In()[15]], In()[14]};
  }
  bool Parse(const std::vector<uint8_t>& data) override {
    if (data.empty()) return TOV_FAIL(tov::kDebBadDataLength);
    // The reply byte is inverted into a 32-bit flag: a reply of 0 gives 1 and any other value
    // gives 0.
    PutLe32(Out() + 14, data[0] == 0 ? 1 : 0);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(InterruptControl)

class CTovDebTask_SendScsiCDB final : public CTovDebCmd {
 public:
  CTovDebTask_SendScsiCDB(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SendScsiCDB), 20) {}

 private:
  // Input: byte 18 is the CDB length and the CDB follows from 19.
  size_t RequiredInputSize() const override { return 19 + static_cast<size_t>(InByte(18)); }
  bool Perform() override {
    // Written before the length check, so the rejected-input path also returns 0xFF here.
    Out()[14] = 0xFF;
    const size_t length = In()[18];
    // 0x60 0x01 plus 253 CDB bytes fills a 255-byte packet.
    if (length > 253) return TOV_FAIL(tov::kDebInvalidInput);
    std::vector<uint8_t> cmd{0x60, 0x01};
    cmd.insert(cmd.end(), In() + 19, In() + 19 + length);
    if (!SendCommand(cmd)) return false;
    // The status packet (or a data packet, whose bytes are not kept) is the outcome.
    ChildResult c;
    // A header-only input is enough for the automatic receive; only its data response is carried
    // over.
    if (!RunChild(NewInput(kIdReceiveDataAuto, kHeaderSize), c)) return false;
    SetDataResponse(c.DataResp());
    // The response is recorded first, so it reaches the caller even when the child failed.
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SendScsiCDB)

class CTovDebTask_ResetNode final : public CTovDebCommandTask {
 public:
  CTovDebTask_ResetNode(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ResetNode), Kind::kPrimitive, 15, 14) {}

 private:
  // ResetNode is also run as a child by RescanWWNN after it clears the name.
  std::vector<uint8_t> Data() override { return {0x90, 0x00, In()[14]}; }
};
TOV_DEB_DEFINE_CREATOR(ResetNode)

class CTovDebTask_ResetCard final : public CTovDebCmd {
 public:
  CTovDebTask_ResetCard(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ResetCard), 14) {}

 private:
  bool Perform() override {
    // The card resets at once; no reply is awaited.
    std::vector<uint8_t> in = NewInput(kIdSendPrimitive, 15);
    in[14] = PRIM_RESET;
    ChildResult c;
    return RunChildOk(in, c);
  }
};
TOV_DEB_DEFINE_CREATOR(ResetCard)

// ---------------------------------------------------------------------------
// Node-service messages

namespace {
// Input 15 bytes with the node at 14. Four reply bytes from offset 0 go to output 14 to 17,
// following the Copy order from, to, length that the other rows also use.
constexpr MessageRow NodeVersionRow(uint8_t task) {
  MessageRow r;
  r.inSize = 15;
  r.outSize = 18;
  r.node = FromIn(14);
  r.task = Fixed(task);
  r.command = 0x1E2;
  r.toOut[0] = Copy{0, 14, 4};
  r.checkSrcNode = true;
  return r;
}
// Returns one byte in a 15-byte output; the caller supplies the Copy, and an empty Copy leaves the
// byte to Parse.
constexpr MessageRow CardPassRow(Copy copy) {
  MessageRow r;
  r.inSize = 15;
  r.outSize = 15;
  r.node = FromIn(14);
  r.task = Fixed(0x05);
  r.src = 4;
  r.command = 0x1F6;
  r.toOut[0] = copy;
  return r;
}
}  // namespace

// The two version tasks differ only in the task byte, and the two card-pass tasks use identical
// rows: reply byte 7 goes to output 14.
TOV_DEB_ROW_TASK(GetNodeVersion, (NodeVersionRow(0x05)))
TOV_DEB_ROW_TASK(GetSRCNodeVersion, (NodeVersionRow(0xB7)))
TOV_DEB_ROW_TASK(GetMCPCardPass, (CardPassRow(Copy{7, 14, 1})))
TOV_DEB_ROW_TASK(CheckNodeCardPass, (CardPassRow(Copy{7, 14, 1})))

class CTovDebTask_GetConnectedMCC final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetConnectedMCC)

 private:
  // No Copy is given; Parse copies the byte itself.
  static constexpr MessageRow kRow = CardPassRow(Copy{});
  bool Parse(const std::vector<Message>& r) override {
    Out()[14] = r[0].b[0];  // byte 0 of the reply message
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetConnectedMCC)

class CTovDebTask_GetADCRegister final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetADCRegister)

 private:
  // Output 30 is 14 header bytes plus eight 16-bit values.
  static constexpr MessageRow kRow{.inSize = 15, .outSize = 30, .node = FromIn(14),
                                   .task = Fixed(0x05), .command = 0x1E8};
  bool Parse(const std::vector<Message>& r) override {
    // Each big-endian pair of the reply body becomes little-endian at 14, 16 and up to 28: body
    // bytes 01 02 become 02 01.
    for (size_t i = 0; i < 8; ++i) PutLe16(Out() + 14 + 2 * i, Be16(r[0].Body() + 2 * i));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetADCRegister)

class CTovDebTask_ChangeRezeroLibTimer final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(ChangeRezeroLibTimer)

 private:
  // Input: 14 to 17 the timer value (little-endian), 18 the node; only an acknowledgement is
  // expected.
  static constexpr MessageRow kRow{.inSize = 19, .node = FromIn(18, 0x31), .task = Fixed(0x05),
                                   .command = 0x1E1, .reply = Reply::kAck};
  // The little-endian input value goes into the body big-endian.
  void Build(Message& m) override { PutBe32(m.Body(), InLe32(14)); }
};
TOV_DEB_DEFINE_CREATOR(ChangeRezeroLibTimer)

TOV_DEB_ROW_TASK(GetPowerStatus,
                 (MessageRow{.inSize = 15, .outSize = 16, .node = FromIn(14), .task = Fixed(0x2E),
                             .command = 0x2E5, .toOut = {Copy{1, 14, 2}}}))

class CTovDebTask_ResetCFCard final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(ResetCFCard)

 private:
  // The body is the eight fixed bytes; the reply must carry command 0x013.
  static constexpr MessageRow kRow{.inSize = 15,
                                   .node = FromIn(14),
                                   .task = Fixed(0x12),
                                   .src = 4,
                                   .command = 0x012,
                                   .replyCommand = 0x013,
                                   .fixedLen = 8,
                                   .fixed = {0x0A, 'C', 'F', '.', 'T', 'X', 'T', 0}};
  bool Parse(const std::vector<Message>& r) override {
    // Any nonzero byte among body bytes 0 to 3 fails with kDebNoCfCard.
    if (r[0].Body(0) | r[0].Body(1) | r[0].Body(2) | r[0].Body(3)) return TOV_FAIL(tov::kDebNoCfCard);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ResetCFCard)

TOV_DEB_ROW_TASK(ClearInventory,
                 (MessageRow{.inSize = 15, .outSize = 46, .node = FromIn(14), .task = Fixed(0x46),
                             .command = 0x186, .fixedLen = 1, .fixed = {1}, .wholeReplyAt = 14}))
TOV_DEB_ROW_TASK(NDLFULibraryReset,
                 (MessageRow{.node = Fixed(0x41), .task = Fixed(0x03), .src = 4, .command = 0x3F7,
                             .reply = Reply::kAck}))

// ---------------------------------------------------------------------------
// Composite tasks

class CTovDebTask_ReadMemory final : public CTovDebChunkTask {
 public:
  CTovDebTask_ReadMemory(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebChunkTask(s, r, n, TOV_DEB_IDENTITY(ReadMemory), 18) {}

  // Most bytes kept in the output; a longer read is accepted only with a file, which receives
  // every byte.
  static constexpr size_t kMaxOutput = 100000;
  // 253 stays below ReadMemorySingle's limit of 254.
  static constexpr size_t kChunk = 253;

 private:
  // Input: 14 node, 15 address, 19 length (32-bit), 23 name length (16-bit), name from 25.
  size_t RequiredInputSize() const override { return 25 + static_cast<size_t>(InLe16(23)); }
  // Unused: Perform drives its own loop of ReadMemorySingle children.
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t*, size_t) override { return {}; }
  bool Perform() override {
    const uint8_t node = In()[14];
    const uint32_t address = InLe32(15);
    const uint32_t length = InLe32(19);
    if (length == 0) return TOV_FAIL(tov::kDebInvalidInput);
    // The name ends at its zero byte or at the end of its field.
    const char* name = reinterpret_cast<const char*>(In() + 25);
    // A name field with no zero byte is taken whole, up to its stated length.
    const std::string file(name, strnlen(name, InLe16(23)));
    // The file takes its name only when every chunk is in it.
    CTovLogFile out;
    if (!file.empty()) {
      uint32_t os = 0;
      // The trace reports the OS error of whichever step failed, CheckTarget or Create.
      TovResult r = CTovLogFile::CheckTarget(file, &os);
      if (r == 0) r = out.Create(file, false);
      if (r != 0) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, os != 0 ? os : out.OsError(), "Failed to create the memory file.");
        return TOV_FAIL(r);
      }
    } else if (length > kMaxOutput) {
      return TOV_FAIL(tov::kDebCreateFileFailed);
    }
    // A 150000-byte read into a file keeps 100000 bytes in an output of 100018; the rest reach
    // only the file.
    const size_t kept = std::min<size_t>(length, kMaxOutput);
    if (!NewOutput(18 + kept)) return false;
    StartProgress(length);
    for (uint32_t done = 0; done < length;) {
      // A 600-byte read is fetched as 253, 253 and 94 bytes.
      const size_t n = std::min<size_t>(kChunk, length - done);
      ChildResult c;
      const bool ok = RunChild(ReadMemoryInput(node, address + done, static_cast<uint8_t>(n)), c);
      // Primitives are collected even from a failed child, before its result is judged.
      if (!c.out.empty()) {
        TakePrimitives(c);
      }
      if (!ok) return false;
      if (c.status != 0) return TOV_FAIL(c.status);
      // Both the reported count and the bytes actually present must match n.
      if (c.Byte(14) != n || c.out.size() < 15 + n) return TOV_FAIL(tov::kDebBadDataLength);
      const uint8_t* bytes = c.out.data() + 15;
      if (done < kept) {
        const size_t take = std::min<size_t>(n, kept - done);
        std::copy(bytes, bytes + take, Out() + 18 + done);
        // The count at 14 grows with each chunk, so a later failure leaves the bytes read so far
        // counted.
        PutLe32(Out() + 14, static_cast<uint32_t>(done + take));
      }
      out.AppendRaw(bytes, n);
      if (out.Failed()) {
        // Reading on would only fill a file that can no longer be completed.
        TOV_TRACE(kTovChannelFlow, kTovLevelError, out.OsError(), "Failed to write the memory file.");
        return TOV_FAIL(out.Close());
      }
      done += static_cast<uint32_t>(n);
      // Offset 18 of the progress record carries the bytes done.
      PutLe32(progress_.data() + 18, done);
      // The library has always had 1 ms between two reads from the tool;
      // that is about 4 % of a 253-byte chunk's time on a 115200 baud line.
      plat::Sleep(1);
      // A report result of 1 means the operator cancelled.
      if (ReportProgress() == 1) return TOV_FAIL(tov::kTaskCanceled);
    }
    // Only an opened file is closed, which is when it takes its name.
    if (out.IsOpen()) {
      if (const TovResult r = out.Close()) {
        TOV_TRACE(kTovChannelFlow, kTovLevelError, out.OsError(), "Failed to write the memory file.");
        return TOV_FAIL(r);
      }
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReadMemory)

class CTovDebTask_WriteMemory final : public CTovDebChunkTask {
 public:
  CTovDebTask_WriteMemory(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebChunkTask(s, r, n, TOV_DEB_IDENTITY(WriteMemory), 14) {}

 private:
  // Input: 14 node, 15 address, 19 length (32-bit), data from 23.
  size_t RequiredInputSize() const override { return 23 + static_cast<size_t>(InLe32(19)); }
  std::vector<uint8_t> MakeChunk(size_t offset, const uint8_t* bytes, size_t n) override {
    // The chunk offset advances the base address: the third 247-byte chunk starts at address plus
    // 494.
    return WriteMemoryInput(In()[14], InLe32(15) + static_cast<uint32_t>(offset), bytes, n);
  }
  bool Perform() override {
    const uint32_t length = InLe32(19);
    if (length == 0) return TOV_FAIL(tov::kDebInvalidInput);
    // 600 bytes go out as 247, 247 and 106.
    return SendChunks(In() + 23, length, kMaxWriteMemory, false);
  }
};
TOV_DEB_DEFINE_CREATOR(WriteMemory)

class CTovDebTask_ReadRegister final : public CTovDebCmd {
 public:
  CTovDebTask_ReadRegister(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ReadRegister), 18) {}

 private:
  // Input: 14 node, 15 address, 19 width, 20 to 23 register count (32-bit).
  size_t RequiredInputSize() const override { return 24; }
  bool Perform() override {
    const uint8_t node = In()[14];
    const uint32_t address = InLe32(15);
    const size_t width = In()[19];
    const uint32_t count = InLe32(20);
    if (width == 0 || count == 0 || width > kMaxDataPayload) {
      return TOV_FAIL(tov::kDebInvalidInput);
    }
    // Whole registers per chunk, at most 253 bytes.
    const uint32_t perChunk = static_cast<uint32_t>(kMaxDataPayload / width);
    std::vector<uint8_t> data;
    for (uint32_t done = 0; done < count;) {
      const uint32_t regs = std::min(perChunk, count - done);
      std::vector<uint8_t> in = NewInput(TovDebTaskId::ReadRegisterSingle, 21);
      in[14] = node;
      // The address advances by the bytes already read: after 63 four-byte registers it is address
      // plus 252.
      PutLe32(in.data() + 15, address + static_cast<uint32_t>(done * width));
      in[19] = static_cast<uint8_t>(width);
      in[20] = static_cast<uint8_t>(regs);
      ChildResult c;
      const bool ok = RunChild(in, c);
      if (!c.out.empty()) {
        TakePrimitives(c);
      }
      if (!ok) return false;
      if (c.status != 0) return TOV_FAIL(c.status);
      const size_t n = c.Byte(14);
      try {
        // Bytes are appended as each child reports them; running out of memory becomes
        // kDebMallocFailed.
        data.insert(data.end(), c.out.begin() + 15, c.out.begin() + 15 + static_cast<long>(n));
      } catch (const std::bad_alloc&) {
        return TOV_FAIL(tov::kDebMallocFailed);
      }
      done += regs;
    }
    // Output: 32-bit byte count at 14, data from 18.
    if (!NewOutput(18 + data.size())) return false;
    PutLe32(Out() + 14, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), Out() + 18);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ReadRegister)

class CTovDebTask_WriteRegister final : public CTovDebChunkTask {
 public:
  CTovDebTask_WriteRegister(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebChunkTask(s, r, n, TOV_DEB_IDENTITY(WriteRegister), 14) {}

 private:
  // Input: 14 node, 15 address, 19 width, 20 byte count (32-bit), data from 24.
  size_t RequiredInputSize() const override { return 24 + static_cast<size_t>(InLe32(20)); }
  std::vector<uint8_t> MakeChunk(size_t offset, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(TovDebTaskId::WriteRegisterSingle, 21 + n);
    in[14] = In()[14];
    PutLe32(in.data() + 15, InLe32(15) + static_cast<uint32_t>(offset));
    in[19] = In()[19];
    in[20] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 21);
    return in;
  }
  bool Perform() override {
    const size_t width = In()[19];
    // Chunks hold whole registers, so none is split over two writes.
    if (width == 0 || width > 247) return TOV_FAIL(tov::kDebInvalidInput);
    // Width 4 sends 244-byte chunks (61 registers) and width 100 sends 200; the chunk offset is
    // added to the address in bytes.
    return SendChunks(In() + 24, InLe32(20), (247 / width) * width, false);
  }
};
TOV_DEB_DEFINE_CREATOR(WriteRegister)

class CTovDebTask_WriteNodeCardVPD final : public CTovDebChunkTask {
 public:
  CTovDebTask_WriteNodeCardVPD(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebChunkTask(s, r, n, TOV_DEB_IDENTITY(WriteNodeCardVPD), 14) {}

 private:
  // Input: 14 node, 15 image length (32-bit), image from 19.
  size_t RequiredInputSize() const override { return 19 + static_cast<size_t>(InLe32(15)); }
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(TovDebTaskId::WriteNodeCardVPDSingle, 16 + n);
    in[14] = In()[14];
    in[15] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 16);
    return in;
  }
  bool Perform() override {
    // Within the upload, the chunks go first, then the complete packet, and only after that is
    // ProgramCardVPD run, which must be acknowledged.
    return Upload([&] {
      if (!SendChunks(In() + 19, InLe32(15), 252, false)) return false;
      if (!SendCompletePacket()) return false;
      std::vector<uint8_t> program = NewInput(TovDebTaskId::ProgramCardVPD, 15);
      program[14] = In()[14];
      return RunAcked(program);
    });
  }
};
TOV_DEB_DEFINE_CREATOR(WriteNodeCardVPD)

class CTovDebTask_ResetFcWWNN final : public CTovDebCmd {
 public:
  // Output: 14 the result of the active-node check, 18 that of node 0x21.
  CTovDebTask_ResetFcWWNN(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(ResetFcWWNN), 22) {}

  // Library address of the 8-byte name; RescanWWNN clears the same address.
  static constexpr uint32_t kAddress = 0x1800008D;
  static constexpr TovResult kNameDiffers = 0x20420045;

 private:
  size_t RequiredInputSize() const override { return 22; }
  bool Perform() override {
    uint8_t name[8];
    // Each little-endian input word is stored big-endian: words 0x11223344 and 0x55667788 give the
    // name 11 22 33 44 55 66 77 88.
    PutBe32(name, InLe32(14));
    PutBe32(name + 4, InLe32(18));
    // (1) Write both library nodes; a refusal of the first is only traced.
    ChildResult c;
    if (!RunChild(WriteMemoryInput(0xED, kAddress, name, 8), c)) return false;
    if (c.status != 0 || c.CmdResp() != PRIM_ACK) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebNoAck,
                "Node 0xED refused the world-wide node name.");
    }
    if (!RunChild(WriteMemoryInput(0xEC, kAddress, name, 8), c)) return false;
    if (c.status != 0 || c.CmdResp() != PRIM_ACK) TOV_FAIL(tov::kDebNoAck);
    // (2) Every active node must now report the new name.
    TovResult check = 0;
    std::vector<uint8_t> in = NewInput(TovDebTaskId::GetActiveNode, 15);
    // Byte 14 of the GetActiveNode child is set to 1.
    in[14] = 1;
    if (!RunChild(in, c)) return false;
    if (c.status != 0) {
      check = c.status;
    } else if (c.Byte(14) == 0) {
      check = tov::kDebNoDeviceInfo;
    } else {
      const std::vector<uint8_t> nodes(c.out.begin() + 15, c.out.begin() + 15 + c.Byte(14));
      for (uint8_t node : nodes) {
        // Checking stops at the first node whose read fails or whose name differs; that result
        // stays in check.
        if (!ReadName(node, name, check)) return false;
        if (check != 0) break;
      }
    }
    // Written whatever the check found, so the caller sees which way it failed.
    PutLe32(Out() + 14, check);
    // (3) And the operator panel controller.
    TovResult panel = 0;
    // The panel is read even when the node check already failed.
    if (!ReadName(0x21, name, panel)) return false;
    PutLe32(Out() + 18, panel);
    // Success only if no failure was recorded on the way, while both result fields are filled
    // either way.
    return Status() == 0;
  }
  /// Reads the name back from node; result gets 0, 0x20420045 when it
  /// differs, or the read's failure. False only for a port-level failure.
  bool ReadName(uint8_t node, const uint8_t* name, TovResult& result) {
    ChildResult c;
    // A failed read is turned into the node's result: its status moves to result and the earlier
    // status is restored, so the task can go on to the next node.
    const TovResult before = Status();
    if (!RunChild(ReadMemoryInput(node, kAddress, 8), c)) {
      if (c.body != 0) return false;
      result = Status();
      RestoreStatus(before);
      return true;
    }
    if (c.status != 0) {
      result = c.status;
    } else if (c.Byte(14) != 8 || !std::equal(name, name + 8, c.out.begin() + 15)) {
      result = kNameDiffers;
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ResetFcWWNN)

class CTovDebTask_RescanWWNN final : public CTovDebCmd {
 public:
  CTovDebTask_RescanWWNN(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(RescanWWNN), 14) {}

 private:
  // Input: 14 a 32-bit flag.
  size_t RequiredInputSize() const override { return 18; }
  bool Perform() override {
    // Node 0x31 is always rescanned; node 0x32 only when the flag is nonzero.
    if (!Rescan(0x31)) return false;
    if (InLe32(14) != 0 && !Rescan(0x32)) return false;
    return true;
  }
  bool Rescan(uint8_t node) {
    const uint8_t zero[2] = {0, 0};
    ChildResult c;
    // Two zero bytes are written at the name address before the node is reset.
    if (!RunChildOk(WriteMemoryInput(node, 0x1800008D, zero, 2), c)) return false;
    Delay(100);
    std::vector<uint8_t> reset = NewInput(TovDebTaskId::ResetNode, 15);
    reset[14] = node;
    if (!RunChild(reset, c)) return false;
    // Recorded before the checks, so the caller gets the reset's response even on failure.
    SetCmdResponse(c.CmdResp());
    // A resend or abort reply counts as no acknowledgement, and it is checked ahead of the child's
    // status.
    if (c.CmdResp() == PRIM_RESEND || c.CmdResp() == PRIM_ABORT) return TOV_FAIL(tov::kDebNoAck);
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(RescanWWNN)

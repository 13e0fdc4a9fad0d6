// Robotics, calibration and the operator panel: accessor and XY controller
// commands, element positioning and cartridge moves as medium-changer
// commands, fiducial and calibration data, the I/O station lock, panel keys
// and the reconstruction of the panel's screen.
#include <algorithm>

#include "commands/TovDebPanelScreen.h"
#include "commands/TovDebPatterns.h"

using namespace tovdeb;

namespace {

/// An accessor (0x31 + n) or XY (0x11 + n) command with its reply copied
/// whole to output 14.
constexpr MessageRow WholeReply(Addr node, uint8_t task, uint16_t command, uint16_t inSize) {
  MessageRow r;
  r.inSize = inSize;
  r.outSize = 46;
  r.node = node;
  r.task = Fixed(task);
  r.command = command;
  r.wholeReplyAt = 14;
  return r;
}

// Builds a row whose only reply handling is an acknowledgement; inSize and outSize keep the
// MessageRow defaults, so these tasks send a request with no input fields and return no data.
constexpr MessageRow AckOnly(uint8_t node, uint8_t task, uint16_t command) {
  MessageRow r;
  r.node = Fixed(node);
  r.task = Fixed(task);
  r.command = command;
  r.reply = Reply::kAck;
  return r;
}

// The reply is copied from out 18 rather than 14, because CTovDebRezeroTask::Parse puts a 4-byte
// success flag at out 14 to 17; 18 plus the 32 copied bytes gives the 50-byte output.
constexpr MessageRow Rezero(uint8_t nodeBase, uint8_t task) {
  MessageRow r;
  r.inSize = 15;
  r.outSize = 50;
  r.node = FromIn(14, nodeBase);
  r.task = Fixed(task);
  r.command = 0x332;
  r.wholeReplyAt = 18;
  return r;
}

/// The medium-changer command opcodes carried by message command 0x003.
constexpr uint8_t kPositionToElement = 0x2B;
constexpr uint8_t kMoveMedium = 0xA5;
constexpr uint8_t kInitElementStatusRange = 0xE7;

}  // namespace

// These three tasks differ only in row: CalibrateLibrary uses task 0x4C with command 0x02A, while
// OfflineLibrary and OnlineLibrary share task 0x4B and differ by command, 0x280 against 0x281.
TOV_DEB_ROW_TASK(CalibrateLibrary, (AckOnly(0x31, 0x4C, 0x02A)))
TOV_DEB_ROW_TASK(OfflineLibrary, (AckOnly(0x31, 0x4B, 0x280)))
TOV_DEB_ROW_TASK(OnlineLibrary, (AckOnly(0x31, 0x4B, 0x281)))

/// RezeroLibrary, RezeroPicker, RezeroXY: out 14 = 1 when reply Body 0 is 0.
class CTovDebRezeroTask : public CTovDebMessageTask {
 public:
  using CTovDebMessageTask::CTovDebMessageTask;

 protected:
  // Writes the flag first and then hands the reply to the base Parse, which does the copy the row
  // asks for at out 18, so the flag and the copied reply sit side by side.
  bool Parse(const std::vector<Message>& r) override {
    PutLe32(Out() + 14, r[0].Body(0) == 0 ? 1 : 0);
    return CTovDebMessageTask::Parse(r);
  }
};

// Defines a final task class over CTovDebRezeroTask with the given row, plus its creator, so each
// rezero variant needs just one line below.
#define TOV_DEB_REZERO_TASK(Name, id, row)                                  \
  class CTovDebTask_##Name final : public CTovDebRezeroTask {               \
   public:                                                                  \
    CTovDebTask_##Name(CTovCtrlSession* s, const uint8_t* r, size_t n)      \
        : CTovDebRezeroTask(s, r, n, TOV_DEB_IDENTITY(Name), row) {}    \
  };                                                                        \
  TOV_DEB_DEFINE_CREATOR(Name)

// All three send command 0x332. Library and picker target node base 0x31 with tasks 0x4C and 0x48,
// and XY targets base 0x11 with task 0x71.
TOV_DEB_REZERO_TASK(RezeroLibrary, 1061, (Rezero(0x31, 0x4C)))
TOV_DEB_REZERO_TASK(RezeroPicker, 1062, (Rezero(0x31, 0x48)))
TOV_DEB_REZERO_TASK(RezeroXY, 1063, (Rezero(0x11, 0x71)))

TOV_DEB_ROW_TASK(TurnOnCalSensor, (WholeReply(FromIn(14, 0x31), 0x41, 0x02C, 15)))
TOV_DEB_ROW_TASK(TurnOffCalSensor, (WholeReply(FromIn(14, 0x31), 0x41, 0x02D, 15)))

namespace {
/// Body 0-3 of the fiducial commands: in[14..16], then in[17] with the
/// value of in[hi] in the high half.
void PutFiducialPosition(Message& m, const uint8_t* in, size_t hi) {
  m.Body()[0] = in[14];
  m.Body()[1] = in[15];
  m.Body()[2] = in[16];
  // in[17] fills the low four bits and in[hi] is shifted into the high four, so in[17] must stay
  // below 16 or its upper bits merge with in[hi]; for example in[17]=2 and in[hi]=1 give 0x12.
  m.Body()[3] = static_cast<uint8_t>(in[17] | (in[hi] << 4));
}
}  // namespace

class CTovDebTask_GetFiducialData final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetFiducialData)

 private:
  // The input is the position at 14 to 17, the node selector at 18 and the high-half value at 19;
  // the output is 14 plus four 4-byte values. The reply is matched on command 0x022, not on the
  // request's 0x023.
  static constexpr MessageRow kRow{.inSize = 20, .outSize = 30, .node = FromIn(18, 0x31),
                                   .task = Fixed(0x41), .command = 0x023, .replyCommand = 0x022};
  void Build(Message& m) override { PutFiducialPosition(m, In(), 19); }
  bool Parse(const std::vector<Message>& r) override {
    // Four big-endian body words become little-endian values at out 14, 18, 22 and 26.
    // Move2Fiducial reads them as two X,Y pairs, the first at 14/18 and the second at 22/26.
    for (size_t i = 0; i < 4; ++i) PutLe32(Out() + 14 + 4 * i, Be32(r[0].Body() + 4 * i));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetFiducialData)

class CTovDebTask_SetFiducialData final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SetFiducialData)

 private:
  // The 36-byte input adds four little-endian values at 20 to 35 after the 20 bytes
  // GetFiducialData uses; Build stores them big-endian in Body 4 to 19, right after the packed
  // position.
  static constexpr MessageRow kRow{.inSize = 36, .node = FromIn(18, 0x31), .task = Fixed(0x41),
                                   .command = 0x024, .reply = Reply::kAck};
  void Build(Message& m) override {
    PutFiducialPosition(m, In(), 19);
    for (size_t i = 0; i < 4; ++i) PutBe32(m.Body() + 4 + 4 * i, InLe32(20 + 4 * i));
  }
};
TOV_DEB_DEFINE_CREATOR(SetFiducialData)

class CTovDebTask_GetAccessorCalOffset final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetAccessorCalOffset)

 private:
  // The output holds three 20-byte records from out 14 (14 + 60 = 74), one per reply message, and
  // the reply command 0x035 differs from the request's 0x033.
  static constexpr MessageRow kRow{.inSize = 15, .outSize = 74, .node = FromIn(14, 0x31),
                                   .task = Fixed(0x41), .command = 0x033, .replyCommand = 0x035};
  bool Parse(const std::vector<Message>& r) override {
    // Exactly three replies are required, since each one fills one record; any other count is
    // reported as a bad message type before any output is written.
    if (r.size() != 3) return TOV_FAIL(tov::kDebBadMessageType);
    for (size_t k = 0; k < 3; ++k) {
      uint8_t* rec = Out() + 14 + 20 * k;
      // Each record starts with its 1-based number (1, 2, 3), followed by the four body values
      // turned from big-endian to little-endian.
      PutLe32(rec, static_cast<uint32_t>(k + 1));
      for (size_t i = 0; i < 4; ++i) PutLe32(rec + 4 + 4 * i, Be32(r[k].Body() + 4 * i));
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetAccessorCalOffset)

class CTovDebTask_SetAccessorCalOffset final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SetAccessorCalOffset)

 private:
  // The input carries the same three 20-byte records that GetAccessorCalOffset returns, starting
  // at in 15 (15 + 60 = 75).
  static constexpr MessageRow kRow{.inSize = 75, .outSize = 15, .node = FromIn(14, 0x31),
                                   .task = Fixed(0x41), .command = 0x034, .reply = Reply::kAck};
  // Overrides Perform because one row request cannot carry three records; a fresh Request() is
  // built for each record.
  bool Perform() override {
    // One message per record, each acknowledged before the next.
    for (size_t k = 0; k < 3; ++k) {
      const size_t rec = 15 + 20 * k;
      Message m = Request();
      // The record's first 4 bytes, its number in the Get layout, go into the message parameter,
      // and the next 16 bytes go into the body big-endian.
      m.SetParam32(InLe32(rec));
      for (size_t i = 0; i < 4; ++i) PutBe32(m.Body() + 4 * i, InLe32(rec + 4 + 4 * i));
      // Stops at the first record that is not acknowledged; the records already sent before it are
      // not undone.
      if (!Exchange(m, Reply::kAck, nullptr)) return false;
    }
    // in[55] is the first byte of the third record, the low byte of its record number field.
    Out()[14] = In()[55];
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SetAccessorCalOffset)

class CTovDebTask_GetXYPosition final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetXYPosition)

 private:
  // The output is two values, at out 14 and 18, taken from the first two big-endian body words of
  // the reply.
  static constexpr MessageRow kRow{.inSize = 15, .outSize = 22, .node = FromIn(14, 0x11),
                                   .task = Fixed(0x71), .command = 0x3B9};
  bool Parse(const std::vector<Message>& r) override {
    PutLe32(Out() + 14, Be32(r[0].Body()));
    PutLe32(Out() + 18, Be32(r[0].Body() + 4));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetXYPosition)

/// MoveAbsolute and MoveRelative: in 14 axis selector (0 both, 1 X, 2 Y),
/// 15 X, 19 Y, 23 XY number; the command is base + selector.
class CTovDebMoveTask : public CTovDebMessageTask {
 public:
  CTovDebMoveTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                  uint16_t base)
      : CTovDebMessageTask(s, r, n, id, Row(base)) {}

 private:
  // Each subclass gets the same row with its own base command: node from in[23] over base 0x11,
  // task 0x71, a 24-byte input and the whole reply at out 14.
  static constexpr MessageRow Row(uint16_t base) {
    MessageRow r = WholeReply(FromIn(23, 0x11), 0x71, base, 24);
    return r;
  }
  // Rejecting a selector above 2 keeps the command within base to base+2 and means Build's default
  // branch only ever sees 2.
  bool CheckInput() override {
    if (In()[14] > 2) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  void Build(Message& m) override {
    const uint8_t axis = In()[14];
    // For example, MoveRelative (base 0x3B5) with selector 2 sends command 0x3B7, with only the Y
    // value from in 19 in Body 0 to 3.
    m.SetCommand(static_cast<uint16_t>(row_.command + axis));
    switch (axis) {
      case 0:
        PutBe32(m.Body(), InLe32(15));
        PutBe32(m.Body() + 4, InLe32(19));
        break;
      case 1:
        PutBe32(m.Body(), InLe32(15));
        break;
      default:
        PutBe32(m.Body(), InLe32(19));
        break;
    }
  }
};

class CTovDebTask_MoveAbsolute final : public CTovDebMoveTask {
 public:
  CTovDebTask_MoveAbsolute(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebMoveTask(s, r, n, TOV_DEB_IDENTITY(MoveAbsolute), 0x3B2) {}
};
TOV_DEB_DEFINE_CREATOR(MoveAbsolute)

class CTovDebTask_MoveRelative final : public CTovDebMoveTask {
 public:
  CTovDebTask_MoveRelative(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebMoveTask(s, r, n, TOV_DEB_IDENTITY(MoveRelative), 0x3B5) {}
};
TOV_DEB_DEFINE_CREATOR(MoveRelative)

class CTovDebTask_Position2Element final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(Position2Element)

 private:
  // The node comes from in[17]; the 19-byte input holds element bytes at 14 to 16 and a 2-bit
  // value at 18.
  static constexpr MessageRow kRow = WholeReply(FromIn(17, 0x31), 0x4C, 0x003, 19);
  void Build(Message& m) override {
    const uint8_t* in = In();
    // The CDB is written from Body 1, leaving Body 0 untouched. in[14..16] land in CDB bytes 5, 4,
    // 3 in reverse order, and in[18] is shifted into the top two bits of the last byte (1 gives
    // 0x40).
    const uint8_t cdb[10] = {kPositionToElement, 0, 0, in[16], in[15], in[14], 0, 0, 0,
                             static_cast<uint8_t>(in[18] << 6)};
    std::copy(cdb, cdb + 10, m.Body() + 1);
  }
};
TOV_DEB_DEFINE_CREATOR(Position2Element)

class CTovDebTask_InitElement final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(InitElement)

 private:
  static constexpr MessageRow kRow = WholeReply(FromIn(18, 0x31), 0x4C, 0x003, 19);
  void Build(Message& m) override {
    const uint8_t* in = In();
    // Two little-endian 16-bit inputs, at in 14 and in 16, are byte-swapped into big-endian at CDB
    // bytes 2-3 and 6-7; the node comes from in[18].
    const uint8_t cdb[8] = {kInitElementStatusRange, 0, in[15], in[14], 0, 0, in[17], in[16]};
    std::copy(cdb, cdb + 8, m.Body() + 1);
  }
};
TOV_DEB_DEFINE_CREATOR(InitElement)

class CTovDebTask_MoveCartridge final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(MoveCartridge)

 private:
  static constexpr MessageRow kRow{.inSize = 20, .outSize = 18, .node = FromIn(19, 0x31),
                                   .task = Fixed(0x4C), .src = 4, .command = 0x003,
                                   .reply = Reply::kReply2};
  void Build(Message& m) override {
    // Source and destination are little-endian in the input and are written big-endian into CDB
    // bytes 4-5 and 6-7.
    const uint16_t source = InLe16(14), destination = InLe16(16);
    const uint8_t cdb[12] = {kMoveMedium,
                             0,
                             0,
                             0,  // transport element 0
                             static_cast<uint8_t>(source >> 8),
                             static_cast<uint8_t>(source),
                             static_cast<uint8_t>(destination >> 8),
                             static_cast<uint8_t>(destination),
                             0,
                             0,
                             0,
                             0x30};
    std::copy(cdb, cdb + 12, m.Body() + 1);
  }
  bool Parse(const std::vector<Message>& r) override {
    // A zero Body 0 means success and leaves out 14 unwritten.
    if (r[0].Body(0) == 0) return true;
    // The library's sense code and qualifier name the failure.
    const TovResult sense =
        tov::MakeCode(tov::kFacDebTask, static_cast<uint32_t>(r[0].Body(1) << 8 | r[0].Body(2)));
    PutLe32(Out() + 14, sense);
    return TOV_FAIL(sense);
  }
};
TOV_DEB_DEFINE_CREATOR(MoveCartridge)

class CTovDebTask_SRCPosition2Element final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SRCPosition2Element)

 private:
  // Node 0 is only a placeholder in the row, since Build overwrites the destination node byte of
  // each message.
  static constexpr MessageRow kRow = WholeReply(Fixed(0), 0x53, 0x003, 18);
  void Build(Message& m) override {
    const uint8_t car = In()[16];
    // A nonzero in[17] selects 0xFF. Otherwise carrier 16 maps to 0x60 and any other carrier to
    // carrier + 33, so carrier 2 gives 35 (0x23).
    m.b[kMsgDestNode] = In()[17] != 0 ? 0xFF : (car == 16 ? 0x60 : static_cast<uint8_t>(car + 33));
    // A 6-byte CDB with in[15] and in[14] as its last two bytes, the input's little-endian pair
    // written big-endian.
    const uint8_t cdb[6] = {kPositionToElement, 0, 0, 0, In()[15], In()[14]};
    std::copy(cdb, cdb + 6, m.Body() + 1);
  }
};
TOV_DEB_DEFINE_CREATOR(SRCPosition2Element)

class CTovDebTask_GetPEAInformation final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetPEAInformation)

 private:
  static constexpr MessageRow kRow{.inSize = 16, .outSize = 23, .node = Fixed(0x31),
                                   .task = Fixed(0x46), .src = 4, .command = 0x1A6,
                                   .toBody = {Copy{15, 0, 1}, Copy{14, 1, 1}}};
  bool Parse(const std::vector<Message>& r) override {
    // Out 18 is 1 only when both bits 0x01 and 0x08 of Body 2 are set: 0x0B gives 1, 0x08 gives 0.
    // Out 22 takes Body 3 unchanged.
    PutLe32(Out() + 18, (r[0].Body(2) & 0x09) == 0x09 ? 1 : 0);
    Out()[22] = r[0].Body(3);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetPEAInformation)

class CTovDebTask_SetOnOffSlots final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SetOnOffSlots)

 private:
  static constexpr MessageRow kRow{.inSize = 30, .node = Fixed(0x31), .task = Fixed(0x44),
                                   .command = 0x64E, .reply = Reply::kAck,
                                   .toBody = {Copy{14, 0, 1}, Copy{18, 1, 1}}};
  void Build(Message& m) override {
    m.Body()[2] = In()[22];
    // Body 3 is 1 for any nonzero little-endian value at in 26, and 5 when it is zero.
    m.Body()[3] = InLe32(26) != 0 ? 1 : 5;
  }
};
TOV_DEB_DEFINE_CREATOR(SetOnOffSlots)

/// LockIOStation and UnlockIOStation: out 14 = 1 when reply Body 0 is 0.
class CTovDebIOStationTask : public CTovDebMessageTask {
 public:
  CTovDebIOStationTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                       uint8_t action)
      : CTovDebMessageTask(s, r, n, id, Row(action)) {}

 private:
  // One fixed body byte carries the action, 1 for lock and 2 for unlock, as the subclasses pass
  // it; the output is 14 plus a 4-byte flag.
  static constexpr MessageRow Row(uint8_t action) {
    MessageRow r;
    r.outSize = 18;
    r.node = Fixed(0x21);
    r.task = Fixed(0x64);
    r.command = 0x20D;
    r.fixedLen = 1;
    r.fixed[0] = action;
    return r;
  }
  // Unlike CTovDebRezeroTask, this Parse does not call the base Parse, so nothing besides the flag
  // is copied from the reply.
  bool Parse(const std::vector<Message>& r) override {
    PutLe32(Out() + 14, r[0].Body(0) == 0 ? 1 : 0);
    return true;
  }
};

class CTovDebTask_LockIOStation final : public CTovDebIOStationTask {
 public:
  CTovDebTask_LockIOStation(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebIOStationTask(s, r, n, TOV_DEB_IDENTITY(LockIOStation), 1) {}
};
TOV_DEB_DEFINE_CREATOR(LockIOStation)

class CTovDebTask_UnlockIOStation final : public CTovDebIOStationTask {
 public:
  CTovDebTask_UnlockIOStation(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebIOStationTask(s, r, n, TOV_DEB_IDENTITY(UnlockIOStation), 2) {}
};
TOV_DEB_DEFINE_CREATOR(UnlockIOStation)

class CTovDebTask_DoOpePanelCommand final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(DoOpePanelCommand)

 private:
  static constexpr MessageRow kRow{.inSize = 16, .node = Fixed(0x21), .task = Fixed(0x65),
                                   .src = 4, .command = 0x202, .reply = Reply::kAck,
                                   .toBody = {Copy{15, 0, 1}, Copy{14, 1, 1}}};
  bool Perform() override {
    // The delay runs only after the key was acknowledged; on failure the task returns right away.
    if (!CTovDebMessageTask::Perform()) return false;
    // The panel needs a moment before it takes the next key.
    Delay(GetOperatorPanelDelay());
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(DoOpePanelCommand)

// ---------------------------------------------------------------------------
// Composite tasks

namespace {
constexpr uint32_t kHand2EyeX = 0x18000070;
constexpr uint32_t kHand2EyeY = 0x18000074;
constexpr uint32_t kCalibrationArea = 0x18005500;
// The size is 17 blocks of 1216 bytes (17 × 1216 = 20672), so blocks 0 to 16 fit, and the largest
// read, block 16 at offset 196, ends at byte 19656.
constexpr uint32_t kCalibrationSize = 20672;
constexpr size_t kCalibrationBlock = 1216;
}  // namespace

class CTovDebTask_GetXYHand2EyeOffset final : public CTovDebCmd {
 public:
  CTovDebTask_GetXYHand2EyeOffset(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(GetXYHand2EyeOffset), 22) {}

 private:
  bool Perform() override {
    // X is read before Y, and && skips Y when X fails, so out 18 is written only after out 14
    // succeeded.
    return Read(kHand2EyeX, Out() + 14) && Read(kHand2EyeY, Out() + 18);
  }
  bool Read(uint32_t address, uint8_t* to) {
    ChildResult c;
    const bool ran = RunChild(ReadMemoryInput(0x31, address, 4), c);
    // Primitive responses are taken from any child output, even when the child then fails, so the
    // caller still sees what the library answered.
    if (!c.out.empty()) {
      TakePrimitives(c);
    }
    if (!ran) return false;
    if (c.status != 0) return TOV_FAIL(c.status);
    // Byte 14 of the child output is the length of the data read; only 4 bytes are accepted, and
    // the value follows big-endian at 15.
    if (c.Byte(14) != 4) return TOV_FAIL(tov::kDebBadDataLength);
    PutLe32(to, Be32(c.out.data() + 15));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetXYHand2EyeOffset)

class CTovDebTask_SetXYHand2EyeOffset final : public CTovDebCmd {
 public:
  CTovDebTask_SetXYHand2EyeOffset(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SetXYHand2EyeOffset), 14) {}

 private:
  // Needs 22 input bytes, X at 14 and Y at 18, while the output is only the 14-byte header.
  size_t RequiredInputSize() const override { return 22; }
  bool Perform() override { return Write(kHand2EyeX, InLe32(14)) && Write(kHand2EyeY, InLe32(18)); }
  bool Write(uint32_t address, uint32_t value) {
    // The child input is node 0x31 at 14, the little-endian address at 15, the length 4 at 19 and
    // the big-endian value at 20 to 23.
    std::vector<uint8_t> in = NewInput(TovDebTaskId::WriteMemorySingle, 24);
    in[14] = 0x31;
    PutLe32(in.data() + 15, address);
    in[19] = 4;
    PutBe32(in.data() + 20, value);
    ChildResult c;
    const bool ran = RunChild(in, c);
    // Only the command response is passed on here; Get's Read takes all primitives through
    // TakePrimitives.
    if (!c.out.empty()) SetCmdResponse(c.CmdResp());
    if (!ran) return false;
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SetXYHand2EyeOffset)

class CTovDebTask_GetFSACalDataTopFidX final : public CTovDebCmd {
 public:
  CTovDebTask_GetFSACalDataTopFidX(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(GetFSACalDataTopFidX), 142) {}

 private:
  bool Perform() override {
    // Reads the whole calibration area in one child run: node at 14, address at 15, size at 19.
    std::vector<uint8_t> in = NewInput(TovDebTaskId::ReadMemory, 25);
    in[14] = 0x31;
    PutLe32(in.data() + 15, kCalibrationArea);
    PutLe32(in.data() + 19, kCalibrationSize);
    ChildResult c;
    const bool ran = RunChild(in, c);
    if (!c.out.empty()) {
      TakePrimitives(c);
    }
    if (!ran) return false;
    if (c.status != 0) return TOV_FAIL(c.status);
    // The child's length field at out 14 must equal the size asked for, and the data from out 18
    // must hold that many bytes, before any offset into the area is read.
    if (c.out.size() < 18 || Le32(c.out.data() + 14) != kCalibrationSize ||
        c.out.size() < 18 + kCalibrationSize) {
      return TOV_FAIL(tov::kDebBadDataLength);
    }
    // Blocks 1 to 16 at offset 68, then blocks 1 to 16 at offset 196.
    const uint8_t* area = c.out.data() + 18;
    size_t v = 0;
    for (size_t offset : {size_t{68}, size_t{196}}) {
      for (size_t block = 1; block <= 16; ++block, ++v) {
        // v runs 0 to 31 across the two offsets, so the output is 14 + 32 × 4 = 142 bytes. For
        // example v=17 reads block 2 at offset 196, area byte 2628, into out 82.
        PutLe32(Out() + 14 + 4 * v, Be32(area + block * kCalibrationBlock + offset));
      }
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetFSACalDataTopFidX)

class CTovDebTask_Move2Fiducial final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(Move2Fiducial)

 private:
  // The output is 14 header bytes, a status byte at 14, the hand reply at 15 to 46 and the
  // MoveAbsolute output at 47 to 78.
  static constexpr MessageRow kRow{.inSize = 21, .outSize = 79, .node = FromIn(19, 0x31),
                                   .task = Fixed(0x48), .command = 0x2C6};
  /// Body 0 of the hand message, 0 when the kind or position is invalid.
  uint8_t HandCode() const {
    const uint8_t kind = In()[14], position = In()[16];
    if (kind == 3) return 0x10;
    if (kind == 4) return 0x11;
    // Kind 2 accepts positions 1 to 10 only: odd positions give 0x11 and even ones 0x10, so
    // position 7 gives 0x11 and 11 gives 0.
    if (kind == 2 && position >= 1 && position <= 10) return position % 2 == 1 ? 0x11 : 0x10;
    return 0;
  }
  bool Perform() override {
    // Any failure, a refused input included, leaves the short record with 1.
    if (HandCode() == 0 || In()[18] > 1) {
      TOV_FAIL(tov::kDebInvalidInput);
    } else if (Steps()) {
      return true;
    }
    // The failure output is 47 bytes with status 1; a successful run leaves the full 79 bytes with
    // status 2.
    if (NewOutput(47)) Out()[14] = 1;
    return false;
  }
  bool Steps() {
    // (1) The hand.
    Message hand = Request();
    hand.Body()[0] = HandCode();
    std::vector<Message> handReply;
    if (!SendMessageChecked(hand, handReply)) return false;
    ChildResult c;
    // (2) The fiducial's values.
    std::vector<uint8_t> fid = NewInput(TovDebTaskId::GetFiducialData, 20);
    // The GetFiducialData input is rebuilt from this task's bytes: position 14 to 17, with in[19]
    // as its node selector and in[20] as its high-half value.
    std::copy(In() + 14, In() + 18, fid.begin() + 14);
    fid[18] = In()[19];
    fid[19] = In()[20];
    if (!Step(fid, c)) return false;
    if (c.out.size() < 30) return TOV_FAIL(tov::kDebNoChildOutput);
    // GetFiducialData returns two pairs; in[18]=1 picks the second, the X and Y at child out 22
    // and 26.
    const size_t first = In()[18] == 0 ? 0 : 2;
    const uint32_t x = Le32(c.out.data() + 14 + 4 * first);
    const uint32_t y = Le32(c.out.data() + 18 + 4 * first);
    // (3) The move, both axes.
    std::vector<uint8_t> move = NewInput(TovDebTaskId::MoveAbsolute, 24);
    // Selector 0 moves both axes at once, and the XY number at move[23] is the same in[19] used
    // for the fiducial node.
    move[14] = 0;
    PutLe32(move.data() + 15, x);
    PutLe32(move.data() + 19, y);
    move[23] = In()[19];
    // c is reused, so the fiducial output read above is replaced by the move's output here.
    if (!Step(move, c)) return false;
    if (c.out.size() < 46) return TOV_FAIL(tov::kDebNoChildOutput);
    Out()[14] = 2;
    PutMessage(15, handReply[0]);
    std::copy(c.out.begin() + 14, c.out.begin() + 46, Out() + 47);
    return true;
  }
  bool SendMessageChecked(const Message& m, std::vector<Message>& reply) {
    if (Exchange(m, Reply::kReply, &reply) && !reply.empty()) return true;
    return FailStep();
  }
  bool Step(const std::vector<uint8_t>& in, ChildResult& c) {
    if (!RunChild(in, c)) return FailStep();
    // A child counts as done only with status 0 and ACK on both the command and data primitives;
    // anything else becomes kDebNoAck.
    if (c.status != 0 || c.CmdResp() != PRIM_ACK || c.DataResp() != PRIM_ACK) {
      return TOV_FAIL(tov::kDebNoAck);
    }
    return true;
  }
  /// Port-level failures stay; anything else becomes 0x20420010.
  bool FailStep() {
    if (BodyFailed()) return false;
    return TOV_FAIL(tov::kDebNoAck);
  }
};
TOV_DEB_DEFINE_CREATOR(Move2Fiducial)

class CTovDebTask_GetOpePanelData final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetOpePanelData)

 private:
  static constexpr MessageRow kRow{.outSize = 78, .node = Fixed(0x21), .task = Fixed(0x66),
                                   .src = 4, .command = 0x132};
  bool Perform() override {
    // The request asks the panel for its screen, which then arrives as a series of messages
    // collected below.
    if (!SendMessage(Request())) return false;
    PanelScreen screen;
    // The loop ends only when PanelScreen::Feed reports the screen complete or a receive fails; a
    // resend notice just goes round again.
    for (bool complete = false; !complete;) {
      ChildResult c;
      const bool ran = RunChild(NewInput(kIdReceiveMessageAuto2, kHeaderSize), c);
      if (!c.out.empty()) SetDataResponse(c.DataResp());
      if (!ran) return false;
      if (c.status == tov::kDebInvalidPacket && c.DataResp() == PRIM_RESEND) {
        Detail("Panel message was invalid; the panel sends it again.");
        continue;
      }
      if (c.status != 0) return TOV_FAIL(c.status);
      if (c.DataResp() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
      // The child output needs its 4-byte count at 14, nonzero, and one full message from 18.
      if (c.out.size() < 18 + kMessageSize || Le32(c.out.data() + 14) == 0) {
        return TOV_FAIL(tov::kDebInvalidData);
      }
      Message m;
      std::copy_n(c.out.begin() + 18, kMessageSize, m.b);
      // Only text and attribute messages are fed to the screen; any other command stops the task
      // as a bad message type.
      if (m.Command() != PanelScreen::kTextCommand &&
          m.Command() != PanelScreen::kAttributeCommand) {
        return TOV_FAIL(tov::kDebBadMessageType);
      }
      complete = screen.Feed(m);
    }
    const std::vector<uint8_t> record = screen.BuildOutput(1111, DataResponse());
    if (!NewOutput(record.size())) return false;
    // The first 12 bytes of the built record are not copied, so this task's own leading output
    // bytes stay as NewOutput left them.
    std::copy(record.begin() + 12, record.end(), Out() + 12);
    // The extra pause applies only when the panel's id reads "0011".
    if (screen.PanelId() == "0011") Delay(GetOperatorPanelDelay());
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetOpePanelData)

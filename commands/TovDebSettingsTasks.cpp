// Library settings, drives, shuttle cars and call home: what the library
// knows about itself (devices, frames, serial number, one-byte settings,
// inventory and slot options), its tape drives' identity, its shuttle cars'
// state, and the remote-support settings.
#include <algorithm>
#include <cstring>

#include "commands/TovDebPatterns.h"

using namespace tovdeb;

namespace {

/// A library-level read (node 0xFD, task 0x44, src 4) copying one Body span.
constexpr MessageRow LibRead(uint16_t command, uint16_t outSize, Copy copy, uint8_t node = 0xFD) {
  // Starts from the library get row and changes only the output size, the node and the first
  // output copy. For toOut a Copy is {Body offset, output offset, length}, so Copy{0, 14, 8} moves
  // Body 0-7 to output 14-21. Every other field of LibGet stays as it was.
  MessageRow r = LibGet(command);
  r.outSize = outSize;
  r.node = Fixed(node);
  r.toOut[0] = copy;
  return r;
}
/// A library-level write copying one input span into the Body, ack only.
constexpr MessageRow LibWrite(uint16_t command, uint16_t inSize, Copy copy, uint8_t node = 0xFD) {
  // Mirror of LibRead. Here a Copy reads from the input record and writes the Body, so Copy{14, 0,
  // 8} moves input 14-21 into Body 0-7. The remaining LibSet fields, including its reply kind, are
  // kept.
  MessageRow r = LibSet(command);
  r.inSize = inSize;
  r.node = Fixed(node);
  r.toBody[0] = copy;
  return r;
}
/// A drive of a frame: node 0x40 + in[14], task 0x20 + in[15], src 4.
constexpr MessageRow DriveRead(uint16_t command, uint16_t outSize) {
  // Built from a default row rather than LibGet, so any field not set here keeps MessageRow's
  // defaults. Example: in[14] = 2 and in[15] = 1 address node 0x42, task 0x21. An input size of 16
  // covers exactly input 14 and 15.
  MessageRow r;
  r.inSize = 16;
  r.outSize = outSize;
  r.node = FromIn(14, 0x40);
  r.task = FromIn(15, 0x20);
  r.src = 4;
  r.command = command;
  return r;
}
// Replaces any fixed bytes the row already had with this single byte. The inventory rows and the
// call-home IP rows use it to pick a variant of one command number.
constexpr MessageRow WithFixed(MessageRow r, uint8_t b0) {
  r.fixedLen = 1;
  r.fixed[0] = b0;
  return r;
}
// Makes the row wait for a full reply message instead of the reply kind the base row set.
constexpr MessageRow WithReply(MessageRow r) {
  r.reply = Reply::kReply;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Library configuration and settings

class CTovDebTask_GetInstalledDevicesNum final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetInstalledDevicesNum)

 private:
  // Takes no input beyond the header. Three fixed Body bytes select the query, and Parse relies on
  // two reply messages arriving.
  static constexpr MessageRow kRow{.outSize = 33, .node = Fixed(0xFD), .task = Fixed(0x44),
                                   .src = 4, .command = 0x0D2, .fixedLen = 3,
                                   .fixed = {0x01, 0xFF, 0x01}};
  // Fails with kDebInvalidData when fewer than two replies arrive. Each of the nine counts is
  // swapped from big- to little-endian, so Body 0-1 = 00 03 becomes output 14-15 = 03 00, and the
  // ninth count lands at 30-31. Output 32 takes Body 2 of the second reply, which fills the
  // 33-byte output.
  bool Parse(const std::vector<Message>& r) override {
    if (r.size() < 2) return TOV_FAIL(tov::kDebInvalidData);
    for (size_t i = 0; i < 9; ++i) PutLe16(Out() + 14 + 2 * i, Be16(r[0].Body() + 2 * i));
    Out()[32] = r[1].Body(2);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetInstalledDevicesNum)

class CTovDebTask_GetInstalledDevice final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetInstalledDevice)

 private:
  static constexpr MessageRow kRow{.inSize = 17, .outSize = 17, .node = Fixed(0xFD),
                                   .task = Fixed(0x44), .src = 4, .command = 0x0ED,
                                   // frame and position, then the device kind,
                                   // which the library echoes in Body 3
                                   .toBody = {Copy{14, 0, 2}, Copy{16, 3, 1}}};
  // The echoed device kind in Body 3 must equal input 16, or the task fails with 0x20420024 before
  // any output is written. Output 14 takes Body 6, and output 15-16 takes the big-endian value at
  // Body 10-11, byte-swapped.
  bool Parse(const std::vector<Message>& r) override {
    if (r[0].Body(3) != In()[16]) return TOV_FAIL(0x20420024);
    Out()[14] = r[0].Body(6);
    PutLe16(Out() + 15, Be16(r[0].Body() + 10));
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetInstalledDevice)

TOV_DEB_ROW_TASK(GetInstalledFrameVPD,
                 (MessageRow{.inSize = 15, .outSize = 31, .node = Fixed(0xFD),
                             .task = Fixed(0x44), .src = 4, .command = 0x3A1,
                             .toBody = {Copy{14, 0, 1}},
                             .toOut = {Copy{1, 14, 4}, Copy{5, 19, 3}, Copy{8, 23, 7}}}))

namespace {
// Serial-number read shared by the two tasks below, which differ only in node (0xFD or 0xFC). It
// replaces LibRead's task with 0x4B and sends Body 0 = 1. It accepts the reply under command 0x1D0
// instead of the request's 0x1D1, and copies seven bytes, Body 2-8, to output 14-20.
constexpr MessageRow SerialNumberRow(uint8_t node) {
  MessageRow r = LibRead(0x1D1, 22, Copy{2, 14, 7}, node);
  r.task = Fixed(0x4B);
  r.replyCommand = 0x1D0;
  r.fixedLen = 1;
  r.fixed[0] = 1;
  return r;
}
}  // namespace

// The one-byte settings that follow need nothing beyond LibGet and LibSet. A get and its set are
// separate command numbers, which need not be adjacent, so each pair must be kept matched by hand.
TOV_DEB_ROW_TASK(GetLibrarySerialNumber, (SerialNumberRow(0xFD)))
TOV_DEB_ROW_TASK(GetLibrarySerialNumberFromOPC, (SerialNumberRow(0xFC)))
TOV_DEB_ROW_TASK(GetLibrarySerialNumberLength, (LibGet(0x576, 0x578)))
TOV_DEB_ROW_TASK(SetLibrarySerialNumberLength, (LibSet(0x577)))
TOV_DEB_ROW_TASK(GetCalibOffsetMode, (LibGet(0x75D)))
TOV_DEB_ROW_TASK(SetCalibOffsetMode, (LibSet(0x75E)))
TOV_DEB_ROW_TASK(GetNMADetectionMethod, (LibGet(0x69E)))
TOV_DEB_ROW_TASK(SetNMADetectionMethod, (LibSet(0x69F)))
TOV_DEB_ROW_TASK(GetAccessorGainSetting, (LibGet(0x651, 0x755)))
TOV_DEB_ROW_TASK(SetAccessorGainSetting, (LibSet(0x650)))
TOV_DEB_ROW_TASK(GetHDSingleDeepOffset, (LibGet(0x665)))
TOV_DEB_ROW_TASK(SetHDSingleDeepOffset, (LibSet(0x664)))
TOV_DEB_ROW_TASK(Get10VolserFlag, (LibGet(0x667)))
TOV_DEB_ROW_TASK(Set10VolserFlag, (LibSet(0x666)))
TOV_DEB_ROW_TASK(GetKIRTstatus, (LibGet(0x5CA)))
TOV_DEB_ROW_TASK(SetKIRTstatus, (LibSet(0x5C9)))

namespace {
/// The inventory option pairs: get sends Body 0 = 1 and reads Body 1; set
/// sends Body 0 = 2, Body 1 = in[14] and reads one reply.
constexpr MessageRow InventoryGet(uint16_t command) {
  MessageRow r = WithFixed(LibGet(command), 1);
  r.toOut[0] = Copy{1, 14, 1};
  return r;
}
constexpr MessageRow InventorySet(uint16_t command) {
  MessageRow r = WithReply(WithFixed(LibSet(command), 2));
  r.toBody[0] = Copy{14, 1, 1};
  return r;
}
// Unlike the other library rows, src is 0 here. The reply is placed whole from output 14, and its
// Body 0 is copied again to output 46, the last byte of the 47-byte output.
constexpr MessageRow JiggleGet() {
  MessageRow r = LibGet(0x660);
  r.src = 0;
  r.outSize = 47;
  r.toOut[0] = Copy{0, 46, 1};
  r.wholeReplyAt = 14;
  return r;
}
// Set form with src 0 that waits for a full reply and places it whole from output 14 of a 46-byte
// output. No Body copy is added, so the request body is whatever LibSet gives.
constexpr MessageRow JiggleSet() {
  MessageRow r = WithReply(LibSet(0x65A));
  r.src = 0;
  r.outSize = 46;
  r.wholeReplyAt = 14;
  return r;
}
}  // namespace

// Each inventory option uses one command for both get and set; only the fixed Body 0 (1 or 2)
// tells the library which one is meant.
TOV_DEB_ROW_TASK(GetInventoryChecksum, (InventoryGet(0x662)))
TOV_DEB_ROW_TASK(SetInventoryChecksum, (InventorySet(0x662)))
TOV_DEB_ROW_TASK(GetInventoryAutocorrect, (InventoryGet(0x663)))
TOV_DEB_ROW_TASK(SetInventoryAutocorrect, (InventorySet(0x663)))
TOV_DEB_ROW_TASK(GetJiggleSetting, (JiggleGet()))
TOV_DEB_ROW_TASK(SetJiggleSetting, (JiggleSet()))
TOV_DEB_ROW_TASK(SetCoDFrame,
                 (MessageRow{.inSize = 16, .node = Fixed(0xFD), .task = Fixed(0x44), .src = 0x44,
                             .command = 0x64F, .toBody = {Copy{15, 0, 1}, Copy{14, 1, 1}}}))

class CTovDebTask_ClearSFrameDriveData final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(ClearSFrameDriveData)

 private:
  // An input size of 22 holds two 32-bit little-endian values, the frame at 14 and the position at
  // 18. Perform reads both itself rather than through row copies.
  static constexpr MessageRow kRow{.inSize = 22, .node = Fixed(0xFD), .task = Fixed(0x44),
                                   .src = 4, .command = 0x5C2, .reply = Reply::kAck};
  bool Perform() override {
    const uint32_t frame = InLe32(14);
    const int32_t position = static_cast<int32_t>(InLe32(18));
    // One position, or all twelve of the frame; -1 sends them as one
    // continued request.
    const int first = position >= 1 ? position : 1;
    const int last = position >= 1 ? position : 12;
    for (int q = first; q <= last; ++q) {
      Message m = Request();
      // Slots are numbered twelve per frame from frame 1. Frame 2, position 3 gives 24 - 12 + 3 =
      // 15, and frame 1 covers 1 to 12. The cast keeps only the low eight bits of the result.
      m.b[kMsgByte7] = static_cast<uint8_t>(12 * frame - 12 + static_cast<uint32_t>(q));
      // Only -1 marks the messages as a series (1 first, 2 between, 4 last). Position 0 or any
      // other negative value also walks all twelve positions, but sends each as a standalone
      // request.
      if (position == -1) m.b[kMsgContinuation] = q == 1 ? 1 : (q == 12 ? 4 : 2);
      // Stops at the first message that is not acknowledged; messages already sent are not undone.
      if (!Exchange(m, Reply::kAck, nullptr)) return false;
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(ClearSFrameDriveData)

// ---------------------------------------------------------------------------
// Tape drives

namespace {
// Two spans from one reply: Body 0-15 to output 14-29, and Body 16-19 to output 31-34. No copy
// writes output 30.
constexpr MessageRow DriveString() {
  MessageRow r = DriveRead(0x162, 36);
  r.toOut[0] = Copy{0, 14, 16};
  r.toOut[1] = Copy{16, 31, 4};
  return r;
}
constexpr MessageRow DriveType() {
  MessageRow r = DriveRead(0x18B, 16);
  r.toOut[0] = Copy{0, 14, 2};
  return r;
}
constexpr MessageRow DriveSerNum() {
  MessageRow r = DriveRead(0x18D, 27);
  r.toOut[0] = Copy{0, 14, 12};
  return r;
}
// Sends Body 0 = 1 and copies Body 2-7 to output 14-19, skipping Body 0-1.
constexpr MessageRow DriveDCCVPD() {
  MessageRow r = WithFixed(DriveRead(0x188, 21), 1);
  r.toOut[0] = Copy{2, 14, 6};
  return r;
}
// An output size of kHeaderSize leaves no room for payload, so only the header returns. The input
// is widened to 18 so that input 16-17 can go to Body 0-1, and only an acknowledgement is awaited.
constexpr MessageRow DriveVPD() {
  MessageRow r = DriveRead(0x18C, kHeaderSize);
  r.inSize = 18;
  r.reply = Reply::kAck;
  r.toBody[0] = Copy{16, 0, 2};
  return r;
}
/// The serial-number length of the drive commands: values above 12 count as 13.
uint8_t SerialLength(uint8_t n) { return n > 12 ? 13 : n; }
}  // namespace

TOV_DEB_ROW_TASK(GetInstalledDriveString, (DriveString()))
TOV_DEB_ROW_TASK(GetInstalledDriveType, (DriveType()))
TOV_DEB_ROW_TASK(GetInstalledDriveSerNum, (DriveSerNum()))
TOV_DEB_ROW_TASK(GetInstalledDriveDCCVPD, (DriveDCCVPD()))
TOV_DEB_ROW_TASK(SetLTODriveVPD, (DriveVPD()))

class CTovDebTask_GetDriveSerial final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetDriveSerial)

 private:
  // The lambda adjusts DriveRead's row at compile time. Input 16 carries the wanted length, and
  // the reply is accepted under command 0x153 rather than the request's 0x18D.
  static constexpr MessageRow kRow = [] {
    MessageRow r = DriveRead(0x18D, 28);
    r.inSize = 17;
    r.replyCommand = 0x153;
    return r;
  }();
  // The length written at output 14 is the capped input value, not anything taken from the reply.
  // That many Body bytes follow from output 15.
  bool Parse(const std::vector<Message>& r) override {
    const uint8_t n = SerialLength(In()[16]);
    Out()[14] = n;
    std::copy(r[0].Body(), r[0].Body() + n, Out() + 15);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetDriveSerial)

class CTovDebTask_SetDriveSerial final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SetDriveSerial)

 private:
  // Input 16 holds the text length, and input 17-29 holds up to 13 text bytes.
  static constexpr MessageRow kRow = [] {
    MessageRow r = DriveRead(0x17C, kHeaderSize);
    r.inSize = 30;
    return r;
  }();
  // Build replaces the row's Body copies entirely. With n = 5, input 17-21 goes to Body 0-4, and
  // SetCommand receives 5 along with the command.
  void Build(Message& m) override {
    // The only message whose length follows its text: n + 12 bytes.
    const uint8_t n = SerialLength(In()[16]);
    m.SetCommand(row_.command, n);
    std::copy(In() + 17, In() + 17 + n, m.Body());
  }
  // The reply's content is not examined.
  bool Parse(const std::vector<Message>&) override { return true; }
};
TOV_DEB_DEFINE_CREATOR(SetDriveSerial)

// ---------------------------------------------------------------------------
// Shuttle cars

class CTovDebTask_CheckSRCConnection final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(CheckSRCConnection)

 private:
  // Node and task come from input 14 and 15 with no offset. The reply is placed whole from output
  // 22, after the two 32-bit flags that Parse writes at 14 and 18.
  static constexpr MessageRow kRow{.inSize = 16, .outSize = 54, .node = FromIn(14),
                                   .task = FromIn(15), .src = 0xB6, .command = 0x7A2,
                                   .wholeReplyAt = 22};
  bool Parse(const std::vector<Message>& r) override {
    uint32_t connected = 0, ready = 0;
    const uint16_t command = r[0].Command();
    // Outside the 0xFF case, a 0x7A0 reply sets both flags. A 0x002 reply sets ready but leaves
    // connected at 0, and any other command leaves both at 0. With 0xFF, only 0x7A0 counts as
    // connected, and ready is bit 7 of Body 2: 0x81 gives 1, while 0x01 gives 0.
    if (In()[14] != 0xFF) {
      if (command == 0x7A0) connected = ready = 1;
      if (command == 0x002) ready = 1;
    } else if (command == 0x7A0) {
      connected = 1;
      ready = (r[0].Body(2) & 0x80) != 0 ? 1 : 0;
    }
    PutLe32(Out() + 14, connected);
    PutLe32(Out() + 18, ready);
    // Defers to the base Parse once both flags are written, so the row's own reply handling still
    // runs.
    return CTovDebMessageTask::Parse(r);
  }
};
TOV_DEB_DEFINE_CREATOR(CheckSRCConnection)

TOV_DEB_ROW_TASK(GetSRCPowerStatus,
                 (MessageRow{.inSize = 15, .outSize = 16, .node = FromIn(14), .task = Fixed(0x67),
                             .command = 0x7A2, .toOut = {Copy{0, 14, 1}}}))

// ---------------------------------------------------------------------------
// Call home

TOV_DEB_ROW_TASK(GetCallHomeAccount, (LibRead(0x562, 23, Copy{0, 14, 8})))
TOV_DEB_ROW_TASK(SetCallHomeAccount, (LibWrite(0x561, 23, Copy{14, 0, 8})))
TOV_DEB_ROW_TASK(GetCallHomeAuthMethod, (LibRead(0x53D, 27, Copy{0, 14, 12}, 0xED)))
TOV_DEB_ROW_TASK(SetCallHomeAuthMethod, (LibWrite(0x53F, 27, Copy{14, 0, 12}, 0xED)))
TOV_DEB_ROW_TASK(GetCallHomePrimaryPhone, (LibRead(0x54A, 35, Copy{0, 14, 20})))
TOV_DEB_ROW_TASK(SetCallHomePrimaryPhone, (LibWrite(0x4AD, 35, Copy{14, 0, 20})))
TOV_DEB_ROW_TASK(GetCallHomeSecondaryPhone, (LibRead(0x54B, 35, Copy{0, 14, 20})))
TOV_DEB_ROW_TASK(SetCallHomeSecondaryPhone, (LibWrite(0x4B4, 35, Copy{14, 0, 20})))
TOV_DEB_ROW_TASK(GetCallHomeContactPhone, (LibRead(0x54D, 35, Copy{0, 14, 20})))
TOV_DEB_ROW_TASK(SetCallHomeContactPhone, (LibWrite(0x4AF, 35, Copy{14, 0, 20})))
TOV_DEB_ROW_TASK(GetCallHomeOffshiftPhone, (LibRead(0x54E, 35, Copy{0, 14, 20})))
TOV_DEB_ROW_TASK(SetCallHomeOffshiftPhone, (LibWrite(0x4B5, 35, Copy{14, 0, 20})))
TOV_DEB_ROW_TASK(GetCallHomePrimaryIP, (WithFixed(LibRead(0x544, 18, Copy{0, 14, 4}), 0)))
TOV_DEB_ROW_TASK(GetCallHomeSecondaryIP, (WithFixed(LibRead(0x544, 18, Copy{0, 14, 4}), 1)))
TOV_DEB_ROW_TASK(SetCallHomePrimaryIP,
                 (WithFixed(LibWrite(0x4A6, 18, Copy{14, 1, 4}), 0)))
TOV_DEB_ROW_TASK(SetCallHomeSecondaryIP,
                 (WithFixed(LibWrite(0x4A6, 18, Copy{14, 1, 4}), 1)))
TOV_DEB_ROW_TASK(GetCallHomeSwitchPort, (LibRead(0x569, 17, Copy{0, 14, 2})))
TOV_DEB_ROW_TASK(SetCallHomeSwitchPort, (LibWrite(0x56A, 17, Copy{14, 0, 2})))
TOV_DEB_ROW_TASK(GetCallHomeHOVRHostData, (LibRead(0x702, 22, Copy{0, 14, 8})))
TOV_DEB_ROW_TASK(SetCallHomeHOVRHostData,
                 (WithReply(LibWrite(0x703, 22, Copy{14, 0, 8}))))
TOV_DEB_ROW_TASK(GetCallHomeHOVRHostName, (LibRead(0x705, 30, Copy{0, 14, 15})))
TOV_DEB_ROW_TASK(SetCallHomeHOVRHostName,
                 (WithReply(LibWrite(0x706, 30, Copy{14, 0, 15}))))

/// The password pair: its records and packets carry the secret, so no byte
/// dump of them reaches a trace file.
class CTovDebTask_GetCallHomePwd final : public CTovDebMessageTask {
 public:
  CTovDebTask_GetCallHomePwd(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebMessageTask(s, r, n, TOV_DEB_IDENTITY(GetCallHomePwd), kRow) {
    // Set in the constructor, before any exchange, so the first request and its reply are covered
    // as well.
    KeepDumpsOut();
  }

 private:
  static constexpr MessageRow kRow = LibRead(0x54C, 31, Copy{0, 14, 16});
};
TOV_DEB_DEFINE_CREATOR(GetCallHomePwd)

class CTovDebTask_SetCallHomePwd final : public CTovDebMessageTask {
 public:
  CTovDebTask_SetCallHomePwd(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebMessageTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomePwd), kRow) {
    KeepDumpsOut();
  }

 private:
  static constexpr MessageRow kRow = LibWrite(0x4AE, 31, Copy{14, 0, 16});
};
TOV_DEB_DEFINE_CREATOR(SetCallHomePwd)

/// GetCallHomeUserID and GetCallHomeCustomerName: the reply messages' Body
/// bytes joined, at most max, from output 14.
class CTovDebJoinedTextTask : public CTovDebMessageTask {
 public:
  // The row is LibRead with an empty copy, so no span is copied by the row and Parse fills the
  // text. The command and the sizes come from each subclass.
  CTovDebJoinedTextTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                        uint16_t command, uint16_t outSize, size_t max)
      : CTovDebMessageTask(s, r, n, id, LibRead(command, outSize, Copy{})), max_(max) {}

 private:
  // JoinBodies caps the text at max_, which keeps the copy inside the output. UserID writes at
  // most 25 bytes to output 14-38 of 39; CustomerName writes at most 32 to output 14-45 of 47.
  bool Parse(const std::vector<Message>& r) override {
    const std::vector<uint8_t> text = JoinBodies(r, max_);
    std::copy(text.begin(), text.end(), Out() + 14);
    return true;
  }
  // Byte limit on the joined text, fixed per subclass.
  size_t max_;
};

class CTovDebTask_GetCallHomeUserID final : public CTovDebJoinedTextTask {
 public:
  CTovDebTask_GetCallHomeUserID(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebJoinedTextTask(s, r, n, TOV_DEB_IDENTITY(GetCallHomeUserID), 0x542, 39, 25) {}
};
TOV_DEB_DEFINE_CREATOR(GetCallHomeUserID)

class CTovDebTask_GetCallHomeCustomerName final : public CTovDebJoinedTextTask {
 public:
  CTovDebTask_GetCallHomeCustomerName(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebJoinedTextTask(s, r, n, TOV_DEB_IDENTITY(GetCallHomeCustomerName), 0x543, 47,
                              32) {}
};
TOV_DEB_DEFINE_CREATOR(GetCallHomeCustomerName)

/// SetCallHomeUserID and SetCallHomeCustomerName: the text with its zero
/// byte (at most max bytes when no zero byte comes first), 20 bytes per
/// message, Continuation 0 alone, else 1, 3, ..., 3, 4.
class CTovDebSplitTextTask : public CTovDebMessageTask {
 public:
  CTovDebSplitTextTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                       uint16_t command, uint16_t inSize, size_t max, bool sendEmpty)
      : CTovDebMessageTask(s, r, n, id, LibSet(command)), max_(max), sendEmpty_(sendEmpty) {
    // LibSet's row is widened after the base is built, so the task accepts the whole text input.
    row_.inSize = inSize;
  }

 private:
  bool Perform() override {
    const char* text = reinterpret_cast<const char*>(In() + 14);
    // strnlen stops at max_, so a text with no zero byte in its first max_ bytes counts as max_
    // characters.
    const size_t chars = strnlen(text, max_);
    // A text that ends in time is sent with its zero byte; one that fills max_ is sent without it.
    // With max_ 25: "abc" gives 4 bytes, 24 characters give 25, and 25 or more give 25.
    const size_t bytes = chars < max_ ? chars + 1 : max_;
    // An empty text sends nothing and succeeds, unless sendEmpty_ is set. In that case one message
    // carrying only the zero byte goes out.
    if (chars == 0 && !sendEmpty_) return true;
    // Rounds up. With a 20-byte body, 25 bytes need two messages (20, then 5), and 4 bytes need
    // one.
    const size_t messages = (bytes + kMsgBodySize - 1) / kMsgBodySize;
    for (size_t i = 0; i < messages; ++i) {
      Message m = Request();
      // The body is zeroed first, so a short last part carries nothing past the text.
      std::fill(m.Body(), m.Body() + kMsgBodySize, 0);
      const size_t from = i * kMsgBodySize;
      const size_t n = std::min(kMsgBodySize, bytes - from);
      std::copy(In() + 14 + from, In() + 14 + from + n, m.Body());
      if (messages > 1) m.b[kMsgContinuation] = i == 0 ? 1 : (i + 1 == messages ? 4 : 3);
      // The loop ends at the first part that is not acknowledged; parts already sent are not taken
      // back.
      if (!Exchange(m, Reply::kAck, nullptr)) return false;
    }
    return true;
  }
  // Byte limit on what is sent, counting the zero byte when it fits.
  size_t max_;
  // Whether an empty text still sends one message; only the CustomerName form passes true.
  bool sendEmpty_;
};

class CTovDebTask_SetCallHomeUserID final : public CTovDebSplitTextTask {
 public:
  CTovDebTask_SetCallHomeUserID(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSplitTextTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeUserID), 0x4B2, 39, 25,
                             false) {}
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeUserID)

class CTovDebTask_SetCallHomeCustomerName final : public CTovDebSplitTextTask {
 public:
  // Allows 33 bytes, which exactly fill the 47-byte input (14 + 33), one more than the get form's
  // 32.
  CTovDebTask_SetCallHomeCustomerName(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSplitTextTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeCustomerName), 0x4B3, 47,
                             33, true) {}
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeCustomerName)

class CTovDebTask_GetCallHomeFlags final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetCallHomeFlags)

 private:
  static constexpr MessageRow kRow = LibRead(0x548, 34, Copy{});
  bool Parse(const std::vector<Message>& r) override {
    // Bits 0-4 of Body 3 become five 32-bit little-endian values, each 0 or 1, at output 14, 18,
    // 22, 26 and 30. Body 3 = 0x05 gives 1, 0, 1, 0, 0; higher bits are dropped.
    for (size_t bit = 0; bit < 5; ++bit) PutLe32(Out() + 14 + 4 * bit, (r[0].Body(3) >> bit) & 1);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetCallHomeFlags)

/// A switch sent as Body 0 = 1 when the 32-bit value at 14 is not 0.
class CTovDebSwitchTask : public CTovDebMessageTask {
 public:
  CTovDebSwitchTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                    uint16_t command, Reply reply)
      : CTovDebMessageTask(s, r, n, id, Row(command, reply)) {}

 private:
  // Sets only the input size, the reply kind and an empty Body copy on LibSet, so Build alone
  // writes Body 0.
  static constexpr MessageRow Row(uint16_t command, Reply reply) {
    MessageRow r = LibSet(command);
    r.inSize = 18;
    r.reply = reply;
    r.toBody[0] = Copy{};
    return r;
  }
  // Any nonzero value sends 1: 5 and 0xFFFFFFFF both send 1, and 0 sends 0.
  void Build(Message& m) override { m.Body()[0] = InLe32(14) != 0 ? 1 : 0; }
  bool Parse(const std::vector<Message>&) override { return true; }
};

class CTovDebTask_SetCallHomeWti final : public CTovDebSwitchTask {
 public:
  CTovDebTask_SetCallHomeWti(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSwitchTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeWti), 0x568, Reply::kAck) {}
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeWti)

class CTovDebTask_SetCallHomeHeartBeat final : public CTovDebSwitchTask {
 public:
  CTovDebTask_SetCallHomeHeartBeat(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSwitchTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeHeartBeat), 0x5A7,
                          Reply::kAck) {}
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeHeartBeat)

class CTovDebTask_SetCallHomeHOVR final : public CTovDebSwitchTask {
 public:
  CTovDebTask_SetCallHomeHOVR(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebSwitchTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeHOVR), 0x700, Reply::kReply) {}
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeHOVR)

class CTovDebTask_SetCallHomeFlags final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(SetCallHomeFlags)

 private:
  // Four 32-bit input values sit at 14, 18, 22 and 26. The empty copy leaves all Body filling to
  // Perform.
  static constexpr MessageRow kRow = [] {
    MessageRow r = LibSet(0x4AA);
    r.inSize = 30;
    r.toBody[0] = Copy{};
    return r;
  }();
  bool Perform() override {
    Message m = Request();
    // Packs the first two values into Body 1 as value14 + 2 * value18, so 1 and 1 give 3, and 0
    // and 1 give 2. Larger values spill into higher bits, and the sum is cut to eight bits.
    m.Body()[1] = static_cast<uint8_t>(InLe32(14) + 2 * InLe32(18));
    if (!Exchange(m, Reply::kAck, nullptr)) return false;
    // Tasks 1105 and 1115 are SetCallHomeWti and SetCallHomeHeartBeat, given the values at 22 and
    // 26. They run only after the first message is acknowledged, and the second runs only if the
    // first succeeds.
    return Child(1105, InLe32(22)) && Child(1115, InLe32(26));
  }
  bool Child(uint16_t id, uint32_t value) {
    // An 18-byte input for the child with its value at 14, the layout the switch tasks read.
    std::vector<uint8_t> in = NewInput(id, 18);
    PutLe32(in.data() + 14, value);
    ChildResult c;
    const bool ran = RunChild(in, c);
    // The child's response is passed up whenever it produced output, even when the child then
    // failed.
    if (!c.out.empty()) SetCmdResponse(c.CmdResp());
    if (!ran) return false;
    // A child that ran but reports a nonzero status fails this task with that same status.
    if (c.status != 0) return TOV_FAIL(c.status);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeFlags)

/// A 32-bit value read from (or written to) Body 0-3 big-endian.
class CTovDebValueTask : public CTovDebMessageTask {
 public:
  CTovDebValueTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                   MessageRow row)
      : CTovDebMessageTask(s, r, n, id, row) {}

 private:
  void Build(Message& m) override {
    // Only rows that expect an acknowledgement, the LibWrite-based set rows, send a value. The
    // little-endian input at 14 goes out big-endian, so 0x0000012C becomes Body 00 00 01 2C.
    if (row_.reply == Reply::kAck) PutBe32(m.Body(), InLe32(14));
  }
  bool Parse(const std::vector<Message>& r) override {
    // Swaps Body 0-3 from big- to little-endian at output 14: Body 00 00 01 2C gives output 2C 01
    // 00 00.
    PutLe32(Out() + 14, Be32(r[0].Body()));
    return true;
  }
};

namespace {
constexpr MessageRow ValueGet(uint16_t command, uint8_t node = 0xFD) {
  // Eighteen bytes of output, one 32-bit value after offset 14. The empty copy leaves the value to
  // Parse.
  return LibRead(command, 18, Copy{}, node);
}
constexpr MessageRow ValueSet(uint16_t command, uint8_t node = 0xFD, uint8_t task = 0x44) {
  // The task can be overridden as well as the node; the heartbeat-interval set uses node 0xEE and
  // task 0x05.
  MessageRow r = LibWrite(command, 18, Copy{}, node);
  r.task = Fixed(task);
  return r;
}
}  // namespace

// Declares a final CTovDebValueTask subclass for Name with the given row and registers its
// creator.
#define TOV_DEB_VALUE_TASK(Name, id, row)                                   \
  class CTovDebTask_##Name final : public CTovDebValueTask {                \
   public:                                                                  \
    CTovDebTask_##Name(CTovCtrlSession* s, const uint8_t* r, size_t n)      \
        : CTovDebValueTask(s, r, n, TOV_DEB_IDENTITY(Name), row) {}     \
  };                                                                        \
  TOV_DEB_DEFINE_CREATOR(Name)

TOV_DEB_VALUE_TASK(GetCallHomeThresholdTimeout, 1024, (ValueGet(0x547)))
TOV_DEB_VALUE_TASK(SetCallHomeThresholdTimeout, 1083, (ValueSet(0x4A9)))
TOV_DEB_VALUE_TASK(SetCallHomeHeartbeatInterval, 1137, (ValueSet(0x1FB, 0xEE, 0x05)))
TOV_DEB_VALUE_TASK(GetCallHomeHeartbeatInterval7000, 1141, (ValueGet(0x5A5, 0xED)))
TOV_DEB_VALUE_TASK(SetCallHomeHeartbeatInterval7000, 1140, (ValueSet(0x5A6, 0xED)))

class CTovDebTask_GetCallHomeHeartbeatInterval final : public CTovDebCmd {
 public:
  CTovDebTask_GetCallHomeHeartbeatInterval(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(GetCallHomeHeartbeatInterval), 18) {}

 private:
  bool Perform() override {
    // The library keeps a fixed week; nothing is asked.
    PutLe32(Out() + 14, 604800000);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetCallHomeHeartbeatInterval)

TOV_DEB_ROW_TASK(GetCallHomeHOVRLibData,
                 (MessageRow{.outSize = 20, .node = Fixed(0xFD), .task = Fixed(0x44), .src = 4,
                             .command = 0x708,
                             .toOut = {Copy{1, 14, 4}, Copy{0, 18, 1}, Copy{9, 19, 1}}}))
TOV_DEB_ROW_TASK(GetCallHomeHOVRLibDataR8A,
                 (MessageRow{.inSize = 16, .outSize = 20, .node = Fixed(0xFD),
                             .task = Fixed(0x44), .src = 4, .command = 0x4C9, .fixedLen = 1,
                             .fixed = {3}, .toBody = {Copy{14, 1, 2}},
                             .toOut = {Copy{8, 14, 4}, Copy{5, 18, 1}, Copy{6, 19, 1}}}))

/// SetCallHomeHOVRLibData and its R8A form: several messages, each with its
/// reply checked before the next is sent. in 14-17 IP address, 18 frame,
/// 19 port.
class CTovDebHOVRLibDataTask : public CTovDebMessageTask {
 public:
  CTovDebHOVRLibDataTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id)
      : CTovDebMessageTask(s, r, n, id, Row()) {}

 protected:
  // A common row with no command and no copies. Each message gets its command from Library or
  // ToFrame, and Perform reads input 14-19 directly.
  static constexpr MessageRow Row() {
    MessageRow r;
    r.inSize = 20;
    r.node = Fixed(0xFD);
    r.task = Fixed(0x44);
    r.src = 4;
    return r;
  }
  /// A message to the library; its reply must be Command 0x002 with
  /// Body 0 of 0 or 1 (else 0x20420026).
  bool ToLibrary(Message m) {
    std::vector<Message> r;
    // Needs a full reply. A missing reply, or a command other than 0x002, fails with
    // kDebBadMessageType before Body 0 is checked.
    if (!Exchange(m, Reply::kReply, &r)) return false;
    if (r.empty() || r[0].Command() != 0x002) return TOV_FAIL(tov::kDebBadMessageType);
    if (r[0].Body(0) > 1) return TOV_FAIL(0x20420026);
    return true;
  }
  /// The message that enables the Ethernet port of the frame card; reply
  /// Command 0x002 with Body 0 of 0, 1 or 2 (else 0x20420030).
  bool ToFrame(Message m) {
    // Readdresses the message to node 0x40 + frame (input 18), task 0x35, src 4; frame 3 gives
    // node 0x43. The Body the caller filled is kept.
    m.Address(static_cast<uint8_t>(0x40 + In()[18]), 0x35, 4);
    m.SetCommand(0x482);
    std::vector<Message> r;
    if (!Exchange(m, Reply::kReply, &r)) return false;
    if (r.empty() || r[0].Command() != 0x002) return TOV_FAIL(tov::kDebBadMessageType);
    if (r[0].Body(0) > 2) return TOV_FAIL(0x20420030);
    return true;
  }
  // Starts from the task's own request, so Row's library address applies, then sets the command.
  Message Library(uint16_t command) {
    Message m = Request();
    m.SetCommand(command);
    return m;
  }
};

class CTovDebTask_SetCallHomeHOVRLibData final : public CTovDebHOVRLibDataTask {
 public:
  CTovDebTask_SetCallHomeHOVRLibData(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebHOVRLibDataTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeHOVRLibData)) {}

 private:
  // The frame message is sent only if the library reply passes. If the frame step then fails, the
  // library message is not undone.
  bool Perform() override {
    Message lib = Library(0x709);
    // Body 0-5 carries all six input bytes in input order: address, frame and port.
    std::copy(In() + 14, In() + 20, lib.Body());
    if (!ToLibrary(lib)) return false;
    // A default Message rather than Request, since ToFrame sets its address and command. It
    // carries the address in Body 0-3, the mask in 4-7, 3 in Body 12 and the port in Body 13.
    Message frame;
    std::copy(In() + 14, In() + 18, frame.Body());
    const uint8_t mask[4] = {0xFF, 0xFF, 0xFF, 0x00};
    std::copy(mask, mask + 4, frame.Body() + 4);
    frame.Body()[12] = 3;
    frame.Body()[13] = In()[19];
    return ToFrame(frame);
  }
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeHOVRLibData)

class CTovDebTask_SetCallHomeHOVRLibDataR8A final : public CTovDebHOVRLibDataTask {
 public:
  CTovDebTask_SetCallHomeHOVRLibDataR8A(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebHOVRLibDataTask(s, r, n, TOV_DEB_IDENTITY(SetCallHomeHOVRLibDataR8A)) {}

 private:
  // Each 0x4C8 message names its kind in Body 0, then frame and port in Body 1-2. Kinds 3, 2 and 1
  // carry the address, the mask and the gateway bytes.
  Message Interface(uint8_t kind) {
    Message m = Library(0x4C8);
    m.Body()[0] = kind;
    m.Body()[1] = In()[18];
    m.Body()[2] = In()[19];
    return m;
  }
  // All five messages are built before any is sent. The && chain sends them in the order kind 3,
  // 2, 1, 0x709, then frame, and stops at the first failed check, so later messages never go out.
  bool Perform() override {
    Message m1 = Interface(3);
    std::copy(In() + 14, In() + 18, m1.Body() + 4);
    Message m2 = Interface(2);
    const uint8_t mask[4] = {0x00, 0xFF, 0xFF, 0xFF};
    std::copy(mask, mask + 4, m2.Body() + 7);
    Message m3 = Interface(1);
    const uint8_t gateway[6] = {0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF};
    std::copy(gateway, gateway + 6, m3.Body() + 3);
    // Unlike the plain form, this 0x709 message carries only frame and port, in Body 4-5; the
    // address has already gone out in the kind-3 message.
    Message m4 = Library(0x709);
    m4.Body()[4] = In()[18];
    m4.Body()[5] = In()[19];
    // A default Message; ToFrame supplies the frame card's address and command 0x482.
    Message m5;
    m5.Body()[0] = In()[18];
    m5.Body()[1] = In()[19];
    return ToLibrary(m1) && ToLibrary(m2) && ToLibrary(m3) && ToLibrary(m4) && ToFrame(m5);
  }
};
TOV_DEB_DEFINE_CREATOR(SetCallHomeHOVRLibDataR8A)

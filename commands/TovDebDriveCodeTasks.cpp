// Drive and shuttle-car code download and drive dumps: images streamed
// through the library to its tape drives and shuttle cars (sent byte for byte
// as stored), the activation preference of new drive code, a drive's dump
// fetched into a file, and the purge of a drive's flash dump.
#include <string>

#include "commands/TovDebTransfer.h"

using namespace tovdeb;

namespace {
constexpr uint16_t kIdDownloadDriveCodeSingle = TovDebTaskId::DownloadDriveCodeSingle;
constexpr uint16_t kIdDownloadShuttleCarCodeSingle = TovDebTaskId::DownloadShuttleCarCodeSingle;
/// DATA 0x71 0x00 frame position leaves 251 bytes of a packet for the image.
constexpr size_t kDriveCodeChunk = 251;
/// DATA 0x73 0x00 car leaves 252.
constexpr size_t kShuttleCodeChunk = 252;
}  // namespace

class CTovDebTask_DownloadDriveCodeSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_DownloadDriveCodeSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(DownloadDriveCodeSingle),
                           Kind::kPrimitive, 0, 14) {}

 private:
  size_t RequiredInputSize() const override { return 17 + static_cast<size_t>(InByte(16)); }
  bool CheckInput() override {
    if (In()[16] > kDriveCodeChunk) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x71, 0x00, In()[14], In()[15]};
    cmd.insert(cmd.end(), In() + 17, In() + 17 + In()[16]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadDriveCodeSingle)

class CTovDebTask_DownloadShuttleCarCodeSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_DownloadShuttleCarCodeSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(DownloadShuttleCarCodeSingle),
                           Kind::kPrimitive, 0, 14) {}

 private:
  size_t RequiredInputSize() const override { return 16 + static_cast<size_t>(InByte(15)); }
  bool CheckInput() override {
    if (In()[15] > kShuttleCodeChunk) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x73, 0x00, In()[14]};
    cmd.insert(cmd.end(), In() + 16, In() + 16 + In()[15]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadShuttleCarCodeSingle)

/// Drive and shuttle-car images: read whole, sent in chunks, closed by the
/// Complete packet. No program command follows: the drive activates the
/// code as its activation preference says, the car on its own.
class CTovDebCodeImageTask : public CTovDebTransferTask {
 public:
  CTovDebCodeImageTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                       size_t nameLengthAt, size_t chunk)
      : CTovDebTransferTask(s, r, n, id, 14), nameLengthAt_(nameLengthAt), chunk_(chunk) {}

 private:
  size_t RequiredInputSize() const override {
    return nameLengthAt_ + 2 + static_cast<size_t>(InLe16(nameLengthAt_));
  }
  bool Perform() override {
    std::vector<uint8_t> image;
    if (!ReadImage(InText(nameLengthAt_ + 2, InLe16(nameLengthAt_)), image)) return false;
    StartProgress(static_cast<uint32_t>(image.size()));
    return Upload([&] { return SendChunks(image.data(), image.size(), chunk_, true) && SendCompletePacket(); });
  }
  size_t nameLengthAt_;
  size_t chunk_;
};

class CTovDebTask_DownloadDriveCode final : public CTovDebCodeImageTask {
 public:
  CTovDebTask_DownloadDriveCode(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCodeImageTask(s, r, n, TOV_DEB_IDENTITY(DownloadDriveCode), 16,
                             kDriveCodeChunk) {}

 private:
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(kIdDownloadDriveCodeSingle, 17 + n);
    in[14] = In()[14];  // frame byte
    in[15] = In()[15];  // position byte, with the image type in its high half
    in[16] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 17);
    return in;
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadDriveCode)

class CTovDebTask_DownloadShuttleCarCode final : public CTovDebCodeImageTask {
 public:
  CTovDebTask_DownloadShuttleCarCode(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCodeImageTask(s, r, n, TOV_DEB_IDENTITY(DownloadShuttleCarCode), 15,
                             kShuttleCodeChunk) {}

 private:
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(kIdDownloadShuttleCarCodeSingle, 16 + n);
    in[14] = In()[14];  // car number byte
    in[15] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 16);
    return in;
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadShuttleCarCode)

class CTovDebTask_SetDriveCodeUpdateOption final : public CTovDebCmd {
 public:
  CTovDebTask_SetDriveCodeUpdateOption(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(SetDriveCodeUpdateOption), 18) {}

 private:
  size_t RequiredInputSize() const override { return 15; }
  bool Perform() override {
    // Immediately, on drive unload, on drive reset.
    if (In()[14] > 2) return TOV_FAIL(tov::kDebInvalidInput);
    if (!SendCommandRaw({0x72, 0x00, In()[14]}, true)) return false;
    if (CmdResponse() == RESP_COMMAND_ERROR) return TOV_FAIL(tov::kDebCommandError);
    if (CmdResponse() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
    PutLe32(Out() + 14, 1);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(SetDriveCodeUpdateOption)

class CTovDebTask_GetDriveDump final : public CTovDebTransferTask {
 public:
  CTovDebTask_GetDriveDump(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebTransferTask(s, r, n, TOV_DEB_IDENTITY(GetDriveDump), 18) {
    // The job shows the bytes received and may cancel.
    StartStreamProgress();
  }

 private:
  size_t RequiredInputSize() const override { return 18 + static_cast<size_t>(InLe16(16)); }
  bool Perform() override {
    const std::string file = InText(18, InLe16(16));
    if (file.empty()) return TOV_FAIL(tov::kDebInvalidInput);
    if (!CheckTarget(file, 14)) return false;
    if (!SendCommand({0x70, 0x00, In()[14], In()[15]})) return false;
    Stream st;
    if (!ReceiveWholeStream(false, st)) return false;
    SetDataResponse(st.dataResponse);
    // A dump whose stream failed leaves no file.
    if (st.body != 0) return TOV_FAIL_BODY(st.body);
    if (st.status != 0) return TOV_FAIL(st.status);
    if (st.dataResponse != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);
    uint32_t os = 0;
    if (!WriteFetchedFile(file, st.data, &os)) {
      PutLe32(Out() + 14, os);
      return false;
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetDriveDump)

// The reply is read; only its result and DataResponse count.
TOV_DEB_ROW_TASK(PurgeDriveFlashDump,
                 (MessageRow{.inSize = 16, .node = FromIn(14, 0x40), .task = FromIn(15, 0x20),
                             .src = 4, .command = 0x189}))

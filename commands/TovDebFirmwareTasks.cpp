// Library firmware download: streaming a code image to the node cards chunk
// by chunk, the program command that makes them flash it, and the memory
// writes that prepare a library for the release-8 install. The image goes
// out byte for byte as stored; nothing in it is interpreted.
#include <string>

#include "commands/TovDebTransfer.h"

using namespace tovdeb;

namespace {
constexpr uint16_t kIdDownloadLibCodeSingle = TovDebTaskId::DownloadLibCodeSingle;
constexpr uint16_t kIdProgramFlashDevice = TovDebTaskId::ProgramFlashDevice;
constexpr uint16_t kIdWriteMemorySingle = TovDebTaskId::WriteMemorySingle;
/// Most image bytes one DownloadLibCodeSingle carries (DATA 0x25 0x00 node).
constexpr size_t kLibCodeChunk = 252;
}  // namespace

class CTovDebTask_DownloadLibCodeSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_DownloadLibCodeSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(DownloadLibCodeSingle),
                           Kind::kPrimitive, 0, 14) {}

 private:
  size_t RequiredInputSize() const override { return 16 + static_cast<size_t>(InByte(15)); }
  bool CheckInput() override {
    if (In()[15] > kLibCodeChunk) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x25, 0x00, In()[14]};
    cmd.insert(cmd.end(), In() + 16, In() + 16 + In()[15]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadLibCodeSingle)

class CTovDebTask_ProgramFlashDevice final : public CTovDebCommandTask {
 public:
  CTovDebTask_ProgramFlashDevice(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(ProgramFlashDevice), Kind::kPrimitive,
                           15, 14) {}

 private:
  std::vector<uint8_t> Data() override { return {0x30, 0x01, In()[14]}; }
};
TOV_DEB_DEFINE_CREATOR(ProgramFlashDevice)

class CTovDebTask_DownloadLibCode final : public CTovDebTransferTask {
 public:
  CTovDebTask_DownloadLibCode(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebTransferTask(s, r, n, TOV_DEB_IDENTITY(DownloadLibCode), 16) {}

 private:
  size_t RequiredInputSize() const override { return 17 + static_cast<size_t>(InLe16(15)); }
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(kIdDownloadLibCodeSingle, 16 + n);
    in[14] = In()[14];
    in[15] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 16);
    return in;
  }
  bool Perform() override {
    std::vector<uint8_t> image;
    if (!ReadImage(InText(17, InLe16(15)), image)) return false;
    StartProgress(static_cast<uint32_t>(image.size()));
    return Upload([&] {
      if (!SendChunks(image.data(), image.size(), kLibCodeChunk, true)) return false;
      if (!SendCompletePacket()) return false;
      // The library programs its flash and restarts.
      std::vector<uint8_t> program = NewInput(kIdProgramFlashDevice, 15);
      program[14] = In()[14];
      return RunAcked(program);
    });
  }
};
TOV_DEB_DEFINE_CREATOR(DownloadLibCode)

class CTovDebTask_PrepareForR8Install final : public CTovDebCmd {
 public:
  CTovDebTask_PrepareForR8Install(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCmd(s, r, n, TOV_DEB_IDENTITY(PrepareForR8Install), 22) {}

 private:
  bool Perform() override {
    // Two pairs of writes; both writes of a pair are always made, and a
    // failure in the first pair skips the second.
    TovResult first = 0;
    for (uint32_t address : {0x18037D00u, 0x1803CB80u}) {
      for (uint8_t node : {uint8_t{0xFD}, uint8_t{0x21}}) {
        const TovResult r = ZeroWord(node, address);
        if (first == 0) first = r;
      }
      if (first != 0) break;
    }
    PutLe32(Out() + 14, first);
    if (first != 0) return TOV_FAIL(first);
    return true;
  }
  /// Writes four zero bytes; 0 or the write's failure (0x20420010 when it
  /// was refused).
  TovResult ZeroWord(uint8_t node, uint32_t address) {
    std::vector<uint8_t> in = NewInput(kIdWriteMemorySingle, 24);
    in[14] = node;
    PutLe32(in.data() + 15, address);
    in[19] = 4;
    std::unique_ptr<CTovTask> child;
    const TovResult body = RunChildTask(in, &child);
    if (child == nullptr) return tov::kDebChildNotCreated;
    const uint8_t* out = child->GetOutput();
    if (out == nullptr || child->GetOutputSize() < kHeaderSize) return tov::kDebNoChildOutput;
    SetCmdResponse(out[12]);
    if (body != 0) return body;
    if (TovRecStatus(out) != 0) return TovRecStatus(out);
    if (out[12] != PRIM_ACK) return tov::kDebNoAck;
    return 0;
  }
};
TOV_DEB_DEFINE_CREATOR(PrepareForR8Install)

// NVRAM tasks: the header summary and comment update of a backup file, the
// restore that sends a backup file back to the library, the ES data
// sections, and the element information read from an NVRAM image (a backup
// file or a raw image) without any library exchange. The file format itself
// lives in commands/nvram.
#include <algorithm>
#include <string>

#include "commands/TovDebTransfer.h"
#include "commands/nvram/NvramBackupFile.h"
#include "formats/NvramLayout.h"
#include "framework/TovLogFile.h"

using namespace tovdeb;
namespace lay = q470::nvram;

namespace {
constexpr uint16_t kIdWriteNVRAMSingle = TovDebTaskId::WriteNVRAMSingle;
constexpr uint16_t kIdGetESDataSectionR10 = TovDebTaskId::GetESDataSectionR10;
/// DATA 0x41 0x02 0x00 leaves 252 bytes of a packet for the backup file.
constexpr size_t kNvramChunk = 252;
/// Input of the comment update and the restore: 14 switch (32 bits),
/// 18 comment (300 bytes and a zero byte), 319 n (16 bits), 321 file name.
constexpr size_t kUpdSwitch = 14, kUpdComment = 18, kUpdNameLength = 319, kUpdName = 321;
/// Sections GetESDataR10 tries.
constexpr int kEsSections = 20;
}  // namespace

// ---------------------------------------------------------------------------
// The backup file

class CTovDebTask_GetNVRAMHeader final : public CTovDebTransferTask {
 public:
  CTovDebTask_GetNVRAMHeader(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebTransferTask(s, r, n, TOV_DEB_IDENTITY(GetNVRAMHeader),
                            nvram::kHeaderSummarySize) {}

 private:
  size_t RequiredInputSize() const override { return 16 + static_cast<size_t>(InLe16(14)); }
  bool Perform() override {
    TovResult cause = 0;
    uint32_t os = 0;
    const TovResult r = nvram::FillHeaderSummary(InText(16, InLe16(14)), Out(), &cause, &os);
    if (r != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, cause,
                TovFormat("The backup file cannot be used (platform error %u).", os));
      return TOV_FAIL(r);
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetNVRAMHeader)

/// The comment update and the restore, which may begin with it.
class CTovDebUserFieldTask : public CTovDebTransferTask {
 public:
  using CTovDebTransferTask::CTovDebTransferTask;

 protected:
  size_t RequiredInputSize() const override {
    return kUpdName + static_cast<size_t>(InLe16(kUpdNameLength));
  }
  std::string FileName() const { return InText(kUpdName, InLe16(kUpdNameLength)); }
  /// When the update switch is set: the comment of the input goes into the
  /// file's header (0x20420033 on any failure, the cause traced).
  bool UpdateComment() {
    if (InLe32(kUpdSwitch) == 0) return true;
    TovResult cause = 0;
    uint32_t os = 0;
    const TovResult r = nvram::UpdateUserField(FileName(), In() + kUpdComment, &cause, &os);
    if (r != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, cause,
                TovFormat("The comment was not stored (platform error %u).", os));
      return TOV_FAIL(r);
    }
    return true;
  }
};

class CTovDebTask_UpdateNVRAMUserField final : public CTovDebUserFieldTask {
 public:
  CTovDebTask_UpdateNVRAMUserField(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebUserFieldTask(s, r, n, TOV_DEB_IDENTITY(UpdateNVRAMUserField), 14) {}

 private:
  bool Perform() override { return UpdateComment(); }
};
TOV_DEB_DEFINE_CREATOR(UpdateNVRAMUserField)

class CTovDebTask_WriteNVRAMSingle final : public CTovDebCommandTask {
 public:
  CTovDebTask_WriteNVRAMSingle(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(WriteNVRAMSingle), Kind::kPrimitive,
                           0, 14) {}

 private:
  size_t RequiredInputSize() const override { return 15 + static_cast<size_t>(InByte(14)); }
  bool CheckInput() override {
    if (In()[14] > kNvramChunk) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override {
    std::vector<uint8_t> cmd{0x41, 0x02, 0x00};
    cmd.insert(cmd.end(), In() + 15, In() + 15 + In()[14]);
    return cmd;
  }
};
TOV_DEB_DEFINE_CREATOR(WriteNVRAMSingle)

class CTovDebTask_WriteNVRAM final : public CTovDebUserFieldTask {
 public:
  CTovDebTask_WriteNVRAM(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebUserFieldTask(s, r, n, TOV_DEB_IDENTITY(WriteNVRAM), 16) {}

 private:
  std::vector<uint8_t> MakeChunk(size_t, const uint8_t* bytes, size_t n) override {
    std::vector<uint8_t> in = NewInput(kIdWriteNVRAMSingle, 15 + n);
    in[14] = static_cast<uint8_t>(n);
    std::copy(bytes, bytes + n, in.begin() + 15);
    return in;
  }
  bool Perform() override {
    if (!UpdateComment()) return false;
    // The file goes out unchanged, header included: the library judges it.
    std::vector<uint8_t> file;
    if (!ReadImage(FileName(), file, nvram::kMaxBackupFileSize)) return false;
    StartProgress(static_cast<uint32_t>(file.size()));
    return Upload([&] {
      if (!SendChunks(file.data(), file.size(), kNvramChunk, true)) return false;
      if (!SendCompletePacket()) return false;
      // The library's verdict.
      std::vector<Message> replies;
      if (!ReceiveMessages(replies)) return false;
      if (replies.empty()) return TOV_FAIL(tov::kDebInvalidData);
      if (replies[0].Command() != 0x002) return TOV_FAIL(tov::kDebBadMessageType);
      if (replies[0].Body(0) != 0) return TOV_FAIL(tov::kDebBadStatus);
      return true;
    });
  }
};
TOV_DEB_DEFINE_CREATOR(WriteNVRAM)

// ---------------------------------------------------------------------------
// ES data

class CTovDebTask_GetESDataSectionR10 final : public CTovDebMessageTask {
 public:
  TOV_DEB_MESSAGE_CTOR(GetESDataSectionR10)

 private:
  // Output: 16 = 0, 20 = n (32 bits), 24 = the section's n bytes.
  static constexpr MessageRow kRow{.inSize = 16, .outSize = 25, .node = FromIn(14),
                                   .task = Fixed(0x06), .src = 4, .command = 0x267,
                                   .reply = Reply::kAck, .toBody = {Copy{15, 9, 1}}};
  void Build(Message& m) override { m.Body()[8] = 1; }
  bool Perform() override {
    // A refused request leaves the output with its result, so that a parent
    // can tell a refused section from a failed one.
    Message m = Request();
    Build(m);
    if (!SendMessage(m)) return false;
    std::vector<uint8_t> data;
    if (!ReceiveStream(data, false)) return false;
    if (!NewOutput(25 + data.size())) return false;
    PutLe32(Out() + 20, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), Out() + 24);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetESDataSectionR10)

class CTovDebTask_GetESDataR10 final : public CTovDebTransferTask {
 public:
  CTovDebTask_GetESDataR10(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebTransferTask(s, r, n, TOV_DEB_IDENTITY(GetESDataR10), 24) {}

 private:
  // Output: 14 = bytes written (32 bits), 18 = section written (16 bits,
  // 0xFFFF for none), 20 = platform error of a failed file operation.
  size_t RequiredInputSize() const override { return 17 + static_cast<size_t>(InLe16(15)); }
  bool Perform() override {
    const std::string text = InText(17, InLe16(15));
    const size_t bar = text.find('|');
    if (bar == std::string::npos || bar + 1 == text.size()) return TOV_FAIL(tov::kDebInvalidInput);
    const std::string file = text.substr(bar + 1);
    PutLe16(Out() + 18, 0xFFFF);
    if (!CheckTarget(file, 20)) return false;
    // The file takes its name only once a section is written whole; a fetch
    // that fails leaves an earlier file of that name as it was.
    CTovLogFile out;
    if (const TovResult r = out.Create(file, false)) {
      PutLe32(Out() + 20, out.OsError());
      TOV_TRACE(kTovChannelFlow, kTovLevelError, out.OsError(),
                TovFormat("Failed to create the file '%s'.", file.c_str()));
      return TOV_FAIL(r);
    }
    // Sections from 0 upward: a refused one is passed over, the first that
    // arrives is kept.
    for (int section = 0; section < kEsSections; ++section) {
      std::vector<uint8_t> in = NewInput(kIdGetESDataSectionR10, 16);
      in[14] = In()[14];
      in[15] = static_cast<uint8_t>(section);
      ChildResult c;
      if (!RunChild(in, c)) return false;
      TakePrimitives(c);
      if (c.status == tov::kDebNoAck && c.CmdResp() != PRIM_ACK) {
        Detail(TovFormat("ES data section %d refused.", section));
        continue;
      }
      if (c.status != 0) return TOV_FAIL(c.status);
      const uint32_t n = c.out.size() >= 24 ? Le32(c.out.data() + 20) : 0;
      if (c.out.size() < 24 + static_cast<size_t>(n)) return TOV_FAIL(tov::kDebBadDataLength);
      out.AppendRaw(c.out.data() + 24, n);
      if (const TovResult r = out.Close()) {
        PutLe32(Out() + 20, out.OsError());
        TOV_TRACE(kTovChannelFlow, kTovLevelError, out.OsError(),
                  TovFormat("Failed to write the file '%s'.", file.c_str()));
        return TOV_FAIL(r);
      }
      PutLe32(Out() + 14, n);
      PutLe16(Out() + 18, static_cast<uint16_t>(section));
      return true;
    }
    // Every section was refused: nothing was fetched.
    return TOV_FAIL(tov::kDebNoAck);
  }
};
TOV_DEB_DEFINE_CREATOR(GetESDataR10)

// ---------------------------------------------------------------------------
// Element information from an NVRAM image

namespace {

/// Read access to an image; bytes beyond its end read as 0.
class ImageView {
 public:
  explicit ImageView(const std::vector<uint8_t>& image) : b_(image) {}
  uint8_t U8(uint32_t at) const { return at < b_.size() ? b_[at] : 0; }
  uint16_t Be16At(uint32_t at) const {
    return static_cast<uint16_t>((U8(at) << 8) | U8(at + 1));
  }
  /// The library's frame count (a signed byte).
  int Frames() const { return static_cast<int8_t>(U8(lay::cid::At(lay::cid::kFrameCount))); }

 private:
  const std::vector<uint8_t>& b_;
};

}  // namespace

/// Opens the image named in the input: a backup file is checked and
/// unpacked, a file without the backup signature is taken as a raw image;
/// images shorter than 0x20000 bytes give 0x20420022.
class CTovDebImageTask : public CTovDebTransferTask {
 public:
  using CTovDebTransferTask::CTovDebTransferTask;

 protected:
  bool OpenImage(const std::string& path, std::vector<uint8_t>& image) {
    nvram::NvramImage img;
    uint32_t os = 0;
    const TovResult r = nvram::LoadNvramImage(path, &img, &os, lay::kMinImageSize);
    if (r != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, os,
                TovFormat("The NVRAM image '%s' cannot be used.", path.c_str()));
      return TOV_FAIL(r);
    }
    image = std::move(img.image);
    return true;
  }
};

class CTovDebTask_GetTopMidBottomPEA final : public CTovDebImageTask {
 public:
  CTovDebTask_GetTopMidBottomPEA(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebImageTask(s, r, n, TOV_DEB_IDENTITY(GetTopMidBottomPEA), 23) {}

 private:
  static constexpr size_t kEntries = 23, kEntrySize = 20;
  size_t RequiredInputSize() const override {
    return 20 + 2 * static_cast<size_t>(InByte(15)) + static_cast<size_t>(InLe32(16));
  }
  bool Perform() override {
    const size_t p = In()[15];
    const uint32_t nameLength = InLe32(16);
    if (p == 0 || nameLength == 0) return TOV_FAIL(tov::kDebInvalidInput);
    std::vector<uint8_t> bytes;
    if (!OpenImage(InText(20 + 2 * p, nameLength), bytes)) return false;
    if (!NewOutput(23 + 40 * p)) return false;
    const ImageView img(bytes);
    auto asked = [&](int k, int c) {
      for (size_t i = 0; i < p; ++i) {
        if (In()[20 + 2 * i] == k && In()[21 + 2 * i] == c) return true;
      }
      return false;
    };
    uint16_t u = 0, t = 0;
    size_t entries = 0;
    const int f = img.Frames();
    for (int k = 1; k <= f; ++k) {
      const uint8_t type = img.U8(lay::fsa::Frame(k) + lay::fsa::kFrameType);
      const uint16_t column1 = img.Be16At(lay::fsa::Column(k, 1) + lay::fsa::kColFirst);
      if (type == lay::kMediaLto && u == 0) u = column1;
      if (type == lay::kMediaVex && t == 0) t = column1;
      for (int c = 1; c <= lay::kColumnsPerFrame && entries < p; ++c) {
        if (!asked(k, c)) continue;
        const uint32_t col = lay::fsa::Column(k, c);
        const uint16_t top = img.Be16At(col + lay::fsa::kColLast);
        uint16_t bottom = top;
        for (int s = 0; s < lay::fsa::kSegmentsPerColumn; ++s) {
          const uint32_t seg = lay::fsa::Segment(k, c, s);
          if (img.U8(seg + lay::fsa::kSegPresent) != 0) {
            bottom = std::min(bottom, img.Be16At(seg + lay::fsa::kSegFirst));
          }
        }
        uint8_t* e = Out() + kEntries + kEntrySize * entries++;
        e[0] = static_cast<uint8_t>(c);
        e[1] = static_cast<uint8_t>(k);
        const int8_t installed = static_cast<int8_t>(img.U8(col + lay::fsa::kColInstalled));
        PutLe32(e + 4, static_cast<uint32_t>(static_cast<int32_t>(installed)));
        PutLe16(e + 8, bottom);
        PutLe16(e + 10, static_cast<uint16_t>(bottom + (top - bottom) / 2));
        PutLe16(e + 12, top);
        PutLe16(e + 14, type == lay::kMediaLto ? u : t);
        e[16] = type;
      }
    }
    Out()[18] = static_cast<uint8_t>(p);
    PutLe16(Out() + 19, u);
    PutLe16(Out() + 21, t);
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetTopMidBottomPEA)

class CTovDebTask_GetIOConfiguration final : public CTovDebImageTask {
 public:
  CTovDebTask_GetIOConfiguration(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebImageTask(s, r, n, TOV_DEB_IDENTITY(GetIOConfiguration), 38) {}

 private:
  static constexpr size_t kResult = 14, kCount = 18, kLto = 19, kVex = 23, kEntries = 27,
                          kEntrySize = 11;
  static constexpr uint8_t kFourDoorStation = 4;
  size_t RequiredInputSize() const override { return 18 + static_cast<size_t>(InLe32(14)); }
  bool Perform() override {
    const bool ok = Derive();
    // The result also travels in the output, where the callers read it.
    PutLe32(Out() + kResult, Status());
    return ok;
  }
  bool Derive() {
    const uint32_t nameLength = InLe32(14);
    if (nameLength == 0) return TOV_FAIL(tov::kDebInvalidInput);
    std::vector<uint8_t> bytes;
    if (!OpenImage(InText(18, nameLength), bytes)) return false;
    const ImageView img(bytes);
    namespace io = lay::io;
    namespace fsa = lay::fsa;
    const int f = img.Frames();
    const uint8_t station = img.U8(io::kBase + io::kStationType);
    size_t e = station == io::kStationLarge ? 2 : 1;
    for (int k = 2; k <= f; ++k) {
      if (img.U8(io::FourDoor(k) + io::kFdPresent) != 0) e += 4;
    }
    uint32_t lto = 0, vex = 0;
    uint16_t u = 0, t = 0;
    for (int k = 1; k <= f; ++k) {
      if (img.U8(fsa::Frame(k) + fsa::kInstalled) == 0) continue;
      const uint8_t type = img.U8(fsa::Frame(k) + fsa::kFrameType);
      if (type == lay::kMediaLto) ++lto;
      if (type == lay::kMediaVex) ++vex;
      uint16_t& base = type == lay::kMediaLto ? u : t;
      if ((type != lay::kMediaLto && type != lay::kMediaVex) || base != 0) continue;
      for (int c = 1; c <= lay::kColumnsPerFrame && base == 0; ++c) {
        const uint32_t col = fsa::Column(k, c);
        if (img.U8(col + fsa::kColInstalled) != 0) base = img.Be16At(col + fsa::kColFirst);
      }
    }
    if (!NewOutput(kEntries + kEntrySize * e)) return false;
    Out()[kCount] = static_cast<uint8_t>(e);
    PutLe32(Out() + kLto, lto);
    PutLe32(Out() + kVex, vex);
    size_t n = 0;
    auto entry = [&](uint16_t first, uint16_t last, uint8_t type, uint8_t media, int frame) {
      uint8_t* p = Out() + kEntries + kEntrySize * n++;
      PutLe16(p, first);
      PutLe16(p + 2, last);
      p[4] = type;
      p[5] = media;
      p[6] = static_cast<uint8_t>(frame);
      PutLe16(p + 7, u);
      PutLe16(p + 9, t);
    };
    entry(img.Be16At(io::kBase + io::kUpperFirst), img.Be16At(io::kBase + io::kUpperLast), station,
          img.U8(io::kBase + io::kUpperMedia), 1);
    if (station == io::kStationLarge) {
      entry(img.Be16At(io::kBase + io::kLowerFirst), img.Be16At(io::kBase + io::kLowerLast),
            station, img.U8(io::kBase + io::kLowerMedia), 1);
    }
    for (int k = 2; k <= f; ++k) {
      if (img.U8(io::FourDoor(k) + io::kFdPresent) == 0) continue;
      for (int s = 0; s < 4; ++s) {
        const uint32_t sec = io::FourDoorSection(k, s);
        entry(img.Be16At(sec + io::kFdFirst), img.Be16At(sec + io::kFdLast), kFourDoorStation,
              img.U8(sec + io::kFdMedia), k);
      }
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetIOConfiguration)

// Library log retrieval: fetching a node card's log straight into a file
// (with the rescue file of a broken stream and the check of NVRAM dumps),
// shuttle-car logs, clearing logs, event-log masks and the logs that belong
// to a HEC/HECQ code.
#include <algorithm>
#include <string>

#include "commands/TovDebTransfer.h"
#include "commands/nvram/NvramBackupFile.h"
#include "framework/TovLogFile.h"

using namespace tovdeb;

namespace {

/// Log types the retrieval treats itself.
constexpr uint8_t kLogNvramDump = 9;
constexpr uint8_t kLogNvramDumpUnchecked = 240;  // goes out as 9
constexpr uint8_t kLogEsDescriptors = 21;
constexpr uint8_t kLogEsDescriptorsMoved = 35;

/// The output and progress records of the log fetches.
constexpr size_t kOutBytes = 14;       // 32 bits
constexpr size_t kOutPackets = 18;     // 16 bits
constexpr size_t kOutFileError = 20;   // 32 bits
constexpr size_t kOutEsFormat = 24;    // 8 bits (GetLog only)

/// The rescue name of a broken stream: the requested name without its last
/// three characters, then "error.bin" ("Errorlog node ACC1.bin" gives
/// "Errorlog node ACC1.error.bin").
std::string RescueName(const std::string& requested) {
  return requested.substr(0, requested.size() >= 3 ? requested.size() - 3 : 0) + "error.bin";
}

}  // namespace

/// Log fetches into a file: how a stream's outcome lands in the output.
/// The progress record is the stream's (packets and bytes so far), and a
/// cancel answered there ends the stream.
class CTovDebLogFetchTask : public CTovDebTransferTask {
 public:
  CTovDebLogFetchTask(CTovCtrlSession* s, const uint8_t* r, size_t n, const Identity& id,
                      size_t outSize)
      : CTovDebTransferTask(s, r, n, id, outSize) {
    StartStreamProgress();
  }

 protected:
  /// Byte and packet counts of a stream into the output.
  void PutCounts(const Stream& st) {
    SetDataResponse(st.dataResponse);
    PutLe32(Out() + kOutBytes, static_cast<uint32_t>(st.data.size()));
    PutLe16(Out() + kOutPackets, st.packets);
  }
  /// Records the failure of a stream that broke: its port-level failure (so
  /// the body ends with it) and then code as the Status.
  bool FailStream(const Stream& st, TovResult code) {
    if (st.body != 0) TOV_FAIL_BODY(st.body);
    return TOV_FAIL(code);
  }
  /// The Status a broken stream leaves by itself.
  static TovResult StreamResult(const Stream& st) {
    if (st.status != 0) return st.status;
    if (st.body != 0) return st.body;
    return tov::kDebNoAck;
  }
};

// ---------------------------------------------------------------------------

class CTovDebTask_GetLog final : public CTovDebLogFetchTask {
 public:
  CTovDebTask_GetLog(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebLogFetchTask(s, r, n, TOV_DEB_IDENTITY(GetLog), 25) {}

 private:
  size_t RequiredInputSize() const override { return 18 + static_cast<size_t>(InLe16(16)); }

  bool Perform() override {
    const uint8_t node = In()[14];
    const uint8_t type = In()[15];
    const std::string file = InText(18, InLe16(16));
    // Without a name the fetched log would have nowhere to go.
    if (file.empty()) return TOV_FAIL(tov::kDebInvalidInput);
    if (!CheckTarget(file, kOutFileError)) return false;

    uint8_t sent = type == kLogNvramDumpUnchecked ? kLogNvramDump : type;
    if (type == kLogEsDescriptors) {
      uint8_t format = 0;
      if (!EsLogType(node, sent, format)) return false;
      Out()[kOutEsFormat] = format;
    }

    if (!SendCommandRaw({0x80, 0x01, node, sent}, false)) {
      // Something other than a primitive came back: tell the library to stop.
      if (!BodyFailed() && Status() == tov::kDebBadOpCode) SendReplyPrimitive(PRIM_ABORT);
      return false;
    }
    if (CmdResponse() != PRIM_ACK) return TOV_FAIL(tov::kDebNoAck);

    Stream st;
    if (!ReceiveWholeStream(true, st)) return false;
    PutCounts(st);
    if (!st.Ok()) return Rescue(file, st);

    // An NVRAM dump is checked before it takes the requested name, so that
    // a dump the library marked as not valid for backup never replaces an
    // earlier backup of that name.
    const TovResult check = type == kLogNvramDump ? CheckDump(st.data) : 0;
    if (check == nvram::kNotValidForBackup) return MoveAside(file, st.data);
    // A log that cannot be written whole leaves what was written under the
    // rescue name, as a broken stream does; the requested file stays as it
    // was.
    uint32_t os = 0;
    if (!WriteFetchedFile(file, st.data, &os, RescueName(file), IsNvramDump())) {
      PutLe32(Out() + kOutFileError, os);
      return false;
    }
    if (check != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, check, "The NVRAM dump is no sound backup file.");
      PutLe32(Out() + kOutFileError, nvram::kInvalidBackupHeader);
    }
    return true;
  }

  /// The ES descriptors moved to log type 35 on some firmware levels; the
  /// node's code version decides the type sent and the format reported.
  bool EsLogType(uint8_t node, uint8_t& type, uint8_t& format) {
    std::vector<uint8_t> in = NewInput(TovDebTaskId::GetCodeVersion, 15);
    in[14] = node;
    ChildResult c;
    if (!RunChildOk(in, c)) return false;
    std::string v;
    for (size_t i = 15; i < c.out.size() && c.out[i] != 0; ++i) v += static_cast<char>(c.out[i]);
    Delay(20);
    // Plain byte comparison: levels that begin with a letter rank above digits.
    if ((v >= "A02o" && v < "A030") || (v >= "9710" && v < "A000")) {
      type = kLogEsDescriptorsMoved;
      format = 3;
    } else if (v >= "A030") {
      type = kLogEsDescriptorsMoved;
      format = 4;
    } else {
      format = 0;
    }
    Detail(TovFormat("Code level '%s': ES log type %u, format %u.", v.c_str(), type, format));
    return true;
  }

  /// NVRAM images hold the library's secrets: their files are private.
  bool IsNvramDump() const {
    return In()[15] == kLogNvramDump || In()[15] == kLogNvramDumpUnchecked;
  }

  /// A broken stream: what arrived goes to the rescue file; the outcome of
  /// writing it lands at output offset 20. A cancel writes nothing: the
  /// engineer asked for the fetch to stop, and a cancelled fetch is not a
  /// failure whose remains are kept.
  bool Rescue(const std::string& file, const Stream& st) {
    // A cancel stays a cancel, so that the caller does not report it as a
    // failure.
    if (st.status == tov::kTaskCanceled) return FailStream(st, tov::kTaskCanceled);
    if (st.data.empty()) return FailStream(st, StreamResult(st));
    const std::string rescue = RescueName(file);
    uint32_t os = 0;
    const TovResult w =
        TovWriteWholeFile(rescue, st.data.data(), st.data.size(), &os, std::string(), IsNvramDump());
    if (w != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, os,
                TovFormat("Failed to write the rescue file '%s'.", rescue.c_str()));
    }
    PutLe32(Out() + kOutFileError, w);
    // Any other stream that ended without its acknowledgement counts as
    // unacknowledged.
    if (st.dataResponse != PRIM_ACK) return FailStream(st, tov::kDebNoAck);
    return FailStream(st, StreamResult(st));
  }

  /// An NVRAM dump must be a sound backup file: the checks of a backup file
  /// read from disk, on the bytes received. 0 or the first failed check.
  static TovResult CheckDump(const std::vector<uint8_t>& data) {
    nvram::BackupFile backup;
    std::vector<uint8_t> image;
    TovResult r = nvram::ParseBackup(data, &backup);
    if (r == 0) r = nvram::CheckAndUnpack(&backup, &image);
    return r;
  }

  /// A dump that the library marked as not valid for backup goes to
  /// "NVRAMfail.bin" in the folder of the requested file, whose earlier
  /// content, if any, stays; the outcome of writing it lands at offset 20.
  bool MoveAside(const std::string& file, const std::vector<uint8_t>& data) {
    const std::string aside = FolderOf(file) + "NVRAMfail.bin";
    uint32_t os = 0;
    const TovResult w = TovWriteWholeFile(aside, data.data(), data.size(), &os, std::string(), true);
    if (w != 0) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, os, TovFormat("Failed to write '%s'.", aside.c_str()));
    }
    PutLe32(Out() + kOutFileError, w);
    return TOV_FAIL(nvram::kNotValidForBackup);
  }
};
TOV_DEB_DEFINE_CREATOR(GetLog)

class CTovDebTask_GetSRCLog final : public CTovDebLogFetchTask {
 public:
  CTovDebTask_GetSRCLog(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebLogFetchTask(s, r, n, TOV_DEB_IDENTITY(GetSRCLog), 24) {}

 private:
  size_t RequiredInputSize() const override { return 20 + static_cast<size_t>(InLe16(18)); }

  bool Perform() override {
    const uint8_t type = In()[15];
    const uint8_t car = In()[17];
    const uint8_t node = In()[16] != 0 ? 0xFF : car == 16 ? 0x60 : static_cast<uint8_t>(car + 33);
    const std::string file = InText(20, InLe16(18));
    if (file.empty()) return TOV_FAIL(tov::kDebInvalidInput);
    if (!CheckTarget(file, kOutFileError)) return false;
    if (!SendCommand({0x80, 0x09, node, type})) return false;
    Stream st;
    if (!ReceiveWholeStream(false, st)) return false;
    PutCounts(st);
    if (!st.Ok()) {
      return FailStream(st, st.status == 0 && st.body == 0 ? tov::kDebNoAck : StreamResult(st));
    }
    uint32_t os = 0;
    if (!WriteFetchedFile(file, st.data, &os)) {
      PutLe32(Out() + kOutFileError, os);
      return false;
    }
    return true;
  }
};
TOV_DEB_DEFINE_CREATOR(GetSRCLog)

class CTovDebTask_EventLogMask final : public CTovDebCommandTask {
 public:
  CTovDebTask_EventLogMask(CTovCtrlSession* s, const uint8_t* r, size_t n)
      : CTovDebCommandTask(s, r, n, TOV_DEB_IDENTITY(EventLogMask), Kind::kPrimitive, 17,
                           14) {}

 private:
  bool CheckInput() override {
    if (In()[16] > 1) return TOV_FAIL(tov::kDebInvalidInput);
    return true;
  }
  std::vector<uint8_t> Data() override { return {0x80, 0x07, In()[14], In()[15], In()[16]}; }
};
TOV_DEB_DEFINE_CREATOR(EventLogMask)

TOV_DEB_ROW_TASK(ClearLog,
                 (MessageRow{.inSize = 16, .node = FromIn(14), .task = Fixed(0x06),
                             .command = 0x268, .reply = Reply::kAck, .toBody = {Copy{15, 0, 1}}}))
TOV_DEB_ROW_TASK(ClearSRCLog,
                 (MessageRow{.inSize = 16, .node = FromIn(14), .task = Fixed(0xB4),
                             .command = 0x000, .reply = Reply::kAck, .toBody = {Copy{15, 0, 1}}}))
TOV_DEB_ROW_TASK(GetLogsBasedHecHecQ,
                 (MessageRow{.inSize = 16, .outSize = 27, .node = Fixed(0x41), .task = Fixed(0x06),
                             .src = 4, .command = 0x287, .toBody = {Copy{14, 0, 2}},
                             .toOut = {Copy{0, 14, 13}}}))

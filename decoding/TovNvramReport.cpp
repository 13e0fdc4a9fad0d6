#include "decoding/TovNvramReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands/nvram/NvramBackupFile.h"
#include "decoding/TovFormatText.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"
#include "framework/TovLogFile.h"
#include "platform/Errors.h"

namespace nvreport {

namespace {

using namespace q470::nvram;

constexpr TovResult kCanceled = tov::kTaskCanceled;
constexpr TovResult kInvalidInput = tov::kDebInvalidInput;
constexpr TovResult kCreateFileFailed = tov::kDebCreateFileFailed;
constexpr TovResult kReadFileFailed = tov::kDebReadFileFailed;

// ------------------------------------------------------------ output files

/// The report and its side files: text files with CR LF line ends, written
/// whole or not at all (a full disk does not pass for a finished report).
class TextFile {
 public:
  TovResult Create(const std::string& path, uint32_t* osError) {
    const TovResult r = file_.Create(path, true);
    if (r != 0) *osError = file_.OsError();
    return r;
  }
  void Write(const std::string& text) { file_.Append(text); }
  TovResult Close(uint32_t* osError) {
    const TovResult r = file_.Close();
    if (r != 0) *osError = file_.OsError();
    return r;
  }

 private:
  CTovLogFile file_;
};

using tovtext::Appendf;

// -------------------------------------------------------------- the image

/// Bounds-checked view of the image. Reads outside it give 0, so a printer
/// never reads past the end; printers leave out records that do not lie
/// wholly inside the image.
class Img {
 public:
  Img(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Size() const { return n_; }
  bool Has(uint64_t off, uint64_t len) const { return off + len <= n_; }
  uint8_t U8(uint32_t o) const { return o < n_ ? p_[o] : 0; }
  int8_t S8(uint32_t o) const { return static_cast<int8_t>(U8(o)); }
  uint16_t U16(uint32_t o) const { return Has(o, 2) ? Be16(p_ + o) : 0; }
  uint32_t U24(uint32_t o) const { return Has(o, 3) ? Be24(p_ + o) : 0; }
  uint32_t U32(uint32_t o) const { return Has(o, 4) ? Be32(p_ + o) : 0; }
  int32_t S32(uint32_t o) const { return static_cast<int32_t>(U32(o)); }
  /// 32 bits stored least significant byte first.
  uint32_t U32Le(uint32_t o) const { return Has(o, 4) ? Le32(p_ + o) : 0; }
  /// A text field: up to its width or its first zero byte.
  std::string Text(uint32_t o, uint32_t width) const {
    std::string s;
    for (uint32_t i = 0; i < width && o + i < n_ && p_[o + i] != 0; ++i) {
      s.push_back(static_cast<char>(p_[o + i]));
    }
    return s;
  }
  /// Exactly n characters, as "%c" prints them, except that a zero byte (an
  /// unused volume serial) shows as a blank: a text report must not carry
  /// zero bytes.
  std::string Chars(uint32_t o, uint32_t n) const {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t c = U8(o + i);
      s.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    return s;
  }
  std::string Hex(uint32_t o, uint32_t n, const char* sep = "") const {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
      if (i != 0) s += sep;
      Appendf(s, "%02X", U8(o + i));
    }
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

const char* MediaName(unsigned v) {
  switch (v) {
    case kMediaLto: return " (LTO)";
    case kMediaDlt: return " (DLT)";
    case kMediaVex: return " (VEX)";
    default: return "";
  }
}
const char* TrueFalse(unsigned v) { return v != 0 ? "TRUE" : "FALSE"; }
const char* YesNo(unsigned v) { return v != 0 ? "YES" : "NO"; }

/// '*' for every character of a secret text field, so its length shows but
/// not its content.
std::string Masked(const Img& img, uint32_t o, uint32_t width) {
  return std::string(img.Text(o, width).size(), '*');
}

// Field lines: the label (with its leading blanks and colon) padded to 26
// characters, then the value in the family's formats.
void F32(std::string& o, const char* label, uint32_t v) { Appendf(o, "%-26s%u (0x%08x)\n", label, v, v); }
void F16(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u (0x%04x)\n", label, v, v); }
void F8(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u (0x%02x)\n", label, v, v); }
void FDec(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u\n", label, v); }
void FSigned(std::string& o, const char* label, int v) { Appendf(o, "%-26s%d\n", label, v); }
void FEa(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%-6uhex:0x0%x\n", label, v, v); }
void FFlag(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%s\n", label, TrueFalse(v)); }
void FYes(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%s\n", label, YesNo(v)); }
void FText(std::string& o, const char* label, const std::string& v) {
  Appendf(o, "%-26s", label);
  o += v;
  o += '\n';
}
void FMedia(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u%s\n", label, v, MediaName(v)); }
void FIp(std::string& o, const char* label, const Img& img, uint32_t at) {
  Appendf(o, "%-26s%u.%u.%u.%u\n", label, img.U8(at), img.U8(at + 1), img.U8(at + 2), img.U8(at + 3));
}
void FVolser(std::string& o, const char* label, const Img& img, uint32_t at) {
  FText(o, label, img.Chars(at, 8));
}

/// Section title: the title padded to 44 characters and its start offset.
void Title(std::string& o, const char* title, uint32_t at) { Appendf(o, "%-44sStartAddr: 0x0%x\n", title, at); }
/// Title of a structure section: begins with a line end, start on its own line.
void StructTitle(std::string& o, const char* title, uint32_t at) {
  const std::string t = std::string("\n") + title;
  Appendf(o, "%-44s\nStartAddr: 0x0%x\n", t.c_str(), at);
}
/// A record label padded to 44 characters and the record's own offset.
__attribute__((format(printf, 3, 4))) void Rec(std::string& o, uint32_t at, const char* fmt, ...) {
  char label[128];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(label, sizeof label, fmt, ap);
  va_end(ap);
  Appendf(o, "%-44sStartAddr: 0x0%x\n", label, at);
}

/// A time stamp bit-packed from the most significant bit: year 6, month 4,
/// day 5, hour 5, minute 6, second 6.
std::string PackedTime(uint32_t t) {
  std::string s;
  Appendf(s, "'%02d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t >> 26), static_cast<int>((t >> 22) & 0xF),
      static_cast<int>((t >> 17) & 0x1F), static_cast<int>((t >> 12) & 0x1F),
      static_cast<int>((t >> 6) & 0x3F), static_cast<int>(t & 0x3F));
  return s;
}

/// Frames that the image's configuration declares (1..16; a negative or zero
/// count gives none).
int FrameCount(const Img& img) {
  const int f = img.S8(cid::At(cid::kFrameCount));
  return std::clamp(f, 0, kMaxFrames);
}
unsigned LogicalLibraryCount(const Img& img) { return img.U8(cid::At(cid::kLogicalLibraryCount)); }

// ------------------------------------------------------------- sections ---

struct Context {
  const Img& img;
  std::string code;  // the code level, 4 characters or empty
};

void BackupHeader(std::string& o, const std::vector<uint8_t>& h) {
  using namespace q470;
  const Img hd(h.data(), h.size());
  Appendf(o, "%-44sStartAddr: Header 0x%x\n", "*****NVRAM Backup Header ****", 0u);
  o += " Signature: " + hd.Text(kBhSignature, 50) + "\n";
  o += " Header Version: " + hd.Text(kBhHeaderVersion, 4) + "\n";
  o += " Subversion: " + hd.Text(kBhSubversion, 4) + "\n";
  Appendf(o, " Size of Header: %u\n", hd.U32(kBhHeaderSize));
  o += " Timestamp from Library RTC: " + ::nvram::BackupTimestampText(h.data()) + "\n";
  Appendf(o, " Size of Uncompressed NVRAM data: %u\n", hd.U32(kBhUncompressedSize));
  Appendf(o, " Size of Compressed NVRAM data: %u\n", hd.U32(kBhCompressedSize));
  Appendf(o, " Checksum of Compressed/Encrypted NVRAM data: %u\n", hd.U32(kBhStoredChecksum));
  Appendf(o, " Checksum of Uncompressed/Unencrypted NVRAM data: %u\n", hd.U32(kBhDataChecksum));
  o += " Code Level: " + hd.Text(kBhCodeLevel, 4) + "\n";
  o += " Library Serial Number: " + hd.Text(kBhSerialNumber, 10) + "\n";
  o += " Library Name: " + hd.Text(kBhLibraryName, 30) + "\n";
  Appendf(o, " Valid for Backup: %u\n", hd.U32(kBhValidForBackup));
  o += " User editable data: " + hd.Text(kBhUserData, kBhUserDataSize) + "\n";
  Appendf(o, " Checksum of Header data: %u\n", hd.U32(static_cast<uint32_t>(h.size()) - 4));
}

void LibraryConfigSummary(std::string& o, const Context& c) {
  const Img& img = c.img;
  o += "*****Library Config Summary*****\n";
  Appendf(o, " Number of Frames: %d\n", static_cast<int>(img.S8(cid::At(cid::kFrameCount))));
  for (int k = 1; k <= FrameCount(img); ++k) {
    unsigned drives = 0;
    for (int d = 1; d <= kDrivesPerFrame; ++d) drives += img.U8(fda::Drive(k, d) + fda::kDrvInstalled) != 0;
    Appendf(o, "  Frame %u\n", static_cast<unsigned>(k));
    FDec(o, "    Drives Installed:", drives);
    FMedia(o, "    Frame Type:", img.U8(fsa::Frame(k) + fsa::kFrameType));
    FEa(o, "    First StEA Add:", img.U16(fsa::Column(k, 1) + fsa::kColFirst));
  }
}

void ValidationFields(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Validation and Test Fields*****", val::kBase);
  F32(o, "  Cell Test Address:", img.U32(val::kCellTestAddress));
  F32(o, "  Cell Test Status:", img.U32(val::kCellTestStatus));
  F32(o, "  Cell Test Value:", img.U32(val::kCellTestValue));
  F32(o, "  Field 1:", img.U32(val::kField1));
  F32(o, "  Field 2:", img.U32(val::kField2));
  F32(o, "  Calibration:", img.U32(val::kCalibration));
  F32(o, "  Card Test:", img.U32(val::kCardTest));
  F32(o, "  Cache Version:", img.U32(val::kCacheVersion));
}

void ConfigurationValues(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Configuration Values*****", cfg::kBase);
  FSigned(o, "  Scanner Offset X:", img.S32(cfg::kScannerOffsetX));
  FSigned(o, "  Scanner Offset Y:", img.S32(cfg::kScannerOffsetY));
  FSigned(o, "  Gripper Offset X:", img.S32(cfg::kGripperOffsetX));
  FSigned(o, "  Gripper Offset Y:", img.S32(cfg::kGripperOffsetY));
  F16(o, "  Version:", img.U16(cfg::kVersion));
  F8(o, "  Configured Status:", img.U8(cfg::kConfiguredStatus));
  FFlag(o, "  Auto Clean:", img.U8(cfg::kAutoClean));
  F8(o, "  Picker Sensors:", img.U8(cfg::kPickerSensors));
  F8(o, "  Changer Type:", img.U8(cfg::kChangerType));
  FText(o, "  Model:", img.Text(cfg::kModel, cfg::kModelSize));
  FText(o, "  Code Level:", img.Text(cfg::kCodeLevel, cfg::kCodeLevelSize));
  F16(o, "  Manufacturing Code:", img.U16(cfg::kManufacturingCode));
  FText(o, "  Library Serial Number:", img.Text(cfg::kSerialNumber, cfg::kSerialNumberSize));
  F16(o, "  Cleaner Mask:", img.U16(cfg::kCleanerMask));
  FSigned(o, "  Hand To Eye X:", img.S32(cfg::kHandToEyeX));
  FSigned(o, "  Hand To Eye Y:", img.S32(cfg::kHandToEyeY));
  F32(o, "  Tach Distance X:", img.U32(cfg::kTachDistanceX));
  F32(o, "  Tach Distance Y:", img.U32(cfg::kTachDistanceY));
  F8(o, "  Gripper Status:", img.U8(cfg::kGripperStatus));
  FFlag(o, "  Keyboard Beep:", img.U8(cfg::kKeyboardBeep));
  F8(o, "  Keyboard Language:", img.U8(cfg::kKeyboardLanguage));
  F8(o, "  Configuration Method:", img.U8(cfg::kConfigMethod));
  FText(o, "  First WWNN:", img.Hex(cfg::kWorldWideNodeName, cfg::kWorldWideNodeNameSize));
  FFlag(o, "  Failover:", img.U8(cfg::kFailover));
  FFlag(o, "  Insert Notification:", img.U8(cfg::kInsertNotification));
  FText(o, "  Long Serial Number:", img.Text(cfg::kLongSerialNumber, cfg::kLongSerialNumberSize));
  F8(o, "  Discovery State:", img.U8(cfg::kDiscoveryState));
  F8(o, "  Calibration Flags:", img.U8(cfg::kCalibrationFlags));
  FFlag(o, "  Six Char Migration:", img.U8(cfg::kSixCharMigration));
  F32(o, "  Licensed Capacity:", img.U32(cfg::kLicensedCapacity));
}

void ImportExportElements(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Import/Export Element Data*****", iee::kBase);
  const uint32_t n = std::min<uint32_t>(img.U16(cid::At(cid::kIeeCount)), iee::kMaxRecords);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t r = iee::Record(i);
    const unsigned f = img.U8(r + iee::kFlags);
    Rec(o, r, " IEE #: %u", i);
    FVolser(o, "  Volser:", img, r + iee::kVolser);
    FDec(o, "  Logical Library:", img.U8(r + iee::kLogicalLibrary));
    FEa(o, "  Element Add:", img.U16(r + iee::kElement));
    Appendf(o, "%-26s%u%s\n", "  Import:", (f & iee::kFlagImportEnabled) ? 1u : 0u,
        (f & iee::kFlagImportEnabled) ? " (ENABLED)" : " (DISABLED)");
    Appendf(o, "%-26s%u%s\n", "  Export:", (f & iee::kFlagExportEnabled) ? 1u : 0u,
        (f & iee::kFlagExportEnabled) ? " (ENABLED)" : " (DISABLED)");
    Appendf(o, "%-26s%u%s\n", "  Access:", (f & iee::kFlagAccess) ? 1u : 0u,
        (f & iee::kFlagAccess) ? " (ACCESSIBLE)" : " (NOT_ACCESSIBLE)");
    Appendf(o, "%-26s%u%s\n", "  Exception:", (f & iee::kFlagExcept) ? 1u : 0u,
        (f & iee::kFlagExcept) ? " (ABNORMAL)" : " (NORMAL)");
    Appendf(o, "%-26s%u%s\n", "  ImpExp:", (f & iee::kFlagImpExp) ? 1u : 0u,
        (f & iee::kFlagImpExp) ? " (IMPORTED)" : " (EXPORTED)");
    Appendf(o, "%-26s%u%s\n", "  Full:", (f & iee::kFlagFull) ? 1u : 0u,
        (f & iee::kFlagFull) ? " (FULL)" : " (EMPTY)");
  }
}

/// The element ranges of a logical library record (static and dynamic).
void LogicalLibraryRanges(std::string& o, const Img& img, uint32_t r) {
  Appendf(o, "  Start StEA Add:    %-6uhex:0x0%x\n", img.U16(r + ll::kStartStorage), img.U16(r + ll::kStartStorage));
  Appendf(o, "  End StEA Add:      %-6uhex:0x0%x\n", img.U16(r + ll::kEndStorage), img.U16(r + ll::kEndStorage));
  Appendf(o, "  Start IEE Add:     %u\n", img.U16(r + ll::kStartIee));
  Appendf(o, "  End IEE Add:       %u\n", img.U16(r + ll::kEndIee));
  Appendf(o, "  Start DTE Add:     %u\n", img.U16(r + ll::kStartDrive));
  Appendf(o, "  End DTE Add:       %u\n", img.U16(r + ll::kEndDrive));
  Appendf(o, "  Start MTE Add:     %u\n", img.U16(r + ll::kStartTransport));
  Appendf(o, "  End MTE Add:       %u\n", img.U16(r + ll::kEndTransport));
}

void LogicalLibraryStatus(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Logical Library Status*****", ll::kBase);
  const unsigned n = LogicalLibraryCount(img);
  for (unsigned i = 0; i <= n; ++i) {
    const uint32_t r = ll::Record(i);
    Rec(o, r, " Logical Library #: %u", i);
    LogicalLibraryRanges(o, img, r);
    Appendf(o, "  HideLogLibExportCart: %u\n", img.U8(ll::Settings(i) + ll::kHideExportCart));
  }
}

void FrameStorageArray(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Frame Storage Array*****", fsa::kBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    const uint32_t f = fsa::Frame(k);
    Rec(o, f, " Frame #: %u", static_cast<unsigned>(k));
    FFlag(o, "  Installed:", img.U8(f + fsa::kInstalled));
    FMedia(o, "  Frame Type:", img.U8(f + fsa::kFrameType));
    FFlag(o, "  Power Supply 1:", img.U8(f + fsa::kPowerSupply1));
    FFlag(o, "  Power Supply 2:", img.U8(f + fsa::kPowerSupply2));
    for (int col = 1; col <= kColumnsPerFrame; ++col) {
      const uint32_t r = fsa::Column(k, col);
      Rec(o, r, "  Column #: %u", static_cast<unsigned>(col));
      FEa(o, "   First StEA Add:", img.U16(r + fsa::kColFirst));
      FEa(o, "   Last StEA Add:", img.U16(r + fsa::kColLast));
      FDec(o, "   Logical Library:", img.U8(r + fsa::kColLogicalLibrary));
      FFlag(o, "   Installed:", img.U8(r + fsa::kColInstalled));
      FDec(o, "   Array Count:", img.U8(r + fsa::kColArrayCount));
      for (int s = 0; s < fsa::kSegmentsPerColumn; ++s) {
        const uint32_t g = fsa::Segment(k, col, s);
        char label[40];
        std::snprintf(label, sizeof label, "   Segment %d First:", s + 1);
        FEa(o, label, img.U16(g + fsa::kSegFirst));
        std::snprintf(label, sizeof label, "   Segment %d Last:", s + 1);
        FEa(o, label, img.U16(g + fsa::kSegLast));
        std::snprintf(label, sizeof label, "   Segment %d Present:", s + 1);
        FFlag(o, label, img.U8(g + fsa::kSegPresent));
      }
    }
  }
}

void FrameStorageExtended(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Frame Storage Array - Extended*****", fsa::kExtBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    for (int col = 1; col <= kColumnsPerFrame; ++col) {
      const uint32_t r = fsa::ExtColumn(k, col);
      Rec(o, r, " Frame %u Column %u", static_cast<unsigned>(k), static_cast<unsigned>(col));
      F16(o, "  Column Data:", img.U16(r + fsa::kExtColumnData));
      FFlag(o, "  Seeded:", img.U8(r + fsa::kExtSeeded));
      FFlag(o, "  Present:", img.U8(r + fsa::kExtPresent));
      FText(o, "  Reserved:", img.Hex(r + fsa::kExtReserved, 3, " "));
    }
  }
}

void FrameDriveArray(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Frame Drive Array Data*****", fda::kBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    const uint32_t f = fda::Frame(k);
    Rec(o, f, " Frame #: %u", static_cast<unsigned>(k));
    FDec(o, "  Number of EAs:", img.U8(f + fda::kElementCount));
    FEa(o, "  First Drive Add:", img.U16(f + fda::kFirstDrive));
    for (int d = 1; d <= kDrivesPerFrame; ++d) {
      const uint32_t r = fda::Drive(k, d);
      Rec(o, r, "  Drive #: %u", static_cast<unsigned>(d));
      FEa(o, "   Element Add:", img.U16(r + fda::kDrvElement));
      FFlag(o, "   Installed:", img.U8(r + fda::kDrvInstalled));
      FDec(o, "   SCSI Address:", img.U8(r + fda::kDrvScsiId));
      FDec(o, "   LUN:", img.U8(r + fda::kDrvLun));
      FDec(o, "   Logical Library:", img.U8(r + fda::kDrvLogicalLibrary));
      F8(o, "   Flags:", img.U8(r + fda::kDrvFlags));
      FText(o, "   Vendor ID:", img.Text(r + fda::kDrvVendor, 8));
      FText(o, "   Product ID:", img.Text(r + fda::kDrvProduct, 16));
      FText(o, "   Serial Number:", img.Text(r + fda::kDrvSerial, 12));
    }
  }
}

// The I/O station record of 11 bytes: the lower part's first and last
// elements are the 16-bit values at bytes 7 and 9 of the record.
void CioaConfiguration(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****CIOA Configuration*****", io::kBase);
  const unsigned type = img.U8(io::kBase + io::kStationType);
  const char* name = type == io::kStationNone    ? " (IO_STATION_NONE)"
                     : type == io::kStationSmall ? " (IO_STATION_SMALL)"
                     : type == io::kStationLarge ? " (IO_STATION_LARGE)"
                                                 : "";
  Appendf(o, "  IOType: %u%s\n", type, name);
  const unsigned upper = img.U8(io::kBase + io::kUpperMedia);
  Appendf(o, "  UpperMediaType: %u%s\n", upper, MediaName(upper));
  const unsigned us = img.U16(io::kBase + io::kUpperFirst), ue = img.U16(io::kBase + io::kUpperLast);
  Appendf(o, "  UpperEAStart: %u  hex:0x0%x\n", us, us);
  Appendf(o, "  UpperEAEnd:   %u  hex:0x0%x\n", ue, ue);
  const unsigned lower = img.U8(io::kBase + io::kLowerMedia);
  Appendf(o, "  LowerMediaType: %u%s\n", lower, MediaName(lower));
  const unsigned ls = img.U16(io::kBase + io::kLowerFirst), le = img.U16(io::kBase + io::kLowerLast);
  Appendf(o, "  LowerEAStart:   %u  hex:0x0%x\n", ls, ls);
  Appendf(o, "  LowerEAEnd:     %u  hex:0x0%x\n", le, le);
}

void CidInfo(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****CID Info*****", cid::kBase);
  FSigned(o, "  Number of Frames:", img.S8(cid::At(cid::kFrameCount)));
  FDec(o, "  Logical Libraries:", img.U8(cid::At(cid::kLogicalLibraryCount)));
  FDec(o, "  Storage Elements:", img.U16(cid::At(cid::kStorageCount)));
  FDec(o, "  Drive Elements:", img.U16(cid::At(cid::kDriveCount)));
  FDec(o, "  IE Elements:", img.U16(cid::At(cid::kIeeCount)));
  FDec(o, "  Transport Elements:", img.U16(cid::At(cid::kTransportCount)));
  FSigned(o, "  ACC-A Min X Limit:", img.S32(cid::At(cid::kAccAMinX)));
  FSigned(o, "  ACC-A Max X Limit:", img.S32(cid::At(cid::kAccAMaxX)));
  FSigned(o, "  ACC-B Min X Limit:", img.S32(cid::At(cid::kAccBMinX)));
  FSigned(o, "  ACC-B Max X Limit:", img.S32(cid::At(cid::kAccBMaxX)));
  FMedia(o, "  ACC-A Gripper Media:", img.U8(cid::At(cid::kGripperMediaA)));
  FMedia(o, "  ACC-B Gripper Media:", img.U8(cid::At(cid::kGripperMediaB)));
  F16(o, "  ACC-A Boundary:", img.U16(cid::At(cid::kAccABoundary)));
  F16(o, "  ACC-B Boundary:", img.U16(cid::At(cid::kAccBBoundary)));
  F8(o, "  Capacity Level:", img.U8(cid::At(cid::kCapacityLevel)));
  FFlag(o, "  Partitioning Installed:", img.U8(cid::At(cid::kPartitionInstalled)));
  FFlag(o, "  Partitioning Enabled:", img.U8(cid::At(cid::kPartitionEnabled)));
  F8(o, "  Partitioning History:", img.U8(cid::At(cid::kPartitionHistory)));
  for (int k = 1; k <= kMaxFrames; ++k) {
    char label[40];
    std::snprintf(label, sizeof label, "  Frame %d Logical Library:", k);
    FDec(o, label, img.U8(cid::At(cid::kFrameLogicalLibrary) + static_cast<uint32_t>(k - 1)));
  }
  FFlag(o, "  Dual Accessor:", img.U8(cid::At(cid::kDualAccessor)));
  F32(o, "  X Limit:", img.U32(cid::At(cid::kXLimit)));
  F8(o, "  Service Bay A Label:", img.U8(cid::At(cid::kServiceBayALabel)));
  F8(o, "  Service Bay B Label:", img.U8(cid::At(cid::kServiceBayBLabel)));
  for (int col = 1; col <= kColumnsPerFrame; ++col) {
    char label[40];
    std::snprintf(label, sizeof label, "  Column %d Data:", col);
    F8(o, label, img.U8(cid::At(cid::kColumnData) + static_cast<uint32_t>(col - 1)));
  }
  FFlag(o, "  VIO Enabled:", img.U8(cid::At(cid::kVioEnabled)));
  F8(o, "  Export Setting:", img.U8(cid::At(cid::kExportSetting)));
  for (unsigned m = 0; m < 4; ++m) {
    char label[48];
    std::snprintf(label, sizeof label, "  Default LogLib Media %u%s:", m, MediaName(m));
    FDec(o, label, img.U8(cid::At(cid::kDefaultLogLib) + m));
  }
  F8(o, "  Encryption Method:", img.U8(cid::At(cid::kEncryptionMethod)));
  FFlag(o, "  Encryption Capable:", img.U8(cid::At(cid::kEncryptionCapable)));
  for (unsigned m = 0; m < 4; ++m) {
    char label[48];
    std::snprintf(label, sizeof label, "  Licensed Capacity %u%s:", m, MediaName(m));
    F32(o, label, img.U32(cid::At(cid::kLicensedCapacity) + 4 * m));
  }
}

void AccessorSections(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kStat[acc::kStatisticCount] = {
      "Pick Good", "Pick Retries", "Pick Errors", "Place Good", "Place Retries", "Place Errors",
      "Scan Good", "Scan Retries", "Scan Errors", "Pivot Good", "Pivot Retries", "Pivot Errors"};
  Title(o, "***** Accessor Specific Sections *****", acc::kBase);
  for (int a = 1; a <= kAccessors; ++a) {
    const uint32_t r = acc::Accessor(a);
    Rec(o, r, " Accessor%d", a);
    FSigned(o, "  Offset X:", img.S32(r + acc::kOffsetX));
    FSigned(o, "  Offset Y:", img.S32(r + acc::kOffsetY));
    F32(o, "  Sensors:", img.U32(r + acc::kSensors));
    F32(o, "  Tach Distance X:", img.U32(r + acc::kTachX));
    F32(o, "  Tach Distance Y:", img.U32(r + acc::kTachY));
    F8(o, "  Gripper Status:", img.U8(r + acc::kGripperStatus));
    for (int i = 0; i < acc::kStatisticCount; ++i) {
      char label[48];
      std::snprintf(label, sizeof label, "  %s:", kStat[i]);
      FDec(o, label, img.U32(r + acc::kStatistics + 4u * static_cast<uint32_t>(i)));
    }
    for (int i = 0; i < acc::kStatisticCount; ++i) {
      char label[48];
      std::snprintf(label, sizeof label, "  Backup %s:", kStat[i]);
      FDec(o, label, img.U32(r + acc::kStatisticsBackup + 4u * static_cast<uint32_t>(i)));
    }
    FDec(o, "  X Distance Traveled:", img.U32(r + acc::kDistanceX));
    FDec(o, "  Y Distance Traveled:", img.U32(r + acc::kDistanceY));
    F8(o, "  WIP SCSI Command:", img.U8(r + acc::kWipScsiCommand));
    FEa(o, "  WIP Transport Add:", img.U16(r + acc::kWipTransport));
    FEa(o, "  WIP Source Add:", img.U16(r + acc::kWipSource));
    FEa(o, "  WIP Destination Add:", img.U16(r + acc::kWipDestination));
    FVolser(o, "  WIP Volume Tag:", img, r + acc::kWipVolser);
  }
}

void FrameDriveExtended(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kSpeed[] = {" (auto) ", " (1Gb/s) ", " (2Gb/s) "};
  static const char* const kTopology[] = {" (auto_loop) ", " (loop) ", " (point) ", " (auto_n-port) "};
  Title(o, "*****Frame Drive Array - Extended*****", fda::kExtBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    for (int d = 1; d <= kDrivesPerFrame; ++d) {
      const uint32_t r = fda::ExtDrive(k, d);
      Rec(o, r, " Frame %u Drive %u", static_cast<unsigned>(k), static_cast<unsigned>(d));
      F8(o, "  Drive Subtype:", img.U8(r + fda::kExtSubtype));
      F8(o, "  Drive Subtype 2:", img.U8(r + fda::kExtSubtype2));
      const uint32_t port = img.U24(r + fda::kExtPortId);
      Appendf(o, "%-26s%u (0x%06x)\n", "  Port ID:", port, port);
      const unsigned behaviour = img.U8(r + fda::kExtPortBehaviour);
      const unsigned speed = behaviour & 0x0F, topo = behaviour >> 4;
      Appendf(o, "%-26s%u%s\n", "  Port Speed:", speed, speed < 3 ? kSpeed[speed] : "");
      Appendf(o, "%-26s%u%s\n", "  Port Topology:", topo, topo < 4 ? kTopology[topo] : "");
      FText(o, "  Serial FRU:", img.Text(r + fda::kExtSerialFru, 10));
      F8(o, "  Connection Flags:", img.U8(r + fda::kExtConnection));
      F8(o, "  Restrictions:", img.U8(r + fda::kExtRestrictions));
      FFlag(o, "  Code Reset:", img.U8(r + fda::kExtCodeReset));
      F8(o, "  Emulation Mode:", img.U8(r + fda::kExtEmulation));
    }
  }
}

void LogicalLibraryDynamic(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Logical Library Status -Dynamic*****", ll::kDynamicBase);
  const unsigned n = LogicalLibraryCount(img);
  for (unsigned i = 0; i <= n; ++i) {
    const uint32_t r = ll::Dynamic(i);
    Rec(o, r, " Logical Library #: %u", i);
    LogicalLibraryRanges(o, img, r);
    Appendf(o, "  HideLogLibExportCart: %u\n", img.U8(ll::Settings(i) + ll::kHideExportCart));
    FText(o, "  Name:", img.Text(r + ll::kDynName, ll::kDynNameSize));
    FMedia(o, "  Media Type:", img.U8(r + ll::kDynMediaType));
  }
}

void VolserRanges(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Volser Ranges (Cartridge Assignment Policies)*****", volser::kBase);
  Appendf(o, " %-9s%-22s%-9s%s\n", "Index", "Range", "LogLib", "MediaType");
  bool any = false;
  for (int k = 1; k <= volser::kRanges; ++k) {
    const uint32_t r = volser::Range(k);
    const unsigned lib = img.U8(r + volser::kLogicalLibrary);
    if (lib == 0) continue;
    any = true;
    const unsigned media = img.U8(r + volser::kMediaType);
    char mediaText[32];
    std::snprintf(mediaText, sizeof mediaText, "%u%s", media, MediaName(media));
    Appendf(o, " %-9u%-9s- %-11s%-9u%s\n", static_cast<unsigned>(k),
        img.Text(r + volser::kFirst, 8).c_str(), img.Text(r + volser::kLast, 8).c_str(), lib, mediaText);
  }
  if (!any) o += " No Volsers at this time\n";
}

void DynamicDriveAssignment(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Dynamic Drive Assignment*****", fda::kDdaBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    for (int d = 1; d <= kDrivesPerFrame; ++d) {
      const uint32_t r = fda::Dda(k, d);
      Rec(o, r, " Frame %u Drive %u", static_cast<unsigned>(k), static_cast<unsigned>(d));
      FFlag(o, "  Control Path:", img.U8(r + fda::kDdaControlPath));
      FFlag(o, "  Shared:", img.U8(r + fda::kDdaShared));
      FText(o, "  Share LogLib Map:", img.Hex(r + fda::kDdaShareMap, 8));
      FText(o, "  Control Path LogLib Map:", img.Hex(r + fda::kDdaControlMap, 8));
    }
  }
}

void LogicalLibraryDpToSp(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Logical Library DP to SP*****", ll::kDpToSpBase);
  const unsigned n = LogicalLibraryCount(img);
  for (unsigned i = 0; i <= n; ++i) {
    const uint32_t r = ll::DpToSp(i);
    Rec(o, r, " Logical Library #: %u", i);
    Appendf(o, "  Start StEA Add:    %-6uhex:0x0%x\n", img.U16(r + ll::kDpStart), img.U16(r + ll::kDpStart));
    Appendf(o, "  End StEA Add:      %-6uhex:0x0%x\n", img.U16(r + ll::kDpEnd), img.U16(r + ll::kDpEnd));
  }
}

void NmaImpactDetection(std::string& o, const Context& c) {
  Appendf(o, "************NMA Impact Detection***********      StartAddr: 0x0%x\n", nma::kBase);
  o += "NMA Impact Detection: ";
  o += c.img.U8(nma::kBase) != 0 ? "Enabled" : "Disabled";
  o += "\n";
}

void CleanerCartridges(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kState[] = {" (CLN_EMPTY)", " (CLN_AVAILABLE)", " (CLN_AUTO)", " (CLN_MANUAL)",
                                       " (CLN_OVER_USAGE_COUNT)"};
  Title(o, "*****CIP*****", cip::kBase);
  const unsigned count = img.U8(cip::kBase + cip::kCount);
  FDec(o, " Number of Cleaners:", count);
  for (int i = 0; i < std::min<int>(static_cast<int>(count), cip::kMaxRecords); ++i) {
    const uint32_t r = cip::Record(i);
    const unsigned state = img.U8(r + cip::kState);
    Rec(o, r, " Cleaner #: %d", i);
    Appendf(o, "%-26s%u%s\n", "  State:", state, state < 5 ? kState[state] : "");
    FEa(o, "  Cleaner Add:", img.U16(r + cip::kCleaner));
    FEa(o, "  Drive Add:", img.U16(r + cip::kDrive));
    FDec(o, "  Usage Count:", img.U16(r + cip::kUsage));
    FVolser(o, "  Volser:", img, r + cip::kVolser);
    FDec(o, "  Frame:", img.U8(r + cip::kFrame));
    FDec(o, "  Drive:", img.U8(r + cip::kDriveNumber));
    FEa(o, "  Return Add:", img.U16(r + cip::kReturnElement));
    F8(o, "  Return Flags:", img.U8(r + cip::kReturnFlags));
  }
}

void DriveCleanCount(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Drive Clean Count*****", fda::kCleanCountBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    Rec(o, fda::CleanCount(k, 1), " Frame #: %u", static_cast<unsigned>(k));
    for (int d = 1; d <= kDrivesPerFrame; ++d) {
      Appendf(o, "  Drive %2d Clean Count:    %u\n", d, img.U16(fda::CleanCount(k, d)));
    }
  }
}

void NodeStatus(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Node Status*****", nodes::kBase);
  o += " Key: 0 = not present, 1 = inactive, 2 = active, 3 = bad version\n";
  for (uint32_t k = 0; k < 16; ++k) Appendf(o, "  MCC %2u: %u\n", k + 1, img.U8(nodes::kBase + nodes::kMcc + k));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  ACC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kAcc + a));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  OPC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kOpc + a));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  XYC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kXyc + a));
}

void PseudoVersion(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Pseudo Version Number*****", pseudo::kBase);
  F8(o, "  Update Status:", img.U8(pseudo::kBase + pseudo::kUpdateStatus));
  F8(o, "  Section:", img.U8(pseudo::kBase + pseudo::kSection));
  F32(o, "  Value:", img.U32(pseudo::kBase + pseudo::kValue));
  for (int s = 0; s < pseudo::kCount; ++s) {
    const uint32_t r = pseudo::kBase + pseudo::kSections + pseudo::kStride * static_cast<uint32_t>(s);
    Rec(o, r, " Section #: %d", s);
    F32(o, "  Pseudo Version Number:", img.U32(r + pseudo::kVersion));
    FFlag(o, "  Corrupted:", img.U8(r + pseudo::kCorrupted));
    FText(o, "  Reserved:", img.Hex(r + pseudo::kReserved, 3, " "));
  }
}

void LastNodeCard(std::string& o, const Context& c) {
  const Img& img = c.img;
  const uint32_t b = lastnode::kBase;
  o += "****************Last Node Card************\n";
  F8(o, " Node:", img.U8(b + lastnode::kNode));
  F8(o, " Address:", img.U8(b + lastnode::kAddress));
  F8(o, " Card Type:", img.U8(b + lastnode::kCardType));
  F8(o, " Card Pass:", img.U8(b + lastnode::kCardPass));
  FText(o, " Part Number:", img.Text(b + lastnode::kPartNumber, 12));
  FText(o, " Serial Number:", img.Text(b + lastnode::kSerial, 12));
  FText(o, " Firmware Version:", img.Text(b + lastnode::kFirmware, 8));
}

void TcpIpData(std::string& o, const Context& c) {
  const Img& img = c.img;
  const uint32_t b = tcpip::kBase;
  Title(o, "*****TCP/IP Data*****", b);
  FIp(o, "  IP Address:", img, b + tcpip::kIpAddress);
  FIp(o, "  Subnet Mask:", img, b + tcpip::kSubnetMask);
  FIp(o, "  Gateway:", img, b + tcpip::kGateway);
  FDec(o, "  MTU:", img.U16(b + tcpip::kMtu));
  FDec(o, "  Timeout:", img.U16(b + tcpip::kTimeout));
  FFlag(o, "  Call Home Enabled:", img.U8(b + tcpip::kCallHome));
  FFlag(o, "  Call In Enabled:", img.U8(b + tcpip::kCallIn));
  FFlag(o, "  WTI Switch Enabled:", img.U8(b + tcpip::kWtiSwitch));
  FFlag(o, "  Upload Prevention:", img.U8(b + tcpip::kUploadPrevent));
  FFlag(o, "  Service Console Enabled:", img.U8(b + tcpip::kServiceConsole));
  FFlag(o, "  Call Home Client:", img.U8(b + tcpip::kCallHomeClient));
  FText(o, "  Login ID:", img.Text(b + tcpip::kLoginId, 16));
  FText(o, "  Phone Number:", img.Text(b + tcpip::kPhone, 32));
  FIp(o, "  Service Console IP:", img, b + tcpip::kConsoleAddress);
  FText(o, "  Customer Name:", img.Text(b + tcpip::kCustomerName, 32));
  FText(o, "  Customer Contact:", img.Text(b + tcpip::kContact, 32));
  FText(o, "  Customer Phone:", img.Text(b + tcpip::kContactPhone, 20));
  FText(o, "  Customer Address:", img.Text(b + tcpip::kCustomerAddress, 64));
  FFlag(o, "  SNMP Enabled:", img.U8(b + tcpip::kSnmpEnable));
  FText(o, "  SNMP Community:", img.Text(b + tcpip::kSnmpCommunity, 16));
  for (uint32_t t = 0; t < 4; ++t) {
    char label[40];
    std::snprintf(label, sizeof label, "  SNMP Trap %u:", t + 1);
    FIp(o, label, img, b + tcpip::kSnmpTraps + 4 * t);
  }
  const unsigned ports = img.U8(b + tcpip::kPortCount);
  FDec(o, "  Ethernet Ports:", ports);
  static const char* const kStatus[] = {" (DISABLED)\n", " (MANUAL)\n", " (DHCP)\n"};
  static const char* const kSpeed[] = {" (AUTO)\n", " (HUNDRED_FULL)\n", " (HUNDRED_HALF)\n",
                                       " (TEN_FULL)\n", " (TEN_HALF)\n", " (GIGABIT_FULL)\n"};
  for (int p = 0; p < std::min<int>(static_cast<int>(ports), tcpip::kMaxPorts); ++p) {
    const uint32_t r = b + tcpip::kPorts + tcpip::kPortStride * static_cast<uint32_t>(p);
    Rec(o, r, " Ethernet Port #: %d", p);
    const unsigned status = img.U8(r + tcpip::kPortStatus), speed = img.U8(r + tcpip::kPortSpeed);
    Appendf(o, "%-26s%u%s", "  Status:", status, status < 3 ? kStatus[status] : "\n");
    Appendf(o, "%-26s%u%s", "  Speed/Duplex:", speed, speed < 6 ? kSpeed[speed] : "\n");
    FIp(o, "  IP Address:", img, r + tcpip::kPortIp);
    FIp(o, "  Subnet Mask:", img, r + tcpip::kPortMask);
    FIp(o, "  Gateway:", img, r + tcpip::kPortGateway);
  }
}

void FourDoorConfiguration(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kPos[] = {"Upper Left", "Upper Right", "Lower Left", "Lower Right"};
  Title(o, "*****4IO Door Configuration Data*****", io::kFourDoorBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    const uint32_t r = io::FourDoor(k);
    Rec(o, r, " Frame #: %u", static_cast<unsigned>(k));
    FFlag(o, "  Installed:", img.U8(r + io::kFdPresent));
    for (int s = 0; s < 4; ++s) {
      const uint32_t g = io::FourDoorSection(k, s);
      char label[48];
      std::snprintf(label, sizeof label, "  %s Media Type:", kPos[s]);
      FMedia(o, label, img.U8(g + io::kFdMedia));
      const unsigned first = img.U16(g + io::kFdFirst), last = img.U16(g + io::kFdLast);
      std::snprintf(label, sizeof label, "  %s EA Start:", kPos[s]);
      Appendf(o, "%-26s%u  hex:0x0%x\n", label, first, first);
      std::snprintf(label, sizeof label, "  %s EA End:", kPos[s]);
      Appendf(o, "%-26s%u  hex:0x0%x\n", label, last, last);
    }
  }
}

void CepData(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kLabel[] = {" (BEP)", " (DEFAULT_BEP)", " (KLM)"};
  Title(o, "*****CEP Data*****", cep::kBase);
  for (int i = 0; i < cep::kCount && img.Has(cep::Policy(i), cep::kStride); ++i) {
    const uint32_t r = cep::Policy(i);
    Rec(o, r, " CEP Policy #: %d", i);
    FVolser(o, "  Volser Start:", img, r + cep::kVolserStart);
    FVolser(o, "  Volser End:", img, r + cep::kVolserEnd);
    F8(o, "  Media Type:", img.U8(r + cep::kMediaType));
    const int label = img.S8(r + cep::kLabelType);
    Appendf(o, "%-26s%d%s\n", "  Label Type:", label, label >= 0 && label < 3 ? kLabel[label] : "");
    FSigned(o, "  Key Label Model 1:", img.S8(r + cep::kModel1));
    const int n1 = std::clamp<int>(img.S8(r + cep::kLabel1Length), 0, 64);
    FText(o, "  Key Label 1:", img.Chars(r + cep::kLabel1, static_cast<uint32_t>(n1)));
    FSigned(o, "  Key Label Model 2:", img.S8(r + cep::kModel2));
    const int n2 = std::min<int>(img.U8(r + cep::kLabel2Length), 64);
    FText(o, "  Key Label 2:", img.Chars(r + cep::kLabel2, static_cast<uint32_t>(n2)));
  }
}

void VqsServers(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "***** VQS Server Data *****", vqs::kBase);
  for (int i = 0; i < vqs::kCount && img.Has(vqs::Server(i), vqs::kStride); ++i) {
    const uint32_t r = vqs::Server(i);
    const unsigned flags = img.U8(r + vqs::kFlags);
    Rec(o, r, " Server #: %d", i);
    FSigned(o, "  Index:", img.S8(r + vqs::kIndex));
    FIp(o, "  IP Address:", img, r + vqs::kIp);
    FDec(o, "  Port:", img.U16(r + vqs::kPort));
    FYes(o, "  Last Used:", flags & 0x10);
    FYes(o, "  Primary:", flags & 0x20);
    FYes(o, "  SSL Active:", img.U8(r + vqs::kSsl));
  }
}

void VpdData(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "***** VPD Data *****", vpd::kBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    const uint32_t r = vpd::Frame(k);
    Rec(o, r, " Frame #: %u", static_cast<unsigned>(k));
    FText(o, "  Node Card Firmware Version:", img.Text(r + vpd::kFirmware, 8));
    FText(o, "  Node Card Serial Number:", img.Text(r + vpd::kSerial, 12));
    FText(o, "  Node Card Part Number:", img.Text(r + vpd::kPartNumber, 12));
  }
}

void FrameCalibrationRequired(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Frame Calibration required structure*****", calreq::kBase);
  FFlag(o, "  Calibration Required:", img.U8(calreq::kBase + calreq::kSummary));
  for (int k = 1; k <= kMaxFrames && img.Has(calreq::Frame(k), 1); ++k) {
    const unsigned f = img.U8(calreq::Frame(k));
    Appendf(o, "  Frame %2d: DoorSide: %-5s DriveSide: %-5s Drives: %-5s IO: %-5s ModifiedStorage: %s\n", k,
        TrueFalse(f & calreq::kDoorSide), TrueFalse(f & calreq::kDriveSide), TrueFalse(f & calreq::kDrives),
        TrueFalse(f & calreq::kIo), TrueFalse(f & calreq::kModifiedStorage));
  }
}

void SpDrivesInstalled(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SPDrives Installed structure*****", spdrives::kBase);
  o += "  Frame   ";
  for (int d = 1; d <= kDrivesPerFrame; ++d) Appendf(o, " D%-5d", d);
  o += "\n";
  for (int k = 1; k <= kMaxFrames && img.Has(spdrives::At(k, 1), kDrivesPerFrame); ++k) {
    Appendf(o, "  %-8d", k);
    for (int d = 1; d <= kDrivesPerFrame; ++d) Appendf(o, " %-6s", TrueFalse(img.U8(spdrives::At(k, d))));
    o += "\n";
  }
}

void IoHighPutOffset(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****IOHighPutOffset structure*****", io::kHighPutBase);
  o += "  Frame    Section1 Section2 Section3 Section4\n";
  for (int k = 1; k <= kMaxFrames && img.Has(io::HighPut(k, 0), 4); ++k) {
    Appendf(o, "  %-8d", k);
    for (int s = 0; s < 4; ++s) Appendf(o, " %-8s", TrueFalse(img.U8(io::HighPut(k, s))));
    o += "\n";
  }
}

void EncKeysUsed(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****EncKeysUsed structure*****", enckeys::kBase);
  for (int i = 0; i < enckeys::kRecords && img.Has(enckeys::Record(i), enckeys::kStride); ++i) {
    const uint32_t r = enckeys::Record(i);
    Appendf(o, "  Key %2d: ", i);
    Appendf(o, "'%02d-%02d-%02d %02d:%02d:%02d'\t", img.U8(r), img.U8(r + 1), img.U8(r + 2), img.U8(r + 3),
        img.U8(r + 4), img.U8(r + 5));
    Appendf(o, "Mode: %u\tKey: ", img.U8(r + enckeys::kMode));
    o += img.Hex(r + enckeys::kKey, enckeys::kKeySize) + "\n";
  }
}

void WebPermission(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Web Permission structure*****", web::kBase);
  for (int i = 0; i < web::kCount && img.Has(web::Role(i), web::kStride); ++i) {
    const uint32_t r = web::Role(i);
    Rec(o, r, " Web Permission Role: %d", i);
    FDec(o, "  Role Defined:", img.U8(r + web::kDefined));
    FText(o, "  Role:", img.Text(r + web::kName, 20));
    FText(o, "  Role Comment:", img.Text(r + web::kComment, 40));
    o += "  Web Pages:";
    for (uint32_t p = 0; p < 100; ++p) {
      if (p % 32 == 0) o += "\n   ";
      Appendf(o, " %d", img.S8(r + web::kPages + p));
    }
    o += "\n  Logical Libraries:";
    for (uint32_t p = 0; p < 200; ++p) {
      if (p % 32 == 0) o += "\n   ";
      Appendf(o, " %d,", img.S8(r + web::kLibraries + p));
    }
    o += "\n";
  }
}

std::string Ipv6Text(const Img& img, uint32_t at) {
  std::string s;
  for (uint32_t g = 0; g < 8; ++g) Appendf(s, g == 0 ? "%02X%02X" : ":%02X%02X", img.U8(at + 2 * g), img.U8(at + 2 * g + 1));
  return s;
}

void Ipv6Data(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*********IPV6 Data structure*********", ipv6::kBase);
  for (int f = 0; f < ipv6::kFrames; ++f) {
    for (int p = 0; p < ipv6::kPorts && img.Has(ipv6::Port(f, p), ipv6::kPortStride); ++p) {
      const uint32_t r = ipv6::Port(f, p);
      const unsigned s = img.U8(r + ipv6::kSettings);
      Rec(o, r, " Frame %d Port %d", f, p);
      Appendf(o, "%-26s%02X\n", "  IP Settings:", s);
      FFlag(o, "   IPv4 DHCP:", s & 0x80);
      FFlag(o, "   IPv4 Fixed:", s & 0x40);
      FFlag(o, "   IPv6 DHCP:", s & 0x20);
      FFlag(o, "   IPv6 Fixed:", s & 0x10);
      FFlag(o, "   IPv6 Auto:", s & 0x08);
      FFlag(o, "   IPv4 Migrated:", s & 0x01);
      for (uint32_t a = 0; a < 3; ++a) {
        const uint32_t ad = r + ipv6::kAddresses + ipv6::kAddressStride * a;
        char label[48];
        std::snprintf(label, sizeof label, "  Address %u Prefix Length:", a);
        FDec(o, label, img.U8(ad + ipv6::kPrefix));
        std::snprintf(label, sizeof label, "  Address %u IP:", a);
        FText(o, label, Ipv6Text(img, ad + ipv6::kAddress));
        std::snprintf(label, sizeof label, "  Address %u Compression:", a);
        Appendf(o, "%-26s%08X\n", label, img.U32(ad + ipv6::kCompression));
      }
      FText(o, "  Gateway:", Ipv6Text(img, r + ipv6::kGateway));
      Appendf(o, "%-26s%08X\n", "  GW Compression:", img.U32(r + ipv6::kGatewayCompression));
    }
  }
}

void TierAccess(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*********Tier Access Data structure*********", tier::kBase);
  for (int z = 0; z < tier::kZones; ++z) {
    const uint32_t r = tier::kBase + tier::kStride * static_cast<uint32_t>(z);
    if (!img.Has(r, tier::kStride)) break;
    Rec(o, r, " Zone #: %d", z);
    for (uint32_t t = 0; t < static_cast<uint32_t>(tier::kValues); ++t) {
      char label[32];
      std::snprintf(label, sizeof label, "  Tier %u Value:", t);
      F32(o, label, img.U32(r + 4 * t));
    }
  }
}

void LdapData(std::string& o, const Context& c) {
  const Img& img = c.img;
  const uint32_t b = ldap::kBase;
  StructTitle(o, "*****LDAP data structure*****", b);
  FFlag(o, "  LDAP Enabled:", img.U8(b + ldap::kEnable));
  FText(o, "  Server URL 1:", img.Text(b + ldap::kUrl1, ldap::kUrlSize));
  F8(o, "  Server Mode 1:", img.U8(b + ldap::kMode1));
  FText(o, "  Server URL 2:", img.Text(b + ldap::kUrl2, ldap::kUrlSize));
  F8(o, "  Server Mode 2:", img.U8(b + ldap::kMode2));
  FText(o, "  User Name:", img.Text(b + ldap::kUser, ldap::kUserSize));
  FText(o, "  Password:", Masked(img, b + ldap::kPassword, ldap::kPasswordSize));
}

void ComplexInfo(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Complex Library Info structure*****", complex::kInfoBase);
  for (int i = 0; i < complex::kLibraries; ++i) {
    const uint32_t r = complex::kInfoBase + complex::kInfoStride * static_cast<uint32_t>(i);
    if (!img.Has(r, complex::kInfoStride)) break;
    Appendf(o, "  Library %2d Name: ", i);
    o += img.Text(r, complex::kInfoStride) + "\n";
  }
}

void ComplexEnet(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Complex Library ENet structure*****", complex::kEnetBase);
  for (int i = 0; i < complex::kLibraries; ++i) {
    const uint32_t r = complex::kEnetBase + complex::kEnetStride * static_cast<uint32_t>(i);
    if (!img.Has(r, 4)) break;
    Appendf(o, "  Library %2d IP Address: %u.%u.%u.%u\n", i, img.U8(r), img.U8(r + 1), img.U8(r + 2), img.U8(r + 3));
  }
}

void ComplexMap(std::string& o, const Context& c, const char* title, uint32_t base, const char* what) {
  const Img& img = c.img;
  StructTitle(o, title, base);
  for (int i = 0; i < complex::kLibraries; ++i) {
    const uint32_t r = base + complex::kMapStride * static_cast<uint32_t>(i);
    if (!img.Has(r, complex::kMapStride)) break;
    Appendf(o, "  Library %2d %s: ", i, what);
    o += img.Hex(r, complex::kMapStride) + "\n";
  }
}

void SrcVpd(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SRC VPD Data structure*****", src::kVpdBase);
  for (int s = 0; s < src::kVpdStations; ++s) {
    const uint32_t r = src::kVpdBase + src::kVpdStride * static_cast<uint32_t>(s);
    if (!img.Has(r, src::kVpdStride)) break;
    Rec(o, r, " Station #: %d", s);
    FText(o, "  Prelude:", img.Hex(r + src::kVpdPrelude, 4));
    F16(o, "  Card ID:", img.U16(r + src::kVpdCardId));
    FText(o, "  Part Number:", img.Text(r + src::kVpdPartNumber, 12));
    FText(o, "  Serial Number:", img.Text(r + src::kVpdSerial, 12));
    FText(o, "  CSP:", img.Text(r + src::kVpdCsp, 20));
  }
}

void SrcConnection(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SRC Connection Data structure*****", src::kConnBase);
  for (int f = 0; f < src::kFrames; ++f) {
    const uint32_t r = src::kConnBase + src::kConnStride * static_cast<uint32_t>(f);
    if (!img.Has(r, src::kConnStride)) break;
    Rec(o, r, " Frame %02d", f);
    FSigned(o, "  Total Stations in the Connection:", img.S8(r + src::kConnStations));
    for (int s = 0; s < src::kConnStationCount; ++s) {
      const uint32_t st = r + src::kConnStation + src::kConnStationStride * static_cast<uint32_t>(s);
      const uint32_t pos = img.U32(st + 1);
      Appendf(o, "  Station %2d Number: %-4d Absolute Position: %08X (%d)\n", s, img.S8(st), pos,
          static_cast<int32_t>(pos));
    }
    FSigned(o, "  Station N. Within Conn:", img.S8(r + src::kConnWithin));
    Appendf(o, "%-26s%08X\n", "  Connection SN:", img.U32Le(r + src::kConnSerial));
    Appendf(o, "%-26s%08X\n", "  Library SN:", img.U32Le(r + src::kConnLibSerial));
    FSigned(o, "  Library Frame No:", img.S8(r + src::kConnFrameNo));
    FDec(o, "  Time of Disc.:", img.U32Le(r + src::kConnDiscovery));
  }
}

void ShuttleAssignment(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Shuttle Stations Assignment Data structure*****", src::kAssignBase);
  for (int f = 0; f < src::kFrames && img.Has(src::kAssignBase + static_cast<uint32_t>(f), 1); ++f) {
    Appendf(o, "  Frame %2d Logical Library: %u\n", f, img.U8(src::kAssignBase + static_cast<uint32_t>(f)));
  }
}

void SmcData(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SMC Data structure*****", src::kSmcBase);
  for (int f = 0; f < src::kFrames && img.Has(src::kSmcBase + static_cast<uint32_t>(f), 1); ++f) {
    Appendf(o, "  Frame %2d Offline: %s\n", f, TrueFalse(img.U8(src::kSmcBase + static_cast<uint32_t>(f))));
  }
}

struct Section {
  void (*print)(std::string&, const Context&);
  uint32_t start;     // for progress
  uint32_t minImage;  // 0: always printed
};

void ComplexFrameMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Frame Map structure*****", complex::kFrameMapBase, "Frame Map");
}
void ComplexLockMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Station Lock Map structure*****", complex::kLockMapBase, "Station Lock Map");
}
void ComplexStationMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Station Map structure*****", complex::kStationMapBase, "Station Map");
}

// The sections in printing order with their minimum image lengths.
const Section kSections[] = {
    {LibraryConfigSummary, cid::kBase, 0},
    {ValidationFields, val::kBase, 0},
    {ConfigurationValues, cfg::kBase, 0},
    {ImportExportElements, iee::kBase, 0},
    {LogicalLibraryStatus, ll::kBase, 0},
    {FrameStorageArray, fsa::kBase, 0},
    {FrameStorageExtended, fsa::kExtBase, 0},
    {FrameDriveArray, fda::kBase, 0},
    {CioaConfiguration, io::kBase, 0},
    {CidInfo, cid::kBase, 0},
    {AccessorSections, acc::kBase, 0},
    {FrameDriveExtended, fda::kExtBase, 0},
    {LogicalLibraryDynamic, ll::kDynamicBase, 0},
    {VolserRanges, volser::kBase, 0},
    {DynamicDriveAssignment, fda::kDdaBase, 0},
    {LogicalLibraryDpToSp, ll::kDpToSpBase, 0},
    {NmaImpactDetection, nma::kBase, 0},
    {CleanerCartridges, cip::kBase, 0},
    {DriveCleanCount, fda::kCleanCountBase, 0},
    {NodeStatus, nodes::kBase, 0},
    {PseudoVersion, pseudo::kBase, 0},
    {LastNodeCard, lastnode::kBase, 0},
    {TcpIpData, tcpip::kBase, tcpip::kMinImage},
    {FourDoorConfiguration, io::kFourDoorBase, 0},
    {CepData, cep::kBase, cep::kMinImage},
    {VqsServers, vqs::kBase, vqs::kMinImage},
    {VpdData, vpd::kBase, vpd::kMinImage},
    {FrameCalibrationRequired, calreq::kBase, calreq::kMinImage},
    {SpDrivesInstalled, spdrives::kBase, spdrives::kMinImage},
    {IoHighPutOffset, io::kHighPutBase, 98774},
    {EncKeysUsed, enckeys::kBase, enckeys::kMinImage},
    {WebPermission, web::kBase, web::kMinImage},
    {Ipv6Data, ipv6::kBase, ipv6::kMinImage},
    {TierAccess, tier::kBase, tier::kMinImage},
    {LdapData, ldap::kBase, ldap::kMinImage},
    {ComplexInfo, complex::kInfoBase, complex::kInfoMinImage},
    {ComplexEnet, complex::kEnetBase, complex::kEnetMinImage},
    {ComplexFrameMap, complex::kFrameMapBase, complex::kFrameMapMinImage},
    {ComplexLockMap, complex::kLockMapBase, complex::kLockMapMinImage},
    {ComplexStationMap, complex::kStationMapBase, complex::kStationMapMinImage},
    {SrcVpd, src::kVpdBase, src::kVpdMinImage},
    {SrcConnection, src::kConnBase, src::kConnMinImage},
    {ShuttleAssignment, src::kAssignBase, src::kAssignMinImage},
    {SmcData, src::kSmcBase, src::kSmcMinImage},
};

// ------------------------------------------------------------ side files ---

struct SideContext {
  const Img& img;
  std::string code;
  uint32_t entries;                       // cartridge-usage and security-table entries
  const std::vector<AuditName>* components;
  const std::vector<AuditName>* interfaces;
};

void CalData(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  auto row = [&](const char* title, uint32_t at, int values, uint32_t stride) {
    Appendf(o, "\"%s\"", title);
    for (int i = 0; i < 16; ++i) {
      if (i < values) {
        Appendf(o, ",%d", img.S32(at + stride * static_cast<uint32_t>(i)));
      } else {
        o += ",";
      }
    }
    o += "\n";
  };
  o += "\"Frame\"";
  for (int k = 1; k <= kMaxFrames; ++k) Appendf(o, ",%d", k);
  o += "\n";
  const uint32_t b0 = cal::Block(0);
  row("Scanner Offset A (X;Y)", b0 + cal::kScannerA, 2, 4);
  row("Scanner Offset B (X;Y)", b0 + cal::kScannerB, 2, 4);
  struct Quantity {
    const char* name;
    uint32_t field;
  };
  const Quantity kQuantities[] = {{"Bottom Fiducial X", cal::kBottomFidX}, {"Top Fiducial X", cal::kTopFidX},
                                  {"Bottom Fiducial Y", cal::kBottomFidY}, {"Top Fiducial Y", cal::kTopFidY},
                                  {"Mast Tilt A", cal::kMastTiltA},        {"Mast Tilt B", cal::kMastTiltB}};
  for (const Quantity& q : kQuantities) {
    for (int r = 1; r <= cal::kRecordCount; ++r) {
      Appendf(o, "\"%s Column/Array %d\"", q.name, r);
      for (int k = 1; k <= kMaxFrames; ++k) Appendf(o, ",%d", img.S32(cal::Record(k, r) + q.field));
      o += "\n";
    }
  }
  o += "\"Frame Drive Calibration X\"";
  for (int k = 1; k <= kMaxFrames; ++k) Appendf(o, ",%d", img.S32(cal::Block(k) + cal::kDriveCalX));
  o += "\n\"Frame Drive Calibration Y\"";
  for (int k = 1; k <= kMaxFrames; ++k) Appendf(o, ",%d", img.S32(cal::Block(k) + cal::kDriveCalY));
  o += "\n";
  row("I/O Station (Upper X;Upper Y;Lower X;Lower Y)", b0 + cal::kIoStation, 4, 4);
  row("Shuttle Station Fiducial X", b0 + cal::kShuttleFiducials, 16, 8);
  row("Shuttle Station Fiducial Y", b0 + cal::kShuttleFiducials + 4, 16, 8);
  row("Accessor A Offsets (Front Top;Front Bottom;Back Top;Back Bottom)", b0 + cal::kAccessorOffsetsA, 4, 4);
  row("Accessor B Offsets (Front Top;Front Bottom;Back Top;Back Bottom)", b0 + cal::kAccessorOffsetsB, 4, 4);
  row("XY Limits A (Min X;Max X;Min Y;Max Y)", b0 + cal::kXyLimitsA, 4, 4);
  row("XY Limits B (Min X;Max X;Min Y;Max Y)", b0 + cal::kXyLimitsB, 4, 4);
  row("Library X Limit", b0 + cal::kLibraryXLimit, 1, 4);
  row("Service Bay A (X;Y;Top;Bottom)", b0 + cal::kServiceBayA, 4, 4);
  row("Service Bay B (X;Y;Top;Bottom)", b0 + cal::kServiceBayB, 4, 4);
}

void SecTable(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Index,Loglib,Volser,VSTEA,PEA,EXPORT,IMPORT\n";
  for (uint32_t i = 0; i < c.entries && img.Has(sectable::Entry(i), sectable::kStride); ++i) {
    const uint32_t r = sectable::Entry(i);
    const unsigned lib = img.U8(r + sectable::kLogLib);
    Appendf(o, "%u,%u,", i, lib & sectable::kLogLibMask);
    o += img.Text(r + sectable::kVolser, 8);
    Appendf(o, ",0x%04X,0x%04X,%u,%u\n", img.U16(r + sectable::kVirtual), img.U16(r + sectable::kPhysical),
        (lib & sectable::kExport) ? 1u : 0u, (lib & sectable::kImport) ? 1u : 0u);
  }
}

void SecTableValidation(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Memory Location, PEA(Offset), Data \n";
  for (uint32_t i = 0; i < c.entries && img.Has(sectable::Entry(i), sectable::kStride); ++i) {
    const uint32_t r = sectable::Entry(i);
    bool empty = true;
    for (uint32_t b = 0; b < sectable::kStride; ++b) empty = empty && img.U8(r + b) == 0;
    if (empty) {
      o += "0x00000000, 0x0000, NULL \n";
      continue;
    }
    Appendf(o, "0x%08X,", kNodeMemoryBase + r);
    Appendf(o, "0x%04X,", img.U16(r + sectable::kPhysical));
    o += img.Hex(r, sectable::kStride) + "\n";
  }
}

/// The ring order of a log: from the next-entry index to the end, then from
/// the start, when the wrap flag is set and the index is inside the ring.
std::vector<int> RingOrder(uint32_t next, uint32_t wrap, int count) {
  std::vector<int> order;
  order.reserve(static_cast<size_t>(count));
  if (wrap != 0 && next >= 1 && next < static_cast<uint32_t>(count)) {
    for (int i = static_cast<int>(next); i < count; ++i) order.push_back(i);
    for (int i = 0; i < static_cast<int>(next); ++i) order.push_back(i);
  } else {
    for (int i = 0; i < count; ++i) order.push_back(i);
  }
  return order;
}

void LibScsiLog(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  const uint32_t b = scsilog::kBase;
  o += "Time,SenseKey,LogLib,,,Source,,,,,,Destination,,,,\n";
  o += ",,,VEA,PEA,Frame,Column,Row,Tier,VEA,PEA,Frame,Column,Row,Volser,ElapsedTime\n";
  for (const int i : RingOrder(img.U16(b + scsilog::kNext), img.U16(b + scsilog::kWrap), scsilog::kCount)) {
    const uint32_t r = b + scsilog::kRecords + scsilog::kStride * static_cast<uint32_t>(i);
    if (!img.Has(r, scsilog::kStride)) continue;
    o += PackedTime(img.U32(r)) + ",";
    const unsigned src = img.U16(r + 10), dst = img.U16(r + 18);
    Appendf(o, "%u,%u,0x%x,0x%x,%u,%u,%u,%u,0x%x,0x%x,%u,%u,%u,", img.U8(r + 4), img.U8(r + 5), img.U16(r + 6),
        img.U16(r + 8), src >> 11, (src >> 7) & 0xF, src & 0x7F, img.U8(r + 12), img.U16(r + 14), img.U16(r + 16),
        dst >> 11, (dst >> 7) & 0xF, dst & 0x7F);
    o += img.Chars(r + 20, 6) + ",";
    Appendf(o, "%u\n", img.U32(r + 26));
  }
}

void DeepCellStats(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Frame,Column,Row,Offline,Put,PutRetry,PickRetry\n";
  for (int f = 0; f < deepcell::kFrames; ++f) {
    for (int col = 1; col <= 10; ++col) {
      for (int r = 1; r <= deepcell::kRows; ++r) {
        if (col % 2 == 1) {
          const uint32_t a = deepcell::OddCell(f, col, r);
          const unsigned c0 = img.U8(a), c1 = img.U8(a + 1), c2 = img.U8(a + 2), c3 = img.U8(a + 3);
          Appendf(o, "%d,%d,%d,%s,%u,%u,%u\n", f, col, r, (c3 & 0x10) ? "TRUE" : "FALSE",
              (((c3 >> 2) & 3u) * 256 + c0) * 128, c1 * 4, ((c3 & 3u) * 256 + c2) * 4);
        } else {
          const unsigned v = img.U8(deepcell::EvenCell(f, col, r));
          Appendf(o, "%d,%d,%d,%s,,\n", f, col, r, (v & 0x10) ? "TRUE" : "FALSE");
        }
      }
    }
  }
}

void DeepCellValid(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Frame,Column,Row,Valid\n";
  for (int f = 0; f < deepcell::kFrames; ++f) {
    for (int col = 1; col <= 10; ++col) {
      for (int r = 1; r <= deepcell::kRows; ++r) {
        Appendf(o, "%d,%d,%d,%s\n", f, col, r, TrueFalse(img.U8(deepcell::Valid(f, col, r))));
      }
    }
  }
}

void CartUsage(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "PEA,Media Condition time (Seconds), last Access Time,last Access Time(HEX)\n";
  for (uint32_t i = 0; i < c.entries && img.Has(cartusage::Entry(c.entries, i), cartusage::kStride); ++i) {
    const uint32_t r = cartusage::Entry(c.entries, i);
    const uint32_t last = img.U32(r + cartusage::kLastAccess);
    Appendf(o, "0x%04X,%u,%u,0x%08X\n", img.U16(sectable::Entry(i) + sectable::kPhysical),
        img.U16(r + cartusage::kMediaTime), last, last);
  }
}

void DevIdTable(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Frame,Connection #, CodeSet, Id Type, Id Lenght, VendorID, Device Type Model, Device SN, FirstStE, Frame "
       "Number\n";
  for (int f = 0; f < devid::kFrames; ++f) {
    for (int e = 0; e < devid::kEntries; ++e) {
      const uint32_t r = devid::Entry(f, e);
      Appendf(o, "%d,%d,%u,%u,%u,", f, e, img.U8(r + devid::kCodeSet) & 0x0Fu, img.U8(r + devid::kIdType) & 0x0Fu,
          img.U8(r + devid::kIdLength));
      o += img.Text(r + devid::kVendor, 8) + "," + img.Text(r + devid::kModel, 16) + "," +
           img.Text(r + devid::kSerial, 12) + "," + img.Text(r + devid::kFirstStE, 4) + "," +
           img.Text(r + devid::kFrameNumber, 3) + "\n";
    }
  }
}

void UserAccounts(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Index,Enabled,User Role, User ID, User ID length, UserComments, User Comment Lenght, Password, Password "
       "Length\n";
  for (int i = 0; i < users::kCount; ++i) {
    const uint32_t r = users::Account(i);
    Appendf(o, "%d,%u,%u,", i, img.U8(r + users::kEnabled), img.U8(r + users::kRole));
    o += img.Text(r + users::kUserId, users::kUserIdSize);
    Appendf(o, ",%u,", img.U8(r + users::kUserIdLength));
    o += img.Text(r + users::kComment, users::kCommentSize);
    Appendf(o, ",%u,", img.U8(r + users::kCommentLength));
    o += Masked(img, r + users::kPassword, users::kPasswordSize);
    Appendf(o, ",%u\n", img.U8(r + users::kPasswordLength));
  }
}

std::string NameOf(const std::vector<AuditName>* table, unsigned value) {
  if (table != nullptr) {
    for (const AuditName& n : *table) {
      if (n.value == value) return n.name;
    }
  }
  return std::to_string(value);
}

bool NewAuditFormat(const std::string& code) {
  // Levels compare as byte strings; a missing level counts as the oldest.
  return code.size() == 4 && std::memcmp(code.data(), "955y", 4) >= 0;
}

void LibAuditLog(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  const uint32_t b = audit::kBase;
  const bool fresh = NewAuditFormat(c.code);
  const uint32_t stride = fresh ? audit::kNewStride : audit::kOldStride;
  const int count = fresh ? audit::kNewCount : audit::kOldCount;
  o += fresh ? "Time,Old Value,New Value,Component,Location,MessageType,TrapID,Result,User Index,Parameters,value\n"
             : "Time,Component,Location,MessageType,Interface,value\n";
  for (const int i : RingOrder(img.U16(b + audit::kNext), img.U16(b + audit::kWrap), count)) {
    const uint32_t r = b + audit::kRecords + stride * static_cast<uint32_t>(i);
    if (!img.Has(r, stride)) continue;
    if (fresh) {
      o += PackedTime(img.U32(r + audit::kNewTime));
      Appendf(o, ",%u,%u,", img.U16(r + audit::kNewOldValue), img.U16(r + audit::kNewNewValue));
      o += NameOf(c.components, img.U8(r + audit::kNewComponent));
      Appendf(o, ",%u,%u,%u,%u,%u,%u,%u\n", img.U8(r + audit::kNewLocation), img.U8(r + audit::kNewMessageType),
          img.U16(r + audit::kNewTrapId), img.U8(r + audit::kNewResult), img.U8(r + audit::kNewUserIndex),
          img.U8(r + audit::kNewParameters), img.U32(r + audit::kNewValue));
    } else {
      o += PackedTime(img.U32(r + audit::kOldTime)) + ",";
      o += NameOf(c.components, img.U8(r + audit::kOldComponent));
      Appendf(o, ",%u,%u,", img.U8(r + audit::kOldLocation), img.U8(r + audit::kOldMessageType));
      o += NameOf(c.interfaces, img.U8(r + audit::kOldInterface));
      Appendf(o, ",%u\n", img.U32(r + audit::kOldValue));
    }
  }
}

void SteaInfo(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "Frame,Column,Row,Tier,PEA(Dec),PEA(Hex)\n";
  // At most this many rows per column or tier: a damaged range cannot make
  // the file endless.
  constexpr unsigned kMaxRows = 128;
  auto range = [&](int k, int col, int t, unsigned first, unsigned last) {
    if (first == 0 || last < first) return;
    last = std::min(last, first + kMaxRows - 1);
    for (unsigned e = first; e <= last; ++e) {
      Appendf(o, "%d,%d,%d,%d,%d,%04X\n", k, col, static_cast<int>(e - first + 1), t, static_cast<int>(e), e);
    }
  };
  for (int k = 1; k <= FrameCount(img); ++k) {
    if (img.U8(fsa::Frame(k) + fsa::kInstalled) == 0) continue;
    for (int col = 1; col <= kColumnsPerFrame; ++col) {
      const uint32_t r = fsa::Column(k, col);
      if (img.U8(r + fsa::kColInstalled) == 0) continue;
      bool anySegment = false;
      for (int s = 0; s < fsa::kSegmentsPerColumn; ++s) {
        const uint32_t g = fsa::Segment(k, col, s);
        if (img.U8(g + fsa::kSegPresent) == 0) continue;
        anySegment = true;
        range(k, col, s, img.U16(g + fsa::kSegFirst), img.U16(g + fsa::kSegLast));
      }
      if (!anySegment) range(k, col, 0, img.U16(r + fsa::kColFirst), img.U16(r + fsa::kColLast));
    }
  }
}

struct SideFile {
  const char* suffix;
  void (*write)(std::string&, const SideContext&);
  uint32_t minImage;  // 0: always written
  uint32_t progress;  // image offset reported after it
};

}  // namespace

Result FormatNvramReport(const std::string& inputPath, const std::string& reportPath,
                         const std::string& systemPath, const Options& options) {
  Result result;
  auto stop = [&](uint32_t total, uint32_t position) {
    return options.progress && options.progress(total, position) == 1;
  };

  // 1. The image, from a backup file or raw.
  ::nvram::NvramImage input;
  result.code = ::nvram::LoadNvramImage(inputPath, &input, &result.osError);
  if (result.code != 0) return result;
  const bool longEnoughPath = inputPath.size() >= 5;
  const std::string base = longEnoughPath ? inputPath.substr(0, inputPath.size() - 4) : std::string();
  if (input.isBackup) {
    result.isBackup = 1;
    if (!longEnoughPath) {
      result.ucResult = kCreateFileFailed;
    } else {
      uint32_t ucError = 0;
      result.ucResult = TovWriteWholeFile(base + "_UC.bin", input.image.data(), input.image.size(), &ucError);
      if (result.ucResult == 0) result.sideFiles.push_back(base + "_UC.bin");
    }
  }

  // 2. The report.
  TextFile report;
  result.code = report.Create(reportPath, &result.osError);
  if (result.code != 0) {
    result.failedFile = reportPath;
    return result;
  }
  // The report counts as produced once it is on disk, also when it ends
  // early (what was written stays).
  auto closeReport = [&] {
    const TovResult r = report.Close(&result.osError);
    if (r == 0) result.report = reportPath;
    else result.failedFile = reportPath;
    return r;
  };

  // 3. The backup header and the code level. A raw image has no header; its
  // own configuration gives the level.
  const Img img(input.image.data(), input.image.size());
  std::string code;
  std::string text;
  if (input.isBackup) {
    BackupHeader(text, input.header);
    code = Img(input.header.data(), input.header.size()).Text(q470::kBhCodeLevel, 4);
  } else {
    code = img.Text(cfg::kCodeLevel, cfg::kCodeLevelSize);
  }
  report.Write(text);

  // 4. The sections.
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(img.Size(), UINT32_MAX));
  if (img.Size() < kMinImageSize) {
    result.code = kReadFileFailed;
    closeReport();
    return result;
  }
  const Context context{img, code};
  for (const Section& s : kSections) {
    if (s.minImage != 0 && img.Size() < s.minImage) continue;
    text.clear();
    s.print(text, context);
    report.Write(text);
    if (stop(length, s.start)) {
      result.code = kCanceled;
      closeReport();
      return result;
    }
  }
  result.code = closeReport();
  if (result.code != 0) return result;

  // 5. The entry count; 6. the side files.
  const uint32_t entries = EntryCount(code.c_str(), length);
  if (!longEnoughPath) {
    result.code = kCreateFileFailed;
    result.osError = plat::kErrInvalidName;
    return result;
  }
  const uint32_t auditMin = NewAuditFormat(code) ? audit::kMinImageNew : audit::kMinImageOld;
  const SideFile kSideFiles[] = {
      {"_cal_data.csv", CalData, 0, cal::kBase},
      {"_sec_table.csv", SecTable, sectable::kMinImage, sectable::kBase},
      {"_sec_table_validation.csv", SecTableValidation, sectable::kMinImage, sectable::kBase},
      {"_LibSCSILog.csv", LibScsiLog, scsilog::kMinImage, scsilog::kBase},
      {"_DeepCellStats.csv", DeepCellStats, 492275, deepcell::kBase},
      {"_DeepCellValid.csv", DeepCellValid, 492275, deepcell::kValidBase},
      {"_CartUsage.csv", CartUsage, cartusage::kMinImage, cartusage::kBase},
      {"_DevIdTable.csv", DevIdTable, devid::kMinImage, devid::kBase},
      {"_UserAccountInfo.csv", UserAccounts, users::kMinImage, users::kBase},
      {"_LibAuditLog.csv", LibAuditLog, auditMin, audit::kBase},
      {"_stea_info.csv", SteaInfo, 0, fsa::kBase},
  };
  std::vector<AuditName> components, interfaces;
  bool auditNamesRead = false;
  for (const SideFile& s : kSideFiles) {
    if (s.minImage != 0 && img.Size() < s.minImage) continue;
    if (s.write == LibAuditLog && !auditNamesRead && options.readAuditNames) {
      auditNamesRead = true;
      if (options.readAuditNames(systemPath, &components, &interfaces) != 0) {
        components.clear();
        interfaces.clear();
      }
    }
    TextFile side;
    const std::string sidePath = base + s.suffix;
    result.code = side.Create(sidePath, &result.osError);
    if (result.code == 0) {
      text.clear();
      s.write(text, SideContext{img, code, entries, &components, &interfaces});
      side.Write(text);
      result.code = side.Close(&result.osError);
    }
    if (result.code != 0) {
      result.failedFile = sidePath;
      return result;
    }
    result.sideFiles.push_back(sidePath);
    if (stop(length, s.progress)) {
      result.code = kCanceled;
      return result;
    }
  }
  return result;
}

Result FormatNvramReportRequest(const uint8_t* request, size_t size, const Options& options) {
  Result result;
  constexpr size_t kTexts = 30;
  if (request == nullptr || size < kTexts) {
    result.code = kInvalidInput;
    return result;
  }
  std::string texts[5];
  size_t at = kTexts;
  for (int k = 0; k < 5; ++k) {
    const size_t len = Le16(request + 16 + 2 * k);
    if (at + len > size) {
      result.code = kInvalidInput;
      return result;
    }
    // Each length counts its terminating zero byte; the text ends at the
    // first zero byte inside it.
    const char* p = reinterpret_cast<const char*>(request + at);
    texts[k].assign(p, strnlen(p, len));
    at += len;
  }
  return FormatNvramReport(texts[0], texts[1], texts[2], options);
}

}  // namespace nvreport

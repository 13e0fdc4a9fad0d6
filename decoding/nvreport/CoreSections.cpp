// The sections every NVRAM image has: configuration, storage and drive
// arrays, accessors, nodes.
#include <algorithm>
#include <cstring>

#include "decoding/nvreport/Fields.h"
#include "decoding/nvreport/Sections.h"
#include "commands/nvram/NvramBackupFile.h"
#include "formats/NvramBackup.h"

namespace nvreport::detail {

// Prints the backup file's own header, taken from the header bytes h rather than from the NVRAM
// image, as the first block of the report. Each field is read at its fixed header offset. Text
// fields are cut to the lengths given here, and numeric fields are shown in decimal.
void BackupHeader(std::string& o, const std::vector<uint8_t>& h) {
  using namespace q470;
  const Img hd(h.data(), h.size());
  // The heading is padded to 44 columns. The start address is always 0 because the header is
  // addressed from its own first byte, not from an image offset.
  Appendf(o, "%-44sStartAddr: Header 0x%x\n", "*****NVRAM Backup Header ****", 0u);
  o += " Signature: " + hd.Text(kBhSignature, 50) + "\n";
  o += " Header Version: " + hd.Text(kBhHeaderVersion, 4) + "\n";
  o += " Subversion: " + hd.Text(kBhSubversion, 4) + "\n";
  Appendf(o, " Size of Header: %u\n", hd.U32(kBhHeaderSize));
  // The timestamp helper gets the start of the header buffer, not a field offset, so it finds the
  // clock bytes itself.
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
  // The header checksum is taken from the last four bytes of the header, wherever the header ends.
  // For example, a 200-byte header has it at bytes 196..199.
  Appendf(o, " Checksum of Header data: %u\n", hd.U32(static_cast<uint32_t>(h.size()) - 4));
}

// A short overview before the detailed sections: the frame count, then one block per frame with
// its installed drive count, frame type and first storage element.
void LibraryConfigSummary(std::string& o, const Context& c) {
  const Img& img = c.img;
  o += "*****Library Config Summary*****\n";
  // The printed count is the raw signed byte, so a stored 0xFF shows as -1. The loop below is
  // bounded by FrameCount(img), not by this printed value.
  Appendf(o, " Number of Frames: %d\n", static_cast<int>(img.S8(cid::At(cid::kFrameCount))));
  for (int k = 1; k <= FrameCount(img); ++k) {
    unsigned drives = 0;
    // The comparison adds 1 for each drive whose installed byte is nonzero and 0 otherwise. For
    // example, installed bytes 1, 0, 2 give "Drives Installed: 2".
    for (int d = 1; d <= kDrivesPerFrame; ++d) drives += img.U8(fda::Drive(k, d) + fda::kDrvInstalled) != 0;
    Appendf(o, "  Frame %u\n", static_cast<unsigned>(k));
    FDec(o, "    Drives Installed:", drives);
    FMedia(o, "    Frame Type:", img.U8(fsa::Frame(k) + fsa::kFrameType));
    // A frame's first storage element is taken to be the first element of its column 1.
    FEa(o, "    First StEA Add:", img.U16(fsa::Column(k, 1) + fsa::kColFirst));
  }
}

// Eight 32-bit fields of the validation area, printed in their storage order under a heading that
// carries the area's base offset.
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

// The library-wide configuration block. Offsets and gripper or hand-to-eye distances are read as
// signed 32-bit values, and counters and masks as unsigned values.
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
  // These are the same configuration bytes that FormatNvramReport uses as the code level when the
  // input is a raw image without a backup header.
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
  // The node name is binary, so it is shown as hex rather than as text.
  FText(o, "  First WWNN:", img.Hex(cfg::kWorldWideNodeName, cfg::kWorldWideNodeNameSize));
  FFlag(o, "  Failover:", img.U8(cfg::kFailover));
  FFlag(o, "  Insert Notification:", img.U8(cfg::kInsertNotification));
  FText(o, "  Long Serial Number:", img.Text(cfg::kLongSerialNumber, cfg::kLongSerialNumberSize));
  F8(o, "  Discovery State:", img.U8(cfg::kDiscoveryState));
  F8(o, "  Calibration Flags:", img.U8(cfg::kCalibrationFlags));
  FFlag(o, "  Six Char Migration:", img.U8(cfg::kSixCharMigration));
  F32(o, "  Licensed Capacity:", img.U32(cfg::kLicensedCapacity));
}

// One record per import/export element, with its flags byte split into six single-bit lines.
void ImportExportElements(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Import/Export Element Data*****", iee::kBase);
  // The record count comes from the CID area and is capped at iee::kMaxRecords. A damaged or
  // oversized count therefore cannot walk past the end of the table.
  const uint32_t n = std::min<uint32_t>(img.U16(cid::At(cid::kIeeCount)), iee::kMaxRecords);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t r = iee::Record(i);
    // The flags byte is read once. Each line below tests one bit, printing 1 or 0 followed by the
    // meaning of that state.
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
    // A set bit reads as IMPORTED and a clear bit as EXPORTED. This is the only flag here where
    // both states name a direction rather than "on/off".
    Appendf(o, "%-26s%u%s\n", "  ImpExp:", (f & iee::kFlagImpExp) ? 1u : 0u,
        (f & iee::kFlagImpExp) ? " (IMPORTED)" : " (EXPORTED)");
    Appendf(o, "%-26s%u%s\n", "  Full:", (f & iee::kFlagFull) ? 1u : 0u,
        (f & iee::kFlagFull) ? " (FULL)" : " (EMPTY)");
  }
}

/// The element ranges of a logical library record (static and dynamic).
void LogicalLibraryRanges(std::string& o, const Img& img, uint32_t r) {
  // This helper serves both the static and the dynamic logical library records, so the ll range
  // offsets must be the same in both. Decimal is padded to 6 columns, and "0x0" puts a literal
  // zero before the hex digits: 1025 prints "1025  hex:0x0401".
  Appendf(o, "  Start StEA Add:    %-6uhex:0x0%x\n", img.U16(r + ll::kStartStorage), img.U16(r + ll::kStartStorage));
  Appendf(o, "  End StEA Add:      %-6uhex:0x0%x\n", img.U16(r + ll::kEndStorage), img.U16(r + ll::kEndStorage));
  Appendf(o, "  Start IEE Add:     %u\n", img.U16(r + ll::kStartIee));
  Appendf(o, "  End IEE Add:       %u\n", img.U16(r + ll::kEndIee));
  Appendf(o, "  Start DTE Add:     %u\n", img.U16(r + ll::kStartDrive));
  Appendf(o, "  End DTE Add:       %u\n", img.U16(r + ll::kEndDrive));
  Appendf(o, "  Start MTE Add:     %u\n", img.U16(r + ll::kStartTransport));
  Appendf(o, "  End MTE Add:       %u\n", img.U16(r + ll::kEndTransport));
}

// Static logical library records, each followed by its hide-export setting.
void LogicalLibraryStatus(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Logical Library Status*****", ll::kBase);
  const unsigned n = LogicalLibraryCount(img);
  // The bound is inclusive, so a count of n prints n+1 records, numbered 0..n. For example, a
  // count of 3 gives records 0, 1, 2 and 3.
  for (unsigned i = 0; i <= n; ++i) {
    const uint32_t r = ll::Record(i);
    Rec(o, r, " Logical Library #: %u", i);
    LogicalLibraryRanges(o, img, r);
    // The hide-export byte comes from the separate settings table indexed by i, not from the
    // record at r.
    Appendf(o, "  HideLogLibExportCart: %u\n", img.U8(ll::Settings(i) + ll::kHideExportCart));
  }
}

// Walks frames, then each frame's columns, then each column's segments. Every level starts with a
// Rec line giving the address of its record.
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
      // Segment indices run from 0 but the labels number them from 1, so segment index 0 prints as
      // "Segment 1". Each label is rebuilt in a 40-byte buffer before use.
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

// One extended record per column of every installed frame, addressed through fsa::ExtColumn. The
// three reserved bytes are shown as space-separated hex.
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

// Per frame: the element count and first drive address, then one block per drive slot, whether
// installed or not.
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
      // Vendor, product and serial are fixed-width text fields of 8, 16 and 12 bytes.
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
  // Known station types get their name appended. Any other value prints the number with no suffix.
  const char* name = type == io::kStationNone    ? " (IO_STATION_NONE)"
                     : type == io::kStationSmall ? " (IO_STATION_SMALL)"
                     : type == io::kStationLarge ? " (IO_STATION_LARGE)"
                                                 : "";
  Appendf(o, "  IOType: %u%s\n", type, name);
  const unsigned upper = img.U8(io::kBase + io::kUpperMedia);
  Appendf(o, "  UpperMediaType: %u%s\n", upper, MediaName(upper));
  // Both limits of the upper part are read before printing, and each is shown in decimal and as
  // "0x0"-prefixed hex.
  const unsigned us = img.U16(io::kBase + io::kUpperFirst), ue = img.U16(io::kBase + io::kUpperLast);
  Appendf(o, "  UpperEAStart: %u  hex:0x0%x\n", us, us);
  Appendf(o, "  UpperEAEnd:   %u  hex:0x0%x\n", ue, ue);
  const unsigned lower = img.U8(io::kBase + io::kLowerMedia);
  Appendf(o, "  LowerMediaType: %u%s\n", lower, MediaName(lower));
  const unsigned ls = img.U16(io::kBase + io::kLowerFirst), le = img.U16(io::kBase + io::kLowerLast);
  Appendf(o, "  LowerEAStart:   %u  hex:0x0%x\n", ls, ls);
  Appendf(o, "  LowerEAEnd:     %u  hex:0x0%x\n", le, le);
}

// The configuration image data: element counts, accessor X limits, partitioning, per-frame and
// per-column bytes, and per-media settings.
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
  // One byte per frame, starting at kFrameLogicalLibrary. All kMaxFrames entries are printed, not
  // only those of installed frames. Frame k uses byte k-1.
  for (int k = 1; k <= kMaxFrames; ++k) {
    char label[40];
    std::snprintf(label, sizeof label, "  Frame %d Logical Library:", k);
    FDec(o, label, img.U8(cid::At(cid::kFrameLogicalLibrary) + static_cast<uint32_t>(k - 1)));
  }
  FFlag(o, "  Dual Accessor:", img.U8(cid::At(cid::kDualAccessor)));
  F32(o, "  X Limit:", img.U32(cid::At(cid::kXLimit)));
  F8(o, "  Service Bay A Label:", img.U8(cid::At(cid::kServiceBayALabel)));
  F8(o, "  Service Bay B Label:", img.U8(cid::At(cid::kServiceBayBLabel)));
  // One byte per column, with column col at index col-1, printed for every column of a frame.
  for (int col = 1; col <= kColumnsPerFrame; ++col) {
    char label[40];
    std::snprintf(label, sizeof label, "  Column %d Data:", col);
    F8(o, label, img.U8(cid::At(cid::kColumnData) + static_cast<uint32_t>(col - 1)));
  }
  FFlag(o, "  VIO Enabled:", img.U8(cid::At(cid::kVioEnabled)));
  F8(o, "  Export Setting:", img.U8(cid::At(cid::kExportSetting)));
  // Four media types, 0..3, one byte each. The label carries the media name from MediaName(m), so
  // it uses a 48-byte buffer.
  for (unsigned m = 0; m < 4; ++m) {
    char label[48];
    std::snprintf(label, sizeof label, "  Default LogLib Media %u%s:", m, MediaName(m));
    FDec(o, label, img.U8(cid::At(cid::kDefaultLogLib) + m));
  }
  F8(o, "  Encryption Method:", img.U8(cid::At(cid::kEncryptionMethod)));
  FFlag(o, "  Encryption Capable:", img.U8(cid::At(cid::kEncryptionCapable)));
  // Four 32-bit capacities at a stride of 4 bytes. For example, media 2 is read at
  // kLicensedCapacity + 8.
  for (unsigned m = 0; m < 4; ++m) {
    char label[48];
    std::snprintf(label, sizeof label, "  Licensed Capacity %u%s:", m, MediaName(m));
    F32(o, label, img.U32(cid::At(cid::kLicensedCapacity) + 4 * m));
  }
}

// One block per accessor: offsets, sensors, tach distances, then two sets of motion statistics and
// the work-in-progress move.
void AccessorSections(std::string& o, const Context& c) {
  const Img& img = c.img;
  // The names in kStat are in the order of the statistics counters, and the same order is used for
  // the backup copy.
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
    // The counters are 32-bit values at kStatistics + 4*i. For example, "Place Good" (i = 3) is
    // read at kStatistics + 12.
    for (int i = 0; i < acc::kStatisticCount; ++i) {
      char label[48];
      std::snprintf(label, sizeof label, "  %s:", kStat[i]);
      FDec(o, label, img.U32(r + acc::kStatistics + 4u * static_cast<uint32_t>(i)));
    }
    // The backup counters follow the same layout from kStatisticsBackup, printed with a "Backup"
    // prefix.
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

// The extended drive records of every drive slot in every installed frame, including port identity
// and link behaviour.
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
      // The port ID is a 24-bit value, printed in decimal and as six hex digits.
      const uint32_t port = img.U24(r + fda::kExtPortId);
      Appendf(o, "%-26s%u (0x%06x)\n", "  Port ID:", port, port);
      const unsigned behaviour = img.U8(r + fda::kExtPortBehaviour);
      // The low nibble holds the speed and the high nibble the topology. For example, 0x21 gives
      // speed 1 "(1Gb/s)" and topology 2 "(point)".
      const unsigned speed = behaviour & 0x0F, topo = behaviour >> 4;
      // Values beyond the name tables, speed 3 and up or topology 4 and up, print the number with
      // no name.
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

// The dynamic logical library records. They share the range layout with the static ones and add a
// name and a media type, and they use the same inclusive 0..n bound.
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

// The cartridge assignment ranges, one table row each, under a column header line.
void VolserRanges(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Volser Ranges (Cartridge Assignment Policies)*****", volser::kBase);
  Appendf(o, " %-9s%-22s%-9s%s\n", "Index", "Range", "LogLib", "MediaType");
  bool any = false;
  for (int k = 1; k <= volser::kRanges; ++k) {
    const uint32_t r = volser::Range(k);
    const unsigned lib = img.U8(r + volser::kLogicalLibrary);
    // A range whose logical library byte is 0 counts as unused and is skipped.
    if (lib == 0) continue;
    any = true;
    const unsigned media = img.U8(r + volser::kMediaType);
    char mediaText[32];
    // The media number and its name are joined first, so the row's last column holds the combined
    // text.
    std::snprintf(mediaText, sizeof mediaText, "%u%s", media, MediaName(media));
    // Row layout: the index padded to 9, the first volser padded to 9, "- ", the last volser
    // padded to 11, the library padded to 9, then the media.
    Appendf(o, " %-9u%-9s- %-11s%-9u%s\n", static_cast<unsigned>(k),
        img.Text(r + volser::kFirst, 8).c_str(), img.Text(r + volser::kLast, 8).c_str(), lib, mediaText);
  }
  // The placeholder appears only when every range was skipped.
  if (!any) o += " No Volsers at this time\n";
}

// Per drive slot: the control path and shared flags, and two 8-byte logical library maps shown as
// hex.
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

// Storage ranges per logical library from the DP-to-SP table, using the same inclusive 0..n bound
// and number format as the range helper.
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

// This section writes its own heading line, with the start address fixed in the format string,
// instead of using Title. It reads a single byte, where any nonzero value means enabled.
void NmaImpactDetection(std::string& o, const Context& c) {
  Appendf(o, "************NMA Impact Detection***********      StartAddr: 0x0%x\n", nma::kBase);
  o += "NMA Impact Detection: ";
  o += c.img.U8(nma::kBase) != 0 ? "Enabled" : "Disabled";
  o += "\n";
}

// The cleaner cartridge table: the stored count, then one record per cleaner.
void CleanerCartridges(std::string& o, const Context& c) {
  const Img& img = c.img;
  static const char* const kState[] = {" (CLN_EMPTY)", " (CLN_AVAILABLE)", " (CLN_AUTO)", " (CLN_MANUAL)",
                                       " (CLN_OVER_USAGE_COUNT)"};
  Title(o, "*****CIP*****", cip::kBase);
  const unsigned count = img.U8(cip::kBase + cip::kCount);
  // The stored count is printed as is, even when fewer records are listed because of the
  // kMaxRecords cap below.
  FDec(o, " Number of Cleaners:", count);
  for (int i = 0; i < std::min<int>(static_cast<int>(count), cip::kMaxRecords); ++i) {
    const uint32_t r = cip::Record(i);
    const unsigned state = img.U8(r + cip::kState);
    Rec(o, r, " Cleaner #: %d", i);
    // Only states 0..4 have names. Larger values print just the number.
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

// A 16-bit clean counter per drive slot, grouped by frame.
void DriveCleanCount(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Drive Clean Count*****", fda::kCleanCountBase);
  for (int k = 1; k <= FrameCount(img); ++k) {
    // The frame line carries the address of its drive 1 counter, so it points at the first byte of
    // the frame's group.
    Rec(o, fda::CleanCount(k, 1), " Frame #: %u", static_cast<unsigned>(k));
    for (int d = 1; d <= kDrivesPerFrame; ++d) {
      Appendf(o, "  Drive %2d Clean Count:    %u\n", d, img.U16(fda::CleanCount(k, d)));
    }
  }
}

// Fixed node counts: 16 MCC and 2 each of ACC, OPC and XYC, each stored as one byte and labelled
// from 1. The key line explains the stored values.
void NodeStatus(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Node Status*****", nodes::kBase);
  o += " Key: 0 = not present, 1 = inactive, 2 = active, 3 = bad version\n";
  for (uint32_t k = 0; k < 16; ++k) Appendf(o, "  MCC %2u: %u\n", k + 1, img.U8(nodes::kBase + nodes::kMcc + k));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  ACC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kAcc + a));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  OPC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kOpc + a));
  for (uint32_t a = 0; a < 2; ++a) Appendf(o, "  XYC %2u: %u\n", a + 1, img.U8(nodes::kBase + nodes::kXyc + a));
}

// The update status, section and value, then kCount section records.
void PseudoVersion(std::string& o, const Context& c) {
  const Img& img = c.img;
  Title(o, "*****Pseudo Version Number*****", pseudo::kBase);
  F8(o, "  Update Status:", img.U8(pseudo::kBase + pseudo::kUpdateStatus));
  F8(o, "  Section:", img.U8(pseudo::kBase + pseudo::kSection));
  F32(o, "  Value:", img.U32(pseudo::kBase + pseudo::kValue));
  for (int s = 0; s < pseudo::kCount; ++s) {
    // Section s is at kBase + kSections + kStride*s. For example, s = 2 is two strides past the
    // first record.
    const uint32_t r = pseudo::kBase + pseudo::kSections + pseudo::kStride * static_cast<uint32_t>(s);
    Rec(o, r, " Section #: %d", s);
    F32(o, "  Pseudo Version Number:", img.U32(r + pseudo::kVersion));
    FFlag(o, "  Corrupted:", img.U8(r + pseudo::kCorrupted));
    FText(o, "  Reserved:", img.Hex(r + pseudo::kReserved, 3, " "));
  }
}

// This section has its own heading line without a start address. Every field offset is relative to
// lastnode::kBase.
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

}  // namespace nvreport::detail

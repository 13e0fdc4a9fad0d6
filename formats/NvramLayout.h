// The library's NVRAM image: where every area lives and how its records are
// laid out. One place for the tool (the NVRAM report, the image-derived tasks,
// the memory-validation structures) and for the simulator, which fills its
// image from these numbers so that both sides agree byte for byte.
//
// Conventions:
//  - Offsets are NVRAM image offsets. A node card shows the same byte at
//    kNodeMemoryBase + offset of its memory.
//  - Multi-byte numbers are big-endian. "s32" marks a signed 32-bit value.
//  - Frames are numbered from 1 to kMaxFrames, drives inside a frame from 1 to
//    kDrivesPerFrame, storage columns from 1 to kColumnsPerFrame.
//  - Text fields are fixed-width and end at their width or their first zero
//    byte.
//  - kMin... constants are the image lengths from which an optional area is
//    part of the image at all (older firmware levels have shorter images).
//    An area may reach beyond its minimum length; readers take only the
//    records that lie wholly inside the image.
//
// Header-only and free of tool includes: plain constants and small inline
// helpers.
#pragma once

#include <cstdint>

namespace q470::nvram {

// ---------------------------------------------------------------- general ---

/// Base of the NVRAM window in a node card's memory.
constexpr uint32_t kNodeMemoryBase = 0x18000000;
/// Images shorter than this are refused.
constexpr uint32_t kMinImageSize = 0x20000;
/// The image of the current firmware levels: every area below, every report
/// section and every side file (the device identifier table and the user
/// accounts end here).
constexpr uint32_t kFullImageSize = 917576;

constexpr int kMaxFrames = 16;
constexpr int kColumnsPerFrame = 18;
constexpr int kDrivesPerFrame = 12;
constexpr int kAccessors = 2;

/// Media and frame types.
constexpr uint8_t kMediaNone = 0;
constexpr uint8_t kMediaLto = 1;  ///< " (LTO)"
constexpr uint8_t kMediaDlt = 2;  ///< " (DLT)"
constexpr uint8_t kMediaVex = 3;  ///< " (VEX)"

// ------------------------------------------------ validation and test fields

/// 0x0000, 44 bytes. The connection test reads byte 0.
namespace val {
constexpr uint32_t kBase = 0x0000;
constexpr uint32_t kSize = 0x2C;
constexpr uint32_t kCellTestAddress = 0x00;  ///< 32
constexpr uint32_t kCellTestStatus = 0x04;   ///< 32
constexpr uint32_t kCellTestValue = 0x08;    ///< 32
constexpr uint32_t kField1 = 0x0C;           ///< 32
constexpr uint32_t kField2 = 0x10;           ///< 32
constexpr uint32_t kCalibration = 0x14;      ///< 32, calibration done flag
constexpr uint32_t kCardTest = 0x18;         ///< 32
constexpr uint32_t kCacheVersion = 0x1C;     ///< 32
// 0x20..0x2B reserved
}  // namespace val

// ----------------------------------------------------- configuration values

/// 0x002C .. 0x00AE. Absolute image offsets.
namespace cfg {
constexpr uint32_t kBase = 0x002C;
constexpr uint32_t kScannerOffsetX = 0x2C;     ///< s32
constexpr uint32_t kScannerOffsetY = 0x30;     ///< s32
constexpr uint32_t kGripperOffsetX = 0x34;     ///< s32
constexpr uint32_t kGripperOffsetY = 0x38;     ///< s32
constexpr uint32_t kVersion = 0x3C;            ///< 16
constexpr uint32_t kConfiguredStatus = 0x3E;   ///< 8, 1 = configured
constexpr uint32_t kAutoClean = 0x3F;          ///< 8, flag
constexpr uint32_t kPickerSensors = 0x40;      ///< 8
constexpr uint32_t kChangerType = 0x41;        ///< 8
constexpr uint32_t kModel = 0x42;              ///< text 8
constexpr uint32_t kModelSize = 8;
constexpr uint32_t kCodeLevel = 0x4A;          ///< text 4
constexpr uint32_t kCodeLevelSize = 4;
constexpr uint32_t kManufacturingCode = 0x4E;  ///< 16
constexpr uint32_t kSerialNumber = 0x50;       ///< text 10
constexpr uint32_t kSerialNumberSize = 10;
constexpr uint32_t kCleanerMask = 0x5A;        ///< 16
// 0x5C..0x6F reserved
constexpr uint32_t kHandToEyeX = 0x70;         ///< s32 (node memory 0x18000070)
constexpr uint32_t kHandToEyeY = 0x74;         ///< s32 (node memory 0x18000074)
constexpr uint32_t kTachDistanceX = 0x78;      ///< 32
constexpr uint32_t kTachDistanceY = 0x7C;      ///< 32
constexpr uint32_t kGripperStatus = 0x80;      ///< 8
constexpr uint32_t kKeyboardBeep = 0x81;       ///< 8, flag
constexpr uint32_t kKeyboardLanguage = 0x82;   ///< 8
constexpr uint32_t kConfigMethod = 0x83;       ///< 8
// 0x84..0x8C reserved
constexpr uint32_t kWorldWideNodeName = 0x8D;  ///< 8 bytes (node memory 0x1800008D)
constexpr uint32_t kWorldWideNodeNameSize = 8;
constexpr uint32_t kFailover = 0x95;           ///< 8, flag
constexpr uint32_t kInsertNotification = 0x96; ///< 8, flag
constexpr uint32_t kLongSerialNumber = 0x97;   ///< text 16
constexpr uint32_t kLongSerialNumberSize = 16;
constexpr uint32_t kDiscoveryState = 0xA7;     ///< 8
constexpr uint32_t kCalibrationFlags = 0xA8;   ///< 8
constexpr uint32_t kSixCharMigration = 0xA9;   ///< 8, flag
constexpr uint32_t kLicensedCapacity = 0xAA;   ///< 32
constexpr uint32_t kEnd = 0xAE;
}  // namespace cfg

// --------------------------------------------------- import/export elements

/// 0x0500: records of 12 bytes, as many as the CID's import/export count
/// (at most kMaxRecords).
namespace iee {
constexpr uint32_t kBase = 0x0500;
constexpr uint32_t kStride = 12;
constexpr uint32_t kMaxRecords = (0x1000 - 0x0500) / 12;
constexpr uint32_t kVolser = 0;          ///< 8 characters
constexpr uint32_t kLogicalLibrary = 8;  ///< 8
constexpr uint32_t kFlags = 9;           ///< 8, the bits below
constexpr uint32_t kElement = 10;        ///< 16, element address
constexpr uint8_t kFlagFull = 0x01;
constexpr uint8_t kFlagImpExp = 0x02;
constexpr uint8_t kFlagExcept = 0x04;
constexpr uint8_t kFlagAccess = 0x08;
constexpr uint8_t kFlagExportEnabled = 0x10;
constexpr uint8_t kFlagImportEnabled = 0x20;
inline uint32_t Record(uint32_t i) { return kBase + kStride * i; }
}  // namespace iee

// -------------------------------------------------- logical library status

/// 0x1000: records of 16 bytes for logical libraries 0 .. the count at
/// cid::kLogicalLibraryCount (inclusive). The element ranges are 16-bit.
namespace ll {
constexpr uint32_t kBase = 0x1000;
constexpr uint32_t kStride = 16;
constexpr uint32_t kStartStorage = 0;
constexpr uint32_t kEndStorage = 2;
constexpr uint32_t kStartIee = 4;
constexpr uint32_t kEndIee = 6;
constexpr uint32_t kStartDrive = 8;
constexpr uint32_t kEndDrive = 10;
constexpr uint32_t kStartTransport = 12;  ///< MTE
constexpr uint32_t kEndTransport = 14;
inline uint32_t Record(uint32_t i) { return kBase + kStride * i; }

/// Per-logical-library settings: 0x1A000, 20 bytes per library.
constexpr uint32_t kSettingsBase = 0x1A000;
constexpr uint32_t kSettingsStride = 20;
constexpr uint32_t kHideExportCart = 0;  ///< 8, flag
inline uint32_t Settings(uint32_t i) { return kSettingsBase + kSettingsStride * i; }

/// Dynamic status: 0x12000, 32 bytes per library: the 16 bytes of the static
/// record, then the name and the media type.
constexpr uint32_t kDynamicBase = 0x12000;
constexpr uint32_t kDynamicStride = 32;
constexpr uint32_t kDynName = 16;  ///< text 14
constexpr uint32_t kDynNameSize = 14;
constexpr uint32_t kDynMediaType = 30;  ///< 8
inline uint32_t Dynamic(uint32_t i) { return kDynamicBase + kDynamicStride * i; }

/// Data-path to storage-path ranges: 0x17000, 4 bytes per library.
constexpr uint32_t kDpToSpBase = 0x17000;
constexpr uint32_t kDpToSpStride = 4;
constexpr uint32_t kDpStart = 0;  ///< 16
constexpr uint32_t kDpEnd = 2;    ///< 16
inline uint32_t DpToSp(uint32_t i) { return kDpToSpBase + kDpToSpStride * i; }
}  // namespace ll

// ------------------------------------------------------ frame storage array

/// Frame k (1..16) at 0x2000 + 517 k; its columns from byte 31.
namespace fsa {
constexpr uint32_t kBase = 0x2000;
constexpr uint32_t kFrameStride = 517;
constexpr uint32_t kInstalled = 0;     ///< 8, flag
constexpr uint32_t kFrameType = 1;     ///< 8, kMediaLto or kMediaVex
constexpr uint32_t kPowerSupply1 = 2;  ///< 8, installed flag
constexpr uint32_t kPowerSupply2 = 3;  ///< 8, installed flag
// 4..30 reserved
constexpr uint32_t kColumns = 31;
constexpr uint32_t kColumnStride = 27;
// Column record:
constexpr uint32_t kColFirst = 0;          ///< 16, first storage element
constexpr uint32_t kColLast = 2;           ///< 16, last storage element
constexpr uint32_t kColLogicalLibrary = 4; ///< 8
constexpr uint32_t kColInstalled = 5;      ///< 8, flag (signed where it is returned)
constexpr uint32_t kColSegments = 6;       ///< four segments of 5 bytes: 6, 11, 16, 21
constexpr uint32_t kSegmentStride = 5;
constexpr int kSegmentsPerColumn = 4;
constexpr uint32_t kSegFirst = 0;    ///< 16
constexpr uint32_t kSegLast = 2;     ///< 16
constexpr uint32_t kSegPresent = 4;  ///< 8, array present flag
constexpr uint32_t kColArrayCount = 26;  ///< 8

inline uint32_t Frame(int k) { return kBase + kFrameStride * static_cast<uint32_t>(k); }
inline uint32_t Column(int k, int c) {
  return Frame(k) + kColumns + kColumnStride * static_cast<uint32_t>(c - 1);
}
inline uint32_t Segment(int k, int c, int s) {
  return Column(k, c) + kColSegments + kSegmentStride * static_cast<uint32_t>(s);
}

/// Extended column data: frame k at 0x4D00 + 128 (k - 1), column c at
/// + 7 (c - 1).
constexpr uint32_t kExtBase = 0x4D00;
constexpr uint32_t kExtFrameStride = 128;
constexpr uint32_t kExtColumnStride = 7;
constexpr uint32_t kExtColumnData = 0;  ///< 16
constexpr uint32_t kExtSeeded = 2;      ///< 8, flag
constexpr uint32_t kExtPresent = 3;     ///< 8, flag
constexpr uint32_t kExtReserved = 4;    ///< 3 bytes
inline uint32_t ExtColumn(int k, int c) {
  return kExtBase + kExtFrameStride * static_cast<uint32_t>(k - 1) +
         kExtColumnStride * static_cast<uint32_t>(c - 1);
}
}  // namespace fsa

// ------------------------------------------------------- calibration area

/// 0x5500, 17 blocks of 1216 bytes (node memory 0x18005500, 20672 bytes).
/// Block 0 holds the library-wide values, block k (1..16) frame k. All
/// values are s32.
namespace cal {
constexpr uint32_t kBase = 0x5500;
constexpr uint32_t kBlockSize = 1216;
constexpr uint32_t kBlocks = 17;
constexpr uint32_t kSize = kBlockSize * kBlocks;  // 20672
inline uint32_t Block(int b) { return kBase + kBlockSize * static_cast<uint32_t>(b); }

// Block 0.
constexpr uint32_t kScannerA = 0;        ///< X, Y
constexpr uint32_t kScannerB = 8;        ///< X, Y
constexpr uint32_t kIoStation = 16;      ///< upper X, upper Y, lower X, lower Y
constexpr uint32_t kShuttleFiducials = 32;  ///< per frame 1..16: X, Y (8 bytes)
constexpr uint32_t kAccessorOffsetsA = 160; ///< front top, front bottom, back top, back bottom
constexpr uint32_t kAccessorOffsetsB = 176;
constexpr uint32_t kXyLimitsA = 192;     ///< min X, max X, min Y, max Y
constexpr uint32_t kXyLimitsB = 208;
constexpr uint32_t kLibraryXLimit = 224;
constexpr uint32_t kServiceBayA = 228;   ///< X, Y, top, bottom
constexpr uint32_t kServiceBayB = 244;

// Frame blocks.
constexpr uint32_t kDriveCalX = 0;
constexpr uint32_t kDriveCalY = 4;
// 8..63 reserved
constexpr uint32_t kRecords = 64;      ///< one record per column or array
constexpr uint32_t kRecordStride = 32;
constexpr int kRecordCount = 36;       ///< records 1..36
constexpr uint32_t kBottomFidX = 0;
constexpr uint32_t kTopFidX = 4;
constexpr uint32_t kBottomFidY = 8;
constexpr uint32_t kTopFidY = 12;
constexpr uint32_t kMastTiltA = 16;
constexpr uint32_t kMastTiltB = 20;
// 24..31 reserved
/// Record r (1..36) of frame k.
inline uint32_t Record(int k, int r) {
  return Block(k) + kRecords + kRecordStride * static_cast<uint32_t>(r - 1);
}
// The two top-fiducial X values the high-density frame check compares sit at
// block offsets 68 (record 1) and 196 (record 5).
static_assert(kRecords + kTopFidX == 68);
static_assert(kRecords + 4 * kRecordStride + kTopFidX == 196);
}  // namespace cal

// ------------------------------------------------------- frame drive array

/// Frame k at 0xB500 + 1024 (k - 1); drive d at + 4 + 48 (d - 1).
namespace fda {
constexpr uint32_t kBase = 0xB500;
constexpr uint32_t kFrameStride = 1024;
constexpr uint32_t kElementCount = 0;  ///< 8, number of element addresses
constexpr uint32_t kFirstDrive = 2;    ///< 16, first drive element address
constexpr uint32_t kDrives = 4;
constexpr uint32_t kDriveStride = 48;
constexpr uint32_t kDrvElement = 0;        ///< 16
constexpr uint32_t kDrvInstalled = 2;      ///< 8, flag
constexpr uint32_t kDrvScsiId = 3;         ///< 8
constexpr uint32_t kDrvLun = 4;            ///< 8
constexpr uint32_t kDrvLogicalLibrary = 5; ///< 8
constexpr uint32_t kDrvFlags = 6;          ///< 8
constexpr uint32_t kDrvVendor = 7;         ///< text 8
constexpr uint32_t kDrvProduct = 15;       ///< text 16
constexpr uint32_t kDrvSerial = 31;        ///< text 12
inline uint32_t Frame(int k) { return kBase + kFrameStride * static_cast<uint32_t>(k - 1); }
inline uint32_t Drive(int k, int d) {
  return Frame(k) + kDrives + kDriveStride * static_cast<uint32_t>(d - 1);
}

/// Extended drive data: frame k at 0x11000 + 256 (k - 1), drive d at
/// + 20 (d - 1).
constexpr uint32_t kExtBase = 0x11000;
constexpr uint32_t kExtFrameStride = 256;
constexpr uint32_t kExtDriveStride = 20;
constexpr uint32_t kExtSubtype = 0;       ///< 8
constexpr uint32_t kExtSubtype2 = 1;      ///< 8
constexpr uint32_t kExtPortId = 2;        ///< 24
constexpr uint32_t kExtPortBehaviour = 5; ///< 8: low half speed, high half topology
constexpr uint32_t kExtSerialFru = 6;     ///< text 10
constexpr uint32_t kExtConnection = 16;   ///< 8, flags
constexpr uint32_t kExtRestrictions = 17; ///< 8
constexpr uint32_t kExtCodeReset = 18;    ///< 8, flag
constexpr uint32_t kExtEmulation = 19;    ///< 8
/// Port speeds (low half of the behaviour byte).
constexpr uint8_t kSpeedAuto = 0, kSpeed1Gb = 1, kSpeed2Gb = 2;
/// Port topologies (high half).
constexpr uint8_t kTopoAutoLoop = 0, kTopoLoop = 1, kTopoPoint = 2, kTopoAutoNPort = 3;
inline uint32_t ExtDrive(int k, int d) {
  return kExtBase + kExtFrameStride * static_cast<uint32_t>(k - 1) +
         kExtDriveStride * static_cast<uint32_t>(d - 1);
}

/// Dynamic drive assignment: frame k at 0x16000 + 256 (k - 1), drive d at
/// + 18 (d - 1).
constexpr uint32_t kDdaBase = 0x16000;
constexpr uint32_t kDdaFrameStride = 256;
constexpr uint32_t kDdaDriveStride = 18;
constexpr uint32_t kDdaControlPath = 0;  ///< 8, flag
constexpr uint32_t kDdaShared = 1;       ///< 8, flag
constexpr uint32_t kDdaShareMap = 2;     ///< 8 bytes, bit per logical library
constexpr uint32_t kDdaControlMap = 10;  ///< 8 bytes, bit per logical library
inline uint32_t Dda(int k, int d) {
  return kDdaBase + kDdaFrameStride * static_cast<uint32_t>(k - 1) +
         kDdaDriveStride * static_cast<uint32_t>(d - 1);
}

/// Cleaning counts: 0x1E400, 16 bits per frame and drive.
constexpr uint32_t kCleanCountBase = 0x1E400;
inline uint32_t CleanCount(int k, int d) {
  return kCleanCountBase + 2u * static_cast<uint32_t>((k - 1) * kDrivesPerFrame + (d - 1));
}
}  // namespace fda

// ------------------------------------------------ I/O station configuration

/// 0xF500: one record of 11 bytes. Element addresses are 16-bit.
namespace io {
constexpr uint32_t kBase = 0xF500;
constexpr uint32_t kSize = 11;
constexpr uint32_t kStationType = 0;   ///< 8: kStationNone, kStationSmall, kStationLarge
constexpr uint32_t kUpperMedia = 1;    ///< 8
constexpr uint32_t kUpperFirst = 2;    ///< 16
constexpr uint32_t kUpperLast = 4;     ///< 16
constexpr uint32_t kLowerMedia = 6;    ///< 8
constexpr uint32_t kLowerFirst = 7;    ///< 16
constexpr uint32_t kLowerLast = 9;     ///< 16
constexpr uint8_t kStationNone = 0;    ///< " (IO_STATION_NONE)"
constexpr uint8_t kStationSmall = 1;   ///< " (IO_STATION_SMALL)"
constexpr uint8_t kStationLarge = 2;   ///< " (IO_STATION_LARGE)": upper and lower part

/// Four-door I/O configuration: frame k at 0x1B000 + 26 k (frames 2..16 are
/// used), four sections of 5 bytes at 6, 11, 16 and 21: upper left, upper
/// right, lower left, lower right.
constexpr uint32_t kFourDoorBase = 0x1B000;
constexpr uint32_t kFourDoorStride = 26;
constexpr uint32_t kFdPresent = 0;   ///< 8, flag
constexpr uint32_t kFdSections = 6;
constexpr uint32_t kFdSectionStride = 5;
constexpr uint32_t kFdMedia = 0;     ///< 8
constexpr uint32_t kFdFirst = 1;     ///< 16
constexpr uint32_t kFdLast = 3;      ///< 16
inline uint32_t FourDoor(int k) { return kFourDoorBase + kFourDoorStride * static_cast<uint32_t>(k); }
inline uint32_t FourDoorSection(int k, int s) {
  return FourDoor(k) + kFdSections + kFdSectionStride * static_cast<uint32_t>(s);
}

/// High put offset flags: 0x18180, one byte per frame and four-door section.
constexpr uint32_t kHighPutBase = 0x18180;
inline uint32_t HighPut(int k, int s) {
  return kHighPutBase + 4u * static_cast<uint32_t>(k - 1) + static_cast<uint32_t>(s);
}
}  // namespace io

// ---------------------------------------------- CID (library configuration)

/// 0xF700 .. 0xF766.
namespace cid {
constexpr uint32_t kBase = 0xF700;
constexpr uint32_t kFrameCount = 0x00;          ///< 8, signed
constexpr uint32_t kLogicalLibraryCount = 0x01; ///< 8
constexpr uint32_t kStorageCount = 0x02;        ///< 16
constexpr uint32_t kDriveCount = 0x04;          ///< 16
constexpr uint32_t kIeeCount = 0x06;            ///< 16
constexpr uint32_t kTransportCount = 0x08;      ///< 16
constexpr uint32_t kAccAMinX = 0x0A;            ///< s32
constexpr uint32_t kAccAMaxX = 0x0E;            ///< s32
constexpr uint32_t kAccBMinX = 0x12;            ///< s32
constexpr uint32_t kAccBMaxX = 0x16;            ///< s32
/// Gripper media of accessor A and B (node memory 0x1800F71A, 2 bytes): 1 LTO
/// grippers, 3 universal grippers.
constexpr uint32_t kGripperMediaA = 0x1A;       ///< 8
constexpr uint32_t kGripperMediaB = 0x1B;       ///< 8
constexpr uint32_t kAccABoundary = 0x1C;        ///< 16
constexpr uint32_t kAccBBoundary = 0x1E;        ///< 16
constexpr uint32_t kCapacityLevel = 0x20;       ///< 8
constexpr uint32_t kPartitionInstalled = 0x21;  ///< 8, flag
constexpr uint32_t kPartitionEnabled = 0x22;    ///< 8, flag
constexpr uint32_t kPartitionHistory = 0x23;    ///< 8
constexpr uint32_t kFrameLogicalLibrary = 0x24; ///< 8 per frame 1..16
constexpr uint32_t kDualAccessor = 0x34;        ///< 8, flag
constexpr uint32_t kXLimit = 0x36;              ///< 32
constexpr uint32_t kServiceBayALabel = 0x3A;    ///< 8
constexpr uint32_t kServiceBayBLabel = 0x3B;    ///< 8
constexpr uint32_t kColumnData = 0x3C;          ///< 8 per column 1..18
constexpr uint32_t kVioEnabled = 0x4E;          ///< 8, flag
constexpr uint32_t kExportSetting = 0x4F;       ///< 8
constexpr uint32_t kDefaultLogLib = 0x50;       ///< 8 per media type 0..3
constexpr uint32_t kEncryptionMethod = 0x54;    ///< 8
constexpr uint32_t kEncryptionCapable = 0x55;   ///< 8, flag
constexpr uint32_t kLicensedCapacity = 0x56;    ///< 32 per media type 0..3
constexpr uint32_t kEnd = 0x66;
inline uint32_t At(uint32_t field) { return kBase + field; }
}  // namespace cid

// ---------------------------------------------------- accessor sections

/// Accessor a (1, 2) at 0xF800 + 0x400 (a - 1).
namespace acc {
constexpr uint32_t kBase = 0xF800;
constexpr uint32_t kStride = 0x400;
constexpr uint32_t kOffsetX = 0x00;        ///< s32
constexpr uint32_t kOffsetY = 0x04;        ///< s32
constexpr uint32_t kSensors = 0x08;        ///< 32
constexpr uint32_t kTachX = 0x0C;          ///< 32
constexpr uint32_t kTachY = 0x10;          ///< 32
constexpr uint32_t kGripperStatus = 0x14;  ///< 8
/// Statistics: twelve 32-bit counters (pick good, retries, errors; place;
/// scan; pivot), then the same twelve as a backup copy.
constexpr uint32_t kStatistics = 0x18;
constexpr uint32_t kStatisticsBackup = 0x48;
constexpr int kStatisticCount = 12;
constexpr uint32_t kDistanceX = 0x78;      ///< 32
constexpr uint32_t kDistanceY = 0x7C;      ///< 32
constexpr uint32_t kWipScsiCommand = 0x80; ///< 8, operation code
constexpr uint32_t kWipTransport = 0x82;   ///< 16
constexpr uint32_t kWipSource = 0x84;      ///< 16
constexpr uint32_t kWipDestination = 0x86; ///< 16
constexpr uint32_t kWipVolser = 0x88;      ///< 8 characters
inline uint32_t Accessor(int a) { return kBase + kStride * static_cast<uint32_t>(a - 1); }
}  // namespace acc

// ---------------------------------------------------------- volser ranges

/// Cartridge assignment policies: range k (1..299) is the 18-byte record at
/// 0x14000 + 18 k; logical library 0 marks an unused range.
namespace volser {
constexpr uint32_t kBase = 0x14000;
constexpr uint32_t kStride = 18;
constexpr int kRanges = 299;
constexpr uint32_t kFirst = 0;           ///< 8 characters
constexpr uint32_t kLast = 8;            ///< 8 characters
constexpr uint32_t kLogicalLibrary = 16; ///< 8
constexpr uint32_t kMediaType = 17;      ///< 8
inline uint32_t Range(int k) { return kBase + kStride * static_cast<uint32_t>(k); }
}  // namespace volser

// ----------------------------------------------------- further structures

/// Frame calibration required: 0x15600, two header bytes, then one flag byte
/// per frame (frame k at + 2 + k - 1).
namespace calreq {
constexpr uint32_t kBase = 0x15600;
constexpr uint32_t kMinImage = 87571;
constexpr uint32_t kSummary = 0;  ///< 8, any frame needs calibration
constexpr uint32_t kFrames = 2;
constexpr uint8_t kDoorSide = 0x01;
constexpr uint8_t kDriveSide = 0x02;
constexpr uint8_t kDrives = 0x04;
constexpr uint8_t kIo = 0x08;
constexpr uint8_t kModifiedStorage = 0x10;
inline uint32_t Frame(int k) { return kBase + kFrames + static_cast<uint32_t>(k - 1); }
}  // namespace calreq

/// Control-path drives installed: 0x18000, one flag byte per frame and drive.
namespace spdrives {
constexpr uint32_t kBase = 0x18000;
constexpr uint32_t kMinImage = 98318;
inline uint32_t At(int k, int d) {
  return kBase + static_cast<uint32_t>((k - 1) * kDrivesPerFrame + (d - 1));
}
}  // namespace spdrives

/// NMA impact detection: one byte, 0 disabled.
namespace nma {
constexpr uint32_t kBase = 0x18100;
}

/// Encryption keys used: 0x1B900, 64 records of 23 bytes: time stamp (year
/// within the century, month, day, hour, minute, second; one byte each), mode
/// (8), key (16 bytes).
namespace enckeys {
constexpr uint32_t kBase = 0x1B900;
constexpr uint32_t kMinImage = 112966;
constexpr uint32_t kStride = 23;
constexpr int kRecords = 64;
constexpr uint32_t kTime = 0;
constexpr uint32_t kMode = 6;
constexpr uint32_t kKey = 7;
constexpr uint32_t kKeySize = 16;
inline uint32_t Record(int i) { return kBase + kStride * static_cast<uint32_t>(i); }
}  // namespace enckeys

/// Cleaner cartridges (CIP): 0x1D400 holds the count of records (at most
/// 128); record i at 0x1D410 + 24 i.
namespace cip {
constexpr uint32_t kBase = 0x1D400;
constexpr uint32_t kCount = 0;
constexpr uint32_t kRecords = 0x10;
constexpr uint32_t kStride = 24;
constexpr int kMaxRecords = 128;
constexpr uint32_t kState = 0;        ///< 8, below
constexpr uint32_t kCleaner = 2;      ///< 16, cleaner element
constexpr uint32_t kDrive = 4;        ///< 16, drive element
constexpr uint32_t kUsage = 6;        ///< 16, usage count
constexpr uint32_t kVolser = 8;       ///< 8 characters
constexpr uint32_t kFrame = 16;       ///< 8
constexpr uint32_t kDriveNumber = 17; ///< 8
constexpr uint32_t kReturnElement = 18; ///< 16
constexpr uint32_t kReturnFlags = 20;   ///< 8
constexpr uint8_t kEmpty = 0, kAvailable = 1, kAuto = 2, kManual = 3, kOverUsage = 4;
inline uint32_t Record(int i) { return kBase + kRecords + kStride * static_cast<uint32_t>(i); }
}  // namespace cip

/// Node status: 0x1F310; one byte per card: MCC frames 1..16, ACC 1..2,
/// OPC 1..2, XYC 1..2. 0 not present, 1 inactive, 2 active, 3 bad version.
namespace nodes {
constexpr uint32_t kBase = 0x1F310;
constexpr uint32_t kMcc = 0;
constexpr uint32_t kAcc = 16;
constexpr uint32_t kOpc = 18;
constexpr uint32_t kXyc = 20;
}  // namespace nodes

/// Pseudo version numbers: 0x1F3A0: update status (8), section (8), two
/// reserved bytes, value (32); then 32 sections of 8 bytes from + 8: version
/// (32), corrupted flag (8), three reserved bytes.
namespace pseudo {
constexpr uint32_t kBase = 0x1F3A0;
constexpr uint32_t kUpdateStatus = 0;
constexpr uint32_t kSection = 1;
constexpr uint32_t kValue = 4;
constexpr uint32_t kSections = 8;
constexpr uint32_t kStride = 8;
constexpr int kCount = 32;
constexpr uint32_t kVersion = 0;
constexpr uint32_t kCorrupted = 4;
constexpr uint32_t kReserved = 5;  ///< 3 bytes
}  // namespace pseudo

/// The node card that wrote the NVRAM last: 0x1FF00.
namespace lastnode {
constexpr uint32_t kBase = 0x1FF00;
constexpr uint32_t kNode = 0;        ///< 8, node id
constexpr uint32_t kAddress = 1;     ///< 8, node address
constexpr uint32_t kCardType = 2;    ///< 8
constexpr uint32_t kCardPass = 3;    ///< 8
constexpr uint32_t kPartNumber = 4;  ///< text 12
constexpr uint32_t kSerial = 16;     ///< text 12
constexpr uint32_t kFirmware = 28;   ///< text 8
}  // namespace lastnode

// ------------------------------------------------------------- TCP/IP data

/// 0x20000 .. 0x20DA5 (image length 134565 and up). Absolute offsets below
/// are relative to kBase.
namespace tcpip {
constexpr uint32_t kBase = 0x20000;
constexpr uint32_t kMinImage = 134565;
constexpr uint32_t kIpAddress = 0x000;     ///< 4 bytes
constexpr uint32_t kSubnetMask = 0x004;    ///< 4 bytes
constexpr uint32_t kGateway = 0x008;       ///< 4 bytes
constexpr uint32_t kMtu = 0x00C;           ///< 16
constexpr uint32_t kTimeout = 0x00E;       ///< 16, seconds
constexpr uint32_t kCallHome = 0x010;      ///< 8, flag
constexpr uint32_t kCallIn = 0x011;        ///< 8, flag
constexpr uint32_t kWtiSwitch = 0x012;     ///< 8, flag
constexpr uint32_t kUploadPrevent = 0x013; ///< 8, flag
constexpr uint32_t kServiceConsole = 0x014;///< 8, flag
constexpr uint32_t kCallHomeClient = 0x015;///< 8, flag
constexpr uint32_t kLoginId = 0x018;       ///< text 16
constexpr uint32_t kPhone = 0x028;         ///< text 32
constexpr uint32_t kConsoleAddress = 0x048;///< 4 bytes
constexpr uint32_t kCustomerName = 0x04C;  ///< text 32
constexpr uint32_t kContact = 0x06C;       ///< text 32
constexpr uint32_t kContactPhone = 0x08C;  ///< text 20
constexpr uint32_t kCustomerAddress = 0x0A0; ///< text 64
constexpr uint32_t kSnmpEnable = 0x0E0;    ///< 8, flag
constexpr uint32_t kSnmpCommunity = 0x0E1; ///< text 16
constexpr uint32_t kSnmpTraps = 0x0F4;     ///< four 4-byte addresses
constexpr uint32_t kPortCount = 0xD80;     ///< 8, at most 2
constexpr uint32_t kPorts = 0xD81;         ///< 18 bytes per port
constexpr uint32_t kPortStride = 18;
constexpr int kMaxPorts = 2;
constexpr uint32_t kPortStatus = 0;   ///< 8: 0 DISABLED, 1 MANUAL, 2 DHCP
constexpr uint32_t kPortSpeed = 1;    ///< 8: below
constexpr uint32_t kPortIp = 2;       ///< 4 bytes
constexpr uint32_t kPortMask = 6;     ///< 4 bytes
constexpr uint32_t kPortGateway = 10; ///< 4 bytes
// 14..17 reserved
constexpr uint32_t kEnd = 0xDA5;
constexpr uint8_t kSpeedAuto = 0, kHundredFull = 1, kHundredHalf = 2, kTenFull = 3,
                  kTenHalf = 4, kGigabitFull = 5;
}  // namespace tcpip

// ------------------------------------ encryption and key manager structures

/// Drive encryption policies: 0x21000, 193 sections of 12 bytes.
namespace drvenc {
constexpr uint32_t kBase = 0x21000;
constexpr uint32_t kStride = 12;
constexpr int kCount = 193;
constexpr uint32_t kTotal = 2316;
}  // namespace drvenc

/// Cartridge encryption policies (CEP): 0x22000, 292 policies of 150 bytes.
namespace cep {
constexpr uint32_t kBase = 0x22000;
constexpr uint32_t kMinImage = 139415;
constexpr uint32_t kStride = 150;
constexpr int kCount = 292;
constexpr uint32_t kTotal = 43946;
constexpr uint32_t kVolserStart = 0;  ///< 8 characters
constexpr uint32_t kVolserEnd = 8;    ///< 8 characters
constexpr uint32_t kMediaType = 16;   ///< 8
constexpr uint32_t kLabelType = 17;   ///< 8 signed: 0 BEP, 1 DEFAULT_BEP, 2 KLM
constexpr uint32_t kModel1 = 18;      ///< 8 signed
constexpr uint32_t kModel2 = 19;      ///< 8 signed
constexpr uint32_t kLabel1 = 20;      ///< 64 characters
constexpr uint32_t kLabel2 = 84;      ///< 64 characters
constexpr uint32_t kLabel1Length = 148; ///< 8 signed
constexpr uint32_t kLabel2Length = 149; ///< 8
inline uint32_t Policy(int i) { return kBase + kStride * static_cast<uint32_t>(i); }
}  // namespace cep

/// Key manager (VQS) servers: 0x2D000, 80 records of 20 bytes.
namespace vqs {
constexpr uint32_t kBase = 0x2D000;
constexpr uint32_t kMinImage = 186121;
constexpr uint32_t kStride = 20;
constexpr int kCount = 80;
constexpr uint32_t kTotal = 1600;
constexpr uint32_t kIp = 0;        ///< 4 bytes
constexpr uint32_t kPort = 4;      ///< 16
constexpr uint32_t kFlags = 6;     ///< bit 4 last used, bit 5 primary
constexpr uint32_t kAction = 7;    ///< 8 signed
constexpr uint32_t kIndex = 8;     ///< 8 signed
constexpr uint32_t kLogicalLibrary = 9; ///< 8 signed
constexpr uint32_t kSsl = 10;      ///< 8, flag
inline uint32_t Server(int i) { return kBase + kStride * static_cast<uint32_t>(i); }
}  // namespace vqs

/// External IP addresses: 0x2D660, 63 sections of 42 bytes (4186 in all).
namespace extip {
constexpr uint32_t kBase = 0x2D660;
constexpr uint32_t kStride = 42;
constexpr int kCount = 63;
constexpr uint32_t kTotal = 4186;
}  // namespace extip

/// Web permission roles: 0x30000, 21 roles of 361 bytes.
namespace web {
constexpr uint32_t kBase = 0x30000;
constexpr uint32_t kMinImage = 196970;
constexpr uint32_t kStride = 361;
constexpr int kCount = 21;
constexpr uint32_t kTotal = 7581;
constexpr uint32_t kDefined = 0;    ///< 8
constexpr uint32_t kName = 1;       ///< text 20
constexpr uint32_t kComment = 21;   ///< text 40
constexpr uint32_t kPages = 61;     ///< 100 signed bytes
constexpr uint32_t kLibraries = 161;///< 200 signed bytes
inline uint32_t Role(int i) { return kBase + kStride * static_cast<uint32_t>(i); }
}  // namespace web

/// IPv6 settings: 0x31E00, 17 frames (0..16) of 252 bytes, three ports of 84
/// bytes each: settings byte (bit 7 IPv4 DHCP, 6 IPv4 fixed, 5 IPv6 DHCP,
/// 4 IPv6 fixed, 3 IPv6 auto, 0 IPv4 migrated), three addresses of 21 bytes
/// from 1 (prefix length, 16 address bytes, 32-bit compression), the gateway
/// at 64 (16 bytes) and its compression at 80.
namespace ipv6 {
constexpr uint32_t kBase = 0x31E00;
constexpr uint32_t kMinImage = 208573;
constexpr uint32_t kFrameStride = 252;
constexpr int kFrames = 17;
constexpr uint32_t kTotal = 4284;
constexpr uint32_t kPortStride = 84;
constexpr int kPorts = 3;
constexpr uint32_t kSettings = 0;
constexpr uint32_t kAddresses = 1;
constexpr uint32_t kAddressStride = 21;
constexpr uint32_t kPrefix = 0;
constexpr uint32_t kAddress = 1;
constexpr uint32_t kCompression = 17;
constexpr uint32_t kGateway = 64;
constexpr uint32_t kGatewayCompression = 80;
inline uint32_t Port(int f, int p) {
  return kBase + kFrameStride * static_cast<uint32_t>(f) + kPortStride * static_cast<uint32_t>(p);
}
}  // namespace ipv6

/// Tier access: 0x32F00, 3 zones of six 32-bit values.
namespace tier {
constexpr uint32_t kBase = 0x32F00;
constexpr uint32_t kMinImage = 208665;
constexpr uint32_t kStride = 24;
constexpr int kZones = 3;
constexpr int kValues = 6;
}  // namespace tier

// ------------------------------------------------- statistics and logs

/// Deep cell statistics: 0x33200, 17 frames (0..16) of 1125 bytes: columns
/// 1, 3, 5, 7, 9 in the first 900 bytes (column by column, 45 rows, 4 bytes
/// per cell c0..c3), columns 2, 4, 6, 8, 10 in the last 225 bytes (45 rows,
/// one byte each). Bit 4 of c3 (or of the byte) marks an offline cell; put =
/// ((c3 bits 3-2) * 256 + c0) * 128, put retries = c1 * 4, pick retries =
/// ((c3 bits 1-0) * 256 + c2) * 4.
namespace deepcell {
constexpr uint32_t kBase = 0x33200;
constexpr uint32_t kFrameStride = 1125;
constexpr int kFrames = 17;
constexpr int kRows = 45;
constexpr uint32_t kEvenColumns = 900;
inline uint32_t OddCell(int f, int c, int r) {  // c = 1, 3, 5, 7, 9; r from 1
  return kBase + kFrameStride * static_cast<uint32_t>(f) +
         static_cast<uint32_t>(((c - 1) / 2) * kRows * 4 + (r - 1) * 4);
}
inline uint32_t EvenCell(int f, int c, int r) {  // c = 2, 4, 6, 8, 10
  return kBase + kFrameStride * static_cast<uint32_t>(f) + kEvenColumns +
         static_cast<uint32_t>((c / 2 - 1) * kRows + (r - 1));
}

/// Deep cell validity: 0x4E400, 17 frames of 450 bytes, one byte per cell
/// (column c, row r at (c - 1) * 45 + r - 1); non-zero = valid.
constexpr uint32_t kValidBase = 0x4E400;
constexpr uint32_t kValidStride = 450;
inline uint32_t Valid(int f, int c, int r) {
  return kValidBase + kValidStride * static_cast<uint32_t>(f) +
         static_cast<uint32_t>((c - 1) * kRows + (r - 1));
}
}  // namespace deepcell

/// The library SCSI log: 0x37D00 next-entry index (16), 0x37D02 wrap flag
/// (16), 667 records of 30 bytes from 0x37D04.
namespace scsilog {
constexpr uint32_t kBase = 0x37D00;
constexpr uint32_t kMinImage = 248627;
constexpr uint32_t kNext = 0;
constexpr uint32_t kWrap = 2;
constexpr uint32_t kRecords = 4;
constexpr uint32_t kStride = 30;
constexpr int kCount = 667;
}  // namespace scsilog

/// The audit log: 0x3CB80 next-entry index (16), 0x3CB82 wrap flag (16),
/// records from 0x3CB84. From code level "955y" on the records are 20 bytes
/// (kNew...), before it 36 bytes (kOld...). Times are bit-packed as in the
/// SCSI log: year 6 bits, month 4, day 5, hour 5, minute 6, second 6, from
/// the most significant bit.
namespace audit {
constexpr uint32_t kBase = 0x3CB80;
constexpr uint32_t kNext = 0;
constexpr uint32_t kWrap = 2;
constexpr uint32_t kRecords = 4;
constexpr uint32_t kMinImageNew = 248729;  ///< longer than 248728
constexpr uint32_t kMinImageOld = 248745;  ///< longer than 248744
constexpr uint32_t kNewStride = 20;
constexpr int kNewCount = 1000;
constexpr uint32_t kNewTime = 0;       ///< 32
constexpr uint32_t kNewOldValue = 4;   ///< 16
constexpr uint32_t kNewNewValue = 6;   ///< 16
constexpr uint32_t kNewComponent = 8;  ///< 8
constexpr uint32_t kNewLocation = 9;   ///< 8
constexpr uint32_t kNewMessageType = 10; ///< 8
constexpr uint32_t kNewTrapId = 11;    ///< 16
constexpr uint32_t kNewResult = 13;    ///< 8
constexpr uint32_t kNewUserIndex = 14; ///< 8
constexpr uint32_t kNewParameters = 15;///< 8
constexpr uint32_t kNewValue = 16;     ///< 32
constexpr uint32_t kOldStride = 36;
constexpr int kOldCount = 600;
constexpr uint32_t kOldTime = 0;       ///< 32
constexpr uint32_t kOldComponent = 4;  ///< 8
constexpr uint32_t kOldLocation = 5;   ///< 8
constexpr uint32_t kOldMessageType = 6;///< 8
constexpr uint32_t kOldInterface = 7;  ///< 8
constexpr uint32_t kOldValue = 8;      ///< 32
// 12..35 reserved
}  // namespace audit

/// Cartridge usage: 6-byte entries: media condition time in seconds (16),
/// last access time (32). Up to 8000 entries at 0x42800 (48000 bytes, 8
/// sections of 1000); images that hold 21177 entries keep them at 0x98000.
namespace cartusage {
constexpr uint32_t kBase = 0x42800;
constexpr uint32_t kLargeBase = 0x98000;
constexpr uint32_t kStride = 6;
constexpr uint32_t kMinImage = 492275;
constexpr uint32_t kMediaTime = 0;
constexpr uint32_t kLastAccess = 2;
inline uint32_t Entry(uint32_t count, uint32_t i) {
  return (count > 8000 ? kLargeBase : kBase) + kStride * i;
}
}  // namespace cartusage

/// Node card VPD per frame: 0x54000 + 32 (k - 1): firmware version (text 8),
/// serial number (text 12), part number (text 12).
namespace vpd {
constexpr uint32_t kBase = 0x54000;
constexpr uint32_t kMinImage = 492275;
constexpr uint32_t kStride = 32;
constexpr uint32_t kFirmware = 0;
constexpr uint32_t kSerial = 8;
constexpr uint32_t kPartNumber = 20;
inline uint32_t Frame(int k) { return kBase + kStride * static_cast<uint32_t>(k - 1); }
}  // namespace vpd

/// The security table: 13-byte entries from 0x545ED: byte 0 logical library
/// (bits 5-0), import (bit 6), export (bit 7); 1 volume serial (8 characters);
/// 9 virtual element address (16); 11 physical element address (16). An
/// entry of thirteen zero bytes is empty. Entries 0 to 4 are the gripper
/// contents (gripper 0, accessor A grippers 1 and 2, accessor B grippers 1
/// and 2). 8000 entries, or 21177 on images long enough (see EntryCount).
namespace sectable {
constexpr uint32_t kBase = 0x545ED;
constexpr uint32_t kStride = 13;
constexpr uint32_t kMinImage = 449582;
constexpr uint32_t kLogLib = 0;
constexpr uint32_t kVolser = 1;
constexpr uint32_t kVirtual = 9;
constexpr uint32_t kPhysical = 11;
constexpr uint8_t kLogLibMask = 0x3F;
constexpr uint8_t kImport = 0x40;
constexpr uint8_t kExport = 0x80;
constexpr uint32_t kGripperEntries = 5;
inline uint32_t Entry(uint32_t i) { return kBase + kStride * i; }
}  // namespace sectable

/// Gripper contents (the first five security-table entries).
namespace gripper {
constexpr uint32_t kBase = sectable::kBase;
constexpr uint32_t kStride = 13;
constexpr int kCount = 5;
constexpr uint32_t kTotal = 65;
}  // namespace gripper

/// Entry count of the cartridge-usage and security tables: 8000, or 21177
/// when the code level begins with a character above '9' or with '9'
/// followed by '5' or above; a count above 8000 falls back to 8000 unless
/// count * 13 + 420292 is less than the image length.
inline uint32_t EntryCount(const char* codeLevel, uint32_t imageLength) {
  uint32_t n = 8000;
  if (codeLevel != nullptr) {
    const unsigned char c0 = static_cast<unsigned char>(codeLevel[0]);
    const unsigned char c1 = c0 != 0 ? static_cast<unsigned char>(codeLevel[1]) : 0;
    if (c0 > '9' || (c0 == '9' && c1 >= '5')) n = 21177;
  }
  if (n > 8000 && !(static_cast<uint64_t>(n) * 13 + 420292 < imageLength)) n = 8000;
  return n;
}

// --------------------------------------------- LDAP, complex library, SRC

/// LDAP settings: 0xD0FB0. The password is a secret: the tool never prints it.
namespace ldap {
constexpr uint32_t kBase = 0xD0FB0;
constexpr uint32_t kMinImage = 856530;
constexpr uint32_t kEnable = 0;      ///< 8, flag
constexpr uint32_t kUrl1 = 1;        ///< text 200
constexpr uint32_t kMode1 = 201;     ///< 8
constexpr uint32_t kUrl2 = 202;      ///< text 200
constexpr uint32_t kMode2 = 402;     ///< 8
constexpr uint32_t kUser = 403;      ///< text 63
constexpr uint32_t kPassword = 466;  ///< text 63
constexpr uint32_t kUrlSize = 200;
constexpr uint32_t kUserSize = 63;
constexpr uint32_t kPasswordSize = 63;
constexpr uint32_t kSize = 529;
}  // namespace ldap

/// Complex library tables: 31 libraries (index 0..30) each.
namespace complex {
constexpr int kLibraries = 31;
constexpr uint32_t kInfoBase = 0xD1400;   ///< name, text 48
constexpr uint32_t kInfoStride = 48;
constexpr uint32_t kInfoMinImage = 858577;
constexpr uint32_t kEnetBase = 0xD1A00;   ///< IP address (4 bytes), 252 reserved
constexpr uint32_t kEnetStride = 256;
constexpr uint32_t kEnetMinImage = 866561;
constexpr uint32_t kFrameMapBase = 0xD3A00;  ///< 64 bytes
constexpr uint32_t kFrameMapMinImage = 868801;
constexpr uint32_t kLockMapBase = 0xD4200;   ///< 64 bytes
constexpr uint32_t kLockMapMinImage = 870849;
constexpr uint32_t kStationMapBase = 0xD4A00; ///< 64 bytes
constexpr uint32_t kStationMapMinImage = 872897;
constexpr uint32_t kMapStride = 64;
}  // namespace complex

/// Shuttle (SRC) structures.
namespace src {
constexpr uint32_t kSmcBase = 0xD5400;  ///< per frame 0..16: offline flag
constexpr uint32_t kSmcMinImage = 873490;
constexpr int kFrames = 17;
constexpr uint32_t kVpdBase = 0xD5500;  ///< 34 stations of 50 bytes
constexpr uint32_t kVpdMinImage = 875429;
constexpr uint32_t kVpdStride = 50;
constexpr int kVpdStations = 34;
constexpr uint32_t kVpdPrelude = 0;     ///< 4 bytes
constexpr uint32_t kVpdCardId = 4;      ///< 16
constexpr uint32_t kVpdPartNumber = 6;  ///< text 12
constexpr uint32_t kVpdSerial = 18;     ///< text 12
constexpr uint32_t kVpdCsp = 30;        ///< text 20
/// Connection data: 17 frames of 100 bytes: station count (8 signed), 17
/// stations of 5 bytes from 1 (station number, 32-bit absolute position),
/// 86 station number within the connection, 87 connection serial number
/// (32, least significant byte first), 91 library serial number (32, least
/// significant first), 95 library frame number, 96 discovery time (32, least
/// significant first).
constexpr uint32_t kConnBase = 0xD5C00;
constexpr uint32_t kConnMinImage = 875621;
constexpr uint32_t kConnStride = 100;
constexpr uint32_t kConnTotal = 1700;
constexpr uint32_t kConnStations = 0;
constexpr uint32_t kConnStation = 1;
constexpr uint32_t kConnStationStride = 5;
constexpr int kConnStationCount = 17;
constexpr uint32_t kConnWithin = 86;
constexpr uint32_t kConnSerial = 87;
constexpr uint32_t kConnLibSerial = 91;
constexpr uint32_t kConnFrameNo = 95;
constexpr uint32_t kConnDiscovery = 96;
constexpr uint32_t kAssignBase = 0xD63E0;  ///< per frame 0..16: logical library
constexpr uint32_t kAssignMinImage = 877554;
}  // namespace src

/// Device identifier table: 0xD6400, 17 frames (0..16) of 17 connection
/// entries of 128 bytes: code set (low 4 bits of byte 0), identifier type
/// (low 4 bits of byte 1), identifier length (3), vendor (text 8 at 4), device
/// type and model (text 16 at 12), serial number (text 12 at 28), first
/// storage element (text 4 at 40), frame number (text 3 at 44).
namespace devid {
constexpr uint32_t kBase = 0xD6400;
constexpr uint32_t kMinImage = 914561;
constexpr uint32_t kFrameStride = 2176;
constexpr uint32_t kEntryStride = 128;
constexpr int kFrames = 17;
constexpr int kEntries = 17;
constexpr uint32_t kTotal = 36992;
constexpr uint32_t kCodeSet = 0;
constexpr uint32_t kIdType = 1;
constexpr uint32_t kIdLength = 3;
constexpr uint32_t kVendor = 4;
constexpr uint32_t kModel = 12;
constexpr uint32_t kSerial = 28;
constexpr uint32_t kFirstStE = 40;
constexpr uint32_t kFrameNumber = 44;
inline uint32_t Entry(int f, int c) {
  return kBase + kFrameStride * static_cast<uint32_t>(f) + kEntryStride * static_cast<uint32_t>(c);
}
}  // namespace devid

/// Web user accounts: 0xDF480, 15 accounts of 201 bytes. The password is a
/// secret: the tool never prints it.
namespace users {
constexpr uint32_t kBase = 0xDF480;
constexpr uint32_t kMinImage = 917576;
constexpr uint32_t kStride = 201;
constexpr int kCount = 15;
constexpr uint32_t kEnabled = 0;        ///< 8, flag
constexpr uint32_t kRole = 1;           ///< 8
constexpr uint32_t kUserId = 2;         ///< text 32
constexpr uint32_t kUserIdLength = 34;  ///< 8
constexpr uint32_t kComment = 35;       ///< text 100
constexpr uint32_t kCommentLength = 135;///< 8
constexpr uint32_t kPassword = 136;     ///< text 64
constexpr uint32_t kPasswordLength = 200; ///< 8
constexpr uint32_t kUserIdSize = 32;
constexpr uint32_t kCommentSize = 100;
constexpr uint32_t kPasswordSize = 64;
inline uint32_t Account(int i) { return kBase + kStride * static_cast<uint32_t>(i); }
}  // namespace users

static_assert(users::kBase + users::kStride * users::kCount == kFullImageSize - 1);
static_assert(devid::kBase + devid::kTotal == devid::kMinImage - 1);
static_assert(tcpip::kBase + tcpip::kEnd == tcpip::kMinImage);
static_assert(scsilog::kBase + scsilog::kRecords + scsilog::kStride * scsilog::kCount <=
              audit::kBase);
static_assert(sectable::kBase + sectable::kStride * 8000 == sectable::kMinImage - 1);

}  // namespace q470::nvram

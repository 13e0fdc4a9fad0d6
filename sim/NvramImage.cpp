// The library's NVRAM image, filled from the shared layout (formats/
// NvramLayout.h) so that it agrees with the configuration: frames, columns
// and elements, drives, I/O stations, calibration, logical library, node
// cards, the world-wide node name, gripper types, the security table.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/NvramLayout.h"
#include "sim/Logs.h"
#include "sim/Model.h"

namespace q470sim {

namespace nv = q470::nvram;

namespace {

/// Writes that silently skip what lies beyond a short image (older levels
/// have images that end before some areas).
class Image {
 public:
  // Starts the buffer zero-filled at the given size, so every field the builder never writes reads
  // as 0 and areas it skips stay blank.
  explicit Image(size_t size) : b_(size, 0) {}
  void U8(uint32_t off, uint8_t v) {
    // A single byte is stored only when its offset lies inside the buffer; an offset at or past
    // the end is dropped without error.
    if (off < b_.size()) b_[off] = v;
  }
  void U16(uint32_t off, uint16_t v) {
    // Stores through PutBe16 only when both bytes fit, so a field that would straddle the end of a
    // short image is skipped whole rather than written in part.
    if (off + 2 <= b_.size()) PutBe16(&b_[off], v);
  }
  void U32(uint32_t off, uint32_t v) {
    // Same rule as U16 for four bytes: the value is written whole or not at all.
    if (off + 4 <= b_.size()) PutBe32(&b_[off], v);
  }
  void Text(uint32_t off, size_t n, const std::string& s, uint8_t pad = 0) {
    // The whole n-byte window must fit before PutText fills it with s and the pad byte; otherwise
    // the field stays zero.
    if (off + n <= b_.size()) PutText(&b_[off], n, s, pad);
  }
  void Raw(uint32_t off, const Bytes& data) {
    // Raw blocks follow the same all-or-nothing rule: a block such as the SCSI log ring is dropped
    // entirely if even its last byte would fall outside the image.
    if (off + data.size() <= b_.size()) std::copy(data.begin(), data.end(), b_.begin() + off);
  }
  size_t size() const { return b_.size(); }
  // Moves the buffer out, so it must be the last call on the Image; writes after it no longer
  // reach the returned bytes.
  Bytes Take() { return std::move(b_); }

 private:
  Bytes b_;
};

// Tracks the lowest and highest element address seen for one kind of element. The start values
// 0xFFFF and 0 let the first Add set both ends, and Empty relies on last still being 0 to mean
// that nothing was added.
struct Ranges {
  uint16_t first = 0xFFFF, last = 0;
  void Add(uint16_t ea) {
    first = std::min(first, ea);
    last = std::max(last, ea);
  }
  bool Empty() const { return last == 0; }
};

}  // namespace

// Builds the image in one pass over the configuration and the library's element map. It writes
// each area at offsets from the shared layout, and every write goes through Image, so areas beyond
// a short image are dropped. Random fields all come from one generator seeded by cfg.seed, drawn
// in program order, so inserting or reordering a draw shifts every value drawn after it. The
// running X position x is set in the frame loop and reused afterwards for the limits, so that loop
// must run before the calibration block 0 and CID writes.
Bytes BuildNvramImage(const Library& lib) {
  const LibraryConfig& cfg = lib.config();
  const auto& elements = lib.Elements();
  const auto& column_first = lib.ColumnFirst();
  // The image is never smaller than kMinImageSize, even when the configured nvram_size is smaller
  // or zero.
  Image img(std::max<uint32_t>(cfg.nvram_size, nv::kMinImageSize));
  // Frames beyond kMaxFrames are ignored everywhere below, because every frame loop runs only up
  // to this count.
  const int frames = static_cast<int>(std::min<size_t>(cfg.frames.size(), nv::kMaxFrames));
  Rng rng(cfg.seed * 0x2545F4914F6CDD1Dull + 3);

  // These element address ranges feed both logical library records and the I/O station areas. A
  // kind with no elements keeps first at 0xFFFF and last at 0.
  Ranges storage, iees, drives;
  for (const auto& [ea, e] : elements) {
    if (e.kind == Element::kStorage) storage.Add(ea);
    if (e.kind == Element::kIo) iees.Add(ea);
    if (e.kind == Element::kDrive) drives.Add(ea);
  }
  // The counts include every element of each kind, empty or full, and feed the licensed capacity
  // and the CID totals.
  unsigned drive_count = 0, iee_count = 0, storage_count = 0;
  for (const auto& [ea, e] : elements) {
    storage_count += e.kind == Element::kStorage;
    iee_count += e.kind == Element::kIo;
    drive_count += e.kind == Element::kDrive;
  }

  // Validation and test fields.
  img.U32(nv::val::kCalibration, 1);
  img.U32(nv::val::kCacheVersion, 3);

  // Configuration values.
  namespace c = nv::cfg;
  // Negative offsets are stored in two's complement: -12 becomes 0xFFFFFFF4, and -4 becomes
  // 0xFFFFFFFC.
  img.U32(c::kScannerOffsetX, static_cast<uint32_t>(-12));
  img.U32(c::kScannerOffsetY, 7);
  img.U32(c::kGripperOffsetX, 3);
  img.U32(c::kGripperOffsetY, static_cast<uint32_t>(-4));
  img.U16(c::kVersion, 0x0102);
  img.U8(c::kConfiguredStatus, 1);
  img.U8(c::kAutoClean, 1);
  img.U8(c::kPickerSensors, 0x03);
  img.U8(c::kChangerType, 0x08);
  // The model text is the machine type followed by the first frame's model. With no frames, only
  // the machine type is written.
  img.Text(c::kModel, c::kModelSize, cfg.machine_type + (frames ? cfg.frames[0].model : std::string()));
  img.Text(c::kCodeLevel, c::kCodeLevelSize, cfg.firmware_level);
  img.U16(c::kManufacturingCode, 0x0013);
  img.Text(c::kSerialNumber, c::kSerialNumberSize, cfg.serial);
  img.U16(c::kCleanerMask, 0x0001);
  img.U32(c::kHandToEyeX, static_cast<uint32_t>(cfg.hand_to_eye_x));
  img.U32(c::kHandToEyeY, static_cast<uint32_t>(cfg.hand_to_eye_y));
  img.U32(c::kTachDistanceX, 1000 + rng.Below(50));
  img.U32(c::kTachDistanceY, 1000 + rng.Below(50));
  img.U8(c::kGripperStatus, 0);
  img.U8(c::kKeyboardBeep, 1);
  img.U8(c::kKeyboardLanguage, 0);
  img.U8(c::kConfigMethod, 1);
  // Writes the 64-bit node name most significant byte first: i = 0 shifts by 56 to take the top
  // byte, and i = 7 shifts by 0 to take the lowest.
  for (int i = 0; i < 8; ++i) img.U8(c::kWorldWideNodeName + i, static_cast<uint8_t>(cfg.wwnn >> (56 - 8 * i)));
  // Failover is flagged only when more than one accessor is configured.
  img.U8(c::kFailover, cfg.accessors > 1);
  img.U8(c::kInsertNotification, 1);
  img.Text(c::kLongSerialNumber, c::kLongSerialNumberSize, "QS" + cfg.serial);
  img.U8(c::kDiscoveryState, 2);
  // Licensed capacity equals the number of storage elements, whether or not they hold a cartridge.
  img.U32(c::kLicensedCapacity, storage_count);

  // Import/export elements.
  uint32_t ie = 0;
  // I/O elements fill records 0, 1, 2 and so on in the order the element map yields them. Record
  // numbers do not follow element addresses, and any I/O element past kMaxRecords gets no record.
  for (const auto& [ea, e] : elements) {
    if (e.kind != Element::kIo || ie >= nv::iee::kMaxRecords) continue;
    const uint32_t r = nv::iee::Record(ie++);
    img.Text(r + nv::iee::kVolser, 8, e.volser, ' ');
    img.U8(r + nv::iee::kLogicalLibrary, 1);
    uint8_t flags = nv::iee::kFlagImpExp | nv::iee::kFlagAccess | nv::iee::kFlagExportEnabled | nv::iee::kFlagImportEnabled;
    // Full is set only for an element that holds a volser. Empty I/O slots keep the four enable
    // and access flags.
    if (!e.volser.empty()) flags |= nv::iee::kFlagFull;
    img.U8(r + nv::iee::kFlags, flags);
    img.U16(r + nv::iee::kElement, ea);
  }

  // Logical library 0 (the whole library) and 1, the only one.
  for (uint32_t l : {0u, 1u}) {
    // The static record and the dynamic copy of each logical library get identical ranges. With no
    // storage elements, the storage range is written as 0xFFFF to 0.
    for (uint32_t base : {nv::ll::Record(l), nv::ll::Dynamic(l)}) {
      img.U16(base + nv::ll::kStartStorage, storage.first);
      img.U16(base + nv::ll::kEndStorage, storage.last);
      // The IEE and drive ranges are written only when such elements exist; otherwise those fields
      // stay zero.
      if (!iees.Empty()) {
        img.U16(base + nv::ll::kStartIee, iees.first);
        img.U16(base + nv::ll::kEndIee, iees.last);
      }
      if (!drives.Empty()) {
        img.U16(base + nv::ll::kStartDrive, drives.first);
        img.U16(base + nv::ll::kEndDrive, drives.last);
      }
      // Transport elements are numbered 1 through the accessor count.
      img.U16(base + nv::ll::kStartTransport, 0x0001);
      img.U16(base + nv::ll::kEndTransport, static_cast<uint16_t>(cfg.accessors));
    }
    // Logical library 0 is named LIBRARY and library 1 is named LOGLIB1. Both are marked LTO.
    img.Text(nv::ll::Dynamic(l) + nv::ll::kDynName, nv::ll::kDynNameSize, l ? "LOGLIB1" : "LIBRARY");
    img.U8(nv::ll::Dynamic(l) + nv::ll::kDynMediaType, nv::kMediaLto);
    img.U16(nv::ll::DpToSp(l) + nv::ll::kDpStart, storage.first);
    img.U16(nv::ll::DpToSp(l) + nv::ll::kDpEnd, storage.last);
  }

  // Frames: storage array, extended columns, drives, calibration.
  namespace fsa = nv::fsa;
  namespace fda = nv::fda;
  namespace cal = nv::cal;
  // x is the running X position of the current frame. It starts at 40000 and grows by 12700 per
  // frame, so with three frames it ends at 78100. That final value is the library X limit and the
  // accessor maximum written later.
  int32_t x = 40000;
  for (int k = 1; k <= frames; ++k) {
    const FrameConfig& f = cfg.frames[k - 1];
    img.U8(fsa::Frame(k) + fsa::kInstalled, 1);
    img.U8(fsa::Frame(k) + fsa::kFrameType, f.media == kMediaVex ? nv::kMediaVex : nv::kMediaLto);
    img.U8(fsa::Frame(k) + fsa::kPowerSupply1, 1);
    img.U8(fsa::Frame(k) + fsa::kPowerSupply2, 1);
    const auto& firsts = column_first[k - 1];
    // Only columns that the library reports, and at most kColumnsPerFrame of them, are written.
    // Column numbers in the layout start at 1.
    for (size_t ci = 0; ci < firsts.size() && ci < static_cast<size_t>(nv::kColumnsPerFrame); ++ci) {
      const int col = static_cast<int>(ci) + 1;
      const uint16_t first = firsts[ci];
      // Each column covers rows consecutive addresses, split at mid. With first 256 and 22 rows,
      // last is 277 and mid is 267, so the upper array is 256–266 and the lower array is 267–277.
      const uint16_t last = static_cast<uint16_t>(first + f.rows - 1);
      const uint16_t mid = static_cast<uint16_t>(first + f.rows / 2);
      img.U16(fsa::Column(k, col) + fsa::kColFirst, first);
      img.U16(fsa::Column(k, col) + fsa::kColLast, last);
      img.U8(fsa::Column(k, col) + fsa::kColLogicalLibrary, 1);
      img.U8(fsa::Column(k, col) + fsa::kColInstalled, 1);
      // Two arrays per column (upper and lower half), both present.
      img.U16(fsa::Segment(k, col, 0) + fsa::kSegFirst, first);
      img.U16(fsa::Segment(k, col, 0) + fsa::kSegLast, static_cast<uint16_t>(mid - 1));
      img.U8(fsa::Segment(k, col, 0) + fsa::kSegPresent, 1);
      img.U16(fsa::Segment(k, col, 1) + fsa::kSegFirst, mid);
      img.U16(fsa::Segment(k, col, 1) + fsa::kSegLast, last);
      img.U8(fsa::Segment(k, col, 1) + fsa::kSegPresent, 1);
      img.U8(fsa::Column(k, col) + fsa::kColArrayCount, 2);
      img.U16(fsa::ExtColumn(k, col) + fsa::kExtColumnData, first);
      img.U8(fsa::ExtColumn(k, col) + fsa::kExtSeeded, 1);
      img.U8(fsa::ExtColumn(k, col) + fsa::kExtPresent, 1);
    }
    // Calibration records, one per column: the top fiducials of records 1
    // and 5 lie calibration_delta apart (the high-density frame check).
    for (int r = 1; r <= static_cast<int>(firsts.size()) && r <= cal::kRecordCount; ++r) {
      const uint32_t rec = cal::Record(k, r);
      // The multiply comes before the divide by 4, so record 5 lands exactly calibration_delta
      // past record 1. With a delta of 2000, records 1 to 5 sit at x, x+500, x+1000, x+1500 and
      // x+2000.
      const int32_t colx = x + ((r - 1) * cfg.calibration_delta) / 4;
      // The bottom fiducial X is the column X moved by Below(7) - 3, so it varies around the exact
      // top value.
      img.U32(rec + cal::kBottomFidX, static_cast<uint32_t>(colx + static_cast<int32_t>(rng.Below(7)) - 3));
      img.U32(rec + cal::kTopFidX, static_cast<uint32_t>(colx));
      img.U32(rec + cal::kBottomFidY, 500 + rng.Below(10));
      img.U32(rec + cal::kTopFidY, 21500 + rng.Below(10));
      img.U32(rec + cal::kMastTiltA, rng.Below(5));
      img.U32(rec + cal::kMastTiltB, rng.Below(5));
    }
    // The drive calibration point is 9000 past the frame's start X, at a fixed Y.
    img.U32(cal::Block(k) + cal::kDriveCalX, static_cast<uint32_t>(x + 9000));
    img.U32(cal::Block(k) + cal::kDriveCalY, 12000);
    // Advances only after this frame's calibration is written, so frame k uses 40000 + 12700 × (k
    // - 1).
    x += 12700;

    // The element count is always kDrivesPerFrame, however many drives are configured, and the
    // first drive address comes from Library::DriveElement for position 1.
    img.U8(fda::Frame(k) + fda::kElementCount, nv::kDrivesPerFrame);
    img.U16(fda::Frame(k) + fda::kFirstDrive, Library::DriveElement(k, 1));
    for (const auto& d : f.drives) {
      // Drives with a position outside 1..kDrivesPerFrame get no record here or in the extended,
      // DDA, cleaning or control path areas.
      if (d.position < 1 || d.position > nv::kDrivesPerFrame) continue;
      const uint32_t r = fda::Drive(k, d.position);
      img.U16(r + fda::kDrvElement, Library::DriveElement(k, d.position));
      img.U8(r + fda::kDrvInstalled, 1);  // a ghost drive is a record whose drive is gone
      // The SCSI ID equals the drive's position in the frame.
      img.U8(r + fda::kDrvScsiId, static_cast<uint8_t>(d.position));
      img.U8(r + fda::kDrvLun, 0);
      img.U8(r + fda::kDrvLogicalLibrary, 1);
      // Bit 0 of the flags mirrors the control path setting.
      img.U8(r + fda::kDrvFlags, d.control_path ? 0x01 : 0x00);
      img.Text(r + fda::kDrvVendor, 8, "SIMDRIVE", ' ');
      img.Text(r + fda::kDrvProduct, 16, d.inquiry, ' ');
      img.Text(r + fda::kDrvSerial, 12, d.serial, ' ');
      const uint32_t x2 = fda::ExtDrive(k, d.position);
      img.U8(x2 + fda::kExtSubtype, d.type);
      img.U8(x2 + fda::kExtSubtype2, static_cast<uint8_t>(d.subtype));
      // The third port ID byte is 0x10 plus the position, so position 3 gives 0x13.
      img.U8(x2 + fda::kExtPortId + 2, static_cast<uint8_t>(0x10 + d.position));
      // Only interface 2 gets a port behaviour: topology in the high nibble and speed in the low
      // nibble. Every other interface writes 0.
      img.U8(x2 + fda::kExtPortBehaviour, d.interface == 2 ? (fda::kTopoPoint << 4 | fda::kSpeed2Gb) : 0);
      // The FRU serial takes at most the first 10 characters of the drive serial. Shorter serials
      // are padded with spaces.
      img.Text(x2 + fda::kExtSerialFru, 10, d.serial.substr(0, 10), ' ');
      // Presence is kept here, separate from the installed byte above.
      img.U8(x2 + fda::kExtConnection, d.present ? 1 : 0);
      img.U8(fda::Dda(k, d.position) + fda::kDdaControlPath, d.control_path);
      img.U8(fda::Dda(k, d.position) + fda::kDdaShareMap, 0x02);
      img.U8(fda::Dda(k, d.position) + fda::kDdaControlMap, d.control_path ? 0x02 : 0x00);
      // The cleaning count is a random value drawn from rng.Below(40).
      img.U16(fda::CleanCount(k, d.position), static_cast<uint16_t>(rng.Below(40)));
      img.U8(nv::spdrives::At(k, d.position), d.control_path);
    }
  }
  // Library-wide calibration values (block 0).
  img.U32(cal::Block(0) + cal::kScannerA, 120);
  // The second word of the scanner A pair sits 4 bytes after the first.
  img.U32(cal::Block(0) + cal::kScannerA + 4, 80);
  // Both limits use x after the frame loop, which is the X position just past the last frame.
  img.U32(cal::Block(0) + cal::kLibraryXLimit, static_cast<uint32_t>(x));
  img.U32(cal::Block(0) + cal::kXyLimitsA + 4, static_cast<uint32_t>(x));
  img.U32(cal::Block(0) + cal::kXyLimitsA + 12, 23000);

  // I/O station of frame 1 and four-door stations of later frames.
  namespace io = nv::io;
  // Frame 1 I/O elements with a row above 10 go to the lower range, and all others go to the upper
  // range.
  Ranges upper, lower;
  for (const auto& [ea, e] : elements)
    if (e.kind == Element::kIo && e.frame == 1) (e.row > 10 ? lower : upper).Add(ea);
  // Any io_station value other than "large" or "small" selects no station, and then no ranges are
  // written.
  const uint8_t type = cfg.io_station == "large" ? io::kStationLarge
                       : cfg.io_station == "small" ? io::kStationSmall
                                                   : io::kStationNone;
  img.U8(io::kBase + io::kStationType, type);
  // The upper half is written for every type that compares at or above kStationSmall. The lower
  // half is written only for the large station.
  if (type >= io::kStationSmall) {
    img.U8(io::kBase + io::kUpperMedia, cfg.io_media);
    img.U16(io::kBase + io::kUpperFirst, upper.first);
    img.U16(io::kBase + io::kUpperLast, upper.last);
  }
  if (type == io::kStationLarge) {
    img.U8(io::kBase + io::kLowerMedia, cfg.io_media);
    img.U16(io::kBase + io::kLowerFirst, lower.first);
    img.U16(io::kBase + io::kLowerLast, lower.last);
  }
  // Four-door stations are looked for only from frame 2 onward. Frame 1's I/O is the station
  // above.
  for (int k = 2; k <= frames; ++k) {
    if (!cfg.frames[k - 1].four_door) continue;
    img.U8(io::FourDoor(k) + io::kFdPresent, 1);
    // Sections 0 to 3 collect the frame's I/O elements in columns 1 to 4.
    for (int s = 0; s < 4; ++s) {
      Ranges sec;
      for (const auto& [ea, e] : elements)
        if (e.kind == Element::kIo && e.frame == k && e.column == s + 1) sec.Add(ea);
      img.U8(io::FourDoorSection(k, s) + io::kFdMedia, cfg.frames[k - 1].media);
      // An empty section is written as 0 to 0, not 0xFFFF to 0, because Ranges keeps first at
      // 0xFFFF until something is added.
      img.U16(io::FourDoorSection(k, s) + io::kFdFirst, sec.Empty() ? 0 : sec.first);
      img.U16(io::FourDoorSection(k, s) + io::kFdLast, sec.last);
    }
  }

  // The library configuration (CID).
  namespace cid = nv::cid;
  // Counts are narrowed to the CID field widths: 8 bits for frames and 16 bits for the element
  // totals.
  img.U8(cid::At(cid::kFrameCount), static_cast<uint8_t>(frames));
  img.U8(cid::At(cid::kLogicalLibraryCount), 1);
  img.U16(cid::At(cid::kStorageCount), static_cast<uint16_t>(storage_count));
  img.U16(cid::At(cid::kDriveCount), static_cast<uint16_t>(drive_count));
  img.U16(cid::At(cid::kIeeCount), static_cast<uint16_t>(iee_count));
  img.U16(cid::At(cid::kTransportCount), static_cast<uint16_t>(cfg.accessors));
  img.U32(cid::At(cid::kAccAMinX), 0);
  img.U32(cid::At(cid::kAccAMaxX), static_cast<uint32_t>(x));
  // The second accessor's maximum X is written only for a dual-accessor library.
  if (cfg.accessors > 1) img.U32(cid::At(cid::kAccBMaxX), static_cast<uint32_t>(x));
  img.U8(cid::At(cid::kGripperMediaA), cfg.gripper_type);
  img.U8(cid::At(cid::kGripperMediaB), cfg.gripper_type);
  img.U8(cid::At(cid::kCapacityLevel), 1);
  img.U8(cid::At(cid::kPartitionInstalled), 1);
  // Partition installed is always set, while enabled follows settings.kirt.
  img.U8(cid::At(cid::kPartitionEnabled), cfg.settings.kirt);
  for (int k = 1; k <= frames; ++k) img.U8(cid::At(cid::kFrameLogicalLibrary) + static_cast<uint32_t>(k - 1), 1);
  img.U8(cid::At(cid::kDualAccessor), cfg.accessors > 1);
  img.U32(cid::At(cid::kXLimit), static_cast<uint32_t>(x));
  if (!cfg.service_bays.empty()) img.U8(cid::At(cid::kServiceBayALabel), 'A');
  if (cfg.service_bays.size() > 1) img.U8(cid::At(cid::kServiceBayBLabel), 'B');
  // Every column slot up to kColumnsPerFrame is marked, whether or not the frames use that many
  // columns.
  for (int col = 1; col <= nv::kColumnsPerFrame; ++col) img.U8(cid::At(cid::kColumnData) + col - 1, 1);
  // The default logical library table is indexed by media code, so the LTO and VEX slots are each
  // set to library 1.
  img.U8(cid::At(cid::kDefaultLogLib) + nv::kMediaLto, 1);
  img.U8(cid::At(cid::kDefaultLogLib) + nv::kMediaVex, 1);
  // Licensed capacity per media uses 4-byte slots indexed by media code.
  img.U32(cid::At(cid::kLicensedCapacity) + 4 * nv::kMediaLto, storage_count);

  // Accessor sections: offsets, statistics and their backup copy.
  for (int a = 1; a <= cfg.accessors; ++a) {
    // Accessors are numbered from 1 in the layout.
    const uint32_t base = nv::acc::Accessor(a);
    img.U32(base + nv::acc::kOffsetX, static_cast<uint32_t>(cfg.hand_to_eye_x));
    img.U32(base + nv::acc::kOffsetY, static_cast<uint32_t>(cfg.hand_to_eye_y));
    img.U32(base + nv::acc::kSensors, 0x0000000F);
    for (int i = 0; i < nv::acc::kStatisticCount; ++i) {
      // Statistics cycle by index: i % 3 == 0 gives a large count of 10000 plus Below(200000), 1
      // gives Below(300), and 2 gives Below(20). One draw feeds both the live and the backup slot,
      // so the two copies match.
      const uint32_t v = i % 3 == 0 ? 10000 + rng.Below(200000) : rng.Below(i % 3 == 1 ? 300 : 20);
      img.U32(base + nv::acc::kStatistics + 4 * i, v);
      img.U32(base + nv::acc::kStatisticsBackup + 4 * i, v);
    }
    img.U32(base + nv::acc::kDistanceX, 1000000 + rng.Below(1000000));
    img.U32(base + nv::acc::kDistanceY, 500000 + rng.Below(500000));
  }

  // One cartridge assignment policy: the LTO range to logical library 1.
  img.Text(nv::volser::Range(1) + nv::volser::kFirst, 8, "A00000L5");
  img.Text(nv::volser::Range(1) + nv::volser::kLast, 8, "A99999L9");
  img.U8(nv::volser::Range(1) + nv::volser::kLogicalLibrary, 1);
  img.U8(nv::volser::Range(1) + nv::volser::kMediaType, nv::kMediaLto);

  img.U8(nv::nma::kBase, cfg.settings.nma_detection);

  // Node status: MCC frames, ACC, OPC, XYC (2 = active).
  for (int k = 1; k <= frames; ++k) img.U8(nv::nodes::kBase + nv::nodes::kMcc + k - 1, 2);
  // ACC and XYC status bytes are indexed from 0 per accessor, and 2 marks each as active.
  for (int a = 0; a < cfg.accessors; ++a) {
    img.U8(nv::nodes::kBase + nv::nodes::kAcc + a, 2);
    img.U8(nv::nodes::kBase + nv::nodes::kXyc + a, 2);
  }
  // There is a single OPC node, marked active.
  img.U8(nv::nodes::kBase + nv::nodes::kOpc, 2);
  // Eight pseudo sections get 0x100 to 0x107, one value per stride.
  for (int s = 0; s < 8; ++s) img.U32(nv::pseudo::kBase + nv::pseudo::kSections + nv::pseudo::kStride * s, 0x100 + s);

  // The card that wrote the NVRAM last: the card at the port.
  img.U8(nv::lastnode::kBase + nv::lastnode::kNode, cfg.port_node);
  // The node and address bytes both hold the port node, and the card type is its high nibble, so
  // port node 0x23 gives type 2.
  img.U8(nv::lastnode::kBase + nv::lastnode::kAddress, cfg.port_node);
  img.U8(nv::lastnode::kBase + nv::lastnode::kCardType, static_cast<uint8_t>(cfg.port_node >> 4));
  img.U8(nv::lastnode::kBase + nv::lastnode::kCardPass, 3);
  img.Text(nv::lastnode::kBase + nv::lastnode::kPartNumber, 12, "19P4149");
  // The serial is "11S0031" plus the first five serial characters. substr returns the whole serial
  // when it is shorter than five.
  img.Text(nv::lastnode::kBase + nv::lastnode::kSerial, 12, "11S0031" + cfg.serial.substr(0, 5));
  img.Text(nv::lastnode::kBase + nv::lastnode::kFirmware, 8, cfg.firmware_level);

  // TCP/IP and call-home settings as the library keeps them.
  namespace tcp = nv::tcpip;
  // Call-home flags are read bit by bit: 0x01 call home, 0x02 call in, 0x04 WTI switch and 0x10
  // service console.
  const auto& ch = cfg.call_home;
  img.Raw(tcp::kBase + tcp::kIpAddress, {192, 0, 2, 30});
  img.Raw(tcp::kBase + tcp::kSubnetMask, {255, 255, 255, 0});
  img.Raw(tcp::kBase + tcp::kGateway, {192, 0, 2, 1});
  img.U16(tcp::kBase + tcp::kMtu, 1500);
  img.U16(tcp::kBase + tcp::kTimeout, 30);
  img.U8(tcp::kBase + tcp::kCallHome, (ch.flags & 0x01) != 0);
  img.U8(tcp::kBase + tcp::kCallIn, (ch.flags & 0x02) != 0);
  img.U8(tcp::kBase + tcp::kWtiSwitch, (ch.flags & 0x04) != 0);
  img.U8(tcp::kBase + tcp::kServiceConsole, (ch.flags & 0x10) != 0);
  img.Text(tcp::kBase + tcp::kLoginId, 16, ch.user_id);
  img.Text(tcp::kBase + tcp::kPhone, 32, ch.primary_phone);
  // The first four bytes of console_host are copied as an address, so console_host must hold at
  // least four bytes.
  img.Raw(tcp::kBase + tcp::kConsoleAddress, Bytes(ch.console_host.begin(), ch.console_host.begin() + 4));
  img.Text(tcp::kBase + tcp::kCustomerName, 32, ch.customer_name);
  img.Text(tcp::kBase + tcp::kContactPhone, 20, ch.contact_phone);
  // Two ports are declared, but only the first port record gets status, speed and addresses.
  img.U8(tcp::kBase + tcp::kPortCount, 2);
  img.U8(tcp::kBase + tcp::kPorts + tcp::kPortStatus, 1);
  img.U8(tcp::kBase + tcp::kPorts + tcp::kPortSpeed, tcp::kHundredFull);
  img.Raw(tcp::kBase + tcp::kPorts + tcp::kPortIp, {192, 0, 2, 30});
  img.Raw(tcp::kBase + tcp::kPorts + tcp::kPortMask, {255, 255, 255, 0});

  // A key manager and a web role.
  img.Raw(nv::vqs::Server(0) + nv::vqs::kIp, {192, 0, 2, 40});
  // The key manager entry is server slot 0 with port 3801 and flags 0x30.
  img.U16(nv::vqs::Server(0) + nv::vqs::kPort, 3801);
  img.U8(nv::vqs::Server(0) + nv::vqs::kFlags, 0x30);
  // Web role 0 is the only role defined.
  img.U8(nv::web::Role(0) + nv::web::kDefined, 1);
  img.Text(nv::web::Role(0) + nv::web::kName, 20, "Administrator");
  img.Text(nv::web::Role(0) + nv::web::kComment, 40, "Full access");

  // Deep cell statistics of the high-density frames.
  for (int k = 1; k <= frames; ++k) {
    // Deep cell statistics go only to frames whose model starts with 'V'. The empty check comes
    // first so that model[0] is never read on an empty string.
    if (cfg.frames[k - 1].model.empty() || cfg.frames[k - 1].model[0] != 'V') continue;
    // Only odd columns 1, 3, 5, 7 and 9 get statistics, and rows are capped at the smaller of the
    // frame's rows and kRows.
    for (int col = 1; col <= 9; col += 2)
      for (int r = 1; r <= std::min(cfg.frames[k - 1].rows, nv::deepcell::kRows); ++r) {
        // Each cell holds three random statistic bytes at cell, cell + 1 and cell + 2, with a
        // separate valid flag.
        const uint32_t cell = nv::deepcell::OddCell(k, col, r);
        img.U8(cell, static_cast<uint8_t>(rng.Below(200)));
        img.U8(cell + 1, static_cast<uint8_t>(rng.Below(4)));
        img.U8(cell + 2, static_cast<uint8_t>(rng.Below(6)));
        img.U8(nv::deepcell::Valid(k, col, r), 1);
      }
  }

  // The SCSI log ring and the audit log.
  img.Raw(nv::scsilog::kBase, ScsiLogRing(lib));
  {
    // The next index is set to 40, one past the last record written below.
    const int n = 40;
    img.U16(nv::audit::kBase + nv::audit::kNext, n);
    // Records start 30 days before the clock base. Each one is 1 to about 11 hours after the
    // previous one, because of 3600 + Below(36000) seconds, so times rise strictly.
    int64_t t = lib.ClockBase() - 86400 * 30;
    for (int i = 0; i < n; ++i) {
      t += 3600 + rng.Below(36000);
      const uint32_t r = nv::audit::kBase + nv::audit::kRecords + nv::audit::kNewStride * i;
      img.U32(r + nv::audit::kNewTime, PackScsiTime(t));
      img.U16(r + nv::audit::kNewOldValue, static_cast<uint16_t>(rng.Below(2)));
      img.U16(r + nv::audit::kNewNewValue, static_cast<uint16_t>(rng.Below(2)));
      img.U8(r + nv::audit::kNewComponent, static_cast<uint8_t>(1 + rng.Below(9)));
      img.U8(r + nv::audit::kNewLocation, static_cast<uint8_t>(1 + rng.Below(frames)));
      img.U8(r + nv::audit::kNewMessageType, static_cast<uint8_t>(1 + rng.Below(3)));
      img.U8(r + nv::audit::kNewUserIndex, 0);
    }
  }

  // Security table (grippers empty, then one entry per cartridge) and
  // cartridge usage, sized by the level as the readers size them.
  const uint32_t entries = nv::EntryCount(cfg.firmware_level.c_str(), static_cast<uint32_t>(img.size()));
  // The gripper entries at the head of the table are skipped and left zeroed, so cartridges start
  // at index kGripperEntries.
  uint32_t i = nv::sectable::kGripperEntries;
  // Virtual addresses are handed out in sequence from 0x1000, one per stored cartridge.
  uint16_t virt = 0x1000;
  for (const auto& [ea, e] : elements) {
    // Only storage elements that hold a volser get an entry. I/O and drive cartridges are left
    // out.
    if (e.volser.empty() || e.kind != Element::kStorage) continue;
    // Once the table is full, the remaining cartridges are not recorded.
    if (i >= entries) break;
    const uint32_t s = nv::sectable::Entry(i);
    img.U8(s + nv::sectable::kLogLib, 1);
    img.Text(s + nv::sectable::kVolser, 8, e.volser, ' ');
    img.U16(s + nv::sectable::kVirtual, virt++);
    img.U16(s + nv::sectable::kPhysical, ea);
    // Usage entries are numbered from 0 per cartridge, and their base depends on entries, so both
    // areas stay aligned entry for entry.
    const uint32_t u = nv::cartusage::Entry(entries, i - nv::sectable::kGripperEntries);
    img.U16(u + nv::cartusage::kMediaTime, static_cast<uint16_t>(rng.Below(60000)));
    // The last access is a random time up to 60 days before the clock base.
    img.U32(u + nv::cartusage::kLastAccess, static_cast<uint32_t>(lib.ClockBase() - rng.Below(86400 * 60)));
    ++i;
  }

  // Frame card VPD, device identifiers of the drives.
  for (int k = 1; k <= frames; ++k) {
    // Each frame card gets the library firmware level and "11S" followed by the frame serial.
    img.Text(nv::vpd::Frame(k) + nv::vpd::kFirmware, 8, cfg.firmware_level);
    img.Text(nv::vpd::Frame(k) + nv::vpd::kSerial, 12, "11S" + cfg.frames[k - 1].serial);
    img.Text(nv::vpd::Frame(k) + nv::vpd::kPartNumber, 12, "19P4141");
    // conn counts only present drives, up to kEntries, so identifier slots are packed and do not
    // follow drive positions.
    int conn = 0;
    for (const auto& d : cfg.frames[k - 1].drives) {
      if (!d.present || conn >= nv::devid::kEntries) continue;
      const uint32_t e = nv::devid::Entry(k, conn++);
      img.U8(e + nv::devid::kCodeSet, 2);
      img.U8(e + nv::devid::kIdType, 1);
      img.U8(e + nv::devid::kIdLength, 36);
      img.Text(e + nv::devid::kVendor, 8, "SIMDRIVE", ' ');
      img.Text(e + nv::devid::kModel, 16, d.inquiry, ' ');
      img.Text(e + nv::devid::kSerial, 12, d.serial, ' ');
      char first[8];
      // The frame's first storage address becomes four hex digits, for example 0x0100 gives
      // "0100". A frame with no columns gives "0000".
      std::snprintf(first, sizeof first, "%04X", column_first[k - 1].empty() ? 0 : column_first[k - 1][0]);
      img.Text(e + nv::devid::kFirstStE, 4, first);
      char fr[12];
      // The frame number becomes three digits, so frame 2 gives "002".
      std::snprintf(fr, sizeof fr, "%03d", k);
      img.Text(e + nv::devid::kFrameNumber, 3, fr);
    }
  }

  // Shuttle stations: one connection per car, SMC cards online.
  int station = 0;
  for (const auto& car : cfg.shuttle_cars) {
    // Cars with node 0xFF are skipped without using a station slot, and at most kVpdStations cars
    // are written.
    if (car.node == 0xFF || station >= nv::src::kVpdStations) continue;
    const uint32_t v = nv::src::kVpdBase + nv::src::kVpdStride * static_cast<uint32_t>(station);
    img.U16(v + nv::src::kVpdCardId, car.node);
    img.Text(v + nv::src::kVpdPartNumber, 12, "19P4160");
    char serial[24];
    std::snprintf(serial, sizeof serial, "11S00SRC%d", station);
    img.Text(v + nv::src::kVpdSerial, 12, serial);
    // Node 0x60 maps to frame 16, and other nodes map to node - 0x20, so 0x23 gives 3. A frame
    // outside 0..kFrames-1 gets VPD but no connection or assignment, and it still uses a station
    // number.
    const int frame = car.node == 0x60 ? 16 : car.node - 0x20;
    if (frame >= 0 && frame < nv::src::kFrames) {
      const uint32_t cn = nv::src::kConnBase + nv::src::kConnStride * static_cast<uint32_t>(frame);
      img.U8(cn + nv::src::kConnStations, 1);
      img.U8(cn + nv::src::kConnStation, 1);
      // The station position is 1000 + 500 × frame, so frame 3 gives 2500.
      img.U32(cn + nv::src::kConnStation + 1, 1000 + 500u * static_cast<uint32_t>(frame));
      img.U8(cn + nv::src::kConnFrameNo, static_cast<uint8_t>(frame));
      img.U8(nv::src::kAssignBase + static_cast<uint32_t>(frame), 1);
    }
    ++station;
  }

  // Encryption and network structures as a configured library keeps them:
  // a drive encryption policy per installed drive (section (frame - 1) * 12
  // + position - 1: method, key path, key server, advance, scratch, density,
  // capable, user bit 7 of byte 11), one cartridge encryption policy, an
  // external IPv6 address, the frame 1 IPv6 ports and the tier access zones.
  for (int k = 1; k <= frames; ++k) {
    for (const auto& d : cfg.frames[k - 1].drives) {
      if (!d.present || d.position < 1 || d.position > nv::kDrivesPerFrame) continue;
      // Only present drives get a policy; absent drives leave their section zeroed.
      const uint32_t e = nv::drvenc::kBase +
                         nv::drvenc::kStride * static_cast<uint32_t>((k - 1) * nv::kDrivesPerFrame + d.position - 1);
      img.Raw(e, {1, 2});
      // The key server word combines frame and position as k × 16 + position, so frame 2 position
      // 3 gives 0x00010023.
      img.U32(e + 2, 0x00010000u + static_cast<uint32_t>(k * 16 + d.position));
      // These six bytes fill bytes 6 to 11 of the section, and the last byte carries 0x80 only for
      // a control path drive.
      img.Raw(e + 6, {0, 0, 0x58, 1, 0, d.control_path ? uint8_t{0x80} : uint8_t{0}});
    }
  }
  {
    // Policy 0 is the only cartridge encryption policy written.
    const uint32_t c = nv::cep::Policy(0);
    img.Text(c + nv::cep::kVolserStart, 8, "ENC000L6");
    img.Text(c + nv::cep::kVolserEnd, 8, "ENC999L6");
    img.Raw(c + nv::cep::kMediaType, {0x16, 2, 0, 1});
    img.Text(c + nv::cep::kLabel1, 64, "KEYLABEL_DEFAULT_01");
    img.Text(c + nv::cep::kLabel2, 64, "KEYLABEL_BACKUP_02");
    // 19 and 18 are the lengths of the two label texts above, so these must change with the
    // labels.
    img.Raw(c + nv::cep::kLabel1Length, {19, 18});
  }
  // The 36 bytes are written as one block, so an image too short for the last byte gets none of
  // them.
  img.Raw(nv::extip::kBase, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30,
                             0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 64, 0, 0x01, 0xBB});
  {
    // This is frame 1's first port. Only this port gets IPv6 settings and one address with prefix
    // length 64.
    const uint32_t p = nv::ipv6::Port(1, 0);
    img.U8(p + nv::ipv6::kSettings, 0x88);  // IPv4 DHCP, IPv6 automatic
    const uint32_t a = p + nv::ipv6::kAddresses;
    img.U8(a + nv::ipv6::kPrefix, 64);
    img.Raw(a + nv::ipv6::kAddress, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1A, 0x64, 0xFF, 0xFE, 0x12, 0x34, 0x56});
    img.U32(a + nv::ipv6::kCompression, 0x0000FE80);
  }
  // Each tier zone value encodes the zone and the index: 0x10000 × (z + 1) + v × 0x11, so zone 1
  // value 2 gives 0x00020022.
  for (int z = 0; z < nv::tier::kZones; ++z)
    for (int v = 0; v < nv::tier::kValues; ++v)
      img.U32(nv::tier::kBase + nv::tier::kStride * static_cast<uint32_t>(z) + 4u * static_cast<uint32_t>(v),
              0x00010000u * static_cast<uint32_t>(z + 1) + static_cast<uint32_t>(v * 0x11));

  // One web account; no password is stored in the simulated image.
  img.U8(nv::users::Account(0) + nv::users::kEnabled, 1);
  // The account uses role 0, the Administrator role defined above.
  img.U8(nv::users::Account(0) + nv::users::kRole, 0);
  img.Text(nv::users::Account(0) + nv::users::kUserId, nv::users::kUserIdSize, "admin");
  // The stored lengths 5 and 15 match the texts "admin" and "service account"; change them
  // together.
  img.U8(nv::users::Account(0) + nv::users::kUserIdLength, 5);
  img.Text(nv::users::Account(0) + nv::users::kComment, nv::users::kCommentSize, "service account");
  img.U8(nv::users::Account(0) + nv::users::kCommentLength, 15);
  // The library name fills one info stride of the complex area.
  img.Text(nv::complex::kInfoBase, nv::complex::kInfoStride, cfg.name);
  // Take moves the buffer out, so nothing can be written to the image after this line.
  return img.Take();
}

}  // namespace q470sim

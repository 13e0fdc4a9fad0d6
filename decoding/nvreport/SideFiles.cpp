/*
 * Turns the large tables of an NVRAM image into comma-separated text, one writer per side file,
 * each appending rows to a string through the Img accessors and the offsets from Fields.h.
 * SideFiles builds the writing-order table of file suffix, writer, minimum image length and
 * progress offset. SideContext carries what the writers share: the image, the code level, the
 * entry count used by the security and cartridge-usage tables, and the optional audit name tables.
 * RingOrder unrolls the two circular logs. NewAuditFormat picks both the audit log's layout and
 * its length threshold, so both follow one code level.
 */
#include "decoding/nvreport/SideFiles.h"

#include <algorithm>
#include <cstring>

#include "decoding/nvreport/Fields.h"

namespace nvreport::detail {

// Row 0 holds the library-wide values, read from cal::Block(0); the per-frame values come from
// cal::Block(k) or cal::Record(k, r), with frames numbered from 1.
void CalData(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  // Always emits 16 cells after the title, reading values signed words stride bytes apart and
  // leaving the rest empty: with values 2 and stride 4 it reads at and at + 4, then writes 14
  // empty cells.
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
  // Each quantity gets cal::kRecordCount rows, one per column/array. Each row has one cell per
  // frame, read at that frame's record plus the quantity's field offset.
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
  // X and Y sit interleaved in 8-byte pairs, so X reads field + 0, + 8, ..., + 120 and the Y row
  // starts 4 bytes later with the same stride.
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
  // Stops at the first entry that does not lie wholly inside the image, even when c.entries asks
  // for more.
  for (uint32_t i = 0; i < c.entries && img.Has(sectable::Entry(i), sectable::kStride); ++i) {
    const uint32_t r = sectable::Entry(i);
    const unsigned lib = img.U8(r + sectable::kLogLib);
    // One byte holds the logical library number under kLogLibMask and the export and import flags,
    // which are printed as 1 or 0.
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
    // An entry counts as empty only when every one of its kStride bytes is zero; it then gets a
    // fixed NULL row instead of its address and hex dump.
    for (uint32_t b = 0; b < sectable::kStride; ++b) empty = empty && img.U8(r + b) == 0;
    if (empty) {
      o += "0x00000000, 0x0000, NULL \n";
      continue;
    }
    // The address column is the image offset moved by kNodeMemoryBase.
    Appendf(o, "0x%08X,", kNodeMemoryBase + r);
    Appendf(o, "0x%04X,", img.U16(r + sectable::kPhysical));
    o += img.Hex(r, sectable::kStride) + "\n";
  }
}

/// The ring order of a log: from the next-entry index to the end, then from
/// the start, when the wrap flag is set and the index is inside the ring.
std::vector<int> RingOrder(uint32_t next, uint32_t wrap, int count) {
  // Example: next 3, wrap 1, count 5 gives 3, 4, 0, 1, 2. With wrap 0, next 0 or next at or past
  // count, the plain order 0 .. count-1 is used.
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
    // Skipped rather than ending the loop, because the ring order is not ascending, so a later
    // index may still fit.
    if (!img.Has(r, scsilog::kStride)) continue;
    o += PackedTime(img.U32(r)) + ",";
    // Each location word packs the frame in bits 11 and up, the column in bits 7-10 and the row in
    // bits 0-6. For example, 0x1285 gives frame 2, column 5, row 5.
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
    // The grid is fixed at 10 columns, with frames counted from 0 and rows from 1.
    for (int col = 1; col <= 10; ++col) {
      for (int r = 1; r <= deepcell::kRows; ++r) {
        // Odd columns have a 4-byte counter record. Even columns have a single byte that carries
        // only the offline flag, bit 0x10.
        if (col % 2 == 1) {
          const uint32_t a = deepcell::OddCell(f, col, r);
          const unsigned c0 = img.U8(a), c1 = img.U8(a + 1), c2 = img.U8(a + 2), c3 = img.U8(a + 3);
          // Put takes its high bits from bits 2-3 of c3 and is scaled by 128; PickRetry takes bits
          // 0-1 of c3 and is scaled by 4. For example, c3 0x16 with c0 1 gives offline TRUE and
          // Put (1*256+1)*128 = 32896.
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
        // Covers the same frame, column and row grid as DeepCellStats, one flag byte per cell.
        Appendf(o, "%d,%d,%d,%s\n", f, col, r, TrueFalse(img.U8(deepcell::Valid(f, col, r))));
      }
    }
  }
}

void CartUsage(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  o += "PEA,Media Condition time (Seconds), last Access Time,last Access Time(HEX)\n";
  // The cartridge-usage entry address depends on the total entry count. The PEA is taken from the
  // security-table entry with the same index, so the two tables are read in parallel by index.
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
      // Only the low 4 bits of the code set and ID type are printed; the text fields have fixed
      // widths.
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
    // The password column goes through Masked, not Text.
    o += Masked(img, r + users::kPassword, users::kPasswordSize);
    Appendf(o, ",%u\n", img.U8(r + users::kPasswordLength));
  }
}

// Linear search where the first matching value wins. A null table or no match prints the number in
// decimal.
std::string NameOf(const std::vector<AuditName>* table, unsigned value) {
  if (table != nullptr) {
    for (const AuditName& n : *table) {
      if (n.value == value) return n.name;
    }
  }
  return std::to_string(value);
}

// For example, "A450" is newer because 'A' sorts after '9', "9550" is older because '0' sorts
// before 'y', and an empty level is older.
bool NewAuditFormat(const std::string& code) {
  // Levels compare as byte strings; a missing level counts as the oldest.
  return code.size() == 4 && std::memcmp(code.data(), "955y", 4) >= 0;
}

void LibAuditLog(std::string& o, const SideContext& c) {
  const Img& img = c.img;
  const uint32_t b = audit::kBase;
  // This is the same test that picks auditMin in SideFiles, so the length threshold and the record
  // layout always belong to one code level.
  const bool fresh = NewAuditFormat(c.code);
  const uint32_t stride = fresh ? audit::kNewStride : audit::kOldStride;
  const int count = fresh ? audit::kNewCount : audit::kOldCount;
  o += fresh ? "Time,Old Value,New Value,Component,Location,MessageType,TrapID,Result,User Index,Parameters,value\n"
             : "Time,Component,Location,MessageType,Interface,value\n";
  for (const int i : RingOrder(img.U16(b + audit::kNext), img.U16(b + audit::kWrap), count)) {
    const uint32_t r = b + audit::kRecords + stride * static_cast<uint32_t>(i);
    // Records that do not lie wholly inside the image are skipped, for any stride.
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
      // Only the old layout has an interface byte to name; the new layout names just the
      // component.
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
  // Ranges with first 0 or last below first print nothing. The cap keeps at most kMaxRows rows, so
  // first 10 and last 500 print PEAs 10 .. 137 as rows 1 .. 128.
  auto range = [&](int k, int col, int t, unsigned first, unsigned last) {
    if (first == 0 || last < first) return;
    last = std::min(last, first + kMaxRows - 1);
    for (unsigned e = first; e <= last; ++e) {
      Appendf(o, "%d,%d,%d,%d,%d,%04X\n", k, col, static_cast<int>(e - first + 1), t, static_cast<int>(e), e);
    }
  };
  for (int k = 1; k <= FrameCount(img); ++k) {
    // Frames and columns whose installed byte is zero get no rows.
    if (img.U8(fsa::Frame(k) + fsa::kInstalled) == 0) continue;
    for (int col = 1; col <= kColumnsPerFrame; ++col) {
      const uint32_t r = fsa::Column(k, col);
      if (img.U8(r + fsa::kColInstalled) == 0) continue;
      bool anySegment = false;
      // The segment index is printed as the tier.
      for (int s = 0; s < fsa::kSegmentsPerColumn; ++s) {
        const uint32_t g = fsa::Segment(k, col, s);
        if (img.U8(g + fsa::kSegPresent) == 0) continue;
        anySegment = true;
        range(k, col, s, img.U16(g + fsa::kSegFirst), img.U16(g + fsa::kSegLast));
      }
      // The column's own range is used only when no segment is present, and it is printed as tier
      // 0.
      if (!anySegment) range(k, col, 0, img.U16(r + fsa::kColFirst), img.U16(r + fsa::kColLast));
    }
  }
}

// A minImage of 0 means the file is always written. The deep cell files carry their threshold as a
// literal, and only the audit log's threshold depends on the code level.
std::array<SideFile, 11> SideFiles(const std::string& code) {
  const uint32_t auditMin = NewAuditFormat(code) ? audit::kMinImageNew : audit::kMinImageOld;
  return {{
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
  }};
}

}  // namespace nvreport::detail

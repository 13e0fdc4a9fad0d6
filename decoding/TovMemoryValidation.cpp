/*
 * Describes the twelve NVRAM structures listed and turns the bytes of one section, or of all of
 * them, into ParsedLine rows, each naming the byte range it shows. SectionRange turns a section
 * number into a range within the structure. Decode writes the title lines, then, for each section
 * wholly inside the given bytes, points a Lines writer at the section start and calls the decoder
 * chosen by structure number. LoadBackup reads a backup file, checks and unpacks it, and writes
 * the unpacked image beside it as a "_UC.bin" copy.
 */
#include "decoding/TovMemoryValidation.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/TovDebTransfer.h"
#include "commands/nvram/NvramBackupFile.h"
#include "decoding/TovFormatText.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"
#include "framework/TovLogFile.h"

namespace tovmem {

namespace nv = q470::nvram;
using tovtext::Appendf;

// Each entry's number equals its position plus one, which StructureAt and the decoder table both
// rely on. Structure 9 splits its 8,000 cartridge records into 8 sections of 1,000.
const std::array<Structure, kStructureCount>& Structures() {
  // The key manager table holds 80 records of 20 bytes in its 1600 bytes.
  static const std::array<Structure, kStructureCount> table = {{
      {1, "1. Drive Encryption Policy", nv::drvenc::kCount, nv::drvenc::kStride, nv::drvenc::kBase,
       nv::drvenc::kTotal, "Drive Pos ", "Drive Encryption Settings"},
      {2, "2. Barcode Encryption Policy", nv::cep::kCount, nv::cep::kStride, nv::cep::kBase,
       nv::cep::kTotal, "CEP Position", "********CEP Data**********"},
      {3, "3. Key Manager Addresses", nv::vqs::kCount, nv::vqs::kStride, nv::vqs::kBase,
       nv::vqs::kTotal, "Key Mngr Type ", "Key Manager Encrypt"},
      {4, "4. External IP Address", nv::extip::kCount, nv::extip::kStride, nv::extip::kBase,
       nv::extip::kTotal, "IP Address ", "Extern IP Address"},
      {5, "5. Web Permission", nv::web::kCount, nv::web::kStride, nv::web::kBase, nv::web::kTotal,
       "Web Role", "******Web Permission********"},
      {6, "6. IPV6 Data Type", nv::ipv6::kFrames, nv::ipv6::kFrameStride, nv::ipv6::kBase,
       nv::ipv6::kTotal, "Frame ", "*****IPv6 Data********"},
      {7, "7. Tier Access Data", nv::tier::kZones, nv::tier::kStride, nv::tier::kBase,
       nv::tier::kStride * nv::tier::kZones, "Tiers ", "*****Tier Access Data********"},
      {8, "8. Deep Cell Stats", nv::deepcell::kFrames, nv::deepcell::kFrameStride, nv::deepcell::kBase,
       nv::deepcell::kFrameStride * nv::deepcell::kFrames, "Frame ", "*****Deep Cell Stats******"},
      {9, "9. Cartridge Usage Data", 8, 1000 * nv::cartusage::kStride, nv::cartusage::kBase,
       8000 * nv::cartusage::kStride, "Cartridges ", "****Cartridge Usage Data*****"},
      {10, "10. Clear Gripper Contents", nv::gripper::kCount, nv::gripper::kStride, nv::gripper::kBase,
       nv::gripper::kTotal, "Grippers ", "****Gripper Content Information*****"},
      {11, "11. Connection Specific Data", nv::src::kFrames, nv::src::kConnStride, nv::src::kConnBase,
       nv::src::kConnTotal, "Frame ", "****Connection Specific Data*****"},
      {12, "12. Device Id Table", nv::devid::kFrames, nv::devid::kFrameStride, nv::devid::kBase,
       nv::devid::kTotal, "Station Number", "****CMC IEE Device ID Data*****"},
  }};
  return table;
}

const Structure& StructureAt(int number) {
  // Out-of-range numbers are clamped rather than refused: 0 or below gives the first structure,
  // anything above kStructureCount the last.
  return Structures()[static_cast<size_t>(std::clamp(number, 1, kStructureCount) - 1)];
}

std::string SectionItemText(const Structure& s, int index) {
  std::string t;
  // The label is printed as it stands, so "Frame " with 3 gives "Frame  3".
  Appendf(t, "%s %d", s.sectionLabel, index);
  return t;
}

ByteRange SectionRange(const Structure& s, int section) {
  // A negative section means the whole structure. Offsets are from the structure's start, and
  // nothing here checks the section against the section count.
  if (section < 0) return {0, s.totalSize};
  return {static_cast<uint32_t>(section) * s.sectionSize, s.sectionSize};
}

std::string GroupedDecimal(int32_t value) {
  std::string digits;
  // Going through int64_t lets INT32_MIN be negated without overflow.
  tovtext::Dec(digits, value < 0 ? -static_cast<int64_t>(value) : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits left from i number a multiple of three. So
    // 1234567 becomes 1,234,567 and -1000 becomes -1,000.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

namespace {

/// Writes the lines of one structure. Offsets given to the field helpers are
/// within the current section; the section's start is added.
class Lines {
 public:
  // out is held by reference and must outlive the Lines object.
  Lines(std::span<const uint8_t> bytes, std::vector<ParsedLine>& out) : b_(bytes), out_(out) {}

  /// Starts a section at structure offset base.
  void Section(uint32_t base) { base_ = base; }
  /// A line without stored bytes.
  void Heading(std::string text) { out_.push_back({std::move(text), -1, 0}); }
  void Stars(size_t n) { Heading(std::string(n, '*')); }
  /// A line showing the bytes [at, at + n) of the section.
  void Field(std::string text, uint32_t at, uint32_t n) {
    // Offsets are stored absolute, section base plus at, so a row points into the whole bytes
    // span. Headings carry offset -1 and length 0.
    out_.push_back({std::move(text), static_cast<int64_t>(base_ + at), n});
  }

  // The readers add the section base and do no bounds check. Decode only calls a decoder for a
  // section lying wholly inside the bytes.
  uint8_t U8(uint32_t at) const { return b_[base_ + at]; }
  int S8(uint32_t at) const { return static_cast<int8_t>(U8(at)); }
  uint16_t U16(uint32_t at) const { return Be16(&b_[base_ + at]); }
  uint32_t U32(uint32_t at) const { return Be32(&b_[base_ + at]); }
  // Little-endian, unlike the other multi-byte readers. Structure 11 uses it for its serial
  // numbers and discovery time.
  uint32_t U32Le(uint32_t at) const { return Le32(&b_[base_ + at]); }
  /// Up to n characters, ending at the first zero byte.
  std::string Text(uint32_t at, uint32_t n) const {
    const char* p = reinterpret_cast<const char*>(&b_[base_ + at]);
    // strnlen stops at the first zero byte or after n bytes, so a field that fills all n bytes is
    // read without needing a terminator.
    return std::string(p, strnlen(p, n));
  }
  /// Sixteen bytes as eight groups "%02X%02X" joined by ":".
  std::string Address(uint32_t at) const {
    std::string s;
    for (uint32_t g = 0; g < 8; ++g) {
      // Groups are two bytes each: bytes 0 and 1 give the first group, bytes 14 and 15 the last.
      Appendf(s, g == 0 ? "%02X%02X" : ":%02X%02X", U8(at + 2 * g), U8(at + 2 * g + 1));
    }
    return s;
  }

 private:
  std::span<const uint8_t> b_;
  std::vector<ParsedLine>& out_;
  uint32_t base_ = 0;
};

std::string F(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string F(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // Unlike Appendf, text longer than 511 characters is cut to 511. A formatting error yields an
  // empty string.
  return n <= 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

const char* TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }
const char* YesNo(bool b) { return b ? "YES" : "NO"; }

// Title lines, shown above one section as above all of them.
void Title(const Structure& s, Lines& l) {
  // Structures 1, 3 and 4 add a 45-star rule, 2 pads its title to 44 columns, and 8 adds the CSV
  // column heading that its rows follow.
  switch (s.number) {
    case 1:
    case 3:
    case 4:
      l.Heading(s.title);
      l.Stars(45);
      break;
    case 2: l.Heading(F("%-44s", s.title)); break;
    case 8:
      l.Heading(s.title);
      l.Heading("Frame,Column,Row,Offline,Put,PutRetry,PickRetry");
      break;
    default: l.Heading(s.title); break;
  }
}

void DriveEncryption(Lines& l, int i) {
  l.Heading(F("Section %d ", i));
  l.Field(F("Drive Encryption Method: %d", l.S8(0)), 0, 1);
  l.Field(F("Drive Key Path: %d", l.S8(1)), 1, 1);
  l.Field(F("Key Server Data: %08X", l.U32(2)), 2, 4);
  l.Field(F("Drive Advance Method: %s", TrueFalse(l.U8(6) != 0)), 6, 1);
  l.Field(F("Drive Scratch Settings: %d", l.S8(7)), 7, 1);
  l.Field(F("Drive SCSI Den: %d", l.S8(8)), 8, 1);
  l.Field(F("Drive Capable: %d", l.S8(9)), 9, 1);
  // Byte 10 is not shown, and byte 11 shows only its top bit.
  l.Field(F("User Settings: %d", l.U8(11) >> 7), 11, 1);
  l.Stars(45);
}

/// "<name> %d (<kind>)" for the known values of a signed byte, else "<name> %d ".
std::string Named(const char* name, int v, std::initializer_list<const char*> kinds) {
  // Named("Label Type:", 2, {"BEP", "DEFAULT_BEP", "KLM"}) gives "Label Type: 2 (KLM)". A value of
  // 3 or -1 gives the bare number with a trailing blank.
  if (v >= 0 && static_cast<size_t>(v) < kinds.size()) return F("%s %d (%s)", name, v, kinds.begin()[v]);
  return F("%s %d ", name, v);
}

void BarcodeEncryption(Lines& l, int i) {
  namespace c = nv::cep;
  l.Heading(F("Section CEP %d", i));
  l.Field(Named("Label Type:", l.S8(c::kLabelType), {"BEP", "DEFAULT_BEP", "KLM"}), c::kLabelType, 1);
  l.Field(F("Media Type: %02X", l.U8(c::kMediaType)), c::kMediaType, 1);
  l.Field("Volume Serial Number Start: " + l.Text(c::kVolserStart, 8), c::kVolserStart, 8);
  l.Field("Volume Serial Number End: " + l.Text(c::kVolserEnd, 8), c::kVolserEnd, 8);
  const std::initializer_list<const char*> models = {"Wrapped_Default", "Wrapped_Clear", "Wrapped_Hash",
                                                      "Direct-Default_Set", "Direct-Specific"};
  // A key label shows as many characters as its length byte says, never
  // more than its 64-byte field holds.
  auto label = [&](int n, uint32_t at) { return l.Text(at, static_cast<uint32_t>(std::clamp(n, 0, 64))); };
  l.Field(Named("Key Label Model 1:", l.S8(c::kModel1), models), c::kModel1, 1);
  l.Field(" Key Label 1 : " + label(l.S8(c::kLabel1Length), c::kLabel1), c::kLabel1, 64);
  l.Field(Named("Key Label Model 2:", l.S8(c::kModel2), models), c::kModel2, 1);
  l.Field(" Key Label 2 : " + label(l.U8(c::kLabel2Length), c::kLabel2), c::kLabel2, 64);
  l.Stars(45);
}

void KeyManager(Lines& l, int i) {
  namespace v = nv::vqs;
  l.Heading(F("Section %d ", i));
  l.Field(F("IP: %d.%d.%d.%d", l.U8(v::kIp), l.U8(v::kIp + 1), l.U8(v::kIp + 2), l.U8(v::kIp + 3)), v::kIp, 4);
  l.Field(F("Port : %d", l.U16(v::kPort)), v::kPort, 2);
  // Both lines read the one flags byte: bit 0x10 for last used, 0x20 for primary.
  l.Field(F("Last Used: %s", YesNo(l.U8(v::kFlags) & 0x10)), v::kFlags, 1);
  l.Field(F("Primary: %s", YesNo(l.U8(v::kFlags) & 0x20)), v::kFlags, 1);
  l.Field(F("Action: %d", l.S8(v::kAction)), v::kAction, 1);
  // The index byte in hexadecimal is its two digits, also when it is negative.
  l.Field(F("Index: %d(0x%02X)", l.S8(v::kIndex), l.U8(v::kIndex)), v::kIndex, 1);
  l.Field(F("Logical Library : %d", l.S8(v::kLogicalLibrary)), v::kLogicalLibrary, 1);
  l.Field(F("SSL Active: %s", YesNo(l.U8(v::kSsl) != 0)), v::kSsl, 1);
  l.Stars(45);
}

void ExternalIp(Lines& l, int i) {
  l.Heading(F("Section %d ", i));
  l.Field("IP Address: " + l.Address(0), 0, 16);
  l.Field("Gateway: " + l.Address(16), 16, 16);
  // Byte 33 is not shown.
  l.Field(F("Prefix Length: %d", l.S8(32)), 32, 1);
  l.Field(F("Port: %d", l.U16(34)), 34, 2);
  l.Stars(45);
}

/// A list of signed byte values, "%d" plus sep each: a line is closed
/// before the values 31, 63, 95 ... and every line after the first begins
/// with two blanks. The first line starts with first.
void ValueLines(Lines& l, std::string first, uint32_t at, uint32_t count, const char* sep) {
  std::string line = std::move(first);
  uint32_t from = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (k % 32 == 31) {
      // Each row's Field covers the bytes of its own values. For 100 values the rows hold values
      // 0..30, 31..62, 63..94 and 95..99.
      l.Field(line, at + from, k - from);
      line = "  ";
      from = k;
    }
    Appendf(line, "%d%s", l.S8(at + k), sep);
  }
  l.Field(line, at + from, count - from);
}

void WebPermission(Lines& l, int i) {
  namespace w = nv::web;
  l.Heading(F("Web Permission Role: %u", static_cast<unsigned>(i)));
  l.Field(F("Role Defined: %u", l.U8(w::kDefined)), w::kDefined, 1);
  l.Field("Role: " + l.Text(w::kName, 20), w::kName, 20);
  l.Field("Role Comment: " + l.Text(w::kComment, 40), w::kComment, 40);
  l.Heading("Web Pages: ");
  // The pages row starts with no label, under the "Web Pages: " heading.
  ValueLines(l, "", w::kPages, 100, " ");
  ValueLines(l, "Logical Libraries:", w::kLibraries, 200, ", ");
  l.Stars(39);
}

void Ipv6(Lines& l, int i) {
  namespace v = nv::ipv6;
  l.Heading(F("IPv6 Section %d", i));
  for (uint32_t p = 0; p < v::kPorts; ++p) {
    const uint32_t at = v::kPortStride * p;
    const uint8_t s = l.U8(at + v::kSettings);
    // The "\r\n" puts the port line and the settings line into one row. The flag rows that follow
    // all point at the same settings byte, and bits 0x04 and 0x02 are not shown.
    l.Field(F("  Port %u\r\n   IP Settings: %02X", p, s), at, 1);
    l.Field(F("   + IPv4 DHCP - %s ", TrueFalse(s & 0x80)), at, 1);
    l.Field(F("   + IPv4 Fixed - %s ", TrueFalse(s & 0x40)), at, 1);
    l.Field(F("   + IPv6 DHCP %s", TrueFalse(s & 0x20)), at, 1);
    l.Field(F("   + IPv6 Fixed - %s ", TrueFalse(s & 0x10)), at, 1);
    l.Field(F("   + IPv6 Auto - %s ", TrueFalse(s & 0x08)), at, 1);
    l.Field(F("   + IPv4 Migrated - %s ", TrueFalse(s & 0x01)), at, 1);
    // Each port holds three address entries, each a prefix byte, a 16-byte address and a 32-bit
    // compression word.
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t a = at + v::kAddresses + v::kAddressStride * k;
      l.Field(F("     * Prefix Lenght: %02X", l.U8(a + v::kPrefix)), a + v::kPrefix, 1);
      l.Field("     * IP Address: " + l.Address(a + v::kAddress), a + v::kAddress, 16);
      l.Field(F("     * IP Compression: %08X", l.U32(a + v::kCompression)), a + v::kCompression, 4);
    }
    l.Field("   + Gateway: " + l.Address(at + v::kGateway), at + v::kGateway, 16);
    l.Field(F("   + GW Compression: %08X", l.U32(at + v::kGatewayCompression)), at + v::kGatewayCompression, 4);
  }
  l.Stars(26);
}

void TierAccess(Lines& l, int i) {
  l.Heading(F("Tier %d", i));
  for (uint32_t v = 0; v < nv::tier::kValues; ++v) l.Field(F("Value %u :%08X", v, l.U32(4 * v)), 4 * v, 4);
  l.Stars(37);
}

void DeepCell(Lines& l, int i) {
  namespace d = nv::deepcell;
  for (int c = 1; c <= 9; c += 2) {
    for (int r = 1; r <= d::kRows; ++r) {
      // Odd columns have 4-byte cells, kRows per column. Column 3, row 2 sits at kRows × 4 + 4.
      const uint32_t at = static_cast<uint32_t>(((c - 1) / 2) * d::kRows * 4 + (r - 1) * 4);
      const uint8_t c0 = l.U8(at), c1 = l.U8(at + 1), c2 = l.U8(at + 2), c3 = l.U8(at + 3);
      // Offline is bit 4 of byte 3. Put joins bits 2–3 of byte 3 above byte 0 and scales by 128;
      // PutRetry is byte 1 × 4; PickRetry joins bits 0–1 of byte 3 above byte 2 and scales by 4.
      // With c0 = 1 and c3 = 0x04, Put is (256 + 1) × 128 = 32,896. ">>" binds tighter than "&",
      // so c3 >> 2 & 3 means (c3 >> 2) & 3.
      l.Field(F("%d,%d,%d,%s,%d,%d,%d", i, c, r, TrueFalse(c3 & 0x10), ((c3 >> 2 & 3) * 256 + c0) * 128,
                c1 * 4, ((c3 & 3) * 256 + c2) * 4),
              at, 4);
    }
  }
  for (int c = 2; c <= 10; c += 2) {
    for (int r = 1; r <= d::kRows; ++r) {
      // Even columns have one byte per cell after kEvenColumns, so column 4, row 1 is kEvenColumns
      // + kRows. Only the offline bit is shown, and the count columns are left empty.
      const uint32_t at = d::kEvenColumns + static_cast<uint32_t>((c / 2 - 1) * d::kRows + (r - 1));
      l.Field(F("%d,%d,%d,%s,,", i, c, r, TrueFalse(l.U8(at) & 0x10)), at, 1);
    }
  }
}

void CartridgeUsage(Lines& l, int i) {
  namespace u = nv::cartusage;
  for (uint32_t e = 0; e < 1000; ++e) {
    const uint32_t at = u::kStride * e;
    // Entries are numbered across sections: section 2, entry 5 is cartridge 2005.
    l.Heading(F("Index Cartridge %u", static_cast<uint32_t>(i) * 1000 + e));
    // The 16-bit value is still printed as eight hex digits.
    l.Field(F("  Media Condition Time: %08X", l.U16(at + u::kMediaTime)), at + u::kMediaTime, 2);
    l.Field(F("  Last Access Time: %08X", l.U32(at + u::kLastAccess)), at + u::kLastAccess, 4);
  }
  l.Stars(41);
}

void GripperContents(Lines& l, int i) {
  namespace t = nv::sectable;
  // Section 0 has its own heading. Sections 1 and 2 name accessor A and higher sections accessor
  // B; odd sections are gripper 1 and even ones gripper 2, so section 3 is "Accesor B Gripper 1".
  // Offsets come from the nv::sectable layout.
  l.Heading(i == 0 ? std::string("Gripper 0 EA 0") : F("Accesor %c Gripper %d", i <= 2 ? 'A' : 'B', i % 2 ? 1 : 2));
  l.Field(F("  Logical Library: %02X", l.U8(t::kLogLib)), t::kLogLib, 1);
  l.Field(F("  Physical EA: %04X", l.U16(t::kPhysical)), t::kPhysical, 2);
  l.Field(F("  Virtual EA: %04X", l.U16(t::kVirtual)), t::kVirtual, 2);
  l.Field("  Volser: " + l.Text(t::kVolser, 8), t::kVolser, 8);
  l.Stars(41);
}

void ConnectionData(Lines& l, int i) {
  namespace s = nv::src;
  l.Heading(F(" Frame %02d", i));
  l.Field(F("Total Stations in the Connection: %d", l.S8(s::kConnStations)), s::kConnStations, 1);
  for (uint32_t k = 0; k < s::kConnStationCount; ++k) {
    const uint32_t at = s::kConnStation + s::kConnStationStride * k;
    l.Heading(F(" Calibration Info Station #%u ", k));
    l.Field(F("   Station N.: %d", l.S8(at)), at, 1);
    // Each station entry is a station byte, then a big-endian 32-bit position shown in hex and as
    // a grouped signed decimal. 0xFFFFFFFF shows as (-1).
    const uint32_t pos = l.U32(at + 1);
    l.Field(F("   Absolute Position.: %08X (%s)", pos, GroupedDecimal(static_cast<int32_t>(pos)).c_str()), at + 1, 4);
  }
  l.Field(F(" Station N. Within Conn: %d", l.S8(s::kConnWithin)), s::kConnWithin, 1);
  l.Field(F(" Connection SN: %08X", l.U32Le(s::kConnSerial)), s::kConnSerial, 4);
  l.Field(F(" Library SN: %08X", l.U32Le(s::kConnLibSerial)), s::kConnLibSerial, 4);
  l.Field(F(" Library Frame No: %d", l.S8(s::kConnFrameNo)), s::kConnFrameNo, 1);
  l.Field(F(" Time of Disc.: %d", static_cast<int32_t>(l.U32Le(s::kConnDiscovery))), s::kConnDiscovery, 4);
  l.Stars(41);
}

void DeviceIds(Lines& l, int i) {
  namespace d = nv::devid;
  l.Heading(F(" Frame %02d", i));
  for (uint32_t c = 0; c < d::kEntries; ++c) {
    const uint32_t at = d::kEntryStride * c;
    l.Heading(F(" Connection #%u Data", c));
    // Only the low four bits of the code set and identifier type bytes are kept.
    const int codeSet = l.U8(at + d::kCodeSet) & 0x0F, idType = l.U8(at + d::kIdType) & 0x0F;
    l.Field(F("-- CodeSet: %d (%X)", codeSet, codeSet), at + d::kCodeSet, 1);
    l.Field(F("   IdentifierType: %d (%X)", idType, idType), at + d::kIdType, 1);
    l.Field(F("   IdentifierLength: %d (%02X)", l.U8(at + d::kIdLength), l.U8(at + d::kIdLength)), at + d::kIdLength, 1);
    l.Field("   VendorID: " + l.Text(at + d::kVendor, 8), at + d::kVendor, 8);
    l.Field("   DeviceTypeModel: " + l.Text(at + d::kModel, 16), at + d::kModel, 16);
    l.Field("   DeviceSN: " + l.Text(at + d::kSerial, 12), at + d::kSerial, 12);
    l.Field("   FirstStE: " + l.Text(at + d::kFirstStE, 4), at + d::kFirstStE, 4);
    l.Field("   FrameNumber: " + l.Text(at + d::kFrameNumber, 3), at + d::kFrameNumber, 3);
  }
  l.Stars(41);
}

using SectionDecoder = void (*)(Lines&, int);
// The order must follow the structure numbers, since Decode indexes by number minus one.
constexpr SectionDecoder kDecoders[kStructureCount] = {
    DriveEncryption, BarcodeEncryption, KeyManager,     ExternalIp,      WebPermission,  Ipv6,
    TierAccess,      DeepCell,          CartridgeUsage, GripperContents, ConnectionData, DeviceIds,
};

}  // namespace

std::vector<ParsedLine> Decode(const Structure& s, std::span<const uint8_t> bytes, int section) {
  std::vector<ParsedLine> out;
  Lines l(bytes, out);
  Title(s, l);
  const int first = section < 0 ? 0 : section;
  // A section past the last makes first greater than last, so only the title lines come back. A
  // negative section decodes all of them.
  const int last = section < 0 ? s.sections - 1 : std::min(section, s.sections - 1);
  for (int i = first; i <= last; ++i) {
    const ByteRange r = SectionRange(s, i);
    // The first section not wholly inside bytes ends decoding, so a short image gives the sections
    // before it.
    if (static_cast<uint64_t>(r.first) + r.count > bytes.size()) break;
    l.Section(r.first);
    kDecoders[s.number - 1](l, i);
  }
  return out;
}

// --- backup files -------------------------------------------------------------

std::string UnpackedCopyPath(const std::string& backupPath) {
  // The last four characters give way to "_UC.bin", so "dump/nv.bak" becomes "dump/nv_UC.bin". A
  // path of four characters or fewer gives just "_UC.bin".
  return backupPath.substr(0, backupPath.size() >= 4 ? backupPath.size() - 4 : 0) + "_UC.bin";
}

TovResult LoadBackup(const std::string& path, LoadedBackup* out, uint32_t* osError) {
  *osError = 0;
  nvram::BackupFile file;
  TovResult r = nvram::ReadBackupFile(path, &file, osError);
  if (r != 0) return r;
  // A read or unpack failure returns at once, before codeLevel and copyPath are assigned.
  r = nvram::CheckAndUnpack(&file, &out->image);
  if (r != 0) return r;
  const char* level = reinterpret_cast<const char*>(file.bytes.data() + q470::kBhCodeLevel);
  // The code level is up to four characters from the backup header, ending at a zero byte.
  out->codeLevel.assign(level, strnlen(level, 4));
  out->copyPath = UnpackedCopyPath(path);
  // The copy's result and platform error go into out. A failed copy does not change the 0 that is
  // returned.
  out->copyResult = TovWriteWholeFile(out->copyPath, out->image.data(), out->image.size(), &out->copyOsError,
                                      std::string(), true);
  return 0;
}

}  // namespace tovmem

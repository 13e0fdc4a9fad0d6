// The sections of later code levels, printed when the image is long enough
// to hold them.
#include <algorithm>
#include <cstring>

#include "decoding/nvreport/Fields.h"
#include "decoding/nvreport/Sections.h"

namespace nvreport::detail {

// Each function appends one section of the NVRAM report to o, reading only through the
// bounds-checked Img held in the Context. A section opens with Title or StructTitle, then gives a
// Rec label for each record and one F-printer line for each field. Most record loops stop at the
// first record that does not lie wholly inside the image, so a shorter image gives a shorter
// section. TcpIpData, FourDoorConfiguration, VpdData and LdapData make no such check and print
// zeros where Img reads fall outside. ComplexMap holds the shared loop behind the three Complex
// map wrappers at the end.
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
  // Four trap addresses of four bytes each follow one another, so trap t starts 4*t bytes past
  // kSnmpTraps; the labels count from 1 ("  SNMP Trap 1:").
  for (uint32_t t = 0; t < 4; ++t) {
    char label[40];
    std::snprintf(label, sizeof label, "  SNMP Trap %u:", t + 1);
    FIp(o, label, img, b + tcpip::kSnmpTraps + 4 * t);
  }
  // The raw count is printed as stored, but the port loop below is capped at kMaxPorts, so a large
  // count cannot step beyond the port table.
  const unsigned ports = img.U8(b + tcpip::kPortCount);
  FDec(o, "  Ethernet Ports:", ports);
  // The names carry the line end themselves, so a value past the end of its table prints as the
  // bare number followed by "\n".
  static const char* const kStatus[] = {" (DISABLED)\n", " (MANUAL)\n", " (DHCP)\n"};
  static const char* const kSpeed[] = {" (AUTO)\n", " (HUNDRED_FULL)\n", " (HUNDRED_HALF)\n",
                                       " (TEN_FULL)\n", " (TEN_HALF)\n", " (GIGABIT_FULL)\n"};
  for (int p = 0; p < std::min<int>(static_cast<int>(ports), tcpip::kMaxPorts); ++p) {
    // Port p lies kPortStride*p bytes past the table start, e.g. port 2 at b + kPorts +
    // 2*kPortStride; ports are numbered from 0 in the labels.
    const uint32_t r = b + tcpip::kPorts + tcpip::kPortStride * static_cast<uint32_t>(p);
    Rec(o, r, " Ethernet Port #: %d", p);
    const unsigned status = img.U8(r + tcpip::kPortStatus), speed = img.U8(r + tcpip::kPortSpeed);
    // A status of 3 or more, or a speed of 6 or more, has no name and shows only its number.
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
  // Frames run from 1 to FrameCount, so a count of zero or less prints the title alone; record
  // offsets are not checked against the image size.
  for (int k = 1; k <= FrameCount(img); ++k) {
    const uint32_t r = io::FourDoor(k);
    Rec(o, r, " Frame #: %u", static_cast<unsigned>(k));
    FFlag(o, "  Installed:", img.U8(r + io::kFdPresent));
    // Each frame has four sections, and s both picks the section record and indexes kPos for the
    // label prefix.
    for (int s = 0; s < 4; ++s) {
      const uint32_t g = io::FourDoorSection(k, s);
      char label[48];
      std::snprintf(label, sizeof label, "  %s Media Type:", kPos[s]);
      FMedia(o, label, img.U8(g + io::kFdMedia));
      const unsigned first = img.U16(g + io::kFdFirst), last = img.U16(g + io::kFdLast);
      std::snprintf(label, sizeof label, "  %s EA Start:", kPos[s]);
      // The EA lines use two blanks before "hex:" rather than FEa's six-wide padded number.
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
  // The loop ends at the first policy whose kStride bytes do not all lie inside the image.
  for (int i = 0; i < cep::kCount && img.Has(cep::Policy(i), cep::kStride); ++i) {
    const uint32_t r = cep::Policy(i);
    Rec(o, r, " CEP Policy #: %d", i);
    FVolser(o, "  Volser Start:", img, r + cep::kVolserStart);
    FVolser(o, "  Volser End:", img, r + cep::kVolserEnd);
    F8(o, "  Media Type:", img.U8(r + cep::kMediaType));
    // The label type is signed, so a negative value or a value of 3 or more prints the number with
    // no name.
    const int label = img.S8(r + cep::kLabelType);
    Appendf(o, "%-26s%d%s\n", "  Label Type:", label, label >= 0 && label < 3 ? kLabel[label] : "");
    FSigned(o, "  Key Label Model 1:", img.S8(r + cep::kModel1));
    // Length 1 is read signed and clamped to 0..64, so a byte of 0x80 or above prints an empty
    // label; length 2 below is read unsigned and capped at 64, so 0xFF prints 64 characters. Chars
    // prints exactly that many, with zero bytes as blanks.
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
    // One flags byte holds two bits: 0x10 for Last Used and 0x20 for Primary; FYes prints YES for
    // any nonzero masked value.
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
  // Like the four-door section, this walks frames 1..FrameCount without checking record bounds.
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
  // This walks every possible frame up to kMaxFrames, not FrameCount, and stops at the first frame
  // whose byte lies outside the image.
  for (int k = 1; k <= kMaxFrames && img.Has(calreq::Frame(k), 1); ++k) {
    const unsigned f = img.U8(calreq::Frame(k));
    // Each frame's byte is a set of bit flags; %-5s pads TRUE to the width of FALSE so the columns
    // line up.
    Appendf(o, "  Frame %2d: DoorSide: %-5s DriveSide: %-5s Drives: %-5s IO: %-5s ModifiedStorage: %s\n", k,
        TrueFalse(f & calreq::kDoorSide), TrueFalse(f & calreq::kDriveSide), TrueFalse(f & calreq::kDrives),
        TrueFalse(f & calreq::kIo), TrueFalse(f & calreq::kModifiedStorage));
  }
}

void SpDrivesInstalled(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SPDrives Installed structure*****", spdrives::kBase);
  o += "  Frame   ";
  // The header holds one column per drive, D1 to D<kDrivesPerFrame>, each six characters wide to
  // match the cells below.
  for (int d = 1; d <= kDrivesPerFrame; ++d) Appendf(o, " D%-5d", d);
  o += "\n";
  // A row is printed only when kDrivesPerFrame bytes starting at the frame's first drive lie
  // inside the image; the first frame that fails ends the table.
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
  // A frame's row needs its four section bytes starting at section 0; each byte prints TRUE when
  // nonzero.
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
    // The key's time is six separate bytes printed as two-digit decimals, not the bit-packed form
    // that PackedTime decodes.
    Appendf(o, "'%02d-%02d-%02d %02d:%02d:%02d'\t", img.U8(r), img.U8(r + 1), img.U8(r + 2), img.U8(r + 3),
        img.U8(r + 4), img.U8(r + 5));
    Appendf(o, "Mode: %u\tKey: ", img.U8(r + enckeys::kMode));
    // The key bytes print as uppercase hex pairs with no separator.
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
    // The 100 page bytes and 200 library bytes print as signed decimals, with a new indented line
    // before every 32nd value; library values each carry a trailing comma.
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

// Eight groups of two bytes each print as four uppercase hex digits joined by colons, with no zero
// compression: bytes 20 01 0D B8 … give "2001:0DB8:…".
std::string Ipv6Text(const Img& img, uint32_t at) {
  std::string s;
  for (uint32_t g = 0; g < 8; ++g) Appendf(s, g == 0 ? "%02X%02X" : ":%02X%02X", img.U8(at + 2 * g), img.U8(at + 2 * g + 1));
  return s;
}

void Ipv6Data(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*********IPV6 Data structure*********", ipv6::kBase);
  for (int f = 0; f < ipv6::kFrames; ++f) {
    // The outer loop covers every frame; a port outside the image ends only that frame's inner
    // loop, and the next frame checks its own ports again.
    for (int p = 0; p < ipv6::kPorts && img.Has(ipv6::Port(f, p), ipv6::kPortStride); ++p) {
      const uint32_t r = ipv6::Port(f, p);
      // One settings byte gives six flags: 0x80, 0x40, 0x20, 0x10, 0x08 and 0x01; bits 0x04 and
      // 0x02 are not printed.
      const unsigned s = img.U8(r + ipv6::kSettings);
      Rec(o, r, " Frame %d Port %d", f, p);
      Appendf(o, "%-26s%02X\n", "  IP Settings:", s);
      FFlag(o, "   IPv4 DHCP:", s & 0x80);
      FFlag(o, "   IPv4 Fixed:", s & 0x40);
      FFlag(o, "   IPv6 DHCP:", s & 0x20);
      FFlag(o, "   IPv6 Fixed:", s & 0x10);
      FFlag(o, "   IPv6 Auto:", s & 0x08);
      FFlag(o, "   IPv4 Migrated:", s & 0x01);
      // Each port holds three addresses, kAddressStride apart, each printed with its prefix
      // length, its address text and its compression word in hex.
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
    // Zones lie kStride apart from kBase, and the first zone not wholly inside the image ends the
    // section.
    const uint32_t r = tier::kBase + tier::kStride * static_cast<uint32_t>(z);
    if (!img.Has(r, tier::kStride)) break;
    Rec(o, r, " Zone #: %d", z);
    for (uint32_t t = 0; t < static_cast<uint32_t>(tier::kValues); ++t) {
      char label[32];
      std::snprintf(label, sizeof label, "  Tier %u Value:", t);
      // Tier values are consecutive four-byte big-endian words starting at the zone's own offset.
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
  // The password prints as one '*' per stored character, so only its length shows.
  FText(o, "  Password:", Masked(img, b + ldap::kPassword, ldap::kPasswordSize));
}

void ComplexInfo(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Complex Library Info structure*****", complex::kInfoBase);
  for (int i = 0; i < complex::kLibraries; ++i) {
    const uint32_t r = complex::kInfoBase + complex::kInfoStride * static_cast<uint32_t>(i);
    if (!img.Has(r, complex::kInfoStride)) break;
    Appendf(o, "  Library %2d Name: ", i);
    // The library name fills the whole record, read up to kInfoStride bytes or up to its first
    // zero byte.
    o += img.Text(r, complex::kInfoStride) + "\n";
  }
}

void ComplexEnet(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Complex Library ENet structure*****", complex::kEnetBase);
  for (int i = 0; i < complex::kLibraries; ++i) {
    const uint32_t r = complex::kEnetBase + complex::kEnetStride * static_cast<uint32_t>(i);
    // Only the four address bytes are checked here, not the full kEnetStride record.
    if (!img.Has(r, 4)) break;
    Appendf(o, "  Library %2d IP Address: %u.%u.%u.%u\n", i, img.U8(r), img.U8(r + 1), img.U8(r + 2), img.U8(r + 3));
  }
}

// Shared by the three map wrappers below: each library's record of kMapStride bytes prints as one
// row of hex, and the first record outside the image ends the table.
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
    // Frames here are numbered from 0 with two digits, unlike the frame loops that count from 1.
    Rec(o, r, " Frame %02d", f);
    FSigned(o, "  Total Stations in the Connection:", img.S8(r + src::kConnStations));
    for (int s = 0; s < src::kConnStationCount; ++s) {
      const uint32_t st = r + src::kConnStation + src::kConnStationStride * static_cast<uint32_t>(s);
      // A station entry holds a signed number byte and, from its second byte, a four-byte
      // big-endian position, which prints both as hex and as a signed decimal.
      const uint32_t pos = img.U32(st + 1);
      Appendf(o, "  Station %2d Number: %-4d Absolute Position: %08X (%d)\n", s, img.S8(st), pos,
          static_cast<int32_t>(pos));
    }
    FSigned(o, "  Station N. Within Conn:", img.S8(r + src::kConnWithin));
    // The two serial numbers and the discovery time are stored least significant byte first,
    // unlike the big-endian fields elsewhere.
    Appendf(o, "%-26s%08X\n", "  Connection SN:", img.U32Le(r + src::kConnSerial));
    Appendf(o, "%-26s%08X\n", "  Library SN:", img.U32Le(r + src::kConnLibSerial));
    FSigned(o, "  Library Frame No:", img.S8(r + src::kConnFrameNo));
    FDec(o, "  Time of Disc.:", img.U32Le(r + src::kConnDiscovery));
  }
}

void ShuttleAssignment(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****Shuttle Stations Assignment Data structure*****", src::kAssignBase);
  // One logical-library byte per frame, and frames are numbered from 0; the first frame outside
  // the image ends the list.
  for (int f = 0; f < src::kFrames && img.Has(src::kAssignBase + static_cast<uint32_t>(f), 1); ++f) {
    Appendf(o, "  Frame %2d Logical Library: %u\n", f, img.U8(src::kAssignBase + static_cast<uint32_t>(f)));
  }
}

void SmcData(std::string& o, const Context& c) {
  const Img& img = c.img;
  StructTitle(o, "*****SMC Data structure*****", src::kSmcBase);
  // One byte per frame, printed TRUE when nonzero.
  for (int f = 0; f < src::kFrames && img.Has(src::kSmcBase + static_cast<uint32_t>(f), 1); ++f) {
    Appendf(o, "  Frame %2d Offline: %s\n", f, TrueFalse(img.U8(src::kSmcBase + static_cast<uint32_t>(f))));
  }
}

// These wrappers differ from one another only in title, base offset and row label.
void ComplexFrameMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Frame Map structure*****", complex::kFrameMapBase, "Frame Map");
}
void ComplexLockMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Station Lock Map structure*****", complex::kLockMapBase, "Station Lock Map");
}
void ComplexStationMap(std::string& o, const Context& c) {
  ComplexMap(o, c, "*****Complex Station Map structure*****", complex::kStationMapBase, "Station Map");
}

}  // namespace nvreport::detail

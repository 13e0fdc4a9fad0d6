// The NVRAM section report (log type 9): sections, side files, secrets and
// failures, on real image, backup and report files in a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DefaultSimLibrary.h"
#include "ScratchDir.h"
#include "decoding/TovNvramReport.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"

namespace fs = std::filesystem;
namespace nv = q470::nvram;

namespace {

using support::ScratchDir;

/// An NVRAM image under construction, written with the shared layout.
struct Image {
  // Zero-filled to the given length; images shorter than nv::kFullImageSize drop the sections and
  // side files that need more bytes.
  std::vector<uint8_t> b;
  explicit Image(size_t n = nv::kFullImageSize) : b(n, 0) {}
  // Writes check their range first: a test must not write past its image.
  uint8_t* At(uint32_t at, size_t n) {
    (void)b.at(at + n - 1);
    return &b[at];
  }
  void U8(uint32_t at, uint8_t v) { *At(at, 1) = v; }
  // 16- and 32-bit values are stored high byte first, as the report reads them: 0x8100 prints as
  // 33024.
  void U16(uint32_t at, uint16_t v) { PutBe16(At(at, 2), v); }
  void U32(uint32_t at, uint32_t v) { PutBe32(At(at, 4), v); }
  void Text(uint32_t at, const std::string& s) { std::memcpy(At(at, s.size()), s.data(), s.size()); }
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc replaces an earlier image of the same name, since several tests reuse one file name
  // across cases.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  // Binary mode keeps the CR LF pairs that the expected texts are built with.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

/// The expected text of a file: "\n" written as CR LF.
std::string Crlf(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

/// The part of a report from the line that starts with title up to the next
/// line that starts with five asterisks (or a line end and asterisks).
std::string Section(const std::string& report, const std::string& title) {
  // A missing title gives "", so the comparison with the expected text fails.
  const size_t at = report.find(title);
  if (at == std::string::npos) return "";
  // The section ends before the next "*****" line or the blank line before a structure title,
  // whichever comes first; end + 2 keeps the CR LF of its last line, and with neither found the
  // rest of the report is taken.
  size_t end = report.find("\r\n*****", at + title.size());
  const size_t structEnd = report.find("\r\n\r\n*****", at + title.size());
  if (structEnd != std::string::npos && structEnd < end) end = structEnd;
  return report.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

// Counts LF bytes, so a CSV with a header and n rows, each ending in CR LF, gives n + 1.
size_t Lines(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

/// A small library: two frames, one logical library.
Image SmallLibrary(size_t n = nv::kFullImageSize) {
  // Two installed LTO frames, each with column 1 installed; frame k's column runs from 0x401 +
  // 0x40 * (k - 1), so frame 2 covers 0x441 to 0x443.
  Image img(n);
  img.U8(nv::cid::At(nv::cid::kFrameCount), 2);
  img.U8(nv::cid::At(nv::cid::kLogicalLibraryCount), 1);
  for (int k = 1; k <= 2; ++k) {
    img.U8(nv::fsa::Frame(k) + nv::fsa::kInstalled, 1);
    img.U8(nv::fsa::Frame(k) + nv::fsa::kFrameType, nv::kMediaLto);
    const uint32_t col = nv::fsa::Column(k, 1);
    img.U16(col + nv::fsa::kColFirst, static_cast<uint16_t>(0x401 + 0x40 * (k - 1)));
    img.U16(col + nv::fsa::kColLast, static_cast<uint16_t>(0x403 + 0x40 * (k - 1)));
    img.U8(col + nv::fsa::kColInstalled, 1);
  }
  return img;
}

nvreport::Result RunReport(const std::string& input, const std::string& report,
                     const nvreport::Options& options = {}) {
  // The empty third argument is the definitions path that FormatNvramReport hands to
  // readAuditNames, as AuditLogNamesAndFormats shows.
  return nvreport::FormatNvramReport(input, report, "", options);
}

}  // namespace

// One byte short of 0x20000, the smallest image the other tests report on: the run returns
// 0x20420022, leaves an empty report, writes no side file and does not take the raw image for a
// backup.
TEST(NvramReport, ShortRawImageLeavesAnEmptyReportAndNoSideFile) {
  ScratchDir dir;
  WriteFile(dir.File("dump.bin"), std::vector<uint8_t>(0x1FFFF, 0));
  const auto r = RunReport(dir.File("dump.bin"), dir.File("dump.txt"));
  EXPECT_EQ(r.code, 0x20420022u);
  EXPECT_EQ(r.isBackup, 0u);
  ASSERT_TRUE(fs::exists(dir.File("dump.txt")));
  EXPECT_EQ(fs::file_size(dir.File("dump.txt")), 0u);
  int files = 0;
  // Only regular files count, so the two found must be the input and the report.
  for (const auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "only the input and the empty report";
}

// Each pair of lengths differs by one byte, pinning the exact length at which a section appears:
// TCP/IP data needs 134565 bytes, CEP data 139415 and LDAP 856530.
TEST(NvramReport, ImageLengthDecidesTheOptionalSectionsAndSideFiles) {
  struct Case {
    size_t length;
    const char* title;
    bool present;
  };
  const Case cases[] = {
      {134564, "*****TCP/IP Data*****", false},
      {134565, "*****TCP/IP Data*****", true},
      {139414, "*****CEP Data*****", false},
      {139415, "*****CEP Data*****", true},
      {856529, "\r\n*****LDAP data structure*****", false},
      {856530, "\r\n*****LDAP data structure*****", true},
      {0x20000, "*****Node Status*****", true},
      {0x20000, "****************Last Node Card************\r\n", true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " " + c.title);
    // Every case rewrites img.bin and its report in one folder; only the title's presence is
    // checked.
    WriteFile(dir.File("img.bin"), SmallLibrary(c.length).b);
    const auto r = RunReport(dir.File("img.bin"), dir.File("img.txt"));
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(ReadText(dir.File("img.txt")).find(c.title) != std::string::npos, c.present);
  }

  struct Side {
    size_t length;
    const char* suffix;
    bool present;
  };
  const Side sides[] = {
      {0x20000, "_cal_data.csv", true},       {0x20000, "_stea_info.csv", true},
      {449581, "_sec_table.csv", false},      {449582, "_sec_table.csv", true},
      {449582, "_sec_table_validation.csv", true},
      {248626, "_LibSCSILog.csv", false},     {248627, "_LibSCSILog.csv", true},
      {492274, "_CartUsage.csv", false},      {492275, "_CartUsage.csv", true},
      {492275, "_DeepCellStats.csv", true},   {492275, "_DeepCellValid.csv", true},
      {914560, "_DevIdTable.csv", false},     {914561, "_DevIdTable.csv", true},
      {917575, "_UserAccountInfo.csv", false}, {917576, "_UserAccountInfo.csv", true},
      // A raw image has no level: the audit log needs the older format's length.
      {248744, "_LibAuditLog.csv", false},    {248745, "_LibAuditLog.csv", true},
  };
  // A fresh folder per case, so side files written for a longer image cannot make a shorter case
  // pass.
  for (const Side& s : sides) {
    SCOPED_TRACE(std::to_string(s.length) + " " + s.suffix);
    ScratchDir d;
    WriteFile(d.File("img.bin"), SmallLibrary(s.length).b);
    ASSERT_EQ(RunReport(d.File("img.bin"), d.File("img.txt")).code, 0u);
    EXPECT_EQ(fs::exists(d.File(std::string("img") + s.suffix)), s.present);
  }
}

TEST(NvramReport, LogicalLibrarySectionByteForByte) {
  ScratchDir dir;
  Image img = SmallLibrary(0x20000);
  img.U8(nv::cid::At(nv::cid::kLogicalLibraryCount), 1);  // records 0 and 1
  // Records are 16 bytes of eight 16-bit addresses, start and end for storage, IEE, DTE and MTE
  // elements; record 1 prints at 0x01010, 16 bytes past record 0 at 0x01000.
  const uint32_t r = nv::ll::Record(1);
  const uint16_t values[8] = {0x401, 0x4FF, 0x301, 0x30A, 0x101, 0x10C, 0x1, 0x2};
  for (uint32_t i = 0; i < 8; ++i) img.U16(r + 2 * i, values[i]);
  // The hide flag lives in a separate settings area, not in the 16-byte record, and prints as the
  // record's last line.
  img.U8(nv::ll::Settings(1) + nv::ll::kHideExportCart, 1);
  WriteFile(dir.File("ll.bin"), img.b);
  ASSERT_EQ(RunReport(dir.File("ll.bin"), dir.File("ll.txt")).code, 0u);

  const std::string expected = Crlf(
      "*****Logical Library Status*****            StartAddr: 0x01000\n"
      " Logical Library #: 0                       StartAddr: 0x01000\n"
      "  Start StEA Add:    0     hex:0x00\n"
      "  End StEA Add:      0     hex:0x00\n"
      "  Start IEE Add:     0\n"
      "  End IEE Add:       0\n"
      "  Start DTE Add:     0\n"
      "  End DTE Add:       0\n"
      "  Start MTE Add:     0\n"
      "  End MTE Add:       0\n"
      "  HideLogLibExportCart: 0\n"
      " Logical Library #: 1                       StartAddr: 0x01010\n"
      "  Start StEA Add:    1025  hex:0x0401\n"
      "  End StEA Add:      1279  hex:0x04ff\n"
      "  Start IEE Add:     769\n"
      "  End IEE Add:       778\n"
      "  Start DTE Add:     257\n"
      "  End DTE Add:       268\n"
      "  Start MTE Add:     1\n"
      "  End MTE Add:       2\n"
      "  HideLogLibExportCart: 1\n");
  EXPECT_EQ(Section(ReadText(dir.File("ll.txt")), "*****Logical Library Status*****"), expected);
}

// Types 0, 1 and 2 print with their station names; type 7 has none and prints as the number alone.
TEST(NvramReport, IoStationSectionReadsTheElevenByteRecord) {
  struct Case {
    uint8_t type;
    const char* typeLine;
  };
  const Case cases[] = {{0, "  IOType: 0 (IO_STATION_NONE)\n"},
                        {1, "  IOType: 1 (IO_STATION_SMALL)\n"},
                        {2, "  IOType: 2 (IO_STATION_LARGE)\n"},
                        {7, "  IOType: 7\n"}};
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Image img = SmallLibrary(0x20000);
    const uint32_t b = nv::io::kBase;
    img.U8(b + 0, c.type);
    img.U8(b + 1, nv::kMediaLto);
    // The upper range 0x8100 to 0x810F prints as 33024 to 33039, and the media bytes print as 1
    // (LTO) and 3 (VEX).
    img.U16(b + 2, 0x8100);
    img.U16(b + 4, 0x810F);
    img.U8(b + 6, nv::kMediaVex);
    img.U16(b + 7, 0x8110);  // lower first element: bytes 7 and 8
    img.U16(b + 9, 0x811F);  // lower last element: bytes 9 and 10
    WriteFile(dir.File("io.bin"), img.b);
    ASSERT_EQ(RunReport(dir.File("io.bin"), dir.File("io.txt")).code, 0u);
    const std::string expected = Crlf(std::string("*****CIOA Configuration*****                StartAddr: 0x0f500\n") +
                                      c.typeLine +
                                      "  UpperMediaType: 1 (LTO)\n"
                                      "  UpperEAStart: 33024  hex:0x08100\n"
                                      "  UpperEAEnd:   33039  hex:0x0810f\n"
                                      "  LowerMediaType: 3 (VEX)\n"
                                      "  LowerEAStart:   33040  hex:0x08110\n"
                                      "  LowerEAEnd:     33055  hex:0x0811f\n");
    EXPECT_EQ(Section(ReadText(dir.File("io.txt")), "*****CIOA Configuration*****"), expected);
  }
}

TEST(NvramReport, VolserRanges) {
  ScratchDir dir;
  const std::string heading =
      "*****Volser Ranges (Cartridge Assignment Policies)*****StartAddr: 0x014000\n"
      " Index    Range                 LogLib   MediaType\n";
  {
    // All 299 ranges with logical library 0 (other bytes set): nothing listed.
    Image img = SmallLibrary(0x20000);
    // Every range has serials set but logical library 0, and the list stays empty: such a range is
    // not listed.
    for (int k = 1; k <= 299; ++k) img.Text(nv::volser::Range(k), "ABC123L6ABC999L6");
    WriteFile(dir.File("v.bin"), img.b);
    ASSERT_EQ(RunReport(dir.File("v.bin"), dir.File("v.txt")).code, 0u);
    EXPECT_EQ(Section(ReadText(dir.File("v.txt")), "*****Volser Ranges"),
              Crlf(heading + " No Volsers at this time\n"));
  }
  {
    Image img = SmallLibrary(0x20000);
    // A range record holds the start serial at 0, the end serial at 8, the library byte at 16 and
    // the media byte at 17; indices run from 1 to 299.
    img.Text(nv::volser::Range(3), "AAA000L6AAA999L6");
    img.U8(nv::volser::Range(3) + 16, 2);
    img.U8(nv::volser::Range(3) + 17, nv::kMediaLto);
    img.Text(nv::volser::Range(299), "VX0000");  // shorter serials end at their zero byte
    img.Text(nv::volser::Range(299) + 8, "VX9999");
    img.U8(nv::volser::Range(299) + 16, 1);
    // Media 9 has no name and prints as the number alone; the columns are padded to fixed widths.
    img.U8(nv::volser::Range(299) + 17, 9);
    WriteFile(dir.File("v.bin"), img.b);
    ASSERT_EQ(RunReport(dir.File("v.bin"), dir.File("v.txt")).code, 0u);
    EXPECT_EQ(Section(ReadText(dir.File("v.txt")), "*****Volser Ranges"),
              Crlf(heading +
                   " 3        AAA000L6 - AAA999L6   2        1 (LTO)\n"
                   " 299      VX0000   - VX9999     1        9\n"));
  }
}

TEST(NvramReport, BackupHeaderSectionAndUnpackedCopy) {
  ScratchDir dir;
  Image img = SmallLibrary(0x20000);
  q470::BackupFields fields;
  fields.codeLevel = "A450";
  fields.serialNumber = "78A0012345";
  fields.libraryName = "Test Library";
  fields.comment = "before upgrade";
  // BuildBackupFile wraps the image in a backup header with these fields, and the report shows
  // that header before the library summary.
  const std::vector<uint8_t> file = q470::BuildBackupFile(img.b, fields);
  WriteFile(dir.File("backup.bin"), file);
  const auto r = RunReport(dir.File("backup.bin"), dir.File("backup.txt"));
  ASSERT_EQ(r.code, 0u);
  // isBackup is 1 for a backup file, and ucResult is 0 once the "_UC.bin" copy is written.
  EXPECT_EQ(r.isBackup, 1u);
  EXPECT_EQ(r.ucResult, 0u);

  // The header size comes from the built fields; the three data checksums are read high byte first
  // at file bytes 74, 78 and 82, and the header checksum from the header's last four bytes.
  const uint32_t h = fields.headerSize;
  char text[2048];
  std::snprintf(text, sizeof text,
                "*****NVRAM Backup Header ****               StartAddr: Header 0x0\n"
                " Signature: ***Q470 NVRAM BACKUP FILE***\n"
                " Header Version: 0001\n"
                " Subversion: 0000\n"
                " Size of Header: %u\n"
                " Timestamp from Library RTC: 08/10/2015 14:30\n"
                " Size of Uncompressed NVRAM data: 131072\n"
                " Size of Compressed NVRAM data: %u\n"
                " Checksum of Compressed/Encrypted NVRAM data: %u\n"
                " Checksum of Uncompressed/Unencrypted NVRAM data: %u\n"
                " Code Level: A450\n"
                " Library Serial Number: 78A0012345\n"
                " Library Name: Test Library\n"
                " Valid for Backup: 1\n"
                " User editable data: before upgrade\n"
                " Checksum of Header data: %u\n"
                "*****Library Config Summary*****\n",
                h, Be32(&file[74]), Be32(&file[78]), Be32(&file[82]), Be32(&file[h - 4]));
  const std::string report = ReadText(dir.File("backup.txt"));
  // Only the report's start is compared, through the next structure title.
  EXPECT_EQ(report.substr(0, Crlf(text).size()), Crlf(text));
  // Unused volume serials (zero bytes) print as blanks: the report is text.
  EXPECT_EQ(report.find('\0'), std::string::npos);
  EXPECT_NE(report.find("  WIP Volume Tag:                 \r\n"), std::string::npos);

  // The unpacked image lies next to the input, binary.
  std::ifstream uc(dir.File("backup_UC.bin"), std::ios::binary);
  const std::vector<uint8_t> unpacked((std::istreambuf_iterator<char>(uc)), {});
  EXPECT_EQ(unpacked, img.b);

  // A "_UC.bin" that cannot be created is reported in the counter only.
  fs::remove(dir.File("backup_UC.bin"));
  // A folder now takes the copy's name; the report still succeeds and only ucResult carries
  // 0x20420020.
  fs::create_directory(dir.File("backup_UC.bin"));
  const auto r2 = RunReport(dir.File("backup.bin"), dir.File("backup.txt"));
  EXPECT_EQ(r2.code, 0u);
  EXPECT_EQ(r2.ucResult, 0x20420020u);
}

TEST(NvramReport, CodeLevelChoosesTheEntryCount) {
  // 21177 entries need count * 13 + 420292 < length, i.e. 695594 bytes.
  struct Case {
    const char* level;
    size_t length;
    size_t entries;
  };
  // 21177 * 13 + 420292 is 695593, so 695594 is the first length that passes the strict less-than,
  // and at 695593 level "9600" falls back to 8000. Among these levels, 9500, 9600 and A030 take
  // 21177 entries when the length allows, while 9499 and 8420 keep 8000.
  const Case cases[] = {
      {"9600", 695594, 21177}, {"9600", 695593, 8000}, {"9499", 695594, 8000},
      {"9500", 917576, 21177}, {"A030", 917576, 21177}, {"8420", 917576, 8000},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.length));
    q470::BackupFields fields;
    fields.codeLevel = c.level;
    fields.compress = false;
    WriteFile(dir.File("lvl.bin"), q470::BuildBackupFile(SmallLibrary(c.length).b, fields));
    ASSERT_EQ(RunReport(dir.File("lvl.bin"), dir.File("lvl.txt")).code, 0u);
    const std::string usage = ReadText(dir.File("lvl_CartUsage.csv"));
    const std::string table = ReadText(dir.File("lvl_sec_table.csv"));
    // Rows of entries that lie wholly inside the image, plus the header line.
    const size_t usageBase = c.entries > 8000 ? nv::cartusage::kLargeBase : nv::cartusage::kBase;
    const size_t usageRows = std::min(c.entries, (c.length - usageBase) / 6);
    EXPECT_EQ(Lines(usage), usageRows + 1);
    // The secondary table lists every entry whatever the image length.
    EXPECT_EQ(Lines(table), c.entries + 1);
  }
}

TEST(NvramReport, SecretsAreMaskedWithTheirLengths) {
  ScratchDir dir;
  Image img = SmallLibrary();
  img.U8(nv::ldap::kBase + nv::ldap::kEnable, 1);
  img.Text(nv::ldap::kBase + nv::ldap::kUser, "cn=service");
  // With no length byte, the LDAP password prints one asterisk for each of its 11 bytes before the
  // zero byte; the account's 12 asterisks come from its length byte 12.
  img.Text(nv::ldap::kBase + nv::ldap::kPassword, "LdapS3cret!");
  const uint32_t a = nv::users::Account(2);
  img.U8(a + nv::users::kEnabled, 1);
  img.Text(a + nv::users::kUserId, "admin");
  img.U8(a + nv::users::kUserIdLength, 5);
  img.Text(a + nv::users::kPassword, "Us3rPassw0rd");
  img.U8(a + nv::users::kPasswordLength, 12);
  WriteFile(dir.File("sec.bin"), img.b);
  ASSERT_EQ(RunReport(dir.File("sec.bin"), dir.File("sec.txt")).code, 0u);

  const std::string report = ReadText(dir.File("sec.txt"));
  EXPECT_NE(report.find("  Password:               ***********\r\n"), std::string::npos);
  const std::string accounts = ReadText(dir.File("sec_UserAccountInfo.csv"));
  EXPECT_NE(accounts.find("2,1,0,admin,5,,0,************,12\r\n"), std::string::npos);
  // Every written file except the input is searched, so neither password may appear in the report
  // or in any side file.
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    if (e.path().filename() == "sec.bin") continue;
    const std::string text = ReadText(e.path().string());
    EXPECT_EQ(text.find("LdapS3cret!"), std::string::npos) << e.path();
    EXPECT_EQ(text.find("Us3rPassw0rd"), std::string::npos) << e.path();
  }
}

TEST(NvramReport, SideFileThatCannotBeCreatedEndsTheRun) {
  ScratchDir dir;
  WriteFile(dir.File("img.bin"), SmallLibrary().b);
  fs::create_directory(dir.File("img_sec_table.csv"));  // in the way of the second side file
  const auto r = RunReport(dir.File("img.bin"), dir.File("img.txt"));
  // The run returns 0x20420020 with a non-zero platform error, keeps the report and the side file
  // before the blocked one, and writes none after it.
  EXPECT_EQ(r.code, 0x20420020u);
  EXPECT_NE(r.osError, 0u);
  EXPECT_GT(fs::file_size(dir.File("img.txt")), 1000u) << "the report stays";
  EXPECT_TRUE(fs::exists(dir.File("img_cal_data.csv"))) << "written before";
  EXPECT_FALSE(fs::exists(dir.File("img_stea_info.csv"))) << "later ones are not written";
  EXPECT_FALSE(fs::exists(dir.File("img_LibSCSILog.csv")));
}

TEST(NvramReport, FileFailures) {
  ScratchDir dir;
  WriteFile(dir.File("img.bin"), SmallLibrary(0x20000).b);
  // A folder where the first side file goes.
  WriteFile(dir.File("side.bin"), SmallLibrary(0x20000).b);
  fs::create_directory(dir.File("side_cal_data.csv"));
  struct Case {
    const char* name;
    std::string input, report;
    TovResult code;
    uint32_t os;
    std::string failed;  // the output named in messages; empty for the input
  };
  const Case cases[] = {
      {"input missing", dir.File("absent.bin"), dir.File("a.txt"), 0x20420020, 2, ""},
      {"report folder missing", dir.File("img.bin"), dir.File("no/such/a.txt"), 0x20420020, 3,
       dir.File("no/such/a.txt")},
      {"side file blocked", dir.File("side.bin"), dir.File("side.txt"), 0x20420020, 5,
       dir.File("side_cal_data.csv")},
  };
  // The saved platform error differs by case (2, 3 and 5 here), and failedFile names the output
  // that could not be made, empty when the input failed; no case lists a side file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunReport(c.input, c.report);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.osError, c.os);
    EXPECT_EQ(r.failedFile, c.failed);
    EXPECT_TRUE(r.sideFiles.empty());
  }
  // A broken backup file ends the run with its own code, before any report.
  std::vector<uint8_t> file = q470::BuildBackupFile(SmallLibrary(0x20000).b, q470::BackupFields{});
  // One flipped bit in the header's user data makes the backup fail with 0x20420038 before the
  // report is created, unlike the short raw image, which leaves an empty report.
  file[q470::kBhUserData] ^= 1;
  WriteFile(dir.File("broken.bin"), file);
  EXPECT_EQ(RunReport(dir.File("broken.bin"), dir.File("broken.txt")).code, 0x20420038u);
  EXPECT_FALSE(fs::exists(dir.File("broken.txt")));
}

// The paths are relative to the scratch folder, and the working directory is restored right after
// the run so that a failed check cannot leave later tests in it. With the four-character input
// "i.bi" the report is written, but the run ends with 0x20420020 before any side file, so none
// with an empty stem appears.
TEST(NvramReport, ShortInputPathEndsBeforeTheSideFiles) {
  ScratchDir dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.Path());
  WriteFile("i.bi", SmallLibrary(0x20000).b);
  const auto r = RunReport("i.bi", "report.txt");
  fs::current_path(old);
  EXPECT_EQ(r.code, 0x20420020u);
  EXPECT_GT(fs::file_size(dir.File("report.txt")), 0u);
  EXPECT_FALSE(fs::exists(dir.File("_cal_data.csv")));
}

TEST(NvramReport, ProgressCanStopTheRun) {
  ScratchDir dir;
  WriteFile(dir.File("img.bin"), SmallLibrary().b);
  int calls = 0;
  nvreport::Options options;
  // The callback gets the image size as total and a position no greater than it; a non-zero return
  // stops the run, here on the third call, with 0x20400001 and before the first side file.
  options.progress = [&](uint32_t total, uint32_t position) {
    EXPECT_EQ(total, nv::kFullImageSize);
    EXPECT_LE(position, total);
    return ++calls == 3 ? 1 : 0;
  };
  EXPECT_EQ(RunReport(dir.File("img.bin"), dir.File("img.txt"), options).code, 0x20400001u);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(fs::exists(dir.File("img_cal_data.csv")));
}

TEST(NvramReport, RequestRecord) {
  ScratchDir dir;
  WriteFile(dir.File("img.bin"), SmallLibrary(0x20000).b);
  const std::string texts[5] = {dir.File("img.bin"), dir.File("req.txt"), "/defs/system.h", "", ""};
  // A request built by hand: 30 zero bytes with log type 9 at byte 14, then five lengths from byte
  // 16, each a text's size plus its NUL, with the texts appended in order; the last two are empty.
  std::vector<uint8_t> req(30, 0);
  req[14] = 9;
  for (int k = 0; k < 5; ++k) {
    PutLe16(&req[16 + 2 * k], static_cast<uint16_t>(texts[k].size() + 1));
    req.insert(req.end(), texts[k].begin(), texts[k].end());
    req.push_back(0);
  }
  // The input and report paths come from the first two texts, so the report appears as req.txt.
  const auto r = nvreport::FormatNvramReportRequest(req.data(), req.size(), {});
  EXPECT_EQ(r.code, 0u);
  EXPECT_TRUE(fs::exists(dir.File("req.txt")));

  // Lengths that run past the record are refused.
  std::vector<uint8_t> bad = req;
  // 0xFFFF as the first length runs past the record and is refused with 0x20420011, as is a record
  // of 29 bytes, one short of the fixed part.
  PutLe16(&bad[16], 0xFFFF);
  EXPECT_EQ(nvreport::FormatNvramReportRequest(bad.data(), bad.size(), {}).code, 0x20420011u);
  EXPECT_EQ(nvreport::FormatNvramReportRequest(req.data(), 29, {}).code, 0x20420011u);
}

TEST(NvramReport, AuditLogNamesAndFormats) {
  ScratchDir dir;
  Image img = SmallLibrary();
  const uint32_t rec = nv::audit::kBase + nv::audit::kRecords;
  // 2015-08-10 14:30:05, bit-packed: year 6, month 4, day 5, hour 5, minute 6, second 6.
  const uint32_t t = (15u << 26) | (8u << 22) | (10u << 17) | (14u << 12) | (30u << 6) | 5u;
  img.U32(rec + nv::audit::kNewTime, t);
  img.U8(rec + nv::audit::kNewComponent, 3);
  img.U32(rec + nv::audit::kNewValue, 77);
  q470::BackupFields fields;
  fields.codeLevel = "A450";
  WriteFile(dir.File("au.bin"), q470::BuildBackupFile(img.b, fields));
  nvreport::Options options;
  std::string askedWith;
  // The callback receives the definitions path given as the third argument and fills the component
  // names, leaving the second list empty; component 3, written into the record, then prints by its
  // name.
  options.readAuditNames = [&](const std::string& path, std::vector<nvreport::AuditName>* comps,
                               std::vector<nvreport::AuditName>*) {
    askedWith = path;
    comps->push_back({3, "COMPONENT_DRIVE"});
    return TovResult{0};
  };
  ASSERT_EQ(nvreport::FormatNvramReport(dir.File("au.bin"), dir.File("au.txt"), "/defs/system.h", options).code,
            0u);
  EXPECT_EQ(askedWith, "/defs/system.h");
  const std::string log = ReadText(dir.File("au_LibAuditLog.csv"));
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            Crlf("Time,Old Value,New Value,Component,Location,MessageType,TrapID,Result,User Index,Parameters,value\n"));
  // The time is printed with a leading apostrophe, and the new value 77 lands in the last column.
  EXPECT_NE(log.find(Crlf("'15-08-10 14:30:05,0,0,COMPONENT_DRIVE,0,0,0,0,0,0,77\n")), std::string::npos);
  // There is one row for each record slot, kNewCount of them, though only the first was filled.
  EXPECT_EQ(Lines(log), 1u + nv::audit::kNewCount);
}

// End to end: the backup file the simulated library hands out for an NVRAM
// dump (log type 9) formats into a report whose configuration sections show
// the simulator's configuration.
TEST(NvramReport, SimulatorBackupShowsItsConfiguration) {
  const auto sim = support::DefaultSimLibrary();
  ASSERT_TRUE(sim);
  q470sim::Library& lib = *sim;
  const q470sim::LibraryConfig& cfg = lib.config();
  bool ok = false;
  // The backup the simulator gives for log type 9; ok tells whether one was produced.
  const q470sim::Bytes backup = lib.Log(0xFD, 9, &ok);
  ASSERT_TRUE(ok);

  ScratchDir dir;
  WriteFile(dir.File("B1 NVRAMDump node LIB.bin"), backup);
  const auto r = RunReport(dir.File("B1 NVRAMDump node LIB.bin"), dir.File("B1 NVRAMDump node LIB.txt"));
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.isBackup, 1u);
  EXPECT_EQ(r.ucResult, 0u);
  const std::string report = ReadText(dir.File("B1 NVRAMDump node LIB.txt"));

  // The backup header carries the library's identity.
  EXPECT_NE(report.find(" Code Level: " + lib.FirmwareLevel() + "\r\n"), std::string::npos);
  EXPECT_NE(report.find(" Library Serial Number: " + cfg.serial + "\r\n"), std::string::npos);
  EXPECT_NE(report.find(" Library Name: " + cfg.name + "\r\n"), std::string::npos);

  // Frames, their types and first storage elements.
  const std::string summary = Section(report, "*****Library Config Summary*****");
  // Builds the expected summary frame by frame from the simulator's configuration; any frame that
  // is not VEX is expected to print as LTO.
  std::string expected = " Number of Frames: " + std::to_string(cfg.frames.size()) + "\r\n";
  for (size_t k = 1; k <= cfg.frames.size(); ++k) {
    // The first element of column 1 in frame k, as the simulator placed it.
    const unsigned first = lib.ColumnFirst()[k - 1][0];
    char text[200];
    std::snprintf(text, sizeof text, "  Frame %zu\r\n    Drives Installed:     %zu\r\n", k,
                  cfg.frames[k - 1].drives.size());
    expected += text;
    expected += cfg.frames[k - 1].media == nv::kMediaVex ? "    Frame Type:           3 (VEX)\r\n"
                                                         : "    Frame Type:           1 (LTO)\r\n";
    // %-6u pads the decimal to six characters and "0x0%x" puts a zero before the lower-case hex,
    // so 1025 gives "1025  hex:0x0401", as in the logical library section.
    std::snprintf(text, sizeof text, "    First StEA Add:       %-6uhex:0x0%x\r\n", first, first);
    expected += text;
  }
  EXPECT_NE(summary.find(expected), std::string::npos) << summary;

  // The I/O station, the hand-to-eye offsets and the world-wide node name.
  const std::string io = Section(report, "*****CIOA Configuration*****");
  // The station name follows the configuration's io_station text; anything other than "large" or
  // "small" is expected as none.
  EXPECT_NE(io.find(cfg.io_station == "large"   ? "  IOType: 2 (IO_STATION_LARGE)\r\n"
                    : cfg.io_station == "small" ? "  IOType: 1 (IO_STATION_SMALL)\r\n"
                                                : "  IOType: 0 (IO_STATION_NONE)\r\n"),
            std::string::npos)
      << io;
  const std::string values = Section(report, "*****Configuration Values*****");
  EXPECT_NE(values.find("  Hand To Eye X:          " + std::to_string(cfg.hand_to_eye_x) + "\r\n"),
            std::string::npos);
  EXPECT_NE(values.find("  Hand To Eye Y:          " + std::to_string(cfg.hand_to_eye_y) + "\r\n"),
            std::string::npos);
  char wwnn[32];
  // The WWNN prints as 16 upper-case hex digits with leading zeros.
  std::snprintf(wwnn, sizeof wwnn, "%016llX", static_cast<unsigned long long>(cfg.wwnn));
  EXPECT_NE(values.find(std::string("  First WWNN:             ") + wwnn + "\r\n"), std::string::npos);

  // A frame with a four-door station shows it installed.
  for (size_t k = 2; k <= cfg.frames.size(); ++k) {
    if (!cfg.frames[k - 1].four_door) continue;
    const std::string doors = Section(report, "*****4IO Door Configuration Data*****");
    char label[64];
    std::snprintf(label, sizeof label, " Frame #: %zu", k);
    const size_t at = doors.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(doors.find("  Installed:              TRUE\r\n", at), doors.find("\r\n", at) + 2);
  }

  // The unpacked image next to the dump is the simulator's NVRAM.
  std::ifstream uc(dir.File("B1 NVRAMDump node LIB_UC.bin"), std::ios::binary);
  const std::vector<uint8_t> unpacked((std::istreambuf_iterator<char>(uc)), {});
  // The unpacked copy written next to the dump must equal, byte for byte, the NVRAM the simulator
  // built.
  EXPECT_EQ(unpacked, lib.BuiltNvram());
}

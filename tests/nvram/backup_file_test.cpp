// The NVRAM backup file: reading, checking, descrambling, unpacking, the
// header summary and the comment update, on real files in a scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SmallDisk.h"
#include "commands/nvram/NvramBackupFile.h"
#include "formats/NvramBackup.h"
#include "framework/TovBytes.h"

namespace fs = std::filesystem;
using namespace nvram;
using q470::BackupFields;
using q470::BuildBackupFile;

namespace {

using support::ScratchDir;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Re-seals a header after a deliberate change so that only the change under
// test is wrong.
void ResealHeader(std::vector<uint8_t>& f) {
  const uint32_t h = Be32(&f[q470::kBhHeaderSize]);
  PutBe32(&f[h - 4], q470::BackupChecksum(f.data(), h - 4));
}

TovResult ReadAndCheck(const std::string& path, std::vector<uint8_t>* image) {
  BackupFile file;
  uint32_t os = 0;
  TovResult rc = ReadBackupFile(path, &file, &os);
  if (rc != 0) return rc;
  return CheckAndUnpack(&file, image);
}

}  // namespace

TEST(BackupFile, DamagedFilesAreRefusedWithTheirCode) {
  ScratchDir dir;
  const std::vector<uint8_t> image = Pattern(4099);
  BackupFields packed;
  BackupFields stored;
  stored.compress = false;
  const std::vector<uint8_t> good = BuildBackupFile(image, packed);
  const std::vector<uint8_t> goodStored = BuildBackupFile(image, stored);
  const uint32_t h = packed.headerSize;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    TovResult expected;
  };
  std::vector<Case> cases;
  cases.push_back({"434 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 434),
                   kInvalidHeaderSize});
  {
    auto f = good;
    f[7] ^= 0x01;  // one character of the signature
    ResealHeader(f);
    cases.push_back({"signature character", f, kInvalidSignature});
  }
  {
    auto f = good;
    f[q470::kBhSignature + 28] = 'x';  // the signature's zero byte is compared too
    ResealHeader(f);
    cases.push_back({"signature zero byte", f, kInvalidSignature});
  }
  {
    auto f = good;
    f[q470::kBhUserData] = 'Z';  // comment changed, checksum left alone
    cases.push_back({"header checksum", f, kInvalidHeaderChecksum});
  }
  {
    auto f = good;
    f[h + 10] ^= 0x40;  // stored byte of a compressed body
    cases.push_back({"compressed body checksum", f, kInvalidBodyChecksum});
  }
  {
    auto f = goodStored;
    f[h + 10] ^= 0x40;  // stored body: caught by the unpacked-data checksum
    cases.push_back({"stored body checksum", f, kInvalidBodyChecksum});
  }
  {
    auto f = good;
    PutBe32(&f[q470::kBhValidForBackup], 0);
    ResealHeader(f);
    cases.push_back({"Valid for Backup 0", f, kNotValidForBackup});
  }
  cases.push_back({"one byte short of H + C",
                   std::vector<uint8_t>(good.begin(), good.end() - 1), kInvalidBackupSize});
  cases.push_back({"one byte short of H + U (stored)",
                   std::vector<uint8_t>(goodStored.begin(), goodStored.end() - 1),
                   kInvalidBackupSize});
  {
    auto f = good;
    PutBe32(&f[q470::kBhHeaderSize], 0xFFFFFFF0u);
    cases.push_back({"header size beyond the file", f, kInvalidBackupSize});
  }
  {
    auto f = good;
    PutBe32(&f[q470::kBhHeaderSize], 100);  // checksum at 96 would sit inside the comment
    cases.push_back({"header size below the comment", f, kInvalidHeaderSize});
  }
  {
    auto f = good;
    PutBe32(&f[q470::kBhHeaderSize], 2);  // H - 5 would be negative
    cases.push_back({"header size 2", f, kInvalidHeaderSize});
  }
  {
    // A compressed body whose stream is cut: field 78 is made to match the
    // shorter body, so only the unpacking can notice.
    auto f = good;
    const uint32_t c = Be32(&f[q470::kBhCompressedSize]) / 2 & ~3u;
    f.resize(h + c);
    PutBe32(&f[q470::kBhCompressedSize], c);
    PutBe32(&f[q470::kBhStoredChecksum], q470::BackupChecksum(&f[h], c));
    ResealHeader(f);
    cases.push_back({"truncated lh5 stream", f, kInvalidBodyChecksum});
  }
  {
    // Garbage instead of an lh5 stream, with consistent checksums.
    auto f = good;
    for (size_t i = h; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 37);
    PutBe32(&f[q470::kBhStoredChecksum], q470::BackupChecksum(&f[h], f.size() - h));
    ResealHeader(f);
    cases.push_back({"garbage lh5 stream", f, kInvalidBodyChecksum});
  }
  {
    // A damaged header may claim any unpacked size; it is refused, not tried.
    auto f = good;
    PutBe32(&f[q470::kBhUncompressedSize], 0xFFFFFFFFu);
    ResealHeader(f);
    cases.push_back({"huge unpacked size", f, kMallocFailed});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("damaged.bin");
    WriteFile(path, c.bytes);
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadAndCheck(path, &out), c.expected);
  }

  // The undamaged originals pass.
  for (const auto* f : {&good, &goodStored}) {
    const std::string path = dir.File("good.bin");
    WriteFile(path, *f);
    std::vector<uint8_t> out;
    ASSERT_EQ(ReadAndCheck(path, &out), 0u);
    EXPECT_EQ(out, image);
  }
}

TEST(BackupFile, FilesThatCannotBeOpenedKeepThePlatformError) {
  ScratchDir dir;
  fs::create_directory(dir.File("folder.bin"));
  struct Case {
    const char* name;
    std::string path;
    uint32_t os;
  };
  const Case cases[] = {
      {"missing file", dir.File("absent.bin"), 2},
      {"a folder of that name", dir.File("folder.bin"), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupFile file;
    uint32_t os = 0;
    EXPECT_EQ(ReadBackupFile(c.path, &file, &os), kCreateFileFailed);
    EXPECT_EQ(os, c.os);
    std::vector<uint8_t> bytes;
    os = 0;
    EXPECT_EQ(ReadWholeFile(c.path, &bytes, &os), kCreateFileFailed);
    EXPECT_EQ(os, c.os);
  }
}

// A stored body built by hand, independent of the producer helper: every whole
// word is descrambled as rotl(w ^ 0x5A3C96E1, 7); the two trailing bytes stay
// as they are and lie outside the checksum; field 78 is not examined.
TEST(BackupFile, StoredBodyDescramblesWholeWordsOnly) {
  ScratchDir dir;
  const uint32_t h = 440;
  std::vector<uint8_t> f(h + 10, 0);
  std::memcpy(f.data(), "***Q470 NVRAM BACKUP FILE***", 29);
  PutBe32(&f[58], h);
  PutBe32(&f[70], 10);          // U
  PutBe32(&f[74], 0);           // C = 0: stored
  PutBe32(&f[78], 0xDEADBEEF);  // not examined for a stored body
  PutBe32(&f[82], 0x1E4B70ADu + 0x04604CA4u);
  PutBe32(&f[130], 1);
  const uint8_t body[10] = {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
  std::memcpy(&f[h], body, sizeof body);
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 4 <= h - 4; i += 4) sum += Be32(&f[i]);
  PutBe32(&f[h - 4], sum);
  const std::string path = dir.File("hand.bin");
  WriteFile(path, f);

  std::vector<uint8_t> image;
  ASSERT_EQ(ReadAndCheck(path, &image), 0u);
  const std::vector<uint8_t> expected = {0x1E, 0x4B, 0x70, 0xAD, 0x04, 0x60,
                                         0x4C, 0xA4, 0xAA, 0xBB};
  EXPECT_EQ(image, expected);

  // The trailing bytes are outside the checksum: changing them still passes.
  f[h + 9] = 0x01;
  WriteFile(path, f);
  ASSERT_EQ(ReadAndCheck(path, &image), 0u);
  EXPECT_EQ(image[9], 0x01);
}

TEST(BackupFile, CompressedAndStoredBodiesUnpackToTheImage) {
  ScratchDir dir;
  const size_t sizes[] = {1, 3, 4, 4099, 0x20000, 70000 * 2};  // several lh5 blocks
  for (const size_t n : sizes) {
    for (const bool compress : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (compress ? " compressed" : " stored"));
      const std::vector<uint8_t> image = Pattern(n, static_cast<uint32_t>(n));
      BackupFields fields;
      fields.compress = compress;
      const std::vector<uint8_t> file = BuildBackupFile(image, fields);
      EXPECT_EQ(Be32(&file[q470::kBhCompressedSize]) != 0, compress);
      const std::string path = dir.File("body.bin");
      WriteFile(path, file);
      NvramImage loaded;
      uint32_t os = 0;
      ASSERT_EQ(LoadNvramImage(path, &loaded, &os), 0u);
      EXPECT_TRUE(loaded.isBackup);
      EXPECT_EQ(loaded.image, image);
      EXPECT_EQ(loaded.header.size(), fields.headerSize);
      EXPECT_EQ(std::memcmp(loaded.header.data(), file.data(), fields.headerSize), 0);
    }
  }
}

// A stream written by hand: one block of three commands, each a match of
// length 3 at distance 1 (single-symbol trees, no bits per command). Nothing
// has been output yet, so the copies come from the window's initial content,
// which must be blanks.
TEST(BackupFile, Lh5WindowStartsWithBlanks) {
  // bits: block size 3 (16), pre-code n=0 (5) value 0 (5), literal tree n=0 (9)
  // value 256 (9), position tree n=0 (4) value 0 (4) = 52 bits.
  uint64_t bits = 0;
  int count = 0;
  auto put = [&](uint64_t v, int n) {
    bits = (bits << n) | v;
    count += n;
  };
  put(3, 16);
  put(0, 5);
  put(0, 5);
  put(0, 9);
  put(256, 9);
  put(0, 4);
  put(0, 4);
  bits <<= (56 - count);
  std::vector<uint8_t> stream(7);
  for (int i = 0; i < 7; ++i) stream[i] = static_cast<uint8_t>(bits >> (48 - 8 * i));
  std::vector<uint8_t> out;
  ASSERT_EQ(Lh5Unpack(stream.data(), stream.size(), 9, &out), 0u);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(9, ' '));
}

TEST(BackupFile, Lh5UnpackNeverReadsPastItsSource) {
  // Every prefix of a valid stream, each in a buffer of exactly its size (the
  // sanitizers catch any read beyond): a result code or the data, never more.
  const std::vector<uint8_t> data = Pattern(300);
  const std::vector<uint8_t> stream = q470::Lh5PackLiterals(data.data(), data.size());
  for (size_t n = 0; n <= stream.size(); ++n) {
    std::vector<uint8_t> src(stream.begin(), stream.begin() + static_cast<long>(n));
    std::vector<uint8_t> out;
    const TovResult rc = Lh5Unpack(src.data(), src.size(), data.size(), &out);
    EXPECT_TRUE(rc == 0 || rc == kInvalidBodyChecksum) << n;
    EXPECT_EQ(out.size(), data.size());
    if (n == stream.size()) {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(out, data);
    }
  }
}

TEST(BackupFile, TimestampPrintsEachBcdDigit) {
  struct Case {
    uint8_t bytes[7];  // century, year, month, day, (not shown), hour, minute
    const char* text;
  };
  const Case cases[] = {
      {{0x20, 0x15, 0x08, 0x10, 0x99, 0x14, 0x30}, "08/10/2015 14:30"},
      {{0x19, 0x99, 0x12, 0x31, 0x00, 0x23, 0x59}, "12/31/1999 23:59"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "00/00/0000 00:00"},
      // Not BCD: the nibble is still printed as '0' + nibble.
      {{0x20, 0x1A, 0x0F, 0x01, 0x00, 0x00, 0x00}, "0?/01/201: 00:00"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> header(100, 0);
    std::memcpy(&header[62], c.bytes, 7);
    EXPECT_EQ(BackupTimestampText(header.data()), c.text);
  }
}

TEST(BackupFile, HeaderSummaryFillsItsTexts) {
  ScratchDir dir;
  BackupFields fields;
  fields.serialNumber = "78A1234567";
  fields.libraryName = "Library in building 2";
  fields.codeLevel = "9600";
  fields.comment = "before the frame upgrade";
  const std::string path = dir.File("sum.bin");
  WriteFile(path, BuildBackupFile(Pattern(2000), fields));

  std::vector<uint8_t> out(kHeaderSummarySize, 0xCC);
  TovResult cause = 1;
  uint32_t os = 1;
  ASSERT_EQ(FillHeaderSummary(path, out.data(), &cause, &os), 0u);
  EXPECT_EQ(cause, 0u);
  auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(&out[at])); };
  EXPECT_EQ(text(14), "78A1234567");
  EXPECT_EQ(text(25), "Library in building 2");
  EXPECT_EQ(text(56), "9600");
  EXPECT_EQ(text(61), "08/10/2015 14:30");
  EXPECT_EQ(text(82), "before the frame upgrade");
  EXPECT_EQ(out[382], 0);
  EXPECT_EQ(out[0], 0xCC);  // the record header is the task's

  // Reading failures and checking failures have their own codes.
  EXPECT_EQ(FillHeaderSummary(dir.File("absent.bin"), out.data(), &cause, &os), kBackupReadFailed);
  EXPECT_EQ(cause, kCreateFileFailed);
  std::vector<uint8_t> bad = ReadFile(path);
  bad[q470::kBhLibraryName] = '#';
  WriteFile(path, bad);
  EXPECT_EQ(FillHeaderSummary(path, out.data(), &cause, &os), kInvalidBackupHeader);
  EXPECT_EQ(cause, kInvalidHeaderChecksum);
}

TEST(BackupFile, CommentUpdateRewritesOnlyTheHeader) {
  ScratchDir dir;
  BackupFields fields;
  fields.comment = "old comment";
  const std::string path = dir.File("comment.bin");
  const std::vector<uint8_t> original = BuildBackupFile(Pattern(5000), fields);
  WriteFile(path, original);

  // Changing a comment character by hand breaks the header checksum ...
  {
    std::vector<uint8_t> tampered = original;
    tampered[q470::kBhUserData] = 'O';
    WriteFile(dir.File("tampered.bin"), tampered);
    std::vector<uint8_t> image;
    EXPECT_EQ(ReadAndCheck(dir.File("tampered.bin"), &image), kInvalidHeaderChecksum);
    // ... and such a file is not accepted for an update either.
    uint8_t comment[300] = {'x'};
    TovResult cause = 0;
    uint32_t os = 0;
    EXPECT_EQ(UpdateUserField(dir.File("tampered.bin"), comment, &cause, &os),
              kHeaderUpdateFailed);
    EXPECT_EQ(cause, kInvalidHeaderChecksum);
  }

  // ... while the update recomputes it, and the file passes again.
  uint8_t comment[300] = {};
  const char text[] = "after the frame upgrade";
  std::memcpy(comment, text, sizeof text - 1);
  TovResult cause = 1;
  uint32_t os = 1;
  ASSERT_EQ(UpdateUserField(path, comment, &cause, &os), 0u);
  const std::vector<uint8_t> updated = ReadFile(path);
  ASSERT_EQ(updated.size(), original.size());
  const uint32_t h = fields.headerSize;
  EXPECT_TRUE(std::equal(updated.begin() + h, updated.end(), original.begin() + h))
      << "the NVRAM data part must not change";
  EXPECT_EQ(std::memcmp(&updated[q470::kBhUserData], comment, 300), 0);
  std::vector<uint8_t> image;
  EXPECT_EQ(ReadAndCheck(path, &image), 0u);
  std::vector<uint8_t> summary(kHeaderSummarySize);
  ASSERT_EQ(FillHeaderSummary(path, summary.data(), nullptr, nullptr), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&summary[82]), text);

  // A file longer than its header says is refused and left as it was.
  std::vector<uint8_t> longer = updated;
  longer.push_back(0);
  WriteFile(path, longer);
  EXPECT_EQ(UpdateUserField(path, comment, &cause, &os), kHeaderUpdateFailed);
  EXPECT_EQ(cause, kReadFileFailed);
  EXPECT_EQ(ReadFile(path), longer);

  // A missing file.
  EXPECT_EQ(UpdateUserField(dir.File("absent.bin"), comment, &cause, &os), kHeaderUpdateFailed);
  EXPECT_EQ(cause, kCreateFileFailed);
  EXPECT_EQ(os, 2u);
}

// The comment update replaces the file whole or not at all: on a full disk
// the backup stays as it was.
TEST(BackupFile, CommentUpdateOnAFullDiskLeavesTheBackupAsItWas) {
  support::SmallDisk disk;
  ASSERT_TRUE(disk.Ready());
  SCOPED_TRACE(disk.KindName());
  const std::string path = disk.File("backup.bin");
  const std::vector<uint8_t> original = BuildBackupFile(Pattern(300 * 1024), BackupFields{});
  WriteFile(path, original);
  uint8_t comment[300] = {'n', 'e', 'w'};
  TovResult cause = 0;
  uint32_t os = 0;
  disk.Fill();
  EXPECT_EQ(UpdateUserField(path, comment, &cause, &os), kHeaderUpdateFailed);
  disk.Free();
  EXPECT_EQ(cause, kWriteFileFailed);
  EXPECT_EQ(os, 112u);
  EXPECT_TRUE(ReadFile(path) == original);
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.Path()), fs::directory_iterator{}), 1);
}

TEST(BackupFile, RawImagesNeedTheMinimumLength) {
  ScratchDir dir;
  struct Case {
    size_t size;
    TovResult expected;
  };
  const Case cases[] = {{0x20000, 0}, {0x1FFFF, kReadFileFailed}, {0x30001, 0},
                        {100, kInvalidHeaderSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> raw = Pattern(c.size, 7);
    const std::string path = dir.File("raw.bin");
    WriteFile(path, raw);
    NvramImage img;
    uint32_t os = 0;
    EXPECT_EQ(LoadNvramImage(path, &img, &os, 0x20000), c.expected);
    if (c.expected == 0) {
      EXPECT_FALSE(img.isBackup);
      EXPECT_TRUE(img.header.empty());
      EXPECT_EQ(img.image, raw);
    }
  }
  // A backup file whose unpacked image is short is refused the same way.
  const std::string path = dir.File("small.bin");
  WriteFile(path, BuildBackupFile(Pattern(0x1FFFF), BackupFields{}));
  NvramImage img;
  uint32_t os = 0;
  EXPECT_EQ(LoadNvramImage(path, &img, &os, 0x20000), kReadFileFailed);
  // Any other failure than the missing signature is not taken as a raw image.
  std::vector<uint8_t> broken = ReadFile(path);
  broken[q470::kBhUserData] ^= 1;
  WriteFile(path, broken);
  EXPECT_EQ(LoadNvramImage(path, &img, &os, 0x20000), kInvalidHeaderChecksum);
}

// NVRAM backup files as the simulated library produces and checks them:
// header fields, the three checksums, the scrambled (and packed) body.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/NvramBackup.h"
#include "sim/Backup.h"
#include "sim/Lh5.h"
#include "sim/SimBytes.h"

namespace {

using q470sim::Be32;
using q470sim::Bytes;

// A zero image with pseudo-random bytes at pseudo-random gaps from a fixed seed; the restore test
// compares against a second Image() call, which relies on the same seed giving the same bytes.
Bytes Image() {
  Bytes img(0x20000 + 6, 0);  // a length that is not a multiple of 4
  q470sim::Rng rng(5);
  for (size_t i = 0; i < img.size(); i += 1 + rng.Below(64)) img[i] = static_cast<uint8_t>(rng.Next());
  return img;
}

q470sim::BackupInfo Info(bool compress) {
  q470sim::BackupInfo info;
  info.code_level = "A120";
  info.serial = "7854321";
  info.name = "TEST LIBRARY";
  info.compress = compress;
  info.time = 1439217000;  // 2015-08-10 14:30:00 UTC
  return info;
}

/// What the tool does to the stored body: descramble every whole word.
Bytes Descramble(Bytes b) {
  // Only whole words are descrambled: of the 0x20006 bytes from Image(), the first 0x20004 are
  // changed and the last 2 stay as stored.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) q470sim::PutBe32(&b[i], q470::DescrambleWord(Be32(&b[i])));
  return b;
}

TEST(BackupFile, HeaderChecksumsAndBodyReadAsTheToolReadsThem) {
  const Bytes img = Image();
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "packed" : "stored");
    const Bytes f = q470sim::MakeBackupFile(img, Info(compress));
    ASSERT_GE(f.size(), q470::kBackupMinFileSize);
    EXPECT_EQ(0, std::memcmp(f.data(), q470::kBackupSignature, q470::kBackupSignatureCompared));
    // H is the header size, U the image size, and C the packed size, or 0 for a stored body; the
    // body follows the header, so the file is H + C or H + U bytes long.
    const uint32_t H = Be32(&f[q470::kBhHeaderSize]);
    const uint32_t U = Be32(&f[q470::kBhUncompressedSize]);
    const uint32_t C = Be32(&f[q470::kBhCompressedSize]);
    EXPECT_EQ(U, img.size());
    EXPECT_EQ(compress, C != 0);
    ASSERT_EQ(f.size(), H + (C ? C : U));
    // The header's last word is a checksum over every header byte before it.
    EXPECT_EQ(Be32(&f[H - 4]), q470::BackupChecksum(f.data(), H - 4));
    EXPECT_EQ(Be32(&f[q470::kBhValidForBackup]), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[q470::kBhCodeLevel]), 4), "A120");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[q470::kBhSerialNumber])), "7854321");
    // Timestamp: packed BCD century, year, month, day, -, hour, minute.
    const uint8_t* ts = &f[q470::kBhTimestamp];
    EXPECT_EQ(ts[0], 0x20);
    EXPECT_EQ(ts[1], 0x15);
    EXPECT_EQ(ts[2], 0x08);
    EXPECT_EQ(ts[3], 0x10);
    EXPECT_EQ(ts[5], 0x14);
    EXPECT_EQ(ts[6], 0x30);

    const Bytes stored(f.begin() + H, f.end());
    if (C) {
      // A checksum over the stored body is checked here only for a packed file.
      EXPECT_EQ(Be32(&f[q470::kBhStoredChecksum]), q470::BackupChecksum(stored.data(), stored.size()));
    }
    // The body is descrambled before it is unpacked.
    Bytes body = Descramble(stored);
    if (C) {
      Bytes out;
      ASSERT_TRUE(q470sim::Lh5Decode(body, U, &out));
      body = out;
    }
    EXPECT_TRUE(body == img);
    // The data checksum covers the unpacked image.
    EXPECT_EQ(Be32(&f[q470::kBhDataChecksum]), q470::BackupChecksum(body.data(), body.size()));
    if (!C) {
      // The trailing part of fewer than four bytes stays as it is.
      EXPECT_TRUE(std::equal(img.end() - 2, img.end(), f.end() - 2));
      // The first word differs, which shows the body was scrambled and not copied.
      EXPECT_NE(Be32(&stored[0]), Be32(&img[0]));  // scrambled
    }
  }
}

TEST(BackupFile, BusyLibraryMarksTheBackupInvalid) {
  // valid false sets the valid field to 0 but keeps a correct header checksum, and CheckBackupFile
  // still rejects the file with its own verdict, 4.
  auto info = Info(true);
  info.valid = false;
  const Bytes f = q470sim::MakeBackupFile(Image(), info);
  EXPECT_EQ(Be32(&f[q470::kBhValidForBackup]), 0u);
  const uint32_t H = Be32(&f[q470::kBhHeaderSize]);
  EXPECT_EQ(Be32(&f[H - 4]), q470::BackupChecksum(f.data(), H - 4));  // still a well-formed file
  Bytes img;
  EXPECT_EQ(q470sim::CheckBackupFile(f, &img), 4);
}

TEST(BackupFile, RestoreCheckNamesWhatIsWrong) {
  const Bytes good = q470sim::MakeBackupFile(Image(), Info(true));
  const uint32_t H = Be32(&good[q470::kBhHeaderSize]);
  struct Case {
    const char* name;
    void (*damage)(Bytes&, uint32_t);
    int verdict;
  };
  // The verdicts these cases show: 1 for a short file, a bad signature or a body length that does
  // not match the header, 2 for a header checksum that no longer fits, 3 for damage in the stored
  // body, and 0 with the image filled in for an intact file.
  const Case cases[] = {
      {"intact", [](Bytes&, uint32_t) {}, 0},
      {"too short", [](Bytes& f, uint32_t) { f.resize(434); }, 1},
      {"signature", [](Bytes& f, uint32_t) { f[3] = 'X'; }, 1},
      {"body cut short", [](Bytes& f, uint32_t) { f.pop_back(); }, 1},
      {"comment changed, header checksum not", [](Bytes& f, uint32_t) { f[q470::kBhUserData] = 'x'; }, 2},
      {"stored byte flipped", [](Bytes& f, uint32_t h) { f[h + 10] ^= 0x40; }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = good;
    c.damage(f, H);
    Bytes img;
    EXPECT_EQ(q470sim::CheckBackupFile(f, &img), c.verdict);
    if (c.verdict == 0) {
      EXPECT_TRUE(img == Image());
    }
  }
}

}  // namespace

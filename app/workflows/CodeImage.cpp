#include "app/workflows/CodeImage.h"
#include "app/MurPxPaths.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/jobs/MurPxJob.h"
#include "platform/Errors.h"

namespace {

/// Reads pieces of an image at any offset. A piece that reaches beyond the
/// end of the file is no piece (nullopt) and leaves the reader usable; a
/// failed open or read sets osError and failed().
class ImageFile {
 public:
  explicit ImageFile(const QString& path) {
    const std::string name = PathToBytes(path);
    // Only plain files are images: a folder opens for reading on this
    // platform and a named pipe would block.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(name, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
      osError_ = plat::kErrAccessDenied;
      return;
    }
    errno = 0;
    f_.reset(std::fopen(name.c_str(), "rb"));
    if (!f_) osError_ = plat::ErrorFromErrno(errno);
  }
  bool failed() const { return osError_ != 0; }
  uint32_t osError() const { return osError_; }

  /// n bytes at offset; nullopt when the file ends before them (or a read
  /// failed, which failed() then tells).
  std::optional<std::vector<uint8_t>> At(uint64_t offset, size_t n) {
    if (failed()) return std::nullopt;
    std::vector<uint8_t> b(n);
    errno = 0;
    if (offset > static_cast<uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(f_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
      osError_ = plat::ErrorFromErrno(errno != 0 ? errno : EINVAL);
      return std::nullopt;
    }
    const size_t got = std::fread(b.data(), 1, n, f_.get());
    if (std::ferror(f_.get())) {
      osError_ = plat::ErrorFromErrno(errno != 0 ? errno : EIO);
      return std::nullopt;
    }
    if (got != n) return std::nullopt;  // beyond the end: no piece
    return b;
  }

  /// True when the bytes at offset equal text (ASCII).
  bool Has(uint64_t offset, const char* text) {
    const size_t n = std::strlen(text);
    const auto b = At(offset, n);
    return b && std::memcmp(b->data(), text, n) == 0;
  }

 private:
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> f_;
  uint32_t osError_ = 0;
};

/// The signature header's marker, read little-endian.
constexpr uint32_t kSignatureMarker = 0xF549CDA8;
constexpr size_t kLibHeaderSize = 28;

/// The EBCDIC form of an id of capital letters and digits.
std::string Ebcdic(const char* ascii) {
  std::string out;
  for (const char* p = ascii; *p; ++p) {
    const char c = *p;
    uint8_t e = 0x40;  // blank
    if (c >= 'A' && c <= 'I') e = static_cast<uint8_t>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') e = static_cast<uint8_t>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') e = static_cast<uint8_t>(0xE2 + (c - 'S'));
    else if (c >= '0' && c <= '9') e = static_cast<uint8_t>(0xF0 + (c - '0'));
    out.push_back(static_cast<char>(e));
  }
  return out;
}

/// Where a test looks.
enum class Tag { None, At20062, At40062 };
struct DriveImageRule {
  DriveImageType image;
  Tag tagAt;
  const char* tag;      ///< two characters at the tag offset (nullptr: no tag)
  const char* id;       ///< the eight characters at offset 24 (nullptr: no id)
  bool ebcdic;          ///< the id may also be in EBCDIC
};

/// The tests after the tag at 0x8038, in their order.
constexpr DriveImageRule kIdRules[] = {
    {{0x30, "SCSI LTO2 code image"}, Tag::At20062, "dl", "AJEFGP99", true},
    {{0x40, "FC LTO2 code image"}, Tag::At20062, "cf", "AJEFGP9A", true},
    {{0x50, "Q811(Vexan) code image"}, Tag::None, nullptr, "AJEFGP9E", false},
    {{0x80, "Q811(Vexan) Gen2 code image"}, Tag::None, nullptr, "AJEFAX5C", false},
    {{0xC0, "Q811(Vexan) Gen3 code image"}, Tag::None, nullptr, "AJEFAX6D", false},
    {{0x60, "SCSI LTO3 code image"}, Tag::At20062, "yb", "AJEFAX50", true},
    {{0x70, "FC LTO3 code image"}, Tag::At20062, "cf", "AJEFAX52", true},
    {{0xA0, "SCSI LTO4 code image"}, Tag::At40062, "dn", "AJEFAX6A", true},
    {{0xB0, "FC LTO4 code image"}, Tag::At40062, "cf", "AJEFAX6B", true},
};
constexpr DriveImageRule kLastIdRules[] = {
    {{0xE0, "Q811(Vexan) Gen4 code image"}, Tag::None, nullptr, "AJEFAX78", false},
    {{0xF0, "Q811(Vexan) Gen5 code image"}, Tag::None, nullptr, "AJEFAX86", false},
};
struct MarkRule {
  DriveImageType image;
  uint64_t offset;
  const char* mark;
};
constexpr MarkRule kMarkRules[] = {
    {{0xD0, "FC LTO5 Code image"}, 0x40062, "LTO5"},
    {{0x20, "FC LTO6 Code image"}, 0x327, "LTO6"},
    {{0x00, "FC LTO7 Code image"}, 0x327, "LTO7"},
};
constexpr uint64_t kTag8038 = 0x8038;
constexpr uint64_t kIdOffset = 24;

bool Matches(ImageFile& f, const DriveImageRule& r) {
  if (r.tag != nullptr) {
    const uint64_t at = r.tagAt == Tag::At20062 ? 0x20062 : 0x40062;
    if (!f.Has(at, r.tag)) return false;
  }
  if (r.id == nullptr) return true;
  if (f.Has(kIdOffset, r.id)) return true;
  return r.ebcdic && f.Has(kIdOffset, Ebcdic(r.id).c_str());
}

}  // namespace

LibraryImageCheck CheckLibraryImage(const QString& path) {
  LibraryImageCheck c;
  ImageFile f(path);
  uint64_t offset = 0;
  while (!f.failed()) {
    const auto h = f.At(offset, kLibHeaderSize);
    if (!h) break;  // a header cut short by the end of the file
    const uint8_t* p = h->data();
    const uint32_t length = static_cast<uint32_t>(p[8]) << 24 | static_cast<uint32_t>(p[9]) << 16 |
                            static_cast<uint32_t>(p[10]) << 8 | p[11];
    const uint32_t marker = static_cast<uint32_t>(p[12]) | static_cast<uint32_t>(p[13]) << 8 |
                            static_cast<uint32_t>(p[14]) << 16 | static_cast<uint32_t>(p[15]) << 24;
    if (marker == kSignatureMarker) {
      c.verdict = ImageVerdict::Found;
      c.version.assign(reinterpret_cast<const char*>(p + 4), 4);
      return c;
    }
    if (length == 0) break;
    offset += length;  // below 2^33 + the file size: no wrap
  }
  if (f.failed()) {
    c.verdict = ImageVerdict::FileError;
    c.osError = f.osError();
  }
  return c;
}

DriveImageCheck IdentifyDriveImage(const QString& path) {
  DriveImageCheck c;
  ImageFile f(path);
  std::optional<DriveImageType> found;
  if (f.Has(kTag8038, "er")) found = DriveImageType{0xFF, "Drive"};
  else if (f.Has(kTag8038, "cf")) found = DriveImageType{0x10, "FC LTO1 code image"};
  for (const DriveImageRule& r : kIdRules) {
    if (found || f.failed()) break;
    if (Matches(f, r)) found = r.image;
  }
  for (const MarkRule& r : kMarkRules) {
    if (found || f.failed()) break;
    if (f.Has(r.offset, r.mark)) found = r.image;
  }
  for (const DriveImageRule& r : kLastIdRules) {
    if (found || f.failed()) break;
    if (Matches(f, r)) found = r.image;
  }
  if (f.failed()) {
    c.verdict = ImageVerdict::FileError;
    c.osError = f.osError();
  } else if (found) {
    c.verdict = ImageVerdict::Found;
    c.image = *found;
  }
  return c;
}

QString ImageFileErrorText(const QString& path, uint32_t osError) {
  return QStringLiteral("%1\n%2").arg(path, ResultLine(osError));
}

QString NoSignatureText(const QString& path) {
  return QStringLiteral("Could not find valid code signature in\n%1").arg(path);
}

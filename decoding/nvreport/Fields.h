// Field printers of the NVRAM report: labelled values, titles, record
// labels and the packed time stamps, in the report's own formats.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "decoding/nvreport/Image.h"
#include "formats/NvramLayout.h"

namespace nvreport::detail {

using namespace q470::nvram;

inline const char* MediaName(unsigned v) {
  switch (v) {
    case kMediaLto: return " (LTO)";
    case kMediaDlt: return " (DLT)";
    case kMediaVex: return " (VEX)";
    default: return "";
  }
}
inline const char* TrueFalse(unsigned v) { return v != 0 ? "TRUE" : "FALSE"; }
inline const char* YesNo(unsigned v) { return v != 0 ? "YES" : "NO"; }

/// '*' for every character of a secret text field, so its length shows but
/// not its content.
inline std::string Masked(const Img& img, uint32_t o, uint32_t width) {
  return std::string(img.Text(o, width).size(), '*');
}

// Field lines: the label (with its leading blanks and colon) padded to 26
// characters, then the value in the family's formats.
inline void F32(std::string& o, const char* label, uint32_t v) { Appendf(o, "%-26s%u (0x%08x)\n", label, v, v); }
inline void F16(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u (0x%04x)\n", label, v, v); }
inline void F8(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u (0x%02x)\n", label, v, v); }
inline void FDec(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u\n", label, v); }
inline void FSigned(std::string& o, const char* label, int v) { Appendf(o, "%-26s%d\n", label, v); }
inline void FEa(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%-6uhex:0x0%x\n", label, v, v); }
inline void FFlag(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%s\n", label, TrueFalse(v)); }
inline void FYes(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%s\n", label, YesNo(v)); }
inline void FText(std::string& o, const char* label, const std::string& v) {
  Appendf(o, "%-26s", label);
  o += v;
  o += '\n';
}
inline void FMedia(std::string& o, const char* label, unsigned v) { Appendf(o, "%-26s%u%s\n", label, v, MediaName(v)); }
inline void FIp(std::string& o, const char* label, const Img& img, uint32_t at) {
  Appendf(o, "%-26s%u.%u.%u.%u\n", label, img.U8(at), img.U8(at + 1), img.U8(at + 2), img.U8(at + 3));
}
inline void FVolser(std::string& o, const char* label, const Img& img, uint32_t at) {
  FText(o, label, img.Chars(at, 8));
}

/// Section title: the title padded to 44 characters and its start offset.
inline void Title(std::string& o, const char* title, uint32_t at) { Appendf(o, "%-44sStartAddr: 0x0%x\n", title, at); }
/// Title of a structure section: begins with a line end, start on its own line.
inline void StructTitle(std::string& o, const char* title, uint32_t at) {
  const std::string t = std::string("\n") + title;
  Appendf(o, "%-44s\nStartAddr: 0x0%x\n", t.c_str(), at);
}
/// A record label padded to 44 characters and the record's own offset.
__attribute__((format(printf, 3, 4))) inline void Rec(std::string& o, uint32_t at, const char* fmt, ...) {
  char label[128];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(label, sizeof label, fmt, ap);
  va_end(ap);
  Appendf(o, "%-44sStartAddr: 0x0%x\n", label, at);
}

/// A time stamp bit-packed from the most significant bit: year 6, month 4,
/// day 5, hour 5, minute 6, second 6.
inline std::string PackedTime(uint32_t t) {
  std::string s;
  Appendf(s, "'%02d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t >> 26), static_cast<int>((t >> 22) & 0xF),
      static_cast<int>((t >> 17) & 0x1F), static_cast<int>((t >> 12) & 0x1F),
      static_cast<int>((t >> 6) & 0x3F), static_cast<int>(t & 0x3F));
  return s;
}

/// Frames that the image's configuration declares (1..16; a negative or zero
/// count gives none).
inline int FrameCount(const Img& img) {
  const int f = img.S8(cid::At(cid::kFrameCount));
  return std::clamp(f, 0, kMaxFrames);
}
inline unsigned LogicalLibraryCount(const Img& img) { return img.U8(cid::At(cid::kLogicalLibraryCount)); }

}  // namespace nvreport::detail

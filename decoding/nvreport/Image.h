// The NVRAM report's view of the image: every read is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoding/TovFormatText.h"
#include "framework/TovBytes.h"

namespace nvreport::detail {

using tovtext::Appendf;

/// Bounds-checked view of the image. Reads outside it give 0, so a printer
/// never reads past the end; printers leave out records that do not lie
/// wholly inside the image.
class Img {
 public:
  Img(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Size() const { return n_; }
  bool Has(uint64_t off, uint64_t len) const { return off + len <= n_; }
  uint8_t U8(uint32_t o) const { return o < n_ ? p_[o] : 0; }
  int8_t S8(uint32_t o) const { return static_cast<int8_t>(U8(o)); }
  uint16_t U16(uint32_t o) const { return Has(o, 2) ? Be16(p_ + o) : 0; }
  uint32_t U24(uint32_t o) const { return Has(o, 3) ? Be24(p_ + o) : 0; }
  uint32_t U32(uint32_t o) const { return Has(o, 4) ? Be32(p_ + o) : 0; }
  int32_t S32(uint32_t o) const { return static_cast<int32_t>(U32(o)); }
  /// 32 bits stored least significant byte first.
  uint32_t U32Le(uint32_t o) const { return Has(o, 4) ? Le32(p_ + o) : 0; }
  /// A text field: up to its width or its first zero byte.
  std::string Text(uint32_t o, uint32_t width) const {
    std::string s;
    for (uint32_t i = 0; i < width && o + i < n_ && p_[o + i] != 0; ++i) {
      s.push_back(static_cast<char>(p_[o + i]));
    }
    return s;
  }
  /// Exactly n characters, as "%c" prints them, except that a zero byte (an
  /// unused volume serial) shows as a blank: a text report must not carry
  /// zero bytes.
  std::string Chars(uint32_t o, uint32_t n) const {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t c = U8(o + i);
      s.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    return s;
  }
  std::string Hex(uint32_t o, uint32_t n, const char* sep = "") const {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
      if (i != 0) s += sep;
      Appendf(s, "%02X", U8(o + i));
    }
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace nvreport::detail

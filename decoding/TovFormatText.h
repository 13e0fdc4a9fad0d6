// Small text helpers shared by the log formatters: they build lines in a
// std::string without going through printf for every byte.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tovtext {

inline constexpr char kHexUpper[] = "0123456789ABCDEF";

/// "%02X"
inline void Hex2(std::string& out, uint8_t v) {
  out.push_back(kHexUpper[v >> 4]);
  out.push_back(kHexUpper[v & 15]);
}

/// "%X"
inline void HexU(std::string& out, uint32_t v) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHexUpper[v & 15];
    v >>= 4;
  } while (v);
  while (n) out.push_back(buf[--n]);
}

/// "%d" (and "%u" for non-negative values).
inline void Dec(std::string& out, int64_t v) {
  char buf[24];
  int n = 0;
  uint64_t u = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out.push_back('-');
  while (n) out.push_back(buf[--n]);
}

/// "%0Nd" of a non-negative value: at least width digits.
inline void DecZero(std::string& out, uint32_t v, int width) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < width) buf[n++] = '0';
  while (n) out.push_back(buf[--n]);
}

/// printf appended to out.
inline void Appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
inline void Appendf(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n <= 0) return;
  if (static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  out.append(big.data(), static_cast<size_t>(n));
}

/// text left-aligned in a field of width blanks ("%-*s").
inline void PadRight(std::string& out, std::string_view text, size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

/// Blanks until out (from start) is width characters long; two blanks when
/// it already is.
inline void PadTo(std::string& out, size_t start, size_t width) {
  const size_t have = out.size() - start;
  if (have < width)
    out.append(width - have, ' ');
  else
    out.append(2, ' ');
}

/// One character of a log's text field. A NUL would end the line in a C
/// string, dropping the rest of it; it prints as a blank instead.
inline void Char(std::string& out, uint8_t c) { out.push_back(c == 0 ? ' ' : static_cast<char>(c)); }

}  // namespace tovtext

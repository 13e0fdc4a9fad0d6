/*
 * Maps raw path bytes to QString and back without loss. Well-formed UTF-8 is decoded, and each
 * other byte becomes one lone low surrogate, 0xDC00 plus the byte, which PathToBytes turns back
 * into that byte.
 */
#include "app/MurPxPaths.h"

#include <sys/stat.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + the byte (0x80..0xFF)

/// Length of the well-formed UTF-8 sequence at p (at most n bytes), or 0.
size_t SequenceLength(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    // Encoded surrogates are refused, so the escape units are never produced by decoding real
    // text.
    if (c == 0xED) hi = 0x9F;  // no surrogates: they stand for escaped bytes
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A truncated sequence, such as "\xC3" at the end, gives 0.
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return len;
}

}  // namespace

QString PathFromBytes(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = SequenceLength(p + i, bytes.size() - i);
    if (len == 0) {
      // Only bytes from 0x80 up reach here, since ASCII always has length 1; 0xFF becomes U+DCFF.
      out += QChar(static_cast<char16_t>(kEscapeBase + p[i]));
      ++i;
      continue;
    }
    out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), static_cast<qsizetype>(len));
    i += len;
  }
  return out;
}

std::string PathToBytes(const QString& path) {
  std::string out;
  out.reserve(static_cast<size_t>(path.size()));
  qsizetype start = 0;  // of the text not yet encoded
  auto flush = [&](qsizetype end) {
    if (end > start) out += path.mid(start, end - start).toStdString();
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t u = path[i].unicode();
    // A low surrogate after a high one belongs to a pair and is encoded as text.
    const bool pairedLow = i > 0 && path[i - 1].isHighSurrogate();
    if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF && !pairedLow) {
      flush(i);
      out += static_cast<char>(u - kEscapeBase);
      start = i + 1;
    }
  }
  flush(path.size());
  return out;
}

bool PathExists(const QString& path) {
  struct stat st {};
  // lstat reports a symbolic link as existing even when its target is missing.
  return ::lstat(PathToBytes(path).c_str(), &st) == 0;
}

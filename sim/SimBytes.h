// Big-endian field helpers for the simulator. Everything inside the library's
// messages, logs and NVRAM is big-endian; the simulator keeps its own helpers
// because it shares no code with the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q470sim {

using Bytes = std::vector<uint8_t>;

/// Reads a big-endian 16-bit value at p.
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
/// Reads a big-endian 32-bit value at p.
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
/// Writes v big-endian at p.
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
/// Writes v big-endian at p.
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
/// Appends v big-endian to b.
inline void AppendBe16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
/// Appends v big-endian to b.
inline void AppendBe32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
/// Copies text into a fixed field of n bytes at p, padding with `pad`.
inline void PutText(uint8_t* p, size_t n, std::string_view text, uint8_t pad = 0) {
  for (size_t i = 0; i < n; ++i) p[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : pad;
}
/// Text of a fixed field: up to n bytes, ending at the first zero byte.
inline std::string GetText(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && p[i] != 0; ++i) s.push_back(static_cast<char>(p[i]));
  return s;
}
/// Space-separated upper-case hex of the bytes, for transcripts and messages.
std::string Hex(const uint8_t* p, size_t n);
inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

/// Small deterministic generator (SplitMix64) so that every scenario and
/// fault plays out the same way for the same seed on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// Uniform value in [0, n); 0 when n is 0.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
  /// True with probability p.
  bool Chance(double p) { return p > 0 && (Next() >> 11) * (1.0 / 9007199254740992.0) < p; }

 private:
  uint64_t s_;
};

}  // namespace q470sim

// The simulator's lh5 encoder must produce streams that an independent lh5
// decoder (liblhasa's, behind Lh5Decode) restores byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/Lh5.h"
#include "sim/SimBytes.h"

namespace {

using q470sim::Bytes;

Bytes Random(size_t n, uint64_t seed) {
  q470sim::Rng rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng.Next());
  return b;
}

struct Case {
  const char* name;
  Bytes data;
};

std::vector<Case> Cases() {
  std::vector<Case> v;
  v.push_back({"one byte", {0x41}});
  v.push_back({"a run of one value (single-code tables)", Bytes(70000, 0x00)});
  v.push_back({"spaces, the window's initial content", Bytes(5000, ' ')});
  v.push_back({"random, nothing to match", Random(50000, 7)});
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "LEVEL07: frame " + std::to_string(i % 17) + " column " + std::to_string(i % 5) + "\n";
  v.push_back({"text with many short matches", Bytes(text.begin(), text.end())});
  // Repeats at the edge of the 8 KiB window and longer than the longest match.
  Bytes edge = Random(8190, 3);
  const Bytes head(edge.begin(), edge.begin() + 600);
  edge.insert(edge.end(), head.begin(), head.end());
  edge.insert(edge.end(), 1000, 0xAB);
  v.push_back({"matches at the window edge and longer than 256", edge});
  // An NVRAM-like image: mostly zero with structured islands, over several blocks.
  Bytes img(1 << 20, 0);
  q470sim::Rng rng(11);
  for (size_t off = 0; off < img.size(); off += 517 + rng.Below(4096))
    for (size_t k = 0; k < 40 && off + k < img.size(); ++k) img[off + k] = static_cast<uint8_t>(rng.Below(7) * 37);
  v.push_back({"NVRAM-like megabyte", img});
  return v;
}

TEST(Lh5Encoder, StreamsDecodeExactlyWithLhasa) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes packed = q470sim::Lh5Encode(c.data.data(), c.data.size());
    Bytes back;
    ASSERT_TRUE(q470sim::Lh5Decode(packed, c.data.size(), &back));
    EXPECT_TRUE(back == c.data) << "first difference at "
                                << (std::mismatch(back.begin(), back.end(), c.data.begin()).first - back.begin());
  }
}

TEST(Lh5Encoder, CompressesRedundantData) {
  const Bytes zeros(1 << 20, 0);
  EXPECT_LT(q470sim::Lh5Encode(zeros.data(), zeros.size()).size(), 20000u);
}

}  // namespace

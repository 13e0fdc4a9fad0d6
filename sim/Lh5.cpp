/*
 * Packs bytes into an lh5 bit stream and unpacks one through the lha decoder library. Lh5Encode
 * finds matches through hash chains over 3-byte prefixes within the 8192-byte window and gathers
 * literal and match tokens into blocks of up to 16384. PutBlock writes each block as its token
 * count, the pre-code and literal/length tables, the position table and then the tokens, all
 * through a BitWriter that fills bytes from the top bit down. Lengths and Codes turn symbol counts
 * into length-limited canonical Huffman codes, and each table uses a single-code form when at most
 * one symbol occurs. Decoding is given the output size and reads exactly that many bytes.
 */
#include "sim/Lh5.h"

#include <lha_decoder.h>

#include <algorithm>
#include <queue>
#include <vector>

namespace q470sim {

namespace {

constexpr int kWindowBits = 13;
constexpr int kWindow = 1 << kWindowBits;  // 8192
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
// 256 literals plus one code for each match length from 3 to 256: 256 + 254 = 510.
constexpr int kNumC = 256 + kMaxMatch - kMinMatch + 1;  // 510 literal/length codes
constexpr int kNumP = kWindowBits + 1;                  // 14 position codes
constexpr int kNumT = 19;                               // pre-code
constexpr int kMaxBits = 16;
// The token count is written in 16 bits, so a block must stay within 65535 tokens.
constexpr size_t kBlockTokens = 16384;

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      // Bits go in most significant first: Put(5, 3) adds 1, 0, 1.
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++n_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  Bytes Finish() {
    // A last partial byte is padded with zero bits on its low side.
    if (n_) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
    n_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  Bytes out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

/// Huffman code lengths for the frequencies, none longer than kMaxBits.
std::vector<uint8_t> Lengths(std::vector<uint32_t> freq) {
  const size_t n = freq.size();
  std::vector<uint8_t> len(n, 0);
  for (;;) {
    struct Node {
      uint64_t f;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) {
        // A leaf has left -1 and keeps its symbol index in right.
        nodes.push_back({freq[i], -1, static_cast<int>(i)});
        q.push({freq[i], static_cast<int>(nodes.size() - 1)});
      }
    // A lone symbol keeps length 0; the callers' single-code paths send it without any code bits.
    if (nodes.size() < 2) return len;  // 0 or 1 symbol: sent in the single-code form
    while (q.size() > 1) {
      const Item a = q.top();
      q.pop();
      const Item b = q.top();
      q.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      q.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    // Depth of every leaf.
    std::fill(len.begin(), len.end(), 0);
    int deepest = 0;
    std::vector<std::pair<int, int>> stack{{q.top().second, 0}};
    while (!stack.empty()) {
      auto [i, d] = stack.back();
      stack.pop_back();
      if (nodes[i].left < 0) {
        len[nodes[i].right] = static_cast<uint8_t>(d);
        deepest = std::max(deepest, d);
      } else {
        stack.push_back({nodes[i].left, d + 1});
        stack.push_back({nodes[i].right, d + 1});
      }
    }
    if (deepest <= kMaxBits) return len;
    for (auto& f : freq)
      if (f) f = (f >> 1) | 1;  // flatten and try again
  }
}

/// Canonical codes: shorter codes first, symbols of one length in order.
std::vector<uint16_t> Codes(const std::vector<uint8_t>& len) {
  std::vector<uint16_t> code(len.size(), 0);
  uint32_t next = 0;
  for (int l = 1; l <= kMaxBits; ++l) {
    for (size_t i = 0; i < len.size(); ++i)
      if (len[i] == l) code[i] = static_cast<uint16_t>(next++);
    next <<= 1;
  }
  return code;
}

// Returns how many symbols occur and leaves the last of them in only, the one that matters when
// the count is 1.
int Used(const std::vector<uint32_t>& f, int* only) {
  int used = 0;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i]) {
      ++used;
      *only = static_cast<int>(i);
    }
  return used;
}

/// A code length in 3 bits, lengths of 7 and more continued in unary.
void PutLength(BitWriter& w, int l) {
  // Length 9 is written as 111, then 1, 1, then a closing 0.
  if (l < 7) {
    w.Put(static_cast<uint32_t>(l), 3);
    return;
  }
  w.Put(7, 3);
  for (int i = 7; i < l; ++i) w.Put(1, 1);
  w.Put(0, 1);
}

/// Writes a length table in the pre-code or position form. `special`: after
/// that many lengths a 2-bit count of following zero lengths is inserted.
void PutLengthTable(BitWriter& w, const std::vector<uint8_t>& len, int count_bits, int special) {
  // Trailing zero lengths are dropped, and the count written says how many remain.
  int n = static_cast<int>(len.size());
  while (n > 0 && len[n - 1] == 0) --n;
  w.Put(static_cast<uint32_t>(n), count_bits);
  for (int i = 0; i < n;) {
    PutLength(w, len[i++]);
    // With special 3 the pre-code table gets a 2-bit count of up to three zero lengths after its
    // third length; -1 never equals i.
    if (i == special) {
      int zeros = 0;
      while (zeros < 3 && i + zeros < n && len[i + zeros] == 0) ++zeros;
      w.Put(static_cast<uint32_t>(zeros), 2);
      i += zeros;
    }
  }
}

struct Token {
  // So code 256 stands for a match of length 3.
  uint16_t c;       // literal 0-255, or 253 + match length
  uint16_t offset;  // match distance - 1
};

/// Zero-run coding of the literal/length table through the pre-code.
void RunCodes(const std::vector<uint8_t>& clen, int n, std::vector<std::pair<int, int>>* out) {
  // pairs of (pre-code symbol, extra value)
  for (int i = 0; i < n;) {
    if (clen[i] != 0) {
      // A nonzero length l becomes pre-code symbol l + 2, since symbols 0 to 2 code zero runs.
      out->push_back({clen[i] + 2, 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < n && clen[i + run] == 0) ++run;
    i += run;
    while (run > 0) {
      // A run of 1 or 2 zeros is sent as that many symbol 0s; a run of 3 to 18 as symbol 1 with
      // run - 3; a run of 19 as symbol 0 plus symbol 1 with 15; a run of 20 or more as symbol 2
      // with run - 20, at most 531 per symbol. For example, a run of 25 becomes symbol 2 with 5.
      if (run <= 2) {
        out->push_back({0, 0});
        --run;
      } else if (run <= 18) {
        out->push_back({1, run - 3});
        run = 0;
      } else if (run == 19) {
        out->push_back({0, 0});
        out->push_back({1, 15});
        run = 0;
      } else {
        const int take = std::min(run, 20 + 511);
        out->push_back({2, take - 20});
        run -= take;
      }
    }
  }
}

void PutBlock(BitWriter& w, const std::vector<Token>& tokens) {
  std::vector<uint32_t> cf(kNumC, 0), pf(kNumP, 0);
  // The position code is the bit length of the offset: offset 0 gives 0, 1 gives 1, 5 gives 3.
  auto pcode = [](uint16_t off) {
    int j = 0;
    while ((off >> j) != 0) ++j;
    return j;
  };
  for (const Token& t : tokens) {
    ++cf[t.c];
    if (t.c >= 256) ++pf[pcode(t.offset)];
  }
  w.Put(static_cast<uint32_t>(tokens.size()), 16);

  int only_c = 0;
  const std::vector<uint8_t> clen = Lengths(cf);
  const std::vector<uint16_t> ccode = Codes(clen);
  if (Used(cf, &only_c) <= 1) {
    // One literal/length code only: an empty pre-code, then the code itself.
    w.Put(0, 5);
    w.Put(0, 5);
    w.Put(0, 9);
    w.Put(static_cast<uint32_t>(only_c), 9);
  } else {
    int n = kNumC;
    while (n > 0 && clen[n - 1] == 0) --n;
    std::vector<std::pair<int, int>> runs;
    RunCodes(clen, n, &runs);
    std::vector<uint32_t> tf(kNumT, 0);
    for (auto [s, x] : runs) ++tf[s];
    int only_t = 0;
    const std::vector<uint8_t> tlen = Lengths(tf);
    const std::vector<uint16_t> tcode = Codes(tlen);
    const bool single_t = Used(tf, &only_t) <= 1;
    if (single_t) {
      w.Put(0, 5);
      w.Put(static_cast<uint32_t>(only_t), 5);
    } else {
      PutLengthTable(w, tlen, 5, 3);
    }
    w.Put(static_cast<uint32_t>(n), 9);
    for (auto [s, x] : runs) {
      // A pre-code with one symbol is implied, so only the extra bits are written.
      if (!single_t) w.Put(tcode[s], tlen[s]);
      if (s == 1) w.Put(static_cast<uint32_t>(x), 4);
      if (s == 2) w.Put(static_cast<uint32_t>(x), 9);
    }
  }

  int only_p = 0;
  const std::vector<uint8_t> plen = Lengths(pf);
  const std::vector<uint16_t> pcodes = Codes(plen);
  const bool single_p = Used(pf, &only_p) <= 1;
  if (single_p) {
    w.Put(0, 4);
    w.Put(static_cast<uint32_t>(only_p), 4);
  } else {
    PutLengthTable(w, plen, 4, -1);
  }

  const bool single_c = Used(cf, &only_c) <= 1;
  for (const Token& t : tokens) {
    if (!single_c) w.Put(ccode[t.c], clen[t.c]);
    if (t.c < 256) continue;
    const int j = pcode(t.offset);
    if (!single_p) w.Put(pcodes[j], plen[j]);
    // Code j implies the top bit, so only the j - 1 bits below it follow: offset 5, binary 101, is
    // code 3 and then bits 01.
    if (j > 1) w.Put(t.offset & ((1u << (j - 1)) - 1), j - 1);
  }
}

}  // namespace

Bytes Lh5Encode(const uint8_t* p, size_t n) {
  BitWriter w;
  constexpr int kHashBits = 15;
  constexpr int kMaxChain = 96;
  // head holds the newest position for each 3-byte hash and prev links each position to the
  // previous one with the same hash; -1 ends a chain.
  std::vector<int32_t> head(1 << kHashBits, -1);
  std::vector<int32_t> prev(n, -1);
  auto hash = [&](size_t i) {
    return ((p[i] << 10) ^ (p[i + 1] << 5) ^ p[i + 2]) & ((1 << kHashBits) - 1);
  };
  auto insert = [&](size_t i) {
    // The last two positions have no full 3-byte prefix and are not hashed.
    if (i + 2 >= n) return;
    const int h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  };
  std::vector<Token> block;
  block.reserve(kBlockTokens);
  size_t i = 0;
  while (i < n) {
    int best = 0;
    size_t best_pos = 0;
    if (i + kMinMatch <= n) {
      const int limit = static_cast<int>(std::min<size_t>(kMaxMatch, n - i));
      int chain = kMaxChain;
      // At most 96 candidates are tried, newest first, and only a strictly longer match replaces
      // the best, so the nearest of equal matches wins.
      for (int32_t c = head[hash(i)]; c >= 0 && chain-- > 0; c = prev[c]) {
        // Chains run from newest to oldest, so the first candidate 8192 or more bytes back ends
        // the search.
        if (i - static_cast<size_t>(c) >= static_cast<size_t>(kWindow)) break;
        int l = 0;
        while (l < limit && p[c + l] == p[i + l]) ++l;
        if (l > best) {
          best = l;
          best_pos = static_cast<size_t>(c);
          if (l == limit) break;
        }
      }
    }
    if (best >= kMinMatch) {
      block.push_back({static_cast<uint16_t>(253 + best), static_cast<uint16_t>(i - best_pos - 1)});
      // Each covered position is hashed so that later matches can start inside this one.
      for (int k = 0; k < best; ++k) insert(i + k);
      i += static_cast<size_t>(best);
    } else {
      block.push_back({p[i], 0});
      insert(i);
      ++i;
    }
    if (block.size() == kBlockTokens) {
      PutBlock(w, block);
      block.clear();
    }
  }
  if (!block.empty()) PutBlock(w, block);
  return w.Finish();
}

namespace {
struct Source {
  const Bytes* data;
  size_t pos;
};
size_t Feed(void* buf, size_t len, void* user) {
  auto* s = static_cast<Source*>(user);
  // Hands the decoder up to len bytes per call and returns 0 once the packed data is used up.
  const size_t n = std::min(len, s->data->size() - s->pos);
  std::copy_n(s->data->begin() + static_cast<long>(s->pos), n, static_cast<uint8_t*>(buf));
  s->pos += n;
  return n;
}
}  // namespace

bool Lh5Decode(const Bytes& packed, size_t size, Bytes* out) {
  static char kName[] = "-lh5-";
  Source src{&packed, 0};
  LHADecoder* d = lha_decoder_new(lha_decoder_for_name(kName), Feed, &src, size);
  if (!d) return false;
  out->assign(size, 0);
  size_t got = 0;
  while (got < size) {
    const size_t r = lha_decoder_read(d, out->data() + got, size - got);
    // A read of 0 means the decoder gives nothing more; the result is false unless size bytes
    // arrived.
    if (r == 0) break;
    got += r;
  }
  lha_decoder_free(d);
  return got == size;
}

}  // namespace q470sim

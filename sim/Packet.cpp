#include "sim/Packet.h"

#include <cstdio>

namespace q470sim {

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  s.reserve(n * 3);
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

uint8_t Bcc(const uint8_t* data, size_t n) {
  unsigned sum = static_cast<unsigned>(n);
  for (size_t i = 0; i < n; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

Bytes Frame(const Bytes& data) {
  Bytes w;
  w.reserve(data.size() + 3);
  w.push_back(kStx);
  w.push_back(static_cast<uint8_t>(data.size()));
  w.insert(w.end(), data.begin(), data.end());
  w.push_back(Bcc(data.data(), data.size()));
  return w;
}

void Deframer::Feed(const uint8_t* p, size_t n, Clock::time_point now, std::vector<RxEvent>& out) {
  if (n == 0) return;
  buf_.insert(buf_.end(), p, p + n);
  last_ = now;
  Parse(out);
}

void Deframer::OnIdle(Clock::time_point now, Clock::duration idle, std::vector<RxEvent>& out) {
  while (!buf_.empty() && now - last_ >= idle) {
    // buf_ starts with an STX whose frame never completed.
    EmitJunk(1, out);
    Parse(out);
  }
}

void Deframer::Reset() { buf_.clear(); }

void Deframer::EmitJunk(size_t n, std::vector<RxEvent>& out) {
  if (!out.empty() && out.back().kind == RxEvent::kJunk) {
    out.back().wire.insert(out.back().wire.end(), buf_.begin(), buf_.begin() + n);
  } else {
    out.push_back({RxEvent::kJunk, Bytes(buf_.begin(), buf_.begin() + n)});
  }
  buf_.erase(buf_.begin(), buf_.begin() + n);
}

void Deframer::Parse(std::vector<RxEvent>& out) {
  for (;;) {
    size_t i = 0;
    while (i < buf_.size() && buf_[i] != kStx) ++i;
    if (i > 0) EmitJunk(i, out);
    if (buf_.size() < 2) return;
    const size_t len = buf_[1];
    if (buf_.size() < len + 3) return;  // wait for the rest (or the idle rule)
    if (Bcc(buf_.data() + 2, len) == buf_[len + 2]) {
      out.push_back({RxEvent::kPacket, Bytes(buf_.begin(), buf_.begin() + len + 3)});
      buf_.erase(buf_.begin(), buf_.begin() + len + 3);
      continue;
    }
    // Wrong BCC. When another STX lies inside the frame, the first one was
    // probably garbage: drop it and search again from the next byte. LENGTH 2
    // looks like an STX too (every primitive has it): that byte counts only
    // when a whole good packet starts there.
    bool inner_stx = false;
    for (size_t k = 2; k < len + 3; ++k) inner_stx |= buf_[k] == kStx;
    if (!inner_stx && len == kStx) {
      const size_t l2 = buf_[2];
      if (buf_.size() < 1 + l2 + 3) return;  // undecided: more bytes or the idle rule will tell
      inner_stx = Bcc(buf_.data() + 3, l2) == buf_[1 + l2 + 2];
    }
    if (inner_stx) {
      EmitJunk(1, out);
      continue;
    }
    out.push_back({RxEvent::kBadBcc, Bytes(buf_.begin(), buf_.begin() + len + 3)});
    buf_.erase(buf_.begin(), buf_.begin() + len + 3);
  }
}

}  // namespace q470sim

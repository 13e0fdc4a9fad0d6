// Helpers of the simulator tests: a raw packet client on a pseudo-terminal
// (the tests speak the protocol themselves, byte by byte) and builders of
// command DATA.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/Message.h"
#include "sim/Packet.h"

namespace simtest {

using q470sim::Bytes;

/// head followed by n bytes at p (built in one piece: growing a braced
/// vector trips a false out-of-bounds warning of some compilers at -O3).
inline Bytes Join(std::initializer_list<uint8_t> head, const uint8_t* p, size_t n) {
  Bytes b(head.size() + n);
  std::copy(head.begin(), head.end(), b.begin());
  std::copy(p, p + n, b.begin() + static_cast<long>(head.size()));
  return b;
}

/// DATA of a message command (opcode 0x10) to node/task with a Body.
inline Bytes MessageCommand(uint8_t node, uint8_t task, uint8_t src, uint16_t command,
                            std::vector<uint8_t> body = {}, uint8_t cont = 0, uint8_t byte7 = 0,
                            uint8_t length_code = 20) {
  q470sim::Message m;
  m.dest_node = node;
  m.dest_task = task;
  m.src_task = src;
  m.command = command;
  m.cont = cont;
  m.byte7 = byte7;
  m.length_code = length_code;
  for (size_t i = 0; i < body.size() && i < 20; ++i) m.body[i] = body[i];
  Bytes d{0x10, 0x00};
  const Bytes w = m.Wire();
  d.insert(d.end(), w.begin(), w.begin() + 12 + length_code);
  return d;
}

/// The reply messages of a Reply (its packets are A0 00 + message).
inline std::vector<q470sim::Message> Messages(const q470sim::Reply& r) {
  std::vector<q470sim::Message> out;
  for (const auto& p : r.packets)
    if (p.size() >= 2 && p[0] == 0xA0) out.push_back(q470sim::Message::Parse(p.data() + 2, p.size() - 2));
  return out;
}

/// The first answer of a Reply as a primitive code, or -1.
inline int Primitive(const q470sim::Reply& r) {
  return r.first && r.first->size() == 2 && (*r.first)[0] == 0xFF ? (*r.first)[1] : -1;
}

/// The tool's end of the cable, written by hand for the tests.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) {
      termios t{};
      tcgetattr(fd_, &t);
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  /// Takes an open descriptor (the master side of a pty pair, for instance).
  struct Adopt {};
  RawClient(Adopt, int fd) : fd_(fd) {}
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void SendRaw(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      const ssize_t n = write(fd_, b.data() + off, b.size() - off);
      if (n > 0) off += static_cast<size_t>(n);
      else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }
  void Send(const Bytes& data) { SendRaw(q470sim::Frame(data)); }
  void Ack() { Send({0xFF, 0x00}); }

  /// Next packet's DATA within timeout_ms (bytes before an STX are skipped
  /// and counted in junk()); false on time-out or a wrong BCC.
  bool Receive(Bytes* data, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      while (!buf_.empty() && buf_[0] != q470sim::kStx) {
        buf_.erase(buf_.begin());
        ++junk_;
      }
      if (buf_.size() >= 2 && buf_.size() >= buf_[1] + 3u) {
        const size_t n = buf_[1];
        data->assign(buf_.begin() + 2, buf_.begin() + 2 + static_cast<long>(n));
        const bool good = q470sim::Bcc(data->data(), n) == buf_[2 + n];
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(n + 3));
        bytes_in_ += n + 3;
        if (!good) ++bad_;
        return good;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      uint8_t tmp[4096];
      const ssize_t r = read(fd_, tmp, sizeof tmp);
      if (r > 0) buf_.insert(buf_.end(), tmp, tmp + r);
    }
  }
  /// True when nothing arrives within ms.
  bool Silent(int ms) {
    Bytes d;
    return !Receive(&d, ms);
  }
  size_t junk() const { return junk_; }
  size_t bad() const { return bad_; }
  size_t bytes_in() const { return bytes_in_; }

 private:
  int fd_ = -1;
  Bytes buf_;
  size_t junk_ = 0, bad_ = 0, bytes_in_ = 0;
};

}  // namespace simtest

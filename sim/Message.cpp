/*
 * Converts debug messages between their 32-byte wire form and the Message fields, and builds Reply
 * values. Data, Stream and Messages each start with an Ack primitive, then add data packets or a
 * stream.
 */
#include "sim/Message.h"

#include <algorithm>

namespace q470sim {

Message Message::Parse(const uint8_t* p, size_t n) {
  uint8_t w[32] = {};
  // Only the first 32 bytes are read; the zeroed buffer pads shorter input.
  std::copy(p, p + std::min<size_t>(n, 32), w);
  Message m;
  m.dest_node = w[0];
  m.dest_task = w[1];
  m.src_node = w[2];
  m.src_task = w[3];
  m.cont = w[4];
  const uint16_t word = Be16(w + 5);
  // The top 5 bits are the length code and the low 11 the command: 0xA1E2 gives length code 20 and
  // command 0x1E2.
  m.length_code = static_cast<uint8_t>(word >> 11);
  m.command = word & 0x7FF;
  m.byte7 = w[7];
  m.param = Be32(w + 8);
  std::copy(w + 12, w + 32, m.body.begin());
  return m;
}

Bytes Message::Wire() const {
  Bytes w(32, 0);
  w[0] = dest_node;
  w[1] = dest_task;
  w[2] = src_node;
  w[3] = src_task;
  w[4] = cont;
  PutBe16(&w[5], static_cast<uint16_t>((length_code << 11) | (command & 0x7FF)));
  w[7] = byte7;
  PutBe32(&w[8], param);
  std::copy(body.begin(), body.end(), w.begin() + 12);
  return w;
}

std::string Message::Text(size_t from, size_t n) const {
  std::string s;
  // Stops at n bytes, the end of Body, or the first zero byte.
  for (size_t i = from; i < from + n && i < body.size() && body[i] != 0; ++i) s.push_back(static_cast<char>(body[i]));
  return s;
}

Bytes DataPacket(const uint8_t* p, size_t n) {
  // Byte 1 stays zero, giving the 0xA0 0x00 header.
  Bytes d(n + 2, 0);
  d[0] = 0xA0;
  std::copy(p, p + n, d.begin() + 2);
  return d;
}

Reply Reply::Data(const Bytes& bytes) {
  Reply r = Ack();
  r.packets.push_back(DataPacket(bytes.data(), bytes.size()));
  return r;
}

Reply Reply::Stream(Bytes bytes) {
  Reply r = Ack();
  r.stream = true;
  r.data = std::move(bytes);
  return r;
}

Reply Reply::Messages(const std::vector<Message>& msgs) {
  Reply r = Ack();
  r.messages = true;
  for (const auto& m : msgs) {
    // Each message becomes its own 32-byte data packet.
    const Bytes w = m.Wire();
    r.packets.push_back(DataPacket(w.data(), w.size()));
  }
  return r;
}

}  // namespace q470sim

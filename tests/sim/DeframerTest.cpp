// The simulator's receiver recovers packets from a byte stream with garbage.
#include <gtest/gtest.h>

#include "sim/Packet.h"

namespace {

using q470sim::Bytes;
using q470sim::RxEvent;

TEST(Packet, BccIsTheSumOfLengthAndData) {
  EXPECT_EQ(q470sim::Frame({0xFF, 0x03}), (Bytes{0x02, 0x02, 0xFF, 0x03, 0x04}));
  EXPECT_EQ(q470sim::Frame({}), (Bytes{0x02, 0x00, 0x00}));
}

TEST(Deframer, FindsPacketsAmidGarbage) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> packets;  // DATA parts expected, in order
    int bad;                     // frames reported with a wrong BCC
  };
  const Case cases[] = {
      {"plain", {0x02, 0x02, 0xFF, 0x03, 0x04}, {{0xFF, 0x03}}, 0},
      {"garbage before", {0x05, 0x06, 0x02, 0x02, 0xFF, 0x03, 0x04}, {{0xFF, 0x03}}, 0},
      {"stray STX whose frame hides a packet", {0x02, 0x01, 0x02, 0x02, 0xFF, 0x00, 0x01}, {{0xFF, 0x00}}, 0},
      {"two packets back to back", {0x02, 0x02, 0xFF, 0x00, 0x01, 0x02, 0x02, 0xFF, 0x0F, 0x10}, {{0xFF, 0x00}, {0xFF, 0x0F}}, 0},
      {"damaged command then a good one", {0x02, 0x03, 0x52, 0x01, 0x00, 0x99, 0x02, 0x02, 0xFF, 0x00, 0x01}, {{0xFF, 0x00}}, 1},
      {"damaged primitive then a good one", {0x02, 0x02, 0xFF, 0x00, 0x09, 0x02, 0x02, 0xFF, 0x00, 0x01}, {{0xFF, 0x00}}, 0},
      {"stray STX before a command", {0x02, 0x02, 0x03, 0x52, 0x01, 0x00, 0x56}, {{0x52, 0x01, 0x00}}, 0},
      {"empty packet", {0x02, 0x00, 0x00}, {{}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q470sim::Deframer d;
    std::vector<RxEvent> ev;
    const auto t0 = q470sim::Deframer::Clock::now();
    // Byte by byte, as a slow line delivers them.
    for (uint8_t b : c.stream) d.Feed(&b, 1, t0, ev);
    d.OnIdle(t0 + std::chrono::seconds(1), std::chrono::milliseconds(300), ev);  // the line goes quiet
    std::vector<Bytes> got;
    int bad = 0;
    for (const auto& e : ev) {
      if (e.kind == RxEvent::kPacket) got.push_back(e.Data());
      bad += e.kind == RxEvent::kBadBcc;
    }
    EXPECT_EQ(got, c.packets);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(Deframer, StrayStxWithLongLengthIsDroppedWhenTheLineGoesQuiet) {
  // 02 F0 looks like the start of a 240-byte frame; the real packet inside
  // must come out once the line has been quiet long enough.
  q470sim::Deframer d;
  std::vector<RxEvent> ev;
  const auto t0 = q470sim::Deframer::Clock::now();
  const Bytes s{0x02, 0xF0, 0x02, 0x02, 0xFF, 0x00, 0x01};
  d.Feed(s.data(), s.size(), t0, ev);
  EXPECT_TRUE(ev.empty());
  d.OnIdle(t0 + std::chrono::milliseconds(10), std::chrono::milliseconds(300), ev);
  EXPECT_TRUE(ev.empty());
  d.OnIdle(t0 + std::chrono::milliseconds(400), std::chrono::milliseconds(300), ev);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().kind, RxEvent::kPacket);
  EXPECT_EQ(ev.back().Data(), (Bytes{0xFF, 0x00}));
}

}  // namespace

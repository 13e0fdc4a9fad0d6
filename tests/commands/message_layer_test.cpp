// The message layer against a scripted library on a pseudo-terminal: the
// wire form of messages, primitives, data packets, multi-message replies,
// time-out recovery and cancel.
#include <gtest/gtest.h>

#include "DebRig.h"
#include "framework/TovBytes.h"

using namespace rig;

namespace {

class MessageLayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(line_.Open(), 0u); }
  plat::Pty line_;
};

TEST_F(MessageLayer, RequestWordGetsLengthCode20AndTravelsBigEndian) {
  Tool tool(line_);
  Peer peer(line_);
  // 0x0562 goes out as 0xA562: LEN 34, DATA 10 00, then the message.
  Bytes expected = {0x10, 0x00, 0xFD, 0x44, 0x00, 0x04, 0x00, 0xA5, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00};
  expected.resize(34, 0);
  Msg reply{.node = 0, .task = 0, .srcNode = 0xFD, .command = 0x562,
            .body = {1, 2, 3, 4, 5, 6, 7, 8}};
  peer.Play(Join({{Expect(expected), Send({0xFF, 0x00})}, Reply({reply})}));
  Tool::Result r = tool.Run(In(1013));
  EXPECT_EQ(peer.Finish(), "");
  ASSERT_EQ(r.out.size(), 23u);
  EXPECT_EQ(r.Status(), 0u);
  EXPECT_EQ(Bytes(r.out.begin() + 14, r.out.begin() + 22), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.out[12], 0x00);
  EXPECT_EQ(r.out[13], 0x00);
}

}  // namespace

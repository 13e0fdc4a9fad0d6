// The packet link end to end: bytes written into a real pseudo-terminal come
// out of the debug port's queue as packets, with the port's own trace read
// back through a logger that keeps its entries.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Pty.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"
#include "framework/TovResult.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Keeps every entry written at or below level 7 on any channel.
class KeepingLogger : public CTovLogger {
 public:
  int GetLevel(int) override { return 7; }
  int GetMaxDumpLength(int) override { return 82896; }
  void Write(int, int, const char* text, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_back(text, length);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  /// Entries at this level whose trace text is text.
  std::vector<std::string> Find(const std::string& text, int level) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "LEVEL%02d", level);
    std::vector<std::string> found;
    for (const std::string& e : Entries()) {
      if (e.rfind(prefix, 0) == 0 && e.find("\n  " + text + "\n") != std::string::npos) {
        found.push_back(e);
      }
    }
    return found;
  }
  size_t Count(const std::string& text, int level) { return Find(text, level).size(); }
  /// Waits (generously) until count entries with text exist.
  bool WaitFor(const std::string& text, int level, size_t count) {
    const auto end = Clock::now() + 20s;
    while (Count(text, level) < count) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Stands where the debug control manager stands: owner of the port, its
// logger, and two notification slots.
class Owner : public CTovWmNotifier {
 public:
  Owner() { SetNotifyCount(2); }
  const char* GetClassName() const override { return "Owner"; }
  CTovLogger* GetLogger() override { return &log; }
  KeepingLogger log;
};

Bytes Wire(const Bytes& data) {
  Bytes w{0x02, static_cast<uint8_t>(data.size())};
  uint8_t bcc = static_cast<uint8_t>(data.size());
  for (uint8_t b : data) bcc = static_cast<uint8_t>(bcc + b);
  w.insert(w.end(), data.begin(), data.end());
  w.push_back(bcc);
  return w;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes DataOf(const CTovDebPacket& p) { return Bytes(p.GetData(), p.GetData() + p.GetLength()); }

// A pseudo-terminal with the debug port open on its slave side. The slot-1
// window, like every notification slot, is set before the reader starts.
struct Link {
  explicit Link(plat::NotifyWindow slot1 = nullptr) {
    owner.SetNotifyWindow(1, slot1);
    EXPECT_EQ(pty.Open(), 0u);
    port.SetName(pty.SlavePath());
    EXPECT_EQ(port.Open(), 0u);
  }
  void Send(const Bytes& bytes) { ASSERT_EQ(pty.Write(bytes.data(), bytes.size()), 0u); }
  /// Packets delivered up to (without) a packet with DATA EE, sent last.
  std::vector<Bytes> DrainToMarker() {
    Send(Wire({0xEE}));
    std::vector<Bytes> got;
    for (;;) {
      std::unique_ptr<CTovDebPacket> p;
      const TovResult r = port.WaitForPacket(20000, &p);
      EXPECT_EQ(r, 0u);
      if (r != 0) return got;
      EXPECT_TRUE(p->IsValid());
      if (DataOf(*p) == Bytes{0xEE}) return got;
      got.push_back(DataOf(*p));
    }
  }

  plat::Pty pty;
  Owner owner;
  CTovDebPort port{&owner};
};

constexpr const char* kInvalidStx = "Invalid STX from debug port, start using secondary buffer.";
constexpr const char* kInvalidBcc = "Invalid BCC from debug port, start using secondary buffer.";
constexpr const char* kFound = "Packet found in secondary buffer.";
constexpr const char* kFreeing = "Freeing secondary buffer.";

TEST(DebPortTest, ByteStreamsBecomePackets) {
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Bytes> packets;
    size_t invalidStx, invalidBcc, found, freeing;
    const char* dump;  // a dump line that must appear in the trace, or null
  };
  const Case cases[] = {
      {"one packet", {0x02, 0x02, 0xFF, 0x03, 0x04}, {{0xFF, 0x03}}, 0, 0, 0, 0, nullptr},
      {"back to back, one empty", Concat({Wire({0x11}), Wire({})}), {{0x11}, {}}, 0, 0, 0, 0,
       nullptr},
      {"bad STX, then an empty packet",
       {0x05, 0x02, 0x00, 0x00},
       {{}},
       1, 0, 0, 1,
       "    0000: 02 00 00\n"},
      {"a run of bad STX bytes is traced once",
       Concat({{0x07, 0x08, 0x09}, Wire({0xAA})}),
       {{0xAA}},
       1, 0, 0, 1,
       "    0000: 08 09 02 01 aa ab\n"},
      {"packet recovered from what was read as DATA",
       {0x05, 0x02, 0x05, 0x02, 0x02, 0xFF, 0x03, 0x04, 0x00},
       {{0xFF, 0x03}},
       1, 0, 1, 1,
       "    0000: 02 02 ff 03 04\n"},
      {"bad BCC with the secondary buffer off loses the packet",
       Concat({{0x02, 0x02, 0xFF, 0x03, 0x05}, Wire({0xAA})}),
       {{0xAA}},
       0, 1, 0, 1,
       nullptr},
      {"bytes before the secondary buffer are never searched",
       // LENGTH 5 swallows a whole valid packet 02 01 AA AB, then BCC 07 is wrong
       Concat({{0x02, 0x05, 0x02, 0x01, 0xAA, 0xAB, 0x00, 0x07}, Wire({0xBB})}),
       {{0xBB}},
       0, 1, 0, 1,
       nullptr},
      {"a candidate completed only after a later failure is still found",
       Concat({{0x05},
                {0x02, 0x02, 0xAA, 0x02, 0x07},
                {0x02, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00},
                {0x17},
                {0x02, 0x01, 0xAA, 0x00}}),
       {{0x02, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00}},
       1, 0, 1, 1,
       "    0000: 02 07 02 04 01 02 03 04-00 17\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    link.Send(c.input);
    EXPECT_EQ(link.DrainToMarker(), c.packets);
    KeepingLogger& log = link.owner.log;
    EXPECT_EQ(log.Count(kInvalidStx, 1), c.invalidStx);
    EXPECT_EQ(log.Count(kInvalidBcc, 1), c.invalidBcc);
    EXPECT_EQ(log.Count(kFound, 1), c.found);
    EXPECT_EQ(log.Count(kFreeing, 1), c.freeing);
    if (c.dump) {
      bool seen = false;
      for (const std::string& e : log.Entries()) seen |= e.find(c.dump) != std::string::npos;
      EXPECT_TRUE(seen) << "no dump line " << c.dump;
    }
  }
}

TEST(DebPortTest, TracesCarryTheirClassAndLevel) {
  Link link;
  link.Send({0x05});
  link.Send(Wire({0x42}));
  ASSERT_EQ(link.DrainToMarker(), std::vector<Bytes>{{0x42}});
  KeepingLogger& log = link.owner.log;
  const auto stx = log.Find(kInvalidStx, 1);
  ASSERT_EQ(stx.size(), 1u);
  EXPECT_NE(stx[0].find(" : CTovDebReader\n"), std::string::npos);
  const auto received = log.Find("Received debug port packet.", 7);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_NE(received[0].find(" : CTovDebPort\n"), std::string::npos);
  EXPECT_NE(received[0].find("    0000: 02 01 42 43\n"), std::string::npos);
  EXPECT_EQ(log.Count("Entering worker thread loop.", 7), 1u);
}

TEST(DebPortTest, SeventeenthPacketDropsTheOldest) {
  Link link;
  for (uint8_t i = 1; i <= 17; ++i) link.Send(Wire({i}));
  ASSERT_TRUE(link.owner.log.WaitFor("Received debug port packet.", 7, 17));
  EXPECT_EQ(link.owner.log.Count("Buffer overrun while reading debug port.", 1), 1u);
  EXPECT_EQ(link.port.GetQueuedCount(), 16u);
  for (uint8_t i = 2; i <= 17; ++i) {
    std::unique_ptr<CTovDebPacket> p;
    ASSERT_EQ(link.port.WaitForPacket(0, &p), 0u);
    EXPECT_EQ(DataOf(*p), Bytes{i});
  }
  std::unique_ptr<CTovDebPacket> none;
  EXPECT_EQ(link.port.WaitForPacket(0, &none), plat::kErrTimeout);
  EXPECT_FALSE(none);
}

// The owner's slot 1 sees every packet before it is queued and may take it.
TEST(DebPortTest, SlotOneTakesThePacketsItHandles) {
  struct Taker : plat::NotifyTarget {
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
      const auto* p = reinterpret_cast<const CTovDebPacket*>(lParam);
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
      wParams.push_back(wParam);
      if (p->GetData()[0] != 0xAA) return 0;
      taken.push_back(DataOf(*p));
      return 1;
    }
    std::mutex mutex;
    std::vector<uint32_t> messages;
    std::vector<uintptr_t> wParams;
    std::vector<Bytes> taken;
  } taker;
  Link link(&taker);
  link.Send(Concat({Wire({0xAA, 1}), Wire({0xBB, 2}), Wire({0xAA, 3})}));
  EXPECT_EQ(link.DrainToMarker(), (std::vector<Bytes>{{0xBB, 2}}));
  std::lock_guard<std::mutex> lock(taker.mutex);
  EXPECT_EQ(taker.taken, (std::vector<Bytes>{{0xAA, 1}, {0xAA, 3}}));
  EXPECT_EQ(taker.messages, std::vector<uint32_t>(4, 1025));
  EXPECT_EQ(taker.wParams, std::vector<uintptr_t>(4, 1));
}

TEST(DebPortTest, WaitEndsOnTimeOutOrCancel) {
  Link link;
  std::unique_ptr<CTovDebPacket> p;
  const auto start = Clock::now();
  EXPECT_EQ(link.port.WaitForPacket(500, &p), plat::kErrTimeout);
  EXPECT_GE(Clock::now() - start, 450ms);

  // A session closing while a task waits.
  TovResult result = 0;
  std::thread task([&] { result = link.port.WaitForPacket(60000, &p); });
  std::this_thread::sleep_for(100ms);
  link.port.SetCancelEvent();
  task.join();
  EXPECT_EQ(result, tov::kCancelRequested);
  // It stays cancelled until the next session resets it.
  link.Send(Wire({0x01}));
  ASSERT_TRUE(link.owner.log.WaitFor("Received debug port packet.", 7, 1));
  EXPECT_EQ(link.port.WaitForPacket(0, &p), 0u) << "a queued packet is still handed out first";
  EXPECT_EQ(link.port.WaitForPacket(0, &p), tov::kCancelRequested);
  link.port.ResetCancelEvent();
  EXPECT_EQ(link.port.WaitForPacket(0, &p), plat::kErrTimeout);
}

TEST(DebPortTest, ClearingDropsQueuedPackets) {
  Link link;
  link.Send(Concat({Wire({1}), Wire({2})}));
  ASSERT_TRUE(link.owner.log.WaitFor("Received debug port packet.", 7, 2));
  link.port.ClearReceiveBuffer();
  EXPECT_EQ(link.owner.log.Count("Cleared debug receive buffer.", 7), 1u);
  std::unique_ptr<CTovDebPacket> p;
  EXPECT_EQ(link.port.WaitForPacket(0, &p), plat::kErrTimeout);
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{});
}

TEST(DebPortTest, WrittenPacketsReachThePeerAsTheyAre) {
  Link link;
  CTovDebPacket packet;
  const uint8_t data[] = {0xFF, 0x03};
  EXPECT_EQ(packet.Compose(data, 2), CTovDebPacket::kFlagsValid);
  EXPECT_EQ(link.port.WritePacket(packet), 0u);
  uint8_t peer[5] = {};
  ASSERT_EQ(link.pty.Read(peer, 5, 10000), 5u);
  EXPECT_EQ(Bytes(peer, peer + 5), (Bytes{0x02, 0x02, 0xFF, 0x03, 0x04}));
  const auto sent = link.owner.log.Find("Sent debug port packet.", 7);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("    0000: 02 02 ff 03 04\n"), std::string::npos);

  // Whatever the caller put in the image goes out, LENGTH + 3 bytes of it.
  CTovDebPacket raw;
  const uint8_t image[] = {0x02, 0x01, 0x10, 0x99, 0x77};
  raw.LoadImage(image);
  EXPECT_FALSE(raw.IsValid());
  EXPECT_EQ(link.port.WritePacket(raw), 0u);
  ASSERT_EQ(link.pty.Read(peer, 4, 10000), 4u);
  EXPECT_EQ(Bytes(peer, peer + 4), (Bytes{0x02, 0x01, 0x10, 0x99}));
}

TEST(DebPortTest, OpenAndCloseRules) {
  Link link;
  // Twice.
  EXPECT_EQ(link.port.Open(), tov::kIncorrectState);
  EXPECT_EQ(link.owner.log.Count("Port already open.", 1), 1u);
  link.Send(Wire({0x01}));
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{{0x01}}) << "the first opening still works";

  // Close stops the reader, drops what waits, and the port opens again.
  link.Send(Wire({0x02}));
  ASSERT_TRUE(link.owner.log.WaitFor("Received debug port packet.", 7, 3));
  const auto start = Clock::now();
  EXPECT_EQ(link.port.Close(), 0u);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_FALSE(link.port.IsOpen());
  EXPECT_EQ(link.port.GetReader(), nullptr);
  EXPECT_EQ(link.owner.log.Count("Waiting DebReader thread to be terminated.", 7), 1u);
  std::unique_ptr<CTovDebPacket> p;
  EXPECT_EQ(link.port.WaitForPacket(0, &p), plat::kErrTimeout);
  CTovDebPacket packet;
  packet.Compose(nullptr, 0);
  EXPECT_EQ(link.port.WritePacket(packet), plat::kErrInvalidHandle);
  EXPECT_EQ(link.owner.log.Count("Failed to write to debug port.", 1), 1u);

  ASSERT_EQ(link.port.Open(), 0u);
  link.Send(Wire({0x03}));
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{{0x03}});
}

TEST(DebPortTest, FailedOpensLeaveTheRightState) {
  Owner owner;
  CTovDebPort port(&owner);
  port.SetName("/dev/no-such-serial-device");
  EXPECT_EQ(port.Open(), plat::kErrFileNotFound);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GetReader(), nullptr);
  EXPECT_EQ(owner.log.Count("Failed to create CommPort object.", 1), 1u);

  // A device that refuses the line settings stays open until closed, so
  // opening again is refused.
  char path[] = "/tmp/deb_port_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  port.SetName(path);
  EXPECT_NE(port.Open(), 0u);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.GetReader(), nullptr);
  EXPECT_EQ(port.Open(), tov::kIncorrectState);
  EXPECT_EQ(owner.log.Count("Port already open.", 1), 1u);
  EXPECT_EQ(port.Close(), 0u);
  unlink(path);

  plat::Pty pty;
  ASSERT_EQ(pty.Open(), 0u);
  port.SetName(pty.SlavePath());
  EXPECT_EQ(port.Open(), 0u);
}

TEST(DebPacketTest, FlagsFollowEachStep) {
  CTovDebPacket p;
  EXPECT_EQ(p.GetFlags(), 0u);
  EXPECT_EQ(p.SetData(nullptr), 0u) << "DATA needs LENGTH first";
  EXPECT_EQ(p.CheckBcc(0), 0u) << "BCC needs LENGTH and DATA first";
  EXPECT_EQ(p.SetStx(0x03), 0u);
  EXPECT_EQ(p.SetStx(0x02), CTovDebPacket::kFlagStx);
  EXPECT_EQ(p.SetLength(2), CTovDebPacket::kFlagStx | CTovDebPacket::kFlagLength);
  const uint8_t data[] = {0xFF, 0x03};
  EXPECT_EQ(p.SetData(data), 0x7u);
  EXPECT_EQ(p.CheckBcc(0x05), 0x7u) << "a sum, not an exclusive-or (that would be 0xFE)";
  EXPECT_EQ(p.CheckBcc(0x04), 0xFu);
  EXPECT_EQ(p.CheckBcc(0x05), 0x7u) << "a later wrong BCC clears the bit again";
  EXPECT_EQ(p.SetStx(0x00), 0x6u);

  struct Case {
    Bytes image;
    uint32_t flags;
  };
  const Case images[] = {
      {{0x02, 0x02, 0xFF, 0x03, 0x04}, 0xF},
      {{0x02, 0x00, 0x00}, 0xF},
      {{0x03, 0x00, 0x00}, 0xE},
      {{0x02, 0x01, 0x10, 0x12}, 0x7},
  };
  for (const Case& c : images) {
    CTovDebPacket q;
    q.Compose(data, 2);  // leftovers must not survive LoadImage
    EXPECT_EQ(q.LoadImage(c.image.data()), c.flags);
    EXPECT_EQ(Bytes(q.GetImage(), q.GetImage() + q.GetWireSize()), c.image);
    EXPECT_EQ(q.GetImage()[q.GetWireSize()], 0);
  }
}

// A port whose line is a block of memory. The reader's state machine runs on
// the test thread here so that its secondary buffer can be looked at between
// steps, which a running reader thread does not allow.
class MemoryLinePort : public CTovDebPort {
 public:
  explicit MemoryLinePort(Bytes line) : line_(std::move(line)) {}
  TovResult Read(void* buffer, uint32_t count, uint32_t* transferred, CTovWorkerThread*,
                 uint32_t) override {
    const size_t n = std::min<size_t>(count, line_.size() - pos_);
    std::memcpy(buffer, line_.data() + pos_, n);
    pos_ += n;
    if (transferred) *transferred = static_cast<uint32_t>(n);
    return n == count ? 0 : plat::kErrHandleEof;
  }

 private:
  Bytes line_;
  size_t pos_ = 0;
};

TEST(DebReaderTest, GarbageFloodKeepsTheSecondaryBufferBounded) {
  // A bad STX, then 512 KiB of packets with wrong BCCs that hide no packet.
  Bytes line{0x00};
  const Bytes bad{0x02, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
  while (line.size() < 512 * 1024) line.insert(line.end(), bad.begin(), bad.end());
  const Bytes good = Wire({0xAA, 0x55});
  line.insert(line.end(), good.begin(), good.end());

  MemoryLinePort port(line);
  CTovDebReader reader(&port);
  ASSERT_EQ(reader.OnBeginThread(), 0u);
  size_t most = 0;
  while (reader.DoWork() == 0) {
    most = std::max(most, reader.GetSecondaryLength());
    ASSERT_LE(reader.GetSecondaryLength(), CTovDebReader::kSecondaryLimit);
  }
  EXPECT_GT(most, CTovDebReader::kSecondaryLimit / 2);
  std::unique_ptr<CTovDebPacket> p;
  ASSERT_EQ(port.WaitForPacket(0, &p), 0u);
  EXPECT_EQ(DataOf(*p), (Bytes{0xAA, 0x55}));
  EXPECT_FALSE(reader.IsSecondaryMode());
  EXPECT_EQ(reader.GetSecondaryLength(), 0u);
}

}  // namespace

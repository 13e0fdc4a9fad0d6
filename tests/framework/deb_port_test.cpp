// The packet link end to end: bytes written into a real pseudo-terminal come
// out of the debug port's queue as packets, with the port's own trace read
// back through a logger that keeps its entries.
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  // A stray STX before a packet whose DATA holds a whole frame of its own.
  const Bytes inner = Wire({0xA0, 0x00, 0x55});
  const Bytes outer = Concat({{0xA0, 0x00, 0x11, 0x22}, inner, {0x33}});
  const Case cases[] = {
      {"one packet", {0x02, 0x02, 0xFF, 0x03, 0x04}, {{0xFF, 0x03}}, 0, 0, 0, 0, nullptr},
      {"back to back, one empty", Concat({Wire({0x11}), Wire({})}), {{0x11}, {}}, 0, 0, 0, 0,
       nullptr},
      {"bad STX, then an empty packet",
       {0x05, 0x02, 0x00, 0x00},
       {{}},
       1, 0, 0, 1,
       "    0000: 05\n"},
      {"a run of bad STX bytes is traced once",
       Concat({{0x07, 0x08, 0x09}, Wire({0xAA})}),
       {{0xAA}},
       1, 0, 0, 1,
       "    0000: 07 08 09\n"},
      {"a packet that begins inside a frame with a wrong BCC is found",
       // garbage mode is on from the bad STX, so the wrong BCC is not traced
       {0x05, 0x02, 0x05, 0x02, 0x02, 0xFF, 0x03, 0x04, 0x00},
       {{0xFF, 0x03}},
       2, 0, 1, 2,
       "    0000: 02 02 ff 03 04\n"},
      {"a packet hidden in a frame with a wrong BCC is found, and what follows",
       // LENGTH 5 covers a whole valid packet 02 01 AA AB, then BCC 07 is wrong
       Concat({{0x02, 0x05, 0x02, 0x01, 0xAA, 0xAB, 0x00, 0x07}, Wire({0xBB})}),
       {{0xAA}, {0xBB}},
       1, 1, 1, 2,
       nullptr},
      {"a stray STX before a packet: the packet, never the frame inside it",
       Concat({{0x02}, Wire(outer)}),
       {outer},
       0, 1, 1, 1,
       nullptr},
      {"a wrong BCC whose LENGTH asks for more than comes: dropped once the line is quiet",
       Concat({{0x02, 0x02, 0xFF, 0x03, 0x05}, Wire({0xAA})}),
       {{0xAA}},
       0, 1, 0, 1,
       nullptr},
      {"a candidate completed only after a stray STX was dropped is still found",
       Concat({{0x05},
                {0x02, 0x02, 0xAA, 0x02, 0x07},
                {0x02, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00},
                {0x17},
                {0x02, 0x01, 0xAA, 0x00}}),
       {{0x02, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00}},
       1, 1, 1, 2,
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

// A task that answers bad frames with a resend request asks for them; every
// other waiter never sees them. Either way a packet that begins inside a bad
// frame still comes, after it.
TEST(DebPortTest, InvalidFramesOnlyForThoseWhoAsk) {
  const Bytes line = Concat({{0x02, 0x05, 0x02, 0x01, 0xAA, 0xAB, 0x00, 0x07}});
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "asked for" : "not asked for");
    Link link;
    link.Send(line);
    std::unique_ptr<CTovDebPacket> p;
    if (ask) {
      ASSERT_EQ(link.port.WaitForPacket(20000, &p, true), 0u);
      EXPECT_FALSE(p->IsValid());
      EXPECT_EQ(p->GetFlags(), 0x7u);
      EXPECT_EQ(Bytes(p->GetImage(), p->GetImage() + p->GetWireSize()), line);
      EXPECT_EQ(p->LineOffset, 0u);
    }
    ASSERT_EQ(link.port.WaitForPacket(20000, &p, ask), 0u);
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(DataOf(*p), Bytes{0xAA});
    EXPECT_EQ(p->LineOffset, 2u);
  }
}

// A reply counts only when it began after the packet it answers was written:
// whatever the reader took in before is dropped, also when it is still
// queued, and a frame begun before the write cannot take bytes sent after it.
TEST(DebPortTest, PacketsBegunBeforeAWriteAreDropped) {
  Link link;
  link.Send(Wire({0x01}));
  link.Send({0x02, 0x02});  // the first bytes of a packet, on their way
  ASSERT_TRUE(link.owner.log.WaitFor("Received debug port packet.", 7, 1));
  for (int i = 0; i < 20000 && link.port.GetReader()->GetState() != CTovDebReader::kReceiveData;
       ++i) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(link.port.GetReader()->GetState(), CTovDebReader::kReceiveData);
  CTovDebPacket request;
  const uint8_t data[] = {0x10, 0x00};
  request.Compose(data, 2);
  ASSERT_EQ(link.port.WritePacket(request), 0u);
  // 02 02 33 44 79 would be a packet, but it began before the write.
  link.Send({0x33, 0x44, 0x79});
  link.Send(Wire({0x05}));
  std::unique_ptr<CTovDebPacket> p;
  ASSERT_EQ(link.port.WaitForPacket(20000, &p), 0u);
  EXPECT_EQ(DataOf(*p), Bytes{0x05});
  EXPECT_EQ(link.owner.log.Count("Dropped a packet that began before the last packet sent.", 7),
            1u);
  EXPECT_EQ(link.owner.log.Count("Received debug port packet.", 7), 2u);
}

// A call-home password never reaches the port's trace, whichever way the
// reader meets it: in a frame with a wrong BCC (the invalid frame and the
// dropped bytes), as a packet found inside a failed frame, as a reply dropped
// because it began before the last write, or in a packet the tool sends.
TEST(DebPortTest, PasswordBytesNeverReachTheTrace) {
  const auto message = [](uint8_t kind, uint16_t command) {
    Bytes d = {kind, 0x00, 0, 0, 0, 0, 0, static_cast<uint8_t>(command >> 8),
               static_cast<uint8_t>(command), 0, 0, 0, 0, 0};
    d.insert(d.end(), 20, 0x77);  // the Body: the password
    return d;
  };
  const Bytes set = message(0x10, 0x4AE);
  const Bytes reply = message(0xA0, 0x54C);
  Bytes damaged = Wire(set);
  damaged.back() = static_cast<uint8_t>(damaged.back() + 1);
  // A stray STX and LENGTH whose candidate covers a whole reply, then a
  // wrong BCC: the reply inside is found.
  Bytes around = Concat({{0x02, static_cast<uint8_t>(Wire(reply).size())}, Wire(reply)});
  uint8_t bcc = CTovDebPacket::ComputeBcc(around[1], around.data() + 2);
  bcc = static_cast<uint8_t>(bcc + (bcc + 1 == 0x02 ? 2 : 1));
  around.push_back(bcc);

  Link link;
  link.Send(damaged);
  link.Send(around);
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{reply});
  KeepingLogger& log = link.owner.log;
  EXPECT_EQ(log.Count("Received invalid debug port frame.", 7), 2u);
  EXPECT_EQ(log.Count(kFound, 1), 1u);

  link.Send(Wire(reply));
  ASSERT_TRUE(log.WaitFor("Received debug port packet.", 7, 3));
  CTovDebPacket request;
  request.Compose(set.data(), static_cast<uint8_t>(set.size()));
  ASSERT_EQ(link.port.WritePacket(request), 0u);
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{});
  EXPECT_EQ(log.Count("Dropped a packet that began before the last packet sent.", 7), 1u);
  EXPECT_EQ(log.Count("Sent debug port packet.", 7), 1u);

  size_t masked = 0;
  for (const std::string& e : log.Entries()) {
    EXPECT_EQ(e.find("77 77"), std::string::npos) << e;
    EXPECT_EQ(e.find("77-77"), std::string::npos) << e;
    if (e.find("2a 2a 2a 2a") != std::string::npos) ++masked;
  }
  EXPECT_GE(masked, 6u) << "the masked dumps are still written";
}

// The device going away ends the reader; a waiting task learns it at once,
// and so does the owner.
TEST(DebPortTest, ALostLineFailsTheWaitAtOnce) {
  Link link;
  std::mutex m;
  std::vector<TovResult> told;
  link.port.Close();
  link.port.SetLostHandler([&](TovResult code) {
    std::lock_guard<std::mutex> lock(m);
    told.push_back(code);
  });
  ASSERT_EQ(link.port.Open(), 0u);
  TovResult result = 0;
  Clock::time_point failedAt;
  std::thread task([&] {
    std::unique_ptr<CTovDebPacket> p;
    result = link.port.WaitForPacket(60000, &p);
    failedAt = Clock::now();
  });
  std::this_thread::sleep_for(100ms);
  const auto gone = Clock::now();
  link.pty.Close();
  task.join();
  EXPECT_EQ(result, tov::kPortLost);
  EXPECT_LT(failedAt - gone, 10s) << "not after the task's own time-out";
  EXPECT_NE(link.port.GetLostCode(), 0u);
  {
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], link.port.GetLostCode());
  }
  std::unique_ptr<CTovDebPacket> p;
  EXPECT_EQ(link.port.WaitForPacket(0, &p), tov::kPortLost) << "and every later wait";
  EXPECT_EQ(link.owner.log.Count("Debug port lost.", 1), 1u);

  // Closing and opening again (on a device that is back) clears it.
  link.port.Close();
  ASSERT_EQ(link.pty.Open(), 0u);
  link.port.SetName(link.pty.SlavePath());
  ASSERT_EQ(link.port.Open(), 0u);
  EXPECT_EQ(link.port.GetLostCode(), 0u);
  link.Send(Wire({0x07}));
  EXPECT_EQ(link.DrainToMarker(), std::vector<Bytes>{{0x07}});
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
  // The overrun is traced after the packet's dump, under the queue's lock.
  ASSERT_TRUE(link.owner.log.WaitFor("Buffer overrun while reading debug port.", 1, 1));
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
// It may call the port meanwhile, also from the thread it delivers on.
TEST(DebPortTest, SlotOneTakesThePacketsItHandles) {
  struct Taker : plat::NotifyTarget {
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
      const auto* p = reinterpret_cast<const CTovDebPacket*>(lParam);
      std::thread([this] { (void)port.load()->GetQueuedCount(); }).join();
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
      wParams.push_back(wParam);
      if (p->GetData()[0] != 0xAA) return 0;
      taken.push_back(DataOf(*p));
      return 1;
    }
    std::atomic<CTovDebPort*> port{nullptr};
    std::mutex mutex;
    std::vector<uint32_t> messages;
    std::vector<uintptr_t> wParams;
    std::vector<Bytes> taken;
  } taker;
  Link link(&taker);
  taker.port = &link.port;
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

// The reader's cutting runs without a thread, fed from memory: here in
// pieces of every size, which must not change what comes out.
class CollectingOwner : public Owner, public plat::NotifyTarget {
 public:
  CollectingOwner() { SetNotifyWindow(1, this); }
  intptr_t Send(uint32_t, uintptr_t, intptr_t lParam) override {
    packets.push_back(DataOf(*reinterpret_cast<const CTovDebPacket*>(lParam)));
    return 1;
  }
  std::vector<Bytes> packets;
};

TEST(DebReaderTest, PiecesOfAnySizeCutAlike) {
  const Bytes line = Concat({{0x05, 0x02}, Wire({0xA0, 0x00, 0x02, 0x02, 0xFF, 0x00, 0x01}),
                             {0x02, 0x03, 0x01}, Wire({0x11, 0x22}), Wire({})});
  std::vector<Bytes> whole;
  for (size_t piece = 1; piece <= line.size(); ++piece) {
    SCOPED_TRACE(piece);
    CollectingOwner owner;
    CTovDebPort port(&owner);
    CTovDebReader reader(&port);
    for (size_t at = 0; at < line.size(); at += piece) {
      ASSERT_EQ(reader.Feed(line.data() + at, std::min(piece, line.size() - at), 1), 0u);
      EXPECT_LE(reader.GetPendingLength(), CTovDebPacket::kMaxPacketSize + piece);
    }
    ASSERT_EQ(reader.OnQuietLine(2), 0u);
    EXPECT_EQ(reader.GetPendingLength(), 0u);
    if (piece == 1) whole = owner.packets;
    EXPECT_EQ(owner.packets, whole);
  }
  EXPECT_EQ(whole, (std::vector<Bytes>{{0xA0, 0x00, 0x02, 0x02, 0xFF, 0x00, 0x01}, {0x11, 0x22}, {}}));
}

TEST(DebReaderTest, GarbageFloodKeepsTheReaderBounded) {
  // 512 KiB of frames with wrong BCCs that hide no packet, then a packet.
  Bytes line{0x00};
  const Bytes bad{0x02, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
  while (line.size() < 512 * 1024) line.insert(line.end(), bad.begin(), bad.end());
  const Bytes good = Wire({0xAA, 0x55});
  line.insert(line.end(), good.begin(), good.end());

  CollectingOwner owner;
  CTovDebPort port(&owner);
  CTovDebReader reader(&port);
  for (size_t at = 0; at < line.size(); at += CTovDebReader::kReadChunk) {
    ASSERT_EQ(reader.Feed(line.data() + at, std::min(CTovDebReader::kReadChunk, line.size() - at), 1), 0u);
    ASSERT_LE(reader.GetPendingLength(), CTovDebPacket::kMaxPacketSize + CTovDebReader::kReadChunk);
  }
  EXPECT_EQ(owner.packets, std::vector<Bytes>{(Bytes{0xAA, 0x55})});
  EXPECT_FALSE(reader.IsSecondaryMode());
  EXPECT_EQ(reader.GetPendingLength(), 0u);
  EXPECT_LE(port.GetQueuedCount(), CTovDebPort::kQueueLimit) << "invalid frames, the newest";
}

}  // namespace

/*
 * Builds the byte records and scripts that the command-task tests use. It also plays a script as
 * the library on the pseudo-terminal's master side, and talks to the debug control's socket as an
 * outside program would. CheckRow hands a row's script to Peer::Play, which runs it on its own
 * thread while the tool handles the row's input. Peer::Finish then joins that thread and reports
 * the first difference. Packets on the line are framed as 0x02, a length byte, the data, and a
 * one-byte sum of length and data. PipeClient connects with retries, then exchanges records
 * through the pipe message functions.
 */
#include "DebRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include "platform/UnixSocket.h"
#include "framework/TovBytes.h"
#include "framework/TovPipe.h"
#include "framework/TovSession.h"
#include "framework/TovTask.h"
#include "commands/TovDebTaskTable.h"

namespace rig {

// The 14-byte header holds family 18 and the TaskID as little-endian words, 0xFF in bytes 12 and
// 13, and zeros elsewhere. In(5, {0xAA}) gives 15 bytes: 12 00 05 00, eight zeros, FF FF AA.
Bytes In(uint16_t taskId, Bytes payload) {
  Bytes r(14 + payload.size(), 0);
  PutLe16(r.data(), 18);
  PutLe16(r.data() + 2, taskId);
  r[12] = r[13] = 0xFF;
  std::copy(payload.begin(), payload.end(), r.begin() + 14);
  return r;
}

Bytes Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Text(const std::string& s, size_t field) {
  Bytes r(s.begin(), s.end());
  r.resize(field, 0);
  return r;
}

Bytes Msg::Wire(bool whole) const {
  Bytes w(32, 0);
  w[0] = node;
  w[1] = task;
  w[2] = srcNode;
  w[3] = src;
  w[4] = cont;
  // lengthCode fills the top five bits and command the low eleven. lengthCode 20 with command
  // 0x123 gives 0xA123, sent big-endian as A1 23.
  const uint16_t word = static_cast<uint16_t>((lengthCode << 11) | command);
  w[5] = uint8_t(word >> 8);
  w[6] = uint8_t(word);
  w[7] = byte7;
  w[8] = uint8_t(param >> 24);
  w[9] = uint8_t(param >> 16);
  w[10] = uint8_t(param >> 8);
  w[11] = uint8_t(param);
  // Body bytes past 20 are dropped, and a shorter body leaves zeros.
  for (size_t i = 0; i < body.size() && i < 20; ++i) w[12 + i] = body[i];
  // The short form keeps the 12 header bytes plus lengthCode body bytes, so lengthCode 4 gives 16
  // bytes.
  if (!whole) w.resize(12 + lengthCode);
  return w;
}

Bytes Msg::Host() const {
  Bytes w = Wire();
  // Only the word and Param32 become little-endian; every other byte keeps its wire position.
  std::swap(w[5], w[6]);
  std::swap(w[8], w[11]);
  std::swap(w[9], w[10]);
  return w;
}

Step Expect(Bytes d) { return Step{Step::kExpect, std::move(d), 0}; }
Step Send(Bytes d) { return Step{Step::kSend, std::move(d), 0}; }
Step Pause(uint32_t ms) { return Step{Step::kPause, {}, ms}; }

Script Command(Bytes d, uint8_t prim) { return {Expect(std::move(d)), Send(Bytes{0xFF, prim})}; }

Script Request(const Msg& m, uint8_t prim) {
  // Requests carry the short wire form behind 10 00.
  return Command(Cat({{0x10, 0x00}, m.Wire(false)}), prim);
}

Script Data(Bytes payload, uint8_t answer) {
  return {Send(Cat({{0xA0, 0x00}, payload})), Expect({0xFF, answer})};
}

Script Reply(std::initializer_list<Msg> messages) {
  Script s;
  for (const Msg& m : messages) {
    // Replies are sent whole (32 bytes) behind A0 00, and the tool must acknowledge each with FF
    // 00.
    Script d = Data(m.Wire(), 0x00);
    s.insert(s.end(), d.begin(), d.end());
  }
  return s;
}

Script Join(std::initializer_list<Script> parts) {
  Script s;
  for (const Script& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

// ---------------------------------------------------------------------------

namespace {
// Each byte becomes two hex digits and a space, so failure texts can join pieces without
// separators.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02x ", x);
    s += buf;
  }
  return s;
}
}  // namespace

Peer::~Peer() {
  if (thread_.joinable()) thread_.join();
}

void Peer::Play(Script script) {
  // Assigning to a joinable std::thread terminates, and the old run must not share script_ or
  // failure_ with the new one.
  if (thread_.joinable()) thread_.join();
  script_ = std::move(script);
  failure_.clear();
  // Run writes failure_ without locking; Finish reads it only after the join.
  thread_ = std::thread([this] { Run(); });
}

std::string Peer::Finish() {
  if (thread_.joinable()) thread_.join();
  if (failure_.empty()) {
    // Nothing more may follow the script. A short look suffices: the tool
    // sends any further packet straight after the last one.
    Bytes extra;
    if (ReadPacket(extra, 150)) failure_ = "unexpected packet after the script: " + Hex(extra);
  }
  return failure_;
}

bool Peer::ReadPacket(Bytes& data, uint32_t timeoutMs) {
  uint8_t head[2];
  if (line_.Read(head, 1, timeoutMs) != 1) return false;
  // A stray first byte comes back as one-byte data, so the caller's comparison fails and shows it.
  if (head[0] != 0x02) {
    data = {head[0]};
    return true;  // reported as a mismatch by the caller
  }
  if (line_.Read(head + 1, 1, 3000) != 1) return false;
  data.assign(head[1], 0);
  if (head[1] > 0 && line_.Read(data.data(), head[1], 3000) != head[1]) return false;
  uint8_t bcc = 0;
  if (line_.Read(&bcc, 1, 3000) != 1) return false;
  // The checksum is the length plus the data bytes, modulo 256: data 10 00 gives 0x02 + 0x10 =
  // 0x12.
  unsigned sum = head[1];
  for (uint8_t x : data) sum += x;
  if (static_cast<uint8_t>(sum) != bcc) data.push_back(0xEE);  // shows as a mismatch
  return true;
}

void Peer::WritePacket(const Bytes& data) {
  Bytes p{0x02, static_cast<uint8_t>(data.size())};
  p.insert(p.end(), data.begin(), data.end());
  unsigned sum = static_cast<unsigned>(data.size());
  for (uint8_t x : data) sum += x;
  p.push_back(static_cast<uint8_t>(sum));
  line_.Write(p.data(), p.size());
}

void Peer::Run() {
  for (size_t i = 0; i < script_.size(); ++i) {
    const Step& s = script_[i];
    if (s.kind == Step::kSend) {
      WritePacket(s.data);
    } else if (s.kind == Step::kPause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
    } else if (s.kind == Step::kExpect) {
      Bytes got;
      // Each expected packet gets 10 s, and the first failure ends the script so later steps are
      // not played.
      if (!ReadPacket(got, 10000)) {
        failure_ = "step " + std::to_string(i) + ": no packet, expected " + Hex(s.data);
        return;
      }
      if (got != s.data) {
        failure_ = "step " + std::to_string(i) + ": got " + Hex(got) + "expected " + Hex(s.data);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------

void CheckRow(Tool& tool, Peer& peer, const Row& row) {
  SCOPED_TRACE(row.name);
  // The script starts before the input so the library is already listening for the tool's first
  // packet.
  peer.Play(row.script);
  Tool::Result r = tool.Run(row.input);
  EXPECT_EQ(peer.Finish(), "");
  EXPECT_EQ(r.submit, 0u);
  EXPECT_EQ(r.Status(), row.status) << std::hex << "0x" << r.Status();
  if (row.outSize != 0) {
    EXPECT_EQ(r.out.size(), row.outSize);
  }
  for (const auto& [offset, bytes] : row.out) {
    // ASSERT stops the row here, before the slice below could read past the output.
    ASSERT_GE(r.out.size(), offset + bytes.size()) << "output too short for offset " << offset;
    EXPECT_EQ(Hex(Bytes(r.out.begin() + offset, r.out.begin() + offset + bytes.size())), Hex(bytes))
        << "at output offset " << offset;
  }
}

// ---------------------------------------------------------------------------

PipeClient::PipeClient(const std::string& path, uint32_t waitMs) {
  // Tries every 50 ms until about waitMs has passed; on giving up socket_ stays null and
  // Connected() reports false.
  for (uint32_t waited = 0;; waited += 50) {
    std::unique_ptr<plat::UnixSocket> s;
    if (plat::UnixSocket::Connect(path, &s) == 0) {
      socket_ = std::move(s);
      return;
    }
    if (waited >= waitMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int PipeClient::Identify(const std::string& name) {
  Bytes rec(12, 0);
  // The header has 17 and 1 as words and the process id at offset 4. Then come the name length and
  // the name with its terminating zero, so "ab" makes 17 bytes.
  PutLe16(rec.data(), 17);
  PutLe16(rec.data() + 2, 1);
  PutLe32(rec.data() + 4, static_cast<uint32_t>(::getpid()));
  rec = Cat({rec, Le16(static_cast<uint16_t>(name.size())), Text(name, name.size() + 1)});
  const Bytes out = Call(rec);
  // An empty reply from a failed Call is also shorter than 16, so it yields -1.
  return out.size() >= 16 ? static_cast<int>(::Le32(out.data() + 12)) : -1;
}

Bytes PipeClient::Call(const Bytes& record) {
  if (!socket_) return {};
  plat::UnixSocket* s = socket_.get();
  STovPipePacketHeader h;
  // The record must hold at least its two-byte header, because the TaskType is read from there.
  h.TaskType = ::Le16(record.data());
  const TovResult sent = TovSendPipeMessage(
      [s](const void* b, size_t n) { return s->WriteExact(b, n, 1000, {}); }, h, record.data(),
      record.size());
  // A failed send or receive, each limited to 1 s per transfer, returns an empty record.
  if (sent != 0) return {};
  CTovPipeData reply;
  const TovResult got = TovReceivePipeMessage(
      [s](void* b, size_t n) { return s->ReadExact(b, n, 1000, {}); }, &reply);
  if (got != 0) return {};
  return reply.Buffer;
}

}  // namespace rig

/*
 * Carries packets between the tool and the library over a Transport, pacing them to the configured
 * baud rate and injecting configured faults in both directions. Receive reads raw bytes, feeds
 * them to the deframer and queues the resulting events; ToolFault may garble, drop or hold back
 * each event before it is delivered. Send and SendAck apply the outgoing faults and hand the frame
 * to Emit, which waits for the line to be free and then writes it. rx_free_ and tx_free_ record
 * when the line is next free in each direction, and separate random streams seeded from
 * faults.seed keep the tool, acknowledgement and link faults independent of one another. When a
 * transcript is set, every packet is recorded there, dropped and garbled ones included, with the
 * call-home password masked.
 */
#include "sim/Link.h"

#include <algorithm>
#include <cstdio>

namespace q470sim {

namespace {
constexpr auto kIdleFrame = std::chrono::milliseconds(300);

const char* PrimitiveName(uint8_t code) {
  switch (code) {
    case 0x00: return "ACK";
    case 0x05: return "RESEND";
    case 0x0A: return "REFUSED";
    case 0x0F: return "ABORT";
    case 0x20: return "RESET";
    default: return "?";
  }
}
}  // namespace

std::string Describe(const Bytes& d, bool from_tool) {
  char b[96];
  if (d.size() == 2 && d[0] == 0xFF) {
    std::snprintf(b, sizeof b, "primitive 0x%02X %s", d[1], PrimitiveName(d[1]));
  } else if (from_tool && d.size() >= 14 && d[0] == 0x10) {
    // The command is the low 11 bits of bytes 7 and 8, so bytes 84 AE give 0x4AE.
    std::snprintf(b, sizeof b, "msg 0x%03X to %02X/%02X cont %u", ((d[7] << 8) | d[8]) & 0x7FF, d[2], d[3],
                  d[6] & 0x1F);
  } else if (d.size() >= 2 && d[0] == 0xA0 && d[1] == 0) {
    std::snprintf(b, sizeof b, "data %zu bytes", d.size() - 2);
  } else if (d.size() == 2 && d[0] == 0xA1 && d[1] == 0) {
    std::snprintf(b, sizeof b, "complete");
  } else if (d.size() == 2 && d[0] == 0xA2 && d[1] == 0) {
    std::snprintf(b, sizeof b, "command error");
  } else if (d.size() == 2 && d[0] == 0xA3) {
    std::snprintf(b, sizeof b, d[1] ? "SCSI error" : "SCSI good");
  } else if (d.size() >= 2) {
    std::snprintf(b, sizeof b, "cmd %02X %02X, %zu bytes", d[0], d[1], d.size());
  } else {
    std::snprintf(b, sizeof b, "%zu bytes", d.size());
  }
  return b;
}

bool Redact(Bytes* w) {
  // w: STX LEN DATA BCC. The call-home password travels in the Body of the
  // set message 0x4AE and of the reply to the get 0x54C.
  if (w->size() < 3 + 2 + 32) return false;
  const uint8_t* d = w->data() + 2;
  const size_t n = w->size() - 3;
  const bool msg_out = d[0] == 0x10 && d[1] == 0;
  // A reply counts only when it is a data packet of exactly 34 bytes.
  const bool msg_in = d[0] == 0xA0 && d[1] == 0 && n == 34;
  if (!msg_out && !msg_in) return false;
  const uint16_t cmd = static_cast<uint16_t>(((d[7] << 8) | d[8]) & 0x7FF);
  if (cmd != 0x4AE && cmd != 0x54C) return false;
  // Masks data bytes 14 to 33, which are wire bytes 16 to 35, stopping before the BCC. Callers
  // pass a copy, so only the transcript shows the stars.
  std::fill(w->begin() + 2 + 14, w->begin() + std::min<size_t>(w->size() - 1, 2 + 34), '*');
  return true;
}

Link::Link(Transport& transport, const Waker& waker, Transcript* transcript, Faults& faults, unsigned baud)
    : transport_(transport), waker_(waker), transcript_(transcript), faults_(faults), rng_(faults.seed),
      baud_(baud), tool_rng_(faults.seed ^ 0x70017001ull),
      ack_rng_(faults.seed ^ 0xACC0ACC0ull) {}

Link::Clock::duration Link::ByteTime(size_t n) const {
  // 8N1: ten bit times per byte.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 * n / baud_));
}

void Link::PaceReceived(size_t nbytes) {
  if (baud_ == 0) return;
  // The bytes came through the pty at once; on the line the last one arrives
  // this much later. Nothing the library does can show before then, so the
  // next packet sent starts no earlier (see PaceSend); sleeping here as well
  // would add a second timer wake-up, and its lateness, to every turn.
  rx_free_ = std::max(Clock::now(), rx_free_) + ByteTime(nbytes);
}

bool Link::PaceSend(size_t nbytes) {
  if (baud_ == 0) return true;
  // A packet starts when the line is free and the packet it answers is in.
  const auto start = std::max({Clock::now(), tx_free_, rx_free_});
  tx_free_ = start + ByteTime(nbytes);
  // The bytes are all there only when the last one has crossed the line.
  return waker_.SleepUntil(tx_free_);
}

bool Link::ToolFault(Clock::time_point now) {
  Incoming& in = events_.front();
  // An event is judged only once; later calls just check whether its hold-back time has passed.
  if (in.judged) return in.release <= now;
  in.judged = true;
  const Bytes& w = in.ev.wire;
  // Only five-byte primitive frames from the tool are subject to these faults, and only they
  // advance tool_sent_; every other packet is delivered untouched.
  const bool primitive = in.ev.kind == RxEvent::kPacket && w.size() == 5 && w[2] == 0xFF;
  if (!primitive) return true;
  ++tool_sent_;
  // A counted rule fires on every nth primitive: with every set to 3, it fires on the 3rd, 6th and
  // 9th. The chance is drawn only when the counted rule did not fire.
  auto fires = [&](unsigned every, double chance) {
    return (every && tool_sent_ % every == 0) || tool_rng_.Chance(chance);
  };
  if (fires(faults_.tool_garble_every, faults_.tool_garble_chance)) {
    // One byte of it changed on the way: the frame arrives with a wrong BCC.
    in.ev.kind = RxEvent::kBadBcc;
    // Flips one random bit of the primitive's code byte, the byte after 0xFF.
    in.ev.wire[3] = static_cast<uint8_t>(in.ev.wire[3] ^ (1u << tool_rng_.Below(8)));
    if (transcript_) transcript_->Comment("fault: the tool's primitive garbled");
    return true;
  }
  if (fires(faults_.tool_drop_every, faults_.tool_drop_chance)) {
    // The dropped primitive still takes up the line time it would have used.
    PaceReceived(w.size());
    if (transcript_) transcript_->Record(Transcript::Dir::kToLibrary, "DROP", w, Describe(in.ev.Data(), true) + " (lost)");
    events_.pop_front();
    return false;
  }
  if (fires(faults_.tool_delay_every, faults_.tool_delay_chance)) {
    // Held back, and what follows it with it: the line is late from here.
    in.release = now + std::chrono::milliseconds(faults_.tool_delay_ms);
    if (transcript_) transcript_->Comment("fault: the tool's primitive delayed");
    return false;
  }
  return true;
}

Link::Rx Link::Receive(Bytes* data, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    auto held = Clock::time_point::max();
    while (!events_.empty()) {
      if (!ToolFault(Clock::now())) {
        // After a drop, the next event is judged at once. After a hold, the loop stops and
        // remembers when to wake.
        if (!events_.empty() && events_.front().release > Clock::now()) {
          held = events_.front().release;
          break;
        }
        continue;
      }
      RxEvent ev = std::move(events_.front().ev);
      events_.pop_front();
      // Junk is logged but takes no line time and never reaches the library.
      if (ev.kind == RxEvent::kJunk) {
        if (transcript_) transcript_->Record(Transcript::Dir::kToLibrary, "JUNK", ev.wire, "");
        continue;
      }
      PaceReceived(ev.wire.size());
      // A bad frame still takes its line time and is reported without its data.
      if (ev.kind == RxEvent::kBadBcc) {
        if (transcript_) transcript_->Record(Transcript::Dir::kToLibrary, "BAD", ev.wire, "wrong BCC");
        return Rx::kBadFrame;
      }
      *data = ev.Data();
      if (transcript_) {
        Bytes shown = ev.wire;
        const bool hidden = Redact(&shown);
        transcript_->Record(Transcript::Dir::kToLibrary, "PKT", shown,
                            Describe(*data, true) + (hidden ? " (body redacted)" : ""));
      }
      return Rx::kPacket;
    }
    const auto now = Clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // While the deframer holds a partial frame, the loop keeps reading past the deadline.
    if (left <= 0 && !deframer_.Pending()) return Rx::kTimeout;
    // A read waits at most 50 ms while a frame is partly in and 200 ms otherwise. It never waits
    // past the deadline, nor past a held event's release time plus 1 ms.
    long long slice = std::clamp<long long>(left, 0, deframer_.Pending() ? 50 : 200);
    if (held != Clock::time_point::max()) {
      slice = std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(held - now).count() + 1, 0, slice);
    }
    unsigned char buf[4096];
    size_t got = 0;
    std::vector<RxEvent> evs;
    switch (transport_.Read(buf, sizeof buf, &got, static_cast<int>(slice))) {
      case Transport::Io::kData:
        if (!connected_) {
          connected_ = true;
          if (transcript_) transcript_->Comment("tool connected");
        }
        deframer_.Feed(buf, got, Clock::now(), evs);
        break;
      case Transport::Io::kTimeout:
        deframer_.OnIdle(Clock::now(), kIdleFrame, evs);
        // A timeout may still complete a partial frame; past the deadline, only an idle check that
        // yields nothing ends the call.
        if (left <= 0 && evs.empty()) return Rx::kTimeout;
        break;
      case Transport::Io::kHangup:
        // A hangup after a connection drops all partial and queued input and flushes the
        // transport, so the next tool starts with no leftover bytes.
        if (connected_) {
          connected_ = false;
          deframer_.Reset();
          events_.clear();
          transport_.Flush();
          if (transcript_) transcript_->Comment("tool disconnected");
          return Rx::kDisconnected;
        }
        // Nobody has the other end open: keep polling until someone does.
        if (!waker_.Sleep(static_cast<int>(std::clamp<long long>(left, 0, 50)))) return Rx::kStopped;
        if (left <= 0) return Rx::kTimeout;
        break;
      case Transport::Io::kStopped:
        return Rx::kStopped;
      case Transport::Io::kError:
        if (!waker_.Sleep(50)) return Rx::kStopped;
        break;
    }
    for (auto& e : evs) events_.push_back(Incoming{std::move(e)});
  }
}

bool Link::SendRaw(const Bytes& bytes, const char* kind, const std::string& note) {
  return Emit(bytes, bytes, kind, note);
}

bool Link::Emit(const Bytes& wire, const Bytes& shown, const char* kind, const std::string& note) {
  // When the waker stops pacing, nothing is recorded or written.
  if (!PaceSend(wire.size())) return false;
  if (transcript_) transcript_->Record(Transcript::Dir::kToTool, kind, shown, note);
  if (transport_.Write(wire.data(), wire.size())) return true;
  if (transcript_) transcript_->Comment("write failed: the tool is gone");
  return false;
}

bool Link::SendAck(const Bytes& cmd, const Bytes& data, const std::string& note) {
  // Only primitives count as acknowledgements; every other reply goes straight to Send.
  const bool primitive = data.size() == 2 && data[0] == 0xFF;
  if (!primitive) return Send(data, false, note);
  ++acks_sent_;
  // Selected commands first, then the counted and chance faults; each rule
  // is asked in this order so that a seed replays the same faults.
  const bool garble_sel = Faults::Fire(faults_.ack_garble, cmd) != nullptr;
  // A selected garble overrides a selected drop, and a selected drop overrides a counted garble.
  // When both counted rules fire, the garble wins.
  const bool drop_sel = !garble_sel && Faults::Fire(faults_.ack_drop, cmd) != nullptr;
  const bool garble_n = (faults_.ack_garble_every && acks_sent_ % faults_.ack_garble_every == 0) ||
                        ack_rng_.Chance(faults_.ack_garble_chance);
  const bool drop_n = (faults_.ack_drop_every && acks_sent_ % faults_.ack_drop_every == 0) ||
                      ack_rng_.Chance(faults_.ack_drop_chance);
  const std::string text = note.empty() ? Describe(data, false) : note;
  Bytes wire = Frame(data);
  if (garble_sel || (!drop_sel && garble_n)) {
    // Adding 1 to 254 to the BCC modulo 256 always changes it: a BCC of 0x10 can become any value
    // except 0x10.
    wire.back() = static_cast<uint8_t>(wire.back() + 1 + ack_rng_.Below(254));
    return Emit(wire, wire, "PKT", text + " (acknowledgement garbled)");
  }
  if (drop_sel || drop_n) {
    if (transcript_) transcript_->Record(Transcript::Dir::kToTool, "DROP", wire, text + " (acknowledgement lost)");
    // A dropped acknowledgement counts as sent: nothing is written, yet the call succeeds.
    return true;
  }
  // An acknowledgement with no fault still passes through Send, where the link-level faults may
  // strike it as well.
  return Send(data, false, note);
}

bool Link::Send(const Bytes& data, bool data_packet, const std::string& note) {
  Bytes wire = Frame(data);
  std::string text = note.empty() ? Describe(data, false) : note;
  // With data_only set, only data packets meet link faults and advance sent_.
  if (!faults_.data_only || data_packet) {
    ++sent_;
    if ((faults_.garbage_every && sent_ % faults_.garbage_every == 0) || rng_.Chance(faults_.garbage_chance)) {
      Bytes junk(1 + rng_.Below(std::max(1u, faults_.garbage_max)));
      for (auto& b : junk) {
        b = static_cast<uint8_t>(rng_.Next());
        // Garbage bytes equal to STX are replaced unless garbage_stx allows them, so by default
        // the junk contains no STX byte.
        if (b == kStx && !faults_.garbage_stx) b = 0x03;
      }
      if (!SendRaw(junk, "JUNK", "injected garbage")) return false;
    }
    if ((faults_.drop_every && sent_ % faults_.drop_every == 0) || rng_.Chance(faults_.drop_chance)) {
      if (transcript_) transcript_->Record(Transcript::Dir::kToTool, "DROP", wire, text + " (dropped)");
      // Dropped packets are recorded but not written, and the call still reports them as sent.
      return true;
    }
    if ((faults_.bad_bcc_every && sent_ % faults_.bad_bcc_every == 0) || rng_.Chance(faults_.bad_bcc_chance)) {
      wire.back() = static_cast<uint8_t>(wire.back() + 1 + rng_.Below(254));
      text += " (wrong BCC injected)";
    }
  }
  Bytes shown = wire;
  if (Redact(&shown)) text += " (body redacted)";
  return Emit(wire, shown, "PKT", text);
}

}  // namespace q470sim

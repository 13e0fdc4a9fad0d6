#include "sim/Engine.h"

#include <algorithm>
#include <cstdio>

namespace q470sim {

Engine::Engine(Library& lib, Link& link, Faults& faults, std::mutex& mu)
    : lib_(lib), link_(link), faults_(faults), mu_(mu) {}

void Engine::Run() {
  for (;;) {
    Bytes d;
    if (pending_) {
      d = std::move(*pending_);
      pending_.reset();
    } else {
      switch (link_.Receive(&d, 1000)) {
        case Link::Rx::kStopped:
          return;
        case Link::Rx::kDisconnected: {
          std::lock_guard<std::mutex> lock(mu_);
          lib_.OnDisconnect();
          continue;
        }
        case Link::Rx::kTimeout:
          continue;
        case Link::Rx::kBadFrame:
          // A damaged command: ask the tool to send it again.
          link_.Send({0xFF, 0x05});
          continue;
        case Link::Rx::kPacket:
          break;
      }
    }
    if (link_.Stopping()) return;
    if (d.size() == 2 && d[0] == 0xFF) {
      if (d[1] == 0x20) {  // PRIM_RESET: the card at the port restarts, no reply
        int quiet = 0;
        {
          std::lock_guard<std::mutex> lock(mu_);
          lib_.OnPortReset();
          quiet = lib_.config().timing.reset_ms;
        }
        if (link_.transcript()) link_.transcript()->Comment("port card reset");
        Quiet(quiet);
      } else if (d[1] == 0x0F) {
        // The tool ends its upload: what it sent so far is dropped.
        bool dropped = false;
        {
          std::lock_guard<std::mutex> lock(mu_);
          dropped = lib_.OnAbort();
        }
        if (dropped && link_.transcript()) link_.transcript()->Comment("upload aborted: what arrived is dropped");
      }
      continue;  // otherwise a late answer to a reply already given up: nothing to do
    }
    Serve(d);
  }
}

Reply Engine::Ask(const Bytes& cmd) {
  std::lock_guard<std::mutex> lock(mu_);
  return lib_.OnCommand(cmd);
}

void Engine::Serve(const Bytes& cmd) {
  if (Faults::Fire(faults_.no_answer, cmd)) {
    if (link_.transcript()) link_.transcript()->Comment("fault: no answer");
    return;
  }
  int delay = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    delay = lib_.config().timing.reply_delay_ms;
    // A log request (80 01 node type) for the NVRAM backup (9, or 240
    // unchecked): the library prepares the backup before it answers.
    if (cmd.size() >= 4 && cmd[0] == 0x80 && cmd[1] == 0x01 && (cmd[3] == 9 || cmd[3] == 240))
      delay += lib_.config().timing.backup_delay_ms;
  }
  if (delay > 0 && !link_.Sleep(delay)) return;
  if (RefuseRule* r = Faults::Fire(faults_.refuse, cmd)) {
    link_.SendAck(cmd, {0xFF, r->primitive}, "fault: refused");
    return;
  }
  if (Faults::Fire(faults_.command_error, cmd)) {
    link_.Send({0xA2, 0x00}, false, "fault: command error");
    return;
  }
  Reply rep = Ask(cmd);
  if (rep.messages && !rep.packets.empty()) {
    if (Faults::Fire(faults_.wrong_node, cmd))
      for (auto& p : rep.packets)
        if (p.size() > 4) p[4] = static_cast<uint8_t>(p[4] ^ 0x01);  // SrcNode of the message
    if (Faults::Fire(faults_.short_reply, cmd)) rep.packets.pop_back();
  } else if (!rep.packets.empty() && cmd.size() >= 2 && cmd[0] == 0x40 && cmd[1] == 0x01 &&
             Faults::Fire(faults_.short_reply, cmd)) {
    rep.packets.back().pop_back();  // a memory read: its data lack their last byte
  }
  if (!rep.first) return;
  if (!link_.SendAck(cmd, *rep.first)) return;
  for (size_t i = 0; i < rep.packets.size(); ++i) {
    const Bytes& p = rep.packets[i];
    std::string note;
    if (rep.messages && p.size() >= 2 + 9) {
      char b[64];
      std::snprintf(b, sizeof b, "reply msg 0x%03X from %02X cont %u", ((p[7] << 8) | p[8]) & 0x7FF, p[4],
                    p[6] & 0x1F);
      note = b;
    }
    if (SendAwait(p, note) != Await::kAcked) return;
  }
  if (rep.stream && SendStream(rep.data) != Await::kAcked) return;
  if (rep.quiet_ms > 0) Quiet(rep.quiet_ms);
}

Engine::Await Engine::SendAwait(const Bytes& data, const std::string& note) {
  int answer_ms = 2000, max_resends = 5;
  {
    std::lock_guard<std::mutex> lock(mu_);
    answer_ms = lib_.config().timing.answer_timeout_ms;
    max_resends = lib_.config().timing.max_resends;
  }
  int resends = 0;
  if (!link_.Send(data, true, note)) return Await::kStopped;
  for (;;) {
    Bytes a;
    bool resend = false, ask_again = false;
    switch (link_.Receive(&a, answer_ms)) {
      case Link::Rx::kPacket:
        if (a.size() == 2 && a[0] == 0xFF) {
          if (a[1] == 0x00) return Await::kAcked;
          if (a[1] == 0x0F) return Await::kAborted;
          if (a[1] == 0x05) {
            resend = true;
            break;
          }
          if (a[1] == 0x20) {
            pending_ = std::move(a);
            return Await::kInterrupted;
          }
          // A primitive no answer has: the tool's answer came out wrong.
          ask_again = true;
          break;
        }
        // A new command: the tool has given this reply up.
        pending_ = std::move(a);
        return Await::kInterrupted;
      case Link::Rx::kBadFrame:
        // The answer arrived damaged. Sending the packet again would look to
        // the tool like the next packet (packets carry no number), so the
        // library asks for the answer again instead.
        ask_again = true;
        break;
      case Link::Rx::kTimeout:
        resend = true;
        break;
      case Link::Rx::kDisconnected: {
        std::lock_guard<std::mutex> lock(mu_);
        lib_.OnDisconnect();
        return Await::kInterrupted;
      }
      case Link::Rx::kStopped:
        return Await::kStopped;
    }
    if (resend || ask_again) {
      if (++resends > max_resends) {
        if (link_.transcript()) link_.transcript()->Comment("no answer: reply given up");
        return Await::kGaveUp;
      }
      if (ask_again) {
        if (!link_.Send({0xFF, 0x05}, false, "primitive 0x05 RESEND (the answer again, please)"))
          return Await::kStopped;
      } else if (!link_.Send(data, true, note.empty() ? std::string("resend") : note + " (resend)")) {
        return Await::kStopped;
      }
    }
  }
}

Engine::Await Engine::SendStream(const Bytes& bytes) {
  size_t chunk = 253;
  {
    std::lock_guard<std::mutex> lock(mu_);
    chunk = static_cast<size_t>(std::clamp(lib_.config().timing.stream_chunk, 1, 253));
  }
  unsigned packets = 0;
  for (size_t off = 0; off < bytes.size(); off += chunk) {
    if (faults_.cut_stream_after && packets >= faults_.cut_stream_after) {
      if (link_.transcript()) link_.transcript()->Comment("fault: stream cut off");
      return Await::kGaveUp;
    }
    const size_t n = std::min(chunk, bytes.size() - off);
    const Await a = SendAwait(DataPacket(bytes.data() + off, n));
    if (a != Await::kAcked) return a;
    ++packets;
  }
  return SendAwait({0xA1, 0x00});
}

void Engine::Quiet(int ms) {
  if (ms <= 0) return;
  if (link_.transcript()) {
    char text[64];
    std::snprintf(text, sizeof text, "card restarting: silent for %d ms", ms);
    link_.transcript()->Comment(text);
  }
  const auto until = Link::Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Link::Clock::now()).count();
    if (left <= 0) return;
    Bytes d;
    const Link::Rx rx = link_.Receive(&d, static_cast<int>(left));
    if (rx == Link::Rx::kStopped) return;
    // Everything that arrives while the card restarts is lost.
  }
}

}  // namespace q470sim

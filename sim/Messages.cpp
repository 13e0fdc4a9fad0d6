// Message commands (opcode 0x10): the node cards' and library services'
// answers. Where the tool only passes a reply byte through, the value chosen
// here is documented in sim/PROTOCOL-NOTES.md.
#include <algorithm>
#include <cstdio>

#include "sim/Logs.h"
#include "sim/Model.h"

namespace q470sim {

namespace {

/// Reply command of a set message that answers with a status message.
constexpr uint16_t kStatus = 0x002;

void PutIp(uint8_t* p, const std::array<uint8_t, 4>& ip) { std::copy(ip.begin(), ip.end(), p); }

std::array<uint8_t, 4> GetIp(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

/// A value that stays the same for the same inputs: stands in for sensor
/// readings and calibration numbers.
uint32_t Stable(uint32_t a, uint32_t b) {
  uint32_t x = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

}  // namespace

Message Library::ReplyTo(const Message& req, uint16_t command) const {
  Message r;
  r.dest_node = req.src_node;
  r.dest_task = req.src_task;
  r.src_node = req.dest_node;
  r.src_task = req.dest_task;
  r.command = command;
  r.length_code = 20;
  return r;
}

std::vector<Message> Library::TextReply(const Message& req, uint16_t command, const std::string& text,
                                        size_t limit) const {
  // The text with its zero byte, 20 bytes per message: Continuation 0 for one
  // message, else 1, 3, ..., 3, 4.
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  if (b.size() > limit) b.resize(limit);
  std::vector<Message> out;
  for (size_t off = 0; off < b.size(); off += 20) {
    Message m = ReplyTo(req, command);
    const size_t n = std::min<size_t>(20, b.size() - off);
    std::copy_n(b.begin() + off, n, m.body.begin());
    m.length_code = static_cast<uint8_t>(n);
    out.push_back(m);
  }
  if (out.size() > 1) {
    for (auto& m : out) m.cont = 3;
    out.front().cont = 1;
    out.back().cont = 4;
  }
  return out;
}

bool Library::Collect(const Message& m, Bytes* joined) {
  // Requests of several messages (Continuation 1, then 2 or 3, then 4) are
  // joined Body by Body; each part is acknowledged as it comes.
  const uint32_t key = (static_cast<uint32_t>(m.dest_node) << 16) | m.command;
  const uint8_t c = m.cont & 0x1F;
  Bytes& buf = pending_text_[key];
  if (c == 0 || c == 1) buf.clear();
  buf.insert(buf.end(), m.body.begin(), m.body.begin() + m.Valid());
  if (c == 1 || c == 2 || c == 3) return false;
  *joined = std::move(buf);
  pending_text_.erase(key);
  return true;
}

Reply Library::OnMessage(const Message& m, const Bytes& /*raw*/) {
  const uint8_t node = m.dest_node;
  switch (node) {
    case 0xFD:
    case 0xFC:
    case 0xED:
    case 0xEE:
    case 0xEC:
      return OnLibraryMessage(m);
    default:
      break;
  }
  if (ShuttleCarConfig* car = Car(node)) {
    // The shuttle manager card answers its own node services; the car
    // behind it answers the shuttle tasks. A car on the port is all car.
    const bool car_task = node == 0xFF || m.src_task == 0xB6 || m.dest_task == 0x67 || m.dest_task == 0xB4 ||
                          m.dest_task == 0x53 || m.dest_task == 0xB7;
    if (car_task) return OnShuttleMessage(m, *car);
  }
  if (node == 0xFF) return Reply::Ack();  // no car cabled to the port: nobody answers
  NodeCard* card = Node(node);
  // Nobody with that address on the CAN bus: the port's card forwards the
  // message all the same, and no reply ever comes.
  if (!card) return Reply::Ack();
  if ((node >> 4) == 4 || (node >> 4) == 5) {
    const int frame = node - 0x40;
    if (m.dest_task >= 0x21 && m.dest_task <= 0x2C) return OnFrameMessage(m, frame);
    if (m.dest_task == 0x35) return OnFrameMessage(m, frame);
  }
  if ((node >> 4) == 3 && node - 0x31 < cfg_.accessors) {
    Reply r = OnAccessorMessage(m, node - 0x31);
    if (r.first) return r;
  }
  if ((node >> 4) == 1 && m.dest_task == 0x71) {
    const int n = node - 0x11;
    switch (m.command) {
      case 0x332: {  // rezero XY
        Message r = ReplyTo(m, 0x332);
        xy_[n][0] = xy_[n][1] = 0;
        return Reply::Messages({r});
      }
      case 0x3B9: {  // position
        Message r = ReplyTo(m, 0x3B9);
        PutBe32(&r.body[0], static_cast<uint32_t>(xy_[n][0]));
        PutBe32(&r.body[4], static_cast<uint32_t>(xy_[n][1]));
        return Reply::Messages({r});
      }
      case 0x3B2: case 0x3B3: case 0x3B4: case 0x3B5: case 0x3B6: case 0x3B7: {
        const bool rel = m.command >= 0x3B5;
        const int axis = (m.command - 0x3B2) % 3;  // 0 both, 1 X, 2 Y
        const int32_t a = static_cast<int32_t>(Be32(&m.body[0]));
        const int32_t b = static_cast<int32_t>(Be32(&m.body[4]));
        // One axis: its value is the first coordinate of the Body.
        if (axis == 0 || axis == 1) xy_[n][0] = rel ? xy_[n][0] + a : a;
        if (axis == 0) xy_[n][1] = rel ? xy_[n][1] + b : b;
        if (axis == 2) xy_[n][1] = rel ? xy_[n][1] + a : a;
        Message r = ReplyTo(m, m.command);
        PutBe32(&r.body[0], static_cast<uint32_t>(xy_[n][0]));
        PutBe32(&r.body[4], static_cast<uint32_t>(xy_[n][1]));
        return Reply::Messages({r});
      }
      default:
        break;
    }
  }
  if (node == 0x21 && (m.dest_task == 0x64 || m.dest_task == 0x65 || m.dest_task == 0x66)) return OnPanelMessage(m);
  return OnNodeMessage(m, *card);
}

// --- services every node card offers --------------------------------------------

Reply Library::OnNodeMessage(const Message& m, NodeCard& card) {
  switch (m.command) {
    case 0x1E2: {  // code version word: the four level characters
      Message r = ReplyTo(m, 0x1E2);
      PutText(&r.body[0], 4, card.version, ' ');
      return Reply::Messages({r});
    }
    case 0x1E8: {  // eight ADC readings
      Message r = ReplyTo(m, 0x1E8);
      static const uint16_t kNominal[8] = {5000, 3300, 12000, 2500, 1800, 24000, 1200, 15000};
      for (int i = 0; i < 8; ++i)
        PutBe16(&r.body[2 * i], static_cast<uint16_t>(kNominal[i] + Stable(card.address, i) % 40 - 20));
      return Reply::Messages({r});
    }
    case 0x1F6: {  // card pass; the reply's DestNode names the frame card the port hangs on
      Message r = ReplyTo(m, 0x1F6);
      r.dest_node = cfg_.connected_mcc;
      r.body[0] = card.address;
      r.body[7] = card.card_pass;
      return Reply::Messages({r});
    }
    case 0x1E1:  // rezero timer: ack
      return Reply::Ack();
    case 0x1E7: {  // kill NVRAM: the card's NVRAM is erased
      card.nvram = std::make_shared<Bytes>(card.nvram->size(), 0);
      return Reply::Ack();
    }
    case 0x2E5: {  // power status
      Message r = ReplyTo(m, 0x2E5);
      r.body[0] = 1;
      r.body[1] = 1;  // primary supply good
      r.body[2] = 1;  // secondary supply good
      return Reply::Messages({r});
    }
    case 0x012: {  // reset CF card designator: reply 0x013, Body 0-3 zero = file erased
      Message r = ReplyTo(m, 0x013);
      if (!card.cf_card) PutBe32(&r.body[0], 0x00000001);
      return Reply::Messages({r});
    }
    case 0x186: {  // clear inventory (ES data)
      Message r = ReplyTo(m, 0x186);
      r.body[0] = 0;
      for (auto& [addr, e] : elements_)
        if (e.kind == Element::kStorage) e.offline = false;
      return Reply::Messages({r});
    }
    case 0x268: {  // clear log: Body 0 = log type; ack
      const uint8_t type = m.body[0];
      card.cleared[type] = true;
      logs_.erase({card.address, type});
      return Reply::Ack();
    }
    case 0x267: {  // ES data section: Body 8 = 1, Body 9 = section; a stream follows the primitive
      const int section = m.body[9];
      if (m.body[8] != 1 || section >= cfg_.es_sections) return Reply::Refuse();
      return Reply::Stream(MakeEsSection(*this, card.address, section));
    }
    case 0x287: {  // logs that belong to a HEC/HECQ code
      if (card.address != 0x41) break;
      Message r = ReplyTo(m, 0x287);
      const auto codes = LogsForHec(m.body[0], m.body[1]);
      std::copy(codes.begin(), codes.end(), r.body.begin());
      return Reply::Messages({r});
    }
    case 0x3F7:  // NDLFU library reset: ack
      return Reply::Ack();
    default:
      break;
  }
  // A message the card does not know: taken and ignored, as the firmware
  // does; tasks that wait for a reply run into their time-out.
  return Reply::Ack();
}

// --- library-level services (0xFD and friends) -------------------------------

Reply Library::OnLibraryMessage(const Message& m) {
  SettingsConfig& s = cfg_.settings;
  CallHomeConfig& ch = cfg_.call_home;
  auto byte_get = [&](uint16_t reply, uint8_t value) {
    Message r = ReplyTo(m, reply);
    r.body[0] = value;
    return Reply::Messages({r});
  };
  auto status = [&](uint8_t value) {
    Message r = ReplyTo(m, kStatus);
    r.body[0] = value;
    return Reply::Messages({r});
  };
  auto field_get = [&](uint16_t reply, const std::string& text, size_t n) {
    Message r = ReplyTo(m, reply);
    PutText(&r.body[0], n, text, 0);
    return Reply::Messages({r});
  };
  Bytes joined;
  switch (m.command) {
    // Identification and configuration.
    case 0x0D2: {  // installed devices: two messages
      Message a = ReplyTo(m, 0x0D2), b = ReplyTo(m, 0x0D2);
      a.cont = 1;
      b.cont = 4;
      unsigned drives = 0, installed = 0, cps = 0, stes = 0, iees = 0;
      for (const auto& f : cfg_.frames)
        for (const auto& d : f.drives) {
          ++drives;
          installed += d.present;
          cps += d.present && d.control_path;
        }
      for (const auto& [addr, e] : elements_) {
        stes += e.kind == Element::kStorage;
        iees += e.kind == Element::kIo;
      }
      const uint16_t counts[9] = {static_cast<uint16_t>(cfg_.frames.size()), static_cast<uint16_t>(drives),
                                  static_cast<uint16_t>(stes), static_cast<uint16_t>(iees),
                                  static_cast<uint16_t>(cfg_.accessors), 1, static_cast<uint16_t>(installed),
                                  static_cast<uint16_t>(cps), static_cast<uint16_t>(cfg_.accessors)};
      for (int i = 0; i < 9; ++i) PutBe16(&a.body[2 * i], counts[i]);
      b.body[0] = static_cast<uint8_t>(cfg_.frames.size());
      b.body[2] = static_cast<uint8_t>(cfg_.service_bays.size());
      return Reply::Messages({a, b});
    }
    case 0x0ED: {  // device at a frame position: Body 0 frame, 1 position, 3 device class
      Message r = ReplyTo(m, 0x0ED);
      const int frame = m.body[0], pos = m.body[1], cls = m.body[3];
      r.body[0] = m.body[0];
      r.body[1] = m.body[1];
      r.body[3] = m.body[3];
      // Class 1 drives at positions 1..12; class 2 control ports 0..11
      // (port p is the control path of the drive at p + 1).
      const DriveConfig* d = Drive(frame, cls == 2 ? pos + 1 : pos);
      if (d && d->present && (cls != 2 || d->control_path)) {
        r.body[6] = d->type;
        PutBe16(&r.body[10], d->subtype);
        PutBe16(&r.body[8], DriveElement(frame, d->position));
      }
      return Reply::Messages({r});
    }
    case 0x3A1: {  // frame VPD: frame 1..16, or 'A'/'B' for the service bays
      const int frame = m.body[0];
      Message r = ReplyTo(m, 0x3A1);
      r.body[0] = m.body[0];
      std::string model, serial;
      if (frame >= 1 && frame <= static_cast<int>(cfg_.frames.size())) {
        model = cfg_.frames[frame - 1].model;
        serial = cfg_.frames[frame - 1].serial;
      } else if (frame >= 'A' && frame < 'A' + static_cast<int>(cfg_.service_bays.size())) {
        model = cfg_.service_bays[frame - 'A'].model;
        serial = cfg_.service_bays[frame - 'A'].serial;
      } else {
        return Reply::Messages({r});  // no such frame: empty texts
      }
      PutText(&r.body[1], 4, cfg_.machine_type, ' ');
      PutText(&r.body[5], 3, model, ' ');
      PutText(&r.body[8], 7, serial, ' ');
      return Reply::Messages({r});
    }
    case 0x1D1: {  // library serial number: reply 0x1D0, Body 2-8
      Message r = ReplyTo(m, 0x1D0);
      r.body[0] = 1;
      r.body[1] = 7;
      const std::string& sn = m.dest_node == 0xFC && !cfg_.opc_serial.empty() ? cfg_.opc_serial : cfg_.serial;
      PutText(&r.body[2], 7, sn, ' ');
      return Reply::Messages({r});
    }
    case 0x576: return byte_get(0x578, s.serial_number_length);
    case 0x577: s.serial_number_length = m.body[0]; return Reply::Ack();
    case 0x75D: return byte_get(0x75D, s.calib_offset_mode);
    case 0x75E: s.calib_offset_mode = m.body[0]; return Reply::Ack();
    case 0x69E: return byte_get(0x69E, s.nma_detection);
    case 0x69F: s.nma_detection = m.body[0]; return Reply::Ack();
    case 0x651: return byte_get(0x755, s.accessor_gain);
    case 0x650: s.accessor_gain = m.body[0]; return Reply::Ack();
    case 0x665: return byte_get(0x665, s.hd_single_deep_offset);
    case 0x664: s.hd_single_deep_offset = m.body[0]; return Reply::Ack();
    case 0x667: return byte_get(0x667, s.volser10);
    case 0x666: s.volser10 = m.body[0]; return Reply::Ack();
    case 0x5CA: return byte_get(0x5CA, s.kirt);
    case 0x5C9: s.kirt = m.body[0]; return Reply::Ack();
    case 0x662:
    case 0x663: {  // inventory checksum / autocorrect: Body 0 = 1 get, 2 set (Body 1 = value)
      uint8_t& v = m.command == 0x662 ? s.inventory_checksum : s.inventory_autocorrect;
      if (m.body[0] == 2) v = m.body[1];
      else if (m.body[0] != 1) return Reply::Refuse();
      Message r = ReplyTo(m, m.command);
      r.body[0] = m.body[0];
      r.body[1] = v;
      return Reply::Messages({r});
    }
    case 0x660: return byte_get(0x660, s.jiggle);
    case 0x65A: {
      s.jiggle = m.body[0];
      return byte_get(0x65A, s.jiggle);
    }
    case 0x64F: {  // capacity on demand for a high-density frame: Body 0 on, Body 1 frame
      const int frame = m.body[1];
      const bool ok = frame >= 1 && frame <= static_cast<int>(cfg_.frames.size()) &&
                      !cfg_.frames[frame - 1].model.empty() && cfg_.frames[frame - 1].model[0] == 'V';
      // A frame that does not exist or is not high density refuses it.
      if (!ok) return Reply::Refuse();
      cod_[frame] = m.body[0] != 0;
      return status(0);
    }
    case 0x5C2: {  // clear the drive data of frame f position q: byte 7 = 12f - 12 + q
      if (m.byte7 == 0) return Reply::Refuse();
      const int f = (m.byte7 - 1) / 12 + 1, q = (m.byte7 - 1) % 12 + 1;
      if (f <= static_cast<int>(cfg_.frames.size())) {
        auto& drives = cfg_.frames[f - 1].drives;
        drives.erase(std::remove_if(drives.begin(), drives.end(),
                                    [&](const DriveConfig& d) { return d.position == q && (d.ghost || !d.present); }),
                     drives.end());
      }
      return Reply::Ack();
    }

    // Call home.
    case 0x562: return field_get(0x562, ch.account, 8);
    case 0x561: ch.account = m.Text(0, 8); return Reply::Ack();
    case 0x542: return Reply::Messages(TextReply(m, 0x542, ch.user_id, 25));
    case 0x4B2:
      if (!Collect(m, &joined)) return Reply::Ack();
      ch.user_id = GetText(joined.data(), std::min<size_t>(joined.size(), 25));
      return Reply::Ack();
    case 0x543: return Reply::Messages(TextReply(m, 0x543, ch.customer_name, 33));
    case 0x4B3:
      if (!Collect(m, &joined)) return Reply::Ack();
      ch.customer_name = GetText(joined.data(), std::min<size_t>(joined.size(), 33));
      return Reply::Ack();
    case 0x54C: return field_get(0x54C, ch.password, 16);
    case 0x4AE: ch.password = m.Text(0, 16); return Reply::Ack();
    case 0x53D: return field_get(0x53D, ch.auth_method, 12);
    case 0x53F: ch.auth_method = m.Text(0, 12); return Reply::Ack();
    case 0x54A: return field_get(0x54A, ch.primary_phone, 20);
    case 0x4AD: ch.primary_phone = m.Text(0, 20); return Reply::Ack();
    case 0x54B: return field_get(0x54B, ch.secondary_phone, 20);
    case 0x4B4: ch.secondary_phone = m.Text(0, 20); return Reply::Ack();
    case 0x54D: return field_get(0x54D, ch.contact_phone, 20);
    case 0x4AF: ch.contact_phone = m.Text(0, 20); return Reply::Ack();
    case 0x54E: return field_get(0x54E, ch.offshift_phone, 20);
    case 0x4B5: ch.offshift_phone = m.Text(0, 20); return Reply::Ack();
    case 0x544: {  // IP address: Body 0 = 0 primary, 1 secondary
      Message r = ReplyTo(m, 0x544);
      PutIp(&r.body[0], m.body[0] ? ch.secondary_ip : ch.primary_ip);
      return Reply::Messages({r});
    }
    case 0x4A6:
      (m.body[0] ? ch.secondary_ip : ch.primary_ip) = GetIp(&m.body[1]);
      return Reply::Ack();
    case 0x548: {  // five flags in bits 0-4 of Body 3
      Message r = ReplyTo(m, 0x548);
      r.body[3] = ch.flags & 0x1F;
      return Reply::Messages({r});
    }
    case 0x4AA:  // Body 1 = call home + 2 x call in
      ch.flags = static_cast<uint8_t>((ch.flags & ~0x03) | (m.body[1] & 0x03));
      return Reply::Ack();
    case 0x568:  // WTI power switch
      ch.flags = static_cast<uint8_t>((ch.flags & ~0x04) | (m.body[0] ? 0x04 : 0));
      return Reply::Ack();
    case 0x5A7:  // heartbeat disabled
      ch.flags = static_cast<uint8_t>((ch.flags & ~0x08) | (m.body[0] ? 0x08 : 0));
      return Reply::Ack();
    case 0x700: {  // master console on/off; one status reply
      ch.flags = static_cast<uint8_t>((ch.flags & ~0x10) | (m.body[0] ? 0x10 : 0));
      return status(0);
    }
    case 0x569: {
      Message r = ReplyTo(m, 0x569);
      r.body[0] = ch.switch_port[0];
      r.body[1] = ch.switch_port[1];
      return Reply::Messages({r});
    }
    case 0x56A:
      ch.switch_port = {m.body[0], m.body[1]};
      return Reply::Ack();
    case 0x547: {
      Message r = ReplyTo(m, 0x547);
      PutBe32(&r.body[0], ch.threshold_timeout_ms);
      return Reply::Messages({r});
    }
    case 0x4A9: ch.threshold_timeout_ms = Be32(&m.body[0]); return Reply::Ack();
    case 0x1FB: ch.heartbeat_interval_ms = Be32(&m.body[0]); return Reply::Ack();
    case 0x5A5: {
      Message r = ReplyTo(m, 0x5A5);
      PutBe32(&r.body[0], ch.heartbeat_interval_ms);
      return Reply::Messages({r});
    }
    case 0x5A6: ch.heartbeat_interval_ms = Be32(&m.body[0]); return Reply::Ack();
    case 0x702: {
      Message r = ReplyTo(m, 0x702);
      std::copy(ch.console_host.begin(), ch.console_host.end(), r.body.begin());
      return Reply::Messages({r});
    }
    case 0x703:
      std::copy_n(m.body.begin(), 8, ch.console_host.begin());
      return status(0);
    case 0x705: return field_get(0x705, ch.console_host_name, 15);
    case 0x706: ch.console_host_name = m.Text(0, 15); return status(0);
    case 0x708: {  // Body 0 frame, 1-4 library IP, 9 port
      Message r = ReplyTo(m, 0x708);
      r.body[0] = ch.console_frame;
      PutIp(&r.body[1], ch.console_library_ip);
      r.body[9] = ch.console_port;
      return Reply::Messages({r});
    }
    case 0x709: {  // Body 0-3 library IP (0.0.0.0 keeps it), 4 frame, 5 port
      const auto ip = GetIp(&m.body[0]);
      if (ip != std::array<uint8_t, 4>{}) ch.console_library_ip = ip;
      const int frame = m.body[4];
      if (frame < 1 || frame > static_cast<int>(cfg_.frames.size())) return status(2);
      ch.console_frame = m.body[4];
      ch.console_port = m.body[5];
      return status(0);
    }
    case 0x4C9: {  // newer master-console library data: Body 5 frame, 6 port, 8-11 IP
      Message r = ReplyTo(m, 0x4C9);
      r.body[0] = m.body[0];
      r.body[5] = ch.console_frame;
      r.body[6] = ch.console_port;
      PutIp(&r.body[8], ch.console_library_ip);
      return Reply::Messages({r});
    }
    case 0x4C8: {  // newer master-console records: Body 0 = 3 carries the IP at 4-7
      if (m.body[0] == 3) ch.console_library_ip = GetIp(&m.body[4]);
      if (m.body[1] >= 1 && m.body[1] <= cfg_.frames.size()) ch.console_frame = m.body[1];
      ch.console_port = m.body[2];
      return status(0);
    }
    default:
      break;
  }
  // The node services (version, card pass, ADC, power, logs) of the card
  // behind the library-level address.
  if (NodeCard* card = MemoryNode(m.dest_node)) return OnNodeMessage(m, *card);
  return Reply::Ack();
}

// --- frame cards and their drives -------------------------------------------------

Reply Library::OnFrameMessage(const Message& m, int frame) {
  if (m.dest_task == 0x35) {
    if (m.command != 0x482) return Reply::Ack();
    // Enable the frame card's ethernet port: 0 done, 3 the card has no port.
    Message r = ReplyTo(m, kStatus);
    r.body[0] = cfg_.frames[frame - 1].mcc_card_pass >= 3 ? 0 : 3;
    return Reply::Messages({r});
  }
  DriveConfig* d = Drive(frame, m.dest_task - 0x20);
  if (!d || !d->present) return Reply::Refuse();  // no drive answers there
  switch (m.command) {
    case 0x162: {  // inquiry string (16) and code level (4)
      Message r = ReplyTo(m, 0x162);
      PutText(&r.body[0], 16, d->inquiry, ' ');
      PutText(&r.body[16], 4, d->code, ' ');
      return Reply::Messages({r});
    }
    case 0x18B: {  // host attachment and sled type
      Message r = ReplyTo(m, 0x18B);
      r.body[0] = d->interface;
      r.body[1] = d->sled;
      return Reply::Messages({r});
    }
    case 0x18D: {  // serial number, reply 0x153
      Message r = ReplyTo(m, 0x153);
      PutText(&r.body[0], 12, d->serial, 0);
      r.length_code = static_cast<uint8_t>(std::min<size_t>(d->serial.size(), 13));
      return Reply::Messages({r});
    }
    case 0x188: {  // DCC VPD: Body 2-7 the DCC code level (zero when none)
      Message r = ReplyTo(m, 0x188);
      r.body[0] = m.body[0];
      r.body[1] = d->dcc.empty() ? 0 : 1;
      PutText(&r.body[2], 6, d->dcc, 0);
      return Reply::Messages({r});
    }
    case 0x17C: {  // set serial number: LengthCode = its length
      const size_t n = std::min<size_t>(m.length_code, 13);
      d->serial = m.Text(0, n);
      return Reply::Messages({ReplyTo(m, kStatus)});
    }
    case 0x18C:  // set LTO drive VPD: Body 0 interface, Body 1 sled; ack
      d->interface = m.body[0];
      d->sled = m.body[1];
      return Reply::Ack();
    case 0x189: {  // purge flash dump
      Message r = ReplyTo(m, kStatus);
      r.body[0] = 0;
      purged_[{frame, d->position}] = true;
      return Reply::Messages({r});
    }
    default:
      return Reply::Ack();
  }
}

// --- accessors -----------------------------------------------------------------

Reply Library::OnAccessorMessage(const Message& m, int n) {
  auto whole = [&](uint16_t command, uint8_t status) {
    Message r = ReplyTo(m, command);
    r.body[0] = status;
    return Reply::Messages({r});
  };
  switch (m.dest_task) {
    case 0x4C:
      if (m.command == 0x02A) return Reply::Ack();  // calibrate
      if (m.command == 0x332) return whole(0x332, 0);
      if (m.command == 0x003) return OnMediumChanger(m);
      break;
    case 0x4B:
      if (m.command == 0x280 || m.command == 0x281) {
        cfg_.online = m.command == 0x281;
        return Reply::Ack();
      }
      break;
    case 0x48:
      if (m.command == 0x332) return whole(0x332, 0);
      if (m.command == 0x2C6) return whole(0x2C6, 0);  // hand to the fiducial's side
      break;
    case 0x41:
      switch (m.command) {
        case 0x02C:
        case 0x02D:
          return whole(m.command, 0);
        case 0x023: {  // fiducial data: four values
          const uint32_t key = Be32(&m.body[0]) | (static_cast<uint32_t>(n) << 31);
          Message r = ReplyTo(m, 0x022);
          auto it = fiducials_.find(key);
          for (int i = 0; i < 4; ++i)
            PutBe32(&r.body[4 * i], it != fiducials_.end() ? it->second[i] : 10000 + Stable(key, i) % 50000);
          return Reply::Messages({r});
        }
        case 0x024: {
          const uint32_t key = Be32(&m.body[0]) | (static_cast<uint32_t>(n) << 31);
          auto& v = fiducials_[key];
          for (int i = 0; i < 4; ++i) v[i] = Be32(&m.body[4 + 4 * i]);
          return Reply::Ack();
        }
        case 0x033: {  // calibration offsets: exactly three messages of 0x035
          std::vector<Message> out;
          for (int k = 0; k < 3; ++k) {
            Message r = ReplyTo(m, 0x035);
            r.cont = k == 0 ? 1 : k == 2 ? 4 : 2;
            for (int i = 0; i < 4; ++i) {
              const uint32_t v = cal_offsets_[n][k][0] ? cal_offsets_[n][k][1 + i] : 100 + Stable(n * 3 + k, i) % 900;
              PutBe32(&r.body[4 * i], v);
            }
            out.push_back(r);
          }
          return Reply::Messages(out);
        }
        case 0x034: {  // one record per message: Param32 its number
          const uint32_t k = m.param;
          if (k < 1 || k > 3) return Reply::Refuse();
          cal_offsets_[n][k - 1][0] = 1;
          for (int i = 0; i < 4; ++i) cal_offsets_[n][k - 1][1 + i] = Be32(&m.body[4 * i]);
          return Reply::Ack();
        }
        default:
          break;
      }
      break;
    case 0x46:
      if (m.command == 0x1A6) {  // element status: Body 0-1 element
        const uint16_t ea = Be16(&m.body[0]);
        Message r = ReplyTo(m, 0x1A6);
        r.body[0] = m.body[0];
        r.body[1] = m.body[1];
        auto it = elements_.find(ea);
        if (it != elements_.end()) {
          const Element& e = it->second;
          // bit 0 installed, 1 full, 2 exception (offline), 3 accessible
          r.body[2] = static_cast<uint8_t>(0x01 | (e.volser.empty() ? 0 : 0x02) | (e.offline ? 0x04 : 0x08));
          r.body[3] = e.volser.empty() ? 0 : e.media;  // the media of the cartridge held
          PutText(&r.body[4], 8, e.volser, ' ');
        }
        return Reply::Messages({r});
      }
      break;
    case 0x44:
      if (m.command == 0x64E) {  // slots on/offline: frame, column, row (0 = all), 1 offline / 5 online
        const bool offline = m.body[3] == 1;
        for (auto& [addr, e] : elements_) {
          if (e.kind != Element::kStorage) continue;
          if ((m.body[0] == 0 || e.frame == m.body[0]) && (m.body[1] == 0 || e.column == m.body[1]) &&
              (m.body[2] == 0 || e.row == m.body[2]))
            e.offline = offline;
        }
        return Reply::Ack();
      }
      break;
    default:
      break;
  }
  return Reply{};  // not an accessor service: the node services answer
}

Reply Library::OnMediumChanger(const Message& m) {
  // Body 0 = 0, Body 1.. = the medium-changer CDB. Reply: Body 0 = 0 done,
  // else sense key, Body 1-2 = ASC/ASCQ.
  const uint8_t* cdb = &m.body[1];
  auto answer = [&](uint8_t key, uint8_t asc, uint8_t ascq) {
    Message r = ReplyTo(m, 0x003);
    r.body[0] = key;
    r.body[1] = asc;
    r.body[2] = ascq;
    return Reply::Messages({r});
  };
  switch (cdb[0]) {
    case 0x2B: {  // position to element
      const uint16_t dest = Be16(cdb + 4);
      return elements_.count(dest) ? answer(0, 0, 0) : answer(0x05, 0x21, 0x01);
    }
    case 0xE7: {  // initialise element status with range
      const uint16_t first = Be16(cdb + 2);
      const uint16_t count = Be16(cdb + 6);
      return elements_.count(first) && count > 0 ? answer(0, 0, 0) : answer(0x05, 0x21, 0x01);
    }
    case 0xA5: {  // move medium
      const uint16_t src = Be16(cdb + 4), dst = Be16(cdb + 6);
      auto s = elements_.find(src), d = elements_.find(dst);
      if (s == elements_.end() || d == elements_.end()) return answer(0x05, 0x21, 0x01);
      if (s->second.offline || d->second.offline) return answer(0x05, 0x3B, 0x12);
      if (s->second.volser.empty()) return answer(0x05, 0x3B, 0x0E);
      if (!d->second.volser.empty()) return answer(0x05, 0x3B, 0x0D);
      if (s->second.media != d->second.media && d->second.kind == Element::kStorage) return answer(0x05, 0x30, 0x00);
      d->second.volser = std::move(s->second.volser);
      s->second.volser.clear();
      return answer(0, 0, 0);
    }
    default:
      return answer(0x05, 0x20, 0x00);
  }
}

// --- operator panel ------------------------------------------------------------------

Reply Library::OnPanelMessage(const Message& m) {
  switch (m.command) {
    case 0x20D: {  // lock (1) / unlock (2) the I/O station
      Message r = ReplyTo(m, 0x20D);
      if (m.body[0] == 1 || m.body[0] == 2) io_locked_ = m.body[0] == 1;
      else r.body[0] = 1;
      return Reply::Messages({r});
    }
    case 0x202: {  // a key: Body 1 key (1 enter, 2 back, 3 up, 4 down)
      const uint8_t key = m.body[1];
      if (key == 1) panel_screen_ = "0011";
      if (key == 2) panel_screen_ = "0010";
      if (key == 3 && panel_selection_ > 0) --panel_selection_;
      if (key == 4 && panel_selection_ < 2) ++panel_selection_;
      return Reply::Ack();
    }
    case 0x132: {  // the screen as a series of single messages (Continuation 0 each)
      struct Seg {
        uint8_t line_control;
        int segment;
        bool highlight;
        std::string text;
      };
      std::vector<Seg> segs;
      const bool menu = panel_screen_ == "0011";
      segs.push_back({0, 0, false, "Panel " + panel_screen_});
      segs.push_back({3, 1, false, cfg_.machine_type + " " + cfg_.serial});
      if (!menu) {
        segs.push_back({1, 0, false, "Library:"});
        segs.push_back({3, 1, false, cfg_.online ? "Online" : "Offline"});
        segs.push_back({1, 0, false, "Activity:"});
        segs.push_back({3, 1, false, "Idle"});
        segs.push_back({1, 0, false, "Menu"});
      } else {
        static const char* kItems[3] = {"Library Status", "Service Library", "Settings"};
        for (int i = 0; i < 3; ++i)
          segs.push_back({1, 0, i == panel_selection_, kItems[i]});
        segs.push_back({1, 0, false, "Back"});
        segs.push_back({3, 2, false, "Select"});
      }
      std::vector<Message> out;
      bool attrs_sent = false;
      for (const Seg& s : segs) {
        for (size_t off = 0; off < s.text.size() || off == 0; off += 17) {
          Message r = ReplyTo(m, 0x130);
          const std::string part = s.text.substr(off, 17);
          r.body[0] = static_cast<uint8_t>(s.segment << 6);
          r.body[1] = s.highlight ? 0x80 : 0x00;
          r.body[2] = off == 0 ? s.line_control : 3;
          PutText(&r.body[3], part.size(), part);
          r.length_code = static_cast<uint8_t>(3 + part.size());
          out.push_back(r);
          if (off + 17 >= s.text.size()) break;
        }
        if (!attrs_sent) {  // after the first message, which clears them
          Message a = ReplyTo(m, 0x131);
          a.body[0] = 0x01;
          a.body[1] = menu ? 0x02 : 0x00;
          a.body[2] = panel_selection_;
          a.body[3] = 0x00;
          out.push_back(a);
          attrs_sent = true;
        }
      }
      Message end = ReplyTo(m, 0x130);
      end.body[2] = 5;
      end.length_code = 3;
      out.push_back(end);
      for (auto& r : out) r.cont = 0;
      return Reply::Messages(out);
    }
    default:
      return Reply::Ack();
  }
}

// --- shuttle cars ------------------------------------------------------------------------

Reply Library::OnShuttleMessage(const Message& m, ShuttleCarConfig& car) {
  switch (m.command) {
    case 0x7A2:
      if (m.src_task == 0xB6) {  // connection check
        if (!car.connected) {
          Message r = ReplyTo(m, kStatus);
          r.body[0] = 1;
          return Reply::Messages({r});
        }
        Message r = ReplyTo(m, 0x7A0);
        r.body[0] = car.node;
        r.body[2] = car.ready ? 0x80 : 0x00;
        return Reply::Messages({r});
      } else {  // power status
        Message r = ReplyTo(m, 0x7A2);
        r.body[0] = car.power;
        return Reply::Messages({r});
      }
    case 0x000: {  // clear a car log: Body 0 = type
      car_logs_.erase({car.node, m.body[0]});
      car_cleared_[{car.node, m.body[0]}] = true;
      return Reply::Ack();
    }
    case 0x003: {  // position to element
      Message r = ReplyTo(m, 0x003);
      return Reply::Messages({r});
    }
    case 0x1E2: {
      Message r = ReplyTo(m, 0x1E2);
      PutText(&r.body[0], 4, car.version, ' ');
      return Reply::Messages({r});
    }
    default:
      return Reply::Ack();
  }
}

}  // namespace q470sim

// The library's rules that are not tied to one message: node cards and their
// memory, elements and cartridges, debug commands, uploads from the tool.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "formats/NvramLayout.h"
#include "sim/Backup.h"
#include "sim/Logs.h"
#include "sim/Model.h"

namespace q470sim {

namespace {
// Addresses from this base up to 0x08000000 beyond it form the NVRAM window: ReadMemory and
// WriteMemory map them onto a card's NVRAM image instead of onto its sparse pages.
constexpr uint32_t kNvramBase = 0x18000000;

/// The version found in a library code image: the image is a chain of 28-byte
/// headers (version at 4, big-endian block length at 8, marker at 12); the
/// header whose little-endian marker is 0xF549CDA8 signs the image.
bool ImageVersion(const Bytes& img, std::string* version) {
  // The headers are walked by their own length fields, so a header at 0 whose length field is 0x40
  // is followed by one at 0x40. The walk ends at the first header that no longer fits whole in the
  // image.
  size_t off = 0;
  while (off + 28 <= img.size()) {
    const uint8_t* h = img.data() + off;
    const uint32_t len = Be32(h + 8);
    // The marker is read little-endian while the length is big-endian, so the two fields are
    // decoded separately.
    const uint32_t marker = h[12] | (h[13] << 8) | (h[14] << 16) | (static_cast<uint32_t>(h[15]) << 24);
    if (marker == 0xF549CDA8u) {
      *version = std::string(reinterpret_cast<const char*>(h + 4), 4);
      return true;
    }
    // A zero length would leave off unchanged and loop forever, so a chain that reaches one
    // without a signing header ends here as unreadable.
    if (len == 0) return false;
    off += len;
  }
  return false;
}

/// A drive or shuttle-car image carries no level the library could read; the
/// library names the new level after the image's 16-bit sum.
std::string SumLevel(const Bytes& img) {
  unsigned sum = 0;
  // Example: image bytes FF 02 sum to 0x101, giving level "0101". A sum past 0xFFFF wraps, since
  // only its low 16 bits are printed.
  for (uint8_t b : img) sum += b;
  char s[8];
  std::snprintf(s, sizeof s, "%04X", sum & 0xFFFF);
  return s;
}

// Turns a configured "Y-M-DTh:m:s" text into seconds since the epoch, read as UTC. Text without
// all six fields falls back to a fixed start time.
int64_t ParseClock(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return 1710408413;  // 2024-03-14T09:26:53
  // std::tm counts years from 1900 and months from 0, so the parsed fields are shifted before
  // timegm.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&tm));
}
}  // namespace

// The steps run in this order for two reasons. BuildNvramImage is handed the library once its
// elements exist, and BuildNodes gives every card a share of image_, so image_ must be built
// before the cards.
Library::Library(LibraryConfig cfg, const Faults& faults) : cfg_(std::move(cfg)), busy_backup_(faults.busy_backup),
      flash_fails_(faults.flash_fails) {
  started_ = ParseClock(cfg_.clock);
  startup_ = std::chrono::steady_clock::now();
  BuildElements();
  image_ = std::make_shared<Bytes>(BuildNvramImage(*this));
  BuildNodes();
}

// Library time runs on from the configured start: a clock parsed as T reads T + 90 ninety seconds
// after construction. It is measured on the steady clock, so changes to the wall clock do not move
// it.
int64_t Library::ClockNow() const {
  return started_ + std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startup_).count();
}

// The port node's card reports the running level, so flashing that card changes it. With no such
// card the configured level stands.
std::string Library::FirmwareLevel() const {
  auto it = nodes_.find(cfg_.port_node);
  return it != nodes_.end() ? it->second.version : cfg_.firmware_level;
}

std::vector<uint8_t> Library::ActiveNodes() const {
  std::vector<uint8_t> v;
  for (const auto& [addr, card] : nodes_) v.push_back(addr);
  // Listed by kind: XY, panel and shuttle managers, accessors, frame cards.
  return v;
}

bool Library::IsActive(uint8_t node) const { return nodes_.count(node) != 0; }

// Null when no card has this address; callers such as MemoryNode pass the null on.
NodeCard* Library::Node(uint8_t address) {
  auto it = nodes_.find(address);
  return it == nodes_.end() ? nullptr : &it->second;
}

const NodeCard* Library::Node(uint8_t address) const {
  auto it = nodes_.find(address);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Reuses the non-const lookup, which only searches and so changes nothing.
const DriveConfig* Library::FindDrive(int frame, int position) const {
  return const_cast<Library*>(this)->Drive(frame, position);
}

ShuttleCarConfig* Library::Car(uint8_t node) {
  for (auto& c : cfg_.shuttle_cars)
    if (c.node == node) return &c;
  return nullptr;
}

// Frames are numbered from 1. A frame outside 1..frames.size(), or a position that no drive of
// that frame holds, yields null; the first drive with the position wins.
DriveConfig* Library::Drive(int frame, int position) {
  if (frame < 1 || frame > static_cast<int>(cfg_.frames.size())) return nullptr;
  for (auto& d : cfg_.frames[frame - 1].drives)
    if (d.position == position) return &d;
  return nullptr;
}

// Each card starts from its NodeConfig entry, or from defaults when the address has none. Every
// VPD field left empty in the config is made up from the address and the seed.
void Library::BuildNodes() {
  // A frame card's pass comes from its frame (its VPD names it as well).
  auto add = [&](uint8_t addr, int pass = 0) {
    NodeCard c;
    c.address = addr;
    const auto it = cfg_.nodes.find(addr);
    const NodeConfig nc = it != cfg_.nodes.end() ? it->second : NodeConfig{};
    c.version = nc.version.empty() ? cfg_.firmware_level : nc.version;
    // A nonzero pass from the caller overrides the configured card pass; frame cards pass their
    // frame's mcc_card_pass.
    c.card_pass = pass != 0 ? static_cast<uint8_t>(pass) : nc.card_pass;
    c.cf_card = nc.cf_card;
    // Cards share the one image_ buffer. WriteMemory copies a shared buffer before changing it, so
    // a write to one card does not show on the others.
    c.nvram = image_;
    if (nc.gripper.size() == 2) {
      // This card's own gripper bytes: its NVRAM differs from the others'.
      c.nvram = std::make_shared<Bytes>(*image_);
      namespace cid = q470::nvram::cid;
      (*c.nvram)[cid::At(cid::kGripperMediaA)] = nc.gripper[0];
      (*c.nvram)[cid::At(cid::kGripperMediaB)] = nc.gripper[1];
    }
    char serial[16];
    // Example: seed 1 and address 0x11 give (7919 + 17) % 1000000 = 7936, so the serial reads
    // 11S11007936.
    std::snprintf(serial, sizeof serial, "11S%02X%06u", addr, static_cast<unsigned>((cfg_.seed * 7919 + addr) % 1000000));
    // Without a configured identifier, the address's high nibble picks the prefix (1, 2, 3 or
    // anything else), with 0x21 set apart within the 2x range. A card pass of 3 or more appends -E
    // instead of -S.
    const std::string id = nc.vpd_identifier.empty()
                               ? std::string((addr >> 4) == 1   ? "XYC"
                                             : (addr >> 4) == 2 ? (addr == 0x21 ? "OPC" : "SMC")
                                             : (addr >> 4) == 3 ? "ACC"
                                                                : "MCP") +
                                     (c.card_pass >= 3 ? "-E" : "-S")
                               : nc.vpd_identifier;
    char part_no[16];
    // Example: address 0x41 keeps 0x01 of its low six bits, giving part 19P4101.
    std::snprintf(part_no, sizeof part_no, "19P%u", 4100u + (addr & 0x3Fu));
    const std::string part = nc.vpd_part.empty() ? std::string(part_no) : nc.vpd_part;
    const std::string sn = nc.vpd_serial.empty() ? serial : nc.vpd_serial;
    const std::string csp = nc.vpd_csp.empty() ? std::to_string(c.card_pass) : nc.vpd_csp;
    // Each field is stored as a 0x80 byte, a one-byte length and then the text, so part 19P4101
    // becomes 80 07 followed by its seven characters.
    for (const std::string* t : {&id, &part, &sn, &csp}) {
      c.vpd.push_back(0x80);
      c.vpd.push_back(static_cast<uint8_t>(t->size()));
      c.vpd.insert(c.vpd.end(), t->begin(), t->end());
    }
    nodes_[addr] = std::move(c);
  };
  // Cards are added in this order: accessors (0x11 up), 0x21, the shuttle cars, the accessor
  // controllers (0x31 up), then one card per frame (0x41 up). A later add at an address already
  // taken replaces the earlier card.
  for (int n = 1; n <= cfg_.accessors; ++n) add(static_cast<uint8_t>(0x10 + n));
  add(0x21);
  for (const auto& car : cfg_.shuttle_cars)
    if (car.node != 0xFF) add(car.node);
  for (int n = 1; n <= cfg_.accessors; ++n) add(static_cast<uint8_t>(0x30 + n));
  for (size_t f = 1; f <= cfg_.frames.size(); ++f) add(static_cast<uint8_t>(0x40 + f), cfg_.frames[f - 1].mcc_card_pass);
}

void Library::BuildElements() {
  // Seeding from cfg_.seed makes the same seed fill the same slots with the same volsers.
  Rng rng(cfg_.seed * 0x51ED27 + 17);
  // Storage elements are numbered consecutively from 0x0401 across all frames, column by column
  // and, within a column, row by row.
  uint16_t addr = 0x0401;
  unsigned serial_no = 1;
  // column_first_[k] collects the first element address of each built column of frame k+1.
  column_first_.assign(cfg_.frames.size(), {});
  bool diag_lto = false, diag_vex = false;
  for (size_t k = 0; k < cfg_.frames.size(); ++k) {
    const FrameConfig& f = cfg_.frames[k];
    // At most 18 columns of a frame get elements, whatever the frame's column count says.
    for (int c = 1; c <= std::min(f.columns, 18); ++c) {
      column_first_[k].push_back(addr);
      for (int r = 1; r <= f.rows; ++r) {
        Element e;
        e.kind = Element::kStorage;
        e.frame = static_cast<uint8_t>(k + 1);
        e.column = static_cast<uint8_t>(c);
        e.row = static_cast<uint8_t>(r);
        e.media = f.media;
        char v[16];
        // There is one flag per media type, shared across frames, so only the first storage slot
        // of the first frame with that media becomes the diagnostic home. That slot holds no
        // volser when the diagnostic cartridge is not configured, and it never draws on the fill
        // chance.
        bool& diag = f.media == kMediaVex ? diag_vex : diag_lto;
        if (!diag) {
          // The diagnostic cartridge's home slot (left empty without one).
          std::snprintf(v, sizeof v, f.media == kMediaVex ? "DG0001JA" : "DG0001L5");
          if (f.media == kMediaVex ? cfg_.vex_diagnostic : cfg_.lto_diagnostic) e.volser = v;
          diag = true;
        } else if (rng.Chance(f.cartridge_fill)) {
          const unsigned no = serial_no++;
          // Example: cartridge number 1 reads A00001L6 on LTO (5 + 1 % 3 = 6) and Q00001JA on VEX.
          // The numbers run on across frames and wrap after 99999.
          std::snprintf(v, sizeof v, f.media == kMediaVex ? "Q%05uJA" : "A%05uL%u", no % 100000, 5 + no % 3);
          e.volser = std::string(v).substr(0, 8);
        }
        // Empty slots still get an element, only without a volser.
        elements_[addr++] = e;
      }
    }
  }
  // I/O stations: frame 1 upper (and lower) part, then the four-door frames.
  uint16_t io = 0x0300;
  // Any io_station text other than large or small builds no frame-1 I/O slots.
  const int parts = cfg_.io_station == "large" ? 2 : cfg_.io_station == "small" ? 1 : 0;
  for (int p = 0; p < parts; ++p)
    for (int r = 1; r <= 10; ++r) {
      Element e;
      e.kind = Element::kIo;
      e.frame = 1;
      // Rows 1..10 are the upper part of the station and rows 11..20 the lower part of a large
      // one.
      e.row = static_cast<uint8_t>(p * 10 + r);
      e.media = cfg_.io_media;
      elements_[io++] = e;
    }
  // The loop starts at k = 1, so frame 1 never gets four-door slots even when it is flagged.
  for (size_t k = 1; k < cfg_.frames.size(); ++k) {
    if (!cfg_.frames[k].four_door) continue;
    for (int s = 0; s < 4; ++s)
      for (int r = 1; r <= 5 && io <= 0x03FF; ++r) {
        Element e;
        e.kind = Element::kIo;
        e.frame = static_cast<uint8_t>(k + 1);
        e.column = static_cast<uint8_t>(s + 1);  // section
        e.row = static_cast<uint8_t>(r);
        e.media = cfg_.frames[k].media;
        elements_[io++] = e;
      }
  }
  for (size_t k = 0; k < cfg_.frames.size(); ++k)
    for (const auto& d : cfg_.frames[k].drives) {
      if (!d.present) continue;
      Element e;
      e.kind = Element::kDrive;
      e.frame = static_cast<uint8_t>(k + 1);
      e.row = static_cast<uint8_t>(d.position);
      e.media = d.type == 3 ? kMediaVex : kMediaLto;
      // Absent drives get no element. A present drive is keyed by DriveElement; type 3 drives take
      // VEX media and all others LTO.
      elements_[DriveElement(static_cast<int>(k + 1), d.position)] = e;
    }
}

// --- memory -----------------------------------------------------------------

NodeCard* Library::MemoryNode(uint8_t address) {
  // Maps alias addresses to real cards. 0x00 is the port node; 0xFD, 0xED and 0xEE are card 0x31,
  // or the port node when 0x31 is absent; 0xFC and 0xEC are card 0x21. Any other address must be
  // an active card itself, otherwise the result is null.
  switch (address) {
    case 0x00: return Node(cfg_.port_node);
    case 0xFD:
    case 0xED:
    case 0xEE: return Node(0x31) ? Node(0x31) : Node(cfg_.port_node);
    case 0xFC:
    case 0xEC: return Node(0x21);
    default: return Node(address);
  }
}

const Bytes& Library::Nvram(uint8_t node) {
  NodeCard* c = MemoryNode(node);
  // With no card behind the address, the shared base image stands in, so a backup can still be
  // built.
  return c ? *c->nvram : *image_;
}

bool Library::ReadMemory(uint8_t node, uint32_t addr, uint32_t len, Bytes* out) {
  NodeCard* c = MemoryNode(node);
  if (!c) return false;
  // The output is zero-filled first, so unwritten bytes outside the NVRAM window read as zero.
  out->assign(len, 0);
  const uint64_t end = static_cast<uint64_t>(addr) + len;
  if (addr >= kNvramBase && addr < kNvramBase + 0x08000000u) {
    // A read that runs past the end of the card's image is refused whole, for example a 16-byte
    // read starting 8 bytes before the end.
    if (end > kNvramBase + c->nvram->size()) return false;
    std::copy_n(c->nvram->begin() + (addr - kNvramBase), len, out->begin());
    return true;
  }
  for (uint32_t i = 0; i < len; ++i) {
    const uint32_t a = addr + i;
    // Outside the window, memory is a sparse map of 256-byte pages keyed by the address with its
    // low byte cleared. Address 0x12345 reads byte 0x45 of page 0x12300 when that page exists.
    auto it = c->pages.find(a & ~0xFFu);
    if (it != c->pages.end()) (*out)[i] = it->second[a & 0xFF];
  }
  return true;
}

bool Library::WriteMemory(uint8_t node, uint32_t addr, const uint8_t* p, uint32_t len) {
  std::vector<NodeCard*> targets;
  // The two group addresses fan out over nodes_, split by high nibble 3. Every other address goes
  // through MemoryNode to at most one card.
  if (node == 0xED || node == 0xEC) {
    // Group addresses: 0xED reaches the accessor controllers, 0xEC every
    // other active card.
    for (auto& [a, card] : nodes_)
      if (((a >> 4) == 3) == (node == 0xED)) targets.push_back(&card);
  } else if (NodeCard* c = MemoryNode(node)) {
    targets.push_back(c);
  }
  if (targets.empty()) return false;
  for (NodeCard* c : targets) {
    if (addr >= kNvramBase && addr < kNvramBase + 0x08000000u) {
      if (static_cast<uint64_t>(addr) + len > kNvramBase + c->nvram->size()) return false;
      // A buffer still shared with other cards, whether the base image or a restored one, is
      // copied before the write so that only this card sees the change.
      if (c->nvram.use_count() > 1) c->nvram = std::make_shared<Bytes>(*c->nvram);
      std::copy_n(p, len, c->nvram->begin() + (addr - kNvramBase));
      continue;
    }
    for (uint32_t i = 0; i < len; ++i) {
      Bytes& page = c->pages[(addr + i) & ~0xFFu];
      // A page written for the first time starts as 256 zero bytes, so its other bytes still read
      // as zero.
      if (page.empty()) page.assign(256, 0);
      page[(addr + i) & 0xFF] = p[i];
    }
  }
  return true;
}

void Library::RestoreNvram(const Bytes& image) {
  // The restored image is copied, and a short one is padded with zeros up to the base image's
  // size, so reads that fit the base image also fit the restored one.
  auto img = std::make_shared<Bytes>(image);
  if (img->size() < image_->size()) img->resize(image_->size(), 0);
  // Only the accessor controllers and card 0x21 take the restored image, all sharing one buffer
  // until a write copies it; the other cards keep theirs.
  for (auto& [a, card] : nodes_)
    if ((a >> 4) == 3 || a == 0x21) card.nvram = img;
}

// --- logs -------------------------------------------------------------------

Bytes Library::Log(uint8_t node, uint8_t type, bool* ok) {
  *ok = false;
  // The owner is resolved like MemoryNode for 0x00, 0xFD and 0xEE, but 0xED stays as itself: that
  // address is the statistics pseudo-node handled at the end.
  const uint8_t owner = node == 0x00                  ? cfg_.port_node
                        : node == 0xFD || node == 0xEE ? (Node(0x31) ? 0x31 : cfg_.port_node)
                                                       : node;
  if (owner != 0xED && !IsActive(owner)) return {};
  // Types 9 and 240 build a fresh backup file of the owner's NVRAM on every request and are never
  // cached. The pseudo-node has no backup.
  if (type == 9 || type == 240) {
    if (owner == 0xED) return {};
    *ok = true;
    return BackupFile(owner);
  }
  if (owner != 0xED && IsActive(owner)) {
    NodeCard& card = *Node(owner);
    // Between levels 7700 and A000 the event log comes in two halves
    // (requests alternate between them), except on 9xxx from 9700 on.
    const std::string lvl = card.version;
    // Levels compare as text: 7800 and 9600 split, while 9700 and A000 do not. No type other than
    // 2 ever splits.
    const bool split = type == 2 && lvl >= "7700" && lvl < "A000" && (lvl[0] != '9' || lvl < "9700");
    const auto key = std::make_pair(owner, type);
    // A log is built once per owner and type and then served from logs_, so repeated requests
    // return the same bytes. The card's cleared flag matters only when the log is first built.
    if (!logs_.count(key)) {
      LogRequest rq{owner, type, LogSize(owner, type), card.cleared[type]};
      Bytes b = MakeLog(*this, rq, ok);
      if (!*ok) return {};
      logs_[key] = std::move(b);
    }
    *ok = true;
    const Bytes& whole = logs_[key];
    if (!split) return whole;
    // The split point is the size rounded down to a multiple of 32 and halved. For 100 bytes it is
    // 48, so the halves are bytes 0..47 and 48..99; requests alternate between them, first half
    // first.
    const size_t half = (whole.size() / 32) * 16;
    const bool b = card.event_half_b;
    card.event_half_b = !b;
    return b ? Bytes(whole.begin() + half, whole.end()) : Bytes(whole.begin(), whole.begin() + half);
  }
  // The statistics pseudo-node.
  const auto key = std::make_pair(owner, type);
  if (!logs_.count(key)) {
    LogRequest rq{owner, type, LogSize(owner, type), false};
    Bytes b = MakeLog(*this, rq, ok);
    if (!*ok) return {};
    logs_[key] = std::move(b);
  }
  *ok = true;
  return logs_[key];
}

uint32_t Library::LogSize(uint8_t node, uint8_t type) const {
  // The node-and-type pair is looked up first, then the type alone.
  auto it = cfg_.node_log_sizes.find({node, type});
  if (it != cfg_.node_log_sizes.end()) return it->second;
  auto jt = cfg_.log_sizes.find(type);
  return jt != cfg_.log_sizes.end() ? jt->second : 0;  // 0: the generator's own default
}

Bytes Library::ShuttleLog(uint8_t car_node, uint8_t type, bool* ok) {
  *ok = false;
  ShuttleCarConfig* car = Car(car_node);
  // A car that is not configured, or a type above 7, is refused.
  if (!car || type > 7) return {};
  const auto key = std::make_pair(car_node, type);
  if (!car_logs_.count(key)) {
    // Car log sizes sit in the same per-node table under 0xC0 + type, so car log type 3 is
    // configured as 0xC3.
    LogRequest rq{car_node, type, LogSize(car_node, static_cast<uint8_t>(0xC0 + type)), false};
    car_logs_[key] = MakeShuttleLog(*this, rq);
  }
  *ok = true;
  return car_logs_[key];
}

Bytes Library::BackupFile(uint8_t node) {
  BackupInfo info;
  info.code_level = FirmwareLevel();
  info.serial = cfg_.serial;
  info.name = cfg_.name;
  // The busy-backup fault marks the file invalid.
  info.valid = !busy_backup_;
  info.compress = cfg_.backup_compress;
  info.time = ClockNow();
  return MakeBackupFile(Nvram(node), info);
}

// --- debug commands -----------------------------------------------------------

bool Library::Append(Upload::Kind kind, uint8_t a, uint8_t b, const uint8_t* p, size_t n) {
  // A new target starts a new upload. An upload that grows beyond what any
  // image can be is refused rather than stored.
  if (upload_.kind != kind || upload_.a != a || upload_.b != b) upload_ = Upload{kind, a, b, {}};
  // The check comes before the insert, so a refused chunk leaves the data gathered so far
  // unchanged.
  if (upload_.data.size() + n > kMaxUpload) return false;
  upload_.data.insert(upload_.data.end(), p, p + n);
  return true;
}

Reply Library::OnCommand(const Bytes& d) {
  // Every command is an op byte, a sub byte and then operands; a packet shorter than two bytes is
  // refused before d[1] is read.
  if (d.size() < 2) return Reply::Refuse();
  const uint8_t op = d[0], sub = d[1];
  const size_t n = d.size();
  auto node_ok = [&](uint8_t node) { return MemoryNode(node) != nullptr; };

  switch (op) {
    case 0x10: {  // message
      if (sub != 0 || n < 14) return Reply::Refuse();
      const Message m = Message::Parse(d.data() + 2, n - 2);
      return OnMessage(m, d);
    }
    case 0x25: {  // library code chunk: 25 00 node data
      // Chunk packets carry at most 252 data bytes after their three-byte header (251 after the
      // four-byte drive header), so no command is longer than 255 bytes.
      if (sub != 0 || n < 3 || n - 3 > 252) return Reply::Refuse();
      return Append(Upload::kLibCode, d[2], 0, d.data() + 3, n - 3) ? Reply::Ack() : Reply::Refuse();
    }
    case 0x30:  // program flash: 30 01 node
      if (sub != 1 || n != 3) return Reply::Refuse();
      return ProgramFlash(d[2]);
    case 0x40: {  // memory and registers
      if (n < 7) return Reply::Refuse();
      const uint8_t node = d[2];
      const uint32_t addr = Be32(&d[3]);
      if (!node_ok(node)) return Reply::Refuse();
      if (sub == 0x01 && n == 8) {  // read: length below 254
        const uint32_t len = d[7];
        Bytes out;
        if (len == 0 || len > 253 || !ReadMemory(node, addr, len, &out)) return Reply::Refuse();
        Reply r = Reply::Ack();
        const int split = cfg_.timing.memory_read_split;
        // Example: with a split of 64, a 200-byte read goes out as a 64-byte data packet followed
        // by the remaining 136 bytes raw. A split of 0 or less always sends a single data packet.
        if (split > 0 && len > static_cast<uint32_t>(split)) {
          // A long read comes as a short data packet completed by a raw one.
          r.packets.push_back(DataPacket(out.data(), split));
          r.packets.push_back(Bytes(out.begin() + split, out.end()));
        } else {
          r.packets.push_back(DataPacket(out.data(), out.size()));
        }
        return r;
      }
      if (sub == 0x03 && n >= 8) {  // write: length at most 248
        const uint32_t len = d[7];
        if (len > 248 || n != 8 + len) return Reply::Refuse();
        return WriteMemory(node, addr, d.data() + 8, len) ? Reply::Ack() : Reply::Refuse();
      }
      if (sub == 0x11 && n == 9) {  // read registers: count, width
        // Count times width bytes are read, so four registers of width 4 read 16 bytes. A total of
        // 0 or more than 253 is refused.
        const uint32_t total = static_cast<uint32_t>(d[7]) * d[8];
        Bytes out;
        if (total == 0 || total > 253 || !ReadMemory(node, addr, total, &out)) return Reply::Refuse();
        return Reply::Data(out);
      }
      if (sub == 0x13 && n >= 8) {  // write registers: width, data
        const uint8_t width = d[7];
        const uint32_t len = static_cast<uint32_t>(n - 8);
        // The data must be whole registers: 12 bytes pass at width 4, 10 bytes do not.
        if (width == 0 || len % width != 0) return Reply::Refuse();
        return WriteMemory(node, addr, d.data() + 8, len) ? Reply::Ack() : Reply::Refuse();
      }
      return Reply::Refuse();
    }
    case 0x41: {  // NVRAM restore chunk: 41 02 00 data
      if (sub != 0x02 || n < 3 || n - 3 > 252) return Reply::Refuse();
      return Append(Upload::kNvram, 0, 0, d.data() + 3, n - 3) ? Reply::Ack() : Reply::Refuse();
    }
    case 0x51: {  // node status: first byte 1 = active
      if (sub != 1 || n != 3) return Reply::Refuse();
      const bool active = node_ok(d[2]);
      // Answers 01 02 for a node that MemoryNode resolves, and 00 00 otherwise.
      return Reply::Data({static_cast<uint8_t>(active ? 1 : 0), static_cast<uint8_t>(active ? 0x02 : 0x00)});
    }
    case 0x52: {  // code version text
      if (sub != 1 || n != 3) return Reply::Refuse();
      NodeCard* c = MemoryNode(d[2]);
      if (!c) return Reply::Refuse();
      return Reply::Data(Bytes(c->version.begin(), c->version.end()));
    }
    case 0x53:  // library status: state (0 ready), online flag
      if (sub != 1) return Reply::Refuse();
      return Reply::Data({0x00, static_cast<uint8_t>(cfg_.online ? 1 : 0), static_cast<uint8_t>(cfg_.frames.size())});
    case 0x54:  // active node list
      if (sub != 1) return Reply::Refuse();
      return Reply::Data(ActiveNodes());
    case 0x55: {  // node card VPD as a stream
      if (sub != 1 || n != 3 || !node_ok(d[2])) return Reply::Refuse();
      return Reply::Stream(MemoryNode(d[2])->vpd);
    }
    case 0x56: {  // node card VPD chunk: 56 01 node data
      if (sub != 1 || n < 3 || n - 3 > 252 || !node_ok(d[2])) return Reply::Refuse();
      return Append(Upload::kNodeVpd, d[2], 0, d.data() + 3, n - 3) ? Reply::Ack() : Reply::Refuse();
    }
    case 0x57: {  // program node card VPD
      if (sub != 1 || n != 3 || !node_ok(d[2])) return Reply::Refuse();
      NodeCard* c = MemoryNode(d[2]);
      // Programming needs VPD staged by a completed 0x56 upload. That VPD then replaces the live
      // VPD and the stage is emptied.
      if (c->vpd_staging.empty()) return Reply::Refuse();
      c->vpd = std::move(c->vpd_staging);
      c->vpd_staging.clear();
      return Reply::Ack();
    }
    case 0x58: {  // thread (01 03 02) and interrupt (11 12 10) control
      if (n != 3 || !node_ok(d[2])) return Reply::Refuse();
      NodeCard* c = MemoryNode(d[2]);
      if (sub == 0x01 || sub == 0x02 || sub == 0x03) {
        c->thread_mode = sub;
        // Thread mode 0x02 answers 0; the other two modes answer 1.
        return Reply::Data({static_cast<uint8_t>(sub == 0x02 ? 0 : 1)});
      }
      if (sub == 0x10 || sub == 0x11 || sub == 0x12) {
        c->interrupt_mode = sub;
        return Reply::Data({0x00});
      }
      return Reply::Refuse();
    }
    case 0x60:  // SCSI CDB
      if (sub != 1 || n < 3) return Reply::Refuse();
      return Scsi(Bytes(d.begin() + 2, d.end()));
    case 0x70: {  // drive dump: 70 00 frame drive
      if (sub != 0 || n != 4) return Reply::Refuse();
      DriveConfig* dr = Drive(d[2], d[3]);
      if (!dr || !dr->present) return Reply::Refuse();
      return Reply::Stream(MakeDriveDump(*this, d[2], *dr));
    }
    case 0x71: {  // drive code chunk: 71 00 frame position data
      if (sub != 0 || n < 4 || n - 4 > 251) return Reply::Refuse();
      return Append(Upload::kDriveCode, d[2], d[3], d.data() + 4, n - 4) ? Reply::Ack() : Reply::Refuse();
    }
    case 0x72:  // drive code activation preference
      if (sub != 0 || n != 3) return Reply::Refuse();
      // An out-of-range preference gets the command error packet A2 00 rather than a refusal, and
      // the stored preference stays as it was.
      if (d[2] > 2) return Reply{Bytes{0xA2, 0x00}, {}, false, {}, 0, false};
      drive_update_option_ = d[2];
      return Reply::Ack();
    case 0x73: {  // shuttle car code chunk: 73 00 car data
      if (sub != 0 || n < 3 || n - 3 > 252) return Reply::Refuse();
      return Append(Upload::kShuttleCode, d[2], 0, d.data() + 3, n - 3) ? Reply::Ack() : Reply::Refuse();
    }
    case 0x80: {
      if (sub == 0x01 && n == 4) {  // log: 80 01 node type
        bool ok = false;
        Bytes log = Log(d[2], d[3], &ok);
        return ok ? Reply::Stream(std::move(log)) : Reply::Refuse();
      }
      if (sub == 0x07 && n == 5) {  // event-log mask: 80 07 node selector on/off
        NodeCard* c = MemoryNode(d[2]);
        if (!c || d[4] > 1) return Reply::Refuse();
        c->masks[d[3]] = d[4] == 1;
        return Reply::Ack();
      }
      if (sub == 0x09 && n == 4) {  // shuttle car log: 80 09 car-node type
        bool ok = false;
        Bytes log = ShuttleLog(d[2], d[3], &ok);
        return ok ? Reply::Stream(std::move(log)) : Reply::Refuse();
      }
      return Reply::Refuse();
    }
    case 0x90: {  // reset node: 90 00 node
      if (sub != 0 || n != 3 || !node_ok(d[2])) return Reply::Refuse();
      Reply r = Reply::Ack();
      // Only a reset of the card behind the port node asks the link to stay quiet for the restart
      // time.
      if (MemoryNode(d[2])->address == cfg_.port_node) r.quiet_ms = cfg_.timing.restart_ms;
      return r;
    }
    case 0xA1:  // complete: the end of an upload
      if (sub != 0) return Reply::Refuse();
      return OnComplete();
    default:
      return Reply::Refuse();
  }
}

Reply Library::OnComplete() {
  // The upload is taken out and cleared first, so whatever the verdict, the next chunk starts a
  // new upload. Any upload of a real kind is kept as last_upload_.
  Upload up = std::move(upload_);
  upload_ = Upload{};
  if (up.kind != Upload::kNone) last_upload_ = up;
  switch (up.kind) {
    case Upload::kNone:
      // Nothing was being uploaded: the complete packet is simply taken.
      return Reply::Ack();
    case Upload::kLibCode: {
      std::string v;
      // The code is only staged here; ProgramFlash installs it when a later 0x30 command arrives.
      if (!ImageVersion(up.data, &v)) return Reply::Refuse();
      staged_level_ = v;
      staged_node_ = up.a;
      return Reply::Ack();
    }
    case Upload::kDriveCode: {
      // Frame byte 0 or 0xFF: every frame; position low half 0 or 15: every
      // drive of the frame. The high half of the position names the image type.
      const std::string level = SumLevel(up.data);
      // Example: frame byte 2 with position byte 0x35 updates only the drive at position 5 of
      // frame 2, while frame byte 0 with position 0x0F updates every present drive.
      const int pos = up.b & 0x0F;
      for (size_t f = 1; f <= cfg_.frames.size(); ++f) {
        if (up.a != 0 && up.a != 0xFF && up.a != f) continue;
        for (auto& dr : cfg_.frames[f - 1].drives) {
          if (!dr.present) continue;
          if (pos != 0 && pos != 15 && dr.position != pos) continue;
          dr.code = level;  // the sim activates at once whatever the preference
        }
      }
      return Reply::Ack();
    }
    case Upload::kShuttleCode: {
      // The car is addressed by its id byte (0x22..0x2F, 0x60, 0xFF).
      ShuttleCarConfig* car = Car(up.a);
      if (!car) return Reply::Refuse();
      car->version = SumLevel(up.data);
      return Reply::Ack();
    }
    case Upload::kNodeVpd: {
      NodeCard* c = MemoryNode(up.a);
      if (!c) return Reply::Refuse();
      c->vpd_staging = std::move(up.data);
      return Reply::Ack();
    }
    case Upload::kNvram: {
      // The verdict follows as a message: command 0x002, Body 0 = status.
      Bytes image;
      // Only status 0 restores the image. A nonzero status is still reported, and the NVRAM stays
      // as it was.
      const uint8_t status = CheckBackupFile(up.data, &image);
      if (status == 0) RestoreNvram(image);
      Message v;
      v.dest_node = 0;
      v.src_node = 0xFD;
      v.src_task = 0x44;
      v.command = 0x002;
      v.body[0] = status;
      Reply r = Reply::Messages({v});
      return r;
    }
  }
  return Reply::Refuse();
}

Reply Library::ProgramFlash(uint8_t node) {
  if (staged_level_.empty()) return Reply::Refuse();
  if (node != 0xFF && !MemoryNode(node)) return Reply::Refuse();
  // The flash target must be the node the code was uploaded for, unless the upload named 0xFF. A
  // target of 0xFF is refused when a specific node was staged.
  if (node != staged_node_ && staged_node_ != 0xFF) return Reply::Refuse();
  for (auto& [a, card] : nodes_) {
    // With a specific node, cards are matched by the address MemoryNode resolves it to, so an
    // alias such as 0x00 flashes the port node's card.
    if (node != 0xFF && card.address != MemoryNode(node)->address) continue;
    // Cards listed in the flash-fail fault keep their old version, yet the reply is still an
    // acknowledgement.
    if (std::find(flash_fails_.begin(), flash_fails_.end(), card.address) != flash_fails_.end()) continue;
    card.version = staged_level_;
  }
  // One flash uses up the staged level, even when a fault stopped some cards from taking it.
  staged_level_.clear();
  Reply r = Reply::Ack();
  r.quiet_ms = cfg_.timing.restart_ms;
  return r;
}

Reply Library::Scsi(const Bytes& cdb) {
  // Data-in commands answer with one data packet, the others with a status
  // packet: SCSI good, or SCSI error for an operation code the library lacks.
  switch (cdb[0]) {
    case 0x12: {  // INQUIRY
      // The 36 bytes start as spaces, so the text fields are space-padded. Vendor, product and
      // revision start at bytes 8, 16 and 32.
      Bytes inq(36, ' ');
      inq[0] = 0x08;  // medium changer
      inq[1] = 0x80;
      inq[2] = 0x05;
      inq[3] = 0x02;
      inq[4] = 31;
      PutText(&inq[8], 8, "SIMLIB", ' ');
      PutText(&inq[16], 16, cfg_.machine_type + " LIBRARY", ' ');
      PutText(&inq[32], 4, FirmwareLevel(), ' ');
      return Reply::Data(inq);
    }
    case 0x03: {  // REQUEST SENSE
      // A fixed-format sense reply with no sense key set.
      Bytes s(18, 0);
      s[0] = 0x70;
      s[7] = 10;
      return Reply::Data(s);
    }
    // These commands move no data in; each is acknowledged and followed by a SCSI good status
    // packet.
    case 0x00: case 0x01: case 0x07: case 0x1E: case 0x2B: case 0xA5: case 0xE7: case 0x15: case 0x55:
    case 0x16: case 0x17: case 0x1D: case 0x4C: {
      Reply r = Reply::Ack();
      r.packets.push_back({0xA3, 0x00});
      return r;
    }
    case 0x1A: case 0x5A: case 0x4D: case 0xB8: case 0x1C: case 0xB5: {
      // These answer with a 64-byte page that is all zeros apart from its first byte.
      Bytes page(64, 0);
      page[0] = 63;
      return Reply::Data(page);
    }
    // Unknown operation codes are still acknowledged; the error is carried by the status packet
    // that follows.
    default: {
      Reply r = Reply::Ack();
      r.packets.push_back({0xA3, 0x01});
      return r;
    }
  }
}

// A port reset, like a disconnect, drops the upload in progress and the pending text but keeps any
// staged code level.
void Library::OnPortReset() {
  upload_ = Upload{};
  pending_text_.clear();
}

bool Library::OnAbort() {
  // Reports whether an upload or a staged level was pending, then drops both.
  const bool had = upload_.kind != Upload::kNone || !staged_level_.empty();
  upload_ = Upload{};
  staged_level_.clear();
  return had;
}

void Library::OnDisconnect() {
  upload_ = Upload{};
  pending_text_.clear();
}

}  // namespace q470sim

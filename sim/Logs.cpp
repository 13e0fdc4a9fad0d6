/*
 * Builds the byte images of the simulated library's logs from the Library model: error logs,
 * 16-byte event logs, servo samples, statistics counters, least-recently-used lists,
 * element-status descriptor tables, CSV text logs, multi-log bundles, shuttle logs, drive dumps
 * and ES sections. MakeLog, MakeShuttleLog, MakeDriveDump and MakeEsSection are the entry points;
 * they dispatch on the request's node and type to the generators in the anonymous namespace. Each
 * generator seeds its own Rng through SeedFor from the configured seed, node and type, so logs do
 * not share one random sequence. Time stamps are laid out backwards from lib.ClockBase(), and
 * multi-byte fields are written big-endian through the PutBe and AppendBe helpers.
 */
#include "sim/Logs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "sim/LogTables.h"

namespace q470sim {

using namespace codes;

namespace {

// Breaks seconds since the epoch into UTC calendar fields through POSIX gmtime_r; the packed times
// and the BCD date record are built from it.
std::tm Utc(int64_t t) {
  std::tm tm{};
  const time_t tt = static_cast<time_t>(t);
  gmtime_r(&tt, &tm);
  return tm;
}

// Packs the last two decimal digits of v into one BCD byte: 45 becomes 0x45, 24 becomes 0x24, and
// 123 becomes 0x23 because the hundreds are dropped.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// Mixes the configured seed with node and log type, so each (node, type) pair starts its own
// sequence and a different type on the same node gives different content.
Rng SeedFor(const Library& lib, uint8_t node, uint8_t type) {
  return Rng(lib.config().seed * 0x100000001B3ull ^ (static_cast<uint64_t>(node) << 8) ^ type ^ 0xC0FFEEull);
}

/// Element addresses of one kind.
std::vector<uint16_t> ElementsOf(const Library& lib, Element::Kind kind) {
  std::vector<uint16_t> v;
  for (const auto& [addr, e] : lib.Elements())
    if (e.kind == kind) v.push_back(addr);
  return v;
}

// Chooses a uniform entry of v, or returns fallback when v is empty, so a library without storage
// or drive elements still yields a plausible address.
uint16_t Pick(Rng& rng, const std::vector<uint16_t>& v, uint16_t fallback) {
  return v.empty() ? fallback : v[rng.Below(static_cast<uint32_t>(v.size()))];
}

void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

std::string Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats one text line and appends CRLF; output longer than 511 characters is cut by vsnprintf
// before the line end is added.
std::string Line(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf) + "\r\n";
}

// --- error log --------------------------------------------------------------------

Bytes ErrorLog(const Library& lib, uint8_t node, uint8_t type, uint32_t size, bool cleared) {
  // A cleared error log is returned empty. Otherwise it holds size / 32 entries of 32 bytes, or
  // 200 entries when size is 0, because the default is always DefaultLogSize(1), whatever the
  // type.
  if (cleared) return {};
  Rng rng = SeedFor(lib, node, type);
  const uint32_t entries = (size ? size : DefaultLogSize(1)) / 32;
  const auto storage = ElementsOf(lib, Element::kStorage);
  const auto drives = ElementsOf(lib, Element::kDrive);
  Bytes b;
  b.reserve(entries * 32);
  // Starts entries × 3,600 s before the clock base; each entry then moves 600..5,999 s on, about
  // 3,300 s on average, so the newest entries land near the clock base.
  int64_t t = lib.ClockBase() - static_cast<int64_t>(entries) * 3600;
  while (b.size() / 32 < entries) {
    t += 600 + rng.Below(5400);
    // Picks a failure uniformly from kFailures; its op decides the address fields: MOVE MEDIUM
    // gets the source at bytes 7-8 and a drive at 9-10, POSITION TO ELEMENT and INIT ELEMENT
    // STATUS only the source.
    const Failure& f = kFailures[rng.Below(sizeof kFailures / sizeof kFailures[0])];
    uint8_t e[32] = {};
    PutBe32(e, PackErrorTime(t));
    e[4] = f.op;
    const uint16_t src = Pick(rng, storage, 0x0401), dst = Pick(rng, drives, 0x0100);
    if (f.op == kOpMoveMedium) {
      PutBe16(e + 7, src);
      PutBe16(e + 9, dst);
    } else if (f.op == kOpPositionToElement || f.op == kOpInitElementStatus) {
      PutBe16(e + 7, src);
    }
    // Byte 13 keeps the sense key in its high nibble; the low nibble is random 0..3, except for
    // the calibration code 0x3810, whose low nibble stays 0.
    e[13] = static_cast<uint8_t>(f.sense_key << 4 | (f.hec == 0x3810 ? 0 : rng.Below(4)));
    PutBe16(e + 14, f.asc_ascq);
    e[16] = f.fru;
    e[17] = static_cast<uint8_t>(rng.Below(2) ? 0xC0 : 0x00);
    e[18] = static_cast<uint8_t>(rng.Below(16));
    uint16_t hec = f.hec;
    const int frames = static_cast<int>(lib.config().frames.size());
    // Codes in the 0x25xx group carry a frame number in BCD in their low byte: with three frames,
    // Below(3) gives 0..2, so the code becomes 0x2501, 0x2502 or 0x2503.
    if ((hec >> 8) == 0x25) hec = static_cast<uint16_t>(0x2500 | Bcd(1 + static_cast<int>(rng.Below(frames))));
    PutBe16(e + 19, hec);
    e[21] = static_cast<uint8_t>(1 << rng.Below(8));
    e[22] = static_cast<uint8_t>(0x10 | (1 + rng.Below(4)));
    e[23] = static_cast<uint8_t>(0x10 | (1 + rng.Below(4)));
    e[24] = static_cast<uint8_t>(rng.Below(4) == 0 ? 0x14 : 0);
    e[25] = f.object;
    PutBe16(e + 26, f.hec == 0xCCCC ? static_cast<uint16_t>(0x0100 + rng.Below(0x80)) : 0);
    e[28] = 0x01;
    e[29] = 0x02;
    b.insert(b.end(), e, e + 32);
    // Half of the MOVE MEDIUM entries are followed by a trailer entry with op 0xFF; it counts
    // toward entries and is written only while room remains, so the image never grows past entries
    // × 32 bytes.
    if (f.op == kOpMoveMedium && rng.Below(2) == 0 && b.size() / 32 < entries) {
      // The trailer: locations and volume serials of the move.
      uint8_t tr[32] = {};
      PutBe32(tr, PackErrorTime(t));
      tr[4] = kOpTrailer;
      // Writes frame, column and row of an element as three bytes; an address the library does not
      // hold leaves them zero.
      auto loc = [&](uint16_t ea, uint8_t* p) {
        auto it = lib.Elements().find(ea);
        if (it == lib.Elements().end()) return;
        p[0] = it->second.frame;
        p[1] = it->second.column;
        p[2] = it->second.row;
      };
      loc(src, tr + 5);
      loc(dst, tr + 8);
      tr[14] = 1;
      auto it = lib.Elements().find(src);
      // Bytes 15-22 carry the source cartridge's volser padded with spaces, or a fixed volser when
      // the source element is unknown or empty.
      PutText(tr + 15, 8, it != lib.Elements().end() && !it->second.volser.empty() ? it->second.volser : "A00042L5",
              ' ');
      PutText(tr + 23, 8, "", ' ');
      b.insert(b.end(), tr, tr + 32);
    }
  }
  return b;
}

// --- event logs (16-byte records) ------------------------------------------------------

void PutEvent(Bytes& b, uint8_t type, uint8_t sub, std::initializer_list<uint8_t> data, uint32_t ms) {
  // Record layout: byte 0 type, byte 1 subtype, bytes 2-11 up to ten data bytes (any beyond ten
  // are dropped), bytes 12-15 the big-endian millisecond stamp.
  uint8_t r[16] = {};
  r[0] = type;
  r[1] = sub;
  int i = 2;
  for (uint8_t d : data)
    if (i < 12) r[i++] = d;
  PutBe32(r + 12, ms);
  b.insert(b.end(), r, r + 16);
}

/// The three records every event log begins with: card information, its
/// date, and the reporting-node record.
void EventHeader(const Library& lib, uint8_t node, Bytes& b, uint32_t ms) {
  // Uses the node card's version, or the library firmware level for a node without a card, and
  // copies its first four characters into data bytes 1-4.
  const NodeCard* card = lib.Node(node);
  const std::string v = card ? card->version : lib.FirmwareLevel();
  PutEvent(b, kEvSystem, kSubCardInfo,
           {node, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
            static_cast<uint8_t>(v[3])},
           ms);
  // The date record holds the clock base in UTC as BCD: the year 2024 splits into 0x20 and 0x24,
  // followed by month, day, a zero byte, then hour, minute and second.
  const std::tm tm = Utc(lib.ClockBase());
  const int year = tm.tm_year + 1900;
  PutEvent(b, kEvSystem, kSubCardInfo2,
           {Bcd(year / 100), Bcd(year % 100), Bcd(tm.tm_mon + 1), Bcd(tm.tm_mday), 0, Bcd(tm.tm_hour),
            Bcd(tm.tm_min), Bcd(tm.tm_sec)},
           ms);
  PutEvent(b, kEvReportingNode, kSubReportingNode, {node}, ms);
}

template <class T, size_t N>
T OneOf(Rng& rng, const T (&a)[N]) {
  // Uniform choice from a fixed-size array; N is deduced from the array, which may also be a
  // braced list of values as at the SCSI opcode choice.
  return a[rng.Below(N)];
}

Bytes EventLog(const Library& lib, uint8_t node, uint8_t type, uint32_t size, bool cleared) {
  Rng rng = SeedFor(lib, node, type);
  // At least three records so the header fits; the default of 65,536 bytes for type 2 gives 4,096
  // records, and the three header records count toward that total.
  const uint32_t records = std::max<uint32_t>(3, (size ? size : DefaultLogSize(type)) / 16);
  Bytes b;
  b.reserve(records * 16);
  // ms is the running stamp: it starts 1..5 s in and rises by 5..2,004 ms per record, or by
  // 5..60,004 ms in the sparse type-10 log.
  uint32_t ms = 1000 + rng.Below(4000);
  EventHeader(lib, node, b, ms);
  // A cleared event log still keeps its three header records.
  if (cleared) return b;
  const auto active = lib.ActiveNodes();
  const auto storage = ElementsOf(lib, Element::kStorage);
  uint32_t sent = 1000, lost = 0, dups = 0, crc = 0;
  // Type 10 holds only ERROR posted records (40 draws in 100) and SYSTEM reset records.
  const bool fatal = type == 10;
  auto hi = [](uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift); };
  while (b.size() / 16 < records) {
    ms += 5 + rng.Below(fatal ? 60000 : 2000);
    // pick 0..99 chooses the record kind by range: 0-5 CAN counters, 6-7 CAN node faults, then up
    // to 35 messages, 53 XY, 71 picker, 77 SCSI, 81 user, 85 display, 88 drive, 91 calibration, 93
    // door, 95 web, 96 power, the rest errors. Node faults need two active nodes; otherwise picks
    // 6-7 fall to messages.
    const uint32_t pick = rng.Below(100);
    if (fatal) {
      if (pick < 40)
        PutEvent(b, kEvError, kSubErrPosted, {0x00, 0x00, 0x00, OneOf(rng, kTasks), hi(rng.Below(256), 0)}, ms);
      else
        PutEvent(b, kEvSystem, kSubReset, {node, 0x00, static_cast<uint8_t>(rng.Below(4))}, ms);
      continue;
    }
    // The counters are cumulative over the whole log, so each later pair of CAN records reports
    // totals at least as large as the pair before.
    if (pick < 6) {
      // Periodic CAN traffic counters.
      sent += 200 + rng.Below(800);
      // Adding a bool adds 0 or 1: a lost packet in about one interval of three, a duplicate in
      // one of five, a checksum error in one of seven.
      lost += rng.Below(3) == 0;
      dups += rng.Below(5) == 0;
      crc += rng.Below(7) == 0;
      const uint16_t nack = static_cast<uint16_t>(rng.Below(3));
      PutEvent(b, kEvCan, kCanReceive,
               {hi(dups, 24), hi(dups, 16), hi(dups, 8), hi(dups, 0), hi(crc, 24), hi(crc, 16), hi(crc, 8),
                hi(crc, 0), hi(nack, 8), hi(nack, 0)},
               ms);
      // The send record is stamped 1 ms after the receive record and is written only if room
      // remains.
      if (b.size() / 16 < records)
        PutEvent(b, kEvCan, kCanSend,
                 {hi(sent, 24), hi(sent, 16), hi(sent, 8), hi(sent, 0), hi(lost, 24), hi(lost, 16), hi(lost, 8),
                  hi(lost, 0), 0, static_cast<uint8_t>(rng.Below(2))},
                 ms + 1);
    } else if (pick < 8 && active.size() > 1) {
      uint8_t other = active[rng.Below(static_cast<uint32_t>(active.size()))];
      // Keeps the failing node distinct from the reporting one: if the draw hit node, the first
      // active node is used, or the last one when the first is node itself.
      if (other == node) other = active[0] == node ? active.back() : active[0];
      if (rng.Below(2))
        PutEvent(b, kEvCan, kCanNodeReset, {other}, ms);
      else
        PutEvent(b, kEvCan, kCanNodeInactive, {other, static_cast<uint8_t>(other & 0x7F)}, ms);
    } else if (pick < 36) {
      const uint16_t mt = OneOf(rng, kMsgTypes);
      const uint8_t peer = active.empty() ? node : active[rng.Below(static_cast<uint32_t>(active.size()))];
      PutEvent(b, kEvMessage, rng.Below(2) ? kSubMsgSent : kSubMsgReceived,
               {OneOf(rng, kTasks), peer, OneOf(rng, kTasks), 0x00, hi(mt, 8), hi(mt, 0),
                static_cast<uint8_t>(mt == kMsgResponse ? rng.Below(3) : 0)},
               ms);
    } else if (pick < 54) {
      // Positions fall in 0x00010000..0x0004FFFF and are written big-endian in data 0-3; about one
      // move in ten is a home.
      const uint32_t p = 0x00010000u + rng.Below(0x40000);
      PutEvent(b, kEvXy, rng.Below(10) ? kSubXyMove : kSubXyHome, {hi(p, 24), hi(p, 16), hi(p, 8), hi(p, 0)}, ms);
    } else if (pick < 72) {
      const uint16_t ea = Pick(rng, storage, 0x0401);
      // A retry (one pick in twenty) puts 0x80..0x82 into data 3; a pick marks the gripper full
      // with bit 7 of data 4; about one record in eight is a scan.
      const bool retry = rng.Below(20) == 0;
      const uint8_t sub = rng.Below(8) == 0 ? kSubScan : rng.Below(2) ? kSubPick : kSubPlace;
      PutEvent(b, kEvPicker, sub,
               {static_cast<uint8_t>(1 + rng.Below(2)), hi(ea, 8), hi(ea, 0),
                static_cast<uint8_t>(retry ? 0x80 + rng.Below(3) : 0), static_cast<uint8_t>(sub == kSubPick ? 0x80 : 0)},
               ms);
    } else if (pick < 78) {
      const uint16_t ea = Pick(rng, storage, 0x0401);
      if (rng.Below(4))
        PutEvent(b, kEvScsi, kSubScsiCommand, {OneOf(rng, {uint8_t{0x00}, uint8_t{0x12}, uint8_t{0xA5}, uint8_t{0xB8}}),
                                               hi(ea, 8), hi(ea, 0), 1},
                 ms);
      else
        PutEvent(b, kEvScsi, kSubScsiSense, {0x05, 0x3B, 0x0E}, ms);
    } else if (pick < 82) {
      PutEvent(b, kEvUser, OneOf(rng, {kSubUserLogin, kSubUserLogout, kSubUserCommand}),
               {kTidPanel, 0x01, static_cast<uint8_t>(rng.Below(5))}, ms);
    } else if (pick < 86) {
      PutEvent(b, kEvKdm, rng.Below(2) ? kSubDisplayMenu : kSubDisplayScreen, {OneOf(rng, kMenus)}, ms);
    } else if (pick < 89) {
      PutEvent(b, kEvDrv422, rng.Below(2) ? kSubDrvCommand : kSubDrvResponse,
               {static_cast<uint8_t>(1 + rng.Below(12))}, ms);
    } else if (pick < 92) {
      // The offset is -200..199, stored as 16-bit two's complement: -5 becomes 0xFF 0xFB.
      const int16_t off = static_cast<int16_t>(rng.Below(400)) - 200;
      PutEvent(b, kEvCalibration, kSubCalDone,
               {static_cast<uint8_t>(1 + rng.Below(3)), hi(static_cast<uint16_t>(off), 8),
                hi(static_cast<uint16_t>(off), 0)},
               ms);
    } else if (pick < 94) {
      PutEvent(b, kEvDoor, rng.Below(2) ? kSubDoorOpened : kSubDoorClosed,
               {static_cast<uint8_t>(1 + rng.Below(std::max<uint32_t>(1, static_cast<uint32_t>(
                                                     lib.config().frames.size())))),
                static_cast<uint8_t>(rng.Below(2))},
               ms);
    } else if (pick < 96) {
      PutEvent(b, kEvRpReceive, rng.Below(2) ? kSubRpClientCheck : kSubRpRequest,
               {0x00, OneOf(rng, kWebTypes), OneOf(rng, kWebLocations), kTidWeb}, ms);
    } else if (pick < 97) {
      PutEvent(b, kEvPower, kSubPowerOn, {kTidPower, 0x01, 0x01}, ms);
    } else {
      PutEvent(b, kEvError, rng.Below(2) ? kSubErrPosted : kSubErrRetry,
               {0x00, 0x00, 0x00, OneOf(rng, kTasks), static_cast<uint8_t>(rng.Below(256))}, ms);
    }
  }
  // Trims the buffer to exactly records × 16 bytes.
  b.resize(records * 16);
  return b;
}

// --- servo, statistics, least recently used --------------------------------------

Bytes ServoLog(const Library& lib, uint8_t node, uint8_t type, uint32_t size, bool cleared, int words) {
  Rng rng = SeedFor(lib, node, type);
  // Each record is words big-endian 32-bit words; MakeLog asks for 4 words and the shuttle for 5,
  // so the default 32,768 bytes give 2,048 records of 16 bytes.
  const uint32_t rec = 4u * static_cast<uint32_t>(words);
  const uint32_t records = cleared ? 0 : (size ? size : DefaultLogSize(4)) / rec;
  Bytes b;
  // The position takes a random walk of -200..199 per sample from 20,000; the next two words are
  // random 0..2,999 and 0..119, and any extra words 0..49.
  int32_t pos = 20000;
  for (uint32_t i = 0; i < records; ++i) {
    pos += static_cast<int32_t>(rng.Below(400)) - 200;
    AppendBe32(b, 0x01000000u | (i & 0xFFFFFF));  // sample number: the first byte is never 0
    AppendBe32(b, static_cast<uint32_t>(pos));
    AppendBe32(b, rng.Below(3000));
    AppendBe32(b, rng.Below(120));
    for (int w = 4; w < words; ++w) AppendBe32(b, rng.Below(50));
  }
  return b;
}

Bytes StatisticsLog(const Library& lib, uint8_t node) {
  // 1,172 big-endian counters: pivot, grippers, distance and bar code first
  // (good / retries / errors), then picks and places of drives 1 to 192.
  Rng rng = SeedFor(lib, node, 5);
  // 4,688 bytes hold 1,172 counters: the first 20 (bytes 0-79) cycle good, retries, errors by i %
  // 3, then two blocks of 192 drives × 12 bytes start at 80 and 2,384.
  Bytes b(4688, 0);
  for (int i = 0; i < 20; ++i) {
    const uint32_t v = i % 3 == 0 ? 20000 + rng.Below(400000) : i % 3 == 1 ? rng.Below(400) : rng.Below(20);
    PutBe32(&b[4 * i], v);
  }
  const auto& frames = lib.config().frames;
  for (size_t f = 0; f < frames.size(); ++f)
    for (const auto& d : frames[f].drives) {
      if (!d.present) continue;
      // Drive number from frame index and position: frame index 1, position 3 gives 15, so its
      // triplets go at 80 + 12 × 14 = 248 and 2,384 + 168 = 2,552; numbers outside 1..192 are
      // skipped.
      const int n = static_cast<int>(f) * 12 + d.position;  // 1..192
      if (n < 1 || n > 192) continue;
      for (int base : {80, 2384}) {
        PutBe32(&b[base + 12 * (n - 1)], 1000 + rng.Below(60000));
        PutBe32(&b[base + 12 * (n - 1) + 4], rng.Below(50));
        PutBe32(&b[base + 12 * (n - 1) + 8], rng.Below(5));
      }
    }
  return b;
}

Bytes LruLog(const Library& lib, uint8_t node, uint8_t type, uint32_t size) {
  Rng rng = SeedFor(lib, node, type);
  // Entries are 10 bytes after a 5-byte header: the default of 2,005 bytes gives 200 entries.
  const uint32_t entries = ((size ? size : DefaultLogSize(type)) - 5) / 10;
  const auto storage = ElementsOf(lib, Element::kStorage);
  Bytes b(5, 0);
  // Header: head index 0, tail index entries - 1, and a count byte capped at 255.
  PutBe16(&b[0], 0);
  PutBe16(&b[2], static_cast<uint16_t>(entries ? entries - 1 : 0));
  b[4] = static_cast<uint8_t>(std::min<uint32_t>(entries, 255));
  uint32_t stamp = static_cast<uint32_t>(lib.ClockBase()) - entries * 3600;
  for (uint32_t i = 0; i < entries; ++i) {
    stamp += 60 + rng.Below(7200);
    // Each entry: the i-th storage address (or i itself past the storage list), the previous index
    // (0xFFFF for the first), the next index (0xFFFF for the last), then a seconds stamp rising
    // 60..7,259 s from entries hours before the clock base.
    AppendBe16(b, i < storage.size() ? storage[i] : static_cast<uint16_t>(i));
    AppendBe16(b, static_cast<uint16_t>(i == 0 ? 0xFFFF : i - 1));
    AppendBe16(b, static_cast<uint16_t>(i + 1 == entries ? 0xFFFF : i + 1));
    AppendBe32(b, stamp);
  }
  b.push_back(0);  // an entry is printed only when it ends before the image does
  return b;
}

// --- element descriptors ------------------------------------------------------------------

void PutDescriptor(Bytes& b, uint16_t ea, const Element& e) {
  uint8_t r[20] = {};
  PutBe16(r, ea);
  // Flags: 0x08 when online or 0x04 when offline, 0x01 when a volser is present, and 0x32 more for
  // an I/O station.
  uint8_t flags = 0;
  if (!e.offline) flags |= 0x08;
  if (e.offline) flags |= 0x04;
  if (!e.volser.empty()) flags |= 0x01;
  if (e.kind == Element::kIo) flags |= 0x30 | 0x02;
  r[2] = flags;
  r[3] = 1;
  // Offline elements carry 0x3B12 in bytes 4-5; byte 7 is the row for drives only; bytes 10-11
  // repeat the element's own address when it holds a cartridge.
  if (e.offline) PutBe16(r + 4, 0x3B12);
  r[7] = e.kind == Element::kDrive ? static_cast<uint8_t>(e.row) : 0;
  PutBe16(r + 10, e.volser.empty() ? 0 : ea);
  PutText(r + 12, 8, e.volser, ' ');
  b.insert(b.end(), r, r + 20);
}

// A VStE record is 7 bytes: next index, a constant 1, the VStE address and the physical element
// address, each 16-bit value big-endian.
void PutVste(Bytes& b, uint16_t next, uint16_t vstea, uint16_t pea) {
  AppendBe16(b, next);
  b.push_back(1);
  AppendBe16(b, vstea);
  AppendBe16(b, pea);
}

/// Descriptors of every element, padded with empty records to `count`.
Bytes DescriptorTable(const Library& lib, size_t count) {
  // Descriptors follow the order in which lib.Elements() iterates; the loop stops at count and the
  // rest is zero-filled, so the result is count × 20 bytes.
  Bytes b;
  for (const auto& [ea, e] : lib.Elements()) {
    if (b.size() / 20 >= count) break;
    PutDescriptor(b, ea, e);
  }
  b.resize(count * 20, 0);
  return b;
}

Bytes VsteTable(const Library& lib, size_t count) {
  Bytes b;
  uint16_t i = 0;
  // Only storage elements get records; record i points to i + 1 and carries the VStE address
  // 0x1000 + i.
  for (const auto& [ea, e] : lib.Elements()) {
    if (e.kind != Element::kStorage) continue;
    if (b.size() / 7 >= count) break;
    PutVste(b, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(0x1000 + i), ea);
    ++i;
  }
  b.resize(count * 7, 0);
  return b;
}

void PutSectionHeader(Bytes& b, uint8_t type, uint8_t node, uint32_t len, const std::string& level) {
  // The ten-byte form carries the node; a level that begins with a digit
  // keeps the older nine-byte form (byte 6 tells the reader which).
  b.push_back(type);
  // A level beginning with a character at or above 'A' gets the ten-byte header with the node
  // byte; a level beginning with a digit, or an empty level, gets nine bytes. The four level bytes
  // are padded with spaces.
  const bool ten = !level.empty() && level[0] >= 'A';
  if (ten) b.push_back(node);
  AppendBe32(b, len);
  for (int i = 0; i < 4; ++i) b.push_back(i < static_cast<int>(level.size()) ? static_cast<uint8_t>(level[i]) : ' ');
}

Bytes EsDescriptors(const Library& lib, uint8_t node, uint8_t type) {
  const std::string level = lib.FirmwareLevel();
  // Type 21: 2,900 × 20 = 58,000 bytes of descriptors plus 2,900 × 7 = 20,300 of VStE records make
  // 78,300, padded to 78,310; then 512 two-byte queue heads, the first four numbered 0..3, the
  // rest 0xFFFF.
  if (type == 21) {  // the summary: 2,900 descriptors, 2,900 VStE records, two sets of 256 queue heads
    Bytes b = DescriptorTable(lib, 2900);
    const Bytes v = VsteTable(lib, 2900);
    b.insert(b.end(), v.begin(), v.end());
    b.resize(78310, 0);  // the queue heads start at 78,310
    for (int q = 0; q < 512; ++q) AppendBe16(b, q < 4 ? static_cast<uint16_t>(q) : 0xFFFF);
    return b;  // 79,334 bytes
  }
  // Only type 35 reaches here. String comparison: "A031" and "B000" take this branch, while levels
  // beginning with a digit sort below 'A' and fall through to the fixed tables.
  if (level >= "A030") {  // two sections: VStE table, then descriptor table, 21,177 records each
    Bytes b;
    const Bytes v = VsteTable(lib, 21177);
    const Bytes d = DescriptorTable(lib, 21177);
    PutSectionHeader(b, 1, node, static_cast<uint32_t>(v.size()), level);
    b.insert(b.end(), v.begin(), v.end());
    PutSectionHeader(b, 2, node, static_cast<uint32_t>(d.size()), level);
    b.insert(b.end(), d.begin(), d.end());
    return b;
  }
  // Fixed tables of 320,000 bytes: two VStE tables, four descriptor tables, two spare.
  Bytes b(2560000, 0);
  const Bytes v = VsteTable(lib, 11428);
  std::copy(v.begin(), v.end(), b.begin());
  const Bytes d = DescriptorTable(lib, 4000);
  std::copy(d.begin(), d.end(), b.begin() + 640000);
  return b;
}

// --- text logs of the statistics node ----------------------------------------------------

Bytes TextLog(const Library& lib, uint8_t type) {
  // Seeded with the statistics node 0xED, whatever node asked.
  Rng rng = SeedFor(lib, 0xED, type);
  Bytes b;
  const auto& frames = lib.config().frames;
  switch (type) {
    // Link counters: only drives with interface 2, one line for each of ports 0 and 1.
    case 12:
      AppendText(b, Line("Frame,Drive,Port,Link Failures,Loss of Sync,Loss of Signal,Invalid CRC"));
      for (size_t f = 0; f < frames.size(); ++f)
        for (const auto& d : frames[f].drives)
          if (d.present && d.interface == 2)
            for (int p = 0; p < 2; ++p)
              AppendText(b, Line("%zu,%d,%d,%u,%u,%u,%u", f + 1, d.position, p, rng.Below(3), rng.Below(10),
                                 rng.Below(4), rng.Below(2)));
      break;
    // One line per element holding a volser, with a last-mount time up to 90 days before the clock
    // base.
    case 13:
      AppendText(b, Line("Volser,Mounts,Last Mount,Drive"));
      for (const auto& [ea, e] : lib.Elements())
        if (!e.volser.empty())
          AppendText(b, Line("%s,%u,%lld,0x%04X", e.volser.c_str(), rng.Below(500),
                             static_cast<long long>(lib.ClockBase() - rng.Below(86400 * 90)),
                             Library::DriveElement(1, 1 + static_cast<int>(rng.Below(3)))));
      break;
    case 14:
      AppendText(b, Line("Frame,Drive,Serial,Code,Mounts,Cleanings,Errors"));
      for (size_t f = 0; f < frames.size(); ++f)
        for (const auto& d : frames[f].drives)
          if (d.present)
            AppendText(b, Line("%zu,%d,%s,%s,%u,%u,%u", f + 1, d.position, d.serial.c_str(), d.code.c_str(),
                               rng.Below(20000), rng.Below(60), rng.Below(8)));
      break;
    case 15:
      // A title line with machine type and serial, then 40 lines of two random hex words.
      AppendText(b, Line("ZANO data %s %s", lib.config().machine_type.c_str(), lib.config().serial.c_str()));
      for (int i = 0; i < 40; ++i) AppendText(b, Line("Z%02d %08X %08X", i, rng.Below(~0u), rng.Below(~0u)));
      break;
    case 16:
      AppendText(b, Line("Interval,Mounts,Ejects,Inserts,Audits,Avg Mount Time"));
      for (int h = 0; h < 48; ++h)
        AppendText(b, Line("%d,%u,%u,%u,%u,%u", h, rng.Below(80), rng.Below(5), rng.Below(5), rng.Below(2),
                           20 + rng.Below(40)));
      break;
    case 36:
      AppendText(b, Line("Element,Expected,Found"));
      for (int i = 0; i < 3; ++i)
        AppendText(b, Line("0x%04X,A%05uL5,", 0x0401 + rng.Below(100), rng.Below(99999)));
      break;
    // Other types give an empty text log.
    default:
      break;
  }
  return b;
}

// --- the multi-log bundle ------------------------------------------------------------------

Bytes ScsiLog(const Library& lib, uint8_t /*node*/) {
  // 228,608 zero bytes, then the SCSI ring of 4 + 667 × 30 = 20,014 bytes.
  Bytes b(228608, 0);
  const Bytes ring = ScsiLogRing(lib);
  b.insert(b.end(), ring.begin(), ring.end());
  return b;  // 248,622 bytes
}

Bytes Bundle(const Library& lib, uint8_t node) {
  const std::string level = lib.FirmwareLevel();
  Bytes b;
  // Each section is a PutSectionHeader carrying the bundle's node and firmware level, then the
  // data; section numbers differ from request types, e.g. the error log of request type 1 goes in
  // section 25.
  auto add = [&](uint8_t type, const Bytes& data) {
    PutSectionHeader(b, type, node, static_cast<uint32_t>(data.size()), level);
    b.insert(b.end(), data.begin(), data.end());
  };
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  add(25, ErrorLog(lib, node, 1, 0, false));
  add(21, EventLog(lib, node, 2, 0, false));
  add(26, ServoLog(lib, node, 4, 4096, false, 4));
  add(16, LruLog(lib, node, 22, 0));
  add(15, LruLog(lib, node, 23, 0));
  add(19, ScsiLog(lib, node));
  add(20, text(Line("Time,Component,Location,MessageType,Interface,value") + Line("0,1,1,2,1,0")));
  std::string vpd = Line("VPD summary %s %s", lib.config().machine_type.c_str(), lib.config().serial.c_str());
  for (const auto& f : lib.config().frames) vpd += Line("frame %s %s", f.model.c_str(), f.serial.c_str());
  // The VPD text ends in "end" and a single LF, not the CRLF that Line adds.
  vpd += "end";
  Bytes v = text(vpd);
  v.push_back('\n');
  add(30, v);
  add(31, TextLog(lib, 13));
  add(32, TextLog(lib, 14));
  add(33, TextLog(lib, 12));
  add(28, EventLog(lib, node, 3, 4096, false));
  add(34, EventLog(lib, node, 10, 2048, false));
  add(39, TextLog(lib, 15));
  return b;
}

// --- shuttle cars -----------------------------------------------------------------------------

Bytes SrcEvents(const Library& lib, uint8_t car, uint8_t type, uint32_t count) {
  // Shuttle events: messages whose data the srcmsg.h structures lay out, and
  // Y/Z moves and charging.
  Rng rng = SeedFor(lib, car, static_cast<uint8_t>(0xC0 + type));
  Bytes b;
  // Records start count minutes before the clock base and step 5..114 s apart, about a minute each
  // on average.
  int64_t t = lib.ClockBase() - count * 60;
  for (uint32_t i = 0; i < count; ++i) {
    t += 5 + rng.Below(110);
    // 22-byte record: byte 0 type, byte 1 subtype, data from byte 2, bytes 16-19 the packed error
    // time, bytes 20-21 random.
    uint8_t r[22] = {};
    uint8_t* d = r + 2;
    const uint16_t target = static_cast<uint16_t>(rng.Below(40000)), speed = static_cast<uint16_t>(100 + rng.Below(900));
    // Type 7 holds only messages; other types mix messages and motion records about half and half.
    if (type == 7 || rng.Below(2)) {
      r[0] = kEvSrcMessage;
      r[1] = rng.Below(2) ? kSubSrcSent : kSubSrcReceived;
      d[0] = static_cast<uint8_t>(1 + rng.Below(4));
      uint8_t* m = d + 1;  // the message's structure follows its id (record byte 3 on)
      // Message ids are 1..4, and id 4 (charge) takes the default branch; the fault byte of a
      // status message is nonzero only in type 7.
      switch (d[0]) {
        case kSrcMsgMoveY:
        case kSrcMsgMoveZ:
          PutBe16(m, target);
          PutBe16(m + 2, speed);
          m[4] = static_cast<uint8_t>(rng.Below(4));
          break;
        case kSrcMsgStatus:
          m[0] = static_cast<uint8_t>(rng.Below(4));
          m[1] = static_cast<uint8_t>(type == 7 ? 1 + rng.Below(9) : 0);
          PutBe32(m + 2, rng.Below(60000));
          PutBe16(m + 6, static_cast<uint16_t>(2300 + rng.Below(200)));
          break;
        default:
          PutBe16(m, static_cast<uint16_t>(2300 + rng.Below(200)));
          PutBe16(m + 2, static_cast<uint16_t>(rng.Below(3000)));
          PutBe32(m + 4, rng.Below(7200));
          break;
      }
    } else {
      r[0] = kEvSrcMotion;
      // Motion subtypes 1..3; charging stores 2,300..2,499 in data 0-1 where moves store the
      // target.
      r[1] = static_cast<uint8_t>(1 + rng.Below(3));
      PutBe16(d, r[1] == kSubSrcCharge ? static_cast<uint16_t>(2300 + rng.Below(200)) : target);
      PutBe16(d + 2, speed);
    }
    PutBe32(r + 16, PackErrorTime(t));
    PutBe16(r + 20, static_cast<uint16_t>(rng.Below(1000)));
    b.insert(b.end(), r, r + 22);
  }
  return b;
}

}  // namespace

// ------------------------------------------------------------------------------------------

uint32_t PackErrorTime(int64_t t) {
  // Example: 2024-03-05 10:20:30 gives yy 24, so tens 2 at bits 30-31, units 4 at 26-29, month 3
  // at 22-25, day 5 at 17-21, hour 10 at 12-16, minute 20 at 6-11, second 30 at 0-5: 0x90CAA51E.
  // The tens digit is kept in two bits.
  const std::tm tm = Utc(t);
  const int yy = tm.tm_year % 100;
  const uint32_t tens = static_cast<uint32_t>(yy / 10) & 3, units = static_cast<uint32_t>(yy % 10);
  return tens << 30 | units << 26 | static_cast<uint32_t>(tm.tm_mon + 1) << 22 |
         static_cast<uint32_t>(tm.tm_mday) << 17 | static_cast<uint32_t>(tm.tm_hour) << 12 |
         static_cast<uint32_t>(tm.tm_min) << 6 | static_cast<uint32_t>(tm.tm_sec);
}

uint32_t PackScsiTime(int64_t t) {
  const std::tm tm = Utc(t);
  // Same layout below bit 26, but the year counts from 2000 in six bits: 2024 puts 24 at bits
  // 26-31.
  const uint32_t year = static_cast<uint32_t>(tm.tm_year + 1900 - 2000) & 0x3F;
  return year << 26 | static_cast<uint32_t>(tm.tm_mon + 1) << 22 | static_cast<uint32_t>(tm.tm_mday) << 17 |
         static_cast<uint32_t>(tm.tm_hour) << 12 | static_cast<uint32_t>(tm.tm_min) << 6 |
         static_cast<uint32_t>(tm.tm_sec);
}

Bytes ScsiLogRing(const Library& lib) {
  // Header: next-record index 1..666 and a wrapped flag of 1, then 667 records of 30 bytes.
  Rng rng = SeedFor(lib, 0, 19);
  Bytes b;
  const uint16_t next = static_cast<uint16_t>(1 + rng.Below(666));
  AppendBe16(b, next);
  AppendBe16(b, 1);  // wrapped
  const auto storage = ElementsOf(lib, Element::kStorage);
  int64_t t = lib.ClockBase() - 667 * 600;
  for (int i = 0; i < 667; ++i) {
    // Records step 300..899 s forward from 667 × 600 s before the clock base.
    t += 300 + rng.Below(600);
    uint8_t r[30] = {};
    PutBe32(r, PackScsiTime(t));
    // About one record in ten gets 0x05 in byte 4.
    r[4] = rng.Below(10) == 0 ? 0x05 : 0x00;
    r[5] = 1;
    // The source is a storage element written twice (bytes 6-9); the destination is always
    // Library::DriveElement(1, 1), also written twice.
    const uint16_t src = Pick(rng, storage, 0x0401), dst = Library::DriveElement(1, 1);
    PutBe16(r + 6, src);
    PutBe16(r + 8, src);
    // Packs a location as frame << 11 | column (4 bits) << 7 | row (7 bits): frame 2, column 3,
    // row 10 gives 0x118A; an unknown address leaves zeros.
    auto loc = [&](uint16_t ea, uint8_t* p) {
      auto it = lib.Elements().find(ea);
      if (it == lib.Elements().end()) return;
      PutBe16(p, static_cast<uint16_t>((it->second.frame << 11) | ((it->second.column & 0x0F) << 7) |
                                       (it->second.row & 0x7F)));
    };
    loc(src, r + 10);
    r[12] = 1;
    PutBe16(r + 14, dst);
    PutBe16(r + 16, dst);
    loc(dst, r + 18);
    char volser[16];
    // The volser is 'A' and five digits 10,000..99,998, placed in 6 bytes.
    std::snprintf(volser, sizeof volser, "A%05u", 10000 + rng.Below(89999));
    PutText(r + 20, 6, volser, ' ');
    PutBe32(r + 26, 10 + rng.Below(120));
    b.insert(b.end(), r, r + 30);
  }
  return b;
}

uint32_t DefaultLogSize(uint8_t type) {
  // Default image sizes in bytes for a request with size 0; unlisted types give 0.
  switch (type) {
    case 1: return 200 * 32;      // error log: 200 entries
    case 43: return 64 * 32;
    case 2: return 65536;          // event log: 4,096 records
    case 3: return 16384;
    case 4: return 32768;
    case 10: return 4096;
    case 24: case 25: case 32: return 16384;
    case 22: case 23: return 5 + 200 * 10;
    default: return 0;
  }
}

Bytes MakeLog(const Library& lib, const LogRequest& rq, bool* ok) {
  *ok = true;
  // kind is the node's high nibble; ES descriptor logs 21 and 35 are served only for kinds 3 and
  // 4, other nodes get ok = false.
  const uint8_t kind = rq.node >> 4;
  // The pseudo-node 0xED serves only the text logs.
  if (rq.node == 0xED) {  // the statistics pseudo-node
    switch (rq.type) {
      case 12: case 13: case 14: case 15: case 16: case 36: return TextLog(lib, rq.type);
      default: *ok = false; return {};
    }
  }
  switch (rq.type) {
    case 1:
    case 43:
      return ErrorLog(lib, rq.node, rq.type, rq.size, rq.cleared);
    case 2: case 3: case 10: case 24: case 25: case 32:
      return EventLog(lib, rq.node, rq.type, rq.size, rq.cleared);
    case 4:
      return ServoLog(lib, rq.node, rq.type, rq.size, rq.cleared, 4);
    case 5:
      return StatisticsLog(lib, rq.node);
    case 21:
    case 35:
      if (kind != 3 && kind != 4) break;
      return EsDescriptors(lib, rq.node, rq.type);
    case 22:
    case 23:
      return LruLog(lib, rq.node, rq.type, rq.size);
    case 12: case 13: case 14: case 15: case 16: case 36:
      return TextLog(lib, rq.type);
    case 241:
      return Bundle(lib, rq.node);
    default:
      break;
  }
  *ok = false;
  return {};
}

Bytes MakeShuttleLog(const Library& lib, const LogRequest& rq) {
  // Shuttle servo logs: 8,000 bytes of 5-word records, 400 records, seeded with 0xC0 + type.
  auto servo = [&](uint8_t t) { return ServoLog(lib, rq.node, static_cast<uint8_t>(0xC0 + t), 20 * 400, false, 5); };
  auto stats = [&] {
    Rng rng = SeedFor(lib, rq.node, 0xC5);
    Bytes b(1000, 0);
    for (int i = 0; i < 8; ++i) PutBe32(&b[4 * i], 100 + rng.Below(100000));
    return b;
  };
  // 40 error entries; 0xC2 only feeds the seed.
  auto errors = [&] { return ErrorLog(lib, rq.node, 0xC2, 40 * 32, false); };
  switch (rq.type) {
    // The requested size becomes a count of 22-byte records, 600 when size is 0.
    case 1: return SrcEvents(lib, rq.node, 1, rq.size ? rq.size / 22 : 600);
    case 2: return errors();
    case 3:
    case 4: return servo(rq.type);
    case 5: return stats();
    case 6: {
      Rng rng = SeedFor(lib, rq.node, 0xC6);
      Bytes b(rq.size ? rq.size : 16384);
      for (auto& x : b) x = static_cast<uint8_t>(rng.Next());
      return b;
    }
    case 7: return SrcEvents(lib, rq.node, 7, 50);
    case 0: {
      // Eight bytes of bundle header, then sections: a type byte, a
      // big-endian record count and the rest of the section header, then records.
      Bytes b{'S', 'R', 'C', 'B', 0, 0, 0, 5};
      auto add = [&](uint8_t type, uint32_t count, size_t header, const Bytes& data) {
        Bytes h(header, 0);
        h[0] = type;
        // The count goes big-endian in bytes 1-4; the rest of the 28- or 12-byte header stays
        // zero.
        PutBe32(&h[1], count);
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), data.begin(), data.end());
      };
      const Bytes ev = SrcEvents(lib, rq.node, 1, 300);
      add(1, static_cast<uint32_t>(ev.size() / 22), 28, ev);
      const Bytes er = errors();
      add(2, static_cast<uint32_t>(er.size() / 32), 12, er);
      const Bytes st = stats();
      add(3, 1, 12, st);
      const Bytes sy = servo(3), sz = servo(4);
      // The servo sections count 4-byte words: 8,000 bytes give 2,000.
      add(4, static_cast<uint32_t>(sy.size() / 4), 12, sy);
      add(5, static_cast<uint32_t>(sz.size() / 4), 12, sz);
      return b;
    }
    default: return {};
  }
}

Bytes MakeDriveDump(const Library& lib, int frame, const DriveConfig& d) {
  // Seeded per frame and drive position.
  Rng rng = SeedFor(lib, static_cast<uint8_t>(0x40 + frame), static_cast<uint8_t>(0x80 + d.position));
  // At least 64 bytes so the header fits: "DRVDUMP" zero-padded to 8 bytes, a 12-byte serial, a
  // 4-byte code, and the total length at byte 24.
  Bytes b(std::max<uint32_t>(d.dump_size, 64), 0);
  PutText(&b[0], 8, "DRVDUMP", 0);
  PutText(&b[8], 12, d.serial, ' ');
  PutText(&b[20], 4, d.code, ' ');
  PutBe32(&b[24], static_cast<uint32_t>(b.size()));
  // Past the header each 512-byte block holds 256 random bytes, then 256 bytes of the offset's low
  // byte: offset 300 gets 300 % 256 = 44.
  for (size_t i = 64; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 512 < 256 ? rng.Next() : i);
  return b;
}

Bytes MakeEsSection(const Library& lib, uint8_t node, int section) {
  // Each section: section number, record count, then element descriptors.
  const uint32_t size = std::max<uint32_t>(lib.config().es_section_size, 28);
  const size_t count = (size - 8) / 20;
  Bytes b;
  AppendBe32(b, static_cast<uint32_t>(section));
  AppendBe32(b, static_cast<uint32_t>(count));
  // Builds section + 1 blocks of descriptors and keeps the last count of them: section 2 with
  // count 100 gets descriptors 200..299, zero-filled past the library's elements.
  Bytes d = DescriptorTable(lib, count * static_cast<size_t>(section + 1));
  b.insert(b.end(), d.begin() + static_cast<long>(count * 20 * section), d.end());
  (void)node;
  return b;
}

std::array<uint8_t, 13> LogsForHec(uint8_t hec, uint8_t /*hecq*/) {
  // The hec 0 entry matches anything; it is last in kHecLogs, so it serves only codes that no
  // earlier entry names. The hecq argument is ignored.
  for (const auto& h : kHecLogs)
    if (h.hec == hec || h.hec == 0) {
      std::array<uint8_t, 13> out{};
      std::copy(std::begin(h.logs), std::end(h.logs), out.begin());
      return out;
    }
  return {};
}

}  // namespace q470sim

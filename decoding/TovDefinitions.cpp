/*
 * Reads the text headers of a code package into lookup tables for log decoding. system.h, or
 * eventlog.h beside it, yields event types and subtypes, messages, nodes, tasks, menus, screens
 * and web codes. Other readers take HEC/HECQ sense codes, audit names from structure.h and member
 * lists of tagged structs. ReadLines loads a file as lines, and each reader then matches lines by
 * text patterns such as " ET_" and "0x" rather than parsing C. ReadSystemDefinitions sets the
 * column widths and calls BuildIndexes last; after that, the Find methods answer from index arrays
 * instead of a linear search.
 */
#include "decoding/TovDefinitions.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

namespace tovdefs {

// lines is cleared and osError zeroed first. osError gets a platform code for an empty path, an
// open failure or a read error, and each of those returns false.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, uint32_t* osError) {
  lines.clear();
  if (osError) *osError = 0;
  if (path.empty()) {
    if (osError) *osError = plat::kErrPathNotFound;
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (osError) *osError = plat::ErrorFromErrno(errno);
    return false;
  }
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  if (failed && osError) *osError = plat::ErrorFromErrno(errno);
  std::fclose(f);
  if (failed) return false;
  size_t pos = 0;
  // A last line without '\n' is kept, but a final '\n' adds no empty line: "a\r\nb\n" gives "a"
  // and "b".
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    // The headers are read as C strings: a NUL ends the line's text.
    const size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return true;
}

static bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the text to at most kDefNameMax characters.
std::string FitName(std::string_view s) {
  return std::string(s.substr(0, std::min(s.size(), tov::kDefNameMax)));
}

// Returns -1 for any character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tovdefs

namespace {

using tovdefs::FitName;
using tovdefs::HexDigit;
using tovdefs::Trim;
using tovdefs::TrimRight;

bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

std::string_view DropFront(std::string_view s, size_t n) { return s.substr(std::min(n, s.size())); }
std::string_view DropBack(std::string_view s, size_t n) {
  return s.substr(0, s.size() - std::min(n, s.size()));
}

// Hexadecimal digits from the start of s, up to the first non-digit.
uint32_t HexPrefix(std::string_view s) {
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) break;
    // A ninth digit shifts the first one out of 32 bits, so "123456789" gives 0x23456789; "1g"
    // gives 1.
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// The value taken from the last n characters of a line whose comment has
// been cut: the code must be the last thing on the line.
uint32_t ShortHex(std::string_view line, size_t n) {
  // ShortHex(" X 0x1F", 2) reads "1F" and gives 0x1F. A line shorter than n is read whole, from
  // its first character.
  return HexPrefix(line.substr(line.size() - std::min(n, line.size())));
}

uint32_t Decimal(std::string_view s) {
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Any text of 4294967296 or more ends as 0.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;  // saturate; cast below wraps like the C reader
  }
  return static_cast<uint32_t>(v);
}

struct SimpleDefine {
  std::string name;
  std::string value;  // the value word as written
  uint32_t number = 0;
  bool hex = false;
};

// Splits at the same blank characters as IsBlank and stops after most words; the rest of the line
// is ignored.
std::vector<std::string_view> Words(std::string_view line, size_t most) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size() && words.size() < most) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' ||
                               line[i] == '\n' || line[i] == '\v' || line[i] == '\f'))
      ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r' ||
                                line[i] == '\n' || line[i] == '\v' || line[i] == '\f'))
      ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// "#define NAME VALUE" with an upper-case name and a numeric value.
bool ParseSimpleDefine(std::string_view line, SimpleDefine& out) {
  // Only the first three words count, so a comment after the value does not stop a match.
  const auto w = Words(line, 3);
  if (w.size() < 3 || w[0] != "#define") return false;
  if (w[1].size() > 255 || w[2].size() > 255) return false;
  static constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  static constexpr std::string_view kValueChars = "0123456789abcdefABCDEFx";
  if (w[1].find_first_not_of(kNameChars) != std::string_view::npos) return false;
  if (w[2].find_first_not_of(kValueChars) != std::string_view::npos) return false;
  out.name = std::string(w[1]);
  out.value = std::string(w[2]);
  // Only a lower-case "0x" marks hex; "0X1F" fails the character check above and is not a define.
  out.hex = w[2].substr(0, 2) == "0x";
  out.number = out.hex ? HexPrefix(w[2].substr(2)) : Decimal(w[2]);
  return true;
}

// Removes every "#define", cuts the line at a "//" or "/*" comment and drops
// trailing blanks: the short values are read from the last characters, so a
// blank left behind the code (with or without a comment) would hide it.
std::string StripDefine(std::string_view in) {
  std::string s(in);
  // Every "#define" is erased, not only the first.
  for (size_t p; (p = s.find("#define")) != std::string::npos;) s.erase(p, 7);
  size_t c = s.find("//");
  if (c != std::string::npos) s.resize(c);
  c = s.find("/*");
  if (c != std::string::npos) s.resize(c);
  return std::string(TrimRight(s));
}

template <class Table>
uint8_t WidthOf(const Table& table) {
  size_t w = 0;
  for (const auto& e : table) w = std::max(w, e.name.size() + 1);
  return static_cast<uint8_t>(std::min<size_t>(w, 255));
}

void AddWeb(const SimpleDefine& d, CTovSystemDefinitions& defs) {
  // rfind with position 0 is a prefix test. These widths take the name length without the extra
  // one that WidthOf adds.
  if (d.name.rfind("WEB_TYPE", 0) == 0) {
    defs.webTypes[d.number] = FitName(d.name);
    defs.webTypeWidth = std::max(defs.webTypeWidth, std::min(d.name.size(), tov::kDefNameMax));
  } else if (d.name.rfind("WEB_LOC", 0) == 0) {
    defs.webLocations[d.number] = FitName(d.name);
    defs.webLocationWidth =
        std::max(defs.webLocationWidth, std::min(d.name.size(), tov::kDefNameMax));
  }
}

struct EventState {
  std::string typeName;
  uint8_t typeCode = 0;
};

// Event type and subtype lines; s has "#define" and the comment removed.
void EventLine(const std::string& s, EventState& st, CTovSystemDefinitions& defs) {
  // The name is the text before "0x" and the code is the last two characters. An " EST_" line adds
  // a subtype under the last " ET_" type seen; subtypes before any type get an empty type name and
  // code 0.
  const size_t ox = s.find("0x");
  if (ox == std::string::npos) return;
  const std::string_view name = Trim(std::string_view(s).substr(0, ox));
  const uint8_t code = static_cast<uint8_t>(ShortHex(s, 2));
  if (Contains(s, " EST_")) {
    CTovSystemDefinitions::_SEventList e;
    e.typeName = st.typeName;
    e.typeCode = st.typeCode;
    e.subtypeName = FitName(DropFront(name, 4));
    e.subtypeCode = code;
    defs.events.push_back(std::move(e));
  } else {
    // For example, " ET_CAN 0x04" makes "CAN" with code 4 the current type for the subtypes that
    // follow.
    st.typeName = FitName(DropFront(name, 3));
    st.typeCode = code;
  }
}

// Both widths are the longest name plus one, capped at 255.
void SetEventWidths(CTovSystemDefinitions& defs) {
  size_t t = 0, u = 0;
  for (const auto& e : defs.events) {
    t = std::max(t, e.typeName.size() + 1);
    u = std::max(u, e.subtypeName.size() + 1);
  }
  defs.eventTypeWidth = static_cast<uint8_t>(std::min<size_t>(t, 255));
  defs.eventSubtypeWidth = static_cast<uint8_t>(std::min<size_t>(u, 255));
}

struct NodeRange {
  int start = 0;
};

// Reads the two hex digits after the first "0x"; NodeLine calls it only after finding "0x" on the
// line.
uint8_t RangeBound(const std::string& s) {
  const size_t ox = s.find("0x");
  return static_cast<uint8_t>(HexPrefix(std::string_view(s).substr(ox + 2, 2)));
}

void NodeLine(const std::string& raw, NodeRange& range, CTovSystemDefinitions& defs) {
  static constexpr const char* kPrefixes[] = {"XYC_", "ACC_", "MCC_", "OPC_"};
  const char* prefix = nullptr;
  for (const char* p : kPrefixes)
    if (Contains(raw, p)) {
      prefix = p;
      break;
    }
  const size_t ox = raw.find("0x");
  if (ox == std::string::npos) return;
  // A plain node drops its first five characters. RESERVED and NONE are skipped, and ALL becomes "
  // ALL" with a leading blank. The address comes from the last two characters.
  if (!prefix) {
    std::string name = FitName(DropFront(Trim(std::string_view(raw).substr(0, ox)), 5));
    if (name == "RESERVED" || name == "NONE") return;
    if (name == "ALL") name = " ALL";
    defs.nodes.push_back({std::move(name), static_cast<uint8_t>(ShortHex(raw, 2))});
    return;
  }
  const std::string s(Trim(raw));
  // A _START line only stores the lower bound. range.start persists across lines, so an _END with
  // no _START of its own uses the previous start, or 0.
  if (Contains(s, "_START")) {
    range.start = RangeBound(s);
    return;
  }
  if (!Contains(s, "_END")) return;
  const int end = RangeBound(s);
  const bool opc = std::strcmp(prefix, "OPC_") == 0;
  // For example, ACC_ with start 0x30 and end 0x33 gives count 4: ACC_1..ACC_4 at 0x30..0x33. An
  // end below the start adds nothing.
  const int count = end - range.start + 1;
  if (count <= 0) return;
  // The operator panel range goes on into the shuttle managers, one more
  // than the range says; the sixteenth shuttle manager sits at 0x60.
  const int last = count - 1 + (opc ? 1 : 0);
  for (int c = 0; c <= last; ++c) {
    // With OPC_, only the first node keeps that prefix; the rest are named SMC_ plus c + 1, so
    // they are numbered from SMC_2.
    const char* p = (opc && c > 0) ? "SMC_" : prefix;
    uint8_t address = static_cast<uint8_t>(range.start + c);
    if (opc && c == 15) address = 0x60;
    defs.nodes.push_back({std::string(p) + std::to_string(c + 1), address});
  }
}

// The last "system.h" in the path is found, so siblings such as eventlog.h are taken from the same
// folder.
bool ContainsSystemH(const std::string& path, size_t& at) {
  at = path.rfind("system.h");
  return at != std::string::npos;
}

}  // namespace

void CTovSystemDefinitions::Clear() {
  *this = CTovSystemDefinitions();
  // Because earlier entries win in BuildIndexes, " LOCAL" always answers address 0.
  nodes.push_back({" LOCAL", 0});
}

void CTovSystemDefinitions::BuildIndexes() {
  // The event key is type << 8 | subtype, so type 4 with subtype 0x67 uses slot 0x0467; -1 marks
  // an empty slot.
  eventIndex_.assign(65536, -1);
  messageIndex_.assign(65536, -1);
  for (auto* a : {typeIndex_, subtypeIndex_, nodeIndex_, taskIndex_, menuIndex_, screenIndex_})
    std::fill(a, a + 256, -1);
  // Earlier entries win, as a search in file order would find them.
  for (size_t i = events.size(); i-- > 0;) {
    const auto& e = events[i];
    eventIndex_[(e.typeCode << 8) | e.subtypeCode] = static_cast<int32_t>(i);
    typeIndex_[e.typeCode] = static_cast<int32_t>(i);
    subtypeIndex_[e.subtypeCode] = static_cast<int32_t>(i);
  }
  for (size_t i = messages.size(); i-- > 0;) messageIndex_[messages[i].code] = static_cast<int32_t>(i);
  for (size_t i = nodes.size(); i-- > 0;) nodeIndex_[nodes[i].address] = static_cast<int32_t>(i);
  for (size_t i = tasks.size(); i-- > 0;) taskIndex_[tasks[i].id] = static_cast<int32_t>(i);
  for (size_t i = menus.size(); i-- > 0;) menuIndex_[menus[i].number] = static_cast<int32_t>(i);
  for (size_t i = screens.size(); i-- > 0;) screenIndex_[screens[i].number] = static_cast<int32_t>(i);
  // Until this flag is set, each Find scans its table in order. That scan gives the same first
  // match the index gives.
  indexed_ = true;
}

const CTovSystemDefinitions::_SEventList* CTovSystemDefinitions::FindEvent(uint8_t type,
                                                                          uint8_t subtype) const {
  if (!indexed_) {
    for (const auto& e : events)
      if (e.typeCode == type && e.subtypeCode == subtype) return &e;
    return nullptr;
  }
  const int32_t i = eventIndex_[(type << 8) | subtype];
  return i < 0 ? nullptr : &events[i];
}

const CTovSystemDefinitions::_SEventList* CTovSystemDefinitions::FindEventType(uint8_t type) const {
  if (!indexed_) {
    for (const auto& e : events)
      if (e.typeCode == type) return &e;
    return nullptr;
  }
  // The entry returned is the first event of that type, so the caller reads typeName from a
  // subtype entry.
  return typeIndex_[type] < 0 ? nullptr : &events[typeIndex_[type]];
}

const CTovSystemDefinitions::_SEventList* CTovSystemDefinitions::FindEventSubtype(
    uint8_t subtype) const {
  if (!indexed_) {
    for (const auto& e : events)
      if (e.subtypeCode == subtype) return &e;
    return nullptr;
  }
  return subtypeIndex_[subtype] < 0 ? nullptr : &events[subtypeIndex_[subtype]];
}

const std::string* CTovSystemDefinitions::FindMessage(uint16_t code) const {
  if (!indexed_) {
    for (const auto& e : messages)
      if (e.code == code) return &e.name;
    return nullptr;
  }
  return messageIndex_[code] < 0 ? nullptr : &messages[messageIndex_[code]].name;
}

// Generates the byte-keyed finders, which all follow the same scan-or-index pattern as
// FindMessage.
#define TOV_FIND_BYTE(Func, table, index, field)                        \
  const std::string* CTovSystemDefinitions::Func(uint8_t v) const {     \
    if (!indexed_) {                                                    \
      for (const auto& e : table)                                       \
        if (e.field == v) return &e.name;                               \
      return nullptr;                                                   \
    }                                                                   \
    return index[v] < 0 ? nullptr : &table[index[v]].name;              \
  }
TOV_FIND_BYTE(FindNode, nodes, nodeIndex_, address)
TOV_FIND_BYTE(FindTask, tasks, taskIndex_, id)
TOV_FIND_BYTE(FindMenu, menus, menuIndex_, number)
TOV_FIND_BYTE(FindScreen, screens, screenIndex_, number)
#undef TOV_FIND_BYTE

const CTovHecHecqDefinitions::_SSenseList* CTovHecHecqDefinitions::Find(uint16_t code) const {
  // A linear search: the first entry with the code wins.
  for (const auto& e : entries)
    if (e.code == code) return &e;
  return nullptr;
}

TovResult ReadSystemDefinitions(const std::string& systemPath, CTovSystemDefinitions& defs) {
  // Clear also seeds the " LOCAL" node before any line is read.
  defs.Clear();
  std::vector<std::string> lines;
  if (!tovdefs::ReadLines(systemPath, lines)) return tov::kDebReadFileFailed;

  EventState ev;
  NodeRange range;
  for (const std::string& line : lines) {
    SimpleDefine d;
    // Web defines are checked on every line, apart from the pattern dispatch below.
    if (ParseSimpleDefine(line, d)) AddWeb(d, defs);
    if (Contains(line, "#define")) {
      const std::string s = StripDefine(line);
      // Event lines are taken first, so they are never read as another kind.
      if (Contains(s, " ET_") || Contains(s, " EST_")) {
        EventLine(s, ev, defs);
        continue;
      }
      const size_t ox = s.find("0x");
      const std::string_view name =
          ox == std::string::npos ? std::string_view() : Trim(std::string_view(s).substr(0, ox));
      // Screens and menus drop the leading "KDM_" and the trailing "_S" or "_M": "KDM_MAIN_S 0x05"
      // gives "MAIN" at 5.
      if (Contains(s, " KDM_") && Contains(s, "_S ")) {
        if (ox != std::string::npos)
          defs.screens.push_back(
              {FitName(DropBack(DropFront(name, 4), 2)), static_cast<uint8_t>(ShortHex(s, 2))});
      } else if (Contains(s, " KDM_") && Contains(s, "_M ")) {
        if (ox != std::string::npos)
          defs.menus.push_back(
              {FitName(DropBack(DropFront(name, 4), 2)), static_cast<uint8_t>(ShortHex(s, 2))});
      } else if (Contains(s, " MT_")) {
        // Message codes take the last four characters, so they span 16 bits.
        if (ox != std::string::npos)
          defs.messages.push_back({FitName(DropFront(name, 3)), static_cast<uint16_t>(ShortHex(s, 4))});
      } else if (Contains(s, " NODE_")) {
        NodeLine(s, range, defs);
      } else if (Contains(s, " TID_") && !Contains(s, "_START") && !Contains(s, "_END")) {
        if (ox != std::string::npos)
          defs.tasks.push_back({FitName(DropFront(name, 4)), static_cast<uint8_t>(ShortHex(s, 2))});
      }
    } else if (Contains(line, "//^ET_") && Contains(line, "=")) {
      const std::string_view l(line);
      const size_t eq = l.find('=');
      // For "//^ET_CAN = \"can.txt\"", the key becomes "ET_CAN" (only "//^" is dropped) and the
      // text becomes can.txt once its first and last characters are removed.
      std::string_view key = Trim(l.substr(0, eq));
      while (!key.empty() && key.back() == '=') key.remove_suffix(1);
      key = DropFront(key, 3);
      std::string_view text = Trim(l.substr(eq + 1));
      text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
      // Each entry stores the file name first and the key second.
      defs.eventFiles.push_back({FitName(text), FitName(key)});
    }
  }
  defs.messageWidth = WidthOf(defs.messages);
  defs.nodeWidth = WidthOf(defs.nodes);
  defs.taskWidth = WidthOf(defs.tasks);
  defs.menuWidth = WidthOf(defs.menus);
  defs.screenWidth = WidthOf(defs.screens);
  SetEventWidths(defs);
  // When system.h held events, the fallback is not needed.
  if (!defs.events.empty()) {
    defs.BuildIndexes();
    return 0;
  }

  // Older code packages keep the event codes in "eventlog.h" beside "system.h".
  size_t at;
  if (!ContainsSystemH(systemPath, at)) return tov::kDebEventTableFailed;
  const std::string eventPath = systemPath.substr(0, at) + "eventlog.h";
  // The web tables are rebuilt from eventlog.h, so the entries from system.h are dropped first.
  defs.webTypes.clear();
  defs.webLocations.clear();
  defs.webTypeWidth = defs.webLocationWidth = 0;
  defs.events.clear();
  // Even when eventlog.h cannot be read, the indexes are built so the other tables can still be
  // looked up; the read failure is still returned.
  if (!tovdefs::ReadLines(eventPath, lines)) {
    SetEventWidths(defs);
    defs.BuildIndexes();
    return tov::kDebReadFileFailed;
  }
  // The current type is reset so that no type from system.h carries over.
  ev = EventState();
  for (const std::string& line : lines) {
    SimpleDefine d;
    if (ParseSimpleDefine(line, d)) AddWeb(d, defs);
    if (!Contains(line, "#define")) continue;
    const std::string s = StripDefine(line);
    if (Contains(s, " ET_") || Contains(s, " EST_")) EventLine(s, ev, defs);
  }
  SetEventWidths(defs);
  defs.BuildIndexes();
  return 0;
}

TovResult ReadHecHecqDefinitions(const std::string& path, CTovHecHecqDefinitions& defs) {
  std::vector<std::string> lines;
  if (!tovdefs::ReadLines(path, lines)) return tov::kDebReadFileFailed;
  // Entries are appended without clearing, and the width continues from the one already held.
  size_t width = defs.width;
  for (const std::string& line : lines) {
    if (!Contains(line, "HEC_HECQ_")) continue;
    std::string s = line;
    for (size_t p; (p = s.find("#define")) != std::string::npos;) s.erase(p, 7);
    const std::string_view t = Trim(s);
    const size_t ox = t.find("0x");
    const size_t cm = t.find("// ");
    // A line counts only when it has both "0x" and "// ".
    if (ox == std::string_view::npos || cm == std::string_view::npos) continue;
    CTovHecHecqDefinitions::_SSenseList e;
    e.name = FitName(TrimRight(t.substr(0, ox)));
    // The four characters after "0x" give the code: "HEC_HECQ_A 0x0123 // text" gives 0x0123 with
    // description "text".
    e.code = static_cast<uint16_t>(HexPrefix(t.substr(ox + 2, 4)));
    e.description = FitName(TrimRight(t.substr(cm + 3)));
    width = std::max(width, e.name.size() + 1);
    defs.entries.push_back(std::move(e));
  }
  defs.width = static_cast<uint8_t>(std::min<size_t>(width, 255));
  return 0;
}

TovResult ReadAuditDefinitions(const std::string& systemPath, CTovAuditDefinitions& defs,
                               uint32_t* osError) {
  size_t at;
  if (!ContainsSystemH(systemPath, at)) return tov::kDebEventTableFailed;
  std::vector<std::string> lines;
  // structure.h is read from the folder of system.h, and osError is passed through to the caller.
  if (!tovdefs::ReadLines(systemPath.substr(0, at) + "structure.h", lines, osError))
    return tov::kDebReadFileFailed;
  for (const std::string& line : lines) {
    SimpleDefine d;
    if (!ParseSimpleDefine(line, d) || d.hex) continue;
    // Only decimal defines are used, and values above 100 are stored as 0.
    const uint32_t v = d.number > 100 ? 0 : d.number;
    // The tests use Contains, not a prefix; DropFront(6) removes the first six characters,
    // "AUDIT_" when the name starts with it.
    if (Contains(d.name, "AUDIT_INTERFACE_"))
      defs.interfaces.push_back({FitName(DropFront(d.name, 6)), static_cast<uint8_t>(v)});
    else if (Contains(d.name, "AUDIT_COMPONENT_"))
      defs.components.push_back({FitName(DropFront(d.name, 6)), static_cast<uint16_t>(v)});
  }
  return 0;
}

TovResult ReadStructureDefinitions(const std::string& systemPath, const std::string& fileName,
                                   CTovStructureDefinitions& defs) {
  // The name comes from a header line: keep it inside the definitions folder.
  if (fileName.empty() || fileName.find_first_of("/\\") != std::string::npos ||
      fileName == "." || fileName == "..")
    return tov::kDebEventTableFailed;
  // The structure file is looked up beside system.h, or in the working folder when the path has no
  // slash.
  const size_t slash = systemPath.rfind('/');
  const std::string path =
      slash == std::string::npos ? fileName : systemPath.substr(0, slash + 1) + fileName;
  std::vector<std::string> lines;
  if (!tovdefs::ReadLines(path, lines)) return tov::kDebReadFileFailed;

  bool inside = false;
  CTovStructureDefinitions::CStructureMembersList current;
  for (const std::string& line : lines) {
    SimpleDefine d;
    // Decimal defines are collected anywhere in the file, inside structs or not, with values above
    // 100 stored as 0.
    if (ParseSimpleDefine(line, d) && !d.hex && !d.name.empty()) {
      defs.defines.push_back(
          {FitName(d.name), static_cast<uint8_t>(d.number > 100 ? 0 : d.number)});
    }
    const size_t tagAt = line.find("STRUCT_TAG_ID:");
    // A "typedef struct" line with a tag starts a new struct. The tag is the first word after the
    // 14 characters of "STRUCT_TAG_ID:".
    if (Contains(line, "typedef struct") && tagAt != std::string::npos) {
      const auto w = Words(std::string_view(line).substr(tagAt + 14), 1);
      current.tag = w.empty() ? std::string() : FitName(w[0]);
      current.members.clear();
      inside = true;
      continue;
    }
    if (!inside) continue;
    // The "{" test runs first, so a line holding both braces is skipped and does not close the
    // struct.
    if (Contains(line, "{")) continue;
    if (Contains(line, "}")) {
      defs.structures.push_back(std::move(current));
      current = CTovStructureDefinitions::CStructureMembersList();
      inside = false;
      continue;
    }
    // The first word is the type and the second the name without trailing semicolons: "uint8_t
    // count; // n" gives "uint8_t" and "count". A blank line adds an empty member.
    const auto w = Words(line, 2);
    CTovStructureDefinitions::_SStructuresMembers m;
    if (!w.empty()) m.type = FitName(w[0]);
    if (w.size() > 1) {
      std::string_view n = w[1];
      while (!n.empty() && n.back() == ';') n.remove_suffix(1);
      m.name = FitName(n);
    }
    current.members.push_back(std::move(m));
  }
  return 0;
}

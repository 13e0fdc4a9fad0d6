/*
 * Parses the event table text file into a CTovEventTable and answers the two lookups the event
 * renderer makes on it. ReadEventTable works in two phases: until the first "EVNT=" line it
 * collects string tables ("STBL=" to "ETBL"), pairing each "STR=" line with the "VAL=" on the line
 * after it. From that line on it builds templates, each holding a type, a subtype, an optional
 * one-byte condition and indices into strings for up to five text slots. Select picks the first
 * template in file order that matches a record, and FindTable finds a string table by its "%"
 * name.
 */
#include "decoding/TovEventTable.h"

#include <cstring>
#include <string_view>

#include "decoding/TovDefinitions.h"

namespace {

using tovdefs::HexDigit;
using tovdefs::Trim;
using tovdefs::TrimRight;

// Reads the leading hexadecimal digits after trimming and stops at the first other character, so
// "1Fz" gives 0x1F and a non-hex start gives 0; digits beyond 32 bits shift out the high ones.
uint32_t Hex(std::string_view s) {
  s = Trim(s);
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// Decimal, or hexadecimal with "0x".
uint32_t Number(std::string_view s) {
  s = Trim(s);
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return Hex(s.substr(2));
  // Reads decimal digits up to the first non-digit, so "12ab" gives 12.
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Strips at most one quote at each end, each end on its own, so an unbalanced "abc keeps its text.
std::string_view Unquote(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

const CTovEventTable::_STemplateList* CTovEventTable::Select(uint8_t type, uint8_t subtype,
                                                             const uint8_t* data,
                                                             size_t dataLength) const {
  for (const auto& t : templates) {
    // A template subtype of 255 matches any subtype.
    if (t.type != type || (t.subtype != subtype && t.subtype != 255)) continue;
    // The condition is tested only for offsets up to 19; a template with a larger offset matches
    // as if it had none.
    if (t.condOp != kNone && t.condOffset <= 19) {
      const size_t off = t.condOffset;
      // Bytes at or past dataLength read as 0.
      const uint8_t b = off < dataLength ? data[off] : 0;
      bool holds = false;
      switch (t.condOp) {
        case kEq: holds = b == t.condValue; break;
        case kNe: holds = b != t.condValue; break;
        case kGt: holds = b > t.condValue; break;
        case kGe: holds = b >= t.condValue; break;
        case kLt: holds = b < t.condValue; break;
        case kLe: holds = b <= t.condValue; break;
        case kEqx: {
          // The word is stored big-endian and compared byte-swapped.
          const uint8_t b2 = off + 1 < dataLength ? data[off + 1] : 0;
          // data[off + 1] becomes the high byte: bytes 12 00 compare as 0x0012.
          holds = static_cast<uint16_t>((b2 << 8) | b) == t.condValue;
          break;
        }
        default: holds = false;
      }
      if (!holds) continue;
    }
    return &t;
  }
  return nullptr;
}

const CTovEventTable::_SDefTableList* CTovEventTable::FindTable(const char* name,
                                                                size_t length) const {
  const std::string_view n(name, length);
  // Whole-name comparison; the first table with that name wins.
  for (const auto& t : tables)
    if (t.name == n) return &t;
  return nullptr;
}

TovResult ReadEventTable(const std::string& path, CTovEventTable& table, uint32_t* osError) {
  std::vector<std::string> lines;
  if (!tovdefs::ReadLines(path, lines, osError)) return tov::kDebReadFileFailed;

  // Once set by the first "EVNT=", events stays set, so later string-table keys are never read.
  bool events = false;
  bool tableOpen = false;
  CTovEventTable::_SDefTableList open;
  bool haveDef = false;
  CTovEventTable::_STemplateList def;
  // Flushes the template being built; runs at each new "EVNT=" and after the last line.
  auto storeDef = [&] {
    if (haveDef) table.templates.push_back(def);
    haveDef = false;
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line(lines[i]);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);

    if (!events && !StartsWith(line, "EVNT=")) {
      if (StartsWith(line, "STBL=")) {
        const std::string_view name = TrimRight(line.substr(5));
        // A name without "%" is skipped and leaves any table already open as it was.
        if (name.empty() || name.front() != '%') continue;
        tableOpen = true;
        open = CTovEventTable::_SDefTableList();
        open.name = tovdefs::FitName(name);
        // Tables share one stringDefs vector; first and count mark this table's range in it.
        open.first = table.stringDefs.size();
      } else if (tableOpen && StartsWith(line, "ETBL")) {
        // A table with no strings is dropped.
        if (open.count > 0) table.tables.push_back(open);
        tableOpen = false;
      } else if (tableOpen && line.find("STR=") != std::string_view::npos) {
        // The value is on the very next line; without it the text is dropped.
        if (i + 1 >= lines.size()) continue;
        const std::string_view next(lines[i + 1]);
        const size_t v = next.find("VAL=");
        if (v == std::string_view::npos) continue;
        const std::string_view text = Unquote(TrimRight(line.substr(line.find('=') + 1)));
        // The VAL= number is hexadecimal, kept to its low 8 bits.
        table.stringDefs.push_back({tovdefs::FitName(text), static_cast<uint8_t>(Hex(next.substr(v + 4)))});
        ++open.count;
        // Skips the VAL= line just consumed.
        ++i;
      }
      continue;
    }

    if (StartsWith(line, "EVNT=")) {
      // A table still open when the events begin is kept if it holds strings.
      if (!events && tableOpen && open.count > 0) table.tables.push_back(open);
      events = true;
      tableOpen = false;
      storeDef();
      def = CTovEventTable::_STemplateList();
      def.type = static_cast<uint8_t>(Hex(line.substr(5)));
      haveDef = true;
    } else if (!haveDef) {
      continue;
    } else if (StartsWith(line, "EVSB=")) {
      def.subtype = static_cast<uint8_t>(Hex(line.substr(5)));
    } else if (StartsWith(line, "EVAL=")) {
      const std::string_view rest = line.substr(5);
      // "EVAL=offset,op,value"; a line without two commas is ignored.
      const size_t c1 = rest.find(',');
      if (c1 == std::string_view::npos) continue;
      const size_t c2 = rest.find(',', c1 + 1);
      if (c2 == std::string_view::npos) continue;
      const std::string_view offset = rest.substr(0, c1);
      const std::string_view op = Trim(rest.substr(c1 + 1, c2 - c1 - 1));
      const std::string_view value = Trim(rest.substr(c2 + 1));
      static constexpr std::pair<std::string_view, uint8_t> kOps[] = {
          {"eq", CTovEventTable::kEq}, {"ne", CTovEventTable::kNe}, {"gt", CTovEventTable::kGt},
          {"ge", CTovEventTable::kGe}, {"lt", CTovEventTable::kLt}, {"le", CTovEventTable::kLe},
          {"eqx", CTovEventTable::kEqx}};
      uint8_t code = 0;
      for (const auto& [name, c] : kOps)
        if (op == name) code = c;
      // An unknown operator leaves the line ignored and any earlier condition in place.
      if (code == 0) continue;
      // An empty value removes the condition.
      if (value.empty()) {
        def.condOp = CTovEventTable::kNone;
        def.condOffset = 0;
        def.condValue = 0;
        continue;
      }
      // The offset is hexadecimal and the value decimal or "0x" hex, both cut to 8 bits.
      def.condOffset = static_cast<uint8_t>(Hex(offset));
      def.condOp = code;
      def.condValue = static_cast<uint8_t>(Number(value));
    } else {
      // Slot s is STR3..STR6 for 0..3 and INFO for 4; every key is five characters, hence
      // substr(5).
      static constexpr std::string_view kSlots[] = {"STR3=", "STR4=", "STR5=", "STR6=", "INFO="};
      for (int s = 0; s < 5; ++s) {
        if (!StartsWith(line, kSlots[s])) continue;
        const std::string_view rest = TrimRight(line.substr(5));
        CTovEventTable::_SStringList str;
        const size_t comma = rest.find(',');
        // Only the text before the first comma is unquoted; without a comma the text keeps any
        // quotes.
        if (comma != std::string_view::npos) {
          str.text = std::string(Unquote(rest.substr(0, comma)));
          str.params = std::string(rest.substr(comma + 1));
        } else {
          str.text = std::string(rest);
        }
        // A repeated key replaces the slot's index, and the earlier string stays unused in
        // strings.
        def.slots[s] = static_cast<int>(table.strings.size());
        table.strings.push_back(std::move(str));
        break;
      }
    }
  }
  storeDef();
  return 0;
}

// The error log and the local and SRC event logs: the formatters that need
// the firmware's definition headers.
#include <cstring>
#include <map>

#include "decoding/TovFormatLog.h"
#include "decoding/TovFormatText.h"
#include "framework/TovBytes.h"

using tovtext::Appendf;
using tovtext::Hex2;
using tovtext::PadRight;

// Passes this source line and file to TraceError with the result and message.
#define TOV_FORMAT_ERROR(code, text) TraceError(__LINE__, __FILE__, (code), (text))

namespace {

// A progress callback that returns 1 asks to stop; with no callback the run never cancels.
bool Cancelled(const TovFormatProgress& progress, size_t total, size_t position) {
  return progress && progress(static_cast<uint32_t>(total), static_cast<uint32_t>(position)) == 1;
}

// Value 3 is "GOOD" only with threeIsGood (the built-in MESSAGE rendering); %RSLT shows it as
// empty.
const char* ResultText(uint8_t v, bool threeIsGood) {
  switch (v) {
    case 0: return "GOOD";
    case 1: return "RECOVERED";
    case 2: return "NOT READY";
    case 3: return threeIsGood ? "GOOD" : "";
    case 4: return "HARDWARE_ERROR";
    case 5: return "ILLEGAL REQUEST";
    default: return "";
  }
}

// Decimal with a comma between each group of three digits.
std::string Grouped(int64_t v) {
  const bool neg = v < 0;
  // Negating as -(v + 1) + 1 in unsigned keeps the most negative value from overflowing.
  uint64_t u = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  std::string digits = std::to_string(u);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes before each digit whose remaining count is a multiple of three: "1234567" gets
    // commas before indices 1 and 4, giving "1,234,567".
    if (i && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return neg ? "-" + out : out;
}

// Record bytes are copied into a zeroed buffer so that template offsets up
// to 19 and word reads never reach past the record (or the image).
constexpr size_t kPadded = 32;

// Renders event descriptions from the event table and the definition tables.
class EventRenderer {
 public:
  EventRenderer(const CTovSystemDefinitions& defs, const CTovEventTable& table, bool src)
      : defs_(defs), table_(table), src_(src), w1_(defs.messageWidth), w2_(defs.taskWidth) {}

  // Appends the description of rec (kPadded bytes, record first) to out.
  void Describe(const uint8_t* rec, const CTovSystemDefinitions::_SEventList* ev, std::string& out) const {
    // The template is matched on record bytes 0 and 1, and its condition bytes start at record
    // byte 2 (30 readable bytes).
    const auto* t = table_.Select(rec[0], rec[1], rec + 2, kPadded - 2);
    size_t start = out.size();
    if (t) {
      // Slots 0 to 2 are padded to the columns w1_ and w1_ + w2_, counted from start, which Slot
      // moves forward after each "\n"; the INFO slot is not printed here.
      Slot(t->slots[0], rec, out, start);
      tovtext::PadTo(out, start, w1_);
      Slot(t->slots[1], rec, out, start);
      tovtext::PadTo(out, start, static_cast<size_t>(w1_) + w2_);
      Slot(t->slots[2], rec, out, start);
      out += "  ";
      Slot(t->slots[3], rec, out, start);
      return;
    }
    // Without a template and without an event definition nothing is appended.
    if (ev) BuiltIn(rec, ev->typeName, ev->subtypeName, out);
  }

 private:
  void Name(std::string& out, const std::string* name, size_t width) const {
    // A missing name still fills its width with blanks.
    PadRight(out, name ? std::string_view(*name) : std::string_view(), width);
  }

  // Fixed renderings chosen by the event's type and subtype names; b is the zero-padded record.
  void BuiltIn(const uint8_t* b, const std::string& type, const std::string& sub,
               std::string& out) const {
    const size_t start = out.size();
    if (type == "XY") {
      for (int i = 2; i <= 5; ++i) Hex2(out, b[i]);
      out += ' ';
    } else if (type == "PICKER") {
      for (int i = 2; i <= 5; ++i) Hex2(out, b[i]);
      // Pads the four picker bytes out to the message column only when they are shorter than it.
      if (out.size() - start < w1_) out.append(w1_ - (out.size() - start), ' ');
      Appendf(out, "%02X %02X%02X %02X%02X", b[6], b[7], b[8], b[9], b[10]);
    } else if (type == "ERROR") {
      out.append(w1_, ' ');
      Name(out, defs_.FindTask(b[5]), w2_);
    } else if (type == "USER" || type == "POWER" || type == "CALIBRATION") {
      out.append(w1_, ' ');
      const std::string* task = defs_.FindTask(b[2]);
      Name(out, task, w2_);
      // Parameter bytes 3 to 11 are shown only when the task byte names a task.
      if (task)
        for (int i = 3; i <= 11; ++i) {
          Hex2(out, b[i]);
          if (i < 11) out += ' ';
        }
    } else if (type == "SYSTEM" && sub == "CARD_INFO") {
      std::string fw = "Firmware Version ";
      for (int i = 3; i <= 6; ++i) tovtext::Char(fw, b[i]);
      PadRight(out, fw, w1_);
      out.append(w2_, ' ');
      Name(out, defs_.FindNode(b[2]), defs_.nodeWidth);
    } else if (type == "SYSTEM" && sub == "CARD_INFO2") {
      // Shows bytes 4 and 5, the big-endian word at bytes 2 to 3 and bytes 7 to 9, all in
      // hexadecimal.
      Appendf(out, "%02X/%02X/%04X %02X:%02X:%02X", b[4], b[5], Be16(b + 2), b[7], b[8], b[9]);
    } else if (type == "KDM" && sub == "DISPLAY_MENU") {
      if (const auto* n = defs_.FindMenu(b[2])) out += *n;
    } else if (type == "KDM" && sub == "KDM_DISPLAY_SCREEN") {
      // Screen 0 prints nothing.
      if (b[2] != 0)
        if (const auto* n = defs_.FindScreen(b[2])) out += *n;
    } else if (type == "DRV_422") {
      out.append(static_cast<size_t>(w1_) + w2_, ' ');
      Appendf(out, "DRIVE-%d", b[2]);
    } else if (type == (src_ ? "SRC_MESSAGE" : "MESSAGE")) {
      // The message number has 11 bits, the low three of byte 6 over byte 7: b[6] = 0x0A and b[7]
      // = 0x05 give 0x205.
      Name(out, defs_.FindMessage(static_cast<uint16_t>(((b[6] & 7) << 8) | b[7])), w1_);
      Name(out, defs_.FindTask(b[2]), w2_);
      Name(out, defs_.FindNode(b[3]), defs_.nodeWidth);
      Name(out, defs_.FindTask(b[4]), w2_);
      // The result text is added only for message 2 with all of byte 6 zero.
      if (b[6] == 0 && b[7] == 2) out += ResultText(b[8], true);
    } else if (type == "RP_RECEIVE" && sub == "RP_CLIENT_CHECK") {
      Web(out, defs_.webTypes, b[3], defs_.webTypeWidth);
      Web(out, defs_.webLocations, b[4], defs_.webLocationWidth);
      // Byte 4 appears again here in hexadecimal after its location name.
      for (int i = 4; i <= 11; ++i) Appendf(out, " %02X", b[i]);
    }
  }

  static void Web(std::string& out, const std::map<uint32_t, std::string>& map, uint32_t v,
                  size_t width) {
    const auto it = map.find(v);
    // An unknown value leaves a blank field; a space always follows it.
    PadRight(out, it == map.end() ? std::string_view() : std::string_view(it->second), width);
    out += ' ';
  }

  // One template slot; "\n" in its text ends the output line, and padding
  // then counts from the start of the new line (start).
  void Slot(int index, const uint8_t* rec, std::string& out, size_t& start) const {
    // A negative or out-of-range slot index prints nothing.
    if (index < 0 || static_cast<size_t>(index) >= table_.strings.size()) return;
    const auto& str = table_.strings[index];
    const std::string_view text(str.text);
    const std::string_view params(str.params);
    const uint8_t* data = rec + 2;
    size_t paramAt = 0;
    int tags = 0;
    std::string value;
    for (size_t i = 0; i < text.size();) {
      const char c = text[i];
      // Only "\n" is an escape; any other backslash is copied as text.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
        out += '\n';
        start = out.size();
        i += 2;
        continue;
      }
      if (c != '%') {
        size_t end = i + 1;
        while (end < text.size() && text[end] != '%' && text[end] != '\\') ++end;
        out.append(text.substr(i, end - i));
        i = end;
        continue;
      }
      // At most 10 tags are printed per slot; text after the tenth is dropped.
      if (tags == 10) return;
      // A tag is "%" and the next four characters, or fewer at the end of the text.
      const std::string_view tag = text.substr(i, 5);
      i += tag.size();
      size_t width = 0;
      char pad = ' ';
      // "[width]" is hexadecimal, and a leading 0 pads with zeros: "[010]" means width 16 with
      // '0'.
      if (i < text.size() && text[i] == '[') {
        size_t j = i + 1;
        if (j < text.size() && text[j] == '0') {
          pad = '0';
          ++j;
        }
        const size_t close = text.find(']', j);
        const std::string_view num = text.substr(j, close == std::string_view::npos ? std::string_view::npos : close - j);
        width = 0;
        for (char d : num) {
          const int h = (d >= '0' && d <= '9') ? d - '0'
                        : (d >= 'a' && d <= 'f') ? d - 'a' + 10
                        : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
          if (h < 0) break;
          width = width * 16 + static_cast<size_t>(h);
          if (width > 0xFFFF) break;
        }
        // Widths of 21 or more are ignored, so no padding is added.
        if (width >= 21) width = 0;
        // A "[" without "]" uses up the rest of the text.
        i = close == std::string_view::npos ? text.size() : close + 1;
      }
      // The next parameter: "offset" or "offset.bit", hexadecimal.
      std::string_view entry;
      // Once paramAt passes the end, entry stays empty and the tag reads offset 0.
      if (paramAt <= params.size()) {
        const size_t comma = params.find(',', paramAt);
        entry = params.substr(paramAt, comma == std::string_view::npos ? std::string_view::npos : comma - paramAt);
        paramAt = comma == std::string_view::npos ? params.size() + 1 : comma + 1;
      }
      // A bit of 8 means the whole byte is used.
      unsigned offset = 0, bit = 8;
      {
        const std::string_view e = tovdefs::Trim(entry);
        const size_t dot = e.find('.');
        auto hex = [](std::string_view s) {
          unsigned v = 0;
          for (char d : tovdefs::Trim(s)) {
            const int h = (d >= '0' && d <= '9') ? d - '0'
                          : (d >= 'a' && d <= 'f') ? d - 'a' + 10
                          : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
            if (h < 0) break;
            v = v * 16 + static_cast<unsigned>(h);
            if (v > 0xFFFF) break;
          }
          return v;
        };
        offset = hex(e.substr(0, dot));
        // "3.7" gives offset 3, bit 7.
        if (dot != std::string_view::npos) bit = hex(e.substr(dot + 1));
      }
      // An offset of 20 or more ends the whole slot, not just this tag.
      if (offset >= 20) return;
      ++tags;
      unsigned v = data[offset];
      // With a bit number the value is that single bit, 0 or 1.
      if (bit <= 7) v = (v >> bit) & 1;
      value.clear();
      TagText(tag, offset, v, rec, value);
      // Padding is added only to a non-empty value shorter than the width.
      if (width && !value.empty() && value.size() < width) out.append(width - value.size(), pad);
      out += value;
    }
  }

  // Word tags read big-endian at the offset and print nothing unless the word lies within the 20
  // data bytes: below 19 for two bytes, below 17 for four.
  void TagText(std::string_view tag, unsigned offset, unsigned v, const uint8_t* rec,
               std::string& out) const {
    const uint8_t* data = rec + 2;
    auto name = [&](const std::string* n, const char* missing) {
      if (n)
        out += *n;
      else
        out += missing;
    };
    if (tag == "%ASCI") {
      tovtext::Char(out, static_cast<uint8_t>(v));
    } else if (tag == "%1HEX") {
      tovtext::HexU(out, v);
    } else if (tag == "%2HEX") {
      if (offset < 19) tovtext::HexU(out, Be16(data + offset));
    } else if (tag == "%4HEX") {
      if (offset < 17) tovtext::HexU(out, Be32(data + offset));
    } else if (tag == "%1DEC") {
      tovtext::Dec(out, v);
    } else if (tag == "%2DEC") {
      if (offset < 19) tovtext::Dec(out, Be16(data + offset));
    } else if (tag == "%4DEC") {
      if (offset < 17) tovtext::Dec(out, static_cast<int32_t>(Be32(data + offset)));
    } else if (tag == "%NODE") {
      // Prints the event type name for value v, or "INVALID".
      const auto* e = defs_.FindEventType(static_cast<uint8_t>(v));
      out += e ? e->typeName : "INVALID";
    } else if (tag == "%EVSB") {
      const auto* e = defs_.FindEventSubtype(static_cast<uint8_t>(v));
      out += e ? e->subtypeName : "INVALID";
    } else if (tag == "%MSGT") {
      // The message word must start below data offset 10.
      if (offset >= 10)
        out += "INVALID_OFFSET";
      else
        name(defs_.FindMessage(Be16(data + offset)), "");
    } else if (tag == "%MENU") {
      name(defs_.FindMenu(static_cast<uint8_t>(v)), "");
    } else if (tag == "%TASK") {
      name(defs_.FindTask(static_cast<uint8_t>(v)), "");
    } else if (tag == "%SCRN") {
      if (v != 0) name(defs_.FindScreen(static_cast<uint8_t>(v)), "");
    } else if (tag == "%WEBT") {
      Web(out, defs_.webTypes, v, defs_.webTypeWidth);
    } else if (tag == "%WEBL") {
      // %WEBL ignores its offset and value and always uses record byte 4.
      Web(out, defs_.webLocations, rec[4], defs_.webLocationWidth);
    } else if (tag == "%RSLT") {
      out += ResultText(static_cast<uint8_t>(v), false);
    } else if (const auto* t = table_.FindTable(tag.data(), tag.size())) {
      for (size_t k = t->first; k < t->first + t->count && k < table_.stringDefs.size(); ++k)
        if (table_.stringDefs[k].value == v) {
          out += table_.stringDefs[k].text;
          break;
        }
    }
  }

  const CTovSystemDefinitions& defs_;
  const CTovEventTable& table_;
  bool src_;
  uint8_t w1_;
  uint8_t w2_;
};

}  // namespace

TovResult CTovFormatLog::FormatEventLog(bool src, const TovFormatProgress& progress) {
  return src ? FormatSrcEventLog(progress) : FormatLocalEventLog(progress);
}

// Both definition files must load before the image is read or the output created; a failure
// records the file in failedFile_ and traces it.
TovResult CTovFormatLog::FormatErrorLog(const TovFormatProgress& progress) {
  CTovSystemDefinitions defs;
  TovResult r = ReadSystemDefinitions(request_.systemPath, defs);
  if (r) {
    failedFile_ = {FailedFileInfo::kDefinitions, request_.systemPath};
    TOV_FORMAT_ERROR(r, "Cannot read the system definitions " + request_.systemPath);
    return r;
  }
  CTovHecHecqDefinitions hec;
  if ((r = ReadHecHecqDefinitions(request_.hecPath, hec))) {
    failedFile_ = {FailedFileInfo::kDefinitions, request_.hecPath};
    TOV_FORMAT_ERROR(r, "Cannot read the HEC/HECQ definitions " + request_.hecPath);
    return r;
  }
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  if ((r = GetImage(storage, data, len))) return r;
  CTovLogFile f;
  if ((r = CreateOutput(f, true))) return r;
  WriteTitle(f, ";  Error Log     ");
  std::string s;
  // The log is read as 32-byte entries; a trailing piece shorter than that is ignored.
  for (size_t off = 0; off + 32 <= len; off += 32) {
    const uint8_t* p = data + off;
    // The first entry whose byte 0 is 0 ends the log.
    if (p[0] == 0) break;
    // Time stamp bits: month 22-25, day 17-21, hour 12-16, minute 6-11, second 0-5; the year is
    // bits 30-31 as tens plus bits 26-29 as units, so 2 and 4 give 24.
    const uint32_t t = Be32(p);
    tovtext::DecZero(s, (t >> 22) & 0xF, 2);
    s += '/';
    tovtext::DecZero(s, (t >> 17) & 0x1F, 2);
    s += '/';
    tovtext::DecZero(s, (t >> 30) * 10 + ((t >> 26) & 0xF), 2);
    s += ' ';
    tovtext::DecZero(s, (t >> 12) & 0x1F, 2);
    s += ':';
    tovtext::DecZero(s, (t >> 6) & 0x3F, 2);
    s += ':';
    tovtext::DecZero(s, t & 0x3F, 2);
    s += ' ';
    // Op code, parameter data, byte 13, ASC/ASCQ, FRU, bit fields, field
    // pointer, HEC/HECQ, single bytes, object error, the four bitmaps.
    static constexpr uint32_t kSpaceAfter = (1u << 4) | (1u << 12) | (1u << 13) | (1u << 15) |
                                            (1u << 16) | (1u << 17) | (1u << 18) | (1u << 20) |
                                            (1u << 21) | (1u << 22) | (1u << 23) | (1u << 24) |
                                            (1u << 25) | (1u << 27) | (1u << 28) | (1u << 29) |
                                            (1u << 30) | (1u << 31);
    for (int i = 4; i < 32; ++i) {
      Hex2(s, p[i]);
      if (kSpaceAfter & (1u << i)) s += ' ';
    }
    // Byte 25 names the task, padded to taskWidth even when unknown.
    const std::string* task = defs.FindTask(p[25]);
    PadRight(s, task ? std::string_view(*task) : std::string_view(), defs.taskWidth);
    // The HEC/HECQ code is the big-endian word at bytes 19 and 20.
    const uint16_t code = Be16(p + 19);
    if (const auto* h = hec.Find(code)) {
      std::string d = h->description;
      // For 3810 and 3820 with byte 13 equal to 0x10, the first "required" becomes "initiated".
      if ((code == 0x3810 || code == 0x3820) && p[13] == 0x10) {
        const size_t at = d.find("required");
        if (at != std::string::npos) d.replace(at, 8, "initiated");
      }
      s += d;
    }
    s += '\n';
    // The text is flushed after about 32 KB so the buffer stays bounded.
    if (s.size() > 32768) {
      f.Append(s);
      s.clear();
    }
    // On cancellation the lines written so far are kept, and CloseOutput gets kTaskCanceled.
    if (Cancelled(progress, len, off)) {
      f.Append(s);
      return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  f.Append(s);
  return CloseOutput(f, 0);
}

TovResult CTovFormatLog::ReadEventDefinitions(CTovEventTable& table, CTovSystemDefinitions& defs) {
  // The event table's result is ignored; only a failure to read the system definitions is
  // returned.
  ReadEventTable(request_.eventTablePath, table);  // without it every event is rendered built in
  const TovResult r = ReadSystemDefinitions(request_.systemPath, defs);
  if (r) {
    failedFile_ = {FailedFileInfo::kDefinitions, request_.systemPath};
    TOV_FORMAT_ERROR(r, "Cannot read the system definitions " + request_.systemPath);
  }
  return r;
}

TovResult CTovFormatLog::FormatLocalEventLog(const TovFormatProgress& progress) {
  CTovEventTable table;
  CTovSystemDefinitions defs;
  TovResult r = ReadEventDefinitions(table, defs);
  if (r) return r;
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  if ((r = GetImage(storage, data, len))) return r;
  CTovLogFile f;
  if ((r = CreateOutput(f, true))) return r;
  WriteTitle(f, ";  Local Event Log     ");
  const EventRenderer render(defs, table, false);
  // An unknown event prints "INVALID" followed by the combined type and subtype width minus 8
  // blanks: widths 12 and 14 give 18.
  const size_t invalidPad =
      defs.eventTypeWidth + defs.eventSubtypeWidth > 8 ? defs.eventTypeWidth + defs.eventSubtypeWidth - 8 : 0;
  std::string s;
  uint8_t rec[kPadded];
  // Records are 16 bytes, copied into a zeroed 32-byte buffer; a record whose type byte is 0 is
  // skipped, but the scan goes on.
  for (size_t off = 0; off + 16 <= len; off += 16) {
    std::memset(rec, 0, sizeof rec);
    std::memcpy(rec, data + off, 16);
    if (rec[0] != 0) {
      // The fixed-width head of the line: 24 hex digits and the time.
      char head[48];
      char* h = head;
      for (int i = 0; i < 12; ++i) {
        *h++ = tovtext::kHexUpper[rec[i] >> 4];
        *h++ = tovtext::kHexUpper[rec[i] & 15];
      }
      // Bytes 12 to 15 are milliseconds, shown as days.hours.minutes.seconds.milliseconds:
      // 90061001 gives "001.01.01.01.001".
      const uint32_t ms = Be32(rec + 12);
      // Writes exactly n digits right to left, zero-filled; higher digits are dropped.
      auto digits = [&h](uint32_t v, int n) {
        for (int k = n - 1; k >= 0; --k) {
          h[k] = static_cast<char>('0' + v % 10);
          v /= 10;
        }
        h += n;
      };
      *h++ = ' ';
      digits(ms / 86400000u, 3);  // at most 49 days in 32 bits of milliseconds
      *h++ = '.';
      digits(ms / 3600000u % 24, 2);
      *h++ = '.';
      digits(ms / 60000u % 60, 2);
      *h++ = '.';
      digits(ms / 1000u % 60, 2);
      *h++ = '.';
      digits(ms % 1000u, 3);
      *h++ = ' ';
      s.append(head, static_cast<size_t>(h - head));
      const auto* ev = defs.FindEvent(rec[0], rec[1]);
      if (ev) {
        PadRight(s, ev->typeName, defs.eventTypeWidth);
        PadRight(s, ev->subtypeName, defs.eventSubtypeWidth);
      } else {
        s += "INVALID";
        s.append(invalidPad, ' ');
      }
      render.Describe(rec, ev, s);
      s += '\n';
      if (s.size() > 32768) {
        f.Append(s);
        s.clear();
      }
    }
    // Cancellation is checked only when off is a multiple of 100; with 16-byte records that is
    // every 25th record.
    if (off % 100 == 0 && Cancelled(progress, len, off)) {
      f.Append(s);
      return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  f.Append(s);
  return CloseOutput(f, 0);
}

TovResult CTovFormatLog::FormatSrcEventLog(const TovFormatProgress& progress) {
  CTovEventTable table;
  CTovSystemDefinitions defs;
  TovResult r = ReadEventDefinitions(table, defs);
  if (r) return r;
  std::vector<uint8_t> storage;
  const uint8_t* data = nullptr;
  size_t len = 0;
  if ((r = GetImage(storage, data, len))) return r;
  CTovLogFile f;
  if ((r = CreateOutput(f, true))) return r;
  WriteTitle(f, ";  Local Event Log     ");
  const EventRenderer render(defs, table, true);

  // Structure headers named in "system.h", each read once per run.
  std::map<std::string, CTovStructureDefinitions> headers;
  auto structuresFor = [&](const std::string& typeName) -> const CTovStructureDefinitions* {
    for (const auto& e : defs.eventFiles) {
      // An eventFiles entry applies when its key, from the fourth character on, equals the type
      // name.
      if (e.key.size() < 3 || e.key.compare(3, std::string::npos, typeName) != 0) continue;
      auto it = headers.find(e.text);
      if (it == headers.end()) {
        CTovStructureDefinitions sd;
        // A header is read once per run; one that fails is traced, and its result is cached, so it
        // is not retried.
        const TovResult rr = ReadStructureDefinitions(request_.systemPath, e.text, sd);
        if (rr) TOV_FORMAT_ERROR(rr, "Cannot read the structure header " + e.text);
        it = headers.emplace(e.text, std::move(sd)).first;
      }
      return &it->second;
    }
    return nullptr;
  };

  std::string s;
  uint8_t rec[kPadded];
  // Records are 22 bytes and, unlike the local log, a type byte of 0 is still printed.
  for (size_t off = 0; off + 22 <= len; off += 22) {
    std::memset(rec, 0, sizeof rec);
    std::memcpy(rec, data + off, 22);
    for (int i = 0; i < 16; ++i) Hex2(s, rec[i]);
    const uint32_t t = Be32(rec + 16);
    // The 16 hex bytes are followed by the time word and bytes 20 to 21 in hexadecimal.
    Appendf(s, "%08X%04X", t, Be16(rec + 20));
    // Same bit layout as the error log, but the year prints (bits 30-31 << 4 | bits 26-29) as
    // hexadecimal, so 2 and 4 give "24"; bytes 20 to 21 give the milliseconds in decimal.
    Appendf(s, " %02d/%02d/%02x %02d:%02d:%02d.%03d ", (t >> 22) & 0xF, (t >> 17) & 0x1F,
            ((t >> 30) << 4) | ((t >> 26) & 0xF), (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F,
            Be16(rec + 20));
    const auto* ev = defs.FindEvent(rec[0], rec[1]);
    if (ev) {
      s += ev->typeName;
      s += "    ";
      s += ev->subtypeName;
      s += "    ";
    } else {
      s += "INVALID";
    }
    render.Describe(rec, ev, s);
    if (ev) {
      if (const auto* sd = structuresFor(ev->typeName)) {
        for (const auto& d : sd->defines) {
          // The define whose value equals record byte 2 selects the structures tagged with its
          // name, whose members are laid out from record byte 3.
          if (d.value != rec[2]) continue;
          for (const auto& st : sd->structures) {
            if (st.tag != d.name) continue;
            size_t at = 3;
            for (const auto& m : st.members) {
              size_t size = 0;
              if (m.type == "UINT8" || m.type == "INT8" || m.type == "BYTE") size = 1;
              else if (m.type == "UINT16" || m.type == "INT16" || m.type == "WORD") size = 2;
              else if (m.type == "UINT32" || m.type == "INT32" || m.type == "DWORD") size = 4;
              // Members of any other type are skipped without moving the position.
              if (size == 0) continue;
              // A member that would run past the record ends the structure.
              if (at + size > 22) break;
              s += m.name;
              s += '=';
              // Each member prints as hexadecimal and grouped decimal, the 32-bit ones as signed.
              if (size == 1) Appendf(s, "0x%02X (%s); ", rec[at], Grouped(rec[at]).c_str());
              else if (size == 2) Appendf(s, "0x%04X (%s); ", Be16(rec + at), Grouped(Be16(rec + at)).c_str());
              else Appendf(s, "0x%08X (%s); ", Be32(rec + at), Grouped(static_cast<int32_t>(Be32(rec + at))).c_str());
              at += size;
            }
          }
        }
      }
    }
    s += '\n';
    if (s.size() > 32768) {
      f.Append(s);
      s.clear();
    }
    if (off % 100 == 0 && Cancelled(progress, len, off)) {
      f.Append(s);
      return CloseOutput(f, tov::kTaskCanceled);
    }
  }
  f.Append(s);
  return CloseOutput(f, 0);
}

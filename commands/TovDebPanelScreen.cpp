/*
 * Rebuilds the panel's screen as CRLF-separated text from a sequence of messages. Feed decodes
 * each text message's segment, highlight flag, line control and text, then clears the screen,
 * closes the current line or appends text as the line control says. Each line is built from three
 * segments that EndLine joins. The highlighted run's position is recorded by TakeText, and its
 * column is settled only when its line is joined. BuildOutput packs the finished state into a byte
 * record.
 */
#include "commands/TovDebPanelScreen.h"

#include <algorithm>

namespace tovdeb {

void PanelScreen::Clear() {
  screen_.clear();
  for (auto& s : seg_) s.clear();
  line_ = 0;
  hlText_.clear();
  hlLine_ = hlSegment_ = hlOffset_ = hlColumn_ = 0;
  hlOpen_ = false;
  hlColumnPending_ = false;
  panelId_.clear();
  std::fill(std::begin(attr_), std::end(attr_), 0);
}

void PanelScreen::EndLine() {
  // A segment is followed by a single space only when it is not empty, so "AB", "" and "CD" join
  // as "AB CD".
  std::string part0 = seg_[0].empty() ? std::string() : seg_[0] + " ";
  std::string part1 = seg_[1].empty() ? std::string() : seg_[1] + " ";
  std::string line = part0 + part1 + seg_[2];
  // The run's column is only known once the line's segments are joined.
  if (hlColumnPending_ && hlLine_ == line_) {
    int column = hlOffset_;
    // The run's offset is within its own segment, so earlier joined parts are added; a run at
    // offset 3 of segment 2, after "AB " and "X ", lands at column 3 + 3 + 2 = 8.
    if (hlSegment_ >= 1) column += static_cast<int>(part0.size());
    if (hlSegment_ == 2) column += static_cast<int>(part1.size());
    hlColumn_ = column;
    hlColumnPending_ = false;
  }
  if (line_ == 0) {
    size_t at = line.find("Panel ");
    if (at != std::string::npos) panelId_ = line.substr(at + 6, 4);
  }
  screen_ += line;
  screen_ += "\r\n";
  for (auto& s : seg_) s.clear();
  ++line_;
}

void PanelScreen::TakeText(int segment, bool highlight, const std::string& text) {
  int offset = static_cast<int>(seg_[segment].size());
  seg_[segment] += text;
  if (highlight) {
    // Highlighted text extends the run only while it stays open in the same segment; otherwise it
    // starts a new run, replacing any earlier one.
    if (hlOpen_ && hlSegment_ == segment) {
      hlText_ += text;
    } else {
      hlText_ = text;
      hlLine_ = line_;
      hlSegment_ = segment;
      hlOffset_ = offset;
      hlColumn_ = offset;
      hlColumnPending_ = true;
      hlOpen_ = true;
    }
  } else {
    // Unhighlighted text closes the run, so the next highlighted text starts a new run.
    hlOpen_ = false;
  }
}

bool PanelScreen::Feed(const Message& m) {
  if (m.Command() == kAttributeCommand) {
    // An attribute message keeps its first four Body bytes, closes the run and never completes the
    // screen.
    std::copy(m.Body(), m.Body() + 4, attr_);
    hlOpen_ = false;
    return false;
  }
  const uint8_t lineControl = m.Body(2);
  // The top two bits of Body 0 pick the segment, and the value 3 is folded into segment 2.
  int segment = m.Body(0) >> 6;
  if (segment > 2) segment = 2;
  const bool highlight = (m.Body(1) & 0x80) != 0;
  // The top five bits of Word are the length code, clamped to the body size; the first three Body
  // bytes are control, so a code of 10 gives 7 text bytes from Body 3.
  size_t lengthCode = m.Word() >> 11;
  if (lengthCode > kMsgBodySize) lengthCode = kMsgBodySize;
  const bool hasText = lengthCode > 3;
  std::string text;
  if (hasText) text.assign(reinterpret_cast<const char*>(m.Body() + 3), lengthCode - 3);

  bool complete = false;
  bool take = false;
  // 0 starts a new screen, 1 closes the line before taking text, 3 appends, and 5 flushes any
  // unfinished line and reports completion; other values are ignored.
  switch (lineControl) {
    case 0:
      Clear();
      take = hasText;
      break;
    case 5:
      complete = true;
      if (!seg_[0].empty() || !seg_[1].empty() || !seg_[2].empty()) EndLine();
      break;
    case 1:
      EndLine();
      take = hasText;
      break;
    case 3:
      take = true;
      break;
    default:
      break;
  }
  if (take) TakeText(segment, highlight, text);
  return complete;
}

std::vector<uint8_t> PanelScreen::BuildOutput(uint16_t taskId, uint8_t dataResponse) const {
  const size_t s = screen_.size();
  // Layout: 0 task type, 2 task ID, 13 DataResponse, 14 attributes, 18 panel ID, 23 and 24
  // highlight line and column, 25 up to 49 highlight characters, 75 text size plus one, 77 the
  // text; other bytes stay zero.
  std::vector<uint8_t> out(79 + s, 0);
  PutLe16(out.data(), kTaskTypeDebug);
  PutLe16(out.data() + 2, taskId);
  out[12] = 0;
  out[13] = dataResponse;
  std::copy(attr_, attr_ + 4, out.begin() + 14);
  std::copy(panelId_.begin(), panelId_.begin() + std::min<size_t>(4, panelId_.size()),
            out.begin() + 18);
  // The line and column are truncated to one byte each.
  out[23] = static_cast<uint8_t>(hlLine_);
  out[24] = static_cast<uint8_t>(hlColumn_);
  std::copy(hlText_.begin(), hlText_.begin() + std::min(kMaxHighlight, hlText_.size()),
            out.begin() + 25);
  PutLe16(out.data() + 75, static_cast<uint16_t>(s + 1));
  std::copy(screen_.begin(), screen_.end(), out.begin() + 77);
  return out;
}

}  // namespace tovdeb

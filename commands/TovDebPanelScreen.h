// Rebuilds the operator panel's screen from the text (0x130) and attribute
// (0x131) messages the panel controller sends, as CTovDebTask_GetOpePanelData
// reports it. Pure state, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/TovDebMessage.h"

namespace tovdeb {

class PanelScreen {
 public:
  static constexpr uint16_t kTextCommand = 0x130;
  static constexpr uint16_t kAttributeCommand = 0x131;
  static constexpr size_t kMaxHighlight = 49;

  /// Takes one message (host order). Returns true when the screen is
  /// complete (line control 5). Messages of other commands are the caller's
  /// to refuse.
  bool Feed(const Message& m);

  const std::string& Text() const { return screen_; }
  /// The 4 characters after "Panel " on line 0, empty when there are none.
  const std::string& PanelId() const { return panelId_; }
  const std::string& Highlight() const { return hlText_; }
  int HighlightLine() const { return hlLine_; }
  int HighlightColumn() const { return hlColumn_; }
  const uint8_t* Attributes() const { return attr_; }

  /// The output record of GetOpePanelData (79 + text length bytes), header
  /// left for the caller except CmdPresponse 0 and the given DataResponse.
  std::vector<uint8_t> BuildOutput(uint16_t taskId, uint8_t dataResponse) const;

 private:
  void Clear();
  void EndLine();
  void TakeText(int segment, bool highlight, const std::string& text);

  std::string screen_;
  std::string seg_[3];
  int line_ = 0;
  std::string hlText_;
  int hlLine_ = 0;
  int hlSegment_ = 0;
  int hlOffset_ = 0;
  int hlColumn_ = 0;
  bool hlOpen_ = false;
  bool hlColumnPending_ = false;
  std::string panelId_;
  uint8_t attr_[4] = {};
};

}  // namespace tovdeb

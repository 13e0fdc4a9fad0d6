/*
 * Parses the text form of command selectors and applies them to incoming command DATA. Parse
 * yields either a message rule, a command code with an optional node, or a byte-prefix rule.
 * Matches tests a packet without changing anything, while Fire also advances the rule's seen and
 * fired counters, so only Fire uses up the skip count and the use limit. Faults::Fire tries a
 * list's rules in order and stops at the first that fires.
 */
#include "sim/Faults.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace q470sim {

namespace {
bool ParseNumber(const std::string& s, unsigned long max, unsigned long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtoul(s.c_str(), &end, 16);  // selectors are hex, with or without 0x
  return end && *end == 0 && *v <= max;
}
}  // namespace

bool CommandMatch::Parse(const std::string& text, CommandMatch* out, std::string* err) {
  *out = CommandMatch{};
  std::istringstream in(text);
  std::string word;
  in >> word;
  if (word == "msg") {
    std::string code;
    in >> code;
    std::string node;
    // A node after '@' is split off before the code is parsed: "0x1E2@0x31" gives code 0x1E2 and
    // node 0x31.
    const auto at = code.find('@');
    if (at != std::string::npos) {
      node = code.substr(at + 1);
      code.resize(at);
    }
    unsigned long v = 0;
    if (!ParseNumber(code, 0x7FF, &v)) {
      *err = "bad message command in '" + text + "'";
      return false;
    }
    out->message = true;
    out->command = static_cast<uint16_t>(v);
    if (!node.empty()) {
      if (!ParseNumber(node, 0xFF, &v)) {
        *err = "bad node in '" + text + "'";
        return false;
      }
      out->node = static_cast<int>(v);
    }
    return true;
  }
  // Hex bytes of a DATA prefix.
  std::istringstream bytes(text);
  while (bytes >> word) {
    unsigned long v = 0;
    if (!ParseNumber(word, 0xFF, &v)) {
      *err = "bad byte '" + word + "' in '" + text + "'";
      return false;
    }
    out->prefix.push_back(static_cast<uint8_t>(v));
  }
  if (out->prefix.empty()) {
    *err = "empty command selector";
    return false;
  }
  return true;
}

bool CommandMatch::Matches(const Bytes& data) const {
  // Once a limited rule has fired times times it stops matching, so a later rule in the same list
  // can take the command.
  if (times != 0 && fired >= times) return false;
  if (message) {
    // DATA: 0x10 0x00, then the message: DestNode at 2, the command word at 7.
    if (data.size() < 2 + 12 || data[0] != 0x10) return false;
    const uint16_t cmd = static_cast<uint16_t>(((data[7] << 8) | data[8]) & 0x7FF);
    return cmd == command && (node < 0 || data[2] == node);
  }
  if (data.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (data[i] != prefix[i]) return false;
  return true;
}

bool CommandMatch::Fire(const Bytes& data) {
  if (!Matches(data)) return false;
  // seen counts only matching commands: with after 2, the third match is the first to fire, and
  // skipped matches do not count against times.
  if (++seen <= after) return false;
  ++fired;
  return true;
}

CommandMatch* Faults::Fire(std::vector<CommandMatch>& rules, const Bytes& data) {
  for (auto& r : rules)
    if (r.Fire(data)) return &r;
  return nullptr;
}

RefuseRule* Faults::Fire(std::vector<RefuseRule>& rules, const Bytes& data) {
  for (auto& r : rules)
    if (r.match.Fire(data)) return &r;
  return nullptr;
}

}  // namespace q470sim

// Faults on demand. Every fault is deterministic: counters decide the "every
// Nth" faults, and the seeded generator decides the chance faults and the
// garbage bytes, so the same seed replays the same session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimBytes.h"

namespace q470sim {

/// Selects commands from the tool. Text forms (options and scenario keys):
///   "52 01"          a debug command whose DATA starts with these hex bytes
///   "msg 0x1E2"      a message (opcode 0x10) with this Command code
///   "msg 0x1E2@0x31" the same, only when sent to node 0x31
/// A rule fires every time, or only the first `times` times when times > 0;
/// with after > 0 the first `after` matching commands pass untouched.
struct CommandMatch {
  bool message = false;
  uint16_t command = 0;
  int node = -1;
  Bytes prefix;
  unsigned times = 0;
  unsigned after = 0;
  unsigned fired = 0;
  unsigned seen = 0;

  /// Parses the text form; false with err set on bad text.
  static bool Parse(const std::string& text, CommandMatch* out, std::string* err);
  /// True when the rule selects this command DATA (and may still fire).
  bool Matches(const Bytes& data) const;
  /// Matches, counted: true when the rule fires for this command.
  bool Fire(const Bytes& data);
};

/// A refusal: answer the selected command with this primitive code.
struct RefuseRule {
  CommandMatch match;
  uint8_t primitive = 0x0A;
};

/// All fault settings of a run. Owned by the server; used on the serving thread.
struct Faults {
  uint64_t seed = 1;
  // Line faults on packets the library sends.
  unsigned garbage_every = 0;   ///< garbage before every Nth packet
  double garbage_chance = 0;    ///< or before each packet with this chance
  unsigned garbage_max = 8;     ///< 1..garbage_max bytes each time
  bool garbage_stx = false;     ///< garbage may contain 0x02 (harder to recover from)
  unsigned bad_bcc_every = 0;   ///< wrong BCC on every Nth packet
  double bad_bcc_chance = 0;
  unsigned drop_every = 0;      ///< every Nth packet is not sent at all
  double drop_chance = 0;
  bool data_only = false;       ///< line faults hit only data packets of replies and streams
  // Line faults on the primitives the tool sends (its answers).
  unsigned tool_garble_every = 0;  ///< every Nth primitive arrives with a wrong BCC
  double tool_garble_chance = 0;
  unsigned tool_drop_every = 0;    ///< every Nth primitive is lost
  double tool_drop_chance = 0;
  unsigned tool_delay_every = 0;   ///< every Nth primitive (and what follows it) arrives late
  double tool_delay_chance = 0;
  unsigned tool_delay_ms = 3000;   ///< by this much
  // Line faults on the library's acknowledgements: the primitive with which
  // it answers a command (0x00 or a refusal).
  unsigned ack_garble_every = 0;   ///< every Nth acknowledgement arrives with a wrong BCC
  double ack_garble_chance = 0;
  unsigned ack_drop_every = 0;     ///< every Nth acknowledgement is lost
  double ack_drop_chance = 0;
  std::vector<CommandMatch> ack_garble;  ///< the acknowledgement of these commands arrives with a wrong BCC
  std::vector<CommandMatch> ack_drop;    ///< the acknowledgement of these commands is lost
  // Command faults.
  std::vector<CommandMatch> no_answer;      ///< nothing at all is answered
  std::vector<RefuseRule> refuse;           ///< a refusal primitive instead of 0x00
  std::vector<CommandMatch> command_error;  ///< a command-error packet A2 00 instead of a primitive
  std::vector<CommandMatch> wrong_node;     ///< reply messages carry another SrcNode
  std::vector<CommandMatch> short_reply;    ///< the last reply message is left out
  // Library state faults.
  bool busy_backup = false;     ///< NVRAM backups are marked Valid for Backup 0
  unsigned cut_stream_after = 0;  ///< a data stream stops after this many packets, no complete
  std::vector<uint8_t> flash_fails;  ///< cards that keep their level when flash is programmed

  /// Fires the first matching rule of a list (counting its use); null when none.
  static CommandMatch* Fire(std::vector<CommandMatch>& rules, const Bytes& data);
  static RefuseRule* Fire(std::vector<RefuseRule>& rules, const Bytes& data);
};

}  // namespace q470sim

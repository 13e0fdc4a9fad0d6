// Test rig of the command tasks: a real debug control (manager, port, one
// in-process session) on the slave side of a pseudo-terminal, and a scripted
// library on its master side that checks every packet the tool sends and
// answers from a script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Notify.h"
#include "platform/Pty.h"
#include "platform/UnixSocket.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovLogger.h"

#include "SessionTool.h"

namespace rig {

using Bytes = std::vector<uint8_t>;

/// A family-18 input record: header with the TaskID, then the payload.
Bytes In(uint16_t taskId, Bytes payload = {});
/// Little-endian helpers for building records.
Bytes Le32(uint32_t v);
Bytes Le16(uint16_t v);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Zeros(size_t n);
Bytes Text(const std::string& s, size_t field);

/// A message as it travels: the wire form (word and Param32 big-endian)
/// built field by field, independently of the tool's conversion.
struct Msg {
  uint8_t node = 0, task = 0, srcNode = 0, src = 0, cont = 0;
  uint16_t command = 0;
  uint8_t lengthCode = 20;
  uint8_t byte7 = 0;
  uint32_t param = 0;
  Bytes body = {};  // up to 20 bytes, zero-padded
  /// The 32 (or lengthCode + 12) wire bytes of the message.
  Bytes Wire(bool whole = true) const;
  /// The message in host order, as output records carry it: word and
  /// Param32 little-endian.
  Bytes Host() const;
};

/// One step of the scripted library.
struct Step {
  enum Kind { kExpect, kSend, kPause } kind;
  Bytes data;       // DATA of the packet expected or sent
  uint32_t ms = 0;  // kPause
};
using Script = std::vector<Step>;

/// The tool must send DATA d.
Step Expect(Bytes d);
/// The library sends DATA d.
Step Send(Bytes d);
/// The library waits ms before its next step.
Step Pause(uint32_t ms);
/// A debug command and its primitive: Expect(d), Send(FF prim).
Script Command(Bytes d, uint8_t prim = 0x00);
/// A request message and its primitive: Expect(10 00 + wire), Send(FF prim).
Script Request(const Msg& m, uint8_t prim = 0x00);
/// A data packet from the library and the tool's acknowledgement.
Script Data(Bytes payload, uint8_t answer = 0x00);
/// Reply messages (A0 00 + wire each), each acknowledged.
Script Reply(std::initializer_list<Msg> messages);
Script Join(std::initializer_list<Script> parts);

/// The scripted library on the master side of the line.
class Peer {
 public:
  explicit Peer(plat::Pty& line) : line_(line) {}
  ~Peer();
  /// Starts playing the script on a thread of its own.
  void Play(Script script);
  /// Waits for the script's end; returns "" or a description of the first
  /// difference (a packet other than expected, a missing packet, or a packet
  /// sent after the script ended).
  std::string Finish();

 private:
  void Run();
  bool ReadPacket(Bytes& data, uint32_t timeoutMs);
  void WritePacket(const Bytes& data);

  plat::Pty& line_;
  Script script_;
  std::thread thread_;
  std::string failure_;
};

/// The debug control on the slave side, with one session kept open.
using Tool = support::SessionTool;

/// One row of a command table: the input record, what the library sees and
/// answers, and the output the tool must leave.
struct Row {
  std::string name;
  Bytes input;
  Script script;
  uint32_t status = 0;
  size_t outSize = 0;                             ///< 0: not checked
  std::vector<std::pair<size_t, Bytes>> out = {}; ///< expected bytes at offsets
};
/// Plays the row's script, runs its input and checks script and output
/// (gtest expectations, the row's name in every message).
void CheckRow(Tool& tool, Peer& peer, const Row& row);

/// A client of the debug control's local socket, as another program would
/// be: identifies itself, then sends task records and reads the outputs.
class PipeClient {
 public:
  /// Connects to path, retrying for up to waitMs while nothing listens yet.
  explicit PipeClient(const std::string& path, uint32_t waitMs = 10000);
  bool Connected() const { return socket_ != nullptr; }
  /// Sends Connect_Identify with name; returns the session id, or -1.
  int Identify(const std::string& name);
  /// Sends one record (its TaskType from its header) and returns the output
  /// record of the reply; empty when the connection failed.
  Bytes Call(const Bytes& record);

 private:
  std::unique_ptr<plat::UnixSocket> socket_;
};

}  // namespace rig

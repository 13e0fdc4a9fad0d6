// The client side of the debug control's pipe transport: connect to the
// socket, send task records and receive the output records with the same
// fragment rules as the server. For tools, tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UnixSocket.h"
#include "framework/TovPipe.h"
#include "framework/TovResult.h"

/// One connection to a debug control. Not thread-safe: one thread at a time.
class CTovPipeClient {
 public:
  CTovPipeClient() = default;
  ~CTovPipeClient() = default;

  /// Connects to path (empty = the default "ZEL_TOV_DEBCTRL" in the user's
  /// runtime directory). 2 when no debug control serves it.
  TovResult Connect(const std::string& path = "");
  /// Closes the connection; the server ends the session.
  void Close() { socket_.reset(); }
  bool IsConnected() const { return socket_ != nullptr; }

  /// Sends one record as a message (fragmented; TaskType from the record).
  TovResult Send(const uint8_t* record, size_t size);
  TovResult Send(const std::vector<uint8_t>& record) { return Send(record.data(), record.size()); }
  /// Receives one message. 1460 when TimeoutMs passes first (the connection
  /// is then out of step and should be closed); 109 when the server closed.
  TovResult Receive(CTovPipeData* reply);
  /// Send, then Receive.
  TovResult Transact(const std::vector<uint8_t>& record, CTovPipeData* reply);
  /// Runs Connect_Identify with the client name and process id; the server's
  /// session id goes to *sessionId. A reply Status other than 0 is returned.
  TovResult Identify(const std::string& clientName, uint32_t processId, uint32_t* sessionId);
  /// Runs SetTimeouts: the command, response and log time-outs (ms, 0 for
  /// the debug control's own) of this connection's later requests. The reply
  /// Status is returned.
  TovResult SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog);

  /// Most ms a Send or Receive may wait (0xFFFFFFFF = no limit).
  uint32_t TimeoutMs = 0xFFFFFFFF;
  /// The connection, for tests that write raw bytes.
  plat::UnixSocket* Socket() { return socket_.get(); }

 private:
  TovResult MapResult(uint32_t r) const;

  std::unique_ptr<plat::UnixSocket> socket_;
};

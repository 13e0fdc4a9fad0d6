// The pipe transport of the debug control: task records travel between the
// debug control and clients in other processes over a local stream socket,
// each message (one record) as one or more packets of a 24-byte header and
// at most 65520 data bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "platform/UnixSocket.h"
#include "framework/TovWorkerThread.h"

class CTovCtrlSession;
class CTovCtrlSessManager;

/// The pipe packet header, held in host order; EncodePipeHeader and
/// DecodePipeHeader convert to and from its little-endian wire form.
struct STovPipePacketHeader {
  uint32_t DataLength = 0;   ///< 0: data bytes following this header
  uint32_t TotalLength = 0;  ///< 4: bytes of the whole message
  uint8_t Marker = 1;        ///< 8: always 1
  uint8_t Flags = 0;         ///< 9: 0x80 from the server, 0x40 more fragments follow
  uint16_t TaskType = 0;     ///< 10: family of the record carried
  uint32_t Status = 0;       ///< 12: Status of the record carried
  uint32_t SessionId = 0;    ///< 16: the server's session id
  uint32_t Reserved = 0;     ///< 20: 0
};

constexpr size_t kTovPipeHeaderSize = 24;
constexpr uint32_t kTovPipeFragmentSize = 65520;
constexpr uint8_t kTovPipeFlagServer = 0x80;
constexpr uint8_t kTovPipeFlagMore = 0x40;
/// Largest message the debug control takes from a client. The largest task
/// record carries a whole NVRAM image into node memory (a memory write of
/// 917,576 bytes behind its 23-byte header); this leaves room for twice that.
constexpr uint32_t kTovPipeMaxMessage = 2u << 20;
/// Default socket name inside the user's runtime directory.
constexpr const char* kTovDebPipeName = "ZEL_TOV_DEBCTRL";

void TovEncodePipeHeader(const STovPipePacketHeader& h, uint8_t out[kTovPipeHeaderSize]);
STovPipePacketHeader TovDecodePipeHeader(const uint8_t in[kTovPipeHeaderSize]);

/// The header class the received data derives from.
class CTovPipePacketHeader : public STovPipePacketHeader {};

/// One received message: the first fragment's header fields (reserved word
/// 0) and the whole message.
class CTovPipeData : public CTovPipePacketHeader {
 public:
  bool OwnsBuffer = true;
  std::vector<uint8_t> Buffer;
};

/// Reads exactly n bytes: 0, or an error (109 when the peer has gone).
using TovPipeReadFn = std::function<TovResult(void* buf, size_t n)>;
/// Writes exactly n bytes: 0 or an error.
using TovPipeWriteFn = std::function<TovResult(const void* buf, size_t n)>;

/// Receives one message through read. kInvalidTotalSize when its total length is
/// above maxTotal (refused before any data are read), when a first fragment
/// is longer than the total length or later fragments pass it; 14 when
/// memory runs out; read's error otherwise. The buffer grows with the
/// fragments that really arrive, so a lying total length costs no memory.
/// On failure *out holds no data.
TovResult TovReceivePipeMessage(const TovPipeReadFn& read, CTovPipeData* out,
                                uint32_t maxTotal = 0xFFFFFFFFu);

/// Sends one message of size bytes through write, as fragments of 65520
/// bytes (0x40 on all but the last); an empty message is one header. The
/// other header fields come from base (DataLength and TotalLength are set
/// here). Stops at the first failed write and returns its code.
TovResult TovSendPipeMessage(const TovPipeWriteFn& write, const STovPipePacketHeader& base,
                             const uint8_t* data, size_t size);

/// The path the debug control serves by default: "ZEL_TOV_DEBCTRL" in the
/// user's runtime directory (see plat::UserRuntimeDirectory).
TovResult TovDefaultPipePath(std::string* path);

// ---------------------------------------------------------------------------

/// Accepts socket clients and hands each connection to the manager, which
/// creates its session. Owned by the manager (AutoDelete cleared).
class CTovPipeListener : public CTovWorkerThread {
 public:
  /// path: the socket to serve; empty = the default path.
  CTovPipeListener(CTovCtrlSessManager* manager, std::string path);
  ~CTovPipeListener() override;
  const char* GetClassName() const override { return "CTovPipeListener"; }
  /// The manager's logger.
  CTovLogger* GetLogger() override;
  /// Creates the listening socket (so that a bad path fails the open).
  TovResult Initialize() override;
  /// Waits for work, then for one client (in slices); refuses clients of
  /// other users; passes the connection on.
  TovResult DoWork() override;
  /// Listener thread, before each wait for a client; the server stays the
  /// listener's. Does nothing here.
  virtual void OnPipeCreated(plat::UnixSocketServer* server);
  /// Listener thread, a client of the allowed user connected: the manager's
  /// OnClientConnected takes the connection; its failure closes it.
  virtual void OnPipeConnected(std::unique_ptr<plat::UnixSocket> pipe);

  /// The only user whose processes may connect (this process's by default).
  /// Set before the thread starts.
  uint32_t AllowedUid;
  /// The path being served (after Initialize).
  const std::string& GetPath() const { return path_; }

 private:
  CTovCtrlSessManager* const manager_;
  std::string path_;
  std::unique_ptr<plat::UnixSocketServer> server_;
};

/// The debug control's listener.
class CTovDebListener : public CTovPipeListener {
 public:
  using CTovPipeListener::CTovPipeListener;
  const char* GetClassName() const override { return "CTovDebListener"; }
};

/// Reads the requests of one socket client into its session and writes the
/// replies back. Owned by the session (AutoDelete cleared). The socket is
/// read on the worker thread only; replies may be written from the session's
/// processor thread too, one at a time.
class CTovPipeWorker : public CTovWorkerThread {
 public:
  CTovPipeWorker(CTovCtrlSession* session, std::unique_ptr<plat::UnixSocket> pipe);
  ~CTovPipeWorker() override;
  const char* GetClassName() const override { return "CTovPipeWorker"; }
  /// The session's logger.
  CTovLogger* GetLogger() override;
  /// Waits for work (watching, meanwhile, whether the client hangs up: that
  /// ends the session and so the task it runs), receives one message and
  /// hands it to the session.
  TovResult DoWork() override;
  /// Closes the connection, then tells the session (which may delete this).
  void OnEndThread(uint32_t exitCode) override;

  /// Receives one message into the current pipe data (see
  /// TovReceivePipeMessage); a message above kTovPipeMaxMessage is refused
  /// with kInvalidTotalSize; a terminate request abandons it with
  /// kThreadTerminated.
  /// With an idle time-out, a client that has not identified itself must
  /// send each part of its message within it, and an identified one each
  /// part after the first: else 1460.
  TovResult ReceiveMessage();
  /// Sends one record to the client (fragmented, server flag, this session's
  /// id). Any thread; abandoned with kThreadTerminated on a terminate
  /// request; 109 (broken pipe) once the connection is closed.
  TovResult SendMessage(const uint8_t* record, size_t size, uint16_t taskType, uint32_t status);
  /// The last message received (owned by the worker).
  CTovPipeData* GetPipeData() { return &data_; }

  /// Longest silence of a client in the middle of a request, and of a client
  /// that has not identified itself before its next request, in ms; 0 = no
  /// limit. Set before the thread starts.
  uint32_t IdleTimeoutMs = 0;
  /// Slice of the socket waits, after which a terminate request is seen.
  static constexpr uint32_t kSocketSliceMs = 100;
  /// How often a suspended worker looks whether its client hung up.
  static constexpr uint32_t kHangUpCheckMs = 200;

 private:
  TovResult MapSocketResult(uint32_t r);
  /// Waits for the work event; 109 (broken pipe, after OnPipeBroken) when the
  /// client hangs up meanwhile, kThreadTerminated on a terminate request.
  TovResult WaitForWork();

  CTovCtrlSession* const session_;
  plat::Mutex sendMutex_;  ///< one reply at a time; guards pipe_ against closing
  std::unique_ptr<plat::UnixSocket> pipe_;
  CTovPipeData data_;
};

/// The debug control's pipe worker.
class CTovDebWorker : public CTovPipeWorker {
 public:
  using CTovPipeWorker::CTovPipeWorker;
  const char* GetClassName() const override { return "CTovDebWorker"; }
};

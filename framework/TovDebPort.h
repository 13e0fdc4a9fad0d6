// The packet link on the library's debug port. A packet on the wire is
// STX (0x02), LENGTH, LENGTH bytes of DATA and BCC = (LENGTH + sum of DATA)
// modulo 256. CTovDebReader cuts the incoming byte stream into packets and
// recovers from garbage; CTovDebPort owns the reader and the queue of
// received packets that command tasks take their replies from.
//
// Every byte read from the line has a position (its line offset, counted from
// the opening of the port). A packet carries the offset of its STX, so the
// port can tell a reply from a packet that was already on its way before the
// tool's last packet was written: only the former can answer it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Sync.h"
#include "framework/TovCommPort.h"
#include "framework/TovWorkerThread.h"

class CTovDebPort;

/// One packet as on the wire, with flags saying which parts are valid.
/// Not thread-safe; a packet has one owner at a time.
class CTovDebPacket {
 public:
  static constexpr uint8_t kStx = 0x02;
  static constexpr size_t kImageSize = 272;
  /// Longest packet on the wire: STX, LENGTH, 255 DATA bytes, BCC.
  static constexpr size_t kMaxPacketSize = 258;

  static constexpr uint32_t kFlagStx = 0x1;     ///< byte 0 is 0x02
  static constexpr uint32_t kFlagLength = 0x2;  ///< LENGTH stored
  static constexpr uint32_t kFlagData = 0x4;    ///< DATA stored
  static constexpr uint32_t kFlagBcc = 0x8;     ///< BCC stored and correct
  static constexpr uint32_t kFlagsValid = 0xF;

  /// A packet with no flags and a zeroed image.
  CTovDebPacket() = default;
  virtual ~CTovDebPacket() = default;

  /// Stores b as byte 0; bit 0 set when b is 0x02, else cleared.
  uint32_t SetStx(uint8_t b);
  /// Stores n as byte 1 and sets bit 1.
  uint32_t SetLength(uint8_t n);
  /// With LENGTH stored, copies LENGTH bytes from data to the DATA position
  /// and sets bit 2; otherwise changes nothing.
  uint32_t SetData(const uint8_t* data);
  /// With LENGTH and DATA stored, stores b after the DATA and sets bit 3 when
  /// it equals the computed BCC (clears it otherwise); else changes nothing.
  uint32_t CheckBcc(uint8_t b);
  /// Clears the packet and loads it from a wire image of image[1] + 3 bytes.
  uint32_t LoadImage(const uint8_t* image);
  /// Fills in a whole packet to send: STX, LENGTH, DATA and the right BCC.
  uint32_t Compose(const uint8_t* data, uint8_t length);

  /// (LENGTH + sum of DATA) modulo 256.
  static uint8_t ComputeBcc(uint8_t length, const uint8_t* data);

  uint32_t GetFlags() const { return flags_; }
  bool IsValid() const { return flags_ == kFlagsValid; }
  uint8_t GetLength() const { return image_[1]; }
  const uint8_t* GetData() const { return image_ + 2; }
  /// The wire image from STX on; GetWireSize() bytes of it are the packet.
  const uint8_t* GetImage() const { return image_; }
  size_t GetWireSize() const { return static_cast<size_t>(image_[1]) + 3; }

  /// Where the reader found a received packet: the line offset of its STX,
  /// and the time (CTovDebPort::NowMs) its last byte was read. 0 for packets
  /// made by the tool.
  uint64_t LineOffset = 0;
  uint64_t ArrivalMs = 0;

 private:
  uint32_t flags_ = 0;
  uint8_t image_[kImageSize] = {};
};

/// Masks with '*' the Body of every call-home password message in bytes: a
/// message packet (DATA 0x10 0x00) or a one-message reply (DATA 0xA0 0x00,
/// 34 bytes) whose command is 0x4AE (set) or 0x54C (get). Whole packets and
/// stretches of garbage alike, so that no trace of the port ever shows the
/// password, whichever task is running or none. True when something was
/// masked.
bool TovRedactSecrets(uint8_t* bytes, size_t n);

/// A copy of port bytes for a trace dump, with TovRedactSecrets applied.
/// Packets fit without a heap allocation.
class CTovRedactedBytes {
 public:
  CTovRedactedBytes(const uint8_t* data, size_t n);
  const uint8_t* data() const { return heap_.empty() ? inline_ : heap_.data(); }
  size_t size() const { return size_; }

 private:
  uint8_t inline_[272];
  std::vector<uint8_t> heap_;
  size_t size_;
};

/// The reader thread: reads what the line brings and cuts it into packets.
/// A candidate is an STX with as many bytes as its LENGTH asks for, and
/// candidates are judged strictly in line order: a packet is found before
/// anything inside it, and nothing behind a candidate that still waits for
/// its bytes is looked at. A candidate with a wrong BCC is handed to the
/// port as an invalid frame (a packet without the BCC flag), and the search
/// resumes at the byte after its STX, so a packet that starts inside it is
/// still found. A candidate left incomplete while the line stays quiet was
/// begun by a stray STX: that byte is dropped and the search resumes behind
/// it; so is a candidate begun before the tool's last packet was written
/// that runs on past it. Created, started and destroyed by its port; its
/// state belongs to its own thread (or, without a thread, to whoever feeds
/// it).
class CTovDebReader : public CTovWorkerThread {
 public:
  enum State : int {
    kIdle = 0,
    kReceiveStx = 2,
    kReceiveLength = 3,
    kReceiveData = 4,
    kReceiveBcc = 5,
  };

  /// Bytes taken from the line at once.
  static constexpr size_t kReadChunk = 4096;
  /// Bytes of dropped garbage kept for the trace of the next packet.
  static constexpr size_t kGarbageDumpLimit = 1024;

  /// A reader of port; the port must outlive it.
  explicit CTovDebReader(CTovDebPort* port);
  ~CTovDebReader() override;

  const char* GetClassName() const override { return "CTovDebReader"; }
  /// The port's logger.
  CTovLogger* GetLogger() override;
  /// Traces the start and goes to ReceiveStx.
  TovResult OnBeginThread() override;
  /// Reads what the line has (waiting up to one 200 ms slice, or the quiet
  /// time while a candidate is incomplete) and feeds it. A read error ends
  /// the thread; the port then counts as lost.
  TovResult DoWork() override;
  /// Traces the end and goes idle.
  void OnEndThread(uint32_t exitCode) override;

  /// Cuts n more line bytes, read at nowMs, into packets and invalid frames
  /// and hands them to the port. Reader thread (or, without a thread, any one
  /// caller). Returns 0, or 14 when memory runs out.
  TovResult Feed(const uint8_t* bytes, size_t n, uint64_t nowMs);
  /// The line has been quiet since the last byte: an incomplete candidate was
  /// begun by a stray STX. Drops such STX bytes and searches on.
  TovResult OnQuietLine(uint64_t nowMs);

  /// Current state. Thread-safe.
  int GetState() const { return state_.load(); }
  /// Bytes of an incomplete candidate waiting for the rest. Reader thread only
  /// (or once the thread has ended).
  size_t GetPendingLength() const { return pending_.size(); }
  /// Whether garbage has been seen since the last packet. Reader thread only.
  bool IsSecondaryMode() const { return secondaryMode_ != 0; }
  /// Line bytes fed so far. Reader thread only.
  uint64_t GetFedBytes() const { return pendingStart_ + pending_.size(); }

 private:
  TovResult Parse(uint64_t nowMs);
  TovResult Deliver(size_t at, size_t size, bool valid, uint64_t nowMs);
  void Drop(size_t at, size_t n);
  void UpdateState();

  std::atomic<int> state_{kIdle};
  CTovDebPort* port_;
  /// Line bytes not yet judged, from the first possible candidate on; never
  /// more than one incomplete candidate plus one read.
  std::vector<uint8_t> pending_;
  /// Line offset of pending_[0].
  uint64_t pendingStart_ = 0;
  /// Garbage dropped since the last packet (its first kGarbageDumpLimit
  /// bytes), traced when the next packet comes.
  std::vector<uint8_t> garbage_;
  uint8_t secondaryMode_ = 0;
  /// Line offsets below this lie inside a candidate that failed: a packet
  /// found there was recovered from garbage.
  uint64_t failedUpTo_ = 0;
  uint64_t lastFeedMs_ = 0;
  uint8_t scratch_[kReadChunk] = {};
};

/// The debug port: the serial line, its reader thread and a queue of at most
/// 16 received packets. Embedded in and owned by the debug control manager,
/// whose logger it traces to and whose notification slot 1 may take packets
/// before they are queued.
class CTovDebPort : public CTovCommPort {
 public:
  static constexpr size_t kQueueLimit = 16;

  /// A closed port; manager (may be none) gives the logger and slot 1.
  explicit CTovDebPort(CTovWmNotifier* manager = nullptr);
  /// Closes the port if it is open.
  ~CTovDebPort() override;

  const char* GetClassName() const override { return "CTovDebPort"; }
  /// The manager's logger, or none.
  CTovLogger* GetLogger() override;

  /// Opens the line and starts the reader. kIncorrectState when already open.
  /// UI or manager thread.
  TovResult Open() override;
  /// Stops the reader (within one 200 ms slice), empties the queue, closes
  /// the line and returns the result of closing it. Not on the reader thread.
  TovResult Close() override;

  /// Sends the packet's LENGTH + 3 image bytes as they are. Every packet
  /// received from here on whose STX was read before this call can no longer
  /// answer anything and is dropped by WaitForPacket. Returns 0, 234, or the
  /// platform error. Task thread; in parallel with the reader.
  TovResult WritePacket(const CTovDebPacket& packet);
  /// Waits up to timeoutMs (kInfinite = no limit) for a packet and hands the
  /// oldest queued one to *packet; the caller owns it. A set cancel event
  /// wins over queued packets: a closed session takes (and so answers) no
  /// more of the library's packets. Packets that began
  /// before the last packet written are dropped, and so are invalid frames
  /// unless invalidFrames asks for them (a caller that answers them with a
  /// resend request). Returns 0, kCancelRequested when the cancel event is set,
  /// kPortLost when the line is lost, 1460 on time-out, or 87 without a
  /// place for the packet. Task thread.
  virtual TovResult WaitForPacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet,
                                  bool invalidFrames = false);
  /// Destroys every queued packet. Any thread.
  void ClearReceiveBuffer();
  /// Delivers a packet or invalid frame (ownership passes): a packet is
  /// offered first to the window in the manager's slot 1 (wParam 1, lParam the
  /// packet; a non-zero answer means it was handled and the packet is
  /// destroyed), outside the queue's lock, so that the window may call the
  /// port; what is left is queued, dropping the oldest when 16 wait.
  /// Returns 0, or 14 when queueing runs out of memory. Reader thread.
  virtual TovResult PutPacket(std::unique_ptr<CTovDebPacket> packet);

  /// Makes WaitForPacket return kCancelRequested until reset: set when a session
  /// closes, reset when one is created. Thread-safe.
  void SetCancelEvent() { cancelEvent_.Set(); }
  void ResetCancelEvent() { cancelEvent_.Reset(); }
  plat::Event& GetCancelEvent() { return cancelEvent_; }

  /// The owner; set before the port is opened.
  void SetManager(CTovWmNotifier* manager) { manager_ = manager; }
  CTovWmNotifier* GetManager() const { return manager_; }
  /// Number of queued packets. Thread-safe.
  size_t GetQueuedCount();
  /// The running reader, or none while closed. For the port's owner.
  CTovDebReader* GetReader() const { return reader_; }

  // --- a lost line --------------------------------------------------------
  /// Called (on the reader thread) with the read error once the line has
  /// failed, after waiting tasks were told. Set before opening. The handler
  /// must not close the port itself (the reader is still ending): post the
  /// close elsewhere.
  void SetLostHandler(std::function<void(TovResult)> handler) { lostHandler_ = std::move(handler); }
  /// The reader's read error when the line failed since the last Open, else 0.
  /// Thread-safe.
  TovResult GetLostCode() const { return lost_.load(); }
  /// Reader thread: the line failed with code; tasks waiting or about to wait
  /// for a packet get kPortLost at once.
  void OnLineLost(TovResult code);

 protected:
  /// A packet write stuck on a line that takes nothing ends once the cancel
  /// event is set or the line is lost.
  bool IsWriteAbandoned() override;

 public:

  // --- what the message layer needs to keep in step with the library ------
  // WaitForPacket, PutPacket, NowMs and WaitForQuietLine are virtual so that
  // a scripted port (the library played in memory, on a clock of its own)
  // can drive the real reader and tasks without a line.
  /// Milliseconds of a monotonic clock. Thread-safe.
  virtual uint64_t NowMs();
  /// Waits until no byte has come for quietMs, or until maxMs have passed, or
  /// the wait is cancelled or the line lost. Task thread.
  virtual void WaitForQuietLine(uint32_t quietMs, uint32_t maxMs);
  /// Milliseconds one byte takes on the line at its speed (10 bits a byte),
  /// rounded up; at least 1.
  uint32_t ByteTimeMs(size_t bytes) const;
  /// The last primitive code the tool wrote (RESP 0xFF when none yet since
  /// the port opened). Thread-safe.
  uint8_t GetLastPrimitiveSent() const { return lastPrimitive_.load(); }
  /// When the packet last taken by WaitForPacket arrived (its ArrivalMs).
  uint64_t GetLastTakenArrival() const { return lastTakenArrival_.load(); }
  /// A command's reply wait ran out at this time (NowMs): its late answer may
  /// still come. 0 clears it. Task thread.
  void SetReplyOverdue(uint64_t sinceMs) { overdueSince_.store(sinceMs); }
  uint64_t GetReplyOverdue() const { return overdueSince_.load(); }
  /// When the tool last wrote PRIM_ABORT (NowMs), 0 when the next command
  /// has already waited for the line to settle since. An abort that crosses
  /// the library's next packet leaves that packet on its way. Task thread.
  uint64_t GetAbortSent() const { return abortSent_.load(); }
  void SetAbortSent(uint64_t ms) { abortSent_.store(ms); }

  /// Time-outs of a data stream bridged in a row by letting the library
  /// send the packet again; every answer the tool sends ends the run, and
  /// opening the port starts at 0. Task thread.
  uint8_t GetTimeoutRecoveries() const { return timeoutRecoveries_.load(); }
  void SetTimeoutRecoveries(uint8_t n) { timeoutRecoveries_.store(n); }

  /// Reader thread: line bytes fed so far and the time of the last one.
  void NoteBytesFed(uint64_t fedBytes, uint64_t nowMs);
  /// Line bytes the reader had taken in when the tool last wrote a packet:
  /// every answer to it begins at or after this offset. Thread-safe.
  uint64_t GetFence() const { return fence_.load(); }

 private:
  plat::Event cancelEvent_{true, false};
  plat::Event packetEvent_{true, false};
  plat::Event lostEvent_{true, false};
  plat::Mutex mutex_;
  std::deque<std::unique_ptr<CTovDebPacket>> queue_;
  CTovDebReader* reader_ = nullptr;
  CTovWmNotifier* manager_;
  std::function<void(TovResult)> lostHandler_;
  std::atomic<TovResult> lost_{0};
  std::atomic<uint64_t> fed_{0};
  std::atomic<uint64_t> lastByteMs_{0};
  std::atomic<uint64_t> fence_{0};
  std::atomic<uint8_t> lastPrimitive_{0xFF};
  std::atomic<uint64_t> lastTakenArrival_{0};
  std::atomic<uint64_t> overdueSince_{0};
  std::atomic<uint64_t> abortSent_{0};
  std::atomic<uint8_t> timeoutRecoveries_{0};
};

// The packet link on the library's debug port. A packet on the wire is
// STX (0x02), LENGTH, LENGTH bytes of DATA and BCC = (LENGTH + sum of DATA)
// modulo 256. CTovDebReader cuts the incoming byte stream into packets and
// recovers from garbage; CTovDebPort owns the reader and the queue of
// received packets that command tasks take their replies from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

/// The reader thread: reads the port byte by byte through the states STX,
/// LENGTH, DATA and BCC and hands every valid packet to the port. After a bad
/// STX or BCC it keeps every further byte in a secondary buffer and, at each
/// further BCC failure, searches that buffer for a valid packet. Created,
/// started and destroyed by its port; its state belongs to its own thread.
class CTovDebReader : public CTovWorkerThread {
 public:
  enum State : int {
    kIdle = 0,
    kReceiveStx = 2,
    kReceiveLength = 3,
    kReceiveData = 4,
    kReceiveBcc = 5,
  };

  /// Most bytes the secondary buffer holds. Garbage arrives at line speed for
  /// as long as the line is noisy, and only the newest 258 bytes can hold a
  /// packet not yet looked at, so old bytes may go: when an append would pass
  /// this size, the buffer first drops all but its newest 32 KiB, which keeps
  /// the trimming cheap and the memory bounded.
  static constexpr size_t kSecondaryLimit = 64 * 1024;

  /// A reader of port; the port must outlive it.
  explicit CTovDebReader(CTovDebPort* port);
  ~CTovDebReader() override;

  const char* GetClassName() const override { return "CTovDebReader"; }
  /// The port's logger.
  CTovLogger* GetLogger() override;
  /// Traces the start and goes to ReceiveStx.
  TovResult OnBeginThread() override;
  /// One state step; non-zero (a read error or terminate request) ends the
  /// thread.
  TovResult DoWork() override;
  /// Traces the end and goes idle.
  void OnEndThread(uint32_t exitCode) override;

  /// Current state. Thread-safe.
  int GetState() const { return state_.load(); }
  /// Bytes held in the secondary buffer. Reader thread only (or once the
  /// thread has ended).
  size_t GetSecondaryLength() const { return secondary_.size(); }
  /// Whether bytes are being collected. Reader thread only.
  bool IsSecondaryMode() const { return secondaryMode_ != 0; }

 private:
  TovResult ReadBytes(uint32_t n);
  void AppendSecondary(const uint8_t* bytes, size_t n);
  void FreeSecondary();
  std::unique_ptr<CTovDebPacket> ScanSecondaryBuffer();

  std::atomic<int> state_{kIdle};
  CTovDebPort* port_;
  std::unique_ptr<CTovDebPacket> packet_;
  uint8_t scratch_[CTovDebPacket::kImageSize] = {};
  std::vector<uint8_t> secondary_;
  uint8_t secondaryMode_ = 0;
  /// Positions of the secondary buffer before this one are known to start no
  /// packet (their candidates were complete and wrong), so a scan may begin
  /// here with the same result as a scan from 0.
  size_t scanFrom_ = 0;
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

  /// Opens the line and starts the reader. 0x20200007 when already open.
  /// UI or manager thread.
  TovResult Open() override;
  /// Stops the reader (within one 1000 ms slice), empties the queue, closes
  /// the line and returns the result of closing it. Not on the reader thread.
  TovResult Close() override;

  /// Sends the packet's LENGTH + 3 image bytes as they are. Returns 0, 234, or
  /// the platform error. Task thread; in parallel with the reader.
  TovResult WritePacket(const CTovDebPacket& packet);
  /// Waits up to timeoutMs (kInfinite = no limit) for a packet and hands the
  /// oldest queued one to *packet; the caller owns it. Returns 0, 0x20200009
  /// when the cancel event is set, 1460 on time-out, or 87 without a place
  /// for the packet. Task thread.
  TovResult WaitForPacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet);
  /// Destroys every queued packet. Any thread but the one handling slot 1.
  void ClearReceiveBuffer();
  /// Delivers a packet (ownership passes): offered first to the window in the
  /// manager's slot 1 (wParam 1, lParam the packet; a non-zero answer means it
  /// was handled and the packet is destroyed), else queued, dropping the
  /// oldest when 16 wait. Returns 0, or 14 when queueing runs out of memory.
  /// Reader thread.
  TovResult PutPacket(std::unique_ptr<CTovDebPacket> packet);

  /// Makes WaitForPacket return 0x20200009 until reset: set when a session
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

 private:
  plat::Event cancelEvent_{true, false};
  plat::Event packetEvent_{true, false};
  plat::Mutex mutex_;
  std::deque<std::unique_ptr<CTovDebPacket>> queue_;
  CTovDebReader* reader_ = nullptr;
  CTovWmNotifier* manager_;
};

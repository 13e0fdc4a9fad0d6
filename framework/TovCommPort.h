// CTovOverlappedIO: one device handle with whole-buffer reads and writes that
// the waiting thread's terminate request can abandon. CTovCommPort: the serial
// line with its name and line settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Dcb.h"
#include "framework/TovBase.h"
#include "framework/TovResult.h"

class CTovWorkerThread;

class CTovOverlappedIO : public CTovBase {
 public:
  CTovOverlappedIO() = default;
  /// Closes a valid handle.
  ~CTovOverlappedIO() override;
  CTovOverlappedIO(const CTovOverlappedIO&) = delete;
  CTovOverlappedIO& operator=(const CTovOverlappedIO&) = delete;

  const char* GetClassName() const override { return "CTovOverlappedIO"; }

  /// Opens the device named by the name. Returns 0 or a platform error.
  virtual TovResult Open() = 0;
  /// Closes the handle; it is invalid afterwards whether or not closing
  /// succeeded. Returns 0, the platform error of closing, or 6 (invalid
  /// handle) when nothing was open. Not while a transfer runs.
  virtual TovResult Close();
  /// True while a handle is stored (also after a failed configuration).
  /// Thread-safe.
  virtual bool IsOpen() const;
  /// Reads exactly count bytes into buffer. transferred (optional) receives
  /// the bytes moved. With a cancelThread, its terminate request is checked
  /// after every pollMs slice without completion and abandons the read with
  /// kThreadTerminated. Returns 0 when all bytes came, 234 when fewer, kThreadTerminated, or
  /// a platform error. Runs on the calling thread; one reader at a time, in
  /// parallel with one writer.
  virtual TovResult Read(void* buffer, uint32_t count, uint32_t* transferred,
                         CTovWorkerThread* cancelThread, uint32_t pollMs);
  /// Reads what has arrived, up to max bytes, waiting up to waitMs for the
  /// first byte. 0 with *transferred 0 when nothing came in time; the
  /// platform error when the device failed or went away. One reader at a time.
  virtual TovResult ReadSome(void* buffer, uint32_t max, uint32_t* transferred, uint32_t waitMs);
  /// Writes exactly count bytes from buffer; results as Read. Without a
  /// cancelThread, IsWriteAbandoned is asked after every slice without
  /// completion instead. One writer at a time, in parallel with one reader.
  virtual TovResult Write(const void* buffer, uint32_t count, uint32_t* transferred,
                          CTovWorkerThread* cancelThread, uint32_t pollMs);

  /// The device name opened by the next Open (a device path here).
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 protected:
  /// Whether a Write without a cancel thread that has not completed within a
  /// slice gives up (kThreadTerminated). Base: never. Writing thread.
  virtual bool IsWriteAbandoned() { return false; }
  /// The open descriptor, -1 when closed.
  int GetHandle() const { return handle_.load(); }
  /// Stores a descriptor; the object owns it from then on.
  void SetHandle(int fd) { handle_.store(fd); }

 private:
  std::atomic<int> handle_{-1};
  std::string name_;
};

class CTovCommPort : public CTovOverlappedIO {
 public:
  /// Name "COM1" (the profile's historic default; any device path works) and
  /// the line settings 38400 bits/s, 8 data bits, no parity, one stop bit,
  /// binary, every flow control and modem line off.
  CTovCommPort();

  const char* GetClassName() const override { return "CTovCommPort"; }

  /// Opens the device by name for exclusive use and applies the line
  /// settings. Returns 0 or the platform error of the first step that failed.
  /// A device that opened but refused the settings stays stored, so the port
  /// counts as open until Close.
  TovResult Open() override;

  /// The line settings used by the next Open. Not thread-safe; set them
  /// before opening.
  const plat::Dcb& GetDcb() const { return dcb_; }
  void SetDcb(const plat::Dcb& dcb) { dcb_ = dcb; }

 private:
  plat::Dcb dcb_;
};

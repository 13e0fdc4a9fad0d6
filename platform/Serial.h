// The serial device behind the debug port: a tty on a device path, opened for
// exclusive use, configured raw from the 28-byte device control block, with
// whole-buffer reads and writes that wait in slices and can be abandoned
// between slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Dcb.h"

struct termios;

namespace plat {

/// How a whole-buffer transfer ended.
enum class IoStatus {
  kDone,       ///< the transfer ended by itself: all bytes, or fewer at end of input
  kCancelled,  ///< the cancel check asked to give up after a slice
  kFailed,     ///< the device failed; error holds the platform error number
};

/// Outcome of ReadExact / WriteExact.
struct IoOutcome {
  IoStatus status = IoStatus::kDone;
  uint32_t error = 0;       ///< platform error number when kFailed, else 0
  size_t transferred = 0;   ///< bytes moved before the transfer ended
};

/// Asked after every slice that did not complete the transfer; true abandons
/// it. Called on the transferring thread. An empty function never cancels.
using CancelCheck = std::function<bool()>;

/// Opens the serial device at path for reading and writing, as the only user:
/// O_NOCTTY and non-blocking (so that a line without carrier does not hang the
/// open), then TIOCEXCL and an exclusive flock, so that a second opener, in
/// this or another process, is refused with 5 (access denied). Returns 0 and
/// the descriptor in *fd (owned by the caller, release it with SerialClose),
/// or the platform error (2 when the path does not exist). Thread-safe.
uint32_t SerialOpen(const std::string& path, int* fd);

/// Puts the line into raw mode with the speed, data bits, parity and stop bits
/// of dcb: no echo, no line editing, no character translation, CLOCAL and
/// CREAD. CTS/RTS handshake (fOutxCtsFlow or fRtsControl 2) maps to CRTSCTS
/// and XON/XOFF (fOutX, fInX) to IXON/IXOFF with the DCB's characters; the
/// tool always leaves them off. DTR and RTS follow fDtrControl and fRtsControl
/// (0 lowers the line, 1 raises it) where the device has modem lines.
/// Speeds with a termios constant are set exactly; any other speed goes
/// through termios2 (BOTHER). Returns 0, 87 for a control block no serial
/// line can take (speed 0, data bits outside 5..8, unknown parity or stop
/// bits), or the platform error of the device. Thread-safe.
uint32_t SerialConfigure(int fd, const Dcb& dcb);

/// The termios half of SerialConfigure: edits t in place to raw mode with the
/// data bits, parity, stop bits, flow control and speed constant of dcb (a
/// speed without constant is left at B38400 here; SerialConfigure then sets it
/// through termios2). Returns 0 or 87. Pure; thread-safe.
uint32_t SerialApplyDcb(const Dcb& dcb, struct termios* t);

/// The line speeds this platform's serial ports are offered at: from the
/// slowest to the fastest speed with a termios constant (50 to 4000000 bits
/// per second). Speeds between them without a constant go through termios2.
constexpr uint32_t kSerialSlowestSpeed = 50;
constexpr uint32_t kSerialFastestSpeed = 4000000;
/// Whether baud lies within those speeds.
constexpr bool SerialSpeedSupported(uint32_t baud) {
  return baud >= kSerialSlowestSpeed && baud <= kSerialFastestSpeed;
}

/// The output speed the tty fd runs at in bits per second (also for speeds
/// set through termios2), 0 when it cannot be read. Thread-safe.
uint32_t SerialSpeed(int fd);

/// Releases the exclusive use and closes fd. Returns 0 or the platform error
/// of close; fd is closed in both cases.
uint32_t SerialClose(int fd);

/// Reads exactly count bytes from the non-blocking descriptor fd. Waits with
/// poll() in slices of pollMs; after every slice that did not complete the
/// read, cancel is asked and a true answer abandons the read (kCancelled).
/// Data arriving within a slice does not postpone the check: slices are
/// counted from the start of the read. End of input (read() returning 0 or a
/// hang-up without data) ends the read as kDone with fewer bytes. Runs on the
/// calling thread; one reader per descriptor.
IoOutcome ReadExact(int fd, void* buffer, size_t count, const CancelCheck& cancel, uint32_t pollMs);

/// Reads what the non-blocking descriptor fd has, up to max bytes, waiting up
/// to waitMs (kInfinite-like values wait that long) for the first byte.
/// kDone with transferred 0 when nothing came in time; kFailed with the
/// platform error when the device failed or went away (end of input or a
/// hang-up without data gives 38, end of file). Runs on the calling thread;
/// one reader per descriptor.
IoOutcome ReadSome(int fd, void* buffer, size_t max, uint32_t waitMs);

/// Writes exactly count bytes to the non-blocking descriptor fd, with the
/// same slices and cancel check as ReadExact. A write() that accepts nothing
/// ends as kDone with fewer bytes. May run in parallel with one reader.
IoOutcome WriteExact(int fd, const void* buffer, size_t count, const CancelCheck& cancel,
                     uint32_t pollMs);

}  // namespace plat

// A pseudo-terminal pair in raw mode: the far end of a serial line for tests,
// benchmarks and a simulated library. The slave path is what the tool opens as
// its serial device; the master is the cable's other end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class Pty {
 public:
  Pty() = default;
  /// Closes both ends.
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  /// Creates the pair: a non-blocking master and a raw slave (no echo, no line
  /// editing, no translation). The object keeps one slave descriptor of its
  /// own open, so the master never sees a hang-up while the tool closes and
  /// reopens the slave path, and bytes written before the tool opens it wait
  /// in the line. Returns 0 or the platform error.
  uint32_t Open();
  /// Closes both ends; the slave path disappears.
  void Close();

  /// The master descriptor (owned by this object), -1 while closed.
  int MasterFd() const { return master_; }
  /// The slave's device path ("/dev/pts/N"), empty while closed.
  const std::string& SlavePath() const { return slavePath_; }

  /// Writes all bytes into the line from the master side, waiting for room.
  /// Returns 0 or the platform error. One writer at a time.
  uint32_t Write(const void* data, size_t length);
  /// Reads up to length bytes that the tool sent, waiting until all arrived
  /// or timeoutMs ran out; returns the number read. One reader at a time.
  size_t Read(void* data, size_t length, uint32_t timeoutMs);

 private:
  int master_ = -1;
  int slaveHold_ = -1;
  std::string slavePath_;
};

}  // namespace plat

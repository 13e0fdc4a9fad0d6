// The whole simulator: transport, link, engine and library, served on one
// thread (the caller's, or one of its own for in-process tests).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/Engine.h"
#include "sim/Faults.h"
#include "sim/Link.h"
#include "sim/Model.h"
#include "sim/Transcript.h"
#include "sim/Transport.h"

namespace q470sim {

struct ServerOptions {
  std::string link;        ///< pty: make a symlink to the tool's end here
  std::string device;      ///< serve this serial device instead of a pty
  unsigned baud = 0;       ///< pty: pace bytes as a 10-bit-per-byte line; device: line speed
  std::string transcript;  ///< record every packet in this file
};

/// Owns everything of one simulator run.
class Server {
 public:
  Server() = default;
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Creates the transport and the library; false with err set.
  bool Open(LibraryConfig cfg, Faults faults, const ServerOptions& opt, std::string* err);
  /// Serves on the calling thread until Stop().
  void Run();
  /// Serves on a thread of its own.
  void Start();
  /// Asks the serving thread to end and joins it when Start() made it.
  /// The signal part is async-signal-safe through SignalStop().
  void Stop();
  /// Only wakes the serving thread (for signal handlers).
  void SignalStop() const { waker_.Signal(); }
  /// The path the tool opens.
  const std::string& Path() const { return transport_->Name(); }
  /// Runs f on the library under the engine's lock (tests inspect state).
  template <class F>
  void Inspect(F f) {
    std::lock_guard<std::mutex> lock(mu_);
    f(*lib_);
  }

 private:
  Waker waker_;
  std::mutex mu_;
  Faults faults_;
  std::unique_ptr<Transcript> transcript_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<Library> lib_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<Engine> engine_;
  std::thread thread_;
};

}  // namespace q470sim

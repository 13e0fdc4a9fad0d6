// The protocol engine: takes the tool's packets off the link, asks the library
// for the answer and delivers it: a primitive or command-error packet at once,
// then reply packets each answered by the tool, then data streams closed by a
// complete packet, with resends on PRIM_RESEND or on its own answer time-out
// and an end on PRIM_ABORT.
#pragma once

#include <mutex>
#include <optional>

#include "sim/Faults.h"
#include "sim/Link.h"
#include "sim/Model.h"

namespace q470sim {

/// Serves one link. Runs on the serving thread only; `mu` guards the library
/// against inspection from other threads.
class Engine {
 public:
  Engine(Library& lib, Link& link, Faults& faults, std::mutex& mu);
  /// Serves until the simulator is asked to stop.
  void Run();

 private:
  enum class Await { kAcked, kAborted, kGaveUp, kInterrupted, kStopped };
  void Serve(const Bytes& cmd);
  Await SendAwait(const Bytes& data, const std::string& note = {});
  Await SendStream(const Bytes& bytes);
  void Quiet(int ms);
  Reply Ask(const Bytes& cmd);

  Library& lib_;
  Link& link_;
  Faults& faults_;
  std::mutex& mu_;
  std::optional<Bytes> pending_;  // a packet that arrived while an answer was awaited
};

}  // namespace q470sim

// Runs the data-stream receiver (ReceiveDataTillComp with its ReceiveDataAuto2
// and ReceiveData children, the port and the reader: the production code)
// against a library played in memory on a clock of its own. The input makes
// the stream (a few blocks, often the same block twice) and decides, packet
// by packet, what goes wrong on the line in either direction: packets with a
// wrong BCC, lost, or after garbage; answers of the tool garbled, lost or
// late. The library answers as the protocol has it (a garbled answer is asked
// for again, a missing one waited for, then the packet sent again). Check:
// whenever the stream ends with success, its bytes are exactly the library's.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Errors.h"
#include "framework/TovBytes.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovDebPort.h"
#include "framework/TovLogger.h"
#include "framework/TovTask.h"
#include "commands/TovDebMessage.h"
#include "commands/TovDebTaskTable.h"
#include "FuzzLogger.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fuzzlog::DiscardLogger;

/// The fuzz input, read as decisions; once it runs out, nothing more goes
/// wrong (0xFF picks no fault).
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t Next() { return at_ < n_ ? d_[at_++] : 0xFF; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

class ScriptedPort;

/// The library's side of one stream, as the simulator plays it.
class Library {
 public:
  static constexpr int kMaxResends = 5;
  static constexpr uint32_t kAnswerTimeoutMs = 2000;

  Library(Input& in, ScriptedPort& port, std::vector<Bytes> packets)
      : in_(in), port_(port), packets_(std::move(packets)) {}
  bool Done() const { return done_; }
  /// Sends the packet awaiting its answer (again), as the line lets it through.
  void Transmit();
  /// An answer of the tool arrived whole.
  void OnAnswer(uint8_t code);
  /// An answer arrived damaged: the library asks for it again.
  void OnGarbled() { Again(true); }
  /// No answer within the library's time-out.
  void OnTimer() { Again(false); }

 private:
  void Again(bool askForAnswer);
  void Line(Bytes data);

  Input& in_;
  ScriptedPort& port_;
  std::vector<Bytes> packets_;
  size_t current_ = 0;
  int resends_ = 0;
  bool done_ = false;
  int steps_ = 0;
};

class ScriptedPort : public CTovDebPort {
 public:
  explicit ScriptedPort(Input& in, CTovWmNotifier* owner) : CTovDebPort(owner), in_(in), reader_(this) {}
  void SetLibrary(Library* lib) { lib_ = lib; }

  /// Bytes from the library reach the reader after their time on the line.
  void FromLibrary(const Bytes& bytes) {
    clockMs_ += static_cast<double>(bytes.size()) * 10 * 1000 / 115200;
    if (reader_.Feed(bytes.data(), bytes.size(), NowMs()) != 0) std::abort();
  }

  TovResult Write(const void* buffer, uint32_t count, uint32_t* transferred, CTovWorkerThread*,
                  uint32_t) override {
    if (transferred != nullptr) *transferred = count;
    clockMs_ += static_cast<double>(count) * 10 * 1000 / 115200;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // The receiver only ever answers with primitives.
    if (count != 5 || p[0] != 0x02 || p[1] != 2 || p[2] != 0xFF) std::abort();
    const uint8_t code = p[3];
    if (lib_ == nullptr || lib_->Done()) return 0;
    switch (in_.Next() % 16) {
      case 0:  // garbled on the way
        lib_->OnGarbled();
        break;
      case 1:  // lost
        break;
      case 2:  // late: the library's time-out comes first
        clockMs_ += Library::kAnswerTimeoutMs;
        lib_->OnTimer();
        lib_->OnAnswer(code);
        break;
      default:
        lib_->OnAnswer(code);
        break;
    }
    return 0;
  }

  TovResult WaitForPacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet,
                          bool invalidFrames) override {
    for (;;) {
      const TovResult r = CTovDebPort::WaitForPacket(0, packet, invalidFrames);
      if (r != plat::kErrTimeout) return r;
      // Nothing for the tool: the library's own (shorter) time-out runs out.
      if (lib_ == nullptr || lib_->Done()) break;
      clockMs_ += Library::kAnswerTimeoutMs;
      lib_->OnTimer();
    }
    clockMs_ += timeoutMs;
    return plat::kErrTimeout;
  }

  uint64_t NowMs() override { return static_cast<uint64_t>(clockMs_); }
  void WaitForQuietLine(uint32_t quietMs, uint32_t) override { clockMs_ += quietMs; }

 private:
  Input& in_;
  CTovDebReader reader_;
  Library* lib_ = nullptr;
  double clockMs_ = 1000;
};

void Library::Line(Bytes data) {
  Bytes wire{0x02, static_cast<uint8_t>(data.size())};
  wire.insert(wire.end(), data.begin(), data.end());
  wire.push_back(tovdeb::PacketBcc(data.data(), data.size()));
  const uint8_t fault = in_.Next();
  switch (fault % 16) {
    case 0:  // a wrong BCC
      wire.back() = static_cast<uint8_t>(wire.back() + 1 + fault / 16);
      break;
    case 1:  // lost
      return;
    case 2: {  // garbage first, STX included
      Bytes junk(1 + fault / 32);
      for (uint8_t& b : junk) b = in_.Next();
      port_.FromLibrary(junk);
      break;
    }
    default:
      break;
  }
  port_.FromLibrary(wire);
}

void Library::Transmit() {
  if (++steps_ > 10000) std::abort();  // the exchange must end
  Line(packets_[current_]);
}

void Library::OnAnswer(uint8_t code) {
  switch (code) {
    case tovdeb::PRIM_ACK:
      resends_ = 0;
      if (++current_ == packets_.size()) {
        done_ = true;
        return;
      }
      Transmit();
      return;
    case tovdeb::PRIM_RESEND:
      Again(false);
      return;
    case tovdeb::PRIM_ABORT:
      done_ = true;
      return;
    default:
      Again(true);
      return;
  }
}

void Library::Again(bool askForAnswer) {
  if (done_) return;
  if (++resends_ > kMaxResends) {
    done_ = true;  // the reply is given up
    return;
  }
  if (askForAnswer) {
    if (++steps_ > 10000) std::abort();
    Line({0xFF, tovdeb::PRIM_RESEND});
  } else {
    Transmit();
  }
}

class ScriptedSession : public CTovDebCtrl {
 public:
  ScriptedSession(CTovDebCtrlManager* manager, CTovDebPort* port)
      : CTovDebCtrl(manager, nullptr, 1), port_(port) {}
  CTovDebPort* GetDebPort() override { return port_; }

 private:
  CTovDebPort* port_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DiscardLogger logger;
  static CTovDebCtrlProperty property;
  static CTovDebCtrlManager* manager = [] {
    TovRegisterDebTasks();
    property.SetLogger(&logger);
    property.SetTimeouts(5000, 5000, 5000);
    auto* m = new CTovDebCtrlManager();
    m->SetProperty(&property);
    return m;
  }();
  if (size < 2) return 0;
  Input in(data, size);

  // The stream: 1 to 8 blocks, each a fresh one or the one before again.
  std::vector<Bytes> packets;
  Bytes expected;
  const int blocks = 1 + in.Next() % 8;
  Bytes block;
  for (int b = 0; b < blocks; ++b) {
    const uint8_t how = in.Next();
    if (b == 0 || how % 4 != 0) {
      block.assign(1 + how % 64, 0);
      for (uint8_t& x : block) x = in.Next();
    }
    Bytes packet{0xA0, 0x00};
    packet.insert(packet.end(), block.begin(), block.end());
    packets.push_back(packet);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  packets.push_back({0xA1, 0x00});

  ScriptedPort port(in, manager);
  Library library(in, port, packets);
  port.SetLibrary(&library);
  ScriptedSession session(manager, &port);

  std::vector<uint8_t> record = TovMakeDebInput(tovdeb::kIdReceiveDataTillComp, 4);
  PutLe32(record.data() + 14, 1);  // time-out recovery on, as for logs
  std::unique_ptr<CTovTask> task(CreateTask(&session, record.data(), record.size()));
  if (task == nullptr) std::abort();
  library.Transmit();  // the first packet follows the command's primitive at once
  task->Execute();

  const uint8_t* out = task->GetOutput();
  const size_t n = task->GetOutputSize();
  if (out == nullptr || n < 14) std::abort();
  if (Le32(out + 8) == 0) {
    // Success: the stream is the library's, byte for byte.
    if (n < 20 || Le32(out + 16) != expected.size() || n != 20 + expected.size() ||
        std::memcmp(out + 20, expected.data(), expected.size()) != 0) {
      std::abort();
    }
  }
  return 0;
}

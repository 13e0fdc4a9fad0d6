// Shared by the transfer tests (logs, firmware, drive code, NVRAM tasks): the
// simulated library served in-process on a pty, set up per test, with a
// scratch folder for the files the tasks read and write, and small file and
// record helpers.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <iterator>
#include <string>
#include <vector>

#include "DebRig.h"
#include "ScratchDir.h"
#include "platform/UnixSocket.h"
#include "framework/TovBytes.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovSession.h"
#include "framework/TovTask.h"
#include "commands/TovDebTaskTable.h"

#include "sim/Scenario.h"
#include "sim/Server.h"

namespace xfer {

using rig::Bytes;

/// The scratch folder of a transfer test, with the names these tests use.
class Scratch : public support::ScratchDir {
 public:
  Scratch() : ScratchDir("pelix-xfer") {}
  const std::string& dir() const { return ScratchDir::Path(); }
  std::string Path(const std::string& name) const { return File(name); }
};

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

/// A log fetch (GetLog) into file.
inline Bytes GetLog(uint8_t node, uint8_t type, const std::string& file) {
  return support::GetLogInput(node, type, file);
}

/// A file name field of a record: the text and its zero byte.
inline Bytes Name(const std::string& s) { return rig::Text(s, s.size() + 1); }

inline uint32_t OutLe32(const Bytes& out, size_t at) {
  return out.size() >= at + 4 ? Le32(out.data() + at) : 0xDEADBEEF;
}
inline uint16_t OutLe16(const Bytes& out, size_t at) {
  return out.size() >= at + 2 ? Le16(out.data() + at) : 0xBEEF;
}

/// A folder in which files cannot be created: a folder without write
/// permission, or, where permissions do not bind (a privileged user), a
/// system folder that refuses everybody. Empty when none can be found.
inline std::string ReadOnlyFolder(const Scratch& scratch) {
  const std::string ro = scratch.Path("readonly");
  std::filesystem::create_directory(ro);
  chmod(ro.c_str(), 0555);
  const std::string probe = ro + "/probe";
  if (std::FILE* f = std::fopen(probe.c_str(), "wb")) {
    std::fclose(f);
    std::remove(probe.c_str());
    for (const char* sys : {"/sys/kernel", "/sys"}) {
      const std::string p = std::string(sys) + "/pelix-probe";
      std::FILE* g = std::fopen(p.c_str(), "wb");
      if (g == nullptr && errno == EACCES) return sys;
      if (g != nullptr) {
        std::fclose(g);
        std::remove(p.c_str());
      }
    }
    return {};
  }
  return ro;
}

/// The simulator served in-process on its own thread, on a pty in a scratch
/// folder. setup may change the default library and its faults first.
class SimLibrary {
 public:
  using Setup = std::function<void(q470sim::LibraryConfig&, q470sim::Faults&)>;
  explicit SimLibrary(const Setup& setup = {}, bool transcript = false) {
    q470sim::LibraryConfig cfg;
    q470sim::Faults faults;
    std::string err;
    ok_ = q470sim::LoadScenario("", &cfg, &faults, &err);
    if (setup) setup(cfg, faults);
    q470sim::ServerOptions opt;
    opt.link = scratch_.Path("ttyQ470");
    if (transcript) opt.transcript = scratch_.Path("transcript.txt");
    ok_ = ok_ && server_.Open(cfg, faults, opt, &err);
    EXPECT_TRUE(ok_) << err;
    if (ok_) server_.Start();
  }
  ~SimLibrary() { server_.Stop(); }
  bool ok() const { return ok_; }
  std::string device() const { return scratch_.Path("ttyQ470"); }
  const Scratch& scratch() const { return scratch_; }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }
  template <class F>
  void Inspect(F f) {
    server_.Inspect(f);
  }
  /// The log of this type the library holds for the node.
  Bytes Log(uint8_t node, uint8_t type) {
    Bytes log;
    server_.Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      log = lib.Log(node, type, &ok);
    });
    return log;
  }
  /// The DATA of every packet the tool sent, in order, from the transcript.
  std::vector<Bytes> SentByTool() const {
    std::vector<Bytes> packets;
    std::ifstream f(scratch_.Path("transcript.txt"));
    std::string line;
    while (std::getline(f, line)) {
      const size_t at = line.find(" T>L PKT ");
      if (at == std::string::npos) continue;
      Bytes wire;
      for (size_t i = at + 9; i + 1 < line.size() && line[i] != ';'; i += 3) {
        wire.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      }
      // STX LEN DATA BCC
      if (wire.size() >= 3) packets.emplace_back(wire.begin() + 2, wire.end() - 1);
    }
    return packets;
  }

 private:
  Scratch scratch_;
  bool ok_ = false;
  q470sim::Server server_;
};

}  // namespace xfer

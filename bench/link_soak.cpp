// Soak of the link under line faults, in both directions, through
// pelix-debctrl and its local socket, once per fault seed for every kind of
// fault, each at 1 % and 5 %, at 115200 baud (--baud).
//
// Fetch: a log (1 MiB by default) from q470-sim under
//   bcc      wrong BCCs on the library's data packets
//   drop     the library's data packets lost
//   garbage  garbage with STX before the library's data packets
//   garble   the tool's answers garbled on their way
//   all      all four at once
// Every run must leave the log byte for byte under its name, or fail (a
// non-zero status) with no file under that name. Times are compared with
// clean runs; the goal at 1 % wrong BCCs is no more than 1.15 times the clean
// time.
//
// Upload: a library code load of the same size (code) and an NVRAM restore
// of an image of that size (nvram) into the simulated library, served in
// this process, under
//   ackgarble  the library's acknowledgements garbled on their way
//   ackdrop    the library's acknowledgements lost
// Every run must end with the image taken (the cards run the loaded level,
// the NVRAM holds the restored image) and status 0, or with a failure and
// nothing of the upload pending in the library.
//
// Takes real time (about 95 s per MiB a run at 115200 baud): not for CI.
//
//   bench_link_soak [--seeds N] [--jobs N] [--size BYTES] [--rates 1,5]
//                   [--kinds bcc,drop,garbage,garble,all,ackgarble,ackdrop]
//                   [--transfers log,code,nvram] [--baud N] [--keep DIR]
//
// --baud 0 runs without line pacing (a short check: e.g. --seeds 3
// --size 65536 --baud 0). --keep DIR keeps the files of every run that failed
// (traces, transcript).
//
// Needs q470-sim and pelix-debctrl next to it. Exit status 1 when any run
// left a wrong file, reported a wrong success or left an upload pending.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "TextFiles.h"
#include "commands/TovDebRequests.h"
#include "formats/NvramBackup.h"
#include "framework/TovBytes.h"
#include "framework/TovPipe.h"
#include "framework/TovPipeClient.h"
#include "SessionTool.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kFetchKinds = {"bcc", "drop", "garbage", "garble", "all"};
const std::vector<std::string> kUploadKinds = {"ackgarble", "ackdrop"};

struct Options {
  int seeds = 10;
  int jobs = 1;
  uint32_t size = 1u << 20;
  unsigned baud = 115200;  // 0: no pacing
  std::vector<int> rates = {1, 5};
  std::vector<std::string> kinds = {"bcc", "drop", "garbage", "garble", "all", "ackgarble", "ackdrop"};
  std::vector<std::string> transfers = {"log", "code", "nvram"};
  std::string keep;  // folder for the files of runs that failed or went wrong
  bool Has(const std::vector<std::string>& list, const std::string& v) const {
    return std::find(list.begin(), list.end(), v) != list.end();
  }
};

/// One run: a transfer (log, code, nvram) under a kind of fault at a rate
/// (0 = clean) with a seed.
struct Run {
  std::string kind;
  int rate = 0;
  int seed = 0;
  std::string transfer = "log";
  // Outcome.
  double seconds = 0;
  uint32_t status = 0;
  bool identical = false;      // log: the file is the log; upload: the library runs the image
  bool fileUnderName = false;  // log: a file under its name
  bool pending = false;        // upload: something of it pending in the library
  bool started = false;
  bool Upload() const { return transfer != "log"; }
  std::string Name() const {
    const std::string faults = rate == 0 ? "clean" : kind + " " + std::to_string(rate) + "%";
    return Upload() ? transfer + " " + faults : faults;
  }
  bool Wrong() const {
    if (!started) return false;
    if (Upload()) return status == 0 ? !identical : pending;
    return status == 0 ? !identical : fileUnderName;
  }
  const char* Verdict() const {
    if (!started) return "NOT RUN";
    if (Wrong()) return Upload() && status != 0 ? "WRONG: failed, upload left pending" : "WRONG";
    if (status == 0) return Upload() ? "taken and verified" : "identical";
    return Upload() ? "failed, nothing pending" : "failed, no file under its name";
  }
};

/// A program of the build as a child process, ended with SIGTERM.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::vector<std::string> FaultArgs(const std::string& kind, int rate) {
  if (rate == 0) return {};
  const std::string p = std::to_string(rate / 100.0);
  std::vector<std::string> a;
  auto add = [&](const std::string& k) {
    if (k == "bcc") a.insert(a.end(), {"--bad-bcc-chance", p});
    if (k == "drop") a.insert(a.end(), {"--drop-chance", p});
    if (k == "garbage") a.insert(a.end(), {"--garbage-chance", p, "--garbage-stx"});
    if (k == "garble") a.insert(a.end(), {"--tool-garble-chance", p});
  };
  if (kind == "all") {
    for (const char* k : {"bcc", "drop", "garbage", "garble"}) add(k);
  } else {
    add(kind);
  }
  // Line faults on the library's data packets: the replies the protocol
  // can recover from.
  a.push_back("--data-only");
  return a;
}

void Keep(const Run& run, const Options& o, const std::string& dir);

/// Fetches the log once under the run's faults; reference is the clean log
/// (empty while it is being made).
void Fetch(Run& run, const Options& o, const Bytes& reference, Bytes* got) {
  const support::ScratchDir scratch("pelix_soak");
  const std::string& dir = scratch.Path();
  if (dir.empty()) return;
  {
    const std::string scenario = dir + "/scenario.json";
    std::ofstream(scenario) << "{\"logs\": {\"sizes\": {\"2\": " << o.size << "}}}\n";
    std::vector<std::string> simArgs = {std::string(PELIX_BIN_DIR) + "/q470-sim", "--scenario",
                                        scenario, "--link", dir + "/tty", "--seed",
                                        std::to_string(run.seed + 1)};
    if (o.baud != 0) simArgs.insert(simArgs.end(), {"--baud", std::to_string(o.baud)});
    for (const std::string& a : FaultArgs(run.kind, run.rate)) simArgs.push_back(a);
    // With a folder to keep them in, failed runs keep the packets both ways.
    if (!o.keep.empty()) simArgs.insert(simArgs.end(), {"--transcript", dir + "/transcript.txt"});
    Child sim(simArgs, dir + "/sim.out");
    for (int i = 0; i < 400 && !fs::exists(dir + "/tty"); ++i) usleep(25000);
    const std::string sock = dir + "/sock";
    Child debctrl({std::string(PELIX_BIN_DIR) + "/pelix-debctrl", "--port", dir + "/tty", "--pipe",
                   sock, "--trace-dir", dir},
                  dir + "/debctrl.out");
    CTovPipeClient client;
    client.TimeoutMs = 3600 * 1000;
    bool connected = false;
    for (int i = 0; i < 400 && sim.ok() && debctrl.ok() && !connected; ++i) {
      connected = client.Connect(sock) == 0;
      if (!connected) usleep(25000);
    }
    if (connected && client.Identify("link soak", static_cast<uint32_t>(getpid()), nullptr) == 0) {
      const std::string file = dir + "/Eventlog node ACC1.bin";
      const Bytes in = support::GetLogInput(0x31, 0x02, file);
      CTovPipeData reply;
      const auto start = Clock::now();
      if (client.Transact(in, &reply) == 0 && reply.Buffer.size() >= 12) {
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.started = true;
        run.status = Le32(reply.Buffer.data() + 8);
        run.fileUnderName = fs::exists(file);
        const std::string text = run.fileUnderName ? support::ReadText(file) : std::string();
        const Bytes bytes(text.begin(), text.end());
        run.identical = run.fileUnderName && !reference.empty() && bytes == reference;
        if (got != nullptr) *got = bytes;
      }
    }
  }
  // Kept once both programs have ended (and written out their traces).
  if (run.started && !reference.empty() && (run.Wrong() || run.status != 0)) Keep(run, o, dir);
}

/// Copies the files of a run that failed or went wrong into --keep.
void Keep(const Run& run, const Options& o, const std::string& dir) {
  if (o.keep.empty()) return;
  const std::string to = o.keep + "/" + (run.Upload() ? run.transfer + "-" : std::string()) + run.kind +
                         std::to_string(run.rate) + "-seed" + std::to_string(run.seed);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    fs::copy(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
}

/// A library code image of n bytes whose signature header names level.
Bytes LibraryImage(uint32_t n, const std::string& level, int seed) {
  Bytes b(std::max<uint32_t>(n, 28));
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (uint8_t& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  std::copy(level.begin(), level.end(), b.begin() + 4);
  PutBe32(b.data() + 8, static_cast<uint32_t>(b.size()));
  PutLe32(b.data() + 12, 0xF549CDA8u);
  return b;
}

/// Runs one upload into a simulated library served in this process, and
/// judges it by the library's state afterwards.
void Upload(Run& run, const Options& o) {
  const support::ScratchDir scratch("pelix_soak");
  const std::string& dir = scratch.Path();
  if (dir.empty()) return;
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  if (!q470sim::LoadScenario("", &cfg, &faults, &err)) return;
  cfg.nvram_size = std::max<uint32_t>(o.size, 0x20000);
  faults.seed = static_cast<uint64_t>(run.seed) + 1;
  const double p = run.rate / 100.0;
  if (run.kind == "ackgarble") faults.ack_garble_chance = p;
  if (run.kind == "ackdrop") faults.ack_drop_chance = p;
  q470sim::ServerOptions opt;
  opt.link = dir + "/tty";
  opt.baud = o.baud;
  if (!o.keep.empty()) opt.transcript = dir + "/transcript.txt";
  q470sim::Server server;
  if (!server.Open(cfg, faults, opt, &err)) {
    std::fprintf(stderr, "simulator: %s\n", err.c_str());
    return;
  }
  server.Start();

  // What to send, and how the library looks when it has taken it.
  const std::string file = dir + (run.transfer == "code" ? "/Full.bin" : "/restore.bin");
  char level[8];
  std::snprintf(level, sizeof level, "C%03d", run.seed % 1000);
  Bytes image;  // code: the image; nvram: the NVRAM image the file carries
  std::vector<uint8_t> input;
  if (run.transfer == "code") {
    image = LibraryImage(o.size, level, run.seed);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                 static_cast<std::streamsize>(image.size()));
    input = tovreq::DownloadLibCode(0xFF, file);
  } else {
    server.Inspect([&](q470sim::Library& lib) { image = lib.Nvram(0x31); });
    for (size_t i = 0x100; i < image.size(); i += 4099) image[i] = static_cast<uint8_t>(image[i] ^ (run.seed + 1));
    const Bytes backup = q470::BuildBackupFile(image, {});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(backup.data()),
                                                 static_cast<std::streamsize>(backup.size()));
    input = tovreq::WriteNVRAM("soak", file);
  }
  {
    const std::string sock = dir + "/sock";
    Child debctrl({std::string(PELIX_BIN_DIR) + "/pelix-debctrl", "--port", dir + "/tty", "--pipe", sock,
                   "--trace-dir", dir},
                  dir + "/debctrl.out");
    CTovPipeClient client;
    client.TimeoutMs = 3600 * 1000;
    bool connected = false;
    for (int i = 0; i < 400 && debctrl.ok() && !connected; ++i) {
      connected = client.Connect(sock) == 0;
      if (!connected) usleep(25000);
    }
    if (connected && client.Identify("link soak", static_cast<uint32_t>(getpid()), nullptr) == 0) {
      CTovPipeData reply;
      const auto start = Clock::now();
      if (client.Transact(input, &reply) == 0 && reply.Buffer.size() >= 12) {
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.started = true;
        run.status = Le32(reply.Buffer.data() + 8);
      }
    }
  }
  // The tool has let go of the line: the library's state is final.
  server.Inspect([&](q470sim::Library& lib) {
    run.pending = lib.PendingUpload().kind != q470sim::Upload::kNone || !lib.StagedLevel().empty();
    if (run.transfer == "code") {
      bool all = lib.LastUpload().data == image;
      for (uint8_t node : lib.ActiveNodes()) all = all && lib.Node(node)->version == level;
      run.identical = all;
    } else {
      run.identical = lib.Nvram(0x31) == image;
    }
  });
  server.Stop();
  if (run.started && (run.Wrong() || run.status != 0)) Keep(run, o, dir);
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool Parse(int argc, char** argv, Options* o) {
  // Every option takes a value.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (v == nullptr) return false;
    if (a == "--seeds") {
      o->seeds = std::max(1, std::atoi(v));
    } else if (a == "--jobs") {
      o->jobs = std::max(1, std::atoi(v));
    } else if (a == "--size") {
      o->size = static_cast<uint32_t>(std::max(253L, std::atol(v)));
    } else if (a == "--rates") {
      o->rates.clear();
      for (const std::string& r : Split(v)) o->rates.push_back(std::atoi(r.c_str()));
    } else if (a == "--kinds") {
      o->kinds = Split(v);
    } else if (a == "--transfers") {
      o->transfers = Split(v);
    } else if (a == "--baud") {
      o->baud = static_cast<unsigned>(std::max(0L, std::atol(v)));
    } else if (a == "--keep") {
      o->keep = v;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: bench_link_soak [--seeds N] [--jobs N] [--size BYTES] [--rates 1,5]\n"
                 "                       [--kinds bcc,drop,garbage,garble,all,ackgarble,ackdrop]\n"
                 "                       [--transfers log,code,nvram] [--baud N] [--keep DIR]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const bool fetches = o.Has(o.transfers, "log");

  // The reference: a clean fetch.
  Run first{"clean", 0, 0};
  Bytes reference;
  if (fetches) {
    Fetch(first, o, {}, &reference);
    if (!first.started || first.status != 0 || reference.size() < o.size) {
      std::fprintf(stderr, "the clean fetch failed (status 0x%08x)\n", first.status);
      return 1;
    }
    first.identical = true;  // it is the reference
    std::printf("clean reference: %zu bytes in %.1f s\n", reference.size(), first.seconds);
    std::fflush(stdout);
  }

  // Clean runs for the time to compare with, then every transfer, kind, rate
  // and seed, interleaved so that runs in parallel share the machine alike.
  std::vector<Run> runs;
  std::vector<std::string> uploads;
  for (const char* t : {"code", "nvram"}) {
    if (o.Has(o.transfers, t)) uploads.push_back(t);
  }
  for (int s = 1; fetches && s < o.seeds; ++s) runs.push_back({"clean", 0, s});
  for (const std::string& t : uploads) runs.push_back({"clean", 0, 0, t});
  for (int s = 0; s < o.seeds; ++s) {
    for (int rate : o.rates) {
      for (const std::string& k : o.kinds) {
        if (fetches && o.Has(kFetchKinds, k)) runs.push_back({k, rate, s});
        if (!o.Has(kUploadKinds, k)) continue;
        for (const std::string& t : uploads) runs.push_back({k, rate, s, t});
      }
    }
  }
  std::atomic<size_t> next{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (int j = 0; j < o.jobs; ++j) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < runs.size();) {
        Run& r = runs[i];
        if (r.Upload()) {
          Upload(r, o);
        } else {
          Fetch(r, o, reference, nullptr);
        }
        std::lock_guard<std::mutex> lock(printing);
        std::printf("%-20s seed %2d  %7.1f s  status 0x%08x  %s\n", r.Name().c_str(), r.seed, r.seconds,
                    r.status, r.Verdict());
        std::fflush(stdout);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  if (fetches) runs.insert(runs.begin(), first);

  // Summary per kind and rate.
  struct Sum {
    int n = 0, identical = 0, failed = 0, wrong = 0, notRun = 0;
    double total = 0, lo = 1e30, hi = 0;
    double failTotal = 0;  // seconds until the failures were reported
  };
  std::map<std::string, std::string> cleanOf;  // run name -> the clean runs of its transfer
  std::map<std::string, Sum> sums;
  std::vector<std::string> order;
  for (const Run& r : runs) {
    const std::string name = r.Name();
    if (!sums.count(name)) order.push_back(name);
    cleanOf[name] = r.Upload() ? r.transfer + " clean" : "clean";
    Sum& s = sums[name];
    if (!r.started) {
      ++s.notRun;
      continue;
    }
    ++s.n;
    if (r.Wrong()) ++s.wrong;
    else if (r.status == 0) ++s.identical;
    else ++s.failed;
    if (r.status != 0) s.failTotal += r.seconds;
    if (r.status == 0) {
      s.total += r.seconds;
      s.lo = std::min(s.lo, r.seconds);
      s.hi = std::max(s.hi, r.seconds);
    }
  }
  auto meanOf = [](const Sum& s) { return s.identical > 0 ? s.total / s.identical : 0; };
  const double cleanMean = meanOf(sums["clean"]);
  int wrong = 0;
  std::printf("\n%-20s %5s %9s %7s %6s %8s %8s %8s %8s %7s %8s\n", "faults", "runs", "good", "failed",
              "WRONG", "not run", "mean s", "min s", "max s", "x clean", "fail s");
  for (const std::string& name : order) {
    const Sum& s = sums[name];
    wrong += s.wrong;
    const double mean = meanOf(s);
    const double base = meanOf(sums[cleanOf[name]]);
    std::printf("%-20s %5d %9d %7d %6d %8d %8.1f %8.1f %8.1f %7.3f %8.2f\n", name.c_str(), s.n, s.identical,
                s.failed, s.wrong, s.notRun, mean, s.identical ? s.lo : 0, s.hi, base > 0 ? mean / base : 0,
                s.failed > 0 ? s.failTotal / s.failed : 0);
  }
  if (sums.count("bcc 1%") && cleanMean > 0 && sums["bcc 1%"].identical > 0) {
    const double ratio = sums["bcc 1%"].total / sums["bcc 1%"].identical / cleanMean;
    std::printf("\n1 %% wrong BCCs: %.3f x the clean time (goal: at most 1.15)\n", ratio);
  }
  std::printf("%s\n", wrong == 0 ? "no wrong file, no wrong success, no upload left pending"
                                 : "WRONG FILES, SUCCESSES OR PENDING UPLOADS");
  return wrong == 0 ? 0 : 1;
}

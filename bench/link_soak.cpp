// Soak of the link under line faults: a log (1 MiB by default) fetched from
// q470-sim at 115200 baud through pelix-debctrl and its local socket, once
// per fault seed for every kind of fault, each at 1 % and 5 %:
//   bcc      wrong BCCs on the library's data packets
//   drop     the library's data packets lost
//   garbage  garbage with STX before the library's data packets
//   garble   the tool's answers garbled on their way
//   all      all four at once
// Every run must leave the log byte for byte under its name, or fail (a
// non-zero status) with no file under that name. Times are compared with
// clean runs; the goal at 1 % wrong BCCs is no more than 1.15 times the clean
// time. Takes real time (about 95 s per MiB a run): not for CI.
//
//   bench_link_soak [--seeds N] [--jobs N] [--size BYTES] [--rates 1,5]
//                   [--kinds bcc,drop,garbage,garble,all] [--keep DIR]
//
// --keep DIR keeps the files of every run that failed (traces, transcript).
//
// Needs q470-sim and pelix-debctrl next to it. Exit status 1 when any run
// left a wrong file or reported a wrong success.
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
#include "framework/TovBytes.h"
#include "framework/TovPipe.h"
#include "framework/TovPipeClient.h"
#include "SessionTool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBaud = 115200;

struct Options {
  int seeds = 10;
  int jobs = 1;
  uint32_t size = 1u << 20;
  std::vector<int> rates = {1, 5};
  std::vector<std::string> kinds = {"bcc", "drop", "garbage", "garble", "all"};
  std::string keep;  // folder for the files of runs that failed or went wrong
};

/// One run: a kind of fault at a rate (0 = clean) with a seed.
struct Run {
  std::string kind;
  int rate = 0;
  int seed = 0;
  // Outcome.
  double seconds = 0;
  uint32_t status = 0;
  bool identical = false;
  bool fileUnderName = false;
  bool started = false;
  std::string Name() const {
    return rate == 0 ? "clean" : kind + " " + std::to_string(rate) + "%";
  }
  bool Wrong() const {
    if (!started) return false;
    return status == 0 ? !identical : fileUnderName;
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
                                        scenario, "--link", dir + "/tty", "--baud",
                                        std::to_string(kBaud), "--seed",
                                        std::to_string(run.seed + 1)};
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
  if (run.started && !reference.empty() && (run.Wrong() || run.status != 0) && !o.keep.empty()) {
    const std::string to =
        o.keep + "/" + run.kind + std::to_string(run.rate) + "-seed" + std::to_string(run.seed);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(dir)) {
      std::error_code ec;
      fs::copy(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, ec);
    }
  }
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
                 "                       [--kinds bcc,drop,garbage,garble,all] [--keep DIR]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  // The reference: a clean fetch.
  Run first{"clean", 0, 0};
  Bytes reference;
  Fetch(first, o, {}, &reference);
  if (!first.started || first.status != 0 || reference.size() < o.size) {
    std::fprintf(stderr, "the clean fetch failed (status 0x%08x)\n", first.status);
    return 1;
  }
  first.identical = true;  // it is the reference
  std::printf("clean reference: %zu bytes in %.1f s\n", reference.size(), first.seconds);
  std::fflush(stdout);

  // Clean runs for the time to compare with, then every kind, rate and seed,
  // interleaved so that runs in parallel share the machine alike.
  std::vector<Run> runs;
  for (int s = 1; s < o.seeds; ++s) runs.push_back({"clean", 0, s});
  for (int s = 0; s < o.seeds; ++s) {
    for (int rate : o.rates) {
      for (const std::string& k : o.kinds) runs.push_back({k, rate, s});
    }
  }
  std::atomic<size_t> next{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (int j = 0; j < o.jobs; ++j) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < runs.size();) {
        Run& r = runs[i];
        Fetch(r, o, reference, nullptr);
        std::lock_guard<std::mutex> lock(printing);
        std::printf("%-12s seed %2d  %7.1f s  status 0x%08x  %s\n", r.Name().c_str(), r.seed,
                    r.seconds, r.status,
                    !r.started  ? "NOT RUN"
                    : r.Wrong() ? "WRONG"
                    : r.status == 0 ? "identical"
                                    : "failed, no file under its name");
        std::fflush(stdout);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  runs.insert(runs.begin(), first);

  // Summary per kind and rate.
  struct Sum {
    int n = 0, identical = 0, failed = 0, wrong = 0, notRun = 0;
    double total = 0, lo = 1e30, hi = 0;
  };
  std::map<std::string, Sum> sums;
  std::vector<std::string> order;
  for (const Run& r : runs) {
    const std::string name = r.Name();
    if (!sums.count(name)) order.push_back(name);
    Sum& s = sums[name];
    if (!r.started) {
      ++s.notRun;
      continue;
    }
    ++s.n;
    if (r.Wrong()) ++s.wrong;
    else if (r.status == 0) ++s.identical;
    else ++s.failed;
    if (r.status == 0) {
      s.total += r.seconds;
      s.lo = std::min(s.lo, r.seconds);
      s.hi = std::max(s.hi, r.seconds);
    }
  }
  const Sum& clean = sums["clean"];
  const double cleanMean = clean.identical > 0 ? clean.total / clean.identical : 0;
  int wrong = 0;
  std::printf("\n%-12s %5s %9s %7s %6s %8s %8s %8s %8s %7s\n", "faults", "runs", "identical",
              "failed", "WRONG", "not run", "mean s", "min s", "max s", "x clean");
  for (const std::string& name : order) {
    const Sum& s = sums[name];
    wrong += s.wrong;
    const double mean = s.identical > 0 ? s.total / s.identical : 0;
    std::printf("%-12s %5d %9d %7d %6d %8d %8.1f %8.1f %8.1f %7.3f\n", name.c_str(), s.n,
                s.identical, s.failed, s.wrong, s.notRun, mean, s.identical ? s.lo : 0,
                s.hi, cleanMean > 0 ? mean / cleanMean : 0);
  }
  if (sums.count("bcc 1%") && cleanMean > 0 && sums["bcc 1%"].identical > 0) {
    const double ratio = sums["bcc 1%"].total / sums["bcc 1%"].identical / cleanMean;
    std::printf("\n1 %% wrong BCCs: %.3f x the clean time (goal: at most 1.15)\n", ratio);
  }
  std::printf("%s\n", wrong == 0 ? "no wrong file, no wrong success" : "WRONG FILES OR SUCCESSES");
  return wrong == 0 ? 0 : 1;
}

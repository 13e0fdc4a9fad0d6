// q470-sim: a simulated Q470 library on a pseudo-terminal (or a serial
// device). Run it with no arguments for the built-in library; see
// sim/README.md for the options, the scenario keys and the fault options.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/Scenario.h"
#include "sim/Server.h"
#include "PelixVersion.h"

namespace {

// Read by the signal handler; set only once the server has opened, and cleared after Run() returns
// so that a late signal never reaches a server being destroyed.
q470sim::Server* g_server = nullptr;

// A signal that arrives after Run() has returned finds no server and is ignored.
void OnSignal(int) {
  if (g_server) g_server->SignalStop();
}

// Written to stdout for --help and to stderr after an unknown option.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: q470-sim [options]\n"
               "  --link PATH          make a symlink to the tool's end of the pty at PATH\n"
               "  --device DEV         serve a serial device instead of a pty\n"
               "  --baud N             pace the pty like an N-baud line (10 bits a byte);\n"
               "                       with --device: the line speed (default 115200)\n"
               "  --scenario FILE      library description (JSON), applied on the built-in default\n"
               "  --transcript FILE    record every packet in both directions\n"
               "  --print-default      print the built-in scenario and exit\n"
               "  --version            print the version and exit\n"
               "  --backup-delay-ms N  prepare an NVRAM backup for N ms before answering its request\n"
               "faults (each also a scenario key under \"faults\"):\n"
               "  --seed N                 seed of the fault generator (default: scenario seed)\n"
               "  --garbage-every N        garbage bytes before every Nth packet sent\n"
               "  --garbage-chance P       garbage before a packet with probability P\n"
               "  --garbage-stx            garbage may contain STX (0x02)\n"
               "  --bad-bcc-every N        wrong BCC on every Nth packet sent\n"
               "  --bad-bcc-chance P\n"
               "  --drop-every N           drop every Nth packet sent\n"
               "  --drop-chance P\n"
               "  --data-only              line faults hit only data packets\n"
               "  --tool-garble-every N    every Nth primitive from the tool arrives with a wrong BCC\n"
               "  --tool-garble-chance P\n"
               "  --tool-drop-every N      every Nth primitive from the tool is lost\n"
               "  --tool-drop-chance P\n"
               "  --tool-delay-every N     every Nth primitive from the tool arrives late\n"
               "  --tool-delay-chance P\n"
               "  --tool-delay-ms N        by this much (default 3000)\n"
               "  --ack-garble-every N     every Nth acknowledgement (the library's primitive\n"
               "                           answering a command) arrives with a wrong BCC\n"
               "  --ack-garble-chance P\n"
               "  --ack-drop-every N       every Nth acknowledgement is lost\n"
               "  --ack-drop-chance P\n"
               "  --ack-garble SEL         the acknowledgement of the selected command arrives garbled\n"
               "  --ack-drop SEL           the acknowledgement of the selected command is lost\n"
               "  --no-answer SEL          answer nothing to the selected command\n"
               "  --refuse SEL[=CODE]      refuse it with primitive CODE (0x05, 0x0A, 0x0F; default 0x0A)\n"
               "  --command-error SEL      answer it with a command-error packet\n"
               "  --wrong-node SEL         its reply messages come from another node\n"
               "  --short-reply SEL        its reply lacks the last message\n"
               "  --busy-backup            NVRAM backups are marked not valid for backup\n"
               "  --cut-stream-after N     data streams stop after N packets\n"
               "SEL: \"52 01\" (debug command DATA prefix, hex) or \"msg 0x1E2\" / \"msg 0x1E2@0x31\".\n");
}

// Base 0: "0x0A" reads as 10 and "010" as 8 (octal), besides plain decimal. Empty text, trailing
// characters, out-of-range input and values above 32 bits are refused.
bool ParseUnsigned(const char* s, unsigned* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(s, &end, 0);
  if (!*s || *end || errno || v > 0xFFFFFFFFul) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

bool ParseChance(const char* s, double* out) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  // The negated test also refuses NaN, since every comparison with it is false; "1e-3" and "0.25"
  // pass.
  if (!*s || *end || !(v >= 0 && v <= 1)) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace q470sim;
  // Options are read in one pass, then the scenario loads, then the command-line faults are merged
  // into it, and only then does the server open.
  ServerOptions opt;
  std::string scenario;
  struct Extra {
    std::string kind, text;
  };
  // Selector options are kept as text and parsed only after the scenario has loaded; each
  // occurrence becomes one more entry in its fault list.
  std::vector<Extra> selectors;
  Faults cli;  // fault options given on the command line
  // seed_given is needed because 0 is a valid seed, so the value alone cannot show whether --seed
  // was given.
  bool seed_given = false, garbage_stx = false, data_only = false, busy = false;
  unsigned tool_delay_ms = 0;
  unsigned backup_delay_ms = 0;
  bool backup_delay_given = false;
  std::string err;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as this option's value by advancing i, so the loop skips it; a
    // missing value ends the program with status 2.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "q470-sim: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](const char* name, unsigned* out) {
      if (!ParseUnsigned(value(name), out)) {
        std::fprintf(stderr, "q470-sim: %s needs a whole number\n", name);
        std::exit(2);
      }
    };
    auto chance = [&](const char* name, double* out) {
      if (!ParseChance(value(name), out)) {
        std::fprintf(stderr, "q470-sim: %s needs a probability from 0 to 1\n", name);
        std::exit(2);
      }
    };
    // Options are handled in order: --help, --version and --print-default exit at once, so an
    // invalid option after them is never seen, while a bad option before them has already exited
    // with status 2.
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("q470-sim %s\n", kPelixVersion);
      return 0;
    } else if (a == "--print-default") {
      std::fputs(DefaultScenarioText().c_str(), stdout);
      return 0;
    } else if (a == "--link") {
      opt.link = value("--link");
    } else if (a == "--device") {
      opt.device = value("--device");
    } else if (a == "--baud") {
      number("--baud", &opt.baud);
      // Checked apart from ParseUnsigned, which accepts 0.
      if (opt.baud == 0) {
        std::fprintf(stderr, "q470-sim: --baud must be above 0\n");
        return 2;
      }
    } else if (a == "--scenario") {
      scenario = value("--scenario");
    } else if (a == "--transcript") {
      opt.transcript = value("--transcript");
    } else if (a == "--backup-delay-ms") {
      number("--backup-delay-ms", &backup_delay_ms);
      backup_delay_given = true;
    } else if (a == "--seed") {
      unsigned s = 0;
      number("--seed", &s);
      cli.seed = s;
      seed_given = true;
    } else if (a == "--garbage-every") {
      number("--garbage-every", &cli.garbage_every);
    } else if (a == "--garbage-chance") {
      chance("--garbage-chance", &cli.garbage_chance);
    } else if (a == "--garbage-stx") {
      garbage_stx = true;
    } else if (a == "--bad-bcc-every") {
      number("--bad-bcc-every", &cli.bad_bcc_every);
    } else if (a == "--bad-bcc-chance") {
      chance("--bad-bcc-chance", &cli.bad_bcc_chance);
    } else if (a == "--drop-every") {
      number("--drop-every", &cli.drop_every);
    } else if (a == "--drop-chance") {
      chance("--drop-chance", &cli.drop_chance);
    } else if (a == "--data-only") {
      data_only = true;
    } else if (a == "--tool-garble-every") {
      number("--tool-garble-every", &cli.tool_garble_every);
    } else if (a == "--tool-garble-chance") {
      chance("--tool-garble-chance", &cli.tool_garble_chance);
    } else if (a == "--tool-drop-every") {
      number("--tool-drop-every", &cli.tool_drop_every);
    } else if (a == "--tool-drop-chance") {
      chance("--tool-drop-chance", &cli.tool_drop_chance);
    } else if (a == "--tool-delay-every") {
      number("--tool-delay-every", &cli.tool_delay_every);
    } else if (a == "--tool-delay-chance") {
      chance("--tool-delay-chance", &cli.tool_delay_chance);
    } else if (a == "--tool-delay-ms") {
      number("--tool-delay-ms", &tool_delay_ms);
      if (tool_delay_ms == 0) {
        std::fprintf(stderr, "q470-sim: --tool-delay-ms must be above 0\n");
        return 2;
      }
    } else if (a == "--ack-garble-every") {
      number("--ack-garble-every", &cli.ack_garble_every);
    } else if (a == "--ack-garble-chance") {
      chance("--ack-garble-chance", &cli.ack_garble_chance);
    } else if (a == "--ack-drop-every") {
      number("--ack-drop-every", &cli.ack_drop_every);
    } else if (a == "--ack-drop-chance") {
      chance("--ack-drop-chance", &cli.ack_drop_chance);
    } else if (a == "--busy-backup") {
      busy = true;
    } else if (a == "--cut-stream-after") {
      number("--cut-stream-after", &cli.cut_stream_after);
    } else if (a == "--no-answer" || a == "--refuse" || a == "--command-error" || a == "--wrong-node" ||
               a == "--short-reply" || a == "--ack-garble" || a == "--ack-drop") {
      // The option's own name travels with its value, so the loop below can pick the fault list
      // and report errors under that name.
      selectors.push_back({a, value(a.c_str())});
    } else {
      std::fprintf(stderr, "q470-sim: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (!opt.device.empty() && !opt.link.empty()) {
    std::fprintf(stderr, "q470-sim: --link and --device exclude each other\n");
    return 2;
  }

  LibraryConfig cfg;
  Faults faults;
  // Without --scenario the loader is given empty text instead of a file; either way a failure
  // exits with status 2 and the loader's message.
  const bool ok = scenario.empty() ? LoadScenario("", &cfg, &faults, &err) : LoadScenarioFile(scenario, &cfg, &faults, &err);
  if (!ok) {
    std::fprintf(stderr, "q470-sim: scenario: %s\n", err.c_str());
    return 2;
  }
  // Command-line faults add to those of the scenario.
  if (seed_given) faults.seed = cli.seed;
  // A command-line value replaces the scenario's only when it is nonzero, so a scenario setting
  // cannot be turned off from here: "--drop-every 0" leaves the scenario's drop_every in place.
  if (cli.garbage_every) faults.garbage_every = cli.garbage_every;
  if (cli.garbage_chance > 0) faults.garbage_chance = cli.garbage_chance;
  if (cli.bad_bcc_every) faults.bad_bcc_every = cli.bad_bcc_every;
  if (cli.bad_bcc_chance > 0) faults.bad_bcc_chance = cli.bad_bcc_chance;
  if (cli.drop_every) faults.drop_every = cli.drop_every;
  if (cli.drop_chance > 0) faults.drop_chance = cli.drop_chance;
  if (cli.cut_stream_after) faults.cut_stream_after = cli.cut_stream_after;
  if (cli.tool_garble_every) faults.tool_garble_every = cli.tool_garble_every;
  if (cli.tool_garble_chance > 0) faults.tool_garble_chance = cli.tool_garble_chance;
  if (cli.tool_drop_every) faults.tool_drop_every = cli.tool_drop_every;
  if (cli.tool_drop_chance > 0) faults.tool_drop_chance = cli.tool_drop_chance;
  if (cli.tool_delay_every) faults.tool_delay_every = cli.tool_delay_every;
  if (cli.tool_delay_chance > 0) faults.tool_delay_chance = cli.tool_delay_chance;
  // When given, tool_delay_ms is already known to be above 0, because 0 was refused while parsing.
  if (tool_delay_ms) faults.tool_delay_ms = tool_delay_ms;
  if (cli.ack_garble_every) faults.ack_garble_every = cli.ack_garble_every;
  if (cli.ack_garble_chance > 0) faults.ack_garble_chance = cli.ack_garble_chance;
  if (cli.ack_drop_every) faults.ack_drop_every = cli.ack_drop_every;
  if (cli.ack_drop_chance > 0) faults.ack_drop_chance = cli.ack_drop_chance;
  // Flags are ORed in, so they can switch a scenario setting on but never off.
  faults.garbage_stx |= garbage_stx;
  faults.data_only |= data_only;
  faults.busy_backup |= busy;
  if (backup_delay_given) {
    // 3600000 ms is one hour; only a given delay replaces the scenario's timing, and the limit
    // keeps the cast to int exact.
    if (backup_delay_ms > 3600000) {
      std::fprintf(stderr, "q470-sim: --backup-delay-ms is at most 3600000\n");
      return 2;
    }
    cfg.timing.backup_delay_ms = static_cast<int>(backup_delay_ms);
  }
  for (const Extra& e : selectors) {
    std::string text = e.text;
    // The default refusal code; the other kinds ignore it.
    uint8_t code = 0x0A;
    if (e.kind == "--refuse") {
      // Only --refuse splits off "=CODE": "msg 0x1E2=0x05" gives code 0x05 and the selector "msg
      // 0x1E2", while for the other kinds an '=' stays in the text handed to CommandMatch::Parse.
      const auto eq = text.find('=');
      if (eq != std::string::npos) {
        unsigned c = 0;
        // The code goes through ParseUnsigned, so "5" and "0x05" are both accepted; anything but
        // 0x05, 0x0A or 0x0F exits with status 2.
        if (!ParseUnsigned(text.substr(eq + 1).c_str(), &c) || (c != 0x05 && c != 0x0A && c != 0x0F)) {
          std::fprintf(stderr, "q470-sim: --refuse: the code is 0x05, 0x0A or 0x0F\n");
          return 2;
        }
        code = static_cast<uint8_t>(c);
        text.resize(eq);
      }
    }
    CommandMatch m;
    if (!CommandMatch::Parse(text, &m, &err)) {
      std::fprintf(stderr, "q470-sim: %s: %s\n", e.kind.c_str(), err.c_str());
      return 2;
    }
    // Exactly one of these tests matches, since kind holds one of the seven names the parsing loop
    // accepted.
    if (e.kind == "--no-answer") faults.no_answer.push_back(m);
    if (e.kind == "--refuse") faults.refuse.push_back({m, code});
    if (e.kind == "--command-error") faults.command_error.push_back(m);
    if (e.kind == "--wrong-node") faults.wrong_node.push_back(m);
    if (e.kind == "--short-reply") faults.short_reply.push_back(m);
    if (e.kind == "--ack-garble") faults.ack_garble.push_back(m);
    if (e.kind == "--ack-drop") faults.ack_drop.push_back(m);
  }

  Server server;
  // A failure here exits with status 1, apart from the status 2 of bad options.
  if (!server.Open(cfg, faults, opt, &err)) {
    std::fprintf(stderr, "q470-sim: %s\n", err.c_str());
    return 1;
  }
  g_server = &server;
  // The handlers are installed only after Open succeeds, so before that SIGINT and SIGTERM keep
  // their default action.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Ignoring SIGPIPE turns a write to a closed pipe into an EPIPE error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // The first line on stdout is the path the tool opens.
  std::printf("%s\n", server.Path().c_str());
  // stdout is buffered when it is a pipe; flushing makes the path reach a reader before Run()
  // blocks.
  std::fflush(stdout);
  std::fprintf(stderr, "q470-sim: library %s level %s, %zu frames; serving %s", cfg.serial.c_str(),
               cfg.firmware_level.c_str(), cfg.frames.size(), server.Path().c_str());
  // The baud is shown only for a pty, where it sets the pacing; with a device it is the line speed
  // and is not repeated.
  if (opt.baud && opt.device.empty()) std::fprintf(stderr, " at %u baud", opt.baud);
  std::fprintf(stderr, "\n");
  server.Run();
  g_server = nullptr;
  std::fprintf(stderr, "q470-sim: stopped\n");
  return 0;
}

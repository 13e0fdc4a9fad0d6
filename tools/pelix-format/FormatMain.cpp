// What pelix-format (and "pelix-cli format") does: formats a log image at
// hand into the files a service engineer reads, with the same request and
// formatter the debug control runs for its clients, in-process and without a
// port.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/TovDebTask_AnalyzeCANEventLog.h"
#include "decoding/TovDebTask_FormatLog.h"
#include "decoding/TovFormatLog.h"
#include "framework/TovBytes.h"
#include "framework/TovResult.h"
#include "platform/File.h"
#include "tools/pelix-format/FormatMain.h"
#include "PelixVersion.h"

namespace {

/// The name messages begin with ("pelix-format", "pelix-cli format").
std::string gProgram = "pelix-format";

// The pad lines the continuation line's options up under the first line's: for "pelix-format" (12
// characters) it is 12 spaces, so "[--event-table FILE]" starts below "[--subtype N]".
std::string Usage() {
  const std::string pad(gProgram.size(), ' ');
  return "usage: " + gProgram + " [--subtype N] [--src] [--system FILE] [--hec FILE]\n" +
         "       " + pad + " [--event-table FILE] TYPE INPUT OUTPUT\n" +
         "       " + gProgram + " --can [--output FILE] INPUT...\n" +
         "       " + gProgram + " --help | --version\n";
}

// Printed only for --help or -h, right after Usage(); it is the one message written to stdout
// rather than stderr apart from the version and the list of written files.
const char kHelp[] =
    "\n"
    "Formats the binary log INPUT, as fetched from a Q470 library, into OUTPUT\n"
    "(a bundle into several files named after OUTPUT) and prints the name of\n"
    "every file written, one a line. The NVRAM report (type 9) also writes its\n"
    "tables and, for a backup file, the unpacked image next to INPUT (named\n"
    "after INPUT without its last four characters: _UC.bin, _cal_data.csv ...);\n"
    "those are listed too. On failure it prints no file name but the file\n"
    "concerned with the result code and its text, and exits with status 1.\n"
    "\n"
    "Options:\n"
    "  --subtype N         subtype of the request (log type 21: 3 fixed tables,\n"
    "                      4 two sections, anything else the descriptor summary)\n"
    "  --src               the image comes from a shuttle (SRC) rather than a node card\n"
    "  --system FILE       the firmware's system.h; eventlog.h, structure.h and\n"
    "                      the structure headers it names are read from its folder\n"
    "  --hec FILE          the firmware's HEC/HECQ header\n"
    "  --event-table FILE  the event table (string tables and event templates)\n"
    "  --help              this text\n"
    "  --version           the program's version\n"
    "\n"
    "TYPE    log                                 definition files it needs\n"
    "  1     error log                           --system, --hec\n"
    "  2, 3, 32  event log (SRC event log with --src)  --system (--event-table for\n"
    "                                            decoded descriptions)\n"
    "  4     servo log (five words with --src)   none\n"
    "  5     statistics data log                 none\n"
    "  9     element-storage (NVRAM) report      none\n"
    "  21    element descriptors (--subtype)     none\n"
    "  22, 23  least recently used, zone A / B   none\n"
    "  10, 24, 25  local event log (10: fatal exception log)\n"
    "                                            --system, --event-table\n"
    "  241   bundle of logs (SRC bundle with --src): every section is written\n"
    "        to its own file; event and error sections need the files above\n"
    "\n"
    "The definition files in share/defs/ of the sources (/usr/share/pelix/defs/\n"
    "when installed from the package) describe the simulator's logs.\n"
    "\n"
    "--can analyses the CAN bus events of one or more event logs (types 2, 3,\n"
    "32) into one table, \"CAN Bus Status.csv\" beside the last INPUT unless\n"
    "--output names the file, and prints its name. No definition files are\n"
    "needed.\n";

/// Refuses an output that is one of the inputs (also through a link or a
/// /proc path): it would replace the log by its report. True when refused.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  // Each input is checked in turn, and the first that is the same file as the output is named in
  // the message. Callers run this before building any request, so a refusal leaves every file
  // untouched.
  for (const std::string& input : inputs) {
    if (!plat::SameFile(output, input)) continue;
    std::fprintf(stderr, "%s: %s: is the input file %s; nothing was written\n", gProgram.c_str(),
                 output.c_str(), input.c_str());
    return true;
  }
  return false;
}

/// Ends a run. After success the files written go to stdout, one a line;
/// after a failure nothing goes there, and stderr gets the result code and
/// any platform error, each naming the file concerned (about is "FILE: ").
int Finish(TovResult r, uint32_t osError, const std::string& about, const std::vector<std::string>& written) {
  // A nonzero TovResult means failure. The platform error gets a line of its own only when it is
  // nonzero, and both lines carry the same program name and file prefix.
  if (r) {
    std::fprintf(stderr, "%s: %s%s", gProgram.c_str(), about.c_str(), FormatResultCode(r).c_str());
    if (osError) {
      std::fprintf(stderr, "%s: %s%s", gProgram.c_str(), about.c_str(), FormatResultCode(osError).c_str());
    }
    return 1;
  }
  // Names are printed only on success, and stdout is flushed so the whole list is out before the
  // exit status is returned.
  for (const auto& name : written) std::printf("%s\n", name.c_str());
  std::fflush(stdout);
  return 0;
}

// On success i is moved onto the value, so the caller's loop goes on after it. A missing value
// prints the usage, and the caller returns 2.
bool TakeValue(int& i, int argc, char** argv, std::string& value) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s: %s needs a value\n%s", gProgram.c_str(), argv[i], Usage().c_str());
    return false;
  }
  value = argv[++i];
  return true;
}

// Base 0 accepts "21", "0x15" or "025" for the same byte. Empty text, trailing characters ("9x"),
// overflow and anything over 255 fail; "-1" wraps to ULONG_MAX in strtoul and so fails the range
// test.
bool ParseByte(const char* text, uint8_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (errno || !end || *end || end == text || v > 255) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

/// The CAN bus status analysis over the named event logs, through the same
/// task a debug-control client runs.
int RunCanAnalysis(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string output;
  // Starts after "--can". Options and inputs may come in any order, and a lone "-" counts as an
  // input because it has only one character.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--output") {
      if (!TakeValue(i, argc, argv, output)) return 2;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown option '%s'\n%s", gProgram.c_str(), a.c_str(), Usage().c_str());
      return 2;
    } else {
      inputs.push_back(a);
    }
  }
  // With no input, only the usage is printed; the status is 2, as for any other rejected command
  // line.
  if (inputs.empty()) {
    std::fprintf(stderr, "%s", Usage().c_str());
    return 2;
  }
  // When --output is absent the output is still the empty string here, and it reaches the request
  // as it is.
  if (OutputIsAnInput(output, inputs)) return 1;
  const std::vector<uint8_t> record = BuildCanAnalysisRequest(inputs, output);
  CTovDebTask_AnalyzeCANEventLog task(nullptr, record.data(), record.size());
  TovResult r = task.Execute();
  uint32_t osError = 0;
  std::vector<std::string> written;
  const uint8_t* out = task.GetOutput();
  const size_t outSize = task.GetOutputSize();
  // The output is read only when Execute itself succeeded and holds at least the 24 bytes read
  // here; the result code inside then replaces r. The name must be longer than 1 and fit: with a
  // length of 20 it needs outSize of at least 44. strnlen stops at the first NUL within that
  // length.
  if (!r && out && outSize >= 24) {
    r = Le32(out + 8);
    osError = Le32(out + 14);
    const size_t nameLength = Le16(out + 22);
    if (nameLength > 1 && 24 + nameLength <= outSize) {
      written.emplace_back(reinterpret_cast<const char*>(out + 24), strnlen(reinterpret_cast<const char*>(out + 24), nameLength));
    }
  }
  // The "FILE: " prefix is added only when the task reports a failed file; otherwise the messages
  // name no file.
  return Finish(r, osError, task.FailedFile().empty() ? std::string() : task.FailedFile() + ": ", written);
}

}  // namespace

int RunPelixFormat(int argc, char** argv, const char* program) {
  // Set first, so that every message below, the version line included, begins with the caller's
  // name.
  gProgram = program;
  // --version and --can count only as the first argument. Later in the line they are unknown
  // options, or positionals once TYPE has been seen.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", gProgram.c_str(), kPelixVersion);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--can") == 0) return RunCanAnalysis(argc, argv);
  TovFormatRequest req;
  std::string positional[3];
  int count = 0;
  std::string subtype;
  // Arguments are handled in order, so an error before --help returns 2 before the help text is
  // reached.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", Usage().c_str(), kHelp);
      return 0;
    } else if (a == "--src") {
      req.srcFlag = 1;
    } else if (a == "--subtype") {
      if (!TakeValue(i, argc, argv, subtype)) return 2;
      if (!ParseByte(subtype.c_str(), req.subtype)) {
        std::fprintf(stderr, "%s: bad subtype '%s'\n", gProgram.c_str(), subtype.c_str());
        return 2;
      }
    } else if (a == "--system") {
      if (!TakeValue(i, argc, argv, req.systemPath)) return 2;
    } else if (a == "--hec") {
      if (!TakeValue(i, argc, argv, req.hecPath)) return 2;
    } else if (a == "--event-table") {
      if (!TakeValue(i, argc, argv, req.eventTablePath)) return 2;
    } else if (a.size() > 1 && a[0] == '-' && count == 0) {
      std::fprintf(stderr, "%s: unknown option '%s'\n%s", gProgram.c_str(), a.c_str(), Usage().c_str());
      return 2;
    } else if (count < 3) {
      positional[count++] = a;
    } else {
      std::fprintf(stderr, "%s: too many arguments\n%s", gProgram.c_str(), Usage().c_str());
      return 2;
    }
  }
  // Too few positionals print only the usage; a fourth one was already rejected in the loop.
  if (count != 3) {
    std::fprintf(stderr, "%s", Usage().c_str());
    return 2;
  }
  // TYPE follows the same byte rules as --subtype, so "0xF1" selects 241.
  if (!ParseByte(positional[0].c_str(), req.logType)) {
    std::fprintf(stderr, "%s: bad log type '%s'\n", gProgram.c_str(), positional[0].c_str());
    return 2;
  }
  req.inputPath = positional[1];
  req.outputPath = positional[2];

  // Refused before the task runs, with status 1 as for a formatting failure and not 2 as for a bad
  // command line.
  if (OutputIsAnInput(req.outputPath, {req.inputPath})) return 1;

  // The same task a debug-control client runs, without a session or port.
  const std::vector<uint8_t> record = tovformat::BuildFormatRequest(req);
  CTovDebTask_FormatLog task(nullptr, record.data(), record.size());
  TovResult r = task.Execute();
  uint32_t osError = 0;
  // The result code and platform error inside the output are read only if it holds at least the
  // fixed result size; a shorter output leaves r as Execute returned it.
  if (!r && task.GetOutput() && task.GetOutputSize() >= tovformat::kResultSize) {
    r = Le32(task.GetOutput() + 8);
    osError = Le32(task.GetOutput() + 14);
  }
  // By default, errors name the input. A definitions failure with no path names the log type
  // instead, for example "log type 1 needs definition files (see --help): ". Any other failed kind
  // names its own path.
  const auto& failed = task.FailedFile();
  std::string about = req.inputPath + ": ";
  if (failed.kind == CTovFormatLog::FailedFileInfo::kDefinitions && failed.path.empty()) {
    about = "log type " + positional[0] + " needs definition files (see --help): ";
  } else if (failed.kind != CTovFormatLog::FailedFileInfo::kInput) {
    about = failed.path + ": ";
  }
  // On success the names the task produced are listed. These can include NVRAM tables written
  // beside the input.
  return Finish(r, osError, about, task.ProducedNames());
}

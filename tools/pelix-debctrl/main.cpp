// pelix-debctrl: the debug control in its service mode. Opens the library's
// debug port with the local-socket listener and runs the task records that
// clients in other processes send, until SIGINT or SIGTERM; then ends the
// sessions and closes the port.
//
//   pelix-debctrl --port DEV [--speed N] [--pipe PATH] [--trace-dir DIR]
//                 [--trace-level N] [--idle-timeout S]
//
// A device that goes away (the library restarted, an adapter unplugged) fails
// the running task at once; the next request opens it again.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <pthread.h>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/Sync.h"
#include "platform/UnixSocket.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovLogger.h"
#include "framework/TovPipe.h"
#include "framework/TovPortMessages.h"
#include "framework/TovResult.h"
#include "framework/TovSession.h"
#include "decoding/TovDecodingTasks.h"
#include "PelixVersion.h"

namespace {

constexpr const char* kUsage =
    "usage: pelix-debctrl --port DEV [--speed N] [--pipe PATH] [--trace-dir DIR] "
    "[--trace-level N] [--idle-timeout S]\n"
    "  --port DEV        serial device cabled to the library's debug port\n"
    "  --speed N         line speed in baud (default 115200; 8 data bits, no parity, 1 stop bit)\n"
    "  --pipe PATH       local socket to serve (default ZEL_TOV_DEBCTRL in the user's\n"
    "                    runtime directory); its folder must be private to the user\n"
    "  --trace-dir DIR   folder of PelixErr.TOVLOG and PelixPio.TOVLOG, created when\n"
    "                    missing (default $XDG_STATE_HOME/pelix, ~/.local/state/pelix)\n"
    "  --trace-level N   trace level 0 to 7 of both files (default 7)\n"
    "  --idle-timeout S  seconds a client may keep the service without sending a whole\n"
    "                    request (after identifying: in the middle of one); 0 = no limit\n"
    "                    (default 10)\n"
    "  --version         the program's version\n";

struct Options {
  std::string port;
  uint32_t speed = 115200;
  std::string pipe;
  std::string traceDir;  ///< empty: the user's state folder
  int traceLevel = 7;
  unsigned long idleTimeoutS = 10;
};

/// A whole decimal number in [low, high], or false.
bool ParseNumber(const char* text, unsigned long low, unsigned long high, unsigned long* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || v < low || v > high) return false;
  *out = v;
  return true;
}

/// Parses argv; false (with a message) on anything it does not know.
bool ParseOptions(int argc, char** argv, Options* o) {
  // Every option but --help takes a value.
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("pelix-debctrl %s\n", kPelixVersion);
      std::exit(0);
    } else if (arg == "--port" && value != nullptr) {
      o->port = value;
    } else if (arg == "--speed" && value != nullptr) {
      if (!ParseNumber(value, 50, 4000000, &n)) {
        std::fprintf(stderr, "pelix-debctrl: invalid speed '%s'\n", value);
        return false;
      }
      o->speed = static_cast<uint32_t>(n);
    } else if (arg == "--pipe" && value != nullptr) {
      o->pipe = value;
    } else if (arg == "--trace-dir" && value != nullptr) {
      o->traceDir = value;
    } else if (arg == "--trace-level" && value != nullptr) {
      if (!ParseNumber(value, 0, 7, &n)) {
        std::fprintf(stderr, "pelix-debctrl: invalid trace level '%s'\n", value);
        return false;
      }
      o->traceLevel = static_cast<int>(n);
    } else if (arg == "--idle-timeout" && value != nullptr) {
      if (!ParseNumber(value, 0, 86400, &n)) {
        std::fprintf(stderr, "pelix-debctrl: invalid idle time-out '%s'\n", value);
        return false;
      }
      o->idleTimeoutS = n;
    } else {
      std::fprintf(stderr, "pelix-debctrl: unknown or incomplete option '%s'\n", arg.c_str());
      return false;
    }
  }
  if (o->port.empty()) {
    std::fputs("pelix-debctrl: --port is required\n", stderr);
    return false;
  }
  return true;
}

/// Prints a message of one or more lines (a last line end is optional),
/// each with the program's name.
void Report(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) std::fprintf(stderr, "pelix-debctrl: %.*s\n", static_cast<int>(end - start), text.data() + start);
    start = end + 1;
  }
}

/// Framework message boxes (a trace file that cannot be written, ...) go to
/// stderr under the program's name; quiet while start-up reports by itself.
class StderrBoxes : public plat::MessageBoxHandler {
 public:
  int Show(const std::string& text, const std::string&, uint32_t flags) override {
    if (!quiet.load()) Report(text);
    return (flags & 0xF) == plat::kMbYesNo || (flags & 0xF) == plat::kMbYesNoCancel ? plat::kIdYes : plat::kIdOk;
  }
  std::atomic<bool> quiet{false};
};

/// Where the trace files go by default: $XDG_STATE_HOME/pelix (an absolute
/// XDG_STATE_HOME only), else ~/.local/state/pelix, as the GUI keeps them.
std::string DefaultTraceFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/pelix";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/") + "/.local/state/pelix";
}

/// The logger reads file names as strftime patterns: a '%' in the folder
/// must stay a '%'.
std::string AsPattern(const std::string& path) {
  std::string p;
  for (const char c : path) {
    if (c == '%') p += '%';
    p += c;
  }
  return p;
}

/// Creates the trace folder and starts both trace files there; false (with
/// the folder named) when it cannot.
bool StartTraces(CTovCtrlLogger& logger, StderrBoxes& boxes, const Options& options) {
  const std::string folder = options.traceDir.empty() ? DefaultTraceFolder() : options.traceDir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    Report("cannot create the trace folder " + folder + ": " + FormatResultCode(plat::ErrorFromErrno(ec.value())) +
           "choose another folder with --trace-dir");
    return false;
  }
  logger.SetFileName(kTovChannelFlow, AsPattern(folder + "/PelixErr.TOVLOG"));
  logger.SetFileName(kTovChannelPort, AsPattern(folder + "/PelixPio.TOVLOG"));
  logger.SetLimits(kTovChannelFlow, 0x2800000, 5);
  logger.SetLimits(kTovChannelPort, 0xA00000, 8);
  logger.SetLevel(kTovChannelFlow, options.traceLevel);
  logger.SetLevel(kTovChannelPort, options.traceLevel);
  boxes.quiet = true;
  TovResult r = logger.StartLogging(kTovChannelFlow);
  if (r == 0) r = logger.StartLogging(kTovChannelPort);
  boxes.quiet = false;
  if (r != 0) {
    logger.StopLogging(kTovChannelFlow);
    Report("cannot start logging in the trace folder " + folder + ": " + FormatResultCode(r) +
           "choose another folder with --trace-dir");
    return false;
  }
  return true;
}

/// A socket folder that cannot be used: the folder and the rule it breaks.
void ReportSocketFolder(const std::string& folder, uint32_t r) {
  if (r == plat::kErrPathNotFound || r == plat::kErrFileNotFound) {
    Report("the socket folder " + folder + " does not exist; create it private to your user (mkdir -m 700 " +
           folder + ") or choose another socket with --pipe");
  } else if (r == plat::kErrAccessDenied) {
    Report("the socket folder " + folder +
           " is not private to your user: it must be a folder (not a symbolic link) that you own and that "
           "nobody else may open (mode 0700)\nfix it with chmod 700 " + folder + " or choose another socket with --pipe");
  } else {
    Report("cannot use the socket folder " + folder + ": " + FormatResultCode(r));
  }
}

/// The socket to serve, after checking that its folder is private to this
/// user; false (with the folder and the rule named) when it is not.
bool ResolveSocket(const Options& options, std::string* path) {
  std::string folder;
  uint32_t r = 0;
  if (options.pipe.empty()) {
    r = plat::UserRuntimeDirectory(&folder);
    *path = folder + "/" + kTovDebPipeName;
  } else {
    *path = options.pipe;
    folder = plat::SocketDirectory(options.pipe);
    r = plat::CheckPrivateDirectory(folder);
  }
  if (r == 0) return true;
  ReportSocketFolder(folder, r);
  return false;
}

/// Why the listener did not start, in the user's terms.
void ReportListenerFailure(const std::string& path, TovResult r) {
  if (r == plat::kErrPipeBusy) {
    Report("another program already serves the socket " + path + " (is pelix-debctrl running?)");
  } else if (r == plat::kErrAlreadyExists) {
    Report("cannot serve the socket " + path + ": a file that is not your socket is in the way; remove it or "
           "choose another socket with --pipe");
  } else if (r == plat::kErrAccessDenied) {
    ReportSocketFolder(plat::SocketDirectory(path), r);
  } else {
    Report("cannot serve the socket " + path + ": " + FormatResultCode(r));
  }
}

/// Session notifications in service mode: pipe clients drive their sessions
/// themselves, so the handler only answers (no cancel) on its own thread.
intptr_t OnSessionEvent(uint32_t, uintptr_t, intptr_t) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Every thread started from here on inherits the blocked signals, so that
  // only sigwait below sees SIGINT and SIGTERM.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A signal that still ends the program (SIGHUP) takes the unfinished
  // files of a running fetch with it; after SIGINT and SIGTERM the program
  // ends normally and removes them on exit.
  plat::RemoveTemporaryFilesOnSignals();

  // The family-18 commands with the local format and CAN analysis tasks.
  TovRegisterAllDebTasks();
  static StderrBoxes boxes;  // outlives every framework object
  plat::SetMessageBoxHandler(&boxes);

  // Checked before the port is taken, so that a socket problem is reported
  // as such and leaves the device alone.
  std::string path;
  if (!ResolveSocket(options, &path)) return 1;

  CTovCtrlLogger logger;
  if (!StartTraces(logger, boxes, options)) return 1;
  auto stopTraces = [&logger] {
    logger.StopLogging(kTovChannelFlow);
    logger.StopLogging(kTovChannelPort);
  };

  CTovDebCtrlProperty property;
  property.SetSessionFlag(0);
  property.SetLogger(&logger);
  property.SetTimeouts(5000, 5000, 5000);

  plat::ThreadNotifyTarget events(OnSessionEvent);
  auto manager = std::make_unique<CTovDebCtrlManager>();
  manager->SetProperty(&property);
  manager->SetNotifyWindow(0, &events);
  plat::Dcb dcb;
  dcb.BaudRate = options.speed;
  dcb.ByteSize = 8;
  dcb.Parity = 0;
  dcb.StopBits = 0;
  manager->SetPortSettings(options.port, dcb);
  manager->SetPipePath(path);
  manager->SetPipeIdleTimeout(static_cast<uint32_t>(options.idleTimeoutS * 1000));
  manager->SetReopenOnRequest(true);

  TovResult r = manager->OpenPort(0);
  if (r != 0) {
    Report(TovPortOpenFailureText(options.port, r));
    manager.reset();
    stopTraces();
    return 1;
  }
  r = manager->StartListener();
  if (r != 0) {
    ReportListenerFailure(path, r);
    manager->ClosePort();
    manager.reset();
    stopTraces();
    return 1;
  }
  std::fprintf(stderr, "pelix-debctrl: serving %s on %s\n", options.port.c_str(), path.c_str());

  int signal = 0;
  sigwait(&stop, &signal);
  std::fprintf(stderr, "pelix-debctrl: %s, closing\n", signal == SIGINT ? "interrupted" : "terminated");

  // Sessions first (a task waiting for a packet or writing to the line is
  // cancelled), then the listener and the port. A task that has not ended
  // within 10 s is blocked where nothing reaches it: the service does not
  // wait for it (its thread still uses the port and the traces, which go
  // with the process).
  manager->CloseAllSessions();
  if (!manager->WaitForNoSessions(10000)) {
    Report("a running task did not end within 10 s; exiting without it");
    std::fflush(nullptr);
    std::_Exit(1);
  }
  manager->ClosePort();
  manager.reset();
  stopTraces();
  return 0;
}

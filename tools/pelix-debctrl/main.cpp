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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>

#include "platform/Notify.h"
#include "platform/Sync.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovLogger.h"
#include "framework/TovPipe.h"
#include "framework/TovResult.h"
#include "framework/TovSession.h"
#include "decoding/TovDecodingTasks.h"

namespace {

constexpr const char* kUsage =
    "usage: pelix-debctrl --port DEV [--speed N] [--pipe PATH] [--trace-dir DIR] "
    "[--trace-level N] [--idle-timeout S]\n"
    "  --port DEV        serial device cabled to the library's debug port\n"
    "  --speed N         line speed in baud (default 115200; 8 data bits, no parity, 1 stop bit)\n"
    "  --pipe PATH       local socket to serve (default ZEL_TOV_DEBCTRL in the user's\n"
    "                    runtime directory)\n"
    "  --trace-dir DIR   folder of PelixErr.TOVLOG and PelixPio.TOVLOG (default: here)\n"
    "  --trace-level N   trace level 0 to 7 of both files (default 7)\n"
    "  --idle-timeout S  seconds a client may keep the service without sending a whole\n"
    "                    request (after identifying: in the middle of one); 0 = no limit\n"
    "                    (default 10)\n";

struct Options {
  std::string port;
  uint32_t speed = 115200;
  std::string pipe;
  std::string traceDir = ".";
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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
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
    ++i;
  }
  if (o->port.empty()) {
    std::fputs("pelix-debctrl: --port is required\n", stderr);
    return false;
  }
  return true;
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

  // The family-18 commands with the local format and CAN analysis tasks.
  TovRegisterAllDebTasks();

  CTovCtrlLogger logger;
  logger.SetFileName(kTovChannelFlow, options.traceDir + "/PelixErr.TOVLOG");
  logger.SetFileName(kTovChannelPort, options.traceDir + "/PelixPio.TOVLOG");
  logger.SetLimits(kTovChannelFlow, 0x2800000, 5);
  logger.SetLimits(kTovChannelPort, 0xA00000, 8);
  logger.SetLevel(kTovChannelFlow, options.traceLevel);
  logger.SetLevel(kTovChannelPort, options.traceLevel);
  logger.StartLogging(kTovChannelFlow);
  logger.StartLogging(kTovChannelPort);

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
  if (!options.pipe.empty()) manager->SetPipePath(options.pipe);
  manager->SetPipeIdleTimeout(static_cast<uint32_t>(options.idleTimeoutS * 1000));
  manager->SetReopenOnRequest(true);

  const TovResult opened = manager->OpenPort(1);
  if (opened != 0) {
    std::fprintf(stderr, "pelix-debctrl: cannot open the debug port %s: %s", options.port.c_str(),
                 FormatResultCode(opened).c_str());
    manager.reset();
    logger.StopLogging(kTovChannelFlow);
    logger.StopLogging(kTovChannelPort);
    return 1;
  }
  std::string path = options.pipe;
  if (path.empty()) TovDefaultPipePath(&path);
  std::fprintf(stderr, "pelix-debctrl: serving %s on %s\n", options.port.c_str(), path.c_str());

  int signal = 0;
  sigwait(&stop, &signal);
  std::fprintf(stderr, "pelix-debctrl: %s, closing\n", signal == SIGINT ? "interrupted" : "terminated");

  // Sessions first (each ends within a wait slice, a task waiting for a
  // packet is cancelled), then the listener and the port.
  manager->CloseAllSessions();
  for (int i = 0; i < 1000 && manager->GetSessionCount() > 0; ++i) plat::Sleep(10);
  manager->ClosePort();
  manager.reset();
  logger.StopLogging(kTovChannelFlow);
  logger.StopLogging(kTovChannelPort);
  return 0;
}

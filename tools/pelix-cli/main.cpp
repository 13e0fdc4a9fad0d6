// pelix-cli: the tool's commands from a shell. Talks to a running
// pelix-debctrl over its socket or opens the debug port itself, and runs the
// application's own jobs and workflows (log collection, NVRAM backup, drive
// dumps) with the command line answering what the GUI would ask.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxDoc.h"
#include "app/MurPxPaths.h"
#include "app/MurPxSettings.h"
#include "app/jobs/MurPxJob_GetDriveDump.h"
#include "app/jobs/MurPxJob_Nvram.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "app/jobs/MurPxLogFiles.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/NvramSteps.h"
#include "app/workflows/Workflows.h"
#include "commands/nvram/NvramBackupFile.h"
#include "commands/TovDebRequests.h"
#include "framework/TovPipe.h"
#include "framework/TovPortMessages.h"
#include "framework/TovResult.h"
#include "framework/TovTask.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "tools/pelix-cli/CliJobs.h"
#include "tools/pelix-cli/CliLinks.h"
#include "tools/pelix-cli/CliUi.h"
#include "tools/pelix-format/FormatMain.h"
#include "PelixVersion.h"

namespace {

using json = nlohmann::ordered_json;

// Exit statuses (also in --help and the manual page).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;      ///< the command failed (library, transfer or file)
constexpr int kExitUsage = 2;       ///< the command line was not understood
constexpr int kExitNoLibrary = 3;   ///< no connection: device, socket, or no answer
constexpr int kExitRefused = 4;     ///< files of the batch exist and --force was not given

/// NVRAM dumps and the large ES descriptors wait this long, as in the GUI.
constexpr uint32_t kLongLogTimeout = 600000;

const char kUsage[] =
    "usage: pelix-cli [--port DEV [--speed N] | --pipe PATH] [--json] [--force] COMMAND ARG...\n"
    "       pelix-cli format [pelix-format's options and arguments]\n"
    "       pelix-cli --help\n";

const char kHelp[] =
    "\n"
    "Runs one command against a Q470 library: through a running pelix-debctrl\n"
    "(--pipe, by default its socket ZEL_TOV_DEBCTRL in the user's runtime\n"
    "directory) or on the debug port itself (--port).\n"
    "\n"
    "Options:\n"
    "  --port DEV     serial device cabled to the library's debug port\n"
    "  --speed N      its line speed in baud (default 115200)\n"
    "  --pipe PATH    socket of a running pelix-debctrl\n"
    "  --json         print the result as one JSON object on standard output\n"
    "  --force        let collect overwrite files of an existing batch\n"
    "  --help         this text\n"
    "\n"
    "Commands (NODE is a node id such as 0x31 or its name such as ACC1; files\n"
    "are written by the program that holds the port, so give paths it can\n"
    "reach):\n"
    "  identify                 active nodes, firmware level and frames, as the\n"
    "                           GUI's event list shows them\n"
    "  version NODE             the code version of a node card\n"
    "  get-log NODE TYPE FILE   one log of a node into FILE (TYPE by number or\n"
    "                           name, see below)\n"
    "  nvram-backup FILE        the library's NVRAM backup into FILE\n"
    "  nvram-header FILE        the header of an NVRAM backup file\n"
    "  drive-dump FRAME DRIVE PREFIX\n"
    "                           the drive's two dumps, as the GUI takes them, into\n"
    "                           PREFIX_Frame_<FRAME>_Drive_<DRIVE>_A.dmp and _B.dmp\n"
    "  collect DIR BATCH        every log of every active node and the library VPD\n"
    "                           report into DIR, named as the GUI's Get Logs names\n"
    "                           them (\"BATCH Errorlog node ACC1.bin\", \"BATCH VPD\n"
    "                           Data.txt\", ...)\n"
    "  task FAMILY ID HEX       any task record: family (17, 18, 19), TaskID and the\n"
    "                           bytes after the header in hex (\"\" for none); prints\n"
    "                           the output record in hex\n"
    "  format ...               the local formatter, as pelix-format (see\n"
    "                           pelix-cli format --help)\n"
    "\n"
    "Output: the event-list lines on standard output; messages, failures (with\n"
    "the result code's text and the file or device concerned) and, on a\n"
    "terminal, a progress line on standard error. --json prints instead one\n"
    "object on every exit: {\"command\", \"ok\", \"result\", \"resultText\", \"events\",\n"
    "\"messages\", \"files\", \"rescueFiles\", ...} with the command's own fields;\n"
    "result is the code of the first failure. A FILE that is standard output\n"
    "(/dev/stdout) gets the file's bytes alone; every line goes to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  the command succeeded\n"
    "  1  the command failed (the library refused, the line broke, a file could\n"
    "     not be written)\n"
    "  2  the command line was not understood\n"
    "  3  no library: the device or socket cannot be opened, or nothing answered\n"
    "  4  collect found files of the batch in DIR and --force was not given\n"
    "\n"
    "Log types (TYPE):\n";

struct Options {
  std::string port;
  std::string pipe;
  uint32_t speed = 115200;
  bool json = false;
  bool force = false;
  std::vector<std::string> args;  ///< the command and its arguments
};

void Err(const std::string& text) { std::fprintf(stderr, "pelix-cli: %s\n", text.c_str()); }

/// From the command line before anything else: --json was given (its object
/// then ends every run, a refused command line included) and the command.
bool gJson = false;
std::string gCommand;
/// Where the lines of the run go (the event list, answers, the JSON object):
/// standard output, or standard error when a file the command writes is
/// standard output itself, which then carries that file's bytes alone.
FILE* gOut = stdout;

/// The result code's text on one line.
std::string ResultText(TovResult r) {
  std::string t = FormatResultCode(r);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  for (char& c : t) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return t;
}

void PrintJson(const json& result) {
  // JSON is text: bytes of a name that are not UTF-8 show as U+FFFD there.
  std::fprintf(gOut, "%s\n", result.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  std::fflush(gOut);
}

/// Ends a run that failed before a connection was made: with --json its
/// object, with the failure's result code and the message.
int EarlyExit(int status, TovResult r, const std::string& message) {
  if (!gJson) return status;
  json j;
  j["command"] = gCommand.empty() ? json(nullptr) : json(gCommand);
  j["ok"] = false;
  j["exitStatus"] = status;
  j["result"] = r;
  j["resultText"] = ResultText(r);
  j["events"] = json::array();
  j["messages"] = json::array({message});
  j["files"] = json::array();
  PrintJson(j);
  return status;
}

int UsageError(const std::string& text) {
  Err(text);
  std::fputs(kUsage, stderr);
  return EarlyExit(kExitUsage, plat::kErrInvalidParameter, text);
}

/// True when path names this program's standard output (/dev/stdout,
/// /proc/self/fd/1, or the file standard output was redirected to).
bool IsStandardOutput(const std::string& path) {
  struct stat out {}, target {};
  return ::fstat(1, &out) == 0 && ::stat(path.c_str(), &target) == 0 && out.st_dev == target.st_dev &&
         out.st_ino == target.st_ino;
}

/// A private folder for a file that is to go to standard output: the
/// program that holds the port writes it there, then it is copied. Removed
/// with what it holds, unless Keep was called.
class StdoutStage {
 public:
  StdoutStage() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelix-cli-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~StdoutStage() {
    if (!dir_.empty() && !keep_) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  bool Ok() const { return !dir_.empty(); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  void Keep() { keep_ = true; }

 private:
  std::string dir_;
  bool keep_ = false;
};

/// Copies the file at path to standard output. 0 or the platform error.
uint32_t CopyToStandardOutput(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return plat::ErrorFromErrno(errno);
  std::fflush(stdout);
  std::vector<char> buffer(1 << 16);
  uint32_t error = 0;
  size_t n = 0;
  while (error == 0 && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(1, buffer.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = plat::ErrorFromErrno(w < 0 ? errno : EIO);
        break;
      }
      done += static_cast<size_t>(w);
    }
  }
  if (error == 0 && std::ferror(in)) error = plat::kErrReadFault;
  std::fclose(in);
  return error;
}

/// Makes the folder path (and those above it) and checks that files can be
/// created in it. 0, or the platform error with *why naming the folder
/// concerned.
uint32_t MakeFolder(const std::string& path, std::string* why) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        *why = part + " is not a folder";
        return plat::kErrDirectory;
      }
    } else if (errno != ENOENT || (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)) {
      *why = "cannot create the folder " + part;
      return plat::ErrorFromErrno(errno);
    }
    if (end == std::string::npos) break;
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    *why = "cannot write in the folder " + path;
    return plat::ErrorFromErrno(errno);
  }
  return 0;
}

/// A whole number (decimal, or hex with 0x) in [0, max].
std::optional<unsigned long> Number(const std::string& text, unsigned long max) {
  if (text.empty() || text[0] == '-') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return std::nullopt;
  return v;
}

std::string Squeezed(const std::string& text) {
  std::string s;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

/// A node by id or by its name (ACC1 or ACC01, any case).
std::optional<uint8_t> ParseNode(const std::string& text) {
  if (const auto n = Number(text, 255)) return static_cast<uint8_t>(*n);
  const std::string want = Squeezed(text);
  for (int n = 1; n < 256; ++n) {
    const auto id = static_cast<uint8_t>(n);
    for (const NodeNameRule rule : {NodeNameRule::File, NodeNameRule::Tree}) {
      const std::string name = NodeName(id, rule);
      if (name != "NA" && Squeezed(name) == want) return id;
    }
  }
  return std::nullopt;
}

/// A log type by number or by name ("Error Log", "errorlog", "error-log").
std::optional<uint8_t> ParseLogType(const std::string& text) {
  if (const auto n = Number(text, 255)) return static_cast<uint8_t>(*n);
  const std::string want = Squeezed(text);
  if (want.empty()) return std::nullopt;
  for (const LibraryLogType& t : LibraryLogTypes()) {
    if (Squeezed(t.treeName) == want || Squeezed(t.progressName) == want || Squeezed(t.fileStem) == want) {
      return t.type;
    }
  }
  return std::nullopt;
}

std::string LogTypeTable() {
  std::string s;
  for (const LibraryLogType& t : LibraryLogTypes()) {
    char line[96];
    std::snprintf(line, sizeof line, "  %3u  %-22s (%s)\n", t.type, t.progressName, t.fileStem);
    s += line;
  }
  return s;
}

std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == ',') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

/// The path made absolute, its bytes as given.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(std::strlen(cwd.c_str()));
  std::string rel = path;
  while (rel.starts_with("./")) rel.erase(0, 2);
  return (cwd == "/" ? "" : cwd) + "/" + rel;
}

/// The framework's own message boxes (a trace file it cannot write, ...)
/// on standard error under the program's name. Quiet while the trace files
/// start: when another Pelix program (pelix-debctrl, the GUI) writes them,
/// this run goes without, as the other program traces the port.
class StderrBoxes final : public plat::MessageBoxHandler {
 public:
  int Show(const std::string& text, const std::string&, uint32_t flags) override {
    if (!quiet.load()) {
      std::string t = text;
      while (!t.empty() && t.back() == '\n') t.pop_back();
      for (size_t at = 0; (at = t.find("\n\n", at)) != std::string::npos;) t.erase(at, 1);
      std::fprintf(stderr, "pelix-cli: %s\n", t.c_str());
    }
    const uint32_t buttons = flags & 0xF;
    return buttons == plat::kMbYesNo || buttons == plat::kMbYesNoCancel ? plat::kIdYes : plat::kIdOk;
  }
  std::atomic<bool> quiet{false};
};

StderrBoxes& FrameworkBoxes() {
  static StderrBoxes boxes;  // outlives every framework object
  return boxes;
}

/// Prints the event list as it grows (text mode) and keeps it for --json.
class EventSink final : public CMurPxViewSink {
 public:
  EventSink(CMurPxDoc& doc, CCliUi& ui, bool print) : print_(print), doc_(doc), ui_(ui) {}
  void OnUpdate(int hint) override {
    if (hint != HintNewMessages) return;
    for (QString line : doc_.TakePendingMessages()) {
      for (const auto& [from, to] : renamed) line.replace(from, to);
      events.push_back(PathToBytes(line));
      if (print_) {
        ui_.Say("");  // clears a progress line
        std::fprintf(gOut, "%s\n", PathToBytes(line).c_str());
        std::fflush(gOut);
      }
    }
  }
  std::vector<std::string> events;
  /// Files written under a private name and then renamed: the lines name
  /// the final file.
  std::vector<std::pair<QString, QString>> renamed;
  /// Whether new lines go to standard output.
  bool print_;

 private:
  CMurPxDoc& doc_;
  CCliUi& ui_;
};

/// One run of a connected command: the UI, the document on its link, the
/// event list, and the JSON result being built.
class Session {
 public:
  Session(const Options& o, CCliUi::Answers answers)
      : options_(o),
        ui_(std::move(answers), !o.json && isatty(2) != 0, true),
        doc_(Settings(o), MakeLink(o), ui_),
        events_(doc_, ui_, !o.json) {
    doc_.AddView(&events_);
    result_["command"] = o.args[0];
    if (!pipe_.empty()) {
      // The port belongs to pelix-debctrl: the lines about it say so.
      const QString socket = QString::fromStdString(pipe_);
      events_.renamed.emplace_back(QStringLiteral("Opened the debug port %1 at %2 baud.").arg(socket).arg(o.speed),
                                   QStringLiteral("Connected to pelix-debctrl on %1.").arg(socket));
      events_.renamed.emplace_back(QStringLiteral("Closed the debug port %1.").arg(socket),
                                   QStringLiteral("Disconnected from pelix-debctrl on %1.").arg(socket));
    }
  }
  ~Session() {
    doc_.OnCloseDocument();
    doc_.RemoveView(&events_);
  }

  CMurPxDoc& Doc() { return doc_; }
  EventSink& Events() { return events_; }
  CCliUi& Ui() { return ui_; }
  json& Result() { return result_; }
  bool Json() const { return options_.json; }

  /// Sets up the trace files and the link, opens the port (or reaches the
  /// debug control) and identifies the library. False (reported) when
  /// there is no library to talk to.
  bool Connect() {
    FrameworkBoxes().quiet = true;
    doc_.Connection().SetUp(!options_.port.empty());  // pelix-debctrl traces its port
    FrameworkBoxes().quiet = false;
    // The identification's lines are the output of identify only, once it
    // succeeded (a failure is told on standard error).
    const bool print = events_.print_;
    events_.print_ = false;
    const size_t before = events_.events.size();
    const bool open = doc_.Connection().Open();
    events_.print_ = print;
    if (!open && openFailure_) {
      // The event lines of the failure are this program's own words too.
      events_.events.resize(before);
      for (const QString& line : QString::fromStdString(openFailureText_).trimmed().split(QLatin1Char('\n'))) {
        events_.events.push_back(line.toStdString());
      }
    }
    if (open && print && options_.args[0] == "identify") {
      for (const std::string& line : events_.events) std::fprintf(gOut, "%s\n", line.c_str());
      std::fflush(gOut);
    }
    if (open) return true;
    if (!openFailure_) {
      // No answer, or none with an active node: the identification's result
      // or the time-out it amounts to.
      const TovResult r = doc_.Connection().OpenResult();
      Fail(r != 0 ? r : plat::kErrTimeout, "the library did not answer on " + Target());
    }
    return false;
  }

  /// Reports a failure: the text (naming the file, device or socket) with
  /// the result code's text, and the text of detail (a platform error or the
  /// code behind r) on a line of its own, on standard error and in the JSON
  /// messages. The first failure's code is the run's result.
  void Fail(TovResult r, const std::string& about, uint32_t detail = 0) {
    std::vector<std::string> lines{about + ": " + ResultText(r)};
    if (detail != 0 && detail != r) lines.push_back(about + ": " + ResultText(detail));
    for (const std::string& text : lines) {
      Err(text);  // standard error in either mode: standard output is the result
      errors_.push_back(text);
    }
    if (!failed_) {
      failed_ = true;
      result_["result"] = r;
      result_["resultText"] = ResultText(r);
    }
  }
  /// A file the run wrote; a rescue holds only what arrived before a failure.
  void AddFile(const std::string& path, bool rescue = false) {
    files_.push_back(path);
    if (rescue) rescues_.push_back(path);
  }
  /// A message that is no failure (a file written with a warning).
  void Warn(const std::string& text) {
    Err(text);
    errors_.push_back(text);
  }

  /// Prints the JSON result (with --json) and returns the exit status.
  int Finish(int status) {
    if (!options_.json) return status;
    result_["ok"] = status == kExitOk;
    result_["exitStatus"] = status;
    if (!failed_) {
      // Every failure is reported through Fail; a status without one would
      // be a fault of this program, not a success.
      const TovResult r = status == kExitOk ? 0 : plat::kErrGenFailure;
      result_["result"] = r;
      result_["resultText"] = ResultText(r);
    }
    result_["events"] = events_.events;
    json messages = json::array();
    for (const QString& b : ui_.Boxes()) messages.push_back(b.toStdString());
    for (const std::string& e : errors_) messages.push_back(e);
    result_["messages"] = messages;
    result_["files"] = files_;
    result_["rescueFiles"] = rescues_;
    PrintJson(result_);
    return status;
  }

  /// The device or socket, for messages.
  std::string Target() const { return options_.port.empty() ? "the socket " + pipe_ : options_.port; }

 private:
  /// The socket with --pipe or by default; empty with --port.
  static std::string PipePath(const Options& o) {
    std::string path = o.pipe;
    if (o.port.empty() && path.empty()) TovDefaultPipePath(&path);
    return o.port.empty() ? path : std::string();
  }

  static ToolSettings Settings(const Options& o) {
    ToolSettings s = ToolSettings::Defaults();
    s.port = QString::fromStdString(o.port.empty() ? PipePath(o) : o.port);
    s.portSpeed = static_cast<int32_t>(o.speed);
    return s;
  }

  std::unique_ptr<CMurPxLink> MakeLink(const Options& o) {
    std::unique_ptr<CMurPxLink> inner = o.port.empty() ? MakePipeLink(pipe_) : MakeDebCtrlLink();
    return WatchOpen(std::move(inner), [this](TovResult r) { OnOpenFailure(r); });
  }

  /// The open failure in this program's words, in place of the GUI's box.
  void OnOpenFailure(TovResult r) {
    openFailure_ = true;
    std::string text;
    if (!options_.port.empty()) {
      text = TovPortOpenFailureText(options_.port, r);
    } else {
      text = "cannot reach pelix-debctrl on the socket " + pipe_ + ": " + ResultText(r) + "\n";
      if (r == plat::kErrFileNotFound || r == plat::kErrPathNotFound) {
        text += "Start it first (pelix-debctrl --port DEV --pipe " + pipe_ +
                ") or open the port yourself with --port DEV.\n";
      }
    }
    ui_.ReplaceNextBox(text);
    openFailureText_ = text;
    if (!failed_) {
      failed_ = true;
      result_["result"] = r;
      result_["resultText"] = ResultText(r);
    }
  }

  const Options& options_;
  const std::string pipe_ = PipePath(options_);
  CCliUi ui_;
  CMurPxDoc doc_;
  EventSink events_;
  json result_ = json::object();
  std::vector<std::string> errors_;
  std::vector<std::string> files_;
  std::vector<std::string> rescues_;
  bool openFailure_ = false;
  std::string openFailureText_;
  bool failed_ = false;
};

/// The library as identification found it.
void Identify(Session& s) {
  const CMurPxCfgSysData& cfg = s.Doc().Config();
  json nodes = json::array();
  for (const uint8_t n : cfg.activeNodes) {
    char id[8];
    std::snprintf(id, sizeof id, "0x%02X", n);
    nodes.push_back({{"id", id}, {"name", NodeFileName(n)}});
  }
  s.Result()["nodes"] = nodes;
  s.Result()["firmwareLevel"] = cfg.firmwareLevel;
  s.Result()["driveFrames"] = cfg.numDriveFrames;
}

/// Runs a task job; on failure reports it naming what it was about.
bool RunTask(Session& s, CCliTaskJob& job, const std::string& about) {
  const TovResult r = job.Run(true);
  if (r == 0) return true;
  s.Fail(r, about);
  return false;
}

int CmdVersion(Session& s, uint8_t node) {
  CCliTaskJob job(s.Doc(), tovreq::GetCodeVersion(node), QStringLiteral("Retrieving code version"));
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", node);
  if (!RunTask(s, job, std::string("code version of node ") + name)) return kExitFailed;
  const std::optional<std::string> v = tovreq::ReadCodeVersion(job.Output());
  if (!v) {
    s.Fail(tov::kDebInvalidData, std::string("code version of node ") + name);
    return kExitFailed;
  }
  s.Result()["node"] = name;
  s.Result()["version"] = *v;
  if (!s.Json()) std::fprintf(gOut, "%s\n", v->c_str());
  return kExitOk;
}

/// One log of a node into file; a file that is standard output is fetched
/// into a private folder first and then copied there. A failed fetch leaves
/// nothing under the name; what arrived before a failure is named.
int CmdGetLog(Session& s, uint8_t node, uint8_t type, const std::string& file) {
  const bool longWait = type == kLogNvramDump || type == kLogNvramDumpUnchecked ||
                        (type == kLogEsDescriptors && EsDescriptorsAreLarge(s.Doc().Config().firmwareLevel));
  std::optional<RaisedTimeouts> raise;
  if (longWait) raise = RaisedTimeouts{kLongLogTimeout, kLongLogTimeout};
  std::optional<StdoutStage> stage;
  std::string fetch = file;
  if (IsStandardOutput(file)) {
    stage.emplace();
    if (!stage->Ok()) {
      s.Fail(tov::kDebCreateFileFailed, "a private folder for " + file, plat::ErrorFromErrno(errno));
      return kExitFailed;
    }
    fetch = stage->File("log.bin");
    s.Events().renamed.emplace_back(PathFromBytes(fetch), PathFromBytes(file));
  }
  const LibraryLogType* t = FindLibraryLogType(type);
  const QString what = t != nullptr ? QLatin1String(t->progressName) : QStringLiteral("log %1").arg(type);
  CCliTaskJob job(s.Doc(), tovreq::GetLog(node, type, fetch),
                  QStringLiteral("Retrieving %1 of %2").arg(what, QString::fromStdString(NodeFileName(node))), raise);
  s.Doc().AddMessage(PathFromBytes(fetch));
  job.Run(true);
  const TovResult r = job.GetResult();
  const auto out = tovreq::ReadLogFetch(job.Output());
  const uint32_t error = out ? out->fileError : 0;
  if (r == 0 && error == 0) {
    if (stage) {
      if (const uint32_t w = CopyToStandardOutput(fetch)) {
        s.Fail(tov::kDebWriteFileFailed, file, w);
        return kExitFailed;
      }
    }
    if (out) s.Result()["bytes"] = out->bytes;
    s.AddFile(file);
    return kExitOk;
  }
  const CollectedFile left = LogFetchOutcome(PathFromBytes(fetch), r, out);
  for (const QString& line : FileErrorLines(error)) s.Doc().AddMessage(line);
  if (left.rescue) {
    // What a failed fetch kept is named where the engineer looks for it.
    s.Doc().AddMessage(left.written);
    if (stage) stage->Keep();
    s.AddFile(PathToBytes(left.written), true);
  }
  if (r != 0) {
    s.Fail(r, file, error);
  } else {
    // Written, with a warning (an NVRAM dump that is no sound backup).
    s.Fail(error, file);
  }
  if (left.rescue) s.Warn(file + ": what arrived before the failure is in " + PathToBytes(left.written));
  return kExitFailed;
}

int CmdTask(Session& s, uint16_t family, uint16_t id, const std::vector<uint8_t>& payload) {
  const size_t header = family == kTovTaskTypeDebug ? kTovDebHeaderSize : kTovRecordHeaderSize;
  std::vector<uint8_t> record(header + payload.size());
  if (family == kTovTaskTypeDebug) {
    TovPutDebInputHeader(record.data(), id);
  } else {
    TovPutRecordHeader(record.data(), family, id);
  }
  std::copy(payload.begin(), payload.end(), record.begin() + static_cast<ptrdiff_t>(header));
  CCliTaskJob job(s.Doc(), record, QStringLiteral("Running task %1 of family %2").arg(id).arg(family));
  const TovResult r = job.Run(true);
  const std::string hex = Hex(job.Output());
  s.Result()["family"] = family;
  s.Result()["taskId"] = id;
  s.Result()["output"] = hex;
  if (!hex.empty() && !s.Json()) std::fprintf(gOut, "%s\n", hex.c_str());
  if (r != 0) {
    s.Fail(r, "task " + std::to_string(id) + " of family " + std::to_string(family));
    return kExitFailed;
  }
  return kExitOk;
}

/// Runs a workflow of the application under its command's row.
Outcome RunWorkflow(Session& s, int command, const Workflow& workflow = {}) {
  return RunCommandWorkflow(s.Doc(), command, workflow);
}

int CmdCollect(Session& s, const std::string& dir, const std::string& batch) {
  CollectionRecord record;
  const Outcome o = RunWorkflow(s, kBtnLibraryGetLogs,
                                [&record](CMurPxWorkflowContext& ctx) { return CollectLibraryLogs(ctx, &record); });
  if (s.Ui().OverwriteRefused()) {
    s.Fail(plat::kErrFileExists, "files of the batch " + batch + " exist in " + dir + "; add --force to overwrite them");
    return kExitRefused;
  }
  // The files this run wrote, rescues marked; every failed fetch named.
  for (const CollectedFile& f : record.files) {
    if (!f.written.isEmpty()) s.AddFile(PathToBytes(f.written), f.rescue);
    if (f.status == 0 && (f.fileError & 0x20000000u) != 0) {
      s.Warn(PathToBytes(f.requested) + ": " + ResultText(f.fileError));
    }
    if (f.status == 0 || f.status == kJobCanceled) continue;
    const std::string about = PathToBytes(f.requested);
    s.Fail(f.status, about, f.fileError);
    if (f.rescue) s.Warn(about + ": what arrived before the failure is in " + PathToBytes(f.written));
  }
  if (o == Outcome::Completed) return kExitOk;
  if (o == Outcome::Cancelled && record.files.empty()) {
    s.Fail(tov::kTaskCanceled, "collecting the logs into " + dir);
  } else if (record.firstFailure == 0) {
    // Stopped before any log was fetched (the frames' drive lists).
    s.Fail(tov::kDebNoDeviceInfo, "collecting the logs into " + dir);
  } else if (o == Outcome::Cancelled) {
    s.Fail(tov::kTaskCanceled, "collecting the logs into " + dir);
  }
  return kExitFailed;
}

int CmdDriveDump(Session& s, int frame, int drive, const std::string& prefix) {
  const DrivePick pick{static_cast<uint8_t>(frame - 1), static_cast<uint8_t>(drive - 1)};
  CMurPxJob_GetDriveDump job(s.Doc(), PathFromBytes(prefix), {pick});
  job.SetResultBox(false);
  const TovResult r = job.Run(true);
  // What the job wrote in this run: an earlier dump of that name does not count.
  const std::vector<WrittenFile>& written = s.Doc().WrittenFiles();
  for (const WrittenFile& w : written) {
    if (w.rescue) s.AddFile(PathToBytes(w.path), true);
  }
  bool allThere = true;
  for (const char half : {'A', 'B'}) {
    const QString file = CMurPxJob_GetDriveDump::DumpFileName(PathFromBytes(prefix), pick, half);
    if (std::find(written.begin(), written.end(), WrittenFile{file, false}) != written.end()) {
      s.AddFile(PathToBytes(file));
    } else {
      allThere = false;
    }
  }
  if (r != 0 || !allThere) {
    // The first dump that is missing is the one that failed.
    for (const char half : {'A', 'B'}) {
      const QString file = CMurPxJob_GetDriveDump::DumpFileName(PathFromBytes(prefix), pick, half);
      if (std::find(written.begin(), written.end(), WrittenFile{file, false}) == written.end()) {
        s.Fail(r != 0 ? r : tov::kDebInvalidData, "dump of drive " + std::to_string(drive) + " in frame " +
                                                    std::to_string(frame) + " into " + PathToBytes(file));
        break;
      }
    }
    return kExitFailed;
  }
  return kExitOk;
}

/// The backup through the GUI's own step into a private name in FILE's
/// folder, then moved onto FILE: a failed backup leaves FILE as it was.
int CmdNvramBackup(Session& s, const std::string& file) {
  const QString target = PathFromBytes(file);
  QString prefix = PathFromBytes(file.substr(0, file.rfind('/')) + "/.pelix-cli-" + std::to_string(getpid()));
  // Standard output takes the finished backup as a copy.
  std::optional<StdoutStage> stage;
  if (IsStandardOutput(file)) {
    stage.emplace();
    if (!stage->Ok()) {
      s.Fail(tov::kDebCreateFileFailed, "a private folder for " + file, plat::ErrorFromErrno(errno));
      return kExitFailed;
    }
    prefix = PathFromBytes(stage->File("backup"));
  }
  std::optional<QString> written;
  TovResult failure = 0;
  s.Events().renamed.emplace_back(CMurPxJob_GetNVRAMBackup::BackupFileName(prefix), target);
  const Outcome o = RunWorkflow(s, kCmdBackupNvram, [&](CMurPxWorkflowContext& ctx) {
    Outcome stop = Outcome::Failed;
    written = BackupNvramInto(ctx, prefix, &stop, &failure);
    return written ? Outcome::Completed : stop;
  });
  if (o != Outcome::Completed || !written) {
    if (written) plat::RemoveFile(PathToBytes(*written));
    s.Fail(failure != 0 ? failure : tov::kTaskCanceled, "the NVRAM backup into " + file);
    return kExitFailed;
  }
  if (stage) {
    if (const uint32_t w = CopyToStandardOutput(PathToBytes(*written))) {
      s.Fail(tov::kDebWriteFileFailed, file, w);
      return kExitFailed;
    }
  } else if (const uint32_t r = plat::RenameFile(PathToBytes(*written), file)) {
    plat::RemoveFile(PathToBytes(*written));
    s.Fail(tov::kDebCreateFileFailed, file, r);
    return kExitFailed;
  }
  s.AddFile(file);
  return kExitOk;
}

/// Reads the header of a backup file at hand: no library is needed.
int CmdNvramHeader(Session& s, const std::string& file) {
  std::vector<uint8_t> out(nvram::kHeaderSummarySize);
  TovResult cause = 0;
  uint32_t osError = 0;
  const TovResult r = nvram::FillHeaderSummary(file, out.data(), &cause, &osError);
  const auto h = r == 0 ? tovreq::ReadNvramHeader(out) : std::nullopt;
  if (!h) {
    s.Fail(r != 0 ? r : tov::kDebNvramGetHeaderFailed, file, osError != 0 ? osError : cause);
    return kExitFailed;
  }
  const std::pair<const char*, const std::string*> fields[] = {
      {"serial", &h->serial}, {"name", &h->name}, {"codeLevel", &h->codeLevel},
      {"timestamp", &h->timestamp}, {"comment", &h->comment}};
  const char* labels[] = {"Library Serial Number", "Library Name", "Code Level", "Time Stamp", "User Data"};
  for (size_t i = 0; i < std::size(fields); ++i) {
    s.Result()[fields[i].first] = QString::fromLatin1(fields[i].second->c_str()).toStdString();
    if (!s.Json()) std::fprintf(gOut, "%s: %s\n", labels[i], fields[i].second->c_str());
  }
  return kExitOk;
}

/// Checks the arguments of a connected command before anything is opened.
struct Command {
  const char* name;
  size_t args;
};
constexpr Command kCommands[] = {{"identify", 0},     {"version", 1},      {"get-log", 3},
                                 {"nvram-backup", 1}, {"nvram-header", 1}, {"drive-dump", 3},
                                 {"collect", 2},      {"task", 3}};

int Run(const Options& o) {
  const std::string& cmd = o.args[0];
  const Command* c = nullptr;
  for (const Command& k : kCommands) {
    if (cmd == k.name) c = &k;
  }
  if (c == nullptr) return UsageError("unknown command '" + cmd + "'");
  if (o.args.size() != c->args + 1) return UsageError(cmd + " takes " + std::to_string(c->args) + " argument(s)");
  const auto& a = o.args;

  // Arguments are checked before the port is touched.
  std::optional<uint8_t> node, type;
  std::optional<unsigned long> frame, drive, family, taskId;
  std::optional<std::vector<uint8_t>> payload;
  CCliUi::Answers answers;
  std::string path;
  if (cmd == "version" || cmd == "get-log") {
    node = ParseNode(a[1]);
    if (!node) return UsageError("unknown node '" + a[1] + "' (a number such as 0x31 or a name such as ACC1)");
  }
  if (cmd == "get-log") {
    type = ParseLogType(a[2]);
    if (!type) return UsageError("unknown log type '" + a[2] + "' (see --help)");
    path = Absolute(a[3]);
  }
  if (cmd == "nvram-backup" || cmd == "nvram-header") path = Absolute(a[1]);
  if (cmd == "drive-dump") {
    frame = Number(a[1], 255);
    drive = Number(a[2], 255);
    if (!frame || *frame == 0) return UsageError("bad frame '" + a[1] + "' (1 for the first)");
    if (!drive || *drive == 0) return UsageError("bad drive '" + a[2] + "' (1 for the first)");
    path = Absolute(a[3]);
  }
  if (cmd == "collect") {
    path = Absolute(a[1]);
    const QString problem = BatchNameProblem(PathFromBytes(a[2]));
    if (a[2].empty() || !problem.isEmpty()) return UsageError("bad batch name '" + a[2] + "': " + problem.toStdString());
    std::string why;
    if (const uint32_t r = MakeFolder(path, &why)) {
      const std::string text = why + ": " + ResultText(r);
      Err(text);
      return EarlyExit(kExitFailed, r, text);
    }
    answers.logsFolder = PathFromBytes(path);
    answers.batchName = PathFromBytes(a[2]);
    answers.overwrite = o.force;
  }
  if (cmd == "task") {
    family = Number(a[1], 0xFFFF);
    taskId = Number(a[2], 0xFFFF);
    payload = ParseHex(a[3]);
    if (!family) return UsageError("bad family '" + a[1] + "'");
    if (!taskId) return UsageError("bad TaskID '" + a[2] + "'");
    if (!payload) return UsageError("bad hex '" + a[3] + "'");
  }

  // Standard output as the file written carries its bytes alone.
  if ((cmd == "get-log" || cmd == "nvram-backup") && IsStandardOutput(path)) gOut = stderr;

  Session s(o, answers);
  if (cmd == "nvram-header") return s.Finish(CmdNvramHeader(s, path));
  if (!s.Connect()) return s.Finish(kExitNoLibrary);
  int status = kExitOk;
  if (cmd == "identify") {
    Identify(s);
  } else if (cmd == "version") {
    status = CmdVersion(s, *node);
  } else if (cmd == "get-log") {
    status = CmdGetLog(s, *node, *type, path);
  } else if (cmd == "nvram-backup") {
    status = CmdNvramBackup(s, path);
  } else if (cmd == "drive-dump") {
    status = CmdDriveDump(s, static_cast<int>(*frame), static_cast<int>(*drive), path);
  } else if (cmd == "collect") {
    status = CmdCollect(s, path, a[2]);
  } else if (cmd == "task") {
    status = CmdTask(s, static_cast<uint16_t>(*family), static_cast<uint16_t>(*taskId), *payload);
  }
  return s.Finish(status);
}

}  // namespace

int main(int argc, char** argv) {
  // Ended by a signal, the program takes its unfinished files with it.
  plat::RemoveTemporaryFilesOnSignals();
  // --version answers at once, as --help does (after "format" it is
  // pelix-format's, which answers it the same way).
  for (int i = 1; i < argc && std::strcmp(argv[i], "format") != 0; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("pelix-cli %s\n", kPelixVersion);
      return 0;
    }
  }
  // --json anywhere on the line holds for every exit, a refused line included.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" || arg == "--pipe" || arg == "--speed") {
      ++i;
    } else if (arg == "--json") {
      gJson = true;
    } else if (gCommand.empty() && (arg.empty() || arg[0] != '-')) {
      if (arg == "format") break;  // pelix-format's own output
      gCommand = arg;
    }
  }
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (o.args.empty() && arg == "format") return RunPelixFormat(argc - i, argv + i, "pelix-cli format");
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s%s", kUsage, kHelp, LogTypeTable().c_str());
      return kExitOk;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "--port" || arg == "--pipe" || arg == "--speed") {
      if (!hasValue) return UsageError(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--port") o.port = value;
      if (arg == "--pipe") o.pipe = value;
      if (arg == "--speed") {
        const auto n = Number(value, 4000000);
        if (!n || *n < 50) return UsageError("invalid speed '" + value + "'");
        o.speed = static_cast<uint32_t>(*n);
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg.find_first_not_of("-") != std::string::npos &&
               !std::isdigit(static_cast<unsigned char>(arg[1]))) {
      return UsageError("unknown option '" + arg + "'");
    } else {
      o.args.push_back(arg);
    }
  }
  if (o.args.empty()) return UsageError("no command given");
  if (!o.port.empty() && !o.pipe.empty()) return UsageError("give either --port or --pipe, not both");
  if (o.port.empty() && o.speed != 115200) return UsageError("--speed goes with --port");

  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  // A reader of standard output that goes away is a failed write, not an end.
  std::signal(SIGPIPE, SIG_IGN);
  plat::SetMessageBoxHandler(&FrameworkBoxes());
  return Run(o);
}

// The command catalogue: one row per item of the "Commands" menu and per
// working button of the form (CommandTable), saying when it is available, its
// firmware-level gate, the confirmation asked before acting, the session
// time-outs it raises, its help topic, its workflow and its outcome lines.
// The menus, the view, the workflow runner and a command-line front end all
// read the same rows.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CMurPxDoc;
class CMurPxLink;
class CMurPxWorkflowContext;

/// When a command can be chosen.
enum class EnableRule {
  Always,  ///< always
  Port,    ///< while the port is open
  Frames,  ///< while the port is open and a frame is known
  Never,   ///< always grayed
};

/// One entry of the "Commands" menu or a form button (name and rule only).
struct CommandInfo {
  int id;
  const char* text;  ///< the menu text or button text
  EnableRule rule;
};

// Command ids of the menus and buttons.
enum CommandId : int {
  kCmdViewErrorLog = 32777,
  kCmdResetFcWwnn = 32772,
  kCmdChangeDriveSerial = 32779,
  kCmdUpdateLtoDriveVpd = 32780,
  kCmdLibrarySerialLength = 32781,
  kCmdBackupNvram = 32783,
  kCmdRestoreNvram = 32832,
  kCmdResetCfCard = 32784,
  kCmdPurgeDriveFlashDump = 32785,
  kCmdSetGripperType = 32786,
  kCmdSetCalibOffsetMode = 32787,
  kCmdSetImpactDetection = 32788,
  kCmdVx9PreCheck = 32790,
  kCmdVx9PostCheck = 32791,
  kCmdAccessorGain = 32792,
  kCmdNodeCardCheckType = 32795,
  kCmdMemoryVerification = 32811,
  kCmdClearNvram = 32816,
  kCmdIoFullTest = 32814,
  kCmdDirectShuttleCodeLoad = 32827,
  kCmdJiggleErp = 32834,
  kCmdClearEsData = 32835,
  kCmdInventoryChecksum = 32837,
  kCmdClearFrameDriveData = 32841,
  kCmdSetOnOfflineSlots = 32843,
  kCmdHdSingleDeepOffset = 32846,
  kCmdEnableCodSFrames = 32847,
  kCmd10CharVolser = 32848,
  kCmdEnableKirt = 32850,
  kCmdAnalyzeCanBusStatus = 32801,
  // "Comm Port", "Set Up" and "Help".
  kCmdCommProperties = 32771,
  kCmdEnableServiceCommands = 32773,
  kCmdLogFileLocation = 32774,
  kCmdOpenCommPort = 32775,
  kCmdCloseCommPort = 32776,
  kCmdHelpTopics = 32844,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  // Form buttons.
  kBtnQuit = 1,
  kBtnLibraryLoadCode = 1000,
  kBtnLibraryGetLogs = 1006,
  kBtnDriveGetLogs = 1017,
  kBtnDriveLoadCode = 1018,
  kBtnRemoteService = 1088,
  kBtnControlPortLoadCode = 1197,
  kBtnControlPortGetLogs = 1198,
  kBtnShuttleGetLogs = 2113,
  kBtnShuttleLoadCode = 2114,
};

/// How a command ended, for its event-list line (and a front end's exit code).
enum class Outcome { Cancelled, Completed, Failed };
/// "Command  <name>  was completed." and its siblings.
QString OutcomeLine(const QString& name, Outcome outcome);

/// The session time-outs a long command runs with; an unset one is left as
/// it is. The third time-out is never changed.
struct RaisedTimeouts {
  std::optional<uint32_t> first;
  std::optional<uint32_t> second;
};

/// A workflow: straight-line code on the workflow context (app/workflows).
using WorkflowFn = Outcome (*)(CMurPxWorkflowContext& ctx);

/// A firmware-level gate: passes when min <= level (or < with minExclusive)
/// and level <= max (or < with maxExclusive); nullptr bounds are open.
struct LevelGate {
  const char* min = nullptr;
  bool minExclusive = false;
  const char* max = nullptr;
  bool maxExclusive = false;
  const char* tooLow = nullptr;   ///< box text when below min
  const char* tooHigh = nullptr;  ///< box text when above max
  uint32_t tooHighIcon = 0;       ///< plat::kMbIcon* of the too-high box
};

/// A confirmation asked before acting.
struct Confirmation {
  const char* text = nullptr;     ///< nullptr: none; "%1" takes the node name
  const char* caption = nullptr;  ///< nullptr: "Pelix"
  uint32_t flags = 0;             ///< plat::kMb* buttons and icon
  int goOn = 0;                   ///< the answer that goes on ...
  bool anythingButCancel = false; ///< ... or anything but Cancel
  bool beforeWorkflow = false;    ///< asked by the runner before the workflow
};

/// One row of the command table.
struct CommandRow {
  int id;
  const char* text;           ///< menu text, or the button's name for messages
  EnableRule rule;
  LevelGate gate;
  Confirmation confirm;
  bool needsNodes = false;    ///< "No node is installed." without an active node
  /// The time-outs raised around the whole workflow at a level; nullptr: none.
  std::optional<RaisedTimeouts> (*timeouts)(const std::string& level) = nullptr;
  /// The workflow raises the row's time-outs itself, around the transfer
  /// that needs them (the runner then leaves them as they are).
  bool timeoutsInWorkflow = false;
  const char* helpTopic = nullptr;  ///< its topic in "Help Topics", if any
  WorkflowFn workflow = nullptr;    ///< nullptr: "not available in this build"
  /// The name in "Command  <name>  was ..." lines the runner adds for the
  /// workflow's outcome; nullptr: the workflow writes its own lines.
  const char* outcomeName = nullptr;
  bool inMenu = true;               ///< a "Commands" menu item (else a button)
};

/// Every command, menu items in menu order, then the form buttons.
const std::vector<CommandRow>& CommandTable();
/// The row of an id; nullptr for ids without one (the shell's own menus).
const CommandRow* FindCommand(int id);

/// The "Commands" menu in menu order.
const std::vector<CommandInfo>& CommandsMenu();
/// The form's working buttons (and their display names for messages).
const std::vector<CommandInfo>& FormButtons();
/// The menu text or button description of an id; empty when unknown.
QString CommandName(int id);

/// Whether a command with this rule is available now.
bool IsEnabled(EnableRule rule, bool portOpen, bool framesKnown);

/// What a firmware-level gate decides.
struct GateVerdict {
  bool pass = true;
  QString message;      ///< shown in an OK box when the gate fails
  uint32_t flags = 0;   ///< box icon
};
/// The gate of a command at the library's firmware level (commands without
/// a gate always pass).
GateVerdict CheckGate(int id, const std::string& level);

/// Asks a command's confirmation (the texts and buttons are fixed per
/// command); true to go on. Commands without one go on at once. The node
/// text is used by "Reset CF Card Designator".
bool Confirm(CMurPxDoc& doc, int id, const QString& node = QString());

/// The raised time-outs of a command at the library's level, if it raises any.
std::optional<RaisedTimeouts> RaisedTimeoutsFor(int id, const std::string& level);

/// Raises the first and/or second session time-out for its lifetime and puts
/// back the values it found. The third is never touched. GUI thread.
class CMurPxTimeoutRaise {
 public:
  CMurPxTimeoutRaise(CMurPxLink& link, const RaisedTimeouts& raised);
  ~CMurPxTimeoutRaise();
  CMurPxTimeoutRaise(const CMurPxTimeoutRaise&) = delete;
  CMurPxTimeoutRaise& operator=(const CMurPxTimeoutRaise&) = delete;

 private:
  CMurPxLink& link_;
  uint32_t command_ = 0, response_ = 0, getLog_ = 0;
};

/// The text shown for a command whose procedure has not been built in.
QString NotAvailableText(int id);

/// Runs commands: checks availability, the gate, the node list and the
/// first confirmation, then runs the command's workflow (through the
/// workflow runner) or says that its procedure is not available. GUI thread.
class CMurPxCommandCatalogue {
 public:
  using Handler = std::function<void(CMurPxDoc&)>;
  explicit CMurPxCommandCatalogue(CMurPxDoc& doc) : doc_(doc) {}

  /// Replaces a command's workflow by a handler (tests, experiments).
  void SetHandler(int id, Handler handler) { handlers_[id] = std::move(handler); }
  bool HasHandler(int id) const { return handlers_.count(id) != 0; }
  void RemoveHandler(int id) { handlers_.erase(id); }

  /// Whether the command can be chosen now (menu item and button state).
  bool IsCommandEnabled(int id);
  /// Runs the command if it is enabled and no job is running.
  void Execute(int id);

 private:
  CMurPxDoc& doc_;
  std::map<int, Handler> handlers_;
};

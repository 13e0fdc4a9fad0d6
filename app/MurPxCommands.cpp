/*
 * Holds one table of maintenance commands and form buttons and derives everything else from it:
 * the menu and button lists, enablement, firmware-level gates, confirmation boxes, raised link
 * timeouts and the workflow each id runs. The table is built once; rows take text, rule and
 * options from Menu or Button plus a With lambda, and three passes afterwards attach workflows by
 * id. CMurPxCommandCatalogue ties this to the document: Execute does nothing while a job runs or
 * the id is disabled, then runs a registered handler or the table's workflow.
 */
#include "app/MurPxCommands.h"

#include "app/MurPxCfgSysData.h"
#include "app/MurPxDoc.h"
#include "app/MurPxLevels.h"
#include "app/MurPxLink.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kTooLow8420[] =
    "This function is only valid on a library running firmware with a minimum level of 8420.";
constexpr char kTooHigh[] = "This function is not longer requiered on this Level of Firmware";
constexpr char kGain[] =
    "This function is only valid on a library running firmware with a minimum level of 7381 and "
    "a maximum of 8000.";
constexpr char kCalib[] = "This function is only valid on a machine running R7 code with a minimum of 7376.";
constexpr char kImpact[] =
    "This function is only valid on a library running firmware with a minimum level of 8130.";

// Each raise function gives the command and response timeouts a command needs; a nullopt side
// keeps its current timeout, so RaiseFirst90k changes only the first.
std::optional<RaisedTimeouts> Raise600k(const std::string&) { return RaisedTimeouts{600000, 600000}; }
std::optional<RaisedTimeouts> Raise10k(const std::string&) { return RaisedTimeouts{10000, 10000}; }
std::optional<RaisedTimeouts> RaiseFirst90k(const std::string&) {
  return RaisedTimeouts{90000, std::nullopt};
}
std::optional<RaisedTimeouts> RaiseNvramBackup(const std::string& level) {
  // Below kNvramBackupLongTimeout both timeouts become 600000, from that level on both become
  // 1200000.
  const uint32_t t = CompareLevel(level, level::kNvramBackupLongTimeout) < 0 ? 600000 : 1200000;
  return RaisedTimeouts{t, t};
}

using R = EnableRule;

CommandRow Menu(int id, const char* text, EnableRule rule) { return CommandRow{id, text, rule, {}, {}}; }
// Button differs from Menu only in clearing inMenu, which moves the row from CommandsMenu to
// FormButtons.
CommandRow Button(int id, const char* text, EnableRule rule) {
  CommandRow r{id, text, rule, {}, {}};
  r.inMenu = false;
  return r;
}
template <class F>
CommandRow With(CommandRow r, F f) {
  f(r);
  return r;
}

}  // namespace

const std::vector<CommandRow>& CommandTable() {
  // Built on the first call only; the row order is the order of the menu and of the buttons.
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> t = {
        With(Menu(kCmdViewErrorLog, "View Error Log", R::Always),
             [](CommandRow& r) {
               r.helpTopic = "View Error Log";
               r.workflow = RunViewErrorLog;
             }),
        With(Menu(kCmdResetFcWwnn, "Reset FC WWNNs", R::Port),
             [](CommandRow& r) { r.helpTopic = "Reset FC WWNN"; }),
        With(Menu(kCmdChangeDriveSerial, "Change Q811/Q812 Serial Number", R::Frames),
             [](CommandRow& r) { r.helpTopic = "Change Q811/Q812 Serial Number"; }),
        With(Menu(kCmdUpdateLtoDriveVpd, "Update LTO Drive VPD", R::Frames),
             [](CommandRow& r) { r.helpTopic = "Update LTO Drive VPD"; }),
        With(Menu(kCmdLibrarySerialLength, "Library Serial Number Length", R::Port),
             [](CommandRow& r) { r.helpTopic = "Library Serial Number Length"; }),
        With(Menu(kCmdBackupNvram, "Backup NVRAM file", R::Port),
             [](CommandRow& r) {
               r.timeouts = RaiseNvramBackup;
               r.timeoutsInWorkflow = true;
               r.helpTopic = "Backup NVRAM";
               r.workflow = RunBackupNvram;
             }),
        With(Menu(kCmdRestoreNvram, "Restore NVRAM file", R::Port),
             [](CommandRow& r) {
               r.confirm = {"This option should only be executed as instructed by QVS.", nullptr,
                            plat::kMbOkCancel | plat::kMbIconInformation | plat::kMbDefButton2, plat::kIdOk,
                            false, true};
               r.timeouts = Raise600k;
               r.timeoutsInWorkflow = true;
               r.helpTopic = "Restore NVRAM";
               r.workflow = RunRestoreNvram;
             }),
        With(Menu(kCmdResetCfCard, "Reset CF Card Designator", R::Port),
             [](CommandRow& r) {
               // The %1 here is replaced by the node passed to Confirm.
               r.confirm = {"If you proceed, the CF card designator for the compact flash card \nin "
                            "node card %1 will be reset. Do you want to continue?",
                            nullptr, plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2, plat::kIdYes};
               r.needsNodes = true;
               r.helpTopic = "Reset CF Card Designator";
             }),
        With(Menu(kCmdPurgeDriveFlashDump, "Purge Drive Flash Dump", R::Port),
             [](CommandRow& r) { r.helpTopic = "Purge Drive Flash Dump"; }),
        With(Menu(kCmdSetGripperType, "Set Gripper Type", R::Port),
             [](CommandRow& r) {
               r.confirm = {"Both grippers are currently LTO grippers. The gripper type will be "
                            "changed to universal grippers if you continue. Make sure the correct "
                            "gripper type is already installed. The ACC and OPC will be reset "
                            "immediately.",
                            nullptr, plat::kMbOkCancel | plat::kMbIconWarning | plat::kMbDefButton2, 0, true};
               r.helpTopic = "Set Gripper Type";
             }),
        With(Menu(kCmdSetCalibOffsetMode, "Set Calibration/Offset Mode", R::Port),
             [](CommandRow& r) {
               r.gate = {level::kCalibOffsetAbove, true, nullptr, false, kCalib};
               r.helpTopic = "Set Calibration/Offset Mode";
             }),
        With(Menu(kCmdSetImpactDetection, "Set Impact Detection Method", R::Port),
             [](CommandRow& r) {
               r.gate = {level::kImpactDetectionFrom, false, nullptr, false, kImpact};
               r.helpTopic = "Set NMA Detection Method";
             }),
        With(Menu(kCmdVx9PreCheck, "Vx9 Frame Pre-installation Check", R::Port),
             [](CommandRow& r) {
               r.gate = {level::kVx9ChecksFrom, false, level::kVx9PreCheckUpTo, false, kTooLow8420,
                         kTooHigh, plat::kMbIconInformation};
               r.helpTopic = "Vx9 Frame Pre-Installation Check";
             }),
        With(Menu(kCmdVx9PostCheck, "Vx9 Frame Post-installation Check", R::Port),
             [](CommandRow& r) {
               r.gate = {level::kVx9ChecksFrom, false, level::kVx9PostCheckUpTo, false, kTooLow8420,
                         kTooHigh, plat::kMbIconError};
               r.timeouts = Raise600k;
               r.helpTopic = "Vx9 Frame Post-Installation Check";
             }),
        With(Menu(kCmdAccessorGain, "Accessor Gain Setting", R::Port),
             [](CommandRow& r) {
               r.gate = {level::kAccessorGainFrom, false, level::kAccessorGainBelow, true, kGain,
                         kGain, plat::kMbIconInformation};
               r.helpTopic = "Accessor Gain Setting";
             }),
        With(Menu(kCmdNodeCardCheckType, "Node Card Check Type", R::Port),
             [](CommandRow& r) { r.helpTopic = "Node Card Check Type"; }),
        With(Menu(kCmdMemoryVerification, "Memory Verification / Correction", R::Always),
             [](CommandRow& r) {
               r.confirm = {"Perform this function ONLY under the guidance of QVS", "ZEL Pelix",
                            plat::kMbOkCancel | plat::kMbIconWarning, 0, true, true};
               r.helpTopic = "Memory Verification / Correction";
               r.workflow = RunMemoryVerification;
             }),
        With(Menu(kCmdClearNvram, "Clear NVRAM Memory", R::Port),
             [](CommandRow& r) {
               r.confirm = {"Are you sure you want to Clear NVRAM", "Caution!!!",
                            plat::kMbYesNo | plat::kMbIconWarning | plat::kMbDefButton2, plat::kIdYes, false, true};
               r.helpTopic = "Clear NVRAM Memory";
             }),
        With(Menu(kCmdIoFullTest, "IO Full Test", R::Port),
             [](CommandRow& r) {
               r.needsNodes = true;
               r.helpTopic = "IO Full Test";
             }),
        With(Menu(kCmdDirectShuttleCodeLoad, "Directly Connected Shuttle Car Code Load", R::Always),
             [](CommandRow& r) {
               r.timeouts = RaiseFirst90k;
               r.timeoutsInWorkflow = true;
               r.helpTopic = "Directly Connecte Shuttle Car Code Load";
               r.workflow = RunDirectShuttleLoadCode;
             }),
        With(Menu(kCmdJiggleErp, "Jiggle ERP Settings", R::Always),
             [](CommandRow& r) { r.helpTopic = "Jiggle ERP Settings"; }),
        With(Menu(kCmdClearEsData, "Clear ESData", R::Port),
             [](CommandRow& r) { r.helpTopic = "Clear ESData"; }),
        With(Menu(kCmdInventoryChecksum, "Inventory Checksum", R::Port),
             [](CommandRow& r) { r.helpTopic = "Inventory Checksum"; }),
        With(Menu(kCmdClearFrameDriveData, "Clear Frame Drive Data", R::Port),
             [](CommandRow& r) {
               r.timeouts = Raise10k;
               r.helpTopic = "Clear Frame Drive Data";
             }),
        With(Menu(kCmdSetOnOfflineSlots, "Set On/Offline Slots", R::Port),
             [](CommandRow& r) { r.helpTopic = "Set On/Offline Slots"; }),
        Menu(kCmdHdSingleDeepOffset, "Use new HD single deep offset", R::Port),
        Menu(kCmdEnableCodSFrames, "Enable CoD for S-Frames", R::Port),
        Menu(kCmd10CharVolser, "Enable 10-character VOLSER", R::Port),
        Menu(kCmdEnableKirt, "Enable KIRT", R::Port),
        // The CAN bus status analysis comes last in the menu.
        With(Menu(kCmdAnalyzeCanBusStatus, "Analyze CAN Bus Status", R::Port),
             [](CommandRow& r) { r.workflow = RunAnalyzeCanBusStatus; }),
        // The form's buttons follow the view's hints rather than a rule of their own.
        With(Button(kBtnLibraryGetLogs, "Library Get Logs", R::Port),
             [](CommandRow& r) { r.workflow = RunLibraryGetLogs; }),
        With(Button(kBtnLibraryLoadCode, "Library Load Code", R::Port),
             [](CommandRow& r) { r.workflow = RunLibraryLoadCode; }),
        With(Button(kBtnDriveGetLogs, "Drive Get Logs", R::Frames),
             [](CommandRow& r) { r.workflow = RunDriveGetLogs; }),
        With(Button(kBtnDriveLoadCode, "Drive Load Code", R::Frames),
             [](CommandRow& r) { r.workflow = RunDriveLoadCode; }),
        With(Button(kBtnControlPortLoadCode, "Control Port Load Code", R::Frames),
             [](CommandRow& r) { r.workflow = RunControlPortLoadCode; }),
        Button(kBtnControlPortGetLogs, "Control Port Get Logs", R::Never),
        With(Button(kBtnShuttleLoadCode, "Shuttle Car Load Code", R::Frames),
             [](CommandRow& r) {
               r.timeouts = RaiseFirst90k;
               r.timeoutsInWorkflow = true;
               r.workflow = RunShuttleLoadCode;
             }),
        With(Button(kBtnShuttleGetLogs, "Shuttle Car Get Logs", R::Frames),
             [](CommandRow& r) { r.workflow = RunShuttleGetLogs; }),
        Button(kBtnRemoteService, "Configure Remote Service", R::Port),
    };
    // Remote service and the library setting procedures.
    for (CommandRow& r : t) {
      // These passes run over the finished list and set workflows by id; an id named in no pass
      // keeps what its With set, or none.
      switch (r.id) {
        case kBtnRemoteService: r.workflow = RunConfigureRemoteService; break;
        case kCmd10CharVolser:
        case kCmdEnableKirt:
        case kCmdHdSingleDeepOffset:
        case kCmdInventoryChecksum:
        case kCmdJiggleErp:
        case kCmdLibrarySerialLength:
        case kCmdAccessorGain:
        case kCmdSetCalibOffsetMode:
        // Nine distinct commands share this one workflow.
        case kCmdSetImpactDetection: r.workflow = RunSettingToggle; break;
        default: break;
      }
    }
    // Drive, world-wide node name, gripper and node-card procedures.
    for (CommandRow& r : t) {
      switch (r.id) {
        case kCmdChangeDriveSerial: r.workflow = RunChangeDriveSerial; break;
        case kCmdUpdateLtoDriveVpd: r.workflow = RunUpdateLtoDriveVpd; break;
        case kCmdPurgeDriveFlashDump: r.workflow = RunPurgeDriveFlashDump; break;
        case kCmdResetFcWwnn: r.workflow = RunResetFcWwnns; break;
        case kCmdSetGripperType: r.workflow = RunSetGripperType; break;
        case kCmdResetCfCard: r.workflow = RunResetCfCard; break;
        case kCmdNodeCardCheckType: r.workflow = RunNodeCardCheckType; break;
        default: break;
      }
    }
    // The library maintenance procedures.
    for (CommandRow& r : t) {
      switch (r.id) {
        case kCmdClearNvram: r.workflow = RunClearNvram; break;
        case kCmdClearEsData: r.workflow = RunClearEsData; break;
        case kCmdClearFrameDriveData: r.workflow = RunClearFrameDriveData; break;
        case kCmdSetOnOfflineSlots: r.workflow = RunSetOnOfflineSlots; break;
        case kCmdEnableCodSFrames: r.workflow = RunEnableCodSFrames; break;
        case kCmdVx9PreCheck: r.workflow = RunVx9PreInstallationCheck; break;
        case kCmdVx9PostCheck: r.workflow = RunVx9PostInstallationCheck; break;
        case kCmdIoFullTest: r.workflow = RunIoFullTest; break;
        default: break;
      }
    }
    return t;
  }();
  return table;
}

const CommandRow* FindCommand(int id) {
  // Linear search; the first row with the id wins, and the pointer aims into the static table, so
  // it never dangles.
  for (const CommandRow& r : CommandTable()) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const std::vector<CommandInfo>& CommandsMenu() {
  static const std::vector<CommandInfo> menu = [] {
    std::vector<CommandInfo> m;
    for (const CommandRow& r : CommandTable()) {
      // The two lists split the table on inMenu, so every row lands in exactly one of them, in
      // table order.
      if (r.inMenu) m.push_back({r.id, r.text, r.rule});
    }
    return m;
  }();
  return menu;
}

const std::vector<CommandInfo>& FormButtons() {
  static const std::vector<CommandInfo> buttons = [] {
    std::vector<CommandInfo> b;
    for (const CommandRow& r : CommandTable()) {
      if (!r.inMenu) b.push_back({r.id, r.text, r.rule});
    }
    return b;
  }();
  return buttons;
}

QString CommandName(int id) {
  const CommandRow* r = FindCommand(id);
  return r ? QString::fromLatin1(r->text) : QString();
}

bool IsEnabled(EnableRule rule, bool portOpen, bool framesKnown) {
  switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::Port: return portOpen;
    // Frames needs the port too; the caller counts frames as known only when the library reported
    // at least one.
    case EnableRule::Frames: return portOpen && framesKnown;
    case EnableRule::Never: return false;
  }
  return false;
}

GateVerdict CheckGate(int id, const std::string& level) {
  const CommandRow* r = FindCommand(id);
  // An unknown id, like a level inside both bounds, gets the default-constructed verdict.
  if (r == nullptr) return {};
  const LevelGate& g = r->gate;
  if (g.min != nullptr) {
    const int c = CompareLevel(level, g.min);
    // An exclusive bound refuses an equal level as well: with an exclusive minimum "7376", "7376"
    // is too low and "7377" passes.
    if (c < 0 || (g.minExclusive && c == 0)) {
      return {false, QString::fromLatin1(g.tooLow), plat::kMbOk | plat::kMbIconInformation};
    }
  }
  if (g.max != nullptr) {
    const int c = CompareLevel(level, g.max);
    if (c > 0 || (g.maxExclusive && c == 0)) {
      // Too-low refusals always use the information icon; too-high ones take the row's own icon.
      return {false, QString::fromLatin1(g.tooHigh), plat::kMbOk | g.tooHighIcon};
    }
  }
  return {};
}

bool Confirm(CMurPxDoc& doc, int id, const QString& node) {
  const CommandRow* r = FindCommand(id);
  // A row without confirmation text asks nothing and proceeds, as does an id missing from the
  // table.
  if (r == nullptr || r->confirm.text == nullptr) return true;
  const Confirmation& c = r->confirm;
  QString text = QString::fromLatin1(c.text);
  // %1 is filled only when the text contains it, so node is ignored by other confirmations.
  if (text.contains(QLatin1String("%1"))) text = text.arg(node);
  const int answer = doc.ShowBox(text, c.flags, c.caption ? QString::fromLatin1(c.caption) : QString());
  // With anythingButCancel any answer but Cancel proceeds; otherwise only the exact goOn answer
  // does, e.g. Yes on a Yes/No box.
  return c.anythingButCancel ? answer != plat::kIdCancel : answer == c.goOn;
}

QString OutcomeLine(const QString& name, Outcome outcome) {
  const char* tail = outcome == Outcome::Completed ? "was completed."
                     : outcome == Outcome::Cancelled ? "was cancelled."
                                                     : "was Failed.";
  // Example: "View Error Log" completed gives "Command  <View Error Log>  was completed."; any
  // outcome other than Completed or Cancelled takes the failure tail.
  return QStringLiteral("Command  <%1>  %2").arg(name, QLatin1String(tail));
}

std::optional<RaisedTimeouts> RaisedTimeoutsFor(int id, const std::string& level) {
  const CommandRow* r = FindCommand(id);
  if (r == nullptr || r->timeouts == nullptr) return std::nullopt;
  // The level is passed through so a row such as NVRAM backup can choose its timeouts by firmware.
  return r->timeouts(level);
}

CMurPxTimeoutRaise::CMurPxTimeoutRaise(CMurPxLink& link, const RaisedTimeouts& raised)
    : link_(link) {
  // All three current timeouts are saved for the destructor; only command and response are raised,
  // and the get-log timeout is written back unchanged.
  link_.GetTimeouts(&command_, &response_, &getLog_);
  // value_or keeps the current value for a side the raise leaves open: RaiseFirst90k sets the
  // command timeout to 90000 and keeps the response timeout as read.
  link_.SetTimeouts(raised.first.value_or(command_), raised.second.value_or(response_), getLog_);
}

// Restoring here undoes the raise on every exit from the scope, early returns and exceptions
// included.
CMurPxTimeoutRaise::~CMurPxTimeoutRaise() { link_.SetTimeouts(command_, response_, getLog_); }

QString NotAvailableText(int id) {
  return QStringLiteral("The procedure \"%1\" is not available in this build of Pelix.")
      .arg(CommandName(id));
}

bool CMurPxCommandCatalogue::IsCommandEnabled(int id) {
  const bool open = doc_.IsPortOpen();
  const bool frames = open && doc_.Config().numDriveFrames > 0;
  // Menu commands follow their rule; the port commands and the service-command switch come next,
  // then buttons, enabled unless their rule is Never whatever the port state.
  for (const CommandInfo& c : CommandsMenu()) {
    if (c.id == id) return IsEnabled(c.rule, open, frames);
  }
  switch (id) {
    case kCmdOpenCommPort: return !open;
    case kCmdCloseCommPort: return open;
    case kCmdEnableServiceCommands: return false;
    default: break;
  }
  for (const CommandInfo& c : FormButtons()) {
    if (c.id == id) return c.rule != EnableRule::Never;
  }
  // An id in none of these lists counts as enabled.
  return true;
}

void CMurPxCommandCatalogue::Execute(int id) {
  // A running job's dialog is modal; a shortcut that slips through must not
  // start a second conversation with the library.
  if (doc_.JobRunning() || !IsCommandEnabled(id)) return;
  auto it = handlers_.find(id);
  if (it == handlers_.end()) {
    // Without a handler the id runs the workflow its table row names.
    RunCommandWorkflow(doc_, id);
    return;
  }
  Handler handler = it->second;
  // The handler is copied into the lambda; it reports no outcome, so the lambda returns Completed
  // once it returns.
  RunCommandWorkflow(doc_, id, [handler](CMurPxWorkflowContext& ctx) {
    handler(ctx.Doc());
    return Outcome::Completed;
  });
}

#include "app/MurPxCommands.h"

#include "app/MurPxCfgSysData.h"
#include "app/MurPxDoc.h"
#include "app/MurPxLink.h"
#include "platform/MessageBox.h"

namespace {

const QString kTooLow8420 = QStringLiteral(
    "This function is only valid on a library running firmware with a minimum level of 8420.");
const QString kTooHigh = QStringLiteral("This function is not longer requiered on this Level of Firmware");
const QString kGain = QStringLiteral(
    "This function is only valid on a library running firmware with a minimum level of 7381 and "
    "a maximum of 8000.");
const QString kCalib = QStringLiteral(
    "This function is only valid on a machine running R7 code with a minimum of 7376.");
const QString kImpact = QStringLiteral(
    "This function is only valid on a library running firmware with a minimum level of 8130.");

GateVerdict Fail(const QString& text, uint32_t icon = plat::kMbIconInformation) {
  return GateVerdict{false, text, plat::kMbOk | icon};
}

}  // namespace

const std::vector<CommandInfo>& CommandsMenu() {
  static const std::vector<CommandInfo> menu = {
      {kCmdViewErrorLog, "View Error Log", EnableRule::Always},
      {kCmdResetFcWwnn, "Reset FC WWNNs", EnableRule::Port},
      {kCmdChangeDriveSerial, "Change Q811/Q812 Serial Number", EnableRule::Frames},
      {kCmdUpdateLtoDriveVpd, "Update LTO Drive VPD", EnableRule::Frames},
      {kCmdLibrarySerialLength, "Library Serial Number Length", EnableRule::Port},
      {kCmdBackupNvram, "Backup NVRAM file", EnableRule::Port},
      {kCmdRestoreNvram, "Restore NVRAM file", EnableRule::Port},
      {kCmdResetCfCard, "Reset CF Card Designator", EnableRule::Port},
      {kCmdPurgeDriveFlashDump, "Purge Drive Flash Dump", EnableRule::Port},
      {kCmdSetGripperType, "Set Gripper Type", EnableRule::Port},
      {kCmdSetCalibOffsetMode, "Set Calibration/Offset Mode", EnableRule::Port},
      {kCmdSetImpactDetection, "Set Impact Detection Method", EnableRule::Port},
      {kCmdVx9PreCheck, "Vx9 Frame Pre-installation Check", EnableRule::Port},
      {kCmdVx9PostCheck, "Vx9 Frame Post-installation Check", EnableRule::Port},
      {kCmdAccessorGain, "Accessor Gain Setting", EnableRule::Port},
      {kCmdNodeCardCheckType, "Node Card Check Type", EnableRule::Port},
      {kCmdMemoryVerification, "Memory Verification / Correction", EnableRule::Always},
      {kCmdClearNvram, "Clear NVRAM Memory", EnableRule::Port},
      {kCmdIoFullTest, "IO Full Test", EnableRule::Port},
      {kCmdDirectShuttleCodeLoad, "Directly Connected Shuttle Car Code Load", EnableRule::Always},
      {kCmdJiggleErp, "Jiggle ERP Settings", EnableRule::Always},
      {kCmdClearEsData, "Clear ESData", EnableRule::Port},
      {kCmdInventoryChecksum, "Inventory Checksum", EnableRule::Port},
      {kCmdClearFrameDriveData, "Clear Frame Drive Data", EnableRule::Port},
      {kCmdSetOnOfflineSlots, "Set On/Offline Slots", EnableRule::Port},
      {kCmdHdSingleDeepOffset, "Use new HD single deep offset", EnableRule::Port},
      {kCmdEnableCodSFrames, "Enable CoD for S-Frames", EnableRule::Port},
      {kCmd10CharVolser, "Enable 10-character VOLSER", EnableRule::Port},
      {kCmdEnableKirt, "Enable KIRT", EnableRule::Port},
  };
  return menu;
}

const std::vector<CommandInfo>& FormButtons() {
  // The buttons follow the view's hints rather than a rule of their own.
  static const std::vector<CommandInfo> buttons = {
      {kBtnLibraryGetLogs, "Library Get Logs", EnableRule::Port},
      {kBtnLibraryLoadCode, "Library Load Code", EnableRule::Port},
      {kBtnDriveGetLogs, "Drive Get Logs", EnableRule::Frames},
      {kBtnDriveLoadCode, "Drive Load Code", EnableRule::Frames},
      {kBtnControlPortLoadCode, "Control Port Load Code", EnableRule::Frames},
      {kBtnControlPortGetLogs, "Control Port Get Logs", EnableRule::Never},
      {kBtnShuttleLoadCode, "Shuttle Car Load Code", EnableRule::Frames},
      {kBtnShuttleGetLogs, "Shuttle Car Get Logs", EnableRule::Frames},
      {kBtnRemoteService, "Configure Remote Service", EnableRule::Port},
  };
  return buttons;
}

QString CommandName(int id) {
  for (const auto* list : {&CommandsMenu(), &FormButtons()}) {
    for (const CommandInfo& c : *list) {
      if (c.id == id) return QString::fromLatin1(c.text);
    }
  }
  return {};
}

bool IsEnabled(EnableRule rule, bool portOpen, bool framesKnown) {
  switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::Port: return portOpen;
    case EnableRule::Frames: return portOpen && framesKnown;
    case EnableRule::Never: return false;
  }
  return false;
}

GateVerdict CheckGate(int id, const std::string& level) {
  switch (id) {
    case kCmdVx9PreCheck:
      if (CompareLevel(level, "8420") < 0) return Fail(kTooLow8420);
      if (CompareLevel(level, "9590") > 0) return Fail(kTooHigh);
      return {};
    case kCmdVx9PostCheck:
      if (CompareLevel(level, "8420") < 0) return Fail(kTooLow8420);
      if (CompareLevel(level, "8621") > 0) return Fail(kTooHigh, plat::kMbIconError);
      return {};
    case kCmdAccessorGain:
      if (CompareLevel(level, "7381") < 0 || CompareLevel(level, "8000") >= 0) return Fail(kGain);
      return {};
    case kCmdSetCalibOffsetMode:
      if (CompareLevel(level, "7375") <= 0) return Fail(kCalib);
      return {};
    case kCmdSetImpactDetection:
      if (CompareLevel(level, "8130") < 0) return Fail(kImpact);
      return {};
    default: return {};
  }
}

bool Confirm(CMurPxDoc& doc, int id, const QString& node) {
  switch (id) {
    case kCmdMemoryVerification:
      return doc.ShowBox(QStringLiteral("Perform this function ONLY under the guidance of QVS"),
                         plat::kMbOkCancel | plat::kMbIconWarning,
                         QStringLiteral("ZEL Pelix")) != plat::kIdCancel;
    case kCmdRestoreNvram:
      return doc.ShowBox(QStringLiteral("This option should only be executed as instructed by QVS."),
                         plat::kMbOkCancel | plat::kMbIconInformation) == plat::kIdOk;
    case kCmdResetCfCard:
      return doc.ShowBox(QStringLiteral("If you proceed, the CF card designator for the compact "
                                        "flash card \nin node card %1 will be reset. Do you want "
                                        "to continue?")
                             .arg(node),
                         plat::kMbYesNo | plat::kMbIconQuestion) == plat::kIdYes;
    case kCmdSetGripperType:
      return doc.ShowBox(QStringLiteral("Both grippers are currently LTO grippers. The gripper type "
                                        "will be changed to universal grippers if you continue. "
                                        "Make sure the correct gripper type is already installed. "
                                        "The ACC and OPC will be reset immediately."),
                         plat::kMbOkCancel | plat::kMbIconWarning) != plat::kIdCancel;
    case kCmdClearNvram:
      return doc.ShowBox(QStringLiteral("Are you sure you want to Clear NVRAM"),
                         plat::kMbYesNo | plat::kMbIconWarning,
                         QStringLiteral("Caution!!!")) == plat::kIdYes;
    default: return true;
  }
}

QString OutcomeLine(const QString& name, Outcome outcome) {
  const char* tail = outcome == Outcome::Completed ? "was completed."
                     : outcome == Outcome::Cancelled ? "was cancelled."
                                                     : "was Failed.";
  return QStringLiteral("Command  <%1>  %2").arg(name, QLatin1String(tail));
}

std::optional<RaisedTimeouts> RaisedTimeoutsFor(int id, const std::string& level) {
  switch (id) {
    case kCmdVx9PostCheck: return RaisedTimeouts{600000, 600000};
    case kCmdClearFrameDriveData: return RaisedTimeouts{10000, 10000};
    case kCmdRestoreNvram: return RaisedTimeouts{600000, 600000};
    case kCmdBackupNvram: {
      const uint32_t t = CompareLevel(level, "9000") < 0 ? 600000 : 1200000;
      return RaisedTimeouts{t, t};
    }
    case kBtnShuttleLoadCode:
    case kCmdDirectShuttleCodeLoad: return RaisedTimeouts{90000, std::nullopt};
    default: return std::nullopt;
  }
}

CMurPxTimeoutRaise::CMurPxTimeoutRaise(CMurPxLink& link, const RaisedTimeouts& raised)
    : link_(link) {
  link_.GetTimeouts(&command_, &response_, &getLog_);
  link_.SetTimeouts(raised.first, raised.second.value_or(response_), getLog_);
}

CMurPxTimeoutRaise::~CMurPxTimeoutRaise() { link_.SetTimeouts(command_, response_, getLog_); }

QString NotAvailableText(int id) {
  return QStringLiteral("The procedure \"%1\" is not available in this build of Pelix.")
      .arg(CommandName(id));
}

bool CMurPxCommandCatalogue::IsCommandEnabled(int id) {
  const bool open = doc_.IsPortOpen();
  const bool frames = open && doc_.Config().numDriveFrames > 0;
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
  return true;
}

void CMurPxCommandCatalogue::Execute(int id) {
  // A running job's dialog is modal; a shortcut that slips through must not
  // start a second conversation with the library.
  if (doc_.JobRunning() || !IsCommandEnabled(id)) return;

  const GateVerdict gate = CheckGate(id, doc_.Config().firmwareLevel);
  if (!gate.pass) {
    doc_.ShowBox(gate.message, gate.flags);
    return;
  }
  if ((id == kCmdResetCfCard || id == kCmdIoFullTest) && doc_.Config().activeNodes.empty()) {
    doc_.ShowBox(QStringLiteral("No node is installed."), plat::kMbOk);
    return;
  }
  auto it = handlers_.find(id);
  if (it == handlers_.end()) {
    doc_.ShowBox(NotAvailableText(id), plat::kMbOk | plat::kMbIconInformation);
    return;
  }
  // The editor's confirmation comes before its dialog; the other commands
  // confirm inside their workflow, once they know what they will change.
  if (id == kCmdMemoryVerification && !Confirm(doc_, id)) return;
  it->second(doc_);
}

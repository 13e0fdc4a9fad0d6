// The value types of the tool's dialogs: each request says what a dialog
// shows (value in) and names the result it answers with (value out). A
// request type R has
//   using Result = ...;                     the answer on OK
//   static constexpr const char* kDialog;   the dialog's name (its caption)
// and is asked with CMurPxUi::Ask(R{...}) or WorkflowContext::Ask. The GUI
// maps each request type to its dialog (app/dialogs/Dialogs.cpp), tests answer
// by kDialog, a command-line front end from its options. No widgets here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/MurPxCallHome.h"
#include "app/MurPxCfgSysData.h"
#include "app/MurPxSettings.h"
#include "commands/TovDebRequests.h"

// --- shell --------------------------------------------------------------------

/// "Communications Port Properties": the settings to edit and the serial
/// devices to offer (the configured one is always offered).
struct CommPropertiesRequest {
  using Result = ToolSettings;
  static constexpr const char* kDialog = "Communications Port Properties";
  ToolSettings settings;
  QStringList devices;  ///< empty: the devices present on this machine
};

// --- log collection --------------------------------------------------------------

/// "Enter Log Batch Name": the free-text batch name that prefixes every file
/// of one collection. The answer is checked by the batch-name step, not here.
struct BatchNameRequest {
  using Result = QString;
  static constexpr const char* kDialog = "Enter Log Batch Name";
  QString name;  ///< shown at first (the name refused or reconsidered last)
};

/// Drive slots of one frame (see SlotDevices).
using FrameDevices = SlotDevices;

/// One chosen drive: frame index and position, both from 0 (tasks take them
/// plus one).
struct DrivePick {
  uint8_t frameIndex = 0;
  uint8_t position = 0;
  /// The 16-bit selection entry: position low byte, frame index high byte.
  uint16_t Packed() const { return static_cast<uint16_t>(frameIndex << 8 | position); }
  bool operator==(const DrivePick&) const = default;
};

/// Which devices a drive selection offers: 0xFF any device; 0xA0 type 3, and
/// type 1 with sub-type 3 to 7; any other value exactly that type.
inline constexpr uint8_t kAnyDevice = 0xFF;
inline constexpr uint8_t kQ811OrQ812 = 0xA0;
/// Whether a device passes a type filter (an empty slot never does).
bool AcceptsDevice(uint8_t filter, const tovreq::InstalledDevice& device);

/// "Select drives for log dumps" (also the single-drive choice of the drive
/// procedures, with their own captions): one tab per frame, twelve drive
/// boxes enabled by the filter.
struct SelectDrivesRequest {
  using Result = std::vector<DrivePick>;
  static constexpr const char* kDialog = "Select drives for log dumps";
  QString caption = QString::fromLatin1(kDialog);
  bool single = false;          ///< radio buttons; one drive at most
  uint8_t typeFilter = kAnyDevice;
  int frameCount = 0;           ///< tabs "Frame 1" .. "Frame n"
  /// Device lists already known, by frame index (nullopt: not yet read).
  std::vector<std::optional<FrameDevices>> known;
  /// Reads a frame's devices when its tab is first shown; nullopt when the
  /// read failed (every box of that frame stays disabled). May run a job.
  std::function<std::optional<FrameDevices>(int frameIndex)> readFrame;
};

/// One pickable entry of the two-tree selector: a node (or shuttle car) and
/// the logs it offers.
struct LogTreeNode {
  uint8_t id = 0;
  QString name;
  struct Log {
    uint8_t type = 0;
    QString name;
  };
  std::vector<Log> logs;
};

/// The chosen logs: per node in order, its chosen types in order.
struct LogChoice {
  uint8_t id = 0;
  std::vector<uint8_t> types;
  bool operator==(const LogChoice&) const = default;
};

/// "Select Logs to Download": the two trees (available, current) with
/// ">", ">>", "<", "<<".
struct SelectLogsRequest {
  using Result = std::vector<LogChoice>;
  static constexpr const char* kDialog = "Select Logs to Download";
  QString availableTitle;        ///< "Available Nodes" or "Connected Shuttle Cars"
  std::vector<LogTreeNode> available;
  QString noneChosenText;        ///< shown on OK with nothing chosen
  /// When set, the "Set Logs based on HEC_HECQ" button is shown; it answers
  /// the choice to put into "Current Logs" (nullopt: leave it).
  std::function<std::optional<std::vector<LogChoice>>()> fromHecHecQ;
};

// --- serial numbers ------------------------------------------------------------------

/// "Enter Serial Number": letters and digits, not all zeros, at most
/// maxLength characters; the drive procedures use their own captions.
struct SerialNumberRequest {
  using Result = QString;
  static constexpr const char* kDialog = "Enter Serial Number";
  QString caption = QString::fromLatin1(kDialog);
  int maxLength = 7;
  QString serial;  ///< prefilled
};
/// The entry check of the serial-number dialog.
bool IsValidSerialNumber(const QString& serial);
/// Shown (warning) when the entry check fails; the dialog stays open.
inline constexpr char kInvalidSerialText[] =
    "Invalid serial number - please enter a valid serial number.";
/// Caption and length of the drive serial entry for a drive's type and
/// sub-type: Q812 drives (type 1, sub-type 3..7) have 10 characters, the
/// others 12.
SerialNumberRequest DriveSerialRequest(const tovreq::InstalledDevice& drive, const QString& serial);

// --- remote service and library settings --------------------------------------

/// "Remote Serviceability Configuration": the configuration read from the
/// library as a form, what the checks on "Submit" need, and the field to
/// start in (the one a refused answer was refused for).
struct CallHomeConfigRequest {
  using Result = CallHomeForm;
  static constexpr const char* kDialog = "Remote Serviceability Configuration";
  CallHomeForm form;
  CallHomeRules rules;
  CallHomeField focus = CallHomeField::None;
};

/// The dialogs of the library settings of the "Commands" menu ("Enable
/// KIRT", "Inventory Checksum", "Jiggle ERP Settings", "Accessor Gain
/// Setting" ...): lines of text, check boxes or a choice, and two buttons.
/// The accepting button answers the state of every option (none for the
/// dialogs whose button itself is the change).
struct SettingDialogRequest {
  using Result = std::vector<bool>;
  static constexpr const char* kDialog = "Library setting";
  struct Option {
    QString label;
    QString checkedLabel;  ///< the label while checked (empty: label)
    bool checked = false;
  };
  QString caption;
  QStringList lines;            ///< texts above the options
  std::vector<Option> options;  ///< check boxes, or radio buttons when exclusive
  bool exclusive = false;       ///< one option must be chosen before accepting
  QString currentLabel;         ///< "Current value is:" (empty: no such line)
  QString currentValue;
  QString acceptText = QStringLiteral("OK");
  QString rejectText = QStringLiteral("Cancel");
};

// --- drive, world-wide node name, gripper and node-card procedures ------------

/// "Update LTO Drive VPD": the drive's interface and FRU type as read, each
/// preset when the dialog knows the value (interface 0 LVD, 1 HVD, 2 FC;
/// FRU type 0 Tray, 1 Canister); answers the chosen pair on "Submit".
struct DriveVpdRequest {
  using Result = tovreq::DriveVpd;
  static constexpr const char* kDialog = "Update LTO Drive VPD";
  tovreq::DriveVpd current;
};
/// The choices of the dialog, in the order of their values.
inline const QStringList kDriveInterfaceNames = {QStringLiteral("LVD"), QStringLiteral("HVD"),
                                                 QStringLiteral("FC")};
inline const QStringList kDriveFruNames = {QStringLiteral("Tray"), QStringLiteral("Canister")};

/// "Reset FC WWNNs": the four ways to reset the drives' world-wide node
/// names, each with the name it would give (empty: the library computes it).
/// Answers the index of the chosen option on "CONTINUE".
struct WwnnResetRequest {
  using Result = int;
  static constexpr const char* kDialog = "Reset FC WWNNs";
  QStringList options;
  QStringList names;  ///< one per option, "WWNN: ..." or empty
};

/// A warning that asks whether to go on: its lines, "CONTINUE" and "CANCEL"
/// (CANCEL is the default button). Answers true on CONTINUE.
struct WarningRequest {
  using Result = bool;
  static constexpr const char* kDialog = "WARNING !";
  QString caption = QString::fromLatin1(kDialog);
  QStringList lines;
};

/// One node card to choose from a list ("Reset CF Card Designator");
/// answers the chosen node id on "Submit".
struct NodeChoiceRequest {
  using Result = uint8_t;
  static constexpr const char* kDialog = "Reset CF Card Designator";
  QString caption = QString::fromLatin1(kDialog);
  struct Node {
    uint8_t id = 0;
    QString name;
  };
  std::vector<Node> nodes;
};

/// "Node Card Type Check": a read-only text and "Close".
struct TextReportRequest {
  using Result = bool;
  static constexpr const char* kDialog = "Node Card Type Check";
  QString caption = QString::fromLatin1(kDialog);
  QString text;
};

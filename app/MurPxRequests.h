// The value types of the tool's dialogs: each request says what a dialog
// shows (value in) and names the result it answers with (value out). A
// request type R has
//   using Result = ...;                     the answer on OK
//   static constexpr const char* kDialog;   the dialog's name (its caption)
// and is asked with CMurPxUi::Ask(R{...}) or WorkflowContext::Ask. The GUI
// maps each request type to its dialog (app/dialogs/Dialogs.cpp), tests answer
// by kDialog, a command-line front end from its options. No widgets here.
#pragma once

#include <QPoint>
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
#include "framework/TovResult.h"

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

// --- library logs, HEC/HECQ and the CAN bus status analysis ---------------------------

/// "HEC_HECQ": the two bytes of a HEC/HECQ code (entered in hexadecimal)
/// whose logs the library should name.
struct HecHecQRequest {
  using Result = std::array<uint8_t, 2>;
  static constexpr const char* kDialog = "HEC_HECQ";
};

/// "Analyze CAN Bus Status": where the event logs come from. The dialog's
/// "Close" is the cancel.
enum class CanLogSource { Library, Files };
struct AnalyzeCanRequest {
  using Result = CanLogSource;
  static constexpr const char* kDialog = "Analyze CAN Bus Status";
};

/// "Select Active Nodes": which nodes' event logs to fetch for the CAN
/// analysis and how many times each.
struct SelectActiveNodesRequest {
  static constexpr const char* kDialog = "Select Active Nodes";
  static constexpr int kMinTimes = 2;
  /// Each fetch names its file with one letter from A.
  static constexpr int kMaxTimes = 26;
  struct Result {
    std::vector<uint8_t> nodes;  ///< checked, in the order offered
    int times = kMinTimes;
    bool currentMccLast = true;  ///< offered, without effect on the fetches
    bool operator==(const Result&) const = default;
  };
  std::vector<uint8_t> nodes;  ///< the active nodes, every one offered checked
};

// --- code load --------------------------------------------------------------------

/// What "Select Drives For Code Load" chose: one drive or port, every one of
/// a frame, or every one of the library; and (drives only) when new code
/// becomes active.
struct CodeLoadTarget {
  enum class Scope { OneDevice, AllInFrame, AllInLibrary };
  Scope scope = Scope::OneDevice;
  int frameIndex = 0;      ///< 0..15 (not used for AllInLibrary)
  int slot = 0;            ///< position index 0..11: drive slot + 1, or the port number
  uint8_t preference = 0;  ///< 0 immediately, 1 on drive unload, 2 on drive reset
  bool operator==(const CodeLoadTarget&) const = default;
};

/// "Select Drives For Code Load" (captioned "Select Ports For Code Load" for
/// control ports): sixteen frames, enabled for those that exist; twelve
/// positions, enabled for those that hold a device of the kind once the
/// frame's list is known; the two "Load Code To All" choices when the
/// library's level offers them; the activation preference for drives.
struct SelectCodeLoadDrivesRequest {
  using Result = CodeLoadTarget;
  static constexpr const char* kDialog = "Select Drives For Code Load";
  tovreq::DeviceKind kind = tovreq::DeviceKind::Drive;
  bool offerAll = false;  ///< "Load Code To All ..." shown (level 1030 and up)
  int frameCount = 0;
  /// Device lists of the kind already known, by frame index.
  std::vector<std::optional<FrameDevices>> known;
  /// Reads a frame's list when the frame is first chosen; nullopt when the
  /// read failed (every position stays disabled). May run a job.
  std::function<std::optional<FrameDevices>(int frameIndex)> readFrame;
};
/// "Drive" or "Port": the word the code-load texts are built from.
QString CodeLoadKindWord(tovreq::DeviceKind kind);
/// The label of a position: "Drive 1".."Drive 12" or "Port 0".."Port 11".
QString CodeLoadPositionLabel(tovreq::DeviceKind kind, int slot);

/// The addressing bytes of a drive code load (the image type goes into the
/// high half of the position byte later).
struct CodeLoadAddress {
  uint8_t frame = 0;
  uint8_t position = 0;
  bool operator==(const CodeLoadAddress&) const = default;
};
/// Frame byte = frame number, position byte = drive number (from 1) or port
/// number (from 0). Every device of a frame: position 0 below level 2000, 15
/// from 2000; of the library: frame 0 below 2000, 0xFF from 2000.
CodeLoadAddress CodeLoadAddressFor(const CodeLoadTarget& target, tovreq::DeviceKind kind,
                                   const std::string& level);

/// "Select Frame ": which shuttle car gets the code (a drop-down list, the
/// first car chosen at first). The answer is the car's id byte.
struct SelectShuttleFrameRequest {
  using Result = uint8_t;
  static constexpr const char* kDialog = "Select Frame ";
  std::vector<uint8_t> cars;
};
/// "Frame 16" for car 0x60, "Frame %02d" (id - 32) for the others.
QString ShuttleFrameLabel(uint8_t carNode);

// --- NVRAM backup files ------------------------------------------------------------

/// A backup file's header as the two NVRAM dialogs show it.
struct NvramHeaderView {
  QString file;
  QString serial;
  QString name;
  QString codeVersion;
  QString dateTime;
  QString comment;  ///< at most 300 characters
};

/// "Backup NVRAM file": the new backup's header; the user comment may be
/// edited (at most 300 characters). The answer on OK is the comment.
struct NvramBackupRequest {
  using Result = QString;
  static constexpr const char* kDialog = "Backup NVRAM file";
  NvramHeaderView header;
};

/// "Restore NVRAM file": the file's header (read only) and the target
/// library's serial number with a warning line; "Continue" answers true.
struct NvramRestoreRequest {
  using Result = bool;
  static constexpr const char* kDialog = "Restore NVRAM file";
  NvramHeaderView header;
  QString targetSerial;
  QString warning;  ///< empty: none
};
/// The characters a backup comment may hold: printable Latin-1 (one byte each).
bool IsCommentCharacter(QChar c);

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
  using Result = tovreq::DriveAttachment;
  static constexpr const char* kDialog = "Update LTO Drive VPD";
  tovreq::DriveAttachment current;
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

// --- error-log viewer ----------------------------------------------------------------

/// "View Error Log": asks for a saved error log (the picker opens on
/// startFolder), lists it and decodes its entries. The answer is the file
/// that was listed; nullopt when none was (picker cancelled, file unreadable).
struct ViewErrorLogRequest {
  using Result = QString;
  static constexpr const char* kDialog = "View Error Log";
  QString startFolder;
};

/// The buttons that close a decoded-entry dialog (its result codes).
enum DecodedEntryButton : int {
  kDecodedClose = 1,
  kDecodedPrev = 1022,
  kDecodedNext = 1023,
};

/// How a decoded-entry dialog was closed (Escape counts as Close) and where
/// it was, so that the next one opens in the same place.
struct DecodedEntryResult {
  int button = kDecodedClose;
  QPoint position;
};

/// "Decoded Error Log Entry": one entry field by field; with a trailer line
/// the larger form that adds locations and cartridge serials.
struct DecodedEntryRequest {
  using Result = DecodedEntryResult;
  static constexpr const char* kDialog = "Decoded Error Log Entry";
  QString line;                    ///< the entry's list line
  QString trailer;                 ///< its trailer's list line; empty: none
  std::optional<QPoint> position;  ///< where the previous one was, if any
};

// --- memory validation and correction --------------------------------------------------

/// One entry of the "NVRAM Data Source:" list: a node card whose NVRAM the
/// dialog can read.
struct MemorySource {
  QString name;  ///< "ACC_1", "OPC_1"
  uint8_t node = 0;
  bool operator==(const MemorySource&) const = default;
};

/// What reading a structure from a node gave: 0 and the structure's bytes,
/// or the failure's result code (nothing read is kept).
struct MemoryRead {
  TovResult result = 0;
  std::vector<uint8_t> bytes;
};

/// "Memory Validation Correction": reads one of the twelve NVRAM structures
/// (decoding/TovMemoryValidation.h) from a node or takes it from a backup
/// file, shows it parsed and raw, edits bytes and writes the structure back.
/// The library is reached only through the functions below (each may run
/// jobs and show boxes); the dialog picks its backup file and asks its own
/// questions through the UI it is given.
struct MemoryValidationRequest {
  using Result = bool;  ///< true: closed (the dialog ends with Close only)
  static constexpr const char* kDialog = "Memory Validation Correction";
  std::vector<MemorySource> sources;  ///< the accessors, then the operator panel
  std::string codeLevel;              ///< the library's level ("" when unknown)
  QString startFolder;                ///< where the backup-file picker opens
  /// Reads structure n (1..12) from a node.
  std::function<MemoryRead(uint8_t node, int structure)> readLibrary;
  /// Writes the bytes of structure n to every accessor and operator panel
  /// card, reporting each failure.
  std::function<void(int structure, const std::vector<uint8_t>& bytes)> apply;
  /// Clears gripper contents section (0..4, -1 all) on the same cards.
  std::function<void(int section)> clearGripper;
};
/// The data sources of a library: "ACC_<n>" for each active accessor card
/// from 0x31 (n its number), then "OPC_1" for the operator panel 0x21 when
/// it is active (0x22 and up are shuttle managers).
std::vector<MemorySource> MemorySources(const CMurPxCfgSysData& config);

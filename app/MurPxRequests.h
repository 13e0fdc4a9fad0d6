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

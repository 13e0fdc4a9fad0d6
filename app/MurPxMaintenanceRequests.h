// The value types of the library maintenance dialogs ("Clear ESData", "Clear
// Frame Drive Data", "Set On/Offline Slots", "Select HD Frame", the
// high-density frame check lists and "IO Full Test"). No widgets here.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

/// "Clear ESData" (dialog 190): the instructions, "Reset" (which runs the
/// reset through resetEsData, true on success) and "Done", enabled once a
/// reset succeeded. The answer is true when closed with "Done".
struct ClearEsDataRequest {
  using Result = bool;
  static constexpr const char* kDialog = "Clear ESData";
  std::function<bool()> resetEsData;
};
/// The dialog's texts.
inline constexpr char kEsDataInstructions[] =
    "This procedure will reset the ESData\r\n"
    "For deep cell frames empty the top two rows.\r\n"
    "-------------------------------------\r\n\r\n"
    "1. Open a frame door, then push \"Reset\" button and wait for result.\r\n\r\n";
inline constexpr char kEsDataStarting[] = "Starting ESData Reset Process....";
inline constexpr char kEsDataDone[] = "The ESData has been reset.";
inline constexpr char kEsDataDoneText[] =
    "...The ESData has been reset.\r\n2. Close the frame door, then press \"Done\".\r\n";
inline constexpr char kEsDataFailed[] = "Problem when trying to reset ESData.";
inline constexpr char kEsDataFailedText[] = "\r\n...Problem when trying to reset ESData.\r\n";

/// "Clear Frame Drive Data" (dialog 194): the library's frames ("Frame 1
/// KB1" ...) and the drive to clear. The answer: the chosen frame (from 1,
/// nothing when none was chosen) and drive position (1..12, 0 = every drive).
struct ClearFrameDriveDataRequest {
  struct Result {
    std::optional<int> frame;
    int drive = 0;
    bool operator==(const Result&) const = default;
  };
  static constexpr const char* kDialog = "Clear Frame Drive Data";
  QStringList frames;  ///< one line per frame, frame 1 first
};

/// "Set On/Offline Slots" (dialog 195): frame, column and row as typed (0 =
/// all) and the state. The workflow checks the numbers and asks again with
/// the refused answer when they are wrong.
struct SlotStateRequest {
  struct Result {
    QString frame;
    QString column;
    QString row;
    bool offline = false;
    bool operator==(const Result&) const = default;
  };
  static constexpr const char* kDialog = "Set On/Offline Slots";
  Result shown{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), false};
};

/// "Select HD Frame" (dialog 197): the library's high-density frames, each
/// "Frame %d" with its model; the answer is the frame number (from 1).
struct SelectHdFrameRequest {
  using Result = int;
  static constexpr const char* kDialog = "Select HD Frame";
  struct Frame {
    int number = 0;  ///< from 1
    QString model;   ///< e.g. "VA9"
  };
  std::vector<Frame> frames;
};

/// The result lists of the high-density frame checks (dialogs 153 and 154):
/// a caption and read-only lines; closes with OK.
struct FrameCheckReportRequest {
  using Result = bool;
  static constexpr const char* kDialog = "Frame check report";
  QString caption;
  QStringList lines;
};

/// "IO Full Test" (dialog 182): the station lines to check, the accessors
/// and the logs to collect afterwards. problem(checked) says why a checked
/// station cannot be tested (empty: it can); the dialog shows it and
/// unchecks the line.
struct IoFullTestRequest {
  struct Result {
    std::vector<int> stations;  ///< indexes of the checked lines
    int accessor = 1;           ///< 1 or 2
    bool accEventLog = false;
    bool mdaEventLog = false;
    bool servoLog = false;
    bool operator==(const Result&) const = default;
  };
  static constexpr const char* kDialog = "IO Full Test";
  QStringList stations;
  int accessors = 1;
  std::function<QString(int line)> problem;
};

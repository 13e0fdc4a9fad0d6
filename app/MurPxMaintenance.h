// What the library maintenance procedures work out without the library: the
// lines of the high-density frame checks (frame classes, slot budget,
// calibration verdicts), the checks of a slot address, and the lines and
// cartridge checks of the I/O station test. Plain Qt Core; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/TovDebRequests.h"

// --- high-density frame checks --------------------------------------------------------

/// The lines of the pre-installation check for the frames' model codes (in
/// frame order): the frame classes, then what can still be added within the
/// 16 frame units of a library.
QStringList PreInstallationLines(const std::vector<std::string>& models);

/// The calibration verdict of a high-density frame whose two calibration
/// values lie d apart: "Pass" from 1260 to 1280, else "Fail (+1.1)" and the like.
QString CalibrationVerdict(int64_t d);

/// The lines of the post-installation check (after its first, empty line):
/// one per frame up to the first frame without a model code, then the
/// firmware advice. values: the 32 top fiducial X values.
QStringList PostInstallationLines(const std::vector<std::string>& models,
                                  const std::array<uint32_t, 32>& values);

// --- slot states ---------------------------------------------------------------------

/// Highest column and row a slot address may name (0 = all).
inline constexpr int kMaxSlotColumn = 18;
inline constexpr int kMaxSlotRow = 60;

/// A slot number entered in "Set On/Offline Slots": a whole number from 0
/// (all) to most; nothing for anything else.
std::optional<uint32_t> ParseSlotNumber(const QString& text, int most);

// --- I/O station test ----------------------------------------------------------------

/// One line of the I/O station list: its text and the configuration entry.
struct IoStationLine {
  QString text;
  tovreq::IoStationEntry entry;
};
/// One line per station entry of the configuration (station kind 0 has none).
std::vector<IoStationLine> IoStationLines(const tovreq::IoConfiguration& config);

/// What the I/O station test knows before it runs: the configuration and
/// whether each diagnostic cartridge sits in its element.
struct IoTestInfo {
  tovreq::IoConfiguration config;
  bool ltoDiagnostic = false;
  bool vexDiagnostic = false;
};
/// Why a station cannot be tested (the first missing item), empty when it can.
QString IoStationProblem(const IoTestInfo& info, const tovreq::IoStationEntry& station);

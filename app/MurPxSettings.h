// The tool settings record: what the engineer chose last time (line
// parameters, time-outs, log sizes, code image and logs folders), kept in the
// per-user profile "ZEL" / "Pelix v5 10".
#pragma once

#include <QString>
#include <cstdint>

#include "PelixVersion.h"

class QSettings;

/// Organisation and application names of the profile store.
inline constexpr char kPelixProfileRoot[] = "ZEL";
inline constexpr char kPelixProfileName[] = "Pelix v5 10";
inline constexpr char kPelixTitle[] = "Pelix";

/// One settings record. Plain value type; copied between the application and
/// the document. GUI thread only.
struct ToolSettings {
  uint8_t byteSize = 8;        ///< serial data bits (4-8)
  uint8_t parity = 0;          ///< 0 none, 1 odd, 2 even, 3 mark, 4 space
  int32_t portSpeed = 115200;  ///< baud rate
  int32_t stopBits = 0;        ///< 0 one, 1 one and a half, 2 two
  int32_t errorLogSize = 0;
  int32_t eventLogSize = 0;
  int32_t servoLogSize = 0;
  int32_t commandTimeout = 5000;   ///< ms, first session time-out
  int32_t responseTimeout = 5000;  ///< ms, second session time-out
  int32_t getLogTimeout = 5000;    ///< ms, third session time-out
  QString port;                    ///< serial device path; empty until chosen
  QString codeImageFile = QStringLiteral("Full.bin");
  QString codeImagePath;           ///< DefaultCodeImagePath() unless loaded
  QString logFullFileName;         ///< kept and saved, not otherwise used
  QString logsFolder;              ///< always ends in "/" once chosen
  int32_t nvramEventSize = 0;
  int32_t nvramDumpSize = 0;
  int32_t fatalLogSize = 0;

  /// A record with every default, the platform-dependent ones included.
  static ToolSettings Defaults();
  /// Reads every field from the profile, each with its default when absent or
  /// unreadable as the field's type.
  static ToolSettings Load(QSettings& profile);
  /// Writes every field under its section and key.
  void Save(QSettings& profile) const;

  bool operator==(const ToolSettings&) const = default;
};

/// Where the code image picker starts by default: ~/Full/Build (the
/// workstation's D:\Full\Build build drop has no Linux counterpart).
QString DefaultCodeImagePath();

/// Folder that the logs-folder picker opens on while no logs folder is set:
/// $XDG_DATA_HOME/pelix/logs (~/.local/share/pelix/logs). Not created here.
QString DefaultLogsStartFolder();

/// Folder that receives the trace files: $XDG_STATE_HOME/pelix, else
/// ~/.local/state/pelix. Not created here.
QString TraceFolder();

/// A folder as the logs folder is stored: with exactly one trailing "/".
QString WithTrailingSlash(const QString& folder);

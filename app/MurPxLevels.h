// The firmware levels the catalogue, the jobs and the workflows compare the
// library's level against (CompareLevel: byte strings, so "A030" ranks above
// "9710"). Every level text the application compares lives here, named by
// what it decides.
#pragma once

namespace level {

/// The device-count task carries its extra byte from this level on.
inline constexpr char kExtraDeviceByte[] = "4600";
/// The code-load "Load Code To All" choices appear from this level on.
inline constexpr char kLoadCodeToAll[] = "1030";
/// From this level on the all-drives code load addresses frame 0xFF, position 15.
inline constexpr char kLoadCodeAllAddressing[] = "2000";
/// Library log selection and retrieval.
inline constexpr char kLogTypesFrom6000[] = "6000";
inline constexpr char kSplitEventLogFrom[] = "7700";
inline constexpr char kSplitEventLogBelow[] = "A000";
inline constexpr char kSplitEventLog9Below[] = "9700";
inline constexpr char kLogTypes8620[] = "8620";
inline constexpr char kAccLogTypesLong[] = "9710";
inline constexpr char kEsDescriptorsFixedSize[] = "A02o";
/// The cancel warning of code loads applies from this level on.
inline constexpr char kCodeLoadCancelWarning[] = "7700";
/// NVRAM backup uses the longer time-outs from this level on.
inline constexpr char kNvramBackupLongTimeout[] = "9000";
/// Call home: heartbeat commands, authentication method, library data.
inline constexpr char kCallHomeHeartbeat7000[] = "7000";
inline constexpr char kCallHomeAuthMethod[] = "7200";
inline constexpr char kCallHomeLibDataR8A[] = "8140";
/// Gates of the "Commands" menu.
inline constexpr char kCalibOffsetAbove[] = "7375";
inline constexpr char kAccessorGainFrom[] = "7381";
inline constexpr char kAccessorGainBelow[] = "8000";
inline constexpr char kImpactDetectionFrom[] = "8130";
inline constexpr char kVx9ChecksFrom[] = "8420";
inline constexpr char kVx9PreCheckUpTo[] = "9590";
inline constexpr char kVx9PostCheckUpTo[] = "8621";
/// Memory validation offers the connection and device-identifier tables
/// above this level.
inline constexpr char kMemoryConnectionTablesAbove[] = "9000";

}  // namespace level

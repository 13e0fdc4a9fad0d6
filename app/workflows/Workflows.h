// Every workflow built into the program: one function per command, one file
// per workflow group. The command table (MurPxCommands.cpp) names them in
// the rows of their commands.
#pragma once

#include <QStringList>

#include "app/MurPxCommands.h"

class CMurPxWorkflowContext;
struct CollectionRecord;

// LogCollection: DriveLogs.cpp, ShuttleLogs.cpp.
/// Drive "Get Logs" (button 1017): drive dumps into the logs folder.
Outcome RunDriveGetLogs(CMurPxWorkflowContext& ctx);
/// Shuttle Car "Get Logs" (button 2113): shuttle-car logs into the logs folder.
Outcome RunShuttleGetLogs(CMurPxWorkflowContext& ctx);

// Library logs and the CAN analysis: LibraryLogs.cpp, CanAnalysis.cpp.
/// Library "Get Logs" (button 1006): node-card logs, statistics and the VPD
/// report into the logs folder.
Outcome RunLibraryGetLogs(CMurPxWorkflowContext& ctx);
/// The same, keeping in *record (when given) every fetch with the file it
/// wrote, then the VPD report.
Outcome CollectLibraryLogs(CMurPxWorkflowContext& ctx, CollectionRecord* record);
/// "Analyze CAN Bus Status" (32801): the CAN table from the nodes' event
/// logs, fetched now or read from files.
Outcome RunAnalyzeCanBusStatus(CMurPxWorkflowContext& ctx);
/// The characters a selection of files takes in the CAN analysis' file
/// picker (the folder once, then every name, each with its closing zero);
/// more than 10240 are refused.
qsizetype SelectedNamesLength(const QStringList& files);

// CodeLoad: CodeLoad.cpp.
/// Library "Load Code" (button 1000): library code into every node card.
Outcome RunLibraryLoadCode(CMurPxWorkflowContext& ctx);
/// Drive "Load Code" (button 1018) and Control Port "Load Code" (button 1197).
Outcome RunDriveLoadCode(CMurPxWorkflowContext& ctx);
Outcome RunControlPortLoadCode(CMurPxWorkflowContext& ctx);
/// Shuttle Car "Load Code" (button 2114): code into a car through the library.
Outcome RunShuttleLoadCode(CMurPxWorkflowContext& ctx);
/// "Directly Connected Shuttle Car Code Load" (32827): code into the car
/// cabled to the serial port; the port is left closed.
Outcome RunDirectShuttleLoadCode(CMurPxWorkflowContext& ctx);

// NvramBackup: NvramBackup.cpp.
/// "Backup NVRAM file" (32783) and "Restore NVRAM file" (32832).
Outcome RunBackupNvram(CMurPxWorkflowContext& ctx);
Outcome RunRestoreNvram(CMurPxWorkflowContext& ctx);

// RemoteService: CallHome.cpp, SettingToggles.cpp.
/// "Configure Remote Service" (button 1088): read, change and write the
/// remote-service (call-home) configuration.
Outcome RunConfigureRemoteService(CMurPxWorkflowContext& ctx);
/// The library setting procedures of the "Commands" menu (VOLSER length,
/// KIRT, HD single-deep offset, inventory checksum, jiggle ERP, serial
/// number length, accessor gain, calibration/offset mode, impact
/// detection): one workflow for all, chosen by the command's id.
Outcome RunSettingToggle(CMurPxWorkflowContext& ctx);

// Drive, world-wide node name, gripper and node-card procedures:
// DriveProcedures.cpp, WwnnReset.cpp, GripperType.cpp, NodeCards.cpp.
/// "Change Q811/Q812 Serial Number" (32779).
Outcome RunChangeDriveSerial(CMurPxWorkflowContext& ctx);
/// "Update LTO Drive VPD" (32780).
Outcome RunUpdateLtoDriveVpd(CMurPxWorkflowContext& ctx);
/// "Purge Drive Flash Dump" (32785).
Outcome RunPurgeDriveFlashDump(CMurPxWorkflowContext& ctx);
/// "Reset FC WWNNs" (32772).
Outcome RunResetFcWwnns(CMurPxWorkflowContext& ctx);
/// "Set Gripper Type" (32786).
Outcome RunSetGripperType(CMurPxWorkflowContext& ctx);
/// "Reset CF Card Designator" (32784).
Outcome RunResetCfCard(CMurPxWorkflowContext& ctx);
/// "Node Card Check Type" (32795).
Outcome RunNodeCardCheckType(CMurPxWorkflowContext& ctx);

// ErrorLog: ErrorLog.cpp.
/// "View Error Log" (32777): lists a saved error log and decodes its entries.
Outcome RunViewErrorLog(CMurPxWorkflowContext& ctx);

// MemoryValidation: MemoryValidation.cpp.
/// "Memory Verification / Correction" (32811): reads, shows, edits and
/// writes back NVRAM structures.
Outcome RunMemoryVerification(CMurPxWorkflowContext& ctx);

// Library maintenance procedures: Maintenance.cpp.
/// "Clear NVRAM Memory" (32816): erases the NVRAM of the accessor and
/// operator-panel controllers that are active.
Outcome RunClearNvram(CMurPxWorkflowContext& ctx);
/// "Clear ESData" (32835): resets the ES data from its dialog.
Outcome RunClearEsData(CMurPxWorkflowContext& ctx);
/// "Clear Frame Drive Data" (32841): clears the drive records of a frame.
Outcome RunClearFrameDriveData(CMurPxWorkflowContext& ctx);
/// "Set On/Offline Slots" (32843).
Outcome RunSetOnOfflineSlots(CMurPxWorkflowContext& ctx);
/// "Enable CoD for S-Frames" (32847).
Outcome RunEnableCodSFrames(CMurPxWorkflowContext& ctx);
/// "Vx9 Frame Pre-installation Check" (32790) and "Vx9 Frame
/// Post-installation Check" (32791).
Outcome RunVx9PreInstallationCheck(CMurPxWorkflowContext& ctx);
Outcome RunVx9PostInstallationCheck(CMurPxWorkflowContext& ctx);
/// "IO Full Test" (32814): moves the diagnostic cartridges through the
/// chosen I/O stations and collects the accessor's logs.
Outcome RunIoFullTest(CMurPxWorkflowContext& ctx);

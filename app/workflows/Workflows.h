// Every workflow built into the program: one function per command, one file
// per workflow group. The command table (MurPxCommands.cpp) names them in
// the rows of their commands.
#pragma once

#include "app/MurPxCommands.h"

class CMurPxWorkflowContext;

// LogCollection: DriveLogs.cpp, ShuttleLogs.cpp.
/// Drive "Get Logs" (button 1017): drive dumps into the logs folder.
Outcome RunDriveGetLogs(CMurPxWorkflowContext& ctx);
/// Shuttle Car "Get Logs" (button 2113): shuttle-car logs into the logs folder.
Outcome RunShuttleGetLogs(CMurPxWorkflowContext& ctx);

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

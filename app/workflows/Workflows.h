// Every workflow built into the program: one function per command, one file
// per workflow group. The command table (MurPxCommands.cpp) names them in
// the rows of their commands.
#pragma once

#include <QStringList>

#include "app/MurPxCommands.h"

class CMurPxWorkflowContext;

// LogCollection: DriveLogs.cpp, ShuttleLogs.cpp.
/// Drive "Get Logs" (button 1017): drive dumps into the logs folder.
Outcome RunDriveGetLogs(CMurPxWorkflowContext& ctx);
/// Shuttle Car "Get Logs" (button 2113): shuttle-car logs into the logs folder.
Outcome RunShuttleGetLogs(CMurPxWorkflowContext& ctx);

// Library logs and the CAN analysis: LibraryLogs.cpp, CanAnalysis.cpp.
/// Library "Get Logs" (button 1006): node-card logs, statistics and the VPD
/// report into the logs folder.
Outcome RunLibraryGetLogs(CMurPxWorkflowContext& ctx);
/// "Analyze CAN Bus Status" (32801): the CAN table from the nodes' event
/// logs, fetched now or read from files.
Outcome RunAnalyzeCanBusStatus(CMurPxWorkflowContext& ctx);
/// The characters a selection of files takes in the CAN analysis' file
/// picker (the folder once, then every name, each with its closing zero);
/// more than 10240 are refused.
qsizetype SelectedNamesLength(const QStringList& files);

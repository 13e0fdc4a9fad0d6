// The task vocabulary of family 18: every TaskID of the debug command set
// once, by the name of its class CTovDebTask_<Name>. The factory table, the
// command classes, the local tasks of decoding/ and the application all take
// their TaskIDs from here; the family numbers and record header sizes come
// from the framework (TovTask.h), which defines the record header.
#pragma once

#include <cstdint>

#include "framework/TovTask.h"

// X(TaskID, Name) for CTovDebTask_<Name>.
#define TOV_DEB_MESSAGE_LAYER(X)    \
  X(1003, CheckConnection)          \
  X(1052, ReceiveData)              \
  X(1053, ReceiveDataAuto)          \
  X(1054, ReceiveDataTillComp)      \
  X(1055, ReceiveDebugCommand)      \
  X(1056, ReceiveMessage)           \
  X(1057, ReceiveMessageAuto)       \
  X(1058, ReceivePrimitive)         \
  X(1064, SendComplete)             \
  X(1065, SendCompleteAuto)         \
  X(1066, SendDebugCommand)         \
  X(1067, SendDebugCommandAuto)     \
  X(1068, DebSendMessage)           \
  X(1069, DebSendMessageAuto)       \
  X(1070, SendPrimitive)            \
  X(1108, GetDefaultCommandTimeout) \
  X(1109, SetCommandTimeout)        \
  X(1119, ReceivePacketAuto)        \
  X(1133, SendDebugCommandResp)     \
  X(1134, ReceiveResponse)          \
  X(1136, ClearReceiveBuffer)       \
  X(1138, ReceiveDataAuto2)         \
  X(1145, ReceiveMessageAuto2)

// Like every list here, entries run in ascending TaskID order, and gaps belong to the other lists.
// Nothing checks the order.
#define TOV_DEB_NODE_SERVICES(X)  \
  X(1001, ChangeRezeroLibTimer)   \
  X(1011, GetActiveNode)          \
  X(1012, GetADCRegister)         \
  X(1026, GetCodeVersion)         \
  X(1030, GetLibStatus)           \
  X(1032, GetNodeStatus)          \
  X(1033, GetPowerStatus)         \
  X(1037, InterruptControl)       \
  X(1045, ProgramCardVPD)         \
  X(1047, ReadMemory)             \
  X(1048, ReadMemorySingle)       \
  X(1049, ReadNodeCardVPD)        \
  X(1050, ReadRegister)           \
  X(1051, ReadRegisterSingle)     \
  X(1059, ResetCard)              \
  X(1060, ResetNode)              \
  X(1071, SendScsiCDB)            \
  X(1087, ThreadControl)          \
  X(1091, WriteMemory)            \
  X(1092, WriteMemorySingle)      \
  X(1093, WriteNodeCardVPD)       \
  X(1094, WriteNodeCardVPDSingle) \
  X(1095, WriteRegister)          \
  X(1096, WriteRegisterSingle)    \
  X(1103, ResetFcWWNN)            \
  X(1104, GetNodeVersion)         \
  X(1135, ResetCFCard)            \
  X(1157, GetMCPCardPass)         \
  X(1158, CheckNodeCardPass)      \
  X(1159, RescanWWNN)             \
  X(1160, GetConnectedMCC)        \
  X(1162, NDLFULibraryReset)      \
  X(1177, GetSRCNodeVersion)      \
  X(1182, ClearInventory)

// The lists interleave: 1002 here falls between 1001 and 1003 of other lists. A new TaskID must
// therefore be checked against all of them, since a repeated number would still compile.
#define TOV_DEB_ROBOTICS_AND_PANEL(X) \
  X(1002, CalibrateLibrary) \
  X(1029, GetFiducialData) \
  X(1034, GetXYHand2EyeOffset) \
  X(1035, GetXYPosition) \
  X(1036, InitElement) \
  X(1038, LockIOStation) \
  X(1039, Move2Fiducial) \
  X(1040, MoveAbsolute) \
  X(1041, MoveRelative) \
  X(1042, OfflineLibrary) \
  X(1043, OnlineLibrary) \
  X(1044, Position2Element) \
  X(1061, RezeroLibrary) \
  X(1062, RezeroPicker) \
  X(1063, RezeroXY) \
  X(1085, SetFiducialData) \
  X(1086, SetXYHand2EyeOffset) \
  X(1088, TurnOffCalSensor) \
  X(1089, TurnOnCalSensor) \
  X(1090, UnlockIOStation) \
  X(1110, DoOpePanelCommand) \
  X(1111, GetOpePanelData) \
  X(1117, GetAccessorCalOffset) \
  X(1118, SetAccessorCalOffset) \
  X(1153, GetFSACalDataTopFidX) \
  X(1163, MoveCartridge) \
  X(1165, GetPEAInformation) \
  X(1176, SRCPosition2Element) \
  X(1189, SetOnOffSlots)

// SetCallHomeFlags runs 1105 (SetCallHomeWti) and 1115 (SetCallHomeHeartBeat) as children by
// number. Renumbering either entry here means changing those two numbers as well.
#define TOV_DEB_SETTINGS_DRIVES_CALL_HOME(X) \
  X(1013, GetCallHomeAccount) \
  X(1014, GetCallHomeContactPhone) \
  X(1015, GetCallHomeCustomerName) \
  X(1016, GetCallHomeFlags) \
  X(1017, GetCallHomeOffshiftPhone) \
  X(1018, GetCallHomePrimaryIP) \
  X(1019, GetCallHomePrimaryPhone) \
  X(1020, GetCallHomePwd) \
  X(1021, GetCallHomeSecondaryIP) \
  X(1022, GetCallHomeSecondaryPhone) \
  X(1023, GetCallHomeSwitchPort) \
  X(1024, GetCallHomeThresholdTimeout) \
  X(1025, GetCallHomeUserID) \
  X(1072, SetCallHomeAccount) \
  X(1073, SetCallHomeContactPhone) \
  X(1074, SetCallHomeCustomerName) \
  X(1075, SetCallHomeFlags) \
  X(1076, SetCallHomeOffshiftPhone) \
  X(1077, SetCallHomePrimaryIP) \
  X(1078, SetCallHomePrimaryPhone) \
  X(1079, SetCallHomePwd) \
  X(1080, SetCallHomeSecondaryIP) \
  X(1081, SetCallHomeSecondaryPhone) \
  X(1082, SetCallHomeSwitchPort) \
  X(1083, SetCallHomeThresholdTimeout) \
  X(1084, SetCallHomeUserID) \
  X(1097, GetInstalledFrameVPD) \
  X(1098, GetInstalledDriveString) \
  X(1099, GetInstalledDriveType) \
  X(1100, GetInstalledDriveSerNum) \
  X(1101, GetInstalledDriveDCCVPD) \
  X(1102, GetInstalledDevice) \
  X(1105, SetCallHomeWti) \
  X(1106, GetDriveSerial) \
  X(1107, SetDriveSerial) \
  X(1112, SetLTODriveVPD) \
  X(1113, GetLibrarySerialNumberLength) \
  X(1114, SetLibrarySerialNumberLength) \
  X(1115, SetCallHomeHeartBeat) \
  X(1116, GetInstalledDevicesNum) \
  X(1120, GetCallHomeHOVRHostData) \
  X(1121, GetCallHomeHOVRLibData) \
  X(1122, GetCallHomeHOVRHostName) \
  X(1123, SetCallHomeHOVR) \
  X(1124, SetCallHomeHOVRHostData) \
  X(1125, SetCallHomeHOVRLibData) \
  X(1126, SetCallHomeHOVRHostName) \
  X(1131, GetLibrarySerialNumber) \
  X(1137, SetCallHomeHeartbeatInterval) \
  X(1139, GetCallHomeHeartbeatInterval) \
  X(1140, SetCallHomeHeartbeatInterval7000) \
  X(1141, GetCallHomeHeartbeatInterval7000) \
  X(1143, SetCallHomeAuthMethod) \
  X(1144, GetCallHomeAuthMethod) \
  X(1146, SetCalibOffsetMode) \
  X(1147, GetCalibOffsetMode) \
  X(1148, SetNMADetectionMethod) \
  X(1149, GetNMADetectionMethod) \
  X(1151, GetCallHomeHOVRLibDataR8A) \
  X(1152, SetCallHomeHOVRLibDataR8A) \
  X(1154, GetLibrarySerialNumberFromOPC) \
  X(1155, SetAccessorGainSetting) \
  X(1156, GetAccessorGainSetting) \
  X(1172, CheckSRCConnection) \
  X(1174, GetSRCPowerStatus) \
  X(1180, SetJiggleSetting) \
  X(1181, GetJiggleSetting) \
  X(1183, SetInventoryChecksum) \
  X(1184, GetInventoryChecksum) \
  X(1185, SetInventoryAutocorrect) \
  X(1186, GetInventoryAutocorrect) \
  X(1188, ClearSFrameDriveData) \
  X(1190, GetHDSingleDeepOffset) \
  X(1191, SetHDSingleDeepOffset) \
  X(1192, SetCoDFrame) \
  X(1194, Get10VolserFlag) \
  X(1195, Set10VolserFlag) \
  X(1196, GetKIRTstatus) \
  X(1197, SetKIRTstatus)

// Logs, firmware, drive and shuttle-car code, NVRAM.
#define TOV_DEB_TRANSFERS(X)       \
  X(1004, ClearLog)                \
  X(1005, DownloadDriveCode)       \
  X(1006, DownloadDriveCodeSingle) \
  X(1007, DownloadLibCode)         \
  X(1008, DownloadLibCodeSingle)   \
  X(1009, EventLogMask)            \
  X(1028, GetDriveDump)            \
  X(1031, GetLog)                  \
  X(1046, ProgramFlashDevice)      \
  X(1127, WriteNVRAM)              \
  X(1128, WriteNVRAMSingle)        \
  X(1129, GetNVRAMHeader)          \
  X(1130, UpdateNVRAMUserField)    \
  X(1132, SetDriveCodeUpdateOption) \
  X(1142, PurgeDriveFlashDump)     \
  X(1150, PrepareForR8Install)     \
  X(1164, GetTopMidBottomPEA)      \
  X(1166, GetESDataSectionR10)     \
  X(1167, GetESDataR10)            \
  X(1168, GetIOConfiguration)      \
  X(1170, DownloadShuttleCarCode)  \
  X(1171, DownloadShuttleCarCodeSingle) \
  X(1173, GetSRCLog)               \
  X(1175, ClearSRCLog)             \
  X(1187, GetLogsBasedHecHecQ)

// Two demonstration tasks, numbered apart from the 1001-1197 range that every other list uses.
#define TOV_DEB_DEMO(X) \
  X(1302, sample1)      \
  X(1303, child1)

// Every list except TOV_DEB_LOCAL in one expansion. A Name listed twice makes the enum below fail
// to compile as a duplicate enumerator, while a repeated TaskID does not.
#define TOV_DEB_ALL(X)       \
  TOV_DEB_MESSAGE_LAYER(X)   \
  TOV_DEB_NODE_SERVICES(X)   \
  TOV_DEB_ROBOTICS_AND_PANEL(X) \
  TOV_DEB_SETTINGS_DRIVES_CALL_HOME(X) \
  TOV_DEB_TRANSFERS(X)       \
  TOV_DEB_DEMO(X)

// The local tasks of decoding/: in the vocabulary, registered by their own
// library through TovRegisterDebTasks' extra entries.
#define TOV_DEB_LOCAL(X)       \
  X(1010, FormatLog)           \
  X(1161, AnalyzeCANEventLog)

/// TaskIDs by name: TovDebTaskId::GetLog is 1031. Plain constants that
/// convert to uint16_t, so records and tables use them as they are.
namespace TovDebTaskId {
// Turns each entry into an enumerator with its value, so X(1003, CheckConnection) becomes
// CheckConnection = 1003, and the trailing comma after the last one is allowed.
#define TOV_DEB_ID(id, Name) Name = id,
// An unnamed enum with uint16_t as its underlying type, so every TaskID must fit in 16 bits. The
// local tasks are added here to get names, even though TOV_DEB_ALL leaves them out.
enum : uint16_t { TOV_DEB_ALL(TOV_DEB_ID) TOV_DEB_LOCAL(TOV_DEB_ID) };
#undef TOV_DEB_ID
}  // namespace TovDebTaskId

/// Family and header of family-18 records, under the names the command
/// layer uses (the framework defines the values).
namespace tovdeb {
// Aliases only, so a change to kTovTaskTypeDebug in the framework reaches every use of kFamily.
constexpr uint16_t kFamily = kTovTaskTypeDebug;
// Taken straight from kTovDebHeaderSize, so the two names can never differ.
constexpr size_t kRecordHeaderSize = kTovDebHeaderSize;
}  // namespace tovdeb

// Compile-time check that SendPrimitive here (1070) equals the framework's own constant. If either
// changes alone, the build stops with this message.
static_assert(TovDebTaskId::SendPrimitive == kTovTaskIdSendPrimitive,
              "the framework sends primitives with the message layer's task");

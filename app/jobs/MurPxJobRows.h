// The rows of the single-task jobs: each job CMurPxJob_<Name> that sends the
// task CTovDebTask_<Name> once, with its progress text and caption, its
// handler's failure line, its percentage rule and whether Cancel is shown.
// Run one with TaskJob(host, kJob<Name>, tovreq::<Name>(...), reader).
#pragma once

#include "app/jobs/MurPxJob_Task.h"

namespace jobrow {

using P = PercentRule;

// Each row gives, in order, the job's name, progress text, progress caption and failure line, then
// optionally the percentage rule and the Cancel flag; rows that stop after the failure line take
// the row type's defaults for both.
inline constexpr TaskJobRow kCheckNodeCardPass{
    "CheckNodeCardPass", "Retrieving Card Pass Information ...",
    "Retrieve Card Pass Information Progress", "Failed to get card pass information."};
// This row repeats the node card pass row's progress text, caption and failure line word for word,
// so only the name tells the two jobs apart.
inline constexpr TaskJobRow kGetMCPCardPass{
    "GetMCPCardPass", "Retrieving Card Pass Information ...",
    "Retrieve Card Pass Information Progress", "Failed to get card pass information."};
// Some failure lines end in a blank after the full stop and others do not; the strings are kept
// exactly as written, so editing one changes the line the handler reports.
inline constexpr TaskJobRow kGetInstalledFrameModel{
    "GetInstalledFrameModel", "Retrieving frame model ...", "Retrieve Frame Model Progress",
    "Failed to retrieve frame model. "};
inline constexpr TaskJobRow kGetInstalledFrameSerialNumber{
    "GetInstalledFrameSerialNumber", "Retrieving frame serial number ...",
    "Retrieve Frame Serial Number Progress", "Failed to retrieve frame serial number. "};
inline constexpr TaskJobRow kGetDriveSerial{"GetDriveSerial", "Retrieving drive serial ...",
                                            "Retrieve Drive Serial Progress",
                                            "Failed to retrieve drive serial. "};
// Set rows follow the Get row for the same subject, with "Updating" texts in place of
// "Retrieving"; like most rows here, they keep the default percentage rule and Cancel flag.
inline constexpr TaskJobRow kSetDriveSerial{"SetDriveSerial", "Updating drive serial ...",
                                            "Updating Drive Serial Progress",
                                            "Failed to set drive serial. "};
inline constexpr TaskJobRow kGetDriveVPD{"GetDriveVPD", "Retrieving drive VPD ...",
                                         "Retrieve Drive VPD Progress",
                                         "Failed to retrieve drive VPD. "};
inline constexpr TaskJobRow kSetDriveVPD{"SetDriveVPD", "Updating drive VPD ...",
                                         "Updating Drive VPD Progress", "Failed to set drive VPD. "};
inline constexpr TaskJobRow kGetLibrarySerialNumber{
    "GetLibrarySerialNumber", "Retrieving library serial number ...",
    "Retrieve Library Serial Number Progress", "Failed to retrieve library serial number. "};
inline constexpr TaskJobRow kGetLibrarySerialNumberFromOPC{
    "GetLibrarySerialNumberFromOPC", "Retrieving library serial number from OPC...",
    "Retrieve Library Serial Number from OPC",
    "Failed to retrieve library serial number from OPC. "};
inline constexpr TaskJobRow kGetLibrarySerialNumberLength{
    "GetLibrarySerialNumberLength", "Retrieving library serial number length ...",
    "Retrieve Library Serial Number Length Progress",
    "Failed to retrieve library serial number length. "};
inline constexpr TaskJobRow kSetLibrarySerialNumberLength{
    "SetLibrarySerialNumberLength", "Updating library serial number length ...",
    "Updating Library Serial Number Length Progress", "Failed to set library serial number length. "};
inline constexpr TaskJobRow kGetCalibOffsetMode{
    "GetCalibOffsetMode", "Retrieving Calibration/Offset Mode ...",
    "Retrieve Calibration/Offset Mode Progress", "Failed to get calibration/offset mode."};
inline constexpr TaskJobRow kSetCalibOffsetMode{"SetCalibOffsetMode",
                                                "Updating calibration/offset mode ...",
                                                "Updating Calibration/Offset Mode",
                                                "Failed to set calibration/offset mode."};
inline constexpr TaskJobRow kGetNMADetectionMethod{
    "GetNMADetectionMethod", "Retrieving NMA Detection Method ...",
    "Retrieve NMA Detection Method Progress", "Failed to get NMA detection method."};
inline constexpr TaskJobRow kSetNMADetectionMethod{"SetNMADetectionMethod",
                                                   "Updating NMA detection method ...",
                                                   "Updating NMA Detection Method",
                                                   "Failed to set NMA detection method."};
inline constexpr TaskJobRow kGetAccessorGainSetting{
    "GetAccessorGainSetting", "Retrieving Accessor Gain Setting ...",
    "Retrieve Accessor Gain Setting Progress", "Failed to get accessor gain setting."};
inline constexpr TaskJobRow kSetAccessorGainSetting{"SetAccessorGainSetting",
                                                    "Updating Accessor Gain Setting ...",
                                                    "Update Accessor Gain Setting",
                                                    "Failed to set accessor gain setting."};
// This is the first row to name P::Always98 in place of the default rule. In the Get/Set pairs of
// the HD offset, VOLSER flag, KIRT and inventory checksum, only the Get row does so; in the jiggle
// ERP pair both rows do.
inline constexpr TaskJobRow kGetHDSingleDeepOffset{
    "GetHDSingleDeepOffset", "HD single deep offset settings ...",
    "Retrieve HD single deep offset settings Progress", "Failed to get HD Single Deep Offset flag.",
    P::Always98};
inline constexpr TaskJobRow kSetHDSingleDeepOffset{
    "SetHDSingleDeepOffset", "Setting HD Single Deep Offset flag...",
    "Setting HD Single Deep Offset flag", "Failed to set HD Single Deep Offset flag."};
inline constexpr TaskJobRow kGet10VolserFlag{"Get10VolserFlag", "Legacy flag for VOLSER lenght ...",
                                             "Retrieve legacy flag Progress",
                                             "Failed to get legacy flag.", P::Always98};
// This row uses its progress text, without the dots, as its caption, and shares that progress text
// with the Get row above it.
inline constexpr TaskJobRow kSet10VolserFlag{"Set10VolserFlag", "Legacy flag for VOLSER lenght ...",
                                             "Legacy flag for VOLSER lenght",
                                             "Failed to set legacy flag."};
// The two KIRT rows share their progress text and caption and differ only in name, failure line
// and percentage rule.
inline constexpr TaskJobRow kGetKIRTstatus{"GetKIRTstatus", "Enable/disable KIRT setting ...",
                                           "Enable/disable KIRT setting",
                                           "Failed to get KIRT current value.", P::Always98};
inline constexpr TaskJobRow kSetKIRTstatus{"SetKIRTstatus", "Enable/disable KIRT setting ...",
                                           "Enable/disable KIRT setting",
                                           "Failed to set KIRT new status."};
inline constexpr TaskJobRow kGetFSACalDataTopFidX{
    "GetFSACalDataTopFidX", "Retrieving Frame Storage Calibration Data ...",
    "Retrieve Frame Storage Calibration Data", "Failed to get FSA Calibration Data."};
inline constexpr TaskJobRow kGetNVRAMHeader{"GetNVRAMHeader", "Retrieving NVRAM Header ...",
                                            "Retrieve NVRAM Header Progress",
                                            "Failed to get NVRAM header data. "};
inline constexpr TaskJobRow kUpdateNVRAMUserField{
    "UpdateNVRAMUserField", "Update NVRAM User Field ......", "Update NVRAM User Field Progress",
    "Failed to update NVRAM User field. "};
inline constexpr TaskJobRow kSetDriveCodeUpdateOption{
    "SetDriveCodeUpdateOption", "Updating drive code update option ...",
    "Updating Drive Code Update Option Progress", "Failed to set drive code update option. "};
inline constexpr TaskJobRow kPurgeDriveFlashDump{"PurgeDriveFlashDump",
                                                 "Purging drive flash dump ...",
                                                 "Purging Drive Flash Dump Progress",
                                                 "Failed to purge drive flash dump. "};
inline constexpr TaskJobRow kResetCFCard{"ResetCFCard", "Reset CF Card Designator...",
                                         "Reset CF Card Designator Progress",
                                         "Failed to reset CF Card Designator."};
// This row has no caption, uses P::Steps, gives false in the Cancel position, and is the only row
// with a seventh field: a line naming the command as sent to the library.
inline constexpr TaskJobRow kResetFcWWNN{"ResetFcWWNN",
                                         "Sending <Reset FC WWNNs> command to library ...", nullptr,
                                         "Failed to update WWNN. ", P::Steps, false,
                                         "Command  <Reset FC WWNNs>  was sent to library."};
inline constexpr TaskJobRow kResetNodeCard{"ResetNodeCard", "Reset Node Card...",
                                           "Reset Node Card Progress", "Failed to reset node card."};
// The caption ends in a blank, and it is kept as written.
inline constexpr TaskJobRow kGetLogsBasedHecHecQ{
    "GetLogsBasedHecHecQ", "Getting logs based on HEC_HECQ ...", "Getting logs based on HEC_HECQ ",
    "Failed to get list of logs based on HEC_HECQ."};
// This row has no caption and an empty failure line, and it uses P::Always98.
inline constexpr TaskJobRow kClearInventory{"ClearInventory", "Cleaning ESData...", nullptr, "",
                                            P::Always98};

// The library settings' jobs that have no single task of their own name
// (run by CMurPxJob_LibrarySettings): the inventory pair and jiggle ERP.
inline constexpr TaskJobRow kGetInventoryChecksum{
    "GetInventoryChecksum", "Inventory settings ...", "Retrieve Inventory settings Progress",
    "Failed to get Inventory checksum data.", P::Always98};
// This row pairs with the Get inventory checksum row above it, but it keeps the default percentage
// rule.
inline constexpr TaskJobRow kSetInventoryChecksum{"SetInventoryChecksum", "Updating Inventory settings ...",
                                                  "Updating Inventory settings",
                                                  "Failed to set Inventory checksum data."};
// Both jiggle ERP rows have neither progress text nor caption, and both have an empty failure
// line.
inline constexpr TaskJobRow kGetJiggleERPSettings{"GetJiggleERPSettings", nullptr, nullptr, "", P::Always98};
inline constexpr TaskJobRow kSetJiggleERPSettings{"SetJiggleERPSettings", nullptr, nullptr, "", P::Always98};

// The gripper type procedure's memory read and write.
inline constexpr TaskJobRow kGetGripperType{"GetGripperType", "Retrieving Gripper Type ...",
                                            "Retrieve Gripper Type Progress",
                                            "Failed to get gripper data."};
// The gripper Set row keeps the defaults, as its Get partner does.
inline constexpr TaskJobRow kSetGripperType{"SetGripperType", "Updating gripper type ...",
                                            "Updating Gripper Type Progress",
                                            "Failed to set gripper data."};

}  // namespace jobrow

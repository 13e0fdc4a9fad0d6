// Every code the simulated logs use, in one place, so that they can be lined
// up with the firmware definition files (system.h, eventlog.h, the HEC/HECQ
// header, the event table) that the decoders read.
#pragma once

#include <cstdint>

namespace q470sim::codes {

// --- event log record types and subtypes (16-byte local records) -------------
struct EventCode {
  uint8_t type;
  uint8_t subtype;
  const char* name;  // type name / subtype name, for documentation only
};

constexpr uint8_t kEvSystem = 0x01;       // "SYSTEM"
constexpr uint8_t kEvMessage = 0x02;      // "MESSAGE"
constexpr uint8_t kEvError = 0x03;        // "ERROR"
constexpr uint8_t kEvCan = 0x04;          // CAN events: subtype is an ASCII letter
constexpr uint8_t kEvXy = 0x05;           // "XY"
constexpr uint8_t kEvPicker = 0x06;       // "PICKER"
constexpr uint8_t kEvUser = 0x07;         // "USER"
constexpr uint8_t kEvPower = 0x08;        // "POWER"
constexpr uint8_t kEvCalibration = 0x09;  // "CALIBRATION"
constexpr uint8_t kEvNode = 0x0A;         // node records; subtype '$' names the reporting node
constexpr uint8_t kEvKdm = 0x0B;          // "KDM"
constexpr uint8_t kEvDrv422 = 0x0C;       // "DRV_422"

constexpr uint8_t kSubCardInfo = 0x01;    // SYSTEM CARD_INFO: byte 2 node, 3-6 firmware level
constexpr uint8_t kSubCardInfo2 = 0x02;   // SYSTEM CARD_INFO2: 2-3 year, 4 month, 5 day, 7-9 h m s (BCD)
constexpr uint8_t kSubPowerUp = 0x03;
constexpr uint8_t kSubMsgSend = 0x01;     // MESSAGE: 2 task, 3 node, 4 task, 6-7 type (11 bits), 8 result
constexpr uint8_t kSubMsgReceive = 0x02;
constexpr uint8_t kSubXyMove = 0x01;      // XY: 2-5 position
constexpr uint8_t kSubPickerGet = 0x01;   // PICKER: 2-5 position, 6-10 element data
constexpr uint8_t kSubPickerPut = 0x02;
constexpr uint8_t kSubDisplayMenu = 0x01;    // KDM DISPLAY_MENU: 2 menu
constexpr uint8_t kSubDisplayScreen = 0x02;  // KDM KDM_DISPLAY_SCREEN: 2 screen
constexpr uint8_t kSubReportingNode = 0x24;  // '$': byte 2 = the node that wrote the log
constexpr uint8_t kCanNodeReset = 'g';    // byte 2 failing node
constexpr uint8_t kCanNodeInactive = 's'; // byte 2 failing node, 3 CAN id
constexpr uint8_t kCanReceive = 'x';      // 2-5 duplicates, 6-9 checksum errors, 10-11 NACKs
constexpr uint8_t kCanSend = 'y';         // 2-5 packets sent, 6-9 lost, 10-11 NACKs

// --- tasks (object ids of error-log entries, task bytes of events) -----------
struct Task {
  uint8_t id;
  const char* name;
};
constexpr Task kTasks[] = {
    {0x01, "MAIN"},     {0x05, "NODESVC"}, {0x06, "LOGGER"},  {0x41, "CALIB"},  {0x44, "CONFIG"},
    {0x46, "INVENTORY"}, {0x48, "PICKER"},  {0x4B, "LIBCTRL"}, {0x4C, "SCSI"},   {0x64, "IOSTN"},
    {0x65, "KEYPAD"},   {0x66, "DISPLAY"}, {0x71, "XYCTRL"},  {0xB4, "SRCLOG"}, {0xB6, "SRCCONN"},
};

// --- error-log entries ----------------------------------------------------------
constexpr uint8_t kOpTestUnitReady = 0x00;
constexpr uint8_t kOpInitElementStatus = 0x07;
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpPositionToElement = 0x2B;
constexpr uint8_t kOpMoveMedium = 0xA5;
constexpr uint8_t kOpExchangeMedium = 0xA6;
constexpr uint8_t kOpReadElementStatus = 0xB8;
constexpr uint8_t kOpInitElementRange = 0xE7;
constexpr uint8_t kOpTrailer = 0xFF;

/// A believable failure: sense key, ASC/ASCQ, HEC/HECQ and FRU together.
struct Failure {
  uint8_t op;
  uint8_t sense_key;
  uint16_t asc_ascq;
  uint16_t hec;
  uint8_t fru;
  uint8_t object;  // task id
};
constexpr Failure kFailures[] = {
    {kOpMoveMedium, 0x04, 0x4400, 0x4088, 0x31, 0x48},  // gripper 1 unable to get cartridge
    {kOpMoveMedium, 0x05, 0x3B0E, 0x4081, 0x31, 0x4C},  // source element empty
    {kOpMoveMedium, 0x05, 0x3B0D, 0x4082, 0x31, 0x4C},  // destination full
    {kOpReadElementStatus, 0x04, 0x4400, 0x5B85, 0x31, 0x46},  // bar code unreadable
    {kOpInitElementStatus, 0x02, 0x0403, 0xB580, 0x31, 0x41},  // missing fiducial (column in low digit)
    {kOpTestUnitReady, 0x02, 0x0401, 0x2500, 0x41, 0x05},  // MCP not responding (frame in low byte)
    {kOpTestUnitReady, 0x06, 0x2900, 0x4880, 0x31, 0x01},  // accessor failover
    {kOpInquiry, 0x04, 0x4400, 0xCCCC, 0x21, 0x01},  // firmware error
    {kOpMoveMedium, 0x04, 0x4400, 0x3880, 0x41, 0x4C},  // drive not sensed on RS-422 loop
    {kOpPositionToElement, 0x05, 0x2101, 0xA087, 0x31, 0x4C},  // invalid configuration
    {kOpTestUnitReady, 0x00, 0x0000, 0xCA80, 0x00, 0x06},  // call home successful
    {kOpTestUnitReady, 0x04, 0x4400, 0xF2F2, 0x11, 0x01},  // processor exception
};

// --- logs that belong to a HEC/HECQ code (13 codes: ACC 1-5, MCC 6-10, XY, OPC, SMC)
// Codes: 1 event log, 2 servo log, 3 ES data, 4 event ES, 5 event VIO (the
// tool translates them to log types 2, 4, 21, 25, 32); other values are log
// types themselves; 0 asks for nothing.
struct HecLogs {
  uint8_t hec;  // high byte of the HEC/HECQ code; 0 = any other
  uint8_t logs[13];
};
constexpr HecLogs kHecLogs[] = {
    {0x40, {1, 2, 3, 0, 0, 1, 10, 0, 0, 0, 1, 0, 0}},   // gripper and picker
    {0x5B, {1, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},    // bar code
    {0x25, {1, 0, 0, 0, 0, 1, 10, 3, 0, 0, 1, 1, 1}},   // CAN: every card's event log
    {0xB5, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},    // calibration
    {0x00, {1, 2, 0, 4, 5, 1, 0, 0, 0, 0, 1, 1, 0}},
};

}  // namespace q470sim::codes

// Every code the simulated logs use, in one place. They are the numbers of
// the definition files in share/defs (system.h, hecq.h, srcmsg.h,
// structure.h, eventtable.txt), so that the formatter names every record.
// The CAN events (type 0x04 with a letter as subtype) and the reporting-node
// record (0x0A 0x24) are fixed by the CAN analysis, not by those files.
#pragma once

#include <cstdint>

namespace q470sim::codes {

// --- event types and subtypes (16-byte local records; data byte n = record byte n + 2)
constexpr uint8_t kEvError = 0x01;        // ERROR: data 3 = task id
constexpr uint8_t kSubErrPosted = 0x01, kSubErrCleared = 0x02, kSubErrRetry = 0x03;
constexpr uint8_t kEvXy = 0x02;           // XY: data 0-3 position
constexpr uint8_t kSubXyMove = 0x01, kSubXyHome = 0x02, kSubXyStop = 0x03;
constexpr uint8_t kEvPicker = 0x03;       // PICKER: data 0 gripper, 1-2 element, 3 retry (>= 0x80), 4 bit 7 full
constexpr uint8_t kSubPick = 0x01, kSubPlace = 0x02, kSubScan = 0x03;
constexpr uint8_t kEvUser = 0x04;         // USER: data 0 task, 1-9 bytes
constexpr uint8_t kSubUserLogin = 0x01, kSubUserLogout = 0x02, kSubUserCommand = 0x03;
constexpr uint8_t kEvPower = 0x05;        // POWER: as USER
constexpr uint8_t kSubPowerOn = 0x01;
constexpr uint8_t kEvCalibration = 0x06;  // CALIBRATION: CAL_DONE data 0 axis (1 X, 2 Y, 3 pivot), 1-2 offset
constexpr uint8_t kSubCalStart = 0x01, kSubCalDone = 0x02;
constexpr uint8_t kEvSystem = 0x07;       // SYSTEM
constexpr uint8_t kSubCardInfo = 0x01;    // data 0 node, 1-4 firmware level text
constexpr uint8_t kSubCardInfo2 = 0x02;   // data 0-1 year, 2 month, 3 day, 5-7 h m s (BCD)
constexpr uint8_t kSubReset = 0x03;
constexpr uint8_t kEvKdm = 0x08;          // KDM: data 0 menu / screen (1..4)
constexpr uint8_t kSubDisplayMenu = 0x01, kSubDisplayScreen = 0x02, kSubKeyPress = 0x03;
constexpr uint8_t kEvDrv422 = 0x09;       // DRV_422: data 0 drive number
constexpr uint8_t kSubDrvCommand = 0x01, kSubDrvResponse = 0x02;
constexpr uint8_t kEvMessage = 0x0A;      // MESSAGE: data 0 task, 1 node, 2 source task, 4-5 type, 6 result
constexpr uint8_t kSubMsgSent = 0x01, kSubMsgReceived = 0x02;
constexpr uint8_t kEvRpReceive = 0x0B;    // RP_RECEIVE: data 1 web client type, 2 web location, 3 task
constexpr uint8_t kSubRpClientCheck = 0x01, kSubRpRequest = 0x02;
constexpr uint8_t kEvScsi = 0x0C;         // SCSI: COMMAND data 0 op, 1-2 element, 3 LL; SENSE 0 key, 1-2 ASC/ASCQ
constexpr uint8_t kSubScsiCommand = 0x01, kSubScsiSense = 0x02;
constexpr uint8_t kEvDoor = 0x0D;         // DOOR: data 0 frame, 1 state
constexpr uint8_t kSubDoorOpened = 0x01, kSubDoorClosed = 0x02;

// CAN analysis records.
constexpr uint8_t kEvCan = 0x04;            // subtype is an ASCII letter
constexpr uint8_t kCanNodeReset = 'g';      // data 0 failing node
constexpr uint8_t kCanNodeInactive = 's';   // data 0 failing node, 1 CAN id
constexpr uint8_t kCanReceive = 'x';        // data 0-3 duplicates, 4-7 checksum errors, 8-9 NACKs
constexpr uint8_t kCanSend = 'y';           // data 0-3 packets sent, 4-7 lost, 8-9 NACKs
constexpr uint8_t kEvReportingNode = 0x0A;  // with subtype '$': data 0 = the node that wrote the log
constexpr uint8_t kSubReportingNode = 0x24;

// Shuttle (SRC) events, 22-byte records.
constexpr uint8_t kEvSrcMessage = 0x20;  // data 0 message id (srcmsg.h), 1 task, then the structure
constexpr uint8_t kSubSrcSent = 0x01, kSubSrcReceived = 0x02;
constexpr uint8_t kEvSrcMotion = 0x21;   // data 0-1 target / voltage, 2-3 speed / current
constexpr uint8_t kSubSrcMoveY = 0x01, kSubSrcMoveZ = 0x02, kSubSrcCharge = 0x03;
constexpr uint8_t kSrcMsgMoveY = 1, kSrcMsgMoveZ = 2, kSrcMsgStatus = 3, kSrcMsgCharge = 4;

// --- task identifiers (error-log byte 25, event data) ---------------------
constexpr uint8_t kTidIdle = 0x01, kTidScsi = 0x02, kTidMotion = 0x03, kTidCan = 0x04, kTidService = 0x05,
                  kTidLog = 0x06, kTidNvram = 0x07, kTidPanel = 0x08, kTidCalibrate = 0x09,
                  kTidInventory = 0x0A, kTidDrive = 0x0B, kTidPower = 0x0C, kTidWeb = 0x0D,
                  kTidHeartbeat = 0x0E, kTidCallHome = 0x44, kTidSrcManager = 0xB4;
constexpr uint8_t kTasks[] = {kTidIdle,      kTidScsi,      kTidMotion, kTidCan,   kTidService, kTidLog,
                              kTidNvram,     kTidPanel,     kTidCalibrate, kTidInventory, kTidDrive,
                              kTidPower,     kTidWeb,       kTidHeartbeat, kTidCallHome};

// --- message types (11 bits) in MESSAGE events ------------------------------
constexpr uint16_t kMsgTypes[] = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0102,
                                  0x0200, 0x0210, 0x0220, 0x0268, 0x0287, 0x0562};
constexpr uint16_t kMsgResponse = 0x0002;

// --- web codes, menus, screens, audit numbers --------------------------------
constexpr uint8_t kWebTypes[] = {1, 2, 3};
constexpr uint8_t kWebLocations[] = {0x10, 0x11, 0x12, 0x13};
constexpr uint8_t kMenus[] = {0x01, 0x02, 0x03, 0x04};
constexpr uint8_t kScreens[] = {0x01, 0x02, 0x03, 0x04};
constexpr uint8_t kAuditInterfaces[] = {1, 2, 3, 4, 5, 6};
constexpr uint8_t kAuditComponents[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// --- error-log entries ---------------------------------------------------------
constexpr uint8_t kOpTestUnitReady = 0x00;
constexpr uint8_t kOpInitElementStatus = 0x07;
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpModeSense = 0x1A;
constexpr uint8_t kOpPositionToElement = 0x2B;
constexpr uint8_t kOpMoveMedium = 0xA5;
constexpr uint8_t kOpExchangeMedium = 0xA6;
constexpr uint8_t kOpReadElementStatus = 0xB8;
constexpr uint8_t kOpTrailer = 0xFF;

/// A believable failure: the SCSI command, its sense data, the HEC/HECQ code
/// and the failing object together. Most codes are those of hecq.h; a few
/// are codes the error-log viewer names from its own table.
struct Failure {
  uint8_t op;
  uint8_t sense_key;
  uint16_t asc_ascq;
  uint16_t hec;
  uint8_t fru;
  uint8_t object;  // task id
};
constexpr Failure kFailures[] = {
    {kOpMoveMedium, 0x04, 0x4400, 0x4101, 0x31, kTidMotion},         // gripper failed to close
    {kOpMoveMedium, 0x04, 0x4400, 0x4102, 0x31, kTidMotion},         // cartridge not in gripper
    {kOpMoveMedium, 0x04, 0x4400, 0x4001, 0x11, kTidMotion},         // X axis motion failed
    {kOpPositionToElement, 0x04, 0x4400, 0x4003, 0x31, kTidMotion},  // pivot motion failed
    {kOpReadElementStatus, 0x04, 0x4400, 0x4201, 0x31, kTidInventory},  // bar code unreadable
    {kOpMoveMedium, 0x04, 0x4400, 0x5001, 0x41, kTidDrive},          // drive failed to load
    {kOpMoveMedium, 0x04, 0x4400, 0x5002, 0x41, kTidDrive},          // drive failed to unload
    {kOpInitElementStatus, 0x01, 0x0000, 0x3810, 0x31, kTidCalibrate},  // calibration (byte 13 0x10: initiated)
    {kOpTestUnitReady, 0x02, 0x0401, 0x2101, 0x41, kTidCan},         // CAN timeout
    {kOpTestUnitReady, 0x02, 0x0485, 0x6001, 0x41, kTidMotion},      // door opened
    {kOpMoveMedium, 0x02, 0x0484, 0x6002, 0x21, kTidPanel},          // I/O station open
    {kOpInquiry, 0x04, 0x4400, 0x7001, 0x31, kTidNvram},             // NVRAM checksum
    {kOpModeSense, 0x0B, 0x4700, 0x1101, 0x00, kTidScsi},            // SCSI parity
    {kOpTestUnitReady, 0x02, 0x0401, 0x2500, 0x41, kTidCan},         // frame card not responding (frame in low byte)
    {kOpMoveMedium, 0x04, 0x4400, 0x4088, 0x31, kTidMotion},         // gripper 1 unable to get cartridge
    {kOpReadElementStatus, 0x04, 0x4400, 0x5B85, 0x31, kTidInventory},  // bar code unreadable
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
    {0x40, {1, 2, 3, 0, 0, 1, 10, 0, 0, 0, 1, 0, 0}},   // motion
    {0x41, {1, 2, 3, 0, 0, 1, 10, 0, 0, 0, 1, 0, 0}},   // gripper
    {0x42, {1, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},    // bar code
    {0x21, {1, 0, 0, 0, 0, 1, 10, 3, 0, 0, 1, 1, 1}},   // CAN: every card's event log
    {0x38, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},    // calibration
    {0x80, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},    // shuttle
    {0x00, {1, 2, 0, 4, 5, 1, 0, 0, 0, 0, 1, 1, 0}},
};

}  // namespace q470sim::codes

/*
 * hecq.h - Q470 HEC/HECQ error codes (HEC in the high byte, HECQ in the
 * low byte). The text after "// " is what the service tool shows.
 */
#ifndef HECQ_H
#define HECQ_H

#define HEC_HECQ_NO_ERROR               0x0000 // No error
#define HEC_HECQ_SCSI_PARITY            0x1101 // SCSI bus parity error
#define HEC_HECQ_CAN_TIMEOUT            0x2101 // CAN bus message timeout
#define HEC_HECQ_CAN_BUS_OFF            0x2102 // CAN controller went bus-off
#define HEC_HECQ_MCP_NOT_RESPONDING     0x2500 // Frame card not responding on CAN bus
#define HEC_HECQ_CAL_REQUIRED           0x3810 // Accessor calibration required
#define HEC_HECQ_TEACH_REQUIRED         0x3820 // Frame teach required
#define HEC_HECQ_X_MOTION_FAIL          0x4001 // X axis motion failed
#define HEC_HECQ_Y_MOTION_FAIL          0x4002 // Y axis motion failed
#define HEC_HECQ_PIVOT_FAIL             0x4003 // Pivot motion failed
#define HEC_HECQ_GRIPPER1_NO_CART       0x4088 // Gripper 1 unable to get cartridge
#define HEC_HECQ_GRIPPER_FAIL           0x4101 // Gripper failed to close
#define HEC_HECQ_GRIPPER_EMPTY          0x4102 // Cartridge not in gripper after pick
#define HEC_HECQ_BARCODE_READ           0x4201 // Barcode label could not be read
#define HEC_HECQ_DRIVE_LOAD             0x5001 // Drive failed to load cartridge
#define HEC_HECQ_DRIVE_UNLOAD           0x5002 // Drive failed to unload cartridge
#define HEC_HECQ_BARCODE_MISSING        0x5B85 // Bar code unreadable - label missing or damaged
#define HEC_HECQ_DOOR_OPEN              0x6001 // Frame door opened during operation
#define HEC_HECQ_IO_STATION_OPEN        0x6002 // I/O station open
#define HEC_HECQ_NVRAM_CHECKSUM         0x7001 // NVRAM checksum error
#define HEC_HECQ_SHUTTLE_STALL          0x8001 // Shuttle car stalled on rail

#endif /* HECQ_H */

/*
 * hecq.h - Q470 HEC/HECQ error codes (HEC in the high byte, HECQ in the
 * low byte). The text after "// " is what the service tool shows. A frame
 * card that stops answering reports HEC 0x25 with its frame number, in
 * binary-coded decimal, as the HECQ.
 */
#ifndef HECQ_H
#define HECQ_H

#define HEC_HECQ_NO_ERROR               0x0000 // No error
#define HEC_HECQ_SCSI_PARITY            0x1101 // SCSI bus parity error
#define HEC_HECQ_CAN_TIMEOUT            0x2101 // CAN bus message timeout
#define HEC_HECQ_CAN_BUS_OFF            0x2102 // CAN controller went bus-off
#define HEC_HECQ_MCP_NOT_RESPONDING     0x2500 // Frame card not responding on CAN bus
#define HEC_HECQ_MCP1_NOT_RESPONDING    0x2501 // Frame card of frame 1 not responding on CAN bus
#define HEC_HECQ_MCP2_NOT_RESPONDING    0x2502 // Frame card of frame 2 not responding on CAN bus
#define HEC_HECQ_MCP3_NOT_RESPONDING    0x2503 // Frame card of frame 3 not responding on CAN bus
#define HEC_HECQ_MCP4_NOT_RESPONDING    0x2504 // Frame card of frame 4 not responding on CAN bus
#define HEC_HECQ_MCP5_NOT_RESPONDING    0x2505 // Frame card of frame 5 not responding on CAN bus
#define HEC_HECQ_MCP6_NOT_RESPONDING    0x2506 // Frame card of frame 6 not responding on CAN bus
#define HEC_HECQ_MCP7_NOT_RESPONDING    0x2507 // Frame card of frame 7 not responding on CAN bus
#define HEC_HECQ_MCP8_NOT_RESPONDING    0x2508 // Frame card of frame 8 not responding on CAN bus
#define HEC_HECQ_MCP9_NOT_RESPONDING    0x2509 // Frame card of frame 9 not responding on CAN bus
#define HEC_HECQ_MCP10_NOT_RESPONDING   0x2510 // Frame card of frame 10 not responding on CAN bus
#define HEC_HECQ_MCP11_NOT_RESPONDING   0x2511 // Frame card of frame 11 not responding on CAN bus
#define HEC_HECQ_MCP12_NOT_RESPONDING   0x2512 // Frame card of frame 12 not responding on CAN bus
#define HEC_HECQ_MCP13_NOT_RESPONDING   0x2513 // Frame card of frame 13 not responding on CAN bus
#define HEC_HECQ_MCP14_NOT_RESPONDING   0x2514 // Frame card of frame 14 not responding on CAN bus
#define HEC_HECQ_MCP15_NOT_RESPONDING   0x2515 // Frame card of frame 15 not responding on CAN bus
#define HEC_HECQ_MCP16_NOT_RESPONDING   0x2516 // Frame card of frame 16 not responding on CAN bus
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

/*
 * srcmsg.h - Q470 shuttle (SRC) message layouts.
 *
 * Data byte 0 of an SRC_MESSAGE event is the message identifier below;
 * the structure whose STRUCT_TAG_ID names that identifier lays out the
 * data bytes that follow it (big-endian).
 */
#ifndef SRCMSG_H
#define SRCMSG_H

#define SRC_MSG_MOVE_Y      1
#define SRC_MSG_MOVE_Z      2
#define SRC_MSG_STATUS      3
#define SRC_MSG_CHARGE      4

typedef struct /* STRUCT_TAG_ID: SRC_MSG_MOVE_Y */
{
    UINT16 wTargetY;
    UINT16 wSpeed;
    UINT8 bFlags;
} SRC_MSG_MOVE_Y_T;

typedef struct /* STRUCT_TAG_ID: SRC_MSG_MOVE_Z */
{
    UINT16 wTargetZ;
    UINT16 wSpeed;
    UINT8 bFlags;
} SRC_MSG_MOVE_Z_T;

typedef struct /* STRUCT_TAG_ID: SRC_MSG_STATUS */
{
    UINT8 bState;
    UINT8 bFault;
    INT32 lPositionY;
    UINT16 wVoltage;
} SRC_MSG_STATUS_T;

typedef struct /* STRUCT_TAG_ID: SRC_MSG_CHARGE */
{
    UINT16 wVoltage;
    UINT16 wCurrent;
    UINT32 dwChargeTime;
} SRC_MSG_CHARGE_T;

#endif /* SRCMSG_H */

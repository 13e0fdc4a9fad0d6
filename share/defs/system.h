/*
 * system.h - Q470 library system-wide definitions.
 *
 * Node addresses, task identifiers, event types and subtypes, message
 * types, operator panel menus and screens, and the web interface codes.
 * Every define keeps its value as the last thing on its line so that the
 * service tool's log formatter can read this file without a preprocessor.
 */
#ifndef SYSTEM_H
#define SYSTEM_H

/* ------------------------------------------------------------------ */
/* Node addresses on the CAN bus                                       */
/* ------------------------------------------------------------------ */
#define NODE_NONE                   0x00
#define NODE_XYC_START              0x11    /* XY controllers           */
#define NODE_XYC_END                0x12
#define NODE_OPC_START              0x21    /* operator panel, then the */
#define NODE_OPC_END                0x2F    /* shuttle manager cards    */
#define NODE_ACC_START              0x31    /* accessor controllers     */
#define NODE_ACC_END                0x32
#define NODE_MCC_START              0x41    /* frame (motor) cards      */
#define NODE_MCC_END                0x50
#define NODE_SERVICE_PORT           0xFC
#define NODE_LIBRARY                0xFD
#define NODE_RESERVED               0xFE
#define NODE_ALL                    0xFF

/* ------------------------------------------------------------------ */
/* Task identifiers                                                    */
/* ------------------------------------------------------------------ */
#define TID_START                   0x00
#define TID_IDLE                    0x01
#define TID_SCSI                    0x02
#define TID_MOTION                  0x03
#define TID_CAN                     0x04
#define TID_SERVICE                 0x05
#define TID_LOG                     0x06
#define TID_NVRAM                   0x07
#define TID_PANEL                   0x08
#define TID_CALIBRATE               0x09
#define TID_INVENTORY               0x0A
#define TID_DRIVE                   0x0B
#define TID_POWER                   0x0C
#define TID_WEB                     0x0D
#define TID_HEARTBEAT               0x0E
#define TID_CALL_HOME               0x44
#define TID_SRC_MANAGER             0xB4
#define TID_END                     0xFF

/* ------------------------------------------------------------------ */
/* Message types (11-bit codes)                                        */
/* ------------------------------------------------------------------ */
#define MT_COMMAND                  0x0001
#define MT_RESPONSE                 0x0002  /* carries a result byte    */
#define MT_EVENT                    0x0003
#define MT_ACK                      0x0004
#define MT_NAK                      0x0005
#define MT_DATA                     0x0006
#define MT_STATUS                   0x0102  // node status report
#define MT_HEARTBEAT                0x0200
#define MT_MOVE_REQUEST             0x0210
#define MT_INVENTORY_REQUEST        0x0220
#define MT_CLEAR_LOG                0x0268
#define MT_LOGS_FOR_HEC             0x0287
#define MT_CALL_HOME_ACCOUNT        0x0562

/* ------------------------------------------------------------------ */
/* Operator panel menus (_M) and screens (_S)                          */
/* ------------------------------------------------------------------ */
#define KDM_MAIN_M                  0x01
#define KDM_SERVICE_M               0x02
#define KDM_LIBRARY_M               0x03
#define KDM_DRIVES_M                0x04
#define KDM_STATUS_S                0x01
#define KDM_LOGIN_S                 0x02
#define KDM_INVENTORY_S             0x03
#define KDM_DOOR_OPEN_S             0x04

/* ------------------------------------------------------------------ */
/* Web interface: client types and page locations                      */
/* ------------------------------------------------------------------ */
#define WEB_TYPE_BROWSER            1
#define WEB_TYPE_CLI                2
#define WEB_TYPE_SNMP               3
#define WEB_LOC_STATUS              0x10
#define WEB_LOC_LOGS                0x11
#define WEB_LOC_CONFIG              0x12
#define WEB_LOC_FIRMWARE            0x13

/* ------------------------------------------------------------------ */
/* Event types (ET_) and their subtypes (EST_)                         */
/* ------------------------------------------------------------------ */
#define ET_ERROR                    0x01
#define EST_ERR_POSTED              0x01
#define EST_ERR_CLEARED             0x02
#define EST_ERR_RETRY               0x03

#define ET_XY                       0x02
#define EST_XY_MOVE                 0x01
#define EST_XY_HOME                 0x02
#define EST_XY_STOP                 0x03

#define ET_PICKER                   0x03
#define EST_PICK                    0x01
#define EST_PLACE                   0x02
#define EST_SCAN                    0x03

#define ET_USER                     0x04
#define EST_USER_LOGIN              0x01
#define EST_USER_LOGOUT             0x02
#define EST_USER_COMMAND            0x03

/* CAN bus statistics share type 0x04; their subtypes are letters */
#define ET_CAN                      0x04
#define EST_CAN_RCV_NODE_RESET      0x67    /* 'g' */
#define EST_NODE_INACTIVE           0x73    /* 's' */
#define EST_CAN_LOG_DATA_RECEIVE    0x78    /* 'x' */
#define EST_CAN_LOG_DATA_SEND       0x79    /* 'y' */

#define ET_POWER                    0x05
#define EST_POWER_ON                0x01
#define EST_POWER_OFF               0x02
#define EST_POWER_FAIL              0x03

#define ET_CALIBRATION              0x06
#define EST_CAL_START               0x01
#define EST_CAL_DONE                0x02
#define EST_CAL_FAIL                0x03

#define ET_SYSTEM                   0x07
#define EST_CARD_INFO               0x01
#define EST_CARD_INFO2              0x02
#define EST_RESET                   0x03
#define EST_CONFIG_CHANGE           0x04

#define ET_KDM                      0x08
#define EST_DISPLAY_MENU            0x01
#define EST_KDM_DISPLAY_SCREEN      0x02
#define EST_KEY_PRESS               0x03

#define ET_DRV_422                  0x09
#define EST_DRV_COMMAND             0x01
#define EST_DRV_RESPONSE            0x02

#define ET_MESSAGE                  0x0A
#define EST_MSG_SENT                0x01
#define EST_MSG_RECEIVED            0x02
#define EST_REPORTING_NODE          0x24    /* '$': the node that wrote the log */

#define ET_RP_RECEIVE               0x0B
#define EST_RP_CLIENT_CHECK         0x01
#define EST_RP_REQUEST              0x02

#define ET_SCSI                     0x0C
#define EST_SCSI_COMMAND            0x01
#define EST_SCSI_SENSE              0x02

#define ET_DOOR                     0x0D
#define EST_DOOR_OPENED             0x01
#define EST_DOOR_CLOSED             0x02

/* Shuttle (SRC) events */
#define ET_SRC_MESSAGE              0x20
#define EST_SRC_MSG_SENT            0x01
#define EST_SRC_MSG_RECEIVED        0x02

#define ET_SRC_MOTION               0x21
#define EST_SRC_MOVE_Y              0x01
#define EST_SRC_MOVE_Z              0x02
#define EST_SRC_CHARGE              0x03

/* Structure headers that decode the data of an event type */
//^ET_SRC_MESSAGE = "srcmsg.h"

#endif /* SYSTEM_H */

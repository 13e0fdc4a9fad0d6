/*
 * eventlog.h - Q470 event types (ET_) and subtypes (EST_).
 *
 * Older code packages keep the event codes here instead of in system.h;
 * the service tool falls back to this file when system.h holds no
 * subtypes. The codes are the same as in system.h.
 */
#ifndef EVENTLOG_H
#define EVENTLOG_H

#define WEB_TYPE_BROWSER            1
#define WEB_TYPE_CLI                2
#define WEB_TYPE_SNMP               3
#define WEB_LOC_STATUS              0x10
#define WEB_LOC_LOGS                0x11
#define WEB_LOC_CONFIG              0x12
#define WEB_LOC_FIRMWARE            0x13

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

#define ET_SRC_MESSAGE              0x20
#define EST_SRC_MSG_SENT            0x01
#define EST_SRC_MSG_RECEIVED        0x02

#define ET_SRC_MOTION               0x21
#define EST_SRC_MOVE_Y              0x01
#define EST_SRC_MOVE_Z              0x02
#define EST_SRC_CHARGE              0x03

#endif /* EVENTLOG_H */

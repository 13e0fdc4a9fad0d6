/*
 * structure.h - Q470 shared structure definitions: audit-log interface
 * and component numbers (decimal) and a few layout constants.
 */
#ifndef STRUCTURE_H
#define STRUCTURE_H

/* Interfaces through which an audited change arrived */
#define AUDIT_INTERFACE_SCSI            1
#define AUDIT_INTERFACE_WEB             2
#define AUDIT_INTERFACE_PANEL           3
#define AUDIT_INTERFACE_CLI             4
#define AUDIT_INTERFACE_SNMP            5
#define AUDIT_INTERFACE_SERVICE         6

/* Components an audited change applies to */
#define AUDIT_COMPONENT_LIBRARY         1
#define AUDIT_COMPONENT_DRIVE           2
#define AUDIT_COMPONENT_ACCESSOR        3
#define AUDIT_COMPONENT_IO_STATION      4
#define AUDIT_COMPONENT_FRAME           5
#define AUDIT_COMPONENT_CARTRIDGE       6
#define AUDIT_COMPONENT_NETWORK         7
#define AUDIT_COMPONENT_LOGICAL_LIBRARY 8
#define AUDIT_COMPONENT_FIRMWARE        9

/* Layout constants (hexadecimal, not audit numbers) */
#define AUDIT_RECORD_SIZE               0x20
#define AUDIT_MAX_RECORDS               0x0400

#endif /* STRUCTURE_H */

// SCSI service actions of the operation codes that carry one (byte 1, bits
// 4-0; a 16-bit field in the variable-length CDB) and the modes of READ
// BUFFER: the one list the builders, the send path's memo, the simulated
// drives and the tests share. (Zone management's actions, the same for both
// command sets, are in zone_management_actions.h.)
#pragma once

#include <cstdint>

// SERVICE ACTION IN (16) (9Eh).
enum eScsiServiceActionIn16 : uint8_t
{
    SCSI_SA_READ_CAPACITY_16 = 0x10,
    SCSI_SA_READ_LONG_16 = 0x11,
    SCSI_SA_GET_LBA_STATUS = 0x12,
    SCSI_SA_GET_PHYSICAL_ELEMENT_STATUS = 0x17,
    SCSI_SA_REMOVE_ELEMENT_AND_TRUNCATE = 0x18,
    SCSI_SA_RESTORE_ELEMENTS_AND_REBUILD = 0x19,
    SCSI_SA_REMOVE_ELEMENT_AND_MODIFY_ZONES = 0x1A,
};

// SERVICE ACTION OUT (16) (9Fh).
enum eScsiServiceActionOut16 : uint8_t
{
    SCSI_SA_WRITE_LONG_16 = 0x11,
};

// MAINTENANCE IN (A3h) and MAINTENANCE OUT (A4h).
enum eScsiMaintenanceServiceAction : uint8_t
{
    SCSI_SA_REPORT_SUPPORTED_OPERATION_CODES = 0x0C,
    SCSI_SA_REPORT_SUPPORTED_TASK_MANAGEMENT_FUNCTIONS = 0x0D,
    SCSI_SA_REPORT_TIMESTAMP = 0x0F,
    SCSI_SA_SET_TIMESTAMP = 0x0F,
};

// VARIABLE LENGTH (7Fh), bytes 8-9.
enum eScsiVariableLengthServiceAction : uint16_t
{
    SCSI_SA_ATA_PASS_THROUGH_32 = 0x1FF0,
};

// SANITIZE (48h).
enum eScsiSanitizeServiceAction : uint8_t
{
    SCSI_SANITIZE_OVERWRITE = 0x01,
    SCSI_SANITIZE_BLOCK_ERASE = 0x02,
    SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE = 0x03,
    SCSI_SANITIZE_EXIT_FAILURE_MODE = 0x1F,
};

// READ BUFFER modes (byte 1, bits 4-0).
enum eScsiReadBufferMode : uint8_t
{
    SCSI_READ_BUFFER_MODE_DATA = 0x02,
    SCSI_READ_BUFFER_MODE_DESCRIPTOR = 0x03,
    SCSI_READ_BUFFER_MODE_ERROR_HISTORY = 0x1C,
    SCSI_READ_BUFFER_MODE_TELEMETRY_DIRECTORY = 0x1D,   // with buffer ID 01h; its meaning is the device's
};

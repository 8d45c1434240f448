// Security protocols of SECURITY PROTOCOL IN/OUT and TRUSTED RECEIVE/SEND,
// and the protocol-specific values of the ATA Device Server Password protocol
// (the ATA security commands carried as SCSI security protocol EFh).
#pragma once

#include <cstdint>

enum eSecurityProtocol : uint8_t
{
    SECURITY_PROTOCOL_INFORMATION = 0x00,
    SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD = 0xEF,
};

// Security protocol specific field of protocol EFh.
enum eAtaDeviceServerPasswordAction : uint16_t
{
    ATA_PASSWORD_SECURITY_INFORMATION = 0x0000,
    ATA_PASSWORD_SET_PASSWORD = 0x0001,
    ATA_PASSWORD_UNLOCK = 0x0002,
    ATA_PASSWORD_ERASE_PREPARE = 0x0003,
    ATA_PASSWORD_ERASE_UNIT = 0x0004,
    ATA_PASSWORD_FREEZE_LOCK = 0x0005,
    ATA_PASSWORD_DISABLE_PASSWORD = 0x0006,
};

// ATA Security feature set: the security state of a drive as IDENTIFY data
// (or the ATA Device Server Password Security page of a translator) reports
// it. The security operations themselves join this header later.
#pragma once

#include <cstdint>

// Zeroed by the caller before every fill.
struct ataSecurityStatus
{
    uint16_t masterPasswordIdentifier;
    bool masterPasswordCapability;   // true: Maximum, false: High
    bool enhancedEraseSupported;
    bool securityCountExpired;       // password attempt counter exceeded
    bool securityFrozen;
    bool securityLocked;
    bool securityEnabled;            // a user password is set
    bool securitySupported;
    bool extendedTimeFormat;         // an erase time came in the 15-bit format
    uint16_t securityEraseUnitTimeMinutes;           // 0 not reported, FFFFh longer than the format carries
    uint16_t enhancedSecurityEraseUnitTimeMinutes;
    int32_t securityState;
    bool restrictedSanitizeOverridesSecurity;
    bool encryptAll;                 // all user data is encrypted
};

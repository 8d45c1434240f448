// ATA Security feature set: the security state of a drive as IDENTIFY data
// (or the ATA Device Server Password Security page of a translator) reports
// it, and the password, freeze and security erase operations, natively or
// through a translator's ATA device server password security protocol.
#pragma once

#include "ata_passthrough.h"   // LEGACY_DRIVE_SEC_SIZE
#include "device_record.h"
#include "op_status.h"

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

inline constexpr uint8_t ATA_SECURITY_MAX_PW_LENGTH = 32;

enum eATASecurityPasswordType : int32_t
{
    ATA_PASSWORD_USER = 0,
    ATA_PASSWORD_MASTER = 1,
};

enum eATASecurityEraseType : int32_t
{
    ATA_SECURITY_ERASE_STANDARD_ERASE = 0,
    ATA_SECURITY_ERASE_ENHANCED_ERASE = 1,
};

// A password from the caller; none is built in. Never printed in the clear.
struct ataSecurityPassword
{
    int32_t passwordType;       // 1 master, other user
    int32_t masterCapability;   // setting a password: 1 Maximum, other High
    int32_t eraseOption;        // 1 sets bit 2 of word 0 of the ATA-form erase data
    uint16_t masterPasswordIdentifier;
    uint8_t password[ATA_SECURITY_MAX_PW_LENGTH];
    uint8_t passwordLength;     // only the first 32 count
};

bool probe_SAT_ATA_Security_Protocol(tDevice* device);
bool is_SAT_ATA_Security_Protocol_Supported(tDevice* device);
void get_ATA_Security_Info(tDevice* device, ataSecurityStatus* securityStatus, bool useSAT);
void print_ATA_Security_Info(const ataSecurityStatus* securityStatus, bool satSecurityProtocolSupported);
// Asterisks only: " ********** (User)".
void print_ATA_Security_Password(const ataSecurityPassword* password);

void set_ATA_Security_Password_In_Buffer(uint8_t* buffer, const ataSecurityPassword* password, bool setPassword,
                                         bool eraseUnit, bool useSAT);
void set_ATA_Security_Erase_Type_In_Buffer(uint8_t* buffer, int32_t eraseType, bool useSAT);

[[nodiscard]] opStatus set_ATA_Security_Password(tDevice* device, bool useSAT, ataSecurityPassword password);
[[nodiscard]] opStatus disable_ATA_Security_Password(tDevice* device, bool useSAT, ataSecurityPassword password);
[[nodiscard]] opStatus unlock_ATA_Security(tDevice* device, bool useSAT, ataSecurityPassword password);
[[nodiscard]] opStatus start_ATA_Security_Erase(tDevice* device, int32_t eraseType, uint32_t timeoutSeconds,
                                                bool useSAT, ataSecurityPassword password);

[[nodiscard]] opStatus run_Set_ATA_Security_Password(tDevice* device, bool forceSATValid, bool forceSAT,
                                                     ataSecurityPassword password);
[[nodiscard]] opStatus run_Unlock_ATA_Security(tDevice* device, bool forceSATValid, bool forceSAT,
                                               ataSecurityPassword password);
[[nodiscard]] opStatus run_Disable_ATA_Security_Password(tDevice* device, bool forceSATValid, bool forceSAT,
                                                         ataSecurityPassword password);
[[nodiscard]] opStatus run_Freeze_ATA_Security(tDevice* device, bool forceSATValid, bool forceSAT);
// 0 success, 1 failure, 2 not supported, 10 frozen. A password this erase
// sets is removed again whenever the drive is left with it. A file system of
// the drive that stays mounted stops it (1) before a password is set.
[[nodiscard]] opStatus run_ATA_Security_Erase(tDevice* device, int32_t eraseType, bool forceSATValid, bool forceSAT,
                                              ataSecurityPassword password);

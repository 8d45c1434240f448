// The ways a drive offers to erase all user data, fastest first, with a
// warning and a sanitization class each, and the least time an overwrite of
// the whole drive takes. Nothing here sends an erase.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

inline constexpr size_t MAX_ERASE_NAME_LENGTH = 30;
inline constexpr size_t MAX_ERASE_WARNING_LENGTH = 80;
inline constexpr size_t MAX_SUPPORTED_ERASE_METHODS = 13;
inline constexpr size_t ERASE_SANITIZATION_CAPABILITIES_STR_LEN = 24;

enum eEraseMethods : int32_t
{
    ERASE_NOT_SUPPORTED = -1,   // an entry the list does not use
    ERASE_OVERWRITE = 1,
    ERASE_WRITE_SAME = 2,
    ERASE_ATA_SECURITY_NORMAL = 3,
    ERASE_ATA_SECURITY_ENHANCED = 4,
    ERASE_SANITIZE_CRYPTO = 5,
    ERASE_SANITIZE_BLOCK = 6,
    ERASE_SANITIZE_OVERWRITE = 7,
    ERASE_TCG_REVERT_SP = 8,
    ERASE_TCG_REVERT = 9,
    ERASE_TCG_SANITIZE_CRYPTO = 10,
    ERASE_FORMAT_UNIT = 11,
    ERASE_NVM_FORMAT_USER_SECURE_ERASE = 12,
    ERASE_NVM_FORMAT_CRYPTO_SECURE_ERASE = 13,
};

enum eSanitizationClass : int32_t
{
    SANITIZATION_UNKNOWN = 0,
    SANITIZATION_CLEAR = 1,
    SANITIZATION_CLEAR_POSSIBLE_PURGE = 2,
    SANITIZATION_PURGE = 3,
};

struct eraseMethod
{
    int32_t methodId;   // eEraseMethods
    char eraseName[MAX_ERASE_NAME_LENGTH];
    bool hasWarning;
    char eraseWarning[MAX_ERASE_WARNING_LENGTH];
    char unavailableNote[MAX_ERASE_WARNING_LENGTH];
    uint8_t speedOrder;          // 0 fastest
    int32_t sanitizationClass;   // eSanitizationClass
    bool usable;                 // the method can be issued on this system
};

// Fills the caller's list of MAX_SUPPORTED_ERASE_METHODS entries from the
// front; unused entries have methodId -1. Every member of every written
// entry is set. overwriteMinutes, when given, receives the least time of a
// whole-drive overwrite. A drive whose capacity is unknown (capacity_Unknown)
// is offered neither overwrite nor write same, and its capacity gives no
// time. 6 for a null list, else 0.
[[nodiscard]] opStatus get_Supported_Erase_Methods(tDevice* device, eraseMethod* list, uint32_t* overwriteMinutes);
// Prints the legend, the list and, with overwriteMinutes, the time block.
opStatus print_Supported_Erase_Methods(tDevice* device, const eraseMethod* list, const uint32_t* overwriteMinutes);

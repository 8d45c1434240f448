// The codes of the SCT command transport: the action codes of a command
// sector (log E0h), the function codes of each action and the features that
// FEATURE CONTROL sets. The maker's own codes are in korvane_vendor_codes.h.
#pragma once

#include <cstdint>

enum eSctActionCode : uint16_t
{
    SCT_ACTION_READ_WRITE_LONG = 0x0001,
    SCT_ACTION_WRITE_SAME = 0x0002,
    SCT_ACTION_ERROR_RECOVERY_CONTROL = 0x0003,
    SCT_ACTION_FEATURE_CONTROL = 0x0004,
    SCT_ACTION_DATA_TABLE = 0x0005,
};

// Function codes of READ/WRITE LONG.
enum eSctReadWriteLongFunction : uint16_t
{
    SCT_READ_LONG = 0x0001,
    SCT_WRITE_LONG = 0x0002,
};

// Function codes of FEATURE CONTROL.
enum eSctFeatureControlFunction : uint16_t
{
    SCT_FEATURE_FUNCTION_SET_STATE = 0x0001,
    SCT_FEATURE_FUNCTION_RETURN_STATE = 0x0002,
    SCT_FEATURE_FUNCTION_RETURN_OPTIONS = 0x0003,
};

// Function codes of ERROR RECOVERY CONTROL.
enum eSctErrorRecoveryFunction : uint16_t
{
    SCT_ERC_SET_VOLATILE = 0x0001,
    SCT_ERC_RETURN_CURRENT = 0x0002,
    SCT_ERC_SET_POWER_ON = 0x0003,
    SCT_ERC_RETURN_POWER_ON = 0x0004,
    SCT_ERC_RESTORE_DEFAULT = 0x0005,
};

// Features of FEATURE CONTROL (feature code).
enum eSCTFeature : uint16_t
{
    SCT_FEATURE_WRITE_CACHE = 0x0001,
    SCT_FEATURE_WRITE_CACHE_REORDERING = 0x0002,
    SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL = 0x0003,
};

// The SCT status sector (log E0h) is laid out by its format version in bytes
// 0-1. Two layouts are defined: 0002h, and 0003h, which adds the SMART status
// (bytes 214-215) and the minimum error recovery time (bytes 216-217). A
// sector of any other version (0, 1, FFFFh, a later one) is read as no
// status at all: none of its bytes is taken, and the next source stands.
enum eSctStatusFormat : uint16_t
{
    SCT_STATUS_FORMAT_2 = 0x0002,
    SCT_STATUS_FORMAT_3 = 0x0003,
};

constexpr bool sct_Status_Layout_Known(uint16_t formatVersion)
{
    return formatVersion == SCT_STATUS_FORMAT_2 || formatVersion == SCT_STATUS_FORMAT_3;
}

// The SMART status and the minimum error recovery time: format 0003h only.
constexpr bool sct_Status_Has_SMART_Status(uint16_t formatVersion)
{
    return formatVersion == SCT_STATUS_FORMAT_3;
}

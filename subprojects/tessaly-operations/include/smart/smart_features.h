// Switching a drive's own monitoring features: SMART on and off, the SCSI
// informational-exceptions reporting method (MRIE), ATA attribute autosave
// and automatic off-line collection, the SMART capability summary, and the
// ATA SCT feature-control states and error-recovery timers.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct smartCapabilitySummary
{
    uint16_t smartVersion;
    uint8_t offlineDataCollectionStatus;
    uint8_t selfTestExecutionStatus;   // high nibble status, low nibble percent remaining in tens
    uint16_t offlineCollectionTimeSeconds;
    uint8_t reservedByte;
    uint8_t offlineDataCollectionCapability;
    uint16_t smartCapability;
    uint8_t errorLoggingCapability;
    uint8_t vendorSpecificByte;
    uint8_t shortSelfTestPollingMinutes;
    uint8_t extendedSelfTestPollingMinutes;
    uint8_t conveyanceSelfTestPollingMinutes;
    uint16_t extendedSelfTestPollingMinutesWord;
};

enum eSCTFeature : uint16_t
{
    SCT_FEATURE_WRITE_CACHE = 1,
    SCT_FEATURE_WRITE_CACHE_REORDERING = 2,
    SCT_FEATURE_TEMPERATURE_LOGGING_INTERVAL = 3,
};

enum eSCTErrorRecoveryTimer : int
{
    SCT_READ_TIMER = 0,
    SCT_WRITE_TIMER = 1,
};

// The longest error-recovery time the drive can be told (65535 × 100 ms).
inline constexpr uint32_t SCT_MAXIMUM_RECOVERY_MILLISECONDS = 6553599;

// Every operation answers 2 for a drive type or a capability it does not
// serve and passes the command's status through otherwise.
[[nodiscard]] opStatus enable_Disable_SMART_Feature(tDevice* device, bool enable);
// SCSI only; restoreDefault takes the drive's default MRIE (1 when the
// default page cannot be read).
[[nodiscard]] opStatus set_MRIE_Mode(tDevice* device, uint8_t mrie, bool restoreDefault);
[[nodiscard]] opStatus set_SMART_Attribute_Autosave_State(tDevice* device, bool enable);
[[nodiscard]] opStatus set_SMART_Auto_Offline_State(tDevice* device, bool enable);
// 6 for a null record.
[[nodiscard]] opStatus get_SMART_Capability_Summary(tDevice* device, smartCapabilitySummary* summary);
[[nodiscard]] opStatus print_SMART_Capability_Summary(tDevice* device, const smartCapabilitySummary* summary);

[[nodiscard]] opStatus set_SCT_Feature_State(tDevice* device, uint16_t featureCode, bool enable, bool useDefault,
                                             bool isVolatile, uint16_t stateValue);
// Each out pointer may be null; the option flags take a second command.
[[nodiscard]] opStatus get_SCT_Feature_State(tDevice* device, uint16_t featureCode, bool* enabled, bool* isDefault,
                                             uint16_t* state, uint16_t* optionFlags);
// 6 for more than SCT_MAXIMUM_RECOVERY_MILLISECONDS; the drive counts in 100 ms.
[[nodiscard]] opStatus set_SCT_Error_Recovery_Timer(tDevice* device, int timer, uint32_t milliseconds,
                                                    bool isVolatile);
[[nodiscard]] opStatus get_SCT_Error_Recovery_Timer(tDevice* device, int timer, uint32_t* milliseconds,
                                                    bool currentValue);
[[nodiscard]] opStatus restore_SCT_Error_Recovery_Timer(tDevice* device, int timer);
[[nodiscard]] opStatus get_SCT_Minimum_Error_Recovery_Time(tDevice* device, uint32_t* milliseconds);

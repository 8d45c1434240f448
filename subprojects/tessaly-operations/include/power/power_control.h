// Power conditions of a drive: the EPC feature and its five timers, the
// current power mode, moves between power states and the NVMe power states.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// The change wanted for one power condition.
struct powerConditionSettings
{
    bool powerConditionValid;   // all other fields are ignored when false
    bool restoreToDefault;
    bool enableValid;
    bool enable;
    bool timerValid;
    uint32_t timerInHundredMilliseconds;
};
static_assert(sizeof(powerConditionSettings) == 12);

struct powerConditionTwoBitSetting
{
    bool valid;
    bool restoreToDefault;
    uint8_t value;   // two bits
};

struct powerConditionCheckConditionFlags
{
    bool idleValid;
    bool standbyValid;
    bool stoppedValid;
    bool idleRestoreToDefault;
    bool standbyRestoreToDefault;
    bool stoppedRestoreToDefault;
    uint8_t idleValue;
    uint8_t standbyValue;
    uint8_t stoppedValue;
};

// One request for all conditions. The SCSI procedure writes the default
// values of conditions restored to default back into it.
struct powerConditionTimers
{
    powerConditionSettings idle;       // Idle_a
    powerConditionSettings standby;    // Standby_z
    powerConditionSettings idleB;
    powerConditionSettings idleC;
    powerConditionSettings standbyY;
    powerConditionTwoBitSetting powerModeBackground;   // PM_BG_PRECEDENCE
    powerConditionCheckConditionFlags checkConditionFlags;
};
static_assert(sizeof(powerConditionTimers) == 72);

struct epcPowerCondition
{
    bool powerConditionSupported;
    bool powerConditionSaveable;
    bool powerConditionChangeable;
    bool defaultTimerEnabled;
    bool savedTimerEnabled;
    bool currentTimerEnabled;
    bool holdPowerConditionNotSupported;   // ATA only
    uint32_t defaultTimerSetting;          // 100 ms units
    uint32_t savedTimerSetting;
    uint32_t currentTimerSetting;
    uint32_t nominalRecoveryTimeToActive;
    uint32_t minimumTimerSetting;          // ATA
    uint32_t maximumTimerSetting;          // ATA; SCSI: the changeable mask of the timer
};
static_assert(sizeof(epcPowerCondition) == 32);

struct epcSettings
{
    epcPowerCondition idle_a;
    epcPowerCondition idle_b;
    epcPowerCondition idle_c;
    epcPowerCondition standby_y;
    epcPowerCondition standby_z;
    bool settingsAffectMultipleLogicalUnits;
};

inline constexpr int EPC_ENABLE_FEATURE = 4;
inline constexpr int EPC_DISABLE_FEATURE = 5;

// 4 enables, 5 disables the EPC feature; any other code is 6.
[[nodiscard]] opStatus enable_Disable_EPC_Feature(tDevice* device, int code);
[[nodiscard]] opStatus set_EPC_Power_Conditions(tDevice* device, bool restoreAllToDefaults,
                                                powerConditionTimers* timers, bool save);
[[nodiscard]] opStatus scsi_Set_Power_Conditions(tDevice* device, bool restoreAllToDefaults,
                                                 powerConditionTimers* timers, bool save);
[[nodiscard]] opStatus get_EPC_Settings(tDevice* device, epcSettings* settings);
void print_EPC_Settings(tDevice* device, const epcSettings* settings);

// Power state codes of transition_Power_State.
enum ePowerStateTransition : int
{
    PWR_CND_STANDBY_Z = 0,
    PWR_CND_STANDBY_Y = 1,
    PWR_CND_IDLE_A = 0x81,
    PWR_CND_IDLE_B = 0x82,
    PWR_CND_IDLE_C = 0x83,
    PWR_CND_ACTIVE = 0x100,
    PWR_CND_IDLE = 0x101,
    PWR_CND_IDLE_UNLOAD = 0x102,
    PWR_CND_STANDBY = 0x103,
    PWR_CND_SLEEP = 0x104,
};

[[nodiscard]] opStatus print_Current_Power_Mode(tDevice* device);
[[nodiscard]] opStatus transition_Power_State(tDevice* device, int code);

[[nodiscard]] opStatus enter_Active_Power_State(tDevice* device);
[[nodiscard]] opStatus enter_Standby_Power_State(tDevice* device);
[[nodiscard]] opStatus enter_Idle_Power_State(tDevice* device, bool unload);
[[nodiscard]] opStatus enter_Sleep_Power_State(tDevice* device);

// NVMe power states.
inline constexpr uint16_t MAXIMUM_NVME_POWER_STATES = 32;

struct nvmePowerStateEntry
{
    uint16_t powerStateNumber;
    bool maxPowerValid;
    uint32_t maxPower;   // 0.0001 W
    bool nonOperational;
    uint32_t entryLatency;   // microseconds
    uint32_t exitLatency;
    uint8_t relativeReadThroughput;
    uint8_t relativeReadLatency;
    uint8_t relativeWriteThroughput;
    uint8_t relativeWriteLatency;
    bool idlePowerValid;
    uint32_t idlePower;
    bool activePowerValid;
    uint32_t activePower;
    uint8_t activePowerWorkload;
};

struct nvmeSupportedPowerStates
{
    uint16_t numberOfPowerStates;
    uint32_t activePowerState;
    nvmePowerStateEntry powerState[MAXIMUM_NVME_POWER_STATES];
};

[[nodiscard]] opStatus get_Power_State(tDevice* device, uint32_t* powerState, int select);
[[nodiscard]] opStatus get_NVMe_Power_States(tDevice* device, nvmeSupportedPowerStates* states);
void print_NVM_Power_States(const nvmeSupportedPowerStates* states);
[[nodiscard]] opStatus transition_NVM_Power_State(tDevice* device, uint8_t powerState);
// "%0.02f %s" with ns, us, ms, s, m, h or d into a buffer of at least 10 characters.
void convert_NVM_Latency_To_HR_Time_Str(uint64_t nanoseconds, char* text, size_t textLength);

// The ATA standby timer count for a timer in 100 ms units.
uint8_t ata_Standby_Timer_Count(uint32_t hundredMilliseconds);
[[nodiscard]] opStatus set_Standby_Timer(tDevice* device, uint32_t hundredMilliseconds, bool restoreDefault);
// The legacy idle timer has no ATA form here; SCSI drives answer 6 (the
// timers are set through the EPC settings).
[[nodiscard]] opStatus set_Idle_Timer(tDevice* device, uint32_t hundredMilliseconds, bool restoreDefault);
// The standby (Standby_z) and idle (Idle_a) conditions through the SCSI power
// condition page; a missing record with restore-all clear is 6.
[[nodiscard]] opStatus scsi_Set_Legacy_Power_Conditions(tDevice* device, bool restoreAllToDefaults,
                                                        const powerConditionSettings* standby,
                                                        const powerConditionSettings* idle, bool save);
[[nodiscard]] opStatus scsi_Set_Standby_Timer_State(tDevice* device, bool enable);
[[nodiscard]] opStatus scsi_Set_Idle_Timer_State(tDevice* device, bool enable);

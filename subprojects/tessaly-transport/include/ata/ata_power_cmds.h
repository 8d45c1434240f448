// ATA commands that report or change the drive's state: CHECK POWER MODE,
// IDLE, STANDBY, SLEEP, SET FEATURES with the Extended Power Conditions
// wrappers, SET DATE & TIME EXT and the removable-media commands. Every one is
// non-data with a 15 s timeout; values are sent as given.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// CHECK POWER MODE (E5h): the returned count (the power mode) into *mode on
// success only; a null mode is refused with 6.
[[nodiscard]] opStatus ata_Check_Power_Mode(tDevice* device, uint8_t* mode);
[[nodiscard]] opStatus ata_Idle(tDevice* device, uint8_t standbyTimer);
// IDLE IMMEDIATE, with unload: feature 44h and the signature 4Ch 4Eh 55h in LBA 23:0.
[[nodiscard]] opStatus ata_Idle_Immediate(tDevice* device, bool unload);
[[nodiscard]] opStatus ata_Standby(tDevice* device, uint8_t standbyTimer);
[[nodiscard]] opStatus ata_Standby_Immediate(tDevice* device);
[[nodiscard]] opStatus ata_Sleep(tDevice* device);
// SET DATE & TIME EXT: milliseconds since 1 January 1970 UTC in LBA 47:0.
[[nodiscard]] opStatus ata_Set_Date_And_Time_Ext(tDevice* device, uint64_t timeStamp);
// SET FEATURES: subcommand in the feature register; LBA-high word bits 7:0
// in LBA 23:16, bits 11:8 in the device register (LBA 27:24). Returned
// registers requested.
[[nodiscard]] opStatus ata_Set_Features(tDevice* device, uint8_t subcommand, uint8_t count, uint8_t lbaLow, uint8_t lbaMid,
                          uint16_t lbaHighWord);
[[nodiscard]] opStatus ata_Media_Eject(tDevice* device);
[[nodiscard]] opStatus ata_Get_Media_Status(tDevice* device);
[[nodiscard]] opStatus ata_Media_Lock(tDevice* device);
[[nodiscard]] opStatus ata_Media_Unlock(tDevice* device);

// The EPC subcommands of SET FEATURES 4Ah.
[[nodiscard]] opStatus ata_EPC_Restore_Power_Condition_Settings(tDevice* device, uint8_t powerCondition, bool defaultSettings,
                                                  bool save);
[[nodiscard]] opStatus ata_EPC_Go_To_Power_Condition(tDevice* device, uint8_t powerCondition, bool delayedEntry,
                                       bool holdPowerCondition);
[[nodiscard]] opStatus ata_EPC_Set_Power_Condition_Timer(tDevice* device, uint8_t powerCondition, uint16_t timer,
                                           bool unitsInMinutes, bool enable, bool save);
[[nodiscard]] opStatus ata_EPC_Set_Power_Condition_State(tDevice* device, uint8_t powerCondition, bool enable, bool save);
[[nodiscard]] opStatus ata_EPC_Enable_EPC_Feature_Set(tDevice* device);
[[nodiscard]] opStatus ata_EPC_Disable_EPC_Feature_Set(tDevice* device);
// Power source: 01b battery, 10b not battery (two bits).
[[nodiscard]] opStatus ata_EPC_Set_EPC_Power_Source(tDevice* device, uint8_t powerSource);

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
opStatus ata_Check_Power_Mode(tDevice* device, uint8_t* mode);
opStatus ata_Idle(tDevice* device, uint8_t standbyTimer);
// IDLE IMMEDIATE, with unload: feature 44h and the signature 4Ch 4Eh 55h in LBA 23:0.
opStatus ata_Idle_Immediate(tDevice* device, bool unload);
opStatus ata_Standby(tDevice* device, uint8_t standbyTimer);
opStatus ata_Standby_Immediate(tDevice* device);
opStatus ata_Sleep(tDevice* device);
// SET DATE & TIME EXT: milliseconds since 1 January 1970 UTC in LBA 47:0.
opStatus ata_Set_Date_And_Time_Ext(tDevice* device, uint64_t timeStamp);
// SET FEATURES: subcommand in the feature register; LBA-high word bits 7:0
// in LBA 23:16, bits 11:8 in the device register (LBA 27:24). Returned
// registers requested.
opStatus ata_Set_Features(tDevice* device, uint8_t subcommand, uint8_t count, uint8_t lbaLow, uint8_t lbaMid,
                          uint16_t lbaHighWord);
opStatus ata_Media_Eject(tDevice* device);
opStatus ata_Get_Media_Status(tDevice* device);
opStatus ata_Media_Lock(tDevice* device);
opStatus ata_Media_Unlock(tDevice* device);

// The EPC subcommands of SET FEATURES 4Ah.
opStatus ata_EPC_Restore_Power_Condition_Settings(tDevice* device, uint8_t powerCondition, bool defaultSettings,
                                                  bool save);
opStatus ata_EPC_Go_To_Power_Condition(tDevice* device, uint8_t powerCondition, bool delayedEntry,
                                       bool holdPowerCondition);
opStatus ata_EPC_Set_Power_Condition_Timer(tDevice* device, uint8_t powerCondition, uint16_t timer,
                                           bool unitsInMinutes, bool enable, bool save);
opStatus ata_EPC_Set_Power_Condition_State(tDevice* device, uint8_t powerCondition, bool enable, bool save);
opStatus ata_EPC_Enable_EPC_Feature_Set(tDevice* device);
opStatus ata_EPC_Disable_EPC_Feature_Set(tDevice* device);
// Power source: 01b battery, 10b not battery (two bits).
opStatus ata_EPC_Set_EPC_Power_Source(tDevice* device, uint8_t powerSource);

// The maker's vendor settings of a drive. The low-current spin-up state is
// here so far; the other vendor settings join this header later.
#pragma once

#include "device_record.h"

#include <cstdint>

// Low-current spin-up states of SCT feature D001h.
enum eLowCurrentSpinupState : int32_t
{
    LOW_CURRENT_SPINUP_UNKNOWN = 0,
    LOW_CURRENT_SPINUP_ENABLED = 1,
    LOW_CURRENT_SPINUP_DISABLED = 2,
    LOW_CURRENT_SPINUP_ULTRA_LOW_ENABLED = 3,
};

// An ATA drive of the maker's family whose SCT feature D001h can be read.
bool is_Low_Current_Spinup_SCT_Supported(tDevice* device);

// Through SCT (useSCT): the D001h state, 0 when it cannot be read; otherwise
// IDENTIFY word 155 bit 1 of a fresh IDENTIFY. 0 for other drives.
int32_t get_Low_Current_Spinup_State(tDevice* device, bool useSCT);

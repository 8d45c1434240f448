// Two SATA drives whose IDENTIFY data and logs differ in everything the
// software SCSI-to-ATA translation reads for its INQUIRY, VPD, log and mode
// pages: a 512-byte-sector hard drive (no EPC, no TRIM, not zoned, host logs,
// a failed self-test) and a 4K-sector host-aware zoned drive (EPC, TRIM, a
// SMART threshold exceeded, never self-tested). The values each holds are
// listed in the .cpp file.
#pragma once

#include "sim_drive.h"

#include <cstddef>
#include <cstdint>

namespace sim
{
SimDriveSpec sat_Hdd_512();
SimDriveSpec sat_Zoned_4k();

// A 64-byte descriptor of the Power Conditions log (08h): flags (byte 1),
// default, saved and current timers, nominal recovery, minimum and maximum
// timer (100 ms units).
struct PowerConditionDescriptor
{
    uint8_t flags = 0;
    uint32_t defaultTimer = 0;
    uint32_t savedTimer = 0;
    uint32_t currentTimer = 0;
    uint32_t recovery = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};
// Pages 0-1 of the log from the five descriptors in the order Idle_a,
// Idle_b, Idle_c, Standby_y, Standby_z.
Bytes power_Conditions_Log(const PowerConditionDescriptor (&conditions)[5]);
} // namespace sim

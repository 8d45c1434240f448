// The simulated drives guest_sim_target serves behind the guest kernel's
// user-space SCSI target, one per mode (sim_target.cpp lists them): the
// drive's description, and the state and fault rules it starts serving with.
#pragma once

#include "sim_drive.h"

#include <optional>
#include <string>

namespace sim_target
{
// The description of the drive of this mode ("" is the SATA drive with SM2
// logs); none for a name that is no mode.
std::optional<sim::SimDriveSpec> drive_Spec(const std::string& mode);

// The drive of that mode as it starts serving: its unreadable LBAs, self-test
// scripts and pages to come, clock and fault rules.
void arm_Drive(const std::string& mode, sim::SimDrive& drive);
} // namespace sim_target

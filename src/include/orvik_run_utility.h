// Hand-over from the command line to the drive work of a run.
//
// orvik_Main calls these after the options were read and checked; each
// answers the process exit status (or, for the count, an opStatus). Their
// bodies belong to the per-device run: the device scan listing, the drive
// count of "-d all" and the run of the requested operations on every device
// in the fixed order.
#pragma once

#include "orvik_exit_codes.h"
#include "orvik_options.h"

#include <cstdint>

#include "op_status.h"

// The scan listing's flags for -S and the -F words; the listing always keeps
// only drives of the NAS line.
uint32_t build_Scan_Flags(const utilityOptions& options);

// -s / -S: lists the drives. Answers the exit status (0).
eUtilityExitCode run_Device_Scan(const utilityOptions& options, uint32_t scanFlags);

// -d all: the number of drives in the system.
[[nodiscard]] opStatus count_All_Devices(uint32_t& count);

// The per-device run: opens a record per handle (or per drive when the
// handle list is empty and allHandles is set; allDeviceCount drives were
// counted), runs the requested operations on each in the fixed order and
// answers the exit status, the last status that any device set. The options
// are the run's own; the run may change them (it releases the handle list).
eUtilityExitCode run_Utility(utilityOptions& options, uint32_t allDeviceCount);

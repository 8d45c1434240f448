// Opening a device handle into a device record on Linux, and closing it: the
// open sequence. The OS layer opens the node (device_node_open.h), the RAID
// layer the drives behind a controller (raid_devices.h); the drive
// identification follows.
#pragma once

#include "device_record.h"

// Opens the handle (a /dev/sg, /dev/sd, /dev/bsg or /dev/nvme node) into a
// record whose versionBlock, verbosityLevel and deviceFlags the caller set:
// block nodes are mapped to their SCSI generic node, the kernel is asked for
// the SCSI address and SG driver version (or the NVMe namespace), the sysfs
// facts, adapter quirks and mounts are recorded, and the drive information is
// filled (fill_Drive_Info_By_Interface) unless deviceFlags is exactly
// OPEN_HANDLE_ONLY. 0, 1, 7, 11 access denied, or the fill's status.
[[nodiscard]] opStatus get_Lin_Device(const char* filename, tDevice* device);

// Opens the drive of a "ciss:" handle (open_CISS_RAID_Device) and identifies
// it: open_CISS_RAID_Device's refusals, else what the drive identification gives.
[[nodiscard]] opStatus get_CISS_RAID_Device(const char* handle, tDevice* device);

// Closes the record's descriptors (a RAID drive's through the RAID layer).
// 0, 1 when closing failed, 7 for no record.
[[nodiscard]] opStatus close_Device_Handle(tDevice* device);

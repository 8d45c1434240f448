// Opening the node of a device handle and closing it: the block node's SCSI
// generic node, the descriptor, and what the kernel tells of the node before
// any command goes to the drive (the NVMe namespace, or the SCSI address, the
// SG driver version and the sysfs facts). The open sequence above
// (linux_device_open.h) adds the adapter quirks, the mounts and the drive
// identification.
#pragma once

#include "device_record.h"

enum class eOpenedNode : uint8_t
{
    HANDLE_ONLY,     // the descriptor alone (deviceFlags OPEN_HANDLE_ONLY): a SCSI-side node with its sysfs facts
    NVME,            // an NVMe namespace node with its namespace
    SCSI_GENERIC,    // a SCSI generic node with its address, SG driver version and sysfs facts
};

// Opens the node of a handle into a record whose versionBlock, verbosityLevel
// and deviceFlags the caller set, and says which kind of node it holds.
// 0, 1, 11 access denied.
[[nodiscard]] opStatus os_Open_Device_Node(const char* filename, tDevice* device, eOpenedNode* opened);

// Closes the record's descriptors. 0, 1 when closing failed.
[[nodiscard]] opStatus os_Close_Device_Node(tDevice* device);

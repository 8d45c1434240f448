// Finding the drives for "-d all" and the scan: SCSI generic nodes in /dev
// (or whole-disk block nodes when there are none), then NVMe namespace nodes,
// and the list of RAID controller handles the RAID layer looks behind.
#pragma once

#include "device_record.h"
#include "raid_devices.h"

#include <string>
#include <vector>

inline constexpr size_t MAX_DEVICES_TO_SCAN = 2048;

// /dev entry filters (names only).
bool sg_dev_filter(const char* name);     // "sg..."
bool sd_dev_filter(const char* name);     // "sd..." without a digit (whole disks)
bool nvme_dev_filter(const char* name);   // "nvme...", longer than 5, without "p" (namespaces)
bool ciss_dev_filter(const char* name);   // "cciss/c..."

// Names in /dev that pass the filter, in version order (sg2 before sg10);
// false when /dev can't be read.
bool scan_Dev_Folder(bool (*filter)(const char*), std::vector<std::string>* names);

// Number of drives found: SCSI generic (or whole-disk block) nodes plus NVMe namespaces. Always 0.
[[nodiscard]] opStatus get_Device_Count(uint32_t* numberOfDevices, uint64_t flags);

// Opens every drive found into the caller's array of records (capacity =
// sizeInBytes / sizeof(tDevice)); each record keeps its preset verbosityLevel.
// 0, 1 nothing could be opened, 6 bad array, 9 foreign versionBlock,
// 11 every candidate was denied, 15 some candidates failed.
[[nodiscard]]
opStatus get_Device_List(tDevice* ptrToDeviceList, uint32_t sizeInBytes, tVersionBlock versionBlock,
                         uint64_t flags);
// get_Device_List that also tells which records are whole: openStatus (room
// for one entry per record of the array, or null) receives get_Lin_Device's
// status for each record filled from a node, and 0 for the others. A record
// whose status is not 0 holds what its failed open left (an open descriptor,
// part of its information) and the node's name as its handle name; the
// caller closes it.
[[nodiscard]]
opStatus get_Device_List_With_Open_Status(tDevice* ptrToDeviceList, uint32_t sizeInBytes, tVersionBlock versionBlock,
                                          uint64_t flags, opStatus* openStatus);

// Opens the drives of every CISS controller of the list into the array, each
// one identified (get_CISS_RAID_Device). 0 all opened or nothing to open,
// 1 every attempt failed, 6 bad array, 9 foreign versionBlock, 15 some failed.
[[nodiscard]] opStatus get_CISS_RAID_Device_List(tDevice* ptrToDeviceList, uint32_t sizeInBytes,
                                                 tVersionBlock versionBlock, uint64_t flags,
                                                 raidHandleToScan** beginningOfList);

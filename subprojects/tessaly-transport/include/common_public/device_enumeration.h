// Finding the drives for "-d all" and the scan: SCSI generic nodes in /dev
// (or whole-disk block nodes when there are none), then NVMe namespace nodes,
// and the list of RAID controller handles the RAID layer looks behind.
#pragma once

#include "device_record.h"

#include <string>
#include <vector>

inline constexpr size_t RAID_HANDLE_STRING_MAX_LEN = 32;
inline constexpr size_t MAX_DEVICES_TO_SCAN = 2048;

enum eRaidTypeHint : uint8_t
{
    RAID_HINT_UNKNOWN = 0x01,
    RAID_HINT_CSMI = 0x02,
    RAID_HINT_CISS = 0x04,
};

// One handle the RAID layer must look behind.
struct raidHandleToScan
{
    raidHandleToScan* next;
    char handle[RAID_HANDLE_STRING_MAX_LEN];   // longer names are cut
    uint8_t raidHint;                          // eRaidTypeHint bits
};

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

// RAID handle list.
raidHandleToScan* add_RAID_Handle(raidHandleToScan** link, const char* handle, uint8_t hint);
raidHandleToScan* add_RAID_Handle_If_Not_In_List(raidHandleToScan* list, raidHandleToScan* currentPtr,
                                                 const char* handle, uint8_t hint);
raidHandleToScan* remove_RAID_Handle(raidHandleToScan* node, raidHandleToScan* previous);
void delete_RAID_List(raidHandleToScan* list);

// Drives behind RAID controllers: the "ciss:" handles of Smart Array style
// controllers (opened, counted and listed through the controller node's
// cciss pass-through) and the "csmi:" handles of CSMI host adapters (read,
// but never opened: drives behind a CSMI adapter are reached through the
// lists of the RAID layer, not by handle).
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// ---- The handles of RAID controllers to look behind ----------------------
inline constexpr size_t RAID_HANDLE_STRING_MAX_LEN = 32;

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

// RAID handle list.
raidHandleToScan* add_RAID_Handle(raidHandleToScan** link, const char* handle, uint8_t hint);
raidHandleToScan* add_RAID_Handle_If_Not_In_List(raidHandleToScan* list, raidHandleToScan* currentPtr,
                                                 const char* handle, uint8_t hint);
raidHandleToScan* remove_RAID_Handle(raidHandleToScan* node, raidHandleToScan* previous);
void delete_RAID_List(raidHandleToScan* list);

// ---- CISS --------------------------------------------------------------------
inline constexpr size_t CISS_HANDLE_MAX_LENGTH = 40;
inline constexpr size_t OS_CISS_HANDLE_MAX_LENGTH = 20;   // "/dev/" + device name, terminator included

// True for "ciss:<device>:<drive>": the device name begins with "sg", "ciss"
// or "smartpqi", holds no "/" and no "..", and fits the node name; the drive
// number is decimal and at most 65535. Further fields are ignored.
bool parse_CISS_Handle(const char* handle);
// True when the text is meant as a CISS handle (it begins with "ciss"), valid or not.
bool is_CISS_Handle_Form(const char* handle);

// Opens the drive of a "ciss:" handle, up to its identification (which the
// open sequence adds: get_CISS_RAID_Device): 9 foreign versionBlock, 1 a
// refused handle (with a message naming why), 12 the node does not open, 2 not
// a CISS controller or no such drive, 7 no memory, the REPORT PHYSICAL LUNS
// status, else 0.
[[nodiscard]] opStatus open_CISS_RAID_Device(const char* handle, tDevice* device);
// 7 no device or no CISS attachment, 1 the controller descriptor did not
// close (the record keeps it and its attachment), else 0.
[[nodiscard]] opStatus close_CISS_RAID_Device(tDevice* device);

// Physical drives of the controller behind an open descriptor (REPORT PHYSICAL LUNS).
[[nodiscard]] opStatus get_CISS_Physical_LUN_Count(int fileDescriptor, uint32_t* count);
// Adds the drives of every CISS controller of the list (hint bits 0 or 2) and
// takes those controllers off it. Always 0; the count is written when the list is not empty.
[[nodiscard]] opStatus get_CISS_RAID_Device_Count(uint32_t* numberOfDevices, uint64_t flags,
                                                  raidHandleToScan** beginningOfList);
// Opens the drives of every CISS controller of the list into the array, each
// by its "ciss:" handle through openDrive (the open sequence's, which
// identifies the drive too). 0 all opened or nothing to open, 1 every attempt
// failed, 6 bad array, 9 foreign versionBlock, 15 some failed.
using raidDriveOpener = opStatus (*)(const char* handle, tDevice* device);
[[nodiscard]] opStatus open_CISS_RAID_Devices(tDevice* ptrToDeviceList, uint32_t sizeInBytes,
                                              tVersionBlock versionBlock, uint64_t flags,
                                              raidHandleToScan** beginningOfList, raidDriveOpener openDrive);

// ---- CSMI --------------------------------------------------------------------
// True when the text contains "csmi".
bool is_CSMI_Handle(const char* handle);
// Reads a "csmi:<controller>:<port>:<phy>:<lun>:<node>" handle into the
// record's names; never opens a drive: 9, 6 a malformed handle, else 1.
[[nodiscard]] opStatus get_CSMI_RAID_Device(const char* handle, tDevice* device);
// The drives behind the CSMI controllers of a RAID handle list (hint bits 0
// or 1): the count (always 0; written when the list is not empty) and the
// list, which makes one record per drive with its "csmi:" handle. Since such
// a handle never opens, a list that found drives gives 1; 15 when only some
// failed, 6 bad array, 9 foreign versionBlock. Every controller descriptor is
// closed again, and handles whose controllers were asked leave the list.
[[nodiscard]] opStatus get_CSMI_RAID_Device_Count(uint32_t* numberOfDevices, uint64_t flags,
                                                  raidHandleToScan** beginningOfList);
[[nodiscard]] opStatus get_CSMI_RAID_Device_List(tDevice* ptrToDeviceList, uint32_t sizeInBytes,
                                                 tVersionBlock versionBlock, uint64_t flags,
                                                 raidHandleToScan** beginningOfList);
// Closes the record's descriptor and frees its CSMI attachment. 7 no device,
// 1 the descriptor did not close (the record keeps it), else 0.
[[nodiscard]] opStatus close_CSMI_RAID_Device(tDevice* device);

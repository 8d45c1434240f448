// The primary and grown defect lists of a SCSI drive (READ DEFECT DATA), read
// whole or in pieces by address descriptor index into one record.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

enum eSCSIDefectListFormat : uint32_t
{
    AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR = 0,
    AD_EXTENDED_BYTES_FROM_INDEX_FORMAT_ADDRESS_DESCRIPTOR = 1,
    AD_EXTENDED_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR = 2,
    AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR = 3,
    AD_BYTES_FROM_INDEX_FORMAT_ADDRESS_DESCRIPTOR = 4,
    AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR = 5,
};

// One defect, by the list's format: short and long block addresses, or
// cylinder, head and bytes from index / sector (FFFFFFFFh, or 0FFFFFFFh in
// the extended forms: the whole track).
struct scsiDefectEntry
{
    union
    {
        uint32_t shortBlockAddress;
        uint64_t longBlockAddress;
        uint32_t cylinderNumber;
    };
    uint8_t headNumber;
    bool multiAddressDescriptorStart;
    union
    {
        uint32_t bytesFromIndex;
        uint32_t sectorNumber;
    };
};
static_assert(sizeof(scsiDefectEntry) == 16);

struct scsiDefectList
{
    uint32_t format;
    uint32_t numberOfElements;
    bool containsPrimaryList;
    bool containsGrownList;
    uint16_t generation;
    bool deviceHasMultipleLogicalUnits;
    scsiDefectEntry* entry;   // numberOfElements entries, in the same block right after this header
};

// The most descriptors a list may hold: no more than the drive has logical
// blocks (its maximum LBA + 1), and never more than this ceiling (a record of
// 32 MiB). A drive whose list length claims more is answered as a failure
// before anything of that size is asked for or allocated.
inline constexpr uint32_t SCSI_DEFECT_LIST_MAX_DESCRIPTORS = 2097152;

// 0 with *defects a new record (release it with free_Defect_List), 6 for a
// null pointer or a vendor or reserved format, 7, 1 for a list longer than
// the bound above (nothing more read, *defects untouched), or the failing
// read's status.
opStatus get_SCSI_Defect_List(tDevice* device, uint8_t defectListFormat, bool grownList, bool primaryList,
                              scsiDefectList** defects);
void free_Defect_List(scsiDefectList** defects);
void print_SCSI_Defect_List(const scsiDefectList* defects);

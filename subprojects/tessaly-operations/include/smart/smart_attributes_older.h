// The SMART record as the older utility keeps it: the ATA attribute slots
// start at the record's first byte (no revision word); slot n holds attribute
// n. For an NVMe drive the record holds the SMART / Health Information log.
#pragma once

#include "device_record.h"
#include "op_status.h"
#include "smart_attributes.h"

#pragma pack(push, 1)
struct olderSmartLogData
{
    union
    {
        ataSMARTAnalyzedAttribute ataSMARTAttr[ATA_SMART_ATTRIBUTE_SLOTS];
        nvmeSmartLog nvmeSMARTAttr;
    } attributes;
};
static_assert(sizeof(olderSmartLogData) == ATA_SMART_ATTRIBUTE_SLOTS * sizeof(ataSMARTAnalyzedAttribute));
#pragma pack(pop)

// get_SMART_Attributes into the older record: 0 filled; 2 for drive types
// without SMART data; 6 for a null argument; the read's status otherwise.
opStatus get_SMART_Attributes_Without_Revision(tDevice* device, olderSmartLogData* smartAttrs);

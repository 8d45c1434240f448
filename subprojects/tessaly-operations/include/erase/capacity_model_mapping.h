// The capacity-to-model-number mapping of drives whose model number follows
// their capacity: one maximum LBA and model number per capacity the drive
// can take (ATA log 61h, SCSI VPD page BAh).
#pragma once

#include "device_record.h"

#include <cstdint>

struct capacityModelDescriptor
{
    uint64_t maxLBA;
    char modelNumber[MODEL_NUM_LEN + 1];
};

// One allocation: the count, then the descriptors it names.
struct capacityModelNumberMapping
{
    uint32_t numberOfDescriptors;
    capacityModelDescriptor* descriptor;
};

bool is_Capacity_Model_Number_Mapping_Supported(tDevice* device);
// A new mapping, or null when it cannot be read. A declared count larger
// than the data holds keeps its number; the descriptors past the data stay
// zeroed.
capacityModelNumberMapping* get_Capacity_Model_Number_Mapping(tDevice* device);
void free_Capacity_Model_Number_Mapping(capacityModelNumberMapping* mapping);
void print_Capacity_Model_Number_Mapping(const capacityModelNumberMapping* mapping);

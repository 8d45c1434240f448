// NVMe health printers: the SMART / Health Information log field by field,
// and the temperatures and PCIe error counters of the maker's vendor logs.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Not an NVMe drive: 2 and nothing printed; a log that cannot be read: its
// status after a note.
[[nodiscard]] opStatus show_NVMe_Health(tDevice* device);
// The maker's drives of the SSD list D only (else 2, nothing printed).
[[nodiscard]] opStatus nvme_Print_Temp_Statistics(tDevice* device);
[[nodiscard]] opStatus nvme_Print_PCI_Statistics(tDevice* device);

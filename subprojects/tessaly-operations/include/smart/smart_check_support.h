// Whether a drive can answer the SMART health check, and the warning shown
// when a check says that a failure may be imminent.
#pragma once

#include "device_record.h"

// NVMe: always; ATA: SMART enabled; SCSI: the informational-exceptions log
// page, or else a readable informational-exceptions control mode page.
bool is_SMART_Check_Supported(tDevice* device);

void print_Imminent_Failure_Warning(bool solidState);

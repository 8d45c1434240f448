// How a drive is attached, as small numbers: whether an NVMe drive sits behind
// a USB bridge or in the system, and which bridge carries it.
#pragma once

#include "device_record.h"

#include <cstdint>

// Not NVMe: 1. NVMe on USB: 1 behind the JMicron or ASMedia bridges, else 3
// when the ATA28 quirk is set, 0 otherwise. Other NVMe: 2 for the system
// disk (file-system information valid), else 1.
uint8_t classify_NVMe_Attachment(const tDevice* device);
// NVMe commands reach the drive directly or through a bridge that carries them whole.
bool is_NVMe_Command_Path_Direct(const tDevice* device);
// 4 for USB, or an ATA drive on a SCSI interface; else 1.
uint8_t classify_Bridge_Attachment(const tDevice* device);
uint8_t return_One(const tDevice* device);
// Not NVMe: 1. USB: JMicron 3 on the maker's own adapter, else 1; ASMedia 1;
// other 0. SCSI interface: 2 when the T10 vendor is "NVMe", else 1. Else 1.
uint8_t classify_NVMe_Bridge(const tDevice* device);

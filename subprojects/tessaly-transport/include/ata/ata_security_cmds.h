// The ATA security feature set and DEVICE CONFIGURATION OVERLAY. Passwords
// and overlay blocks are the caller's 512-byte buffers; the builders keep
// none, and a password block is never dumped, whatever the verbosity.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// The security commands: 28-bit, default device register, LBA 0; the data
// forms send exactly 512 bytes (count 1). A null buffer is refused with 6.
[[nodiscard]] opStatus ata_Security_Set_Password(tDevice* device, uint8_t* buffer);
[[nodiscard]] opStatus ata_Security_Unlock(tDevice* device, uint8_t* buffer);
[[nodiscard]] opStatus ata_Security_Erase_Prepare(tDevice* device);
[[nodiscard]] opStatus ata_Security_Erase_Unit(tDevice* device, uint8_t* buffer, uint32_t timeoutSeconds);
[[nodiscard]] opStatus ata_Security_Freeze_Lock(tDevice* device);
[[nodiscard]] opStatus ata_Security_Disable_Password(tDevice* device, uint8_t* buffer);

// DEVICE CONFIGURATION OVERLAY (B1h). ata_DCO_Feature takes C0h-C5h (any
// other feature is refused with 6); the data forms move the caller's buffer
// with count 1 (a null buffer or a size that is not 512 bytes is refused).
[[nodiscard]] opStatus ata_DCO_Feature(tDevice* device, uint8_t feature, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_DCO_Restore(tDevice* device);
[[nodiscard]] opStatus ata_DCO_Freeze_Lock(tDevice* device);
// IDENTIFY (DMA): 16 when the block carries the A5h signature and its
// checksum is wrong (the data stays in the buffer).
[[nodiscard]] opStatus ata_DCO_Identify(tDevice* device, bool useDma, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_DCO_Set(tDevice* device, bool useDma, uint8_t* buffer, uint32_t size);

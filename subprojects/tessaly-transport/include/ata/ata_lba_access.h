// Reading, writing and verifying ranges of logical blocks of an ATA drive,
// the forms the generic layer (generic_command_layer.h) and the SCSI-to-ATA
// translation share. The block count of a request is dataSize / the logical
// block size; a count the drive's addressing cannot carry (none, more than 256
// blocks in 28 bits or 65536 in 48 bits, an LBA past the addressing) is
// refused with 6, a CHS-only drive with 2, and nothing is sent. A DMA form the
// adapter refuses (ILLEGAL REQUEST, invalid field) runs once more in PIO, and
// PIO stays chosen when it works. With forceUnitAccess a read first verifies
// the range, and a write verifies it afterwards unless the drive writes with
// FUA itself on the 48-bit DMA path.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

[[nodiscard]]
opStatus ata_Read_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]]
opStatus ata_Write_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus ata_Verify_LBAs(tDevice* device, uint64_t lba, uint32_t count);

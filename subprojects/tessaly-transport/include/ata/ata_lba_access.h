// Reading, writing and verifying ranges of logical blocks of an ATA drive,
// the forms the generic layer (generic_command_layer.h) and the SCSI-to-ATA
// translation share. Every count, LBA and data length is in the drive's own
// logical sectors: behind a bridge that translates block sizes (the bridged
// drive's block size differs from the device's) those its IDENTIFY gave,
// otherwise the device's. The block count of a request is dataSize / that
// sector size; a length that is no whole number of sectors (or a sector size
// not known), a count the drive's addressing cannot carry (none, more than
// 256 blocks in 28 bits or 65536 in 48 bits) or an LBA past the addressing is
// refused with 6, a CHS-only drive with 2, and nothing is sent. A write is
// refused with 1 when the record holds no capacity (capacity_Unknown of
// device_helpers.h: the device's, or the bridged drive's own), with its line,
// and, behind a bridge that translates block sizes,
// with 6 when it starts or ends inside one of the drive's physical sectors.
// A DMA form the adapter refuses (ILLEGAL REQUEST, invalid field) runs once
// more in PIO, and PIO stays chosen when it works. With forceUnitAccess a
// read first verifies the range, and a write verifies it afterwards unless
// the drive writes with FUA itself on the 48-bit DMA path.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

[[nodiscard]]
opStatus ata_Read_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]]
opStatus ata_Write_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize);
[[nodiscard]] opStatus ata_Verify_LBAs(tDevice* device, uint64_t lba, uint32_t count);

// The drive's own logical sector size, the unit of every ATA LBA command and
// its data: behind a bridge that translates block sizes the bridged drive's,
// otherwise the device's; 0 while the drive gave none (every command that
// counts sectors is then refused before anything is sent) and for a null
// device.
uint32_t ata_Logical_Sector_Size(const tDevice* device);

// The drive's own last LBA in the same sectors (the bridged drive's behind a
// bridge that translates block sizes, otherwise the device's); whether it is
// known is capacity_Unknown's answer (device_helpers.h). 0 for a null device.
uint64_t ata_Last_LBA(const tDevice* device);

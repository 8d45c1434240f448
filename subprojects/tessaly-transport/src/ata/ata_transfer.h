// One description of each ATA data-transfer form (READ/WRITE DMA, MULTIPLE,
// SECTORS, in their 28-bit, 48-bit and FUA codes) and the one routine that
// builds and sends it, addressed by LBA or by cylinder, head and sector.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"

struct ataTransferForm
{
    uint8_t command28;
    uint8_t command48;
    uint8_t command48Fua;   // 0: no FUA form
    bool dma;               // DMA or UDMA by the device's mode; otherwise PIO
    eDataTransferDirection direction;
    bool multiple;          // multipleCount from the device's DRQ block setting
    const char* sending28;
    const char* sending48;
    const char* label28;
    const char* label48;
};

struct ataAddress
{
    bool chs;
    uint64_t lba;
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
};

inline ataAddress lba_Address(uint64_t lba)
{
    return ataAddress{false, lba, 0, 0, 0};
}
inline ataAddress chs_Address(uint16_t cylinder, uint8_t head, uint8_t sector)
{
    return ataAddress{true, 0, cylinder, head, sector};
}

// Places an address: LBA with default | 40h (and LBA 27:24 in the 28-bit
// form), or CHS: sector, cylinder low and high, head in the device register
// bits 3:0 without 40h.
void place_ATA_Address(tDevice* device, ataPassthroughCommand& command, const ataAddress& address, bool extended);

// Builds and sends one transfer. The sector count is size / the logical block
// size; a null buffer, a size of 0, a size that is not whole blocks or more
// blocks than the form can carry (256 in 28-bit, 65536 in 48-bit) give 6
// and nothing is sent. The largest transfer goes as count 0 with its length
// in bytes through the transport.
[[nodiscard]] opStatus send_ATA_Transfer(tDevice* device, const ataTransferForm& form, const ataAddress& address,
                           uint8_t* buffer, uint32_t size, bool extended, bool fua);

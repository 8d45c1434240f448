// ZONE MANAGEMENT IN (REPORT ZONES) and OUT (close, finish, open, reset write
// pointer) for zoned drives, answered with the ZAC commands. The drive's
// report has the SCSI layout with little-endian fields; they are turned.
#include "sat_internal.h"

#include <algorithm>
#include <span>

#include "ata_sanitize_zone_cmds.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// Checks the two zone CDBs field by field, answers a wrong field with an error that names its
// place, and otherwise calls the matching ATA zone command. A report is read in whole 512-byte
// pages, straight into the caller's buffer where the sizes allow it and else through a zeroed
// buffer of its own, and is turned in place before it is answered. The zone actions move no data
// and are picked from a table by service action. Both translators read up to CDB byte 14, so they
// need a CDB at least that long.
constexpr uint32_t ZONE_PAGE = 512;
constexpr uint32_t MAX_ZONE_PAGES = 0xFFFF;

void reverse_Field(std::span<uint8_t> bytes, size_t offset, size_t width)
{
    if (offset + width <= bytes.size())
    {
        std::reverse(bytes.begin() + static_cast<ptrdiff_t>(offset),
                     bytes.begin() + static_cast<ptrdiff_t>(offset + width));
    }
}

void convert_Report(std::span<uint8_t> report)
{
    // The zone list length, then the maximum LBA. Turning works in place, so a second call on the
    // same report would undo the first.
    reverse_Field(report, 0, 4);
    reverse_Field(report, 8, 8);
    // Each 64-byte descriptor holds zone length, start LBA and write pointer at 8, 16 and 24.
    // Unused descriptors are zero and stay so.
    for (size_t descriptor = 64; descriptor + 64 <= report.size(); descriptor += 64)
    {
        reverse_Field(report, descriptor + 8, 8);
        reverse_Field(report, descriptor + 16, 8);
        reverse_Field(report, descriptor + 24, 8);
    }
}
} // namespace

opStatus translate_Zone_Management_In(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    if ((ctx->cdb[1] & 0x1F) != 0x00)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    if ((ctx->cdb[14] & 0x40) != 0)
    {
        return invalid_Cdb_Field(ctx, 14, 6);
    }
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    const uint64_t zoneLocator = be64_At(cdb, 2);
    const uint32_t allocation = be32_At(cdb, 10);
    const bool partial = (ctx->cdb[14] & 0x80) != 0;
    const uint8_t options = ctx->cdb[14] & 0x3F;
    // The drive writes no more than the caller's buffer holds: the pages
    // asked for are cut to the smaller of the allocation length and the buffer.
    const uint32_t available = ctx->pdata != nullptr ? ctx->dataLength : 0;
    const uint32_t wanted = std::min(allocation, available);
    // Asking 4096 bytes with a 4096-byte buffer reads 8 pages directly; asking 100, or 4096 with a
    // 1024-byte buffer, takes the detour.
    const bool direct = wanted != 0 && wanted == allocation && wanted % ZONE_PAGE == 0 &&
                        wanted / ZONE_PAGE <= MAX_ZONE_PAGES;
    // Rounds up: 100 bytes take 1 page, 513 take 2. An allocation length of zero still reads one
    // page, so the drive judges the command although no data is handed back. The cap keeps the
    // count within the 16-bit cast below.
    const uint64_t pages = wanted == 0 ? 1 : std::min<uint64_t>((wanted + ZONE_PAGE - 1) / ZONE_PAGE, MAX_ZONE_PAGES);
    const uint32_t size = static_cast<uint32_t>(pages * ZONE_PAGE);
    tAlignedBuffer own;
    uint8_t* buffer = ctx->pdata;
    if (!direct)
    {
        own = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
        if (!own)
        {
            return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
        }
        buffer = own.get();
    }
    const opStatus status = ata_Report_Zones_Ext(device, options, partial, static_cast<uint16_t>(pages), zoneLocator,
                                                 buffer, size);
    if (status != STATUS_SUCCESS)
    {
        rtfr_Sense(ctx);
        return STATUS_FAILURE;
    }
    convert_Report({buffer, size});
    if (direct)
    {
        record_Answered(ctx, size);
    }
    else if (allocation != 0)
    {
        copy_To_Host(ctx, {buffer, size}, allocation);
    }
    return STATUS_SUCCESS;
}

opStatus translate_Zone_Management_Out(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    for (uint8_t index = 10; index <= 13; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    if ((ctx->cdb[14] & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 14, highest_Bit(ctx->cdb[14] & 0xFE));
    }
    using tZoneAction = opStatus (*)(tDevice*, bool, uint64_t, uint16_t);
    // The order is that of service actions 1 to 4, and the range check below must match the
    // table's size.
    constexpr tZoneAction actions[] = {ata_Close_Zone_Ext, ata_Finish_Zone_Ext, ata_Open_Zone_Ext,
                                       ata_Reset_Write_Pointers_Ext};
    const uint8_t serviceAction = ctx->cdb[1] & 0x1F;
    if (serviceAction < 0x01 || serviceAction > 0x04)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    const bool all = (ctx->cdb[14] & 0x01) != 0;
    const uint64_t zoneId = be64_At(std::span<const uint8_t>(ctx->cdb, ctx->cdbLength), 2);
    const opStatus status = actions[serviceAction - 1](device, all, zoneId, 0);
    rtfr_Sense(ctx);
    return status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}
} // namespace sat

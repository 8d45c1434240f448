// READ BUFFER mode 1Ch, the error history: its directory and its buffers
// served from the drive's Current and Saved Device Internal Status Data logs
// (24h and 25h), the first page of each turned into SCSI byte order.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// Sent as the log read's feature only for an odd directory buffer ID. The other reads in the
// directory and the buffer reads pass 0 and take the log as it stands.
constexpr uint16_t NEW_HOST_SNAPSHOT = 0x0001;
constexpr uint32_t PAGE = 512;

// ILLEGAL REQUEST, COMMAND SEQUENCE ERROR.
opStatus sequence_Error(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x2C, 0x00);
    return STATUS_NOT_SUPPORTED;
}

bool read_Page(tDevice* device, uint8_t log, uint16_t page, uint8_t* buffer, uint32_t size, uint16_t feature)
{
    return send_ATA_Read_Log_Ext_Cmd(device, log, page, buffer, size, feature) == STATUS_SUCCESS;
}

// Answers buffer IDs 00h to 03h, where bit 0 asks for a new snapshot. One 512-byte page serves all
// the reads, so whatever is needed from one read must be taken out before the next overwrites it.
opStatus directory(tDevice* device, ScsiIoCtx* ctx, uint8_t bufferId, uint32_t allocation)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const bool newSnapshot = (bufferId & 0x01) != 0;
    // Runs before the other reads so that they come after the new snapshot; the page it returns is
    // not looked at.
    if (newSnapshot && !read_Page(device, ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS, 0, page.get(), PAGE, NEW_HOST_SNAPSHOT))
    {
        return sequence_Error(ctx);
    }
    const std::span<const uint8_t> bytes(page.get(), PAGE);
    if (!read_Page(device, ATA_LOG_DIRECTORY, 0, page.get(), PAGE, 0))
    {
        return sequence_Error(ctx);
    }
    // The log directory keeps a 16-bit page count for each log address at twice that address: log
    // 24h at byte 72, log 25h at byte 74.
    const uint32_t currentPages = le16_At(bytes, ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS * 2);
    const uint32_t savedPages = le16_At(bytes, ATA_LOG_SAVED_DEVICE_INTERNAL_STATUS * 2);
    if (!read_Page(device, ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS, 0, page.get(), PAGE, 0))
    {
        return sequence_Error(ctx);
    }
    uint16_t directoryLength = 0;
    if (le16_At(bytes, 12) != 0)
    {
        // Each directory entry takes 8 bytes, so 8 lists only the current log and 16 lists the
        // saved one too. Another value in byte 382, or a zero word at byte 12, leaves the
        // directory empty.
        directoryLength = bytes[382] == 0 ? 8 : (bytes[382] == 1 ? 16 : 0);
    }
    std::array<uint8_t, 48> answer{'A', 'T', 'A', ' ', ' ', ' ', ' ', ' '};
    answer[9] = 0x06;
    put_Be(answer, 30, directoryLength, 2);
    answer[32] = 0x10;
    answer[33] = 0x01;
    answer[34] = newSnapshot ? 0x03 : 0x04;
    // Pages become bytes: 100 pages give 51200. The largest 16-bit count, 65535, gives 33553920,
    // which still fits the 4-byte field.
    put_Be(answer, 36, currentPages * PAGE, 4);
    answer[40] = 0x11;
    answer[41] = 0x02;
    answer[42] = 0x02;
    put_Be(answer, 44, savedPages * PAGE, 4);
    copy_To_Host(ctx, std::span<const uint8_t>(answer.data(), 32U + directoryLength), allocation);
    return STATUS_SUCCESS;
}

// The first page of an internal status log in SCSI byte order.
void convert_First_Page(std::span<uint8_t> page)
{
    // Bytes 0-3 and 14-382 are cleared, bytes 4-7 are turned round as one 32-bit value and bytes
    // 8-13 as three 16-bit values. From byte 383 on the page stays as the drive sent it.
    std::fill_n(page.begin(), 4, uint8_t{0});
    std::reverse(page.begin() + 4, page.begin() + 8);
    for (size_t offset = 8; offset < 14; offset += 2)
    {
        std::swap(page[offset], page[offset + 1]);
    }
    std::fill(page.begin() + 14, page.begin() + 383, uint8_t{0});
}
} // namespace

opStatus translate_Read_Error_History(tDevice* device, ScsiIoCtx* ctx)
{
    if (!device->drive_info.ata_Options.generalPurposeLoggingSupported ||
        !device->drive_info.softSATFlags.currentInternalStatusLogSupported)
    {
        return sequence_Error(ctx);
    }
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    const uint8_t bufferId = ctx->cdb[2];
    const uint32_t offset = static_cast<uint32_t>(get_Be(cdb, 3, 3));
    const uint32_t allocation = static_cast<uint32_t>(get_Be(cdb, 6, 3));
    if (bufferId <= 0x03)
    {
        return directory(device, ctx, bufferId, allocation);
    }
    if (bufferId == 0xFE || bufferId == 0xFF)
    {
        return STATUS_SUCCESS;
    }
    // IDs 12h to EFh pass this test and are refused further down as an invalid field, once offset
    // and allocation have proved to be whole pages.
    if (bufferId < 0x10 || bufferId >= 0xF0)
    {
        return sequence_Error(ctx);
    }
    if (offset % PAGE != 0 || allocation % PAGE != 0)
    {
        return sequence_Error(ctx);
    }
    if (bufferId != 0x10 && bufferId != 0x11)
    {
        return invalid_Cdb_Field(ctx, 2, 7);
    }
    // Nothing was asked for, so this ends before the caller's buffer is checked and before the
    // drive is read.
    if (allocation == 0)
    {
        return STATUS_SUCCESS;
    }
    // The pages go to the caller's buffer: it must hold them.
    if (ctx->pdata == nullptr || ctx->dataLength < allocation)
    {
        return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
    }
    tAlignedBuffer pages = make_Zeroed_Aligned_Buffer(allocation, device->os_info.minimumAlignment);
    if (!pages)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint8_t log = bufferId == 0x10 ? ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS : ATA_LOG_SAVED_DEVICE_INTERNAL_STATUS;
    // Offset becomes a page number: 1024 is page 2. A 3-byte offset gives at most page 32767, so
    // the cast loses nothing.
    if (!read_Page(device, log, static_cast<uint16_t>(offset / PAGE), pages.get(), allocation, 0))
    {
        return sequence_Error(ctx);
    }
    // Only page 0 of the log has the header to convert. The allocation is a nonzero multiple of
    // 512 here, so that page is whole.
    if (offset == 0)
    {
        convert_First_Page({pages.get(), PAGE});
    }
    copy_To_Host(ctx, {pages.get(), allocation});
    return STATUS_SUCCESS;
}
} // namespace sat

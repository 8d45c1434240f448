// READ MEDIA SERIAL NUMBER from IDENTIFY words 176-205, and the drive's clock:
// REPORT TIMESTAMP from the Date and Time TimeStamp device statistic, SET
// TIMESTAMP by SET DATE & TIME EXT.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "ata_power_cmds.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// Byte offset in the statistics page: seven 8-byte entries come before this one, 7 x 8 = 56.
constexpr size_t DATE_AND_TIME_OFFSET = 56;

// Byte 1 bits 7:5 and bytes 2-5 and 10 of the 12-byte maintenance CDBs.
opStatus check_Reserved_Fields(ScsiIoCtx* ctx, bool* refused)
{
    *refused = true;
    // The low five bits of byte 1 carry the service action, so only the top three are tested here.
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    for (uint8_t index : {2, 3, 4, 5, 10})
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    *refused = false;
    return STATUS_SUCCESS;
}

// Big-endian bytes 6-9: the allocation length for the two reads, the parameter list length for SET
// TIMESTAMP.
uint32_t cdb_Length_Field(const ScsiIoCtx* ctx)
{
    return be32_At(std::span<const uint8_t>(ctx->cdb, ctx->cdbLength), 6);
}
} // namespace

// Builds a 4-byte header plus 60 bytes of serial number. A drive without a valid media serial
// number still gets a good answer, all zeros, so its length field reads 0.
opStatus translate_Read_Media_Serial_Number(tDevice* device, ScsiIoCtx* ctx)
{
    bool refused = false;
    const opStatus refusal = check_Reserved_Fields(ctx, &refused);
    // The flag, not the status value, decides whether to stop; the status is only handed on.
    if (refused)
    {
        return refusal;
    }
    std::array<uint8_t, 64> answer{};
    // Words 84 and 87 must each be valid themselves before bit 2 is believed in both.
    if (word_Valid_14(device, 84) && word_Bit(device, 84, 2) && word_Valid_14(device, 87) && word_Bit(device, 87, 2))
    {
        // 30 words x 2 bytes, not counting the 4-byte header.
        answer[3] = 60;
        for (unsigned index = 0; index < 30; ++index)
        {
            const uint16_t value = word(device, 176 + index);
            // IDENTIFY strings hold the first character in the high byte: 4142h goes out as 41h,
            // 42h ("AB").
            answer[4 + index * 2] = static_cast<uint8_t>(value >> 8);
            answer[5 + index * 2] = static_cast<uint8_t>(value);
        }
    }
    copy_To_Host(ctx, answer, cdb_Length_Field(ctx));
    return STATUS_SUCCESS;
}

opStatus translate_Report_Timestamp(tDevice* device, ScsiIoCtx* ctx)
{
    bool refused = false;
    const opStatus refusal = check_Reserved_Fields(ctx, &refused);
    if (refused)
    {
        return refusal;
    }
    // The length field counts what follows it: 12 - 2 = 10 (0Ah).
    std::array<uint8_t, 12> answer{0x00, 0x0A};
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!page)
    {
        return invalid_Cdb(ctx, STATUS_MEMORY_FAILURE);
    }
    if (ata_Read_Log_Ext(device, ATA_LOG_DEVICE_STATISTICS, ATA_STATISTICS_GENERAL, page.get(), 512,
                         device->drive_info.ata_Options.readLogWriteLogDMASupported, 0) != STATUS_SUCCESS)
    {
        // The timestamp could not be read: the sense says why, and no zeros
        // are handed out as a time.
        rtfr_Sense(ctx);
        return STATUS_FAILURE;
    }
    const uint64_t statistic = le64_At({page.get(), 512}, DATE_AND_TIME_OFFSET);
    // Bit 62 is the statistic's valid flag, bits 47:0 the time in milliseconds. The time goes out
    // big-endian in bytes 4-9.
    answer[2] = (statistic & (1ULL << 62)) != 0 ? 0x02 : 0x00;
    put_Be(answer, 4, statistic & 0xFFFFFFFFFFFFULL, 6);
    const uint32_t allocation = cdb_Length_Field(ctx);
    // The log is read before this test, so a read failure is reported even when the host asks for
    // no data.
    if (allocation != 0)
    {
        copy_To_Host(ctx, answer, allocation);
    }
    return STATUS_SUCCESS;
}

opStatus translate_Set_Timestamp(tDevice* device, ScsiIoCtx* ctx)
{
    bool refused = false;
    const opStatus refusal = check_Reserved_Fields(ctx, &refused);
    if (refused)
    {
        return refusal;
    }
    const uint32_t length = cdb_Length_Field(ctx);
    // An empty list is not an error: the clock is left alone.
    if (length == 0 || ctx->pdata == nullptr)
    {
        return STATUS_SUCCESS;
    }
    std::array<uint8_t, 12> parameters{};
    // The smallest of the three bounds keeps the copy inside the array, the declared list and the
    // caller's buffer.
    std::copy_n(ctx->pdata, std::min<uint32_t>({12U, length, ctx->dataLength}), parameters.begin());
    // Bytes 4-9 hold the time, the same place REPORT TIMESTAMP puts it.
    const opStatus status = ata_Set_Date_And_Time_Ext(device, get_Be(parameters, 4, 6));
    rtfr_Sense(ctx);
    return status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_FAILURE;
}
} // namespace sat

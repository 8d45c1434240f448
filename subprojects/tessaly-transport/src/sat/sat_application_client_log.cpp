// The application client log page (0Fh): 512 parameters of 256 bytes that a
// host stores on the drive, kept in the host-specific logs 90h-9Fh, 32
// parameters (16 pages) to a log.
#include "sat_pages.h"

#include <algorithm>
#include <vector>

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "byte_order.h"

namespace sat
{
namespace
{
// 512 parameters at 32 to a log fill 16 logs. log_Of, the slot arithmetic and the reset loop all
// rest on these constants, and changing one moves the place of data already stored on drives.
constexpr uint16_t PARAMETERS = 512;
constexpr uint16_t PARAMETERS_PER_LOG = 32;
constexpr uint32_t PARAMETER_BYTES = 256;
constexpr uint32_t LOG_BYTES = PARAMETERS_PER_LOG * PARAMETER_BYTES;   // 8192

enum class eAccess
{
    NONE,
    GPL,
    SMART,
};

// General purpose logging is preferred, SMART logging is the fallback, and NONE means the drive
// offers neither. Callers choose once and pass the result on, so a read and the write after it use
// the same commands.
eAccess log_Access(const tDevice* device)
{
    if (device->drive_info.ata_Options.generalPurposeLoggingSupported)
    {
        return eAccess::GPL;
    }
    return smart_Enabled(device) ? eAccess::SMART : eAccess::NONE;
}

// Callers keep the parameter below 512, which holds the result to 16 addresses. Parameter 100 is
// in log 100 / 32 = 3 past the first, 93h, at slot 100 % 32 = 4.
uint8_t log_Of(uint16_t parameter)
{
    return static_cast<uint8_t>(ATA_LOG_APPLICATION_CLIENT_FIRST + parameter / PARAMETERS_PER_LOG);
}

// Fetches the whole log in one command, so the buffer must hold LOG_BYTES.
opStatus read_Host_Log(tDevice* device, eAccess access, uint8_t log, uint8_t* buffer)
{
    if (access == eAccess::GPL)
    {
        return ata_Read_Log_Ext(device, log, 0, buffer, LOG_BYTES,
                                device->drive_info.ata_Options.readLogWriteLogDMASupported, 0);
    }
    return ata_SMART_Read_Log(device, log, buffer, LOG_BYTES);
}

// Replaces all 32 parameters of the log. A caller that means to change only some must read the log
// into the buffer first.
opStatus write_Host_Log(tDevice* device, eAccess access, uint8_t log, uint8_t* buffer)
{
    if (access == eAccess::GPL)
    {
        return ata_Write_Log_Ext(device, log, 0, buffer, LOG_BYTES,
                                 device->drive_info.ata_Options.readLogWriteLogDMASupported, false);
    }
    return ata_SMART_Write_Log(device, log, buffer, LOG_BYTES, false);
}

// A failed log command: the sense of its registers and a failure status.
opStatus log_Failed(ScsiIoCtx* ctx)
{
    return ata_Result(ctx, STATUS_FAILURE);
}

// The whole parameters of the list, checked; how many into *count.
opStatus check_Parameters(ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t end, size_t* count)
{
    size_t offset = 4;
    *count = 0;
    // The condition guarantees that the four header bytes can be read. One to three bytes left
    // over at the end are ignored: with end at 263 the second pass would need 264, so the count
    // stays 1.
    for (; offset + 4 <= end; offset += PARAMETER_BYTES)
    {
        const auto at = [&](size_t index) { return static_cast<uint16_t>(index); };
        if (be16_At(list, offset) >= PARAMETERS)
        {
            return invalid_Parameter_Field(ctx, at(offset), 7);
        }
        const uint8_t control = list[offset + 2];
        // The control byte must have bit 7 set, bits 6 to 4 clear and both low bits set. Bits 3
        // and 2 are not looked at, so 83h and 8Fh both pass.
        if ((control & 0x80) == 0)
        {
            return invalid_Parameter_Field(ctx, at(offset + 2), 7);
        }
        for (const uint8_t bit : {6, 5, 4})
        {
            if ((control & (1U << bit)) != 0)
            {
                return invalid_Parameter_Field(ctx, at(offset + 2), bit);
            }
        }
        if ((control & 0x03) != 0x03)
        {
            return invalid_Parameter_Field(ctx, at(offset + 2), 1);
        }
        // FCh is 252, the 256 bytes of a parameter less its four-byte header; no other length is
        // accepted.
        if (list[offset + 3] != 0xFC)
        {
            return invalid_Parameter_Field(ctx, at(offset + 3), 7);
        }
        // A parameter is stored whole: one cut short by the list is refused
        // rather than read past the bytes the host sent.
        if (offset + PARAMETER_BYTES > end)
        {
            // Sense 1Ah/00h is the parameter list length error.
            set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x1A, 0x00);
            return STATUS_NOT_SUPPORTED;
        }
        ++*count;
    }
    return STATUS_SUCCESS;
}

// Writes all 16 logs afresh without reading them, so the stored data of the 512 parameters is
// lost. If a write fails, the logs before it stay reset.
opStatus reset_Parameters(tDevice* device, ScsiIoCtx* ctx, eAccess access)
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(LOG_BYTES, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    for (uint16_t logIndex = 0; logIndex < PARAMETERS / PARAMETERS_PER_LOG; ++logIndex)
    {
        std::fill_n(buffer.get(), LOG_BYTES, uint8_t{0});
        for (uint16_t slot = 0; slot < PARAMETERS_PER_LOG; ++slot)
        {
            uint8_t* parameter = buffer.get() + slot * PARAMETER_BYTES;
            // Log 3, slot 4 gives 3 * 32 + 4 = 100, stored high byte first as 00h 64h.
            const auto code = static_cast<uint16_t>(logIndex * PARAMETERS_PER_LOG + slot);
            parameter[0] = static_cast<uint8_t>(code >> 8);
            parameter[1] = static_cast<uint8_t>(code);
            parameter[2] = 0x83;
            parameter[3] = 0xFC;
        }
        if (write_Host_Log(device, access, static_cast<uint8_t>(ATA_LOG_APPLICATION_CLIENT_FIRST + logIndex), buffer.get()) !=
            STATUS_SUCCESS)
        {
            return log_Failed(ctx);
        }
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace

// Builds the page from the parameter named in CDB bytes 5 and 6 onward, loading host logs as it
// reaches them. An allocation too small for one parameter gets only the page header, with no log
// read.
opStatus translate_Application_Client_Log_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    const uint16_t pointer = static_cast<uint16_t>(ctx->cdb[5] << 8 | ctx->cdb[6]);
    if (pointer >= PARAMETERS)
    {
        return invalid_Cdb_Field(ctx, 5, 7);
    }
    const eAccess access = log_Access(device);
    if (access == eAccess::NONE || ctx->pdata == nullptr)
    {
        return STATUS_SUCCESS;
    }
    const uint32_t allocation = static_cast<uint32_t>(ctx->cdb[7] << 8 | ctx->cdb[8]);
    // The host receives no more than it allowed and no more than its buffer holds.
    const uint32_t limit = std::min(allocation, ctx->dataLength);
    // Only whole parameters count. An allocation of 600 gives (600 - 4) / 256 = 2, and the next
    // line cuts that to 1 when the pointer is 511, the last parameter.
    const uint32_t wanted = allocation >= 4 ? (allocation - 4) / PARAMETER_BYTES : 0;
    const uint32_t count = std::min<uint32_t>(wanted, PARAMETERS - pointer);
    std::vector<uint8_t> page(4 + static_cast<size_t>(count) * PARAMETER_BYTES, 0);
    page[0] = 0x0F;
    // The two-byte length cannot overflow: the largest allocation, 65535, yields 255 parameters,
    // or 65280 bytes.
    put_Be(page, 2, static_cast<uint64_t>(count) * PARAMETER_BYTES, 2);
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(LOG_BYTES, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // No log address is negative, so the first parameter forces a read.
    int loaded = -1;
    for (uint32_t index = 0; index < count; ++index)
    {
        const auto parameter = static_cast<uint16_t>(pointer + index);
        // Neighbours in one log share a single read. Starting at 30 with four parameters, 30 and
        // 31 come from one log and 32 and 33 from the next: two reads.
        if (loaded != log_Of(parameter))
        {
            if (read_Host_Log(device, access, log_Of(parameter), log.get()) != STATUS_SUCCESS)
            {
                return log_Failed(ctx);
            }
            loaded = log_Of(parameter);
        }
        uint8_t* out = page.data() + 4 + static_cast<size_t>(index) * PARAMETER_BYTES;
        // The header is made from the parameter number and not taken from the drive, so it is well
        // formed even where the log was never written. Only the 252 bytes after it come from the
        // slot.
        out[0] = static_cast<uint8_t>(parameter >> 8);
        out[1] = static_cast<uint8_t>(parameter);
        out[2] = 0x83;
        out[3] = 0xFC;
        const uint8_t* slot = log.get() + (parameter % PARAMETERS_PER_LOG) * PARAMETER_BYTES;
        std::copy_n(slot + 4, PARAMETER_BYTES - 4, out + 4);
    }
    copy_To_Host(ctx, page, limit);
    return STATUS_SUCCESS;
}

// Either resets all parameters (pcr) or stores those in the host's list. The list is checked in
// full first; then the logs it touches are read, patched and written back.
opStatus translate_Application_Client_Log_Select(tDevice* device, ScsiIoCtx* ctx, bool pcr, bool sp,
                                                 uint16_t listLength)
{
    if (!sp)
    {
        return invalid_Cdb_Field(ctx, 1, 0);
    }
    const eAccess access = log_Access(device);
    if (access == eAccess::NONE)
    {
        return STATUS_SUCCESS;
    }
    // Comes before the length checks because a reset uses no parameter list.
    if (pcr)
    {
        return reset_Parameters(device, ctx, access);
    }
    if (listLength == 0)
    {
        return STATUS_SUCCESS;
    }
    opStatus refusal = STATUS_SUCCESS;
    // Must precede the span below, which is laid over pdata for listLength bytes.
    if (!buffer_Holds(ctx, listLength, 7, &refusal))
    {
        return refusal;
    }
    const std::span<const uint8_t> list{ctx->pdata, listLength};
    if (list.size() < 4)
    {
        return STATUS_SUCCESS;
    }
    if ((list[0] & 0x80) != 0)
    {
        return invalid_Parameter_Field(ctx, 0, 7);
    }
    if ((list[0] & 0x40) != 0)
    {
        return invalid_Parameter_Field(ctx, 0, 6);
    }
    if ((list[0] & 0x3F) != 0x0F)
    {
        return invalid_Parameter_Field(ctx, 0, 5);
    }
    if (list[1] != 0)
    {
        return invalid_Parameter_Field(ctx, 1, 7);
    }
    const uint16_t pageLength = be16_At(list, 2);
    // With fewer than five bytes there is nothing after the page header to store, which counts as
    // success.
    if (pageLength < 5 || listLength < 5)
    {
        return STATUS_SUCCESS;
    }
    // The shorter of the two lengths wins. A 600-byte list whose page length says 256 ends at 260
    // and holds one parameter.
    const size_t end = std::min<size_t>(list.size(), 4 + static_cast<size_t>(pageLength));
    size_t count = 0;
    // Finishes before the first write, so a fault in the last parameter leaves the drive's logs
    // unchanged.
    if (const opStatus checked = check_Parameters(ctx, list, end, &count); checked != STATUS_SUCCESS)
    {
        return checked;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(LOG_BYTES, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    size_t index = 0;
    // One pass handles one run of neighbours in the same log. Codes 0, 1, 32, 2 make three runs,
    // so the first log is read and written twice; rereading it keeps what the first run stored.
    // When a code repeats, the later entry wins.
    while (index < count)
    {
        const uint8_t address = log_Of(be16_At(list, 4 + index * PARAMETER_BYTES));
        if (read_Host_Log(device, access, address, log.get()) != STATUS_SUCCESS)
        {
            return log_Failed(ctx);
        }
        // The run of parameters of this log, in list order.
        for (; index < count; ++index)
        {
            const size_t offset = 4 + index * PARAMETER_BYTES;
            const uint16_t parameter = be16_At(list, offset);
            if (log_Of(parameter) != address)
            {
                break;
            }
            std::copy_n(list.begin() + static_cast<ptrdiff_t>(offset), PARAMETER_BYTES,
                        log.get() + (parameter % PARAMETERS_PER_LOG) * PARAMETER_BYTES);
        }
        // A failure here does not undo the runs already written.
        if (write_Host_Log(device, access, address, log.get()) != STATUS_SUCCESS)
        {
            return log_Failed(ctx);
        }
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace sat

// Readers of the ATA error logs: the summary log 01h and the comprehensive
// logs 02h (28-bit) and 03h (48-bit). Each walks the log's entry slots from
// the newest backwards, every slot at most once and never outside the log.
#include "smart_error_log.h"

#include "ata_cmds.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "memory_safety.h"
#include "smart_capability.h"

#include <algorithm>
#include <span>

namespace
{
constexpr uint8_t SUMMARY_LOG = 0x01;
constexpr uint8_t COMPREHENSIVE_LOG = 0x02;
constexpr uint8_t EXT_COMPREHENSIVE_LOG = 0x03;
// Five 12-byte command structures and a 30-byte error structure: 60 + 30 = 90.
constexpr size_t ENTRY_28_LENGTH = 90;
// Five 18-byte command structures and a 34-byte error structure: 90 + 34 = 124.
constexpr size_t ENTRY_48_LENGTH = 124;
constexpr size_t ENTRIES_28_PER_PAGE = 5;
constexpr size_t ENTRIES_48_PER_PAGE = 4;
constexpr size_t ENTRIES_28_OFFSET = 2;
constexpr size_t ENTRIES_48_OFFSET = 4;
constexpr size_t COMMAND_28_LENGTH = 12;
constexpr size_t COMMAND_48_LENGTH = 18;
// Directly behind the entries: 2 + 5 * 90 = 452.
constexpr size_t ERROR_COUNT_28_OFFSET = 452;
// Directly behind the entries: 4 + 4 * 124 = 500.
constexpr size_t ERROR_COUNT_48_OFFSET = 500;

// A checksum warning still counts as a read, because the data has arrived; the readers note it in
// checksumsValid instead of giving up the log.
bool read_Succeeded(opStatus status)
{
    return status == STATUS_SUCCESS || status == STATUS_WARN_INVALID_CHECKSUM;
}

// Both readers ask the same of a drive before they read.
opStatus support_Test(tDevice* device, const void* record)
{
    // The drive type is tested before the SMART queries further down, which are meant for ATA
    // drives. A null device gives STATUS_NOT_SUPPORTED, whereas a null record gives
    // STATUS_BAD_PARAMETER.
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (record == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_SMART_Enabled(device) || !is_SMART_Error_Logging_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}

// Slot k (1..slots) of the walk step that follows "step" steps back from the index.
size_t slot_At(size_t index, size_t step, size_t slots)
{
    // Adding slots before subtracting keeps the unsigned value from wrapping below zero. With
    // index 2 and 5 slots, steps 0, 1 and 2 give slots 2, 1 and 5. The caller must ensure that
    // slots is not zero and that index lies in 1..slots.
    return (index - 1 + slots - step % slots) % slots + 1;
}

// Needs raw to be one whole entry of ENTRY_28_LENGTH bytes, since the fixed offsets below are not
// checked here. The entry is reset first, so nothing of an earlier use remains.
void fill_28_Bit_Entry(std::span<const uint8_t> raw, smartErrorEntry& entry)
{
    entry = {};
    entry.extEntry = false;
    for (size_t slot = 0; slot < SMART_ERROR_COMMANDS; ++slot)
    {
        const std::span<const uint8_t> bytes = raw.subspan(slot * COMMAND_28_LENGTH, COMMAND_28_LENGTH);
        // An unused command structure is skipped but keeps its place. If just the last two are
        // used, numberOfCommands is 2 while the data sits in command[3] and command[4], so it is a
        // count and not an upper index.
        if (is_Buffer_All_Zero(bytes.data(), bytes.size()))
        {
            continue;
        }
        smartErrorCommand& command = entry.command[slot];
        command = {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], le32_At(bytes, 8)};
        ++entry.numberOfCommands;
    }
    const std::span<const uint8_t> error = raw.subspan(SMART_ERROR_COMMANDS * COMMAND_28_LENGTH);
    smartErrorRegisters& registers = entry.error;
    registers.reserved = error[0];
    registers.error = error[1];
    registers.count = error[2];
    registers.lbaLow = error[3];
    registers.lbaMid = error[4];
    registers.lbaHi = error[5];
    registers.device = error[6];
    registers.status = error[7];
    for (size_t index = 0; index < VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN; ++index)
    {
        // The vendor bytes lie between the registers and the state byte at 27, so the length
        // constant may be at most 27 - 8 = 19.
        registers.extendedErrorInformation[index] = error[8 + index];
    }
    registers.state = error[27];
    registers.lifeTimestamp = le16_At(error, 28);
}

// Same scheme as fill_28_Bit_Entry with wider structures; raw must be ENTRY_48_LENGTH bytes long.
void fill_48_Bit_Entry(std::span<const uint8_t> raw, extSmartErrorEntry& entry)
{
    entry = {};
    entry.extEntry = true;
    for (size_t slot = 0; slot < SMART_ERROR_COMMANDS; ++slot)
    {
        const std::span<const uint8_t> bytes = raw.subspan(slot * COMMAND_48_LENGTH, COMMAND_48_LENGTH);
        if (is_Buffer_All_Zero(bytes.data(), bytes.size()))
        {
            continue;
        }
        // Fourteen single bytes and a little-endian 32-bit value at 14 use up the 18 bytes of the
        // structure.
        entry.command[slot] = {bytes[0], bytes[1],  bytes[2],  bytes[3],  bytes[4],  bytes[5],  bytes[6], bytes[7],
                               bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], le32_At(bytes, 14)};
        ++entry.numberOfCommands;
    }
    const std::span<const uint8_t> error = raw.subspan(SMART_ERROR_COMMANDS * COMMAND_48_LENGTH);
    smartExtErrorRegisters& registers = entry.extError;
    registers = {error[0], error[1], error[2], error[3], error[4],  error[5],
                 error[6], error[7], error[8], error[9], error[10], error[11]};
    for (size_t index = 0; index < VENDOR_EXTENDED_SMART_CMD_ERR_DATA_LEN; ++index)
    {
        // The same length constant fits here too: from 12 up to the state byte at 31 there are
        // again 19 bytes.
        registers.extendedErrorInformation[index] = error[12 + index];
    }
    registers.state = error[31];
    registers.lifeTimestamp = le16_At(error, 32);
}

// Walks the 28-bit entries of a log held whole in memory (summary or
// comprehensive), filling entries until the record or the drive's error
// count is reached.
template <size_t CAPACITY>
void walk_28_Bit_Log(std::span<const uint8_t> log, size_t index, uint16_t deviceErrorCount, uint8_t& numberOfEntries,
                     smartErrorEntry (&entries)[CAPACITY])
{
    // Whole pages count, so two pages give 10 slots. A log shorter than a page gives none, and the
    // loop then never reaches the modulo in slot_At.
    const size_t slots = log.size() / LEGACY_DRIVE_SEC_SIZE * ENTRIES_28_PER_PAGE;
    for (size_t step = 0; step < slots; ++step)
    {
        // CAPACITY is deduced from the array itself, so the bound follows the record's type.
        // Counting continues from the value the record brings in, so numberOfEntries has to be
        // zero at the start for the newest error to land in element 0.
        if (numberOfEntries >= deviceErrorCount || numberOfEntries >= CAPACITY)
        {
            return;
        }
        const size_t slot = slot_At(index, step, slots) - 1;
        // The header and tail of each page are stepped over. Zero-based slot 7 is the third entry
        // of page 1, at byte 2 + 2 * 90 = 182 of that page.
        const size_t offset = slot / ENTRIES_28_PER_PAGE * LEGACY_DRIVE_SEC_SIZE + ENTRIES_28_OFFSET +
                              slot % ENTRIES_28_PER_PAGE * ENTRY_28_LENGTH;
        const std::span<const uint8_t> raw = log.subspan(offset, ENTRY_28_LENGTH);
        // An empty slot uses up a step but not an entry, so the walk goes on to older slots and
        // the filled entries stay without gaps.
        if (is_Buffer_All_Zero(raw.data(), raw.size()))
        {
            continue;
        }
        fill_28_Bit_Entry(raw, entries[numberOfEntries]);
        ++numberOfEntries;
    }
}

// Holds one page at a time. Page 0 comes first because it carries the index and the error count;
// if it cannot be read there is nothing to walk from, and the whole call fails.
opStatus read_Extended_Log(tDevice* device, comprehensiveSMARTErrorLog* errorLog, uint32_t logSize)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // This view stays on the same buffer, so after each later read it shows the newly loaded page.
    const std::span<const uint8_t> bytes(page.get(), LEGACY_DRIVE_SEC_SIZE);
    const opStatus first = send_ATA_Read_Log_Ext_Cmd(device, EXT_COMPREHENSIVE_LOG, 0, page.get(),
                                                     LEGACY_DRIVE_SEC_SIZE, 0);
    if (!read_Succeeded(first))
    {
        return STATUS_FAILURE;
    }
    errorLog->checksumsValid = first == STATUS_SUCCESS;
    errorLog->extLog = true;
    errorLog->version = bytes[0];
    errorLog->deviceErrorCount = le16_At(bytes, ERROR_COUNT_48_OFFSET);
    const size_t index = le16_At(bytes, 2);
    const size_t pages = logSize / LEGACY_DRIVE_SEC_SIZE;
    const size_t slots = pages * ENTRIES_48_PER_PAGE;
    if (index == 0 || index > slots)
    {
        errorLog->numberOfEntries = 0;   // no newest entry inside the log: nothing to walk
        return STATUS_SUCCESS;
    }
    // Page 0 is still in the buffer from the header read, so a walk that starts there needs no
    // second read.
    size_t currentPage = 0;
    bool pageReadable = true;
    for (size_t step = 0; step < slots; ++step)
    {
        if (errorLog->numberOfEntries >= errorLog->deviceErrorCount ||
            errorLog->numberOfEntries >= SMART_EXT_COMPREHENSIVE_ERROR_ENTRIES)
        {
            break;
        }
        const size_t slot = slot_At(index, step, slots) - 1;
        const size_t pageNumber = slot / ENTRIES_48_PER_PAGE;
        // Neighbouring slots mostly share a page, so a read is sent just when the page changes.
        // With 2 pages and index 6 the zero-based slots run 5, 4, then 3 to 0, then 7, 6: page 1
        // is read, then page 0, then page 1 again.
        if (pageNumber != currentPage)
        {
            // Set before the outcome is known, so a page that fails is not requested again for
            // each of its remaining slots.
            currentPage = pageNumber;
            // Entries of the previous page must not pass for entries of this one if the read
            // delivers less than a page.
            explicit_zeroes(page.get(), LEGACY_DRIVE_SEC_SIZE);
            const opStatus read = send_ATA_Read_Log_Ext_Cmd(device, EXT_COMPREHENSIVE_LOG,
                                                            static_cast<uint16_t>(pageNumber), page.get(),
                                                            LEGACY_DRIVE_SEC_SIZE, 0);
            pageReadable = read_Succeeded(read);
            if (read == STATUS_WARN_INVALID_CHECKSUM)
            {
                // The flag is lowered but not raised again here, so one bad page marks the whole
                // log.
                errorLog->checksumsValid = false;
            }
        }
        if (!pageReadable)
        {
            continue;   // a page that cannot be read is left out with its entries
        }
        // Zero-based slot 6 is the third entry of its page: 4 + 2 * 124 = 252.
        const std::span<const uint8_t> raw =
            bytes.subspan(ENTRIES_48_OFFSET + slot % ENTRIES_48_PER_PAGE * ENTRY_48_LENGTH, ENTRY_48_LENGTH);
        if (is_Buffer_All_Zero(raw.data(), raw.size()))
        {
            continue;
        }
        fill_48_Bit_Entry(raw, errorLog->extSmartError[errorLog->numberOfEntries]);
        ++errorLog->numberOfEntries;
    }
    return STATUS_SUCCESS;
}

// Reads twice: one page for the header, then the log in a single transfer. The index is checked
// between the two, so a log without a usable newest entry costs neither the large buffer nor the
// long read.
opStatus read_28_Bit_Log(tDevice* device, comprehensiveSMARTErrorLog* errorLog)
{
    uint32_t logSize = 0;
    if (get_ATA_Log_Size(device, COMPREHENSIVE_LOG, &logSize, false, true) != STATUS_SUCCESS ||
        logSize < LEGACY_DRIVE_SEC_SIZE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer first = make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment);
    if (!first)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = ata_SMART_Read_Log(device, COMPREHENSIVE_LOG, first.get(), LEGACY_DRIVE_SEC_SIZE);
    if (!read_Succeeded(read))
    {
        return STATUS_FAILURE;
    }
    const std::span<const uint8_t> page(first.get(), LEGACY_DRIVE_SEC_SIZE);
    errorLog->checksumsValid = read == STATUS_SUCCESS;
    errorLog->version = page[0];
    errorLog->deviceErrorCount = le16_At(page, ERROR_COUNT_28_OFFSET);
    const size_t index = page[1];
    // One SMART READ LOG moves at most 255 pages (its count is 8 bits).
    const size_t pages = std::min<size_t>(logSize / LEGACY_DRIVE_SEC_SIZE, UINT8_MAX);
    // The index is a single byte, so it reaches at most 255, the last slot of page 51. This test
    // also keeps the precondition of slot_At.
    if (index == 0 || index > pages * ENTRIES_28_PER_PAGE)
    {
        errorLog->numberOfEntries = 0;   // no newest entry inside the log: nothing to walk
        return STATUS_SUCCESS;
    }
    const uint32_t wholeSize = static_cast<uint32_t>(pages * LEGACY_DRIVE_SEC_SIZE);
    tAlignedBuffer whole = make_Zeroed_Aligned_Buffer(wholeSize, device->os_info.minimumAlignment);
    if (!whole)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (!read_Succeeded(ata_SMART_Read_Log(device, COMPREHENSIVE_LOG, whole.get(), wholeSize)))
    {
        return STATUS_FAILURE;
    }
    walk_28_Bit_Log(std::span<const uint8_t>(whole.get(), wholeSize), index, errorLog->deviceErrorCount,
                    errorLog->numberOfEntries, errorLog->smartError);
    return STATUS_SUCCESS;
}
} // namespace

// The summary log is one page, so the buffer read for the header also holds the entries and goes
// straight to the walk.
opStatus get_ATA_Summary_SMART_Error_Log(tDevice* device, summarySMARTErrorLog* errorLog)
{
    if (const opStatus supported = support_Test(device, errorLog); supported != STATUS_SUCCESS)
    {
        return supported;
    }
    uint32_t logSize = 0;
    if (get_ATA_Log_Size(device, SUMMARY_LOG, &logSize, false, true) != STATUS_SUCCESS || logSize == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = ata_SMART_Read_Log(device, SUMMARY_LOG, buffer.get(), LEGACY_DRIVE_SEC_SIZE);
    if (!read_Succeeded(read))
    {
        return STATUS_FAILURE;
    }
    const std::span<const uint8_t> page(buffer.get(), LEGACY_DRIVE_SEC_SIZE);
    errorLog->version = page[0];
    errorLog->checksumsValid = read == STATUS_SUCCESS;
    errorLog->deviceErrorCount = le16_At(page, ERROR_COUNT_28_OFFSET);
    const size_t index = page[1];
    // Version, checksum state and error count are already stored, so a log without a newest entry
    // still reports them along with success. The limit must not exceed the page's five slots, or
    // slot_At would get an index out of range.
    if (index == 0 || index > SMART_SUMMARY_ERROR_ENTRIES)
    {
        errorLog->numberOfEntries = 0;
        return STATUS_SUCCESS;
    }
    walk_28_Bit_Log(page, index, errorLog->deviceErrorCount, errorLog->numberOfEntries, errorLog->smartError);
    return STATUS_SUCCESS;
}

opStatus get_ATA_Comprehensive_SMART_Error_Log(tDevice* device, comprehensiveSMARTErrorLog* errorLog,
                                               bool forceSMARTLog)
{
    if (const opStatus supported = support_Test(device, errorLog); supported != STATUS_SUCCESS)
    {
        return supported;
    }
    // The 48-bit log is preferred; a drive without general purpose logging, or a caller who forces
    // the SMART log, gets the 28-bit one.
    if (device->drive_info.ata_Options.generalPurposeLoggingSupported && !forceSMARTLog)
    {
        uint32_t logSize = 0;
        // A missing or too small 48-bit log is no error here and leads on to the 28-bit reader.
        if (get_ATA_Log_Size(device, EXT_COMPREHENSIVE_LOG, &logSize, true, false) == STATUS_SUCCESS &&
            logSize >= LEGACY_DRIVE_SEC_SIZE)
        {
            // From here the result is final: a failed read of the 48-bit log is returned and the
            // 28-bit log is not tried.
            return read_Extended_Log(device, errorLog, logSize);
        }
    }
    return read_28_Bit_Log(device, errorLog);
}

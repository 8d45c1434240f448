// ATA error log images in the ATA/ACS layouts: 90-byte entries, five a page,
// for logs 01h and 02h; 124-byte entries, four a page, for log 03h.
#include "sim_error_logs.h"

#include "byte_order.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr size_t PAGE = 512;

// Each whole page gets a last byte that makes its 512 bytes sum to zero modulo 256: a blank page
// whose only set byte is a version of 1 gets FFh, and an all-zero page gets 00h, as the cast drops
// the carry of 100h. It has to run after the last write to the log, since a later change would
// break the sum.
void seal(Bytes& log)
{
    for (size_t page = 0; page + PAGE <= log.size(); page += PAGE)
    {
        uint8_t sum = 0;
        for (size_t index = page; index < page + PAGE - 1; ++index)
        {
            sum = static_cast<uint8_t>(sum + log[index]);
        }
        log[page + PAGE - 1] = static_cast<uint8_t>(0x100 - sum);
    }
}

// Copies at most 19 bytes, so longer vendor data can't run into the state byte that follows;
// shorter data leaves the rest zero.
void put_Vendor(std::span<uint8_t> to, const errorLogEntry& entry)
{
    std::copy_n(entry.vendorBytes.begin(), std::min<size_t>(entry.vendorBytes.size(), 19), to.begin());
}

void put_28_Bit_Entry(std::span<uint8_t> to, const errorLogEntry& entry)
{
    // Commands are placed against the end of the five slots: two commands give first = 3 and land
    // at bytes 36 and 48, with the earlier slots left zero. Past five commands first is 0 and the
    // loop stops after the fifth.
    const size_t first = 5 - std::min<size_t>(entry.commands.size(), 5);
    for (size_t index = 0; index < entry.commands.size() && first + index < 5; ++index)
    {
        const errorLogCommand& c = entry.commands[index];
        const std::span<uint8_t> at = to.subspan((first + index) * 12, 12);
        // The casts keep only the low byte of feature and count and bits 23:0 of the LBA; higher
        // LBA bits are not carried into the device byte, which is written as given.
        const uint8_t registers[] = {c.deviceControl, static_cast<uint8_t>(c.feature), static_cast<uint8_t>(c.count),
                                     static_cast<uint8_t>(c.lba), static_cast<uint8_t>(c.lba >> 8),
                                     static_cast<uint8_t>(c.lba >> 16), c.device, c.command};
        std::copy(std::begin(registers), std::end(registers), at.begin());
        put_Le(at, 8, c.timestamp, 4);
    }
    // The five 12-byte commands take bytes 0-59, the error data the remaining 30.
    // transportSpecific has no place in this layout, so byte 0 stays zero.
    const std::span<uint8_t> error = to.subspan(60, 30);
    const uint8_t registers[] = {0, entry.error, static_cast<uint8_t>(entry.count), static_cast<uint8_t>(entry.lba),
                                 static_cast<uint8_t>(entry.lba >> 8), static_cast<uint8_t>(entry.lba >> 16),
                                 entry.device, entry.status};
    std::copy(std::begin(registers), std::end(registers), error.begin());
    put_Vendor(error.subspan(8, 19), entry);
    error[27] = entry.state;
    put_Le(error, 28, entry.lifeHours, 2);
}

// LBA 7:0, 31:24, 15:8, 39:32, 23:16, 47:40: the interleaved order of the extended log.
void put_48_Bit_Lba(std::span<uint8_t> to, uint64_t lba)
{
    // LBA 060504030201h is stored as 01 04 02 05 03 06.
    const unsigned shifts[] = {0, 24, 8, 32, 16, 40};
    for (size_t index = 0; index < 6; ++index)
    {
        to[index] = static_cast<uint8_t>(lba >> shifts[index]);
    }
}

// The wider twin of put_28_Bit_Entry: five commands of 18 bytes, then 34 bytes of error data, 124
// in all, with count and feature at 16 bits and the LBA at 48.
void put_48_Bit_Entry(std::span<uint8_t> to, const errorLogEntry& entry)
{
    const size_t first = 5 - std::min<size_t>(entry.commands.size(), 5);
    for (size_t index = 0; index < entry.commands.size() && first + index < 5; ++index)
    {
        const errorLogCommand& c = entry.commands[index];
        const std::span<uint8_t> at = to.subspan((first + index) * 18, 18);
        at[0] = c.deviceControl;
        put_Le(at, 1, c.feature, 2);
        put_Le(at, 3, c.count, 2);
        put_48_Bit_Lba(at.subspan(5, 6), c.lba);
        at[11] = c.device;
        at[12] = c.command;
        // Byte 13 is skipped and stays zero; the timestamp fills bytes 14-17.
        put_Le(at, 14, c.timestamp, 4);
    }
    const std::span<uint8_t> error = to.subspan(90, 34);
    error[0] = entry.transportSpecific;
    error[1] = entry.error;
    put_Le(error, 2, entry.count, 2);
    put_48_Bit_Lba(error.subspan(4, 6), entry.lba);
    error[10] = entry.device;
    error[11] = entry.status;
    put_Vendor(error.subspan(12, 19), entry);
    error[31] = entry.state;
    put_Le(error, 32, entry.lifeHours, 2);
}

// Shared by logs 01h and 02h, which differ here only in page count. Version, index and error count
// go into the first page alone; the count sits at 452, right after the five entries (2 + 5 * 90).
// A page count of 0 still gives one page.
Bytes log_28_Bit(size_t pages, uint8_t index, uint16_t deviceErrorCount, const errorLogSlots& slots, uint8_t version)
{
    Bytes log(std::max<size_t>(pages, 1) * PAGE, 0);
    put_Le(log, 0, version, 1);
    put_Le(log, 1, index, 1);
    put_Le(log, 452, deviceErrorCount, 2);
    for (const auto& [slot, entry] : slots)
    {
        // Slot 7 is the second entry of the second page: 512 + 2 + 90 = 604. Slot 0 wraps around
        // in the subtraction, so the check on slot must stay; slots beyond the last page are
        // dropped without an error.
        const size_t offset = (slot - 1) / 5 * PAGE + 2 + (slot - 1) % 5 * 90;
        if (slot >= 1 && offset + 90 <= log.size())
        {
            put_28_Bit_Entry(std::span<uint8_t>(log).subspan(offset, 90), entry);
        }
    }
    seal(log);
    return log;
}
} // namespace

Bytes summary_Error_Log(uint8_t index, uint16_t deviceErrorCount, const errorLogSlots& slots, uint8_t version)
{
    return log_28_Bit(1, index, deviceErrorCount, slots, version);
}

Bytes comprehensive_Error_Log(size_t pages, uint8_t index, uint16_t deviceErrorCount, const errorLogSlots& slots,
                              uint8_t version)
{
    return log_28_Bit(pages, index, deviceErrorCount, slots, version);
}

// The same scheme as log_28_Bit with four entries a page from byte 4, a two-byte index at byte 2
// and the error count at 500 (4 + 4 * 124).
Bytes ext_Comprehensive_Error_Log(size_t pages, uint16_t index, uint16_t deviceErrorCount, const errorLogSlots& slots,
                                  uint8_t version)
{
    Bytes log(std::max<size_t>(pages, 1) * PAGE, 0);
    put_Le(log, 0, version, 1);
    put_Le(log, 2, index, 2);
    put_Le(log, 500, deviceErrorCount, 2);
    for (const auto& [slot, entry] : slots)
    {
        // Slot 6 lands at 512 + 4 + 124 = 640.
        const size_t offset = (slot - 1) / 4 * PAGE + 4 + (slot - 1) % 4 * 124;
        if (slot >= 1 && offset + 124 <= log.size())
        {
            put_48_Bit_Entry(std::span<uint8_t>(log).subspan(offset, 124), entry);
        }
    }
    seal(log);
    return log;
}

Bytes pending_Defects_Log(const std::vector<pendingDefectEntry>& entries)
{
    constexpr size_t ENTRY = 16;
    // Rounds the 16-byte header and the entries up to whole pages: 31 entries fill one page
    // exactly, 32 need two, and an empty list still gives one page with a count of 0. These pages
    // are not sealed with a checksum.
    Bytes log((ENTRY + entries.size() * ENTRY + PAGE - 1) / PAGE * PAGE, 0);
    put_Le(log, 0, entries.size(), 4);
    for (size_t index = 0; index < entries.size(); ++index)
    {
        put_Le(log, ENTRY + index * ENTRY, entries[index].powerOnHours, 4);
        put_Le(log, ENTRY + index * ENTRY + 8, entries[index].lba, 8);
    }
    return log;
}
} // namespace sim

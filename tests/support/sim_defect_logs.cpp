/*
 * Builds the byte images of ATA defect and self-test logs for simulated drives and turns a pending
 * list file back into LBAs. Each builder fills a zeroed 512-byte page, so unused entries read as
 * zero. The functions share no state and hand their results back by value.
 */
#include "sim_defect_logs.h"

#include "sim_bytes.h"
#include "sim_drive_info_fixtures.h"

#include <span>

namespace sim
{
namespace
{
constexpr size_t PAGE = 512;
constexpr size_t ENTRY = 16;
} // namespace

Bytes ata_Pending_Defects_Log(const std::vector<std::pair<uint32_t, uint64_t>>& entries)
{
    Bytes log(PAGE, 0);
    const std::span<uint8_t> bytes(log);
    put_Le(bytes, 0, entries.size(), 4);
    // The + 2 counts the 16 bytes before the first entry: index 30 ends at 16 * 32 = 512, so
    // entries past the 31st are dropped.
    for (size_t index = 0; index < entries.size() && ENTRY * (index + 2) <= PAGE; ++index)
    {
        put_Le(bytes, ENTRY * (index + 1), entries[index].first, 4);
        put_Le(bytes, ENTRY * (index + 1) + 8, entries[index].second, 8);
    }
    return log;
}

Bytes ata_Extended_Self_Test_Log(uint8_t status, uint64_t lba)
{
    Bytes log(PAGE, 0);
    log[0] = 1;      // version
    log[2] = 1;      // the newest descriptor: index 1
    log[4] = 0x01;   // short off-line test
    log[5] = status;
    log[6] = 0x10;   // power-on hours
    put_Le(std::span<uint8_t>(log), 4 + 5, lba, 6);
    seal_Page(log);
    return log;
}

Bytes maker_Defect_Log(const std::vector<std::pair<uint16_t, uint32_t>>& entries)
{
    Bytes log(PAGE, 0);
    const std::span<uint8_t> bytes(log);
    log[0] = 1;   // version 1
    for (size_t index = 0; index < entries.size() && ENTRY * (index + 2) <= PAGE; ++index)
    {
        put_Le(bytes, ENTRY * (index + 1) + 6, entries[index].second, 4);
        put_Le(bytes, ENTRY * (index + 1) + 10, entries[index].first, 2);
    }
    return log;
}
std::vector<uint64_t> pending_List_File_Lbas(const std::string& file)
{
    std::vector<uint64_t> lbas;
    // The inner cast to uint8_t keeps a char of 80h or above from being sign-extended over the
    // higher bytes.
    const auto le = [&file](size_t at, size_t width) {
        uint64_t value = 0;
        for (size_t byte = 0; byte < width; ++byte)
        {
            value |= static_cast<uint64_t>(static_cast<uint8_t>(file[at + byte])) << (8 * byte);
        }
        return value;
    };
    if (file.size() < 48)
    {
        return lbas;
    }
    const uint64_t entries = le(24, 4);
    // A count larger than the file can hold ends at the last whole entry: 70 bytes give two
    // entries (32 + 32 = 64), whatever the count says.
    for (uint64_t index = 0; index < entries && 32 + 16 * (index + 1) <= file.size(); ++index)
    {
        const size_t at = 32 + 16 * index;
        const uint64_t first = le(at, 4) | le(at + 4, 2) << 32;
        for (uint64_t run = 0; run < le(at + 8, 4); ++run)
        {
            lbas.push_back(first + run);
        }
    }
    return lbas;
}
} // namespace sim

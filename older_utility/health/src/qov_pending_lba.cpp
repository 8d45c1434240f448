// The pending-LBA list file "_lst.lba": runs of consecutive pending LBAs in
// 8-byte units after a header, ended by eight FFh bytes.
#include <cstdio>
#include <span>
#include <vector>

#include "korvane_logs_older.h"
#include "logs_operations.h"
#include "qov_health.h"
#include "qov_health_internal.h"

namespace
{
// A run takes two units (start, then length), so with header and terminator at most (65534 - 2) /
// 2 = 32766 runs fit.
constexpr size_t UNIT = 8;
// The units the file format's buffer holds, header and terminator included.
constexpr size_t MAX_UNITS = 65534;
constexpr uint32_t FEWEST_LISTED_ENTRIES = 1000;
constexpr uint8_t LIST_FORMAT = 0x02;

void put_Le(std::vector<uint8_t>& out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// An entry with a zero LBA or zero hours is skipped, so zero-filled slots of the array never reach
// the file.
bool counts(const pendingDefect& entry) { return entry.lba != 0 && entry.powerOnHours != 0; }

void say_Nothing_Written()
{
    if (is_Verbose())
    {
        std::printf(" -");
    }
}
} // namespace

std::vector<uint8_t> build_Pending_LBA_List(const pendingDefect* list, uint32_t count)
{
    std::vector<uint8_t> out{'d', 'L', 'B', 'A', LIST_FORMAT, 0x00};
    // The header holds the low 16 bits of the raw count, skipped entries included, so it can
    // exceed the sum of the run lengths.
    put_Le(out, count & 0xFFFFU, 2);
    bool open = false;
    uint32_t runLength = 0;
    for (uint32_t i = 0; list != nullptr && i < count; ++i)
    {
        if (!counts(list[i]))
        {
            continue;
        }
        if (!open)
        {
            // The start is a 48-bit LBA, low byte first, padded to the unit: 0x123456789A becomes
            // 9A 78 56 34 12 00 00 00.
            put_Le(out, list[i].lba & UINT32_MAX, 4);
            put_Le(out, (list[i].lba >> 32) & 0xFFFFU, 2);
            put_Le(out, 0, 2);
            open = true;
            runLength = 0;
        }
        ++runLength;
        // Only the next array element can extend a run, so a skipped entry or a step other than 1
        // closes it. LBAs 100, 101, 102, 200 give the runs (100, 3) and (200, 1).
        const bool goesOn = i + 1 < count && counts(list[i + 1]) && list[i + 1].lba == list[i].lba + 1;
        if (!goesOn)
        {
            put_Le(out, runLength, 4);
            put_Le(out, UINT32_MAX, 4);
            open = false;
        }
        // The extra unit keeps room for the terminator written after the loop.
        if (out.size() + UNIT > MAX_UNITS * UNIT)
        {
            return {}; // the runs do not fit the format's buffer
        }
    }
    put_Le(out, UINT64_MAX, 8);
    return out;
}

void print_Pending_LBA_Table(const pendingDefect* list, uint32_t count)
{
    std::printf("                            pending LBAs                            \n");
    std::printf("Defect Number          Defect LBA               \n");
    const auto rows = static_cast<uint16_t>(count);
    // The headings are already out by now, so a null list prints as an empty table.
    if (list == nullptr)
    {
        return;
    }
    for (const pendingDefect& entry : std::span<const pendingDefect>(list, rows))
    {
        // The number is the entry's 1-based place in the array. Unlike the file, the table also
        // shows entries with zero LBA or hours.
        const auto number = static_cast<unsigned long>(&entry - list + 1);
        std::printf("%5lu                  %-20lu\n", number, static_cast<unsigned long>(entry.lba));
    }
}

bool write_Pending_LBA_List_File(tDevice* device, const qovHealthOptions& options)
{
    std::vector<pendingDefect> list(MAX_PLIST_ENTRIES, pendingDefect{});
    uint32_t count = 0;
    if (get_LBAs_From_Pending_List(device, list.data(), &count) != STATUS_SUCCESS || count < FEWEST_LISTED_ENTRIES)
    {
        say_Nothing_Written();
        return false;
    }
    const std::vector<uint8_t> bytes = build_Pending_LBA_List(list.data(), count);
    const std::string path = join_Folder_And_Name(
        options.outputFolder, safe_File_Name_Part(get_Serial_For_Log_File_Name(device)) + "_lst.lba");
    // Empty bytes can only mean that the runs did not fit, since even a list without entries
    // yields header and terminator.
    if (bytes.empty() || replace_File_Whole(path, bytes) != STATUS_SUCCESS)
    {
        say_Nothing_Written();
        return false;
    }
    if (is_Verbose())
    {
        std::printf("Potential problem LBAs for Rebuild - output in file: %s ", path.c_str());
        std::printf("  . . .");
    }
    return true;
}

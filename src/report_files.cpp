// The pending-LBA list file and the Korvane Clean repair log.
#include "orvik_report_files.h"

#include "orvik_exit_codes.h"

#include "byte_order.h"
#include "logs_operations.h"
#include "secure_file.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace
{
constexpr char DEFECT_LIST_SIGNATURE[] = "QDM_DEFECT_LIST ";   // 16 bytes, no terminator in the file
// Keeps the 48 address bits an entry has room for; as an LBA it also marks the entry that only
// counts defects.
constexpr uint64_t LBA_48_BITS = UINT64_C(0x0000FFFFFFFFFFFF);

// Appends one 16-byte entry: the low 32 address bits at 0, bits 32 to 47 at 4, two zero bytes, the
// run length at 8 and four 0xFF bytes at 12. LBA 0x123456789A is stored as 0x3456789A and 0x12.
// Address bits above 47 are dropped.
void put_Entry(std::vector<uint8_t>& file, uint64_t lba, uint32_t runLength)
{
    const size_t at = file.size();
    file.resize(at + DEFECT_LIST_ENTRY_LENGTH, 0);
    // Made after the resize, which may move the vector's storage and would leave an earlier span
    // dangling.
    const std::span<uint8_t> bytes(file);
    put_Le(bytes, at, lba & 0xFFFFFFFF, 4);
    put_Le(bytes, at + 4, (lba & LBA_48_BITS) >> 32, 2);
    put_Le(bytes, at + 8, runLength, 4);
    put_Le(bytes, at + 12, 0xFFFFFFFF, 4);
}

const char* folder_Of(const std::optional<std::string>& outputPath)
{
    return outputPath.has_value() ? outputPath->c_str() : nullptr;
}

// A view without a copy: the text must live until the write is done.
std::span<const uint8_t> bytes_Of(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Closes a finished report file and gives its path; false, after "Error
// closing file!", when it could not be closed whole: the secure-file layer
// has then removed it, and nothing may claim it was written.
bool close_Report(tLogFileHandle& file, std::string& path)
{
    path = file.path();
    if (file.close())
    {
        return true;
    }
    // Printed at any verbosity, unlike the callers' messages about opening and writing.
    printf("Error closing file!\n");
    path.clear();
    return false;
}
} // namespace

// The file is 32 header bytes, 16 per entry and a 16-byte end record. LBAs 100, 101, 102 and 200,
// all with hours, give the entries (100, 3) and (200, 1) and 80 bytes in total. A null or empty
// list gives 48 bytes with an entry count of 0.
std::vector<uint8_t> build_Pending_LBA_List_File(const pendingDefect* list, uint32_t count)
{
    std::vector<uint8_t> file(DEFECT_LIST_HEADER_LENGTH, 0);
    memcpy(file.data(), DEFECT_LIST_SIGNATURE, 16);
    const std::span<uint8_t> header(file);
    put_Le(header, 18, 1, 2);
    put_Le(header, 22, 3, 2);
    uint32_t entries = 0;
    if (list != nullptr && count > 0)
    {
        // The first element decides for the whole list: with no hours there, the addresses are not
        // written, just their number as the run length.
        if (list[0].powerOnHours == 0)
        {
            // A list without time stamps: one entry that only counts them.
            put_Entry(file, LBA_48_BITS, count);
            entries = 1;
        }
        else
        {
            // Runs of ascending neighbours; LBA 0 is an LBA like any other.
            uint32_t index = 0;
            // An element without hours ends a list that began with them; what follows it is left
            // out.
            while (index < count && list[index].powerOnHours != 0)
            {
                const uint64_t first = list[index].lba;
                uint32_t run = 1;
                // The bounds test comes first, so nothing past count is read. The UINT64_MAX test
                // stops the + 1 from wrapping to 0, which would join LBA 0 to the highest address.
                // A repeated LBA is not a neighbour and starts a new run.
                while (index + run < count && list[index + run].powerOnHours != 0 &&
                       list[index + run - 1].lba != UINT64_MAX && list[index + run].lba == list[index + run - 1].lba + 1)
                {
                    ++run;
                }
                put_Entry(file, first, run);
                ++entries;
                // A run is at least 1, so the loop moves on each time.
                index += run;
            }
        }
    }
    // The count is known only now, and a new span is needed because put_Entry may have moved the
    // storage that header points to.
    put_Le(std::span<uint8_t>(file), 24, entries, 4);
    // The end record is all 0xFF and is not part of the count at offset 24.
    file.resize(file.size() + DEFECT_LIST_ENTRY_LENGTH, 0xFF);
    return file;
}

opStatus create_Pending_LBA_List_Output_file(tDevice* device, const pendingDefect* list, uint32_t count,
                                             const std::optional<std::string>& outputPath)
{
    const bool verbose = device->verbosityLevel > 0;
    // Built in memory before the file is opened, so that one write stores it all.
    const std::vector<uint8_t> bytes = build_Pending_LBA_List_File(list, count);
    tLogFileHandle file;
    const opStatus opened = file.open_Numbered(device, folder_Of(outputPath), "DEFECT_LIST", "bin");
    if (opened != STATUS_SUCCESS)
    {
        if (verbose)
        {
            printf("Error in opening the file!\n");
        }
        return opened == STATUS_INSECURE_PATH ? STATUS_INSECURE_PATH : STATUS_FILE_OPEN_ERROR;
    }
    if (!file.write(bytes))
    {
        if (verbose)
        {
            printf("Error in writing header data to a file!\n");
        }
        // Removes the partial file; a reader would otherwise find a list without its end record.
        file.discard();
        return STATUS_ERROR_WRITING_FILE;
    }
    std::string path;
    if (!close_Report(file, path))
    {
        return STATUS_ERROR_WRITING_FILE;
    }
    printf("Output : %s\n", path.c_str());
    return STATUS_SUCCESS;
}

// Writes the heading and the rows, then flushes and closes; a failure on the way removes the file.
// The result speaks of the log alone: after a clean that failed, a log saved whole still answers
// UTIL_EXIT_NO_ERROR.
eUtilityExitCode write_Korvane_Repair_Log(tDevice* device, const errorLBA* list, uint64_t room,
                                          const std::optional<std::string>& outputPath, bool verbose,
                                          bool cleanCompleted)
{
    const auto say = [verbose](const char* text) {
        if (verbose)
        {
            printf("%s\n", text);
        }
    };
    tLogFileHandle file;
    const opStatus opened = file.open_Numbered(device, folder_Of(outputPath), "KORVANE_REPAIR_LOG", "csv");
    if (opened != STATUS_SUCCESS)
    {
        say(opened == STATUS_INSECURE_PATH ? "The path for output file is not secure." : "Error in opening the file");
        return opened == STATUS_INSECURE_PATH ? UTIL_EXIT_INSECURE_PATH : UTIL_EXIT_CANNOT_OPEN_FILE;
    }
    // From here on this flag carries the outcome: once false, it stops the loop, skips the flush
    // and leads to the single discard below, so one message is printed for each failure.
    bool written = file.write(bytes_Of("Error Address,Repair Status\n"));
    if (!written)
    {
        say("Error writing data!");
    }
    // The index is checked against room before the element is read, because a completely used list
    // has no UINT64_MAX entry to stop at.
    for (uint64_t index = 0; written && index < room && list[index].errorAddress != UINT64_MAX; ++index)
    {
        char line[64] = {};
        const int length = snprintf(line, sizeof(line), "%lu,%s\n", static_cast<unsigned long>(list[index].errorAddress),
                                    repair_Status_Text(list[index].repairStatus));
        written = length > 0 && file.write(bytes_Of(std::string_view(line, static_cast<size_t>(length))));
        if (!written)
        {
            say("Error in writing data to a file!");
        }
    }
    if (written && !file.flush())
    {
        say("Error flushing data!");
        written = false;
    }
    if (!written)
    {
        file.discard();
        return UTIL_EXIT_ERROR_WRITING_FILE;
    }
    std::string path;
    if (!close_Report(file, path))
    {
        return UTIL_EXIT_ERROR_WRITING_FILE;
    }
    // Said only after the log is closed whole, so a clean that succeeded but whose log was lost
    // does not print it.
    if (cleanCompleted)
    {
        say("Korvane Clean completed successfully.");
    }
    if (verbose)
    {
        printf("Output - %s.\n", path.c_str());
    }
    return UTIL_EXIT_NO_ERROR;
}

// The self-test log and progress printed for people, and the ATA off-line
// data collection that shares the SMART data sector with the self-tests.
#include "dst_reports.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "host_seams.h"
#include "smart_attributes.h"
#include "smart_capability.h"
#include "time_utils.h"

#include <cstdio>

namespace
{
// Byte offsets into the SMART data sector that read_SMART_Data fills. The seconds field takes two
// bytes, 364 and 365, low byte first.
constexpr size_t OFFLINE_STATUS_BYTE = 362;
constexpr size_t OFFLINE_SECONDS_BYTE = 364;
constexpr size_t OFFLINE_CAPABILITY_BYTE = 367;
constexpr uint8_t OFFLINE_IMMEDIATE_SUPPORTED = 0x01;
constexpr uint8_t OFFLINE_ABORTS_ON_COMMAND = 0x04;
constexpr uint8_t OFFLINE_COLLECTION_NOW = 0x00;
constexpr uint32_t OFFLINE_COMMAND_TIMEOUT = 15;
// Room for the longest suffix execution_Status can build: a low nibble of 15 gives " (150%)",
// seven characters and the terminator.
constexpr size_t PERCENT_SUFFIX_LENGTH = 8;

// Turns an ATA self-test code into a name. Codes 0 to 4 index the first table directly. The
// captive forms carry the same code with bit 7 set, so 81h to 84h index the second table after
// subtracting 81h: 82h becomes entry 1, "Extended (captive)". Codes between the ranges, such as
// 7Fh or 85h, print as unknown.
void ata_Test_Name(uint8_t code, char* text, size_t size)
{
    static constexpr const char* NAMES[] = {"Offline Data Collect", "Short (offline)", "Extended (offline)",
                                            "Conveyance (offline)", "Selective (offline)"};
    static constexpr const char* CAPTIVE[] = {"Short (captive)", "Extended (captive)", "Conveyance (captive)",
                                              "Selective (captive)"};
    if (code < std::size(NAMES))
    {
        snprintf(text, size, "%s", NAMES[code]);
    }
    else if (code >= 0x81 && code <= 0x84)
    {
        snprintf(text, size, "%s", CAPTIVE[code - 0x81]);
    }
    else if ((code >= 0x40 && code <= 0x7E) || code >= 0x90)
    {
        snprintf(text, size, "Vendor Specific - %Xh", code);
    }
    else
    {
        snprintf(text, size, "Unknown - %Xh", code);
    }
}

void test_Name(int32_t logType, uint8_t code, char* text, size_t size)
{
    // Indexed by the code itself, so the null entries must stay: they keep 5 and 6 in place for
    // the foreground tests and make codes 3 and 4 print as unknown.
    static constexpr const char* SCSI_NAMES[] = {"Unknown (Not in spec)", "Short (background)",
                                                 "Extended (background)", nullptr, nullptr, "Short (foreground)",
                                                 "Extended (foreground)"};
    static constexpr const char* NVME_NAMES[] = {"Reserved", "Short", "Extended"};
    const char* name = nullptr;
    switch (logType)
    {
    case DST_LOG_TYPE_ATA:
        ata_Test_Name(code, text, size);
        return;
    case DST_LOG_TYPE_SCSI:
        name = code < std::size(SCSI_NAMES) ? SCSI_NAMES[code] : nullptr;
        break;
    case DST_LOG_TYPE_NVME:
        // Code 0Eh lies far beyond the table, so it is tested on its own. Anything else out of
        // range leaves the name null and falls to the "Unknown" text.
        name = code < std::size(NVME_NAMES) ? NVME_NAMES[code] : (code == 0x0E ? "Vendor Specific" : nullptr);
        break;
    default:
        break;
    }
    if (name != nullptr)
    {
        snprintf(text, size, "%s", name);
    }
    else
    {
        snprintf(text, size, "Unknown - %Xh", code);
    }
}

// Splits the status byte: the high nibble is the result, the low nibble the part of the test left,
// in tens of percent. For an ATA entry, 73h gives result 7 and 3 * 10, printed as "Read Failure
// (30%)". SCSI entries share the result names but never show a percentage.
void execution_Status(const dstLogEntry& entry, int32_t logType, char* text, size_t size)
{
    const uint8_t result = entry.selfTestExecutionStatus >> 4;
    if (logType == DST_LOG_TYPE_NVME)
    {
        static constexpr const char* NVME_RESULTS[] = {"No Error",
                                                       "Aborted by command",
                                                       "Aborted by controller reset",
                                                       "Aborted by namespace removal",
                                                       "Aborted by NVM format",
                                                       "Unknown/Fatal Error",
                                                       "Unknown Segment Failure",
                                                       nullptr,
                                                       "Aborted for Unknown Reason"};
        // Result 7 is the one NVMe result that names a segment, taken from the checkpoint byte. It
        // is handled before the table lookup because its table entry is null and must not reach
        // the %s.
        if (result == 7)
        {
            snprintf(text, size, "Failed on segment %u", entry.checkPointByte);
        }
        else
        {
            snprintf(text, size, "%s", result < std::size(NVME_RESULTS) ? NVME_RESULTS[result] : "Reserved");
        }
        return;
    }
    static constexpr const char* RESULTS[] = {"Success",
                                              "Aborted by host",
                                              "Interrupted by reset",
                                              "Fatal Error - Unknown",
                                              "Unknown Failure Type",
                                              "Electrical Failure",
                                              "Servo/Seek Failure",
                                              "Read Failure",
                                              "Handling Damage"};
    // Results 9 to 14 print as reserved. Only 15, a test still running, has a meaning beyond the
    // table.
    const char* name = result < std::size(RESULTS) ? RESULTS[result] : (result == 15 ? "In progress" : "Reserved");
    const unsigned remaining = (entry.selfTestExecutionStatus & 0x0F) * 10u;
    if (logType == DST_LOG_TYPE_ATA && remaining != 0)
    {
        char percent[PERCENT_SUFFIX_LENGTH] = {};
        snprintf(percent, sizeof(percent), " (%u%%)", remaining);
        snprintf(text, size, "%s%s", name, percent);
    }
    else
    {
        snprintf(text, size, "%s", name);
    }
}

// A byte of the sense or status column: two hex digits, or NA where the
// entry does not report it.
constexpr size_t COLUMN_PART_LENGTH = 10;
void column_Part(uint8_t value, bool reported, char (&part)[COLUMN_PART_LENGTH])
{
    if (reported)
    {
        snprintf(part, sizeof(part), "%02X", value);
    }
    else
    {
        snprintf(part, sizeof(part), "NA");
    }
}

// NVMe entries give two parts, status code type and status code; the others give three, sense key,
// ASC and ASCQ. The flags run in opposite senses: NVMe marks a value as valid, while the sense
// fields mark it as not reported, hence the negations below.
void sense_Column(const dstLogEntry& entry, int32_t logType, char* text, size_t size)
{
    char first[COLUMN_PART_LENGTH] = {};
    char second[COLUMN_PART_LENGTH] = {};
    if (logType == DST_LOG_TYPE_NVME)
    {
        column_Part(entry.statusCodeType, entry.statusCodeTypeValid, first);
        column_Part(entry.statusCode, entry.statusCodeValid, second);
        snprintf(text, size, "%s/%s", first, second);
        return;
    }
    char third[COLUMN_PART_LENGTH] = {};
    column_Part(entry.senseKey, !entry.senseKeyNotReported, first);
    column_Part(entry.asc, !entry.ascNotReported, second);
    column_Part(entry.ascq, !entry.ascqNotReported, third);
    snprintf(text, size, "%s/%s/%s", first, second, third);
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

bool smart_Feature_Set_Listed(const tDevice* device)
{
    return identify_View(device).feature_Word_84_Or_87_Bit(1);
}

// SMART READ DATA into a fresh sector: 0, 7, or the read's failure.
opStatus read_SMART_Data(tDevice* device, tAlignedBuffer& sector)
{
    // The buffer follows the device's minimum alignment, and whatever the caller's buffer held
    // before is replaced. Its bytes mean something only when this function returns success.
    sector = make_Zeroed_Aligned_Buffer(ATA_SMART_SECTOR_LENGTH, device->os_info.minimumAlignment);
    if (!sector)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return ata_SMART_Read_Data(device, sector.get(), ATA_SMART_SECTOR_LENGTH);
}

// Each text completes the sentence "SMART Off-line data collection ..." printed by
// run_SMART_Offline_Data_Collection. Most states come in two codes that differ only in bit 7, such
// as 02h and 82h. State 03h has no such twin here, so 83h ends up as reserved.
const char* offline_Status_Text(uint8_t status)
{
    switch (status)
    {
    case 0x00:
    case 0x80:
        return "never started";
    case 0x02:
    case 0x82:
        return "completed without error";
    case 0x03:
        return "is progress";
    case 0x04:
    case 0x84:
        return "was suspended by an interrupting command from the host";
    case 0x05:
    case 0x85:
        return "was aborted by an interrupting command from the host";
    case 0x06:
    case 0x86:
        return "was aborted by the device with a fatal error";
    default:
        break;
    }
    // Reached only by codes the switch did not name. For example, 45h and C1h are vendor specific,
    // while 07h and 90h are reserved.
    if ((status >= 0x40 && status <= 0x7F) || status >= 0xC0)
    {
        return "status is vendor specific";
    }
    return "status is reserved";
}

// Rewrites one console line in place. Days are folded into the hours, so 90000 seconds prints as
// 25 hours, not 1.
void print_Remaining(uint64_t seconds)
{
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t secs = 0;
    uint16_t days = 0;
    split_Seconds_Into_Time_Parts(seconds, nullptr, &days, &hours, &minutes, &secs);
    printf("\r%2u hours, %2u minutes, %2u seconds remaining", hours + days * 24u, minutes, secs);
    // The line has no newline, so without the flush a buffered console might not show the
    // countdown as it moves.
    fflush(stdout);
}
} // namespace

// Prints one row per valid entry, in the order the entries are stored. An empty log is still a
// success.
opStatus print_DST_Log_Entries(const dstLogEntries* entries)
{
    if (entries == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    printf("\n===DST Log===\n");
    if (entries->numberOfEntries == 0)
    {
        printf("DST Has never been run/no DST entries found.\n");
        return STATUS_SUCCESS;
    }
    const bool nvme = entries->logType == DST_LOG_TYPE_NVME;
    printf(" # %-21s  %-9s  %-26s  %-14s  %-10s  %-9s\n", "Test", "Timestamp", "Execution Status", "Error LBA",
           nvme ? "Segment#" : "Checkpoint", nvme ? "Status Info" : "Sense Info");
    // Bounded by the array as well as by the count, so a count above MAX_DST_ENTRIES cannot read
    // past dstEntry.
    for (uint8_t index = 0; index < entries->numberOfEntries && index < MAX_DST_ENTRIES; ++index)
    {
        const dstLogEntry& entry = entries->dstEntry[index];
        // A skipped entry still uses up its number, because rows are numbered from the index: with
        // entry 1 invalid, the rows read 1, 3, 4.
        if (!entry.descriptorValid)
        {
            continue;
        }
        char name[SELF_TEST_RUN_STRING_MAX_LENGTH] = {};
        // Larger than the plain status length, so that the ATA percentage fits behind the name.
        char status[SELF_TEST_EXECUTION_STATUS_MAX_LENGTH + PERCENT_SUFFIX_LENGTH] = {};
        char lba[SELF_TEST_ERROR_LBA_STRING_MAX_LENGTH] = "None";
        char sense[SELF_TEST_SENSE_INFO_STRING_MAX_LENGTH] = {};
        test_Name(entries->logType, entry.selfTestRun, name, sizeof(name));
        execution_Status(entry, entries->logType, status, sizeof(status));
        // All ones marks an entry without a failing address, and the column then keeps "None".
        if (entry.lba != UINT64_MAX)
        {
            snprintf(lba, sizeof(lba), "%lu", static_cast<unsigned long>(entry.lba));
        }
        sense_Column(entry, entries->logType, sense, sizeof(sense));
        printf("%2u ", index + 1u);
        printf("%-21s  ", name);
        printf("%-9lu  ", static_cast<unsigned long>(entry.powerOnHours));
        printf("%-26s  ", status);
        printf("%-14s  ", lba);
        // The same byte serves as the checkpoint or, for NVMe, as the segment number; only the
        // heading differs.
        printf("%-10X  ", entry.checkPointByte);
        printf("%-9s\n", sense);
    }
    printf("NOTE: DST Log entries are printed out in order from newest to oldest based ATA/SCSI/NVMe\n");
    printf("      specifications on where to find the latest entry.\n\n");
    return STATUS_SUCCESS;
}

// Reads the progress once, prints it and turns the result nibble into a return value, so a caller
// can tell a running, aborted or failed test apart without parsing the text. It never waits for
// the test.
opStatus print_DST_Progress(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const eDriveType type = device->drive_info.driveType;
    if (type != ATA_DRIVE && type != SCSI_DRIVE && type != NVME_DRIVE)
    {
        if (verbose(device))
        {
            printf("Not supported on this device type at this time\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t percent = 0;
    uint8_t status = 0xFF;
    const opStatus read = get_DST_Progress(device, &percent, &status);
    if (read == STATUS_NOT_SUPPORTED)
    {
        return read;
    }
    if (read != STATUS_SUCCESS)
    {
        if (verbose(device))
        {
            printf("An error occured while trying to retrieve DST Progress\n");
        }
        return read;
    }
    char text[MAX_DST_STATUS_STRING_LENGTH] = {};
    // The false argument picks the "previous self-test" wording, since this function did not start
    // the test it reports on.
    translate_DST_Status_To_String(status, text, false, type == NVME_DRIVE);
    printf("\tTest Progress = %u%%\n", percent);
    printf("%s\n", text);
    if (status == 1 || status == 2)
    {
        return STATUS_ABORTED;
    }
    if (status == 0x0F)
    {
        return STATUS_IN_PROGRESS;
    }
    if (status >= 3 && status <= 8)
    {
        return STATUS_FAILURE;
    }
    // Result 0 arrives here, and the read's own success is returned.
    return read;
}

// Tells whether off-line collection can be started and, through the optional pointers, how it
// behaves and how long it takes. Both outputs stay untouched when the sector cannot be read,
// although the answer is then true, so callers must set them beforehand.
bool get_SMART_Offline_Data_Collection_Info(tDevice* device, bool* abortsOnCommand, uint16_t* seconds)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE || !is_SMART_Enabled(device) ||
        !smart_Feature_Set_Listed(device))
    {
        return false;
    }
    tAlignedBuffer sector;
    if (read_SMART_Data(device, sector) != STATUS_SUCCESS)
    {
        return true;   // the capability byte cannot refute the feature set
    }
    const uint8_t capability = sector[OFFLINE_CAPABILITY_BYTE];
    if ((capability & OFFLINE_IMMEDIATE_SUPPORTED) == 0)
    {
        return false;
    }
    if (abortsOnCommand != nullptr)
    {
        *abortsOnCommand = (capability & OFFLINE_ABORTS_ON_COMMAND) != 0;
    }
    // Little endian: bytes 58h and 02h give 0258h, which is 600 seconds.
    if (seconds != nullptr)
    {
        *seconds = static_cast<uint16_t>(sector[OFFLINE_SECONDS_BYTE] | sector[OFFLINE_SECONDS_BYTE + 1] << 8);
    }
    return true;
}

// Leaves the status untouched unless the read succeeds, so the return value has to be checked
// first.
opStatus get_SMART_Offline_Data_Collection_Status(tDevice* device, uint8_t* status)
{
    if (device == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer sector;
    const opStatus read = read_SMART_Data(device, sector);
    if (read == STATUS_SUCCESS)
    {
        *status = sector[OFFLINE_STATUS_BYTE];
    }
    return read;
}

// Starts the collection, counts down the time the drive announced, then reads the outcome once.
// Blocks the caller for that whole time, which the 16-bit field limits to 65535 seconds, a little
// over 18 hours.
opStatus run_SMART_Offline_Data_Collection(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // These starting values matter: if the SMART data could not be read, they stay as they are,
    // the suspend text is printed and the countdown is skipped.
    bool aborts = false;
    uint16_t seconds = 0;
    if (!get_SMART_Offline_Data_Collection_Info(device, &aborts, &seconds))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t secs = 0;
    split_Seconds_Into_Time_Parts(seconds, nullptr, nullptr, &hours, &minutes, &secs);
    printf("Data Collection time: %2u hours, %2u minutes, %2u seconds\n", hours, minutes, secs);
    if (aborts)
    {
        printf("\tInterrupting commands will cause data collection to abort and will require manually restarting.\n");
    }
    else
    {
        printf("\tInterrupting commands will cause data collection to suspend and will restart after a vendor "
               "specific event.\n");
    }
    const time_t finish = get_Future_Date_And_Time(host_Services().wallClock(), seconds);
    char when[CURRENT_TIME_STRING_LENGTH] = {};
    // The time is only informative, so a failed conversion prints an empty string and the
    // collection still starts.
    if (get_Current_Time_String(&finish, when, sizeof(when)) == nullptr)
    {
        when[0] = '\0';
    }
    printf("\tEstimated completion Time : sometime after %s\n", when);
    const opStatus start = ata_SMART_Offline(device, OFFLINE_COLLECTION_NOW, OFFLINE_COMMAND_TIMEOUT);
    if (start != STATUS_SUCCESS)
    {
        return start;
    }
    // Counts on the announced time alone. No command goes to the drive in this loop, as one could
    // suspend or abort the collection.
    for (uint32_t remaining = seconds; remaining > 0; --remaining)
    {
        print_Remaining(remaining);
        sleep_Seconds(1);
    }
    printf("\r 0 hours,  0 minutes,  0 seconds remaining\n");
    uint8_t status = 0;
    // The collection was accepted, so a failed status read is no error here. An aborted or fatal
    // outcome shows in the printed text only, not in the return value.
    if (get_SMART_Offline_Data_Collection_Status(device, &status) != STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    printf("\nSMART Off-line data collection %s", offline_Status_Text(status));
    printf("\n");
    return STATUS_SUCCESS;
}

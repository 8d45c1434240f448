// The maker's erase-history statistics, SAS firmware numbers and PCIe error
// counter clearing.
#include "korvane_device_statistics.h"

#include "ata_cmds.h"
#include "checked_allocation.h"
#include "depopulate.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "logs_operations.h"
#include "nvme_cmds.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "byte_order.h"
#include "smart_capability.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
// The first entry starts at byte 16 and each entry takes eight bytes, so entry 21, the last one
// ERASE_KINDS names, sits at 16 + 8 * 21 = 184.
constexpr size_t ATA_STATISTICS_OFFSET = 16;
// Allocation length of the inquiry. The last field of the table in
// get_Korvane_SCSI_Firmware_Numbers starts at byte 56, so it can take four bytes at most.
constexpr uint32_t FIRMWARE_NUMBERS_LENGTH = 60;

// The order is that of the entries in the log, with a count at each even index and its timestamp
// at the odd one after it. Printing tells the two apart by parity, so a name may only be added
// together with its partner.
const char* const ATA_NAMES[KORVANE_ATA_STATISTICS] = {
    "Sanitize Crypto Erase Count",
    "Sanitize Crypto Erase Timestamp",
    "Sanitize Overwrite Count",
    "Sanitize Overwrite Timestamp",
    "Sanitize Block Erase Count",
    "Sanitize Block Erase Timestamp",
    "ATA Security Erase Unit Count",
    "ATA Security Erase Unit Timestamp",
    "Erase Security File Failure Count",
    "Erase Security File Failure Timestamp",
    "ATA Security Erase Unit Enhanced Count",
    "ATA Security Erase Unit Enhanced Timestamp",
    "Sanitize Crypto Erase Failure Count",
    "Sanitize Crypto Erase Failure Timestamp",
    "Sanitize Overwrite Failure Count",
    "Sanitize Overwrite Failure Timestamp",
    "Sanitize Block Erase Failure Count",
    "Sanitize Block Erase Failure Timestamp",
    "ATA Security Erase Unit Failure Count",
    "ATA Security Erase Unit Failure Timestamp",
    "ATA Security Erase Unit Enhanced Failure Count",
    "ATA Security Erase Unit Enhanced Failure Timestamp",
};

// Paired like ATA_NAMES: the names at 2 i and 2 i + 1 belong to the parameter code at index i of
// SCSI_PARAMETERS, so the two tables must change together.
const char* const SCSI_NAMES[KORVANE_SCSI_STATISTICS] = {
    "Sanitize Crypo Erase Count",         "Sanitize Crypo Erase Requested Time",
    "Sanitize Overwrite Erase Count",     "Sanitize Overwrite Erase Requested Time",
    "Sanitize Block Erase Count",         "Sanitize Block Erase Requested Time",
    "Erase Security File Failures Count", "Erase Security File Failures Requested Time",
};

// One erase kind of the ATA report: the entries of its count, time, failure
// count and failure time, and the words of its verdict lines.
struct eraseKind
{
    // These are indexes into the decoded statistic array, not byte offsets in the log.
    uint8_t count, time, failureCount, failureTime;
    const char* name;
};
// Entries 8 and 9, the erase security file failures, appear in no row because they have no
// matching success count to weigh against. The failure entries start at 12, past the eight that a
// version 1 log holds.
constexpr eraseKind ERASE_KINDS[] = {
    {0, 1, 12, 13, "Sanitize Crypto Erase"},
    {2, 3, 14, 15, "Sanitize Overwrite Erase"},
    {4, 5, 16, 17, "Sanitize Block Erase"},
    {6, 7, 18, 19, "ATA Security Erase Unit"},
    {10, 11, 20, 21, "ATA Security Erase Unit Enhanced"},
};

// SCSI parameter codes in entry order (count at 2 i, time at 2 i + 1).
constexpr uint16_t SCSI_PARAMETERS[] = {0x0040, 0x0041, 0x0042, 0x0050};

// Unpacks one log entry: flags in the top three bits, a flag byte in bits 40 to 47, the unit in
// bit 39 and the number in the low 32 bits. For example C000008000000078h is supported, valid, in
// minutes, with the value 120.
korvaneStatistic decode_Qword(uint64_t qword)
{
    korvaneStatistic statistic {};
    statistic.supported = (qword >> 63) & 1;
    statistic.valid = (qword >> 62) & 1;
    statistic.normalized = (qword >> 61) & 1;
    // The cast keeps bits 40 to 47 and drops the three state flags above them.
    statistic.statisticFlags = static_cast<uint8_t>(qword >> 40);
    statistic.valueInMinutes = (qword >> 39) & 1;
    statistic.value = static_cast<uint32_t>(qword);
    return statistic;
}

// One row: counts as numbers, timestamps (odd entries) in minutes.
void print_Row(const char* name, const korvaneStatistic& statistic, bool timestamp)
{
    printf("%-60s", name);
    if (!statistic.valid)
    {
        // An entry that was not reported must not look like a count of zero, so the valid flag is
        // tested before the value is used.
        printf("Not Available");
    }
    else if (timestamp)
    {
        // With the minutes flag clear the value is taken as hours, so 2 prints as 120 minutes. The
        // 64-bit factor matters: 100,000,000 hours make 6,000,000,000 minutes, which would wrap in
        // 32 bits.
        const uint64_t minutes = statistic.valueInMinutes ? statistic.value : UINT64_C(60) * statistic.value;
        printf("%" PRIu64 " minutes", minutes);
    }
    else
    {
        printf("%" PRIu32, statistic.value);
    }
    printf("\n");
}
} // namespace

// A true answer says only that the log or page exists with a size above zero. Whether its version
// is known, or the erase parameters are in it, shows only when the getters below read it.
bool is_Korvane_Device_Statistics_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    uint32_t size = 0;
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return get_ATA_Log_Size(device, KORVANE_ATA_LOG_DEVICE_STATISTICS, &size, true, false) == STATUS_SUCCESS && size > 0;
    case SCSI_DRIVE:
        return get_SCSI_Log_Size(device, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, 0, &size) == STATUS_SUCCESS && size > 0;
    default:
        return false;
    }
}

// Reads the whole log in one go, takes the layout version from its first eight bytes and decodes
// as many entries as that version defines. The caller's object is written only once the version is
// accepted, so the error returns leave it as it was.
opStatus get_Korvane_ATA_DeviceStatistics(tDevice* device, korvaneAtaDeviceStatistics* statistics)
{
    if (device == nullptr || statistics == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t size = 0;
    // A size of zero counts as a missing log, which also keeps an empty buffer from being
    // allocated and read.
    if (get_ATA_Log_Size(device, KORVANE_ATA_LOG_DEVICE_STATISTICS, &size, true, false) != STATUS_SUCCESS || size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (get_ATA_Log(device, KORVANE_ATA_LOG_DEVICE_STATISTICS, nullptr, nullptr, true, false, true, log.get(), size, nullptr, 0,
                    0) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> data(log.get(), size);
    const uint64_t version = get_Le(data, 0, 8);
    uint8_t count = 0;
    if (version == 1)
    {
        // Version 1 ends with entry 7, the ATA Security Erase Unit timestamp.
        count = 8;
    }
    else if (version == 2)
    {
        count = KORVANE_ATA_STATISTICS;
    }
    else
    {
        // The number of entries follows from the version, so an unknown one is refused instead of
        // being decoded by a guessed layout.
        return STATUS_NOT_SUPPORTED;
    }
    *statistics = korvaneAtaDeviceStatistics {};
    // The count is what the version defines, not what the log had room for. Entries cut off by a
    // short log stay cleared and print as "Not Available".
    statistics->count = count;
    for (uint8_t index = 0; index < count; ++index)
    {
        const size_t at = ATA_STATISTICS_OFFSET + 8 * index;
        // The log's size comes from the drive and may be too small for its version. A log of 100
        // bytes holds entries 0 to 9, since entry 10 would need bytes 96 to 103.
        if (!field_Fits(data.size(), at, 8))
        {
            break;
        }
        statistics->statistic[index] = decode_Qword(get_Le(data, at, 8));
    }
    return STATUS_SUCCESS;
}

// Walks the parameters of the informational exceptions page and picks out the four erase codes by
// number, so their order on the page does not matter. The caller's object is cleared only after
// the page has been accepted.
opStatus get_Korvane_SCSI_DeviceStatistics(tDevice* device, korvaneScsiDeviceStatistics* statistics)
{
    if (device == nullptr || statistics == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t size = 0;
    if (get_SCSI_Log_Size(device, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, 0, &size) != STATUS_SUCCESS || size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // A page the size read found but that did not come back whole is a
    // failed read, not a missing page.
    if (const opStatus read =
            get_SCSI_Log(device, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, 0, nullptr, nullptr, true, page.get(), size, nullptr);
        read != STATUS_SUCCESS)
    {
        // Only STATUS_FAILURE is passed on; the other errors are reported as not supported.
        return read == STATUS_FAILURE ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
    }
    // The page asked for, read only as far as it came back: a value the
    // drive did not send, or one past its own parameter, stays "Not
    // Available".
    scsiPageView view{};
    if (scsi_Log_Page_View(scsi_Returned_Data(device, page.get(), size), SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS, 0,
                           &view) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    *statistics = korvaneScsiDeviceStatistics {};
    // Each statistic from the parameter of its code, each value where that
    // parameter's own length holds it.
    size_t offset = 4;
    // The walk begins at byte 4, past the page header. The offset is handed over by address on
    // each call to carry the position, and the loop ends when no further parameter is found.
    scsiLogParameter parameter{};
    while (scsi_Next_Log_Parameter(view, &offset, &parameter))
    {
        // Sets the value and its valid flag together or leaves both alone, so a parameter too
        // short for the field does not produce a false zero.
        const auto value_At = [&parameter](size_t at, korvaneStatistic& entry) {
            if (const std::optional<uint64_t> value = scsi_Parameter_Value(parameter, at, 4))
            {
                entry.value = static_cast<uint32_t>(*value);
                entry.valid = true;
            }
        };
        // A parameter whose code is not in the table matches no index and is passed over. Code
        // 0042h is found at index 2 and fills entries 4 and 5, the block erase count and time.
        for (size_t index = 0; index < std::size(SCSI_PARAMETERS); ++index)
        {
            if (parameter.code != SCSI_PARAMETERS[index])
            {
                continue;
            }
            korvaneStatistic& count = statistics->statistic[2 * index];
            value_At(4, count);
            // A time means something only if the erase has happened. With a count of 0, or none at
            // all, the time entry stays invalid and prints as "Not Available" instead of as minute
            // 0.
            if (count.valid && count.value != 0)
            {
                korvaneStatistic& time = statistics->statistic[2 * index + 1];
                value_At(8, time);
                // The SCSI time is already in minutes. Without this flag print_Row would take it
                // for hours and multiply it by 60.
                time.valueInMinutes = time.valid;
            }
        }
    }
    return STATUS_SUCCESS;
}

// Clears the result first, so after a failed read the caller holds no values of an earlier call.
// On ATA drives isATA is set before the read and therefore stands even when the read fails.
opStatus get_Korvane_Device_Statistics(tDevice* device, korvaneDeviceStatistics* statistics)
{
    if (device == nullptr || statistics == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *statistics = korvaneDeviceStatistics {};
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        statistics->isATA = true;
        return get_Korvane_ATA_DeviceStatistics(device, &statistics->ata);
    case SCSI_DRIVE:
        return get_Korvane_SCSI_DeviceStatistics(device, &statistics->scsi);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Chooses the table by the type of the device, not by isATA, so the statistics must have been read
// from this same device. Drives that are neither ATA nor SCSI print nothing.
void print_Korvane_Device_Statistics(tDevice* device, const korvaneDeviceStatistics* statistics)
{
    if (device == nullptr || statistics == nullptr)
    {
        return;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        const korvaneAtaDeviceStatistics& ata = statistics->ata;
        printf("===Korvane Device Statistics===\n");
        printf(" %-60s %-16s\n", "Statistic Name:", "Value:");
        // The second bound protects the name and statistic arrays from a count larger than they
        // are, as the structure comes from the caller.
        for (uint8_t index = 0; index < ata.count && index < KORVANE_ATA_STATISTICS; ++index)
        {
            print_Row(ATA_NAMES[index], ata.statistic[index], index % 2 == 1);
        }
        printf("\n\n");
        // The verdicts look at entries beyond ata.count as well. This relies on the getter having
        // cleared the whole structure, which leaves those entries invalid.
        for (const eraseKind& kind : ERASE_KINDS)
        {
            const korvaneStatistic* s = ata.statistic;
            // A verdict needs exactly one side to be valid, along with its time. Entries 2 and 3
            // valid with 14 invalid give "Last Sanitize Overwrite Erase Passed."; when both counts
            // or neither are valid, no line is printed.
            if (s[kind.count].valid && !s[kind.failureCount].valid && s[kind.time].valid)
            {
                printf("Last %s Passed.\n", kind.name);
            }
            else if (!s[kind.count].valid && s[kind.failureCount].valid && s[kind.failureTime].valid)
            {
                printf("Last %s Failed.\n", kind.name);
            }
        }
        return;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        printf("\n\n===Korvane Device Statistics===\n");
        printf(" %-60s %-16s\n", "Statistic Name:", "Value:");
        // There is no stored count for SCSI: all rows are printed, and those the drive did not
        // report read "Not Available".
        for (uint8_t index = 0; index < KORVANE_SCSI_STATISTICS; ++index)
        {
            print_Row(SCSI_NAMES[index], statistics->scsi.statistic[index], index % 2 == 1);
        }
    }
}

// Fetches the vendor page C0h and copies its fixed-position text fields out as terminated strings.
// The result is all or nothing: one field missing from the reply fails the call.
opStatus get_Korvane_SCSI_Firmware_Numbers(tDevice* device, korvaneScsiFirmwareNumbers* numbers)
{
    if (device == nullptr || numbers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The page is vendor specific, so the family is checked before the inquiry is sent; another
    // maker's drive could use the same page code for something else.
    if (device->drive_info.driveType != SCSI_DRIVE || get_Korvane_Family(device) != KORVANE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(FIRMWARE_NUMBERS_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (scsi_Inquiry(device, page.get(), FIRMWARE_NUMBERS_LENGTH, KORVANE_VPD_PAGE_FIRMWARE_NUMBERS, true, false) !=
        STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Every field must have come back in page C0h: a number the drive did
    // not send is none at all.
    scsiPageView view{};
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), FIRMWARE_NUMBERS_LENGTH),
                           KORVANE_VPD_PAGE_FIRMWARE_NUMBERS, &view) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    // Filled locally first, so that a failure halfway through the fields leaves the caller's
    // numbers untouched.
    korvaneScsiFirmwareNumbers read {};
    // The pointers lead into the local structure above, and each size is that of the whole array
    // including its terminator. The offsets count from the start of the page, header included.
    const struct
    {
        char* field;
        size_t size;
        size_t offset;
    } fields[] = {
        {read.scsiFirmwareReleaseNumber, sizeof(read.scsiFirmwareReleaseNumber), 4},
        {read.servoFirmwareReleaseNumber, sizeof(read.servoFirmwareReleaseNumber), 12},
        {read.sapBlockPointNumbers, sizeof(read.sapBlockPointNumbers), 20},
        {read.servoFirmmwareReleaseDate, sizeof(read.servoFirmmwareReleaseDate), 28},
        {read.servoRomReleaseDate, sizeof(read.servoRomReleaseDate), 32},
        {read.sapFirmwareReleaseNumber, sizeof(read.sapFirmwareReleaseNumber), 36},
        {read.sapFirmwareReleaseDate, sizeof(read.sapFirmwareReleaseDate), 44},
        {read.sapFirmwareReleaseYear, sizeof(read.sapFirmwareReleaseYear), 48},
        {read.sapManufacturingKey, sizeof(read.sapManufacturingKey), 52},
        {read.servoFirmwareProductFamilyAndProductFamilyMemberIDs,
         sizeof(read.servoFirmwareProductFamilyAndProductFamilyMemberIDs), 56},
    };
    for (const auto& entry : fields)
    {
        // One char of each array is kept for the terminator. An array of nine at offset 4 would
        // thus need bytes 4 to 11 of the page and put the null in its last place.
        if (!scsi_Field_Returned(view.page, entry.offset, entry.size - 1))
        {
            return STATUS_FAILURE;
        }
        std::memcpy(entry.field, view.page.data() + entry.offset, entry.size - 1);
        entry.field[entry.size - 1] = '\0';
    }
    *numbers = read;
    return STATUS_SUCCESS;
}

// Clears the counters by a Set Features command on a vendor feature, which is sent only to NVMe
// drives of one family because the feature number has no common meaning elsewhere.
opStatus clr_Pcie_Correctable_Errs(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE || get_Korvane_Family(device) != KORVANE_SSD_LIST_D)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const tProductValue<uint8_t> clear = maker_Product_Values().pcieCorrectableErrorClearValue;
    if (clear.placeholder)
    {
        return STATUS_NOT_SUPPORTED;   // the maker's value is not in this build
    }
    nvmeFeaturesCmdOpt options {};
    options.fid = KORVANE_NVME_FEATURE_CLEAR_PCIE_ERRORS;
    options.featSetGetValue = clear.value;
    // With the save field at 0 the drive is not asked to keep the setting across a reset or power
    // cycle.
    options.sv = 0;
    return nvme_Set_Features(device, &options);
}

// Has two sources for its answer. With SMART enabled the flag in the SMART data decides alone, and
// a failed read or allocation counts as no; the feature query is used only when SMART is off.
bool is_Korvane_Depopulation_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE || get_Korvane_Family(device) != KORVANE)
    {
        return false;
    }
    if (is_SMART_Enabled(device))
    {
        constexpr uint32_t SMART_DATA_LENGTH = 512;
        // get_IDD_Support reads this same byte for its two diagnostic flags, in bits 0 and 1.
        constexpr size_t DEPOPULATION_FLAGS = 494;
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(SMART_DATA_LENGTH, device->os_info.minimumAlignment);
        // The buffer is tested first, so a failed allocation never reaches the read. Bit 3 is the
        // flag: 0Bh means supported, 03h does not.
        return data && ata_SMART_Read_Data(device, data.get(), SMART_DATA_LENGTH) == STATUS_SUCCESS &&
               (data[DEPOPULATION_FLAGS] & 0x08) != 0;
    }
    return is_Depopulation_Feature_Supported(device, nullptr);
}

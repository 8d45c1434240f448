// Everything an ATA drive reports about itself, gathered into one record:
// IDENTIFY, then as far as the drive offers them the log directory, the
// IDENTIFY DEVICE data log, device statistics, hybrid information, the
// self-test log, SCT status, concurrent positioning ranges and the maker's
// FARM log; then SMART data with its attribute table, trusted computing, the
// native maximum LBA, the SMART status and the low-current spin-up state.
// Every step is optional: a command that fails only skips its step.
#include "ata_drive_info.h"

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "korvane_vendor_codes.h"
#include "dst_operations.h"
#include "korvane_operations.h"
#include "logs_operations.h"
#include "set_max_lba.h"
#include "smart_attributes.h"
#include "smart_operations.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
constexpr uint32_t LOG_PAGE_SIZE = 512;
constexpr uint32_t FARM_BUFFER_SIZE = 16384;
constexpr uint64_t FARM_SIGNATURE = UINT64_C(0x4641524D4552);   // "REMRAF" in memory order

// Drive family codes the attribute rules name.
constexpr uint32_t FAMILY_KORVANE = KORVANE;
constexpr uint32_t FAMILY_PELVAX = PELVAX;

// The maker's SSD models whose life-left attribute counts in 255ths, with the
// one firmware revision that does so. Product identity, kept here as the
// configuration of this build.
constexpr std::string_view SCALED_LIFE_LEFT_FIRMWARE = "KSL0";
constexpr std::string_view SCALED_LIFE_LEFT_MODELS[] = {
    "Korvane SSD KS100-240", "Korvane SSD KS100-480", "Korvane SSD KS100-960", "Korvane SSD KS200-240",
    "Korvane SSD KS200-480", "Korvane SSD KS200-960", "Korvane SSD KS200-1920",
};

bool in_Families(uint32_t family, std::initializer_list<uint32_t> families)
{
    return std::find(families.begin(), families.end(), family) != families.end();
}

// Drive temperatures are signed bytes.
int16_t temperature_Byte(uint8_t value)
{
    // The cast through int8_t restores the sign: 0xF6 becomes -10 and not 246.
    return static_cast<int8_t>(value);
}

// Collects the record in one pass: gather() runs the steps in order, cap carries what IDENTIFY and
// its log say the drive offers, and the directory copy tells which logs exist. For most values
// found in several places the earlier source wins, so device statistics come before SCT status and
// SMART attributes; the valid flags, a zero total or a negative endurance mark what is still open.
// Changing the order of steps therefore changes which source is reported.
class tAtaGather
{
public:
    // Keeps the device pointer and a reference to the caller's record, so both must outlive the
    // object.
    tAtaGather(tDevice* dev, driveInformationSAS_SATA& record) : device(dev), info(record) {}

    opStatus gather();

private:
    void identify();
    bool read_Log_Directory(uint8_t* directory);
    // Gives the size in bytes; 0 serves throughout as the sign that the drive does not list the
    // log.
    uint32_t log_Size(uint8_t logAddress) const
    {
        return static_cast<uint32_t>(ata_Log_Directory_Pages(directoryData, logAddress)) * LOG_PAGE_SIZE;
    }
    tAlignedBuffer read_Listed_Log(uint8_t logAddress, uint32_t& size);
    void identify_Device_Data_Log();
    void device_Statistics();
    void hybrid_Information(uint8_t* logBuffer);
    void self_Test_Log();
    void sct_Status(uint8_t* logBuffer);
    void concurrent_Ranges(uint8_t* logBuffer);
    void farm_Log();
    void smart_Data();
    void attribute(tBytes entry);
    void trusted_Computing();
    void smart_Status_And_Spinup();

    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    void specification(const char* name)
    {
        add_Specification_To_Supported_List(info.specificationsSupported, &info.numberOfSpecificationsSupported,
                                            name);
    }
    size_t alignment() const { return device->os_info.minimumAlignment; }

    tDevice* device;
    driveInformationSAS_SATA& info;
    // Starts zeroed, so after a failed IDENTIFY the steps that depend on a capability flag are
    // skipped.
    idDataCapabilitiesForDriveInfo cap{};
    uint8_t directory[LOG_PAGE_SIZE] = {};
    // A view of this object's own array, not a copy of it: a copied tAtaGather would still look
    // into the original's directory.
    tBytes directoryData{directory, LOG_PAGE_SIZE};
    // Set only when SCT status gave a definite SMART verdict; otherwise the health check command
    // is sent at the end.
    bool smartStatusSettled = false;
};

void tAtaGather::identify()
{
    tAlignedBuffer identifyData = make_Zeroed_Aligned_Buffer(ATA_IDENTIFY_DATA_LEN, alignment());
    if (identifyData && ata_Identify(device, identifyData.get(), ATA_IDENTIFY_DATA_LEN) == STATUS_SUCCESS)
    {
        (void)get_ATA_Drive_Info_From_Identify(&info, &cap, identifyData.get());  // fails only for null arguments
        return;
    }
    info.dateOfManufactureUnreadable = true;   // nothing tells which logs the drive has
}

// Tries the general purpose log first and the SMART log second. The directory member is written
// only after a successful read, so it stays all zero on failure.
bool tAtaGather::read_Log_Directory(uint8_t* logBuffer)
{
    if (cap.gplSupported && send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, logBuffer, LOG_PAGE_SIZE, 0) ==
                                STATUS_SUCCESS)
    {
        memcpy(directory, logBuffer, LOG_PAGE_SIZE);
        return true;
    }
    if (cap.smartErrorLoggingSupported)
    {
        // Clears whatever the failed first attempt may have left in the shared buffer.
        memset(logBuffer, 0, LOG_PAGE_SIZE);
        if (ata_SMART_Read_Log(device, ATA_LOG_DIRECTORY, logBuffer, LOG_PAGE_SIZE) == STATUS_SUCCESS)
        {
            memcpy(directory, logBuffer, LOG_PAGE_SIZE);
            return true;
        }
    }
    return false;
}

// A page of a paged log (IDENTIFY DEVICE data, device statistics) is usable
// when the log holds all of it and its header names it with a revision.
bool page_Header_Names(tBytes log, uint8_t page, bool needValidBit)
{
    // Page 3, for example, starts at byte 1536, so the log must hold at least 2048 bytes.
    const size_t offset = static_cast<size_t>(page) * LOG_PAGE_SIZE;
    if (log.size() < offset + LOG_PAGE_SIZE)
    {
        return false;
    }
    const uint64_t header = drive_data::le64(log, offset);
    // Bits 23-16 must repeat the page number and bits 15-0 must hold a nonzero revision. Bit 63 is
    // asked for only by the IDENTIFY DEVICE data log.
    return (!needValidBit || bit(header, 63)) && bits(header, 23, 16) == page && bits(header, 15, 0) != 0;
}

// The whole of a log the directory lists, when it reads and its first page is
// a valid list of its pages (revision word set, byte 2 zero); empty otherwise.
tAlignedBuffer tAtaGather::read_Listed_Log(uint8_t logAddress, uint32_t& size)
{
    // The size is stored even when no buffer comes back, so callers test the buffer and not the
    // size.
    size = log_Size(logAddress);
    if (size == 0)
    {
        return nullptr;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, alignment());
    if (!buffer || get_ATA_Log(device, logAddress, nullptr, nullptr, true, true, true, buffer.get(), size, nullptr,
                               0, 0) != STATUS_SUCCESS)
    {
        return nullptr;
    }
    const tBytes log(buffer.get(), size);
    // An all-zero answer fails on the revision word, so a drive that returns an empty page is
    // treated as not having the log.
    if (drive_data::le16(log, 0) == 0 || log[2] != 0)
    {
        return nullptr;
    }
    return buffer;
}

void tAtaGather::identify_Device_Data_Log()
{
    uint32_t size = 0;
    const tAlignedBuffer buffer = read_Listed_Log(ATA_LOG_IDENTIFY_DEVICE_DATA, size);
    if (!buffer)
    {
        return;
    }
    const tBytes log(buffer.get(), size);
    cap.identifyLogSupported = true;
    const size_t entries = log[8];
    // Byte 8 counts the listed pages and the list starts at byte 9; the second bound keeps an
    // excessive count inside the first page.
    for (size_t index = 0; index < entries && 9 + index < LOG_PAGE_SIZE; ++index)
    {
        const uint8_t page = log[9 + index];
        // Page n is kept at index n - 1. Leaving out page 0, the list itself, also keeps the index
        // from going below zero.
        if (page >= 1 && page <= IDENTIFY_DEVICE_DATA_LOG_PAGES)
        {
            cap.identifyLogPageSupported[page - 1] = true;
        }
    }
    // A page counts only when the list names it and its own header agrees. The list check must
    // come with a page of 1 or more because of the index.
    const auto usable = [&](uint8_t page) {
        return cap.identifyLogPageSupported[page - 1] && page_Header_Names(log, page, true);
    };
    const auto qword = [&](uint8_t page, size_t offset) {
        return drive_data::le64(log, static_cast<size_t>(page) * LOG_PAGE_SIZE + offset);
    };

    if (usable(ATA_ID_DATA_LOG_CAPACITY))
    {
        const uint64_t bufferSize = qword(ATA_ID_DATA_LOG_CAPACITY, 0x20);
        // Bit 63 marks a field of this log as valid; without it the other bits are ignored, here
        // and in the fields below.
        if (bit(bufferSize, 63))
        {
            info.cacheSize = bits(bufferSize, 62, 0);
        }
    }
    // Support and the enabled state come from different pages, so both are collected first and
    // each feature is then added once with the right label.
    bool deviceLifeControlSupported = false;
    bool commandDurationLimitsSupported = false;
    if (usable(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES))
    {
        const uint64_t capabilities = qword(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, 0x08);
        if (bit(capabilities, 63))
        {
            if (bit(capabilities, 55))
            {
                feature("Mutate");
            }
            if (bit(capabilities, 54))
            {
                feature("Advanced Background Operations");
            }
            if (bit(capabilities, 49))
            {
                feature("Set Sector Configuration");
            }
            deviceLifeControlSupported = bit(capabilities, 46);
        }
        const uint64_t microcode = qword(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, 0x10);
        if (bit(microcode, 63) && bit(microcode, 34))
        {
            info.fwdlSupport.deferredSupported = true;
        }
        const uint64_t zoned = qword(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, 0x68);
        if (bit(zoned, 63))
        {
            info.zonedDevice = static_cast<uint8_t>(bits(zoned, 1, 0));
        }
        const uint64_t depopulation = qword(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, 0x98);
        // The feature needs bits 0 and 1 together; bit 2 only adds the restore wording.
        if (bit(depopulation, 63) && bit(depopulation, 0) && bit(depopulation, 1))
        {
            feature(bit(depopulation, 2) ? "Storage Element Depopulation + Restore"
                                         : "Storage Element Depopulation");
        }
        const uint64_t durationLimits = qword(ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, 0xA8);
        if (bit(durationLimits, 63))
        {
            commandDurationLimitsSupported = bit(durationLimits, 0);
        }
    }
    bool deviceLifeControlEnabled = false;
    bool commandDurationLimitsEnabled = false;
    if (usable(ATA_ID_DATA_LOG_CURRENT_SETTINGS))
    {
        const uint64_t settings = qword(ATA_ID_DATA_LOG_CURRENT_SETTINGS, 0x08);
        if (bit(settings, 63))
        {
            deviceLifeControlEnabled = bit(settings, 17);
            commandDurationLimitsEnabled = bit(settings, 21);
        }
    }
    if (deviceLifeControlSupported)
    {
        feature(deviceLifeControlEnabled ? "Device Life Control [Enabled]" : "Device Life Control");
    }
    if (commandDurationLimitsSupported)
    {
        feature(commandDurationLimitsEnabled ? "Command Duration Limits [Enabled]" : "Command Duration Limits");
    }
    if (usable(ATA_ID_DATA_LOG_ZONED_DEVICE_INFORMATION))
    {
        const uint64_t zonedSettings = qword(ATA_ID_DATA_LOG_ZONED_DEVICE_INFORMATION, 0x08);
        if (bit(zonedSettings, 63) && bit(zonedSettings, 1))
        {
            feature("Remove Element And Modify Zones");
        }
        const uint64_t version = qword(ATA_ID_DATA_LOG_ZONED_DEVICE_INFORMATION, 0x30);
        if (bit(version, 63))
        {
            constexpr std::pair<uint16_t, const char*> ZAC_VERSIONS[] = {
                {0x05CF, "ZAC (Revision 5)"},    {0x3612, "ZAC-2 (Revision 15)"}, {0x7317, "ZAC-2 (Revision 1B)"},
                {0xA36C, "ZAC (Revision 4)"},    {0xB403, "ZAC-2 (Revision 12)"}, {0xB6E8, "ZAC (Revision 1)"}};
            for (const auto& [value, name] : ZAC_VERSIONS)
            {
                // Compares just the low 16 bits, since bit 63 of the same field is the valid mark.
                // A version outside the table adds no specification.
                if (value == bits(version, 15, 0))
                {
                    specification(name);
                }
            }
        }
        const uint64_t domains = qword(ATA_ID_DATA_LOG_ZONED_DEVICE_INFORMATION, 0x38);
        if (bit(domains, 63))
        {
            if (bit(domains, 0))
            {
                feature("Zone Domains");
            }
            if (bit(domains, 1))
            {
                feature("Zone Realms");
            }
        }
    }
    // The log's copy of IDENTIFY stands in when the command itself failed.
    if (cap.identifyLogPageSupported[0] && !cap.standardIdentifyDecoded && size >= 2 * LOG_PAGE_SIZE)
    {
        // Fails only for null arguments.
        (void)get_ATA_Drive_Info_From_Identify(&info, &cap, buffer.get() + LOG_PAGE_SIZE);
    }
}

void tAtaGather::device_Statistics()
{
    uint32_t size = 0;
    const tAlignedBuffer buffer = read_Listed_Log(ATA_LOG_DEVICE_STATISTICS, size);
    if (!buffer)
    {
        return;
    }
    const tBytes log(buffer.get(), size);
    bool listed[8] = {};
    // 503 is the room left in the first page after the 9 bytes before the list.
    const size_t entries = std::min<size_t>(log[8], 503);
    for (size_t index = 0; index < entries && 9 + index < LOG_PAGE_SIZE; ++index)
    {
        const uint8_t page = log[9 + index];
        // Only pages 0 to 7 have a flag, so higher page numbers are dropped and never index past
        // the array.
        if (page < 8)
        {
            listed[page] = true;
        }
    }
    // Page headers in this log are accepted without bit 63, unlike those of the IDENTIFY DEVICE
    // data log.
    const auto usable = [&](uint8_t page) { return listed[page] && page_Header_Names(log, page, false); };
    // A statistic counts when it is supported (bit 63) and valid (bit 62).
    const auto statistic = [&](uint8_t page, size_t offset, uint64_t* value) {
        // Page 1 with offset 0x10, for example, reads at byte 528. The caller's value is
        // overwritten even when the statistic is not valid, so it may only be used after a true
        // result.
        const uint64_t qword = drive_data::le64(log, static_cast<size_t>(page) * LOG_PAGE_SIZE + offset);
        *value = qword;
        return bit(qword, 63) && bit(qword, 62);
    };
    uint64_t value = 0;
    if (usable(ATA_STATISTICS_GENERAL))
    {
        if (statistic(ATA_STATISTICS_GENERAL, 0x10, &value))
        {
            info.powerOnMinutesValid = true;
            // The statistic counts hours and the record keeps minutes: 100 hours are stored as
            // 6000.
            info.powerOnMinutes = bits(value, 31, 0) * 60;
        }
        if (statistic(ATA_STATISTICS_GENERAL, 0x18, &value))
        {
            info.totalLBAsWritten = bits(value, 47, 0);
        }
        if (statistic(ATA_STATISTICS_GENERAL, 0x28, &value))
        {
            info.totalLBAsRead = bits(value, 47, 0);
        }
        if (statistic(ATA_STATISTICS_GENERAL, 0x48, &value))
        {
            // The raw number is in thousandths, so 500 becomes 0.5.
            info.utilizationRate = static_cast<double>(bits(value, 15, 0)) / 1000.0;
        }
    }
    if (usable(ATA_STATISTICS_TEMPERATURE))
    {
        if (statistic(ATA_STATISTICS_TEMPERATURE, 0x08, &value))
        {
            info.temperatureData.temperatureDataValid = true;
            // The reading is the low byte of the field; the flag bits at the top are cut off by
            // the cast.
            info.temperatureData.currentTemperature = temperature_Byte(static_cast<uint8_t>(value));
        }
        if (statistic(ATA_STATISTICS_TEMPERATURE, 0x20, &value))
        {
            info.temperatureData.highestValid = true;
            info.temperatureData.highestTemperature = temperature_Byte(static_cast<uint8_t>(value));
        }
        if (statistic(ATA_STATISTICS_TEMPERATURE, 0x28, &value))
        {
            info.temperatureData.lowestValid = true;
            info.temperatureData.lowestTemperature = temperature_Byte(static_cast<uint8_t>(value));
        }
    }
    if (usable(ATA_STATISTICS_SOLID_STATE_DEVICE) && statistic(ATA_STATISTICS_SOLID_STATE_DEVICE, 0x08, &value))
    {
        // Replaces the -1 set in gather(), which keeps SMART attribute 0xE7 from supplying its own
        // figure later.
        info.percentEnduranceUsed = static_cast<double>(value & 0xFF);
    }
}

void tAtaGather::hybrid_Information(uint8_t* logBuffer)
{
    if (!cap.gplSupported || log_Size(ATA_LOG_HYBRID_INFORMATION) == 0)
    {
        return;
    }
    memset(logBuffer, 0, LOG_PAGE_SIZE);
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_HYBRID_INFORMATION, 0, logBuffer, LOG_PAGE_SIZE, 0) == STATUS_SUCCESS)
    {
        // The field at byte 16 counts logical blocks and is turned into bytes here, which needs
        // the sector size taken from IDENTIFY.
        info.hybridFlashCacheSize = drive_data::le64(tBytes(logBuffer, LOG_PAGE_SIZE), 16) * info.logicalSectorSize;
    }
}

void tAtaGather::self_Test_Log()
{
    dstLogEntries entries{};
    if (get_DST_Log_Entries(device, &entries) != STATUS_SUCCESS)
    {
        return;
    }
    set_Last_DST(entries, DST_STAMP_WRAPS_16, &info.dstInfo);   // the descriptors keep the low 16 bits of the hour
}

void tAtaGather::sct_Status(uint8_t* logBuffer)
{
    if (!cap.sctSupported || log_Size(ATA_LOG_SCT_COMMAND_STATUS) == 0)
    {
        return;
    }
    // The buffer is shared between steps, so old contents are cleared before each use.
    memset(logBuffer, 0, LOG_PAGE_SIZE);
    if (get_ATA_Log(device, ATA_LOG_SCT_COMMAND_STATUS, nullptr, nullptr, true, true, true, logBuffer, LOG_PAGE_SIZE, nullptr, 0,
                    0) != STATUS_SUCCESS)
    {
        return;
    }
    const tBytes status(logBuffer, LOG_PAGE_SIZE);
    const uint16_t formatVersion = drive_data::le16(status, 0);
    if (!sct_Status_Layout_Known(formatVersion))
    {
        return;   // a layout no standard defines: attribute 194 or the health check tells
    }
    constexpr uint8_t NO_READING = 0x80;
    driveTemperatureData& temperatures = info.temperatureData;
    // A temperature from device statistics is kept. The byte 0x80, which would read as -128, means
    // there is no reading.
    if (!temperatures.temperatureDataValid && status[200] != NO_READING)
    {
        temperatures.temperatureDataValid = true;
        temperatures.currentTemperature = temperature_Byte(status[200]);
    }
    if (!temperatures.highestValid && status[204] != NO_READING)
    {
        temperatures.highestValid = true;
        temperatures.highestTemperature = temperature_Byte(status[204]);
    }
    // Leaving here also skips the lowest temperature at byte 203 for such a layout.
    if (!sct_Status_Has_SMART_Status(formatVersion))
    {
        return;   // version 2 carries no SMART status: the health check settles it
    }
    if (!temperatures.lowestValid && status[203] != NO_READING)
    {
        temperatures.lowestValid = true;
        temperatures.lowestTemperature = temperature_Byte(status[203]);
    }
    switch (drive_data::le16(status, 214))
    {
    case 0x2CF4:
        info.smartStatus = 1;
        smartStatusSettled = true;
        break;
    case 0xC24F:
        info.smartStatus = 0;
        smartStatusSettled = true;
        break;
    default:
        // The state is recorded as unknown but not as settled, so smart_Status_And_Spinup still
        // asks the drive and replaces it.
        info.smartStatus = 2;
        break;
    }
}

void tAtaGather::concurrent_Ranges(uint8_t* logBuffer)
{
    if (!cap.gplSupported || log_Size(ATA_LOG_CONCURRENT_POSITIONING_RANGES) == 0)
    {
        return;
    }
    memset(logBuffer, 0, LOG_PAGE_SIZE);
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_CONCURRENT_POSITIONING_RANGES, 0, logBuffer, LOG_PAGE_SIZE, 0) ==
        STATUS_SUCCESS)
    {
        // The first byte of the log is the number of ranges.
        info.concurrentPositioningRanges = logBuffer[0];
    }
}

void tAtaGather::farm_Log()
{
    if (!cap.gplSupported || log_Size(KORVANE_ATA_LOG_FARM) == 0)
    {
        return;
    }
    // The drive lists the log: a page that does not read hides its date.
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(FARM_BUFFER_SIZE, alignment());
    if (!buffer || send_ATA_Read_Log_Ext_Cmd(device, KORVANE_ATA_LOG_FARM, 0, buffer.get(), FARM_BUFFER_SIZE, 0) != STATUS_SUCCESS)
    {
        // Tells a date that could not be read apart from a drive that simply gives none.
        info.dateOfManufactureUnreadable = true;
        return;
    }
    const tBytes farm(buffer.get(), FARM_BUFFER_SIZE);
    const uint64_t header = drive_data::le64(farm, 0);
    // Bits 63 and 62 must both be set and the low 48 bits must match the signature; otherwise the
    // log at this address is not taken as FARM and no feature is added.
    if (!bit(header, 63) || !bit(header, 62) || bits(header, 47, 0) != FARM_SIGNATURE)
    {
        return;
    }
    feature("Field Accessible Reliability Metrics (FARM)");
    // The same buffer takes the second page, and farm still views it. Clearing it keeps bytes of
    // the first page from being read as part of the next one.
    memset(buffer.get(), 0, FARM_BUFFER_SIZE);
    if (send_ATA_Read_Log_Ext_Cmd(device, KORVANE_ATA_LOG_FARM, KORVANE_FARM_DRIVE_INFORMATION_PAGE, buffer.get(), FARM_BUFFER_SIZE, 0) !=
        STATUS_SUCCESS)
    {
        info.dateOfManufactureUnreadable = true;
        return;
    }
    // The header of the drive information page must carry the value 1 before its fields are used.
    if (bits(drive_data::le64(farm, 0), 47, 0) != 1)
    {
        return;
    }
    const uint64_t date = drive_data::le64(farm, 360);
    // These two flags sit in byte 367, so they do not touch the digits in bytes 360 to 363.
    if (!bit(date, 63) || !bit(date, 62))
    {
        return;
    }
    // Two ASCII digits of the year, then two of the week; anything that is not
    // a decimal digit leaves the date unknown.
    uint16_t year = 0;
    uint16_t week = 0;
    // The digits 2, 3, 1, 7 give year 2023 and week 17. Both parts must parse before anything is
    // stored, so the record never holds half a date.
    if (parse_Manufacture_Date_Digits(&farm[360], 2, &year) && parse_Manufacture_Week(&farm[362], &week))
    {
        info.dateOfManufactureValid = true;
        info.manufactureYear = static_cast<uint16_t>(year + 2000);
        info.manufactureWeek = static_cast<uint8_t>(week);
    }
}

void tAtaGather::attribute(tBytes entry)
{
    // A table entry holds the attribute number in byte 0, the normalized value in byte 3, the
    // worst value in byte 4 and seven raw bytes from byte 5.
    const uint8_t id = entry[0];
    const uint8_t normalized = entry[3];
    const uint8_t worst = entry[4];
    const tBytes raw = entry.subspan(5, 7);
    // A raw field of all ones is the drive saying it keeps no reading there:
    // the value stays unreported, or as another source left it.
    const auto reading = [raw](size_t first, size_t count, uint64_t* value) {
        return smart_Raw_Reading(raw, first, count, value);
    };
    // A count over the whole raw value: bytes 0-5, whatever byte 6 holds.
    const auto rawValue = [raw](uint64_t* value) { return smart_Raw_Value_Count(raw, value); };
    const auto temperature = [](uint64_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); };
    const uint32_t family = cap.driveFamily;
    const uint32_t sectorSize = info.logicalSectorSize;
    // Counts in other units, as logical blocks: a count too large for 64 bits
    // of blocks is no reading, and the total keeps what it had.
    const auto gibUnits = [&](uint64_t value, uint64_t* blocks) {
        uint64_t scaled = 0;
        // Three units of 1 GiB with 512-byte sectors make 6291456 blocks. The result goes through
        // a local variable, so a failed conversion leaves the caller's total alone.
        if (smart_Scaled_Value(value, UINT64_C(1) << 30, sectorSize, &scaled))
        {
            *blocks = scaled;
        }
    };
    const auto thirtyTwoMBUnits = [&](uint64_t value, uint64_t* blocks) {
        uint64_t scaled = 0;
        // One unit of 32000000 bytes is 62500 blocks of 512 bytes.
        if (smart_Scaled_Value(value, 32000000, sectorSize, &scaled))
        {
            *blocks = scaled;
        }
    };
    constexpr uint8_t NO_WORST_VALUE = 0xFD;
    driveTemperatureData& temperatures = info.temperatureData;
    uint64_t value = 0;

    switch (id)
    {
    case 0x09:
    {
        // Hours in raw bytes 0-3 and the milliseconds of the hour begun in
        // bytes 4-6, kept as minutes in 32 bits; milliseconds of all ones add
        // none. Minutes past 32 bits are no reading: the attribute gives none
        // and what another source said stands.
        if (!reading(0, 4, &value))
        {
            break;
        }
        // Copied out first because the next reading reuses the same variable. 100 hours with
        // 1800000 milliseconds give 6000 + 30 = 6030 minutes.
        const uint64_t hours = value;
        const uint64_t milliseconds = reading(4, 3, &value) ? value : 0;
        const uint64_t minutes = hours * 60U + milliseconds / 60000U;
        if (!smart_Value_Fits(minutes, 32))
        {
            break;
        }
        // Here the larger value wins instead of the earlier one: device statistics count whole
        // hours, and the attribute can add the minutes of the hour begun.
        if (minutes > info.powerOnMinutes)
        {
            info.powerOnMinutes = minutes;
        }
        info.powerOnMinutesValid = true;
        break;
    }
    case 0xC2:
        // Only fills a gap, since device statistics or SCT status may already have given the
        // current temperature.
        if (!temperatures.temperatureDataValid && reading(0, 2, &value))
        {
            temperatures.temperatureDataValid = true;
            temperatures.currentTemperature = temperature(value);
        }
        // For this family nothing beyond the current temperature is taken from the entry.
        if (family == FAMILY_PELVAX)
        {
            break;
        }
        // These families hold the highest temperature in raw bytes 2-3. The worst byte is not that
        // temperature here; it only shows, by NO_WORST_VALUE, that there is none yet.
        if (family == KORVANE_SSD_LIST_B || family == KORVANE_SSD_LIST_C)
        {
            if (!temperatures.highestValid && worst != NO_WORST_VALUE && reading(2, 2, &value))
            {
                temperatures.highestValid = true;
                temperatures.highestTemperature = temperature(value);
            }
            break;
        }
        if (family == VARCO_SSD)
        {
            // This family gives the highest temperature in the worst byte, and no lowest value is
            // taken from it.
            if (!temperatures.highestValid && worst != NO_WORST_VALUE)
            {
                temperatures.highestValid = true;
                temperatures.highestTemperature = worst;
            }
            break;
        }
        // The lowest is checked against the current reading; without one
        // there is nothing to check it by.
        if (!temperatures.lowestValid && temperatures.temperatureDataValid && reading(4, 2, &value) &&
            temperature(value) <= temperatures.currentTemperature)
        {
            temperatures.lowestValid = true;
            temperatures.lowestTemperature = temperature(value);
        }
        // For the remaining families the worst byte is the highest temperature, unless it still
        // holds 0xFD.
        if (!temperatures.highestValid && worst != NO_WORST_VALUE)
        {
            temperatures.highestValid = true;
            temperatures.highestTemperature = worst;
        }
        break;
    case 0xE7:
        // Runs only while the endurance is still negative, which means that device statistics gave
        // no figure.
        if (in_Families(family, {FAMILY_KORVANE, KORVANE_SSD_LIST_A, KORVANE_SSD_LIST_B, KORVANE_SSD_LIST_C,
                                 KORVANE_SSD_CODE_LINE_A, KORVANE_SSD_CODE_LINE_B, VARCO_SSD}) &&
            info.percentEnduranceUsed < 0)
        {
            const std::string_view model(info.modelNumber);
            // Both the firmware revision and the model must match exactly, because the same
            // attribute counts in percent on other products.
            const bool scaled = info.firmwareRevision == SCALED_LIFE_LEFT_FIRMWARE &&
                                std::find(std::begin(SCALED_LIFE_LEFT_MODELS), std::end(SCALED_LIFE_LEFT_MODELS),
                                          model) != std::end(SCALED_LIFE_LEFT_MODELS);
            // Turns life left into endurance used. In percent, 97 left gives 3 used; in 255ths,
            // 128 left gives 12800 / 255 = 50, so 50 used.
            info.percentEnduranceUsed =
                scaled ? static_cast<uint8_t>(100 - (normalized * 100 / 255)) : 100.0 - normalized;
        }
        break;
    case 0xE9:
        if (!rawValue(&value))
        {
            break;
        }
        // The unit of this attribute depends on the family; for a family not named here the raw
        // number is ignored, not stored in an unknown unit.
        if (family == KORVANE_SSD_CODE_LINE_A || family == KORVANE_SSD_CODE_LINE_B)
        {
            gibUnits(value, &info.totalWritesToFlash);
        }
        else if (family == VARCO_SSD)
        {
            thirtyTwoMBUnits(value, &info.totalWritesToFlash);
        }
        break;
    case 0xEA:
        // Writes the same total as attribute 0xE9, so for a family that both cases accept the
        // later table entry would stand.
        if (rawValue(&value) &&
            in_Families(family, {FAMILY_KORVANE, PEXIL_100_SSD, KORVANE_SSD_LIST_B, KORVANE_SSD_LIST_C}))
        {
            gibUnits(value, &info.totalWritesToFlash);
        }
        break;
    case 0xF1:
    case 0xF2:
    {
        // Written and read totals follow the same rules, so the reference picks the field and one
        // set of branches serves both.
        uint64_t& total = id == 0xF1 ? info.totalLBAsWritten : info.totalLBAsRead;
        // A nonzero total came from device statistics or an earlier entry and is kept.
        if (total != 0 || !rawValue(&value))
        {
            break;
        }
        if (in_Families(family, {PEXIL_100_SSD, KORVANE_SSD_LIST_B, KORVANE_SSD_LIST_C, KORVANE_SSD_CODE_LINE_A}))
        {
            gibUnits(value, &total);
        }
        else if (family == VARCO_SSD)
        {
            thirtyTwoMBUnits(value, &total);
        }
        else if (family == FAMILY_KORVANE || family == KORVANE_SSD_CODE_LINE_B)
        {
            // These families already count in logical blocks, so the value needs no conversion.
            total = value;
        }
        break;
    }
    default:
        break;
    }
}

void tAtaGather::smart_Data()
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, alignment());
    if (!buffer || ata_SMART_Read_Data(device, buffer.get(), LOG_PAGE_SIZE) != STATUS_SUCCESS)
    {
        return;
    }
    const tBytes data(buffer.get(), LOG_PAGE_SIZE);
    // The one-byte duration at 373 uses 0xFF to say that the time did not fit, and the 16-bit
    // value at byte 375 then holds it.
    info.longDSTTimeMinutes = data[373] == 0xFF ? drive_data::le16(data, 375) : data[373];
    if (cap.driveFamily == FAMILY_KORVANE)
    {
        if (bits(data[494], 2, 0) != 0)
        {
            feature("Korvane In Drive Diagnostics (IDD)");
        }
        if (bit(data[494], 3))
        {
            feature("Korvane Remanufacture");
        }
    }
    // The table starts at byte 2, so 30 entries of 12 bytes end at byte 361, well inside the
    // 512-byte sector.
    constexpr size_t ATTRIBUTE_ENTRIES = 30;
    constexpr size_t ATTRIBUTE_ENTRY_LENGTH = 12;
    for (size_t index = 0; index < ATTRIBUTE_ENTRIES; ++index)
    {
        attribute(data.subspan(2 + index * ATTRIBUTE_ENTRY_LENGTH, ATTRIBUTE_ENTRY_LENGTH));
    }
}

void tAtaGather::trusted_Computing()
{
    if (!cap.tcgSupported)
    {
        return;
    }
    // A trusted command without data serves as a probe: if it fails, the commands count as blocked
    // and the features are reported from the IDENTIFY flags alone.
    if (ata_Trusted_Non_Data(device, 0, true, 0) != STATUS_SUCCESS)
    {
        info.trustedCommandsBlocked = true;
        feature("TCG");
        if (cap.ieee1667Supported)
        {
            feature("IEEE 1667");
        }
        return;
    }
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, alignment());
    // The conditions run left to right: the list is requested only with a buffer and decoded only
    // after it was received. A failure at this point adds no security feature.
    if (!list ||
        ata_Trusted_Receive(device, device->drive_info.ata_Options.dmaSupported, 0, 0, list.get(), LOG_PAGE_SIZE) !=
            STATUS_SUCCESS ||
        fill_Security_Protocol_Info(device, &info.securityInfo, list.get()) != STATUS_SUCCESS)
    {
        return;
    }
    if (info.securityInfo.tcg)
    {
        // Self-encryption is reported only when the protocol list itself names TCG, not from the
        // IDENTIFY flag.
        info.encryptionSupport = ENCRYPTION_SELF_ENCRYPTING;
        feature("TCG");
    }
    if (info.securityInfo.scsa)
    {
        feature("SCSA");
    }
    if (info.securityInfo.ieee1667)
    {
        feature("IEEE 1667");
    }
}

void tAtaGather::smart_Status_And_Spinup()
{
    // A verdict from SCT status spares the command. The codes match those used there: 0 for
    // passed, 1 for tripped and 2 for unknown.
    if (!smartStatusSettled)
    {
        switch (ata_SMART_Check(device, nullptr))
        {
        case STATUS_SUCCESS:
            info.smartStatus = 0;
            break;
        case STATUS_FAILURE:
            info.smartStatus = 1;
            break;
        default:
            info.smartStatus = 2;
            break;
        }
    }
    if (get_Korvane_Family(device) == KORVANE)
    {
        info.lowCurrentSpinup.lowCurrentSpinupValid = true;
        // Must be found out first, because the state query on the next lines takes this result as
        // its argument.
        info.lowCurrentSpinup.lowCurrentSpinupBySCT = is_Low_Current_Spinup_SCT_Supported(device);
        info.lowCurrentSpinup.lowCurrentSpinupState =
            get_Low_Current_Spinup_State(device, info.lowCurrentSpinup.lowCurrentSpinupBySCT);
    }
}

[[nodiscard]] opStatus tAtaGather::gather()
{
    // Wipes everything the caller had in the record, so nothing set before the call survives; the
    // record has to stay a plain structure for this to be valid.
    memset(&info, 0, sizeof(info));
    info.adapterInformation = device->drive_info.adapter_info;
    // The family comes first because the attribute and SMART data rules depend on it for units and
    // layouts.
    cap.driveFamily = get_Korvane_Family(device);
    identify();
    // Zero is a real endurance figure for a new drive, so a negative value marks it as not yet
    // known.
    info.percentEnduranceUsed = -1.0;
    {
        // The block limits this buffer's life to the log steps; it is released before SMART data
        // and trusted computing allocate their own.
        tAlignedBuffer logBuffer = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, alignment());
        if (!logBuffer)
        {
            // The one failure that ends the gathering early; the record then holds only what came
            // before the logs.
            return STATUS_MEMORY_FAILURE;
        }
        const bool directoryRead = read_Log_Directory(logBuffer.get());
        if (!directoryRead && cap.gplSupported)
        {
            info.dateOfManufactureUnreadable = true;   // a FARM log would be listed there
        }
        if (directoryRead)
        {
            // Host logging is reported only when the first host specific log has exactly 16 pages.
            if (log_Size(ATA_LOG_HOST_SPECIFIC_FIRST) == 16 * LOG_PAGE_SIZE)
            {
                feature("Host Logging");
            }
            // Runs first among the logs because it can add to the capabilities and sector data
            // that the following steps use.
            identify_Device_Data_Log();
            device_Statistics();
            hybrid_Information(logBuffer.get());
            // Either form of the self-test log is enough, since get_DST_Log_Entries is called the
            // same way for both.
            if (log_Size(ATA_LOG_SMART_SELF_TEST) != 0 || log_Size(ATA_LOG_EXTENDED_SMART_SELF_TEST) != 0)
            {
                self_Test_Log();
            }
            sct_Status(logBuffer.get());
            concurrent_Ranges(logBuffer.get());
            farm_Log();
        }
        else if (cap.smartErrorLoggingSupported && is_Self_Test_Supported(device))
        {
            self_Test_Log();
        }
    }
    if (!cap.standardIdentifyDecoded)
    {
        // No IDENTIFY data, neither the command's nor its log copy: nothing
        // was said of the capacity or the sectors (their sizes stay 0).
        info.maxLBAUnknown = true;
    }
    // Comes after the logs so that attributes only fill gaps, and before the byte totals below,
    // which need the final block counts.
    smart_Data();
    // Bytes past 64 bits are not reported, never the wrapped remainder.
    (void)smart_Scaled_Value(info.totalLBAsRead, info.logicalSectorSize, 1, &info.totalBytesRead);
    (void)smart_Scaled_Value(info.totalLBAsWritten, info.logicalSectorSize, 1, &info.totalBytesWritten);
    trusted_Computing();
    // A drive that cannot tell leaves the native capacity unreported.
    (void)get_Native_Max_LBA(device, &info.nativeMaxLBA);
    smart_Status_And_Spinup();
    return STATUS_SUCCESS;
}
} // namespace

[[nodiscard]] opStatus get_ATA_Drive_Information(tDevice* device, driveInformationSAS_SATA* driveInfo)
{
    if (driveInfo == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The gatherer is a temporary that lives for this one call; the results remain in the caller's
    // record.
    return tAtaGather(device, *driveInfo).gather();
}

// The device-information action of `-i`: gather the drive information of an
// opened device in every form that applies, merge bridge and drive data for
// bridged drives, print the report and release everything.
#include "drive_info.h"

#include "checked_allocation.h"
#include "drive_report_text.h"
#include "time_utils.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

namespace
{
// The bound must stay equal to the number of names. Code 3 gives "6.0", while 6 and above give
// "Unknown" instead of reading past the table.
const char* serial_Speed_Name(uint8_t code)
{
    constexpr const char* NAMES[] = {"Not Reported", "1.5", "3.0", "6.0", "12.0", "22.5"};
    return code < 6 ? NAMES[code] : "Unknown";
}

// A flag and not the value decides whether a reading is shown, so a valid 0 or a negative
// temperature is still printed as a number.
void print_Temperatures(const driveTemperatureData& temperatures)
{
    printf("\tTemperature Data:\n");
    const auto line = [](const char* label, bool valid, int16_t value) {
        if (valid)
        {
            printf("\t\t%s (C): %d\n", label, value);
        }
        else
        {
            printf("\t\t%s (C): Not Reported\n", label);
        }
    };
    line("Current Temperature", temperatures.temperatureDataValid, temperatures.currentTemperature);
    line("Highest Temperature", temperatures.highestValid, temperatures.highestTemperature);
    line("Lowest Temperature", temperatures.lowestValid, temperatures.lowestTemperature);
}

// Without valid data the whole section is left out, unlike the temperatures, whose heading and
// three lines are printed in any case.
void print_Humidity(const driveHumidityData& humidity)
{
    if (!humidity.humidityDataValid)
    {
        return;
    }
    printf("\tHumidity Data:\n");
    if (humidity.currentHumidity == HUMIDITY_INVALID_READING)
    {
        printf("\t\tCurrent Humidity (%%): Invalid Reading\n");
    }
    else
    {
        printf("\t\tCurrent Humidity (%%): %u\n", humidity.currentHumidity);
    }
    // The valid flag is tested before the value, so the invalid-reading mark is recognised only in
    // a field that the drive did supply.
    const auto line = [](const char* label, bool valid, uint8_t value) {
        if (!valid)
        {
            printf("\t\t%s (%%): Not Reported\n", label);
        }
        else if (value == HUMIDITY_INVALID_READING)
        {
            printf("\t\t%s (%%): Invalid Reading\n", label);
        }
        else
        {
            printf("\t\t%s (%%): %u\n", label, value);
        }
    };
    line("Highest Humidity", humidity.highestValid, humidity.highestHumidity);
    line("Lowest Humidity", humidity.lowestValid, humidity.lowestHumidity);
}

// Uses the sector count held in maxLBA and turns to the cylinder, head and sector geometry only
// when that is 0. If neither gives a size above zero, or the count is marked unknown, the line
// says so.
void print_Capacity_Lines(const driveInformationSAS_SATA& info)
{
    const driveCHSGeometry& chs = info.chsGeometry;
    // The factors are converted before multiplying, because an integer product of a large sector
    // count and the sector size could wrap.
    double bytes = static_cast<double>(info.logicalSectorSize) * static_cast<double>(info.maxLBA);
    if (info.maxLBA == 0 && chs.chsGeometryValid)
    {
        // The current capacity wins over the default geometry. When it is 0, 16383 cylinders, 16
        // heads and 63 sectors give 16514064 sectors, which at 512 bytes is 8455200768 bytes.
        const double sectors = chs.currentCHSCapacity != 0
                                   ? static_cast<double>(chs.currentCHSCapacity)
                                   : static_cast<double>(chs.defaultCylinders) * chs.defaultHeads *
                                         chs.defaultSectorsPerTrack;
        bytes = static_cast<double>(info.logicalSectorSize) * sectors;
    }
    if (bytes > 0 && !info.maxLBAUnknown)
    {
        drive_report::print_Capacity("\tDrive Capacity", bytes);
    }
    else
    {
        // Neither a capacity nor a geometry could be read (READ CAPACITY
        // (10)'s FFFFFFFFh with the 16-byte form unreadable is no capacity).
        printf("\tDrive Capacity: Not Reported\n");
    }
    // Both 0 and the all-ones value count as no native limit. The line is dropped here, while
    // print_Addressing prints "Not Reported" for the same two values.
    if (info.nativeMaxLBA != 0 && info.nativeMaxLBA != UINT64_MAX)
    {
        drive_report::print_Capacity("\tNative Drive Capacity", static_cast<double>(info.nativeMaxLBA) *
                                                                    static_cast<double>(info.logicalSectorSize));
    }
}

// The time is kept in minutes and shown twice: times 60 as seconds for the split into time parts,
// and divided by 60 as decimal hours, so 90 minutes appears as 1.50. The valid flag keeps a
// missing time from showing as zero.
void print_Power_On_Time(const driveInformationSAS_SATA& info)
{
    printf("\tPower On Time: ");
    if (info.powerOnMinutesValid)
    {
        print_Seconds_As_Time_Parts(info.powerOnMinutes * 60);
    }
    else
    {
        printf("Not Reported");
    }
    printf("\n");
    printf("\tPower On Hours: ");
    if (info.powerOnMinutesValid)
    {
        printf("%0.02f", static_cast<double>(info.powerOnMinutes) / 60.0);
    }
    else
    {
        printf("Not Reported");
    }
    printf("\n");
}

void print_Addressing(const driveInformationSAS_SATA& info)
{
    const driveCHSGeometry& chs = info.chsGeometry;
    // The geometry lines need a valid geometry, a maxLBA of 0 and no unknown mark, all three
    // together. Any other mix takes the block address form, even when it has just "Not Reported"
    // to show.
    if (!chs.chsGeometryValid || info.maxLBA != 0 || info.maxLBAUnknown)
    {
        if (info.maxLBAUnknown)
        {
            printf("\tMaxLBA: Not Reported\n");
        }
        else
        {
            printf("\tMaxLBA: %" PRIu64 "\n", info.maxLBA);
        }
        printf("\tNative MaxLBA: ");
        if (info.nativeMaxLBA == 0 || info.nativeMaxLBA == UINT64_MAX)
        {
            printf("Not Reported\n");
        }
        else
        {
            printf("%" PRIu64 "\n", info.nativeMaxLBA);
        }
    }
    else
    {
        printf("\tDefault CHS: %u | %u | %u\n", chs.defaultCylinders, chs.defaultHeads, chs.defaultSectorsPerTrack);
        printf("\tCurrent CHS: %u | %u | %u\n", chs.currentCylinders, chs.currentHeads, chs.currentSectorsPerTrack);
        uint32_t simulated = 0;
        // One zero factor would make the product 0, so the current geometry is used only when it
        // is valid and complete; otherwise the default one stands in. 1024 cylinders, 16 heads and
        // 63 sectors give 1032192.
        if (chs.currentCHSValid && chs.currentCylinders != 0 && chs.currentHeads != 0 && chs.currentSectorsPerTrack != 0)
        {
            simulated = static_cast<uint32_t>(chs.currentCylinders) * chs.currentHeads * chs.currentSectorsPerTrack;
        }
        else
        {
            simulated = static_cast<uint32_t>(chs.defaultCylinders) * chs.defaultHeads * chs.defaultSectorsPerTrack;
        }
        printf("\tSimulated MaxLBA: %u\n", simulated);
    }
    // Corrupt format is tested before the sizes, so it replaces them even when the record holds
    // nonzero values.
    if (info.mediumFormatCorrupt)
    {
        printf("\tLogical Sector Size (B): Format Corrupt\n");
        printf("\tPhysical Sector Size (B): Format Corrupt\n");
        printf("\tSector Alignment: Format Corrupt\n");
    }
    else if (info.logicalSectorSize == 0)
    {
        // The capacity reply that carries the sizes could not be read.
        printf("\tLogical Sector Size (B): Not Reported\n");
        printf("\tPhysical Sector Size (B): Not Reported\n");
        printf("\tSector Alignment: Not Reported\n");
    }
    else
    {
        // Each line from its own source: a field the drive did not give is
        // not reported, whatever the other says.
        printf("\tLogical Sector Size (B): %u\n", info.logicalSectorSize);
        if (info.physicalSectorSizeUnknown)
        {
            printf("\tPhysical Sector Size (B): Not Reported\n");
        }
        else
        {
            printf("\tPhysical Sector Size (B): %u\n", info.physicalSectorSize);
        }
        if (info.lowestAlignedSectorUnknown)
        {
            printf("\tSector Alignment: Not Reported\n");
        }
        else
        {
            printf("\tSector Alignment: %u\n", info.lowestAlignedSector);
        }
    }
}

void print_Rotation_And_Form_Factor(const driveInformationSAS_SATA& info)
{
    printf("\tRotation Rate (RPM): ");
    // The field mixes markers and speeds: 0 is no report, 1 means solid state, and anything else
    // is printed as revolutions, such as 7200. The value 1 also switches on the endurance lines in
    // print_Caches_And_Endurance.
    if (info.rotationRate == 0)
    {
        printf("Not Reported\n");
    }
    else if (info.rotationRate == 1)
    {
        printf("SSD\n");
    }
    else
    {
        printf("%u\n", info.rotationRate);
    }
    if (info.isWriteProtected)
    {
        printf("\tMedium is write protected!\n");
    }
    printf("\tForm Factor: ");
    constexpr const char* FORM_FACTORS[] = {"Not Reported", "5.25\"", "3.5\"", "2.5\"", "1.8\"", "Less than 1.8\"",
                                            "mSATA",        "M.2",    "MicroSSD", "CFast"};
    // The bound of 10 matches the table, so code 3 prints 2.5" and a code of 10 or more falls back
    // to the same text as code 0.
    printf("%s\n", info.formFactor < 10 ? FORM_FACTORS[info.formFactor] : "Not Reported");
}

// Here speedType tells which of the three speed records is to be read, so it is looked at only
// after speedIsValid. A type without a case is shown as not reported.
void print_Interface_Speed(const interfaceSpeed& speed)
{
    printf("\tInterface speed:\n");
    if (!speed.speedIsValid)
    {
        printf("\t\tNot Reported\n");
        return;
    }
    switch (speed.speedType)
    {
    case INTERFACE_SPEED_SERIAL:
    {
        const serialInterfaceSpeed& serial = speed.serialSpeed;
        if (serial.numberOfPorts == 0)
        {
            printf("\t\tNot Reported\n");
        }
        else if (serial.numberOfPorts == 1)
        {
            // A single port is printed without a port heading, and its data is expected at index
            // 0.
            printf("\t\tMax Speed (Gb/s): %s\n", serial_Speed_Name(serial.portSpeedsMax[0]));
            printf("\t\tNegotiated Speed (Gb/s): %s\n", serial_Speed_Name(serial.portSpeedsNegotiated[0]));
        }
        else
        {
            // The loop stops at two ports or at the reported number, whichever is lower, so a
            // record that claims four ports still lists ports 0 and 1.
            for (uint8_t port = 0; port < 2 && port < serial.numberOfPorts; ++port)
            {
                printf("\t\tPort %u", port);
                if (port == serial.activePortNumber)
                {
                    printf(" (Current Port)");
                }
                printf("\n");
                printf("\t\t\tMax Speed (GB/s): %s\n", serial_Speed_Name(serial.portSpeedsMax[port]));
                printf("\t\t\tNegotiated Speed (Gb/s): %s\n", serial_Speed_Name(serial.portSpeedsNegotiated[port]));
            }
        }
        break;
    }
    case INTERFACE_SPEED_PARALLEL:
    {
        const parallelInterfaceSpeed& parallel = speed.parallelSpeed;
        printf("\t\tMax Speed (MB/s): %0.02f", parallel.maxSpeed);
        // The mode name has a flag of its own and is added only when that is set; a speed without
        // a name is still printed.
        if (parallel.maxModeNameValid)
        {
            printf(" (%s)", parallel.maxModeName);
        }
        printf("\n");
        printf("\t\tNegotiated Speed (MB/s): ");
        if (parallel.negotiatedValid)
        {
            printf("%0.02f", parallel.negotiatedSpeed);
            if (parallel.negModeNameValid)
            {
                printf(" (%s)", parallel.negModeName);
            }
            printf("\n");
        }
        else
        {
            printf("Not Reported\n");
        }
        // Cable details need both kind 1 and the valid flag. For any other kind the block is left
        // out without a message.
        if (parallel.cableInfoKind == 1 && parallel.cableInfoValid)
        {
            printf("\t\tCabling Detected: %s\n", parallel.cable80PinDetected ? "80-pin Cable" : "40-pin Cable");
            printf("\t\tDevice Number: %u\n", parallel.deviceNumber);
            // The text starts as "Unknown" so that a source other than 1 or 2 still prints
            // something meaningful.
            const char* source = "Unknown";
            if (parallel.deviceNumberSource == 1)
            {
                source = "Jumper";
            }
            else if (parallel.deviceNumberSource == 2)
            {
                source = "Cable Select";
            }
            printf("\t\tDevice Set by: %s\n", source);
        }
        break;
    }
    case INTERFACE_SPEED_LEGACY_CLASS:
    {
        const legacyRateClassSpeed& legacy = speed.legacyRateClass;
        // Tested from the fastest class down, so when several flags are set the highest rate is
        // the one printed.
        if (legacy.rateAbove10Mbps)
        {
            printf("\t\t>10Mb/s\n");
        }
        else if (legacy.rate5To10Mbps)
        {
            printf("\t\t>5Mb/s & <10Mb/s\n");
        }
        else if (legacy.rateUpTo5Mbps)
        {
            printf("\t\t<5Mb/s\n");
        }
        else
        {
            printf("\t\tNot Reported\n");
        }
        break;
    }
    default:
        printf("\t\tNot Reported\n");
        break;
    }
}

void print_Workload(const driveInformationSAS_SATA& info)
{
    printf("\tAnnualized Workload Rate (TB/yr): ");
    // The rate is of the bytes read and written both: a total the drive did
    // not report (0 here, "Not Reported" below) is no count of 0 bytes, and a
    // rate from the other total alone is no rate the drive's counts give.
    if (info.totalBytesRead == 0 || info.totalBytesWritten == 0)
    {
        printf("Not Reported\n");
    }
    else if (info.powerOnMinutesValid && info.powerOnMinutes != 0)
    {
        const double terabytes = static_cast<double>(info.totalBytesRead) / 1.0e12 +
                                 static_cast<double>(info.totalBytesWritten) / 1.0e12;
        // There are 525600 minutes in a 365-day year. 20 TB read and 30 TB written in 262800
        // minutes, half a year, give 2 times 50, printed as 100.00.
        printf("%0.02f\n", 525600.0 / static_cast<double>(info.powerOnMinutes) * terabytes);
    }
    else
    {
        // Without a power-on time there is no rate to state.
        printf("Not Reported\n");
    }
    drive_report::print_Metric_If_Known("\tTotal Bytes Read ", info.totalBytesRead != 0,
                                        static_cast<double>(info.totalBytesRead));
    drive_report::print_Metric_If_Known("\tTotal Bytes Written ", info.totalBytesWritten != 0,
                                        static_cast<double>(info.totalBytesWritten));
    // A rate of 0 or below prints nothing, so a missing line can mean either no use or no report.
    if (info.utilizationRate > 0)
    {
        printf("\tDrive Reported Utilization (%%): %0.04f\n", info.utilizationRate);
    }
}

void print_Caches_And_Endurance(const driveInformationSAS_SATA& info)
{
    printf("\tEncryption Support: ");
    drive_report::print_Encryption(info.encryptionSupport);
    if (info.trustedCommandsBlocked)
    {
        printf("\t\tWARNING: OS/driver/HBA is blocking TCG commands over passthrough. Please enable it before "
               "running any TCG commands\n");
    }
    // A missing cache size is stated, but a missing hybrid cache further down is passed over,
    // since 0 there may simply mean that the drive has none.
    if (info.cacheSize != 0)
    {
        drive_report::print_Binary("\tCache Size ", static_cast<double>(info.cacheSize));
    }
    else
    {
        printf("\tCache Size (MiB): Not Reported\n");
    }
    if (info.hybridFlashCacheSize != 0)
    {
        drive_report::print_Binary("\tHybrid NAND Cache Size ", static_cast<double>(info.hybridFlashCacheSize));
    }
    // Endurance is shown only when the rotation rate carries the solid state marker 1. A negative
    // percentage stands for no value, so a drive at exactly 0 percent used is still reported as 0.
    if (info.rotationRate == 1)
    {
        if (info.percentEnduranceUsed >= 0)
        {
            printf("\tPercentage Used Endurance Indicator (%%): %0.05f\n", info.percentEnduranceUsed);
        }
        else
        {
            printf("\tPercentage Used Endurance Indicator (%%): Not Reported\n");
        }
        if (info.totalWritesToFlash != 0)
        {
            if (info.totalLBAsWritten != 0)
            {
                printf("\tWrite Amplification (%%): %0.02f\n",
                       static_cast<double>(info.totalWritesToFlash) / static_cast<double>(info.totalLBAsWritten));
            }
            else
            {
                printf("\tWrite Amplification (%%): 0\n");
            }
        }
    }
    // Support is tested first, so an enabled flag on an unsupported setting is ignored. The
    // non-volatile cache does not use this helper: its line disappears when unsupported instead of
    // saying so.
    const auto setting = [](const char* label, bool supported, bool enabled) {
        printf("\t%s: %s\n", label, supported ? (enabled ? "Enabled" : "Disabled") : "Not Supported");
    };
    setting("Read Look-Ahead", info.readLookAheadSupported, info.readLookAheadEnabled);
    if (info.nvCacheSupported)
    {
        printf("\tNon-Volatile Cache: %s\n", info.nvCacheEnabled ? "Enabled" : "Disabled");
    }
    setting("Write Cache", info.writeCacheSupported, info.writeCacheEnabled);
}

void print_States(const driveInformationSAS_SATA& info)
{
    const driveLowCurrentSpinup& spinup = info.lowCurrentSpinup;
    if (spinup.lowCurrentSpinupValid)
    {
        printf("\tLow Current Spinup: ");
        // The state has two scales, depending on where it came from. By SCT, 1 is enabled, 2
        // disabled and 3 ultra low; otherwise 0 is disabled and anything from 1 up enabled. The
        // same 2 therefore prints "Disabled" in one case and "Enabled" in the other.
        if (spinup.lowCurrentSpinupBySCT)
        {
            switch (spinup.lowCurrentSpinupState)
            {
            case 2:
                printf("Disabled\n");
                break;
            case 3:
                printf("Ultra Low Enabled\n");
                break;
            case 1:
                printf("Enabled\n");
                break;
            default:
                printf("Unknown/Invalid state: %X\n", static_cast<uint16_t>(spinup.lowCurrentSpinupState));
                break;
            }
        }
        else
        {
            printf("%s\n", spinup.lowCurrentSpinupState < 1 ? "Disabled" : "Enabled");
        }
    }
    printf("\tSMART Status: ");
    constexpr const char* SMART_STATES[] = {"Good", "Tripped"};
    // Values 0 and 1 index the table, and 2 or more is reported as unknown, so a record without a
    // SMART result must not be left at 0, which prints "Good".
    printf("%s\n", info.smartStatus < 2 ? SMART_STATES[info.smartStatus] : "Unknown or Not Supported");
    printf("\tATA Security Information: ");
    const ataSecurityStatus& security = info.ataSecurityInformation;
    if (security.securitySupported)
    {
        printf("Supported");
        const std::pair<bool, const char*> flags[] = {{security.securityEnabled, ", Enabled"},
                                                      {security.securityLocked, ", Locked"},
                                                      {security.securityFrozen, ", Frozen"},
                                                      {security.securityCountExpired, ", Password Count Expired"}};
        // The flags are added in table order behind "Supported", so a drive with security enabled
        // and frozen prints "Supported, Enabled, Frozen". None of them is looked at when security
        // is unsupported.
        for (const auto& [set, text] : flags)
        {
            if (set)
            {
                printf("%s", text);
            }
        }
        printf("\n");
    }
    else
    {
        printf("Not Supported\n");
    }
    // Zero prints no line at all, so the first name merely keeps the others in position: 1 gives
    // "Host Aware" and 2 "Device Managed". From 4 up the text falls back to no zoned device.
    if (info.zonedDevice != 0)
    {
        constexpr const char* ZONED[] = {"Not a Zoned Device", "Host Aware", "Device Managed", "Reserved"};
        printf("\tZoned Device Type: %s\n", info.zonedDevice < 4 ? ZONED[info.zonedDevice] : "Not a Zoned Device");
    }
    printf("\tFirmware Download Support: ");
    const driveFirmwareDownloadSupport& download = info.fwdlSupport;
    if (download.downloadSupported)
    {
        printf("Full");
        // The additions are independent of one another, except that the power cycle note belongs
        // to segmented download and is skipped without it. Segmented, deferred and DMA together
        // print "Full, Segmented, Deferred, DMA".
        if (download.segmentedSupported)
        {
            printf(", Segmented");
            if (download.activationNeedsPowerCycle)
            {
                printf(" as Deferred - Power Cycle Activation Only");
            }
        }
        if (download.deferredSupported)
        {
            printf(", Deferred");
        }
        if (download.dmaModeSupported)
        {
            printf(", DMA");
        }
    }
    else
    {
        printf("Not Supported");
    }
    printf("\n");
    if (info.lunCount != 0)
    {
        printf("\tNumber of Logical Units: %u\n", info.lunCount);
    }
    if (info.concurrentPositioningRanges != 0)
    {
        printf("\tNumber of Concurrent Ranges: %u\n", info.concurrentPositioningRanges);
    }
}

void print_Lists_And_Adapter(const driveInformationSAS_SATA& info)
{
    printf("\tSpecifications Supported:\n");
    if (info.numberOfSpecificationsSupported == 0)
    {
        printf("\t\tNone reported by device.\n");
    }
    // The stored count is not relied on alone: the second bound keeps an oversized count from
    // running past the array. The feature loop below does the same with its own limit.
    for (uint8_t index = 0; index < info.numberOfSpecificationsSupported && index < MAX_SUPPORTED_SPECIFICATIONS;
         ++index)
    {
        printf("\t\t%s\n", info.specificationsSupported[index]);
    }
    printf("\tFeatures Supported:\n");
    if (info.numberOfFeaturesSupported == 0)
    {
        printf("\t\tNone reported or an error occurred while trying to determine\n\t\tthe features.\n");
    }
    for (uint8_t index = 0; index < info.numberOfFeaturesSupported && index < MAX_SUPPORTED_FEATURES; ++index)
    {
        printf("\t\t%s\n", info.featuresSupported[index]);
    }
    const adapterInfo& adapter = info.adapterInformation;
    printf("\tAdapter Information:\n");
    printf("\t\tAdapter Type: ");
    switch (adapter.infoType)
    {
    case ADAPTER_INFO_USB:
        printf("USB\n");
        break;
    case ADAPTER_INFO_PCI:
        printf("PCI\n");
        break;
    case ADAPTER_INFO_IEEE1394:
        printf("IEEE1394\n");
        break;
    default:
        printf("Unknown\n");
        break;
    }
    // Identifiers are padded to four hex digits, so 1A2 prints as 01A2h. Validity is a separate
    // flag, which lets an identifier of 0 be printed as 0000h.
    const auto identity = [](const char* label, bool valid, uint32_t value) {
        if (valid)
        {
            printf("\t\t%s: %04Xh\n", label, value);
        }
        else
        {
            printf("\t\t%s: Not available.\n", label);
        }
    };
    identity("Vendor ID", adapter.vendorIDValid, adapter.vendorID);
    identity("Product ID", adapter.productIDValid, adapter.productID);
    identity("Revision", adapter.revisionValid, adapter.revision);
    if (adapter.specifierIDValid)
    {
        printf("\t\tSpecifier ID: %04Xh\n", adapter.specifierID);
    }
    // Two or more logical units are taken as several actuators. The same count appears in
    // print_States, where a count of 1 is printed but does not lead to this note.
    if (info.lunCount >= 2)
    {
        printf("This device has multiple actuators. Some commands/features may affect more than one actuator.\n");
    }
}

// The records are allocated with safe_calloc and not with new, so the smart pointer has to release
// them with free instead of its default delete.
struct tInfoFree
{
    void operator()(driveInformation* info) const { free(info); }
};
using tInfoRecord = std::unique_ptr<driveInformation, tInfoFree>;

// Returns an empty pointer when the allocation fails, and callers test for that. The type is
// stored at once because print_Device_Information_By_Type picks the member to read by it.
tInfoRecord new_Record(int32_t infoType)
{
    tInfoRecord record(static_cast<driveInformation*>(safe_calloc(1, sizeof(driveInformation))));
    if (record)
    {
        record->infoType = infoType;
    }
    return record;
}

// Whether the report reads the SCSI-form (translator) record: side by side
// with the drive's own record, merged with it behind a USB or IEEE 1394
// bridge, or printed alone when the drive has no record of its own. Decided
// before that record is gathered, so a drive whose report never reads it is
// not sent the SCSI gather's commands.
bool translator_Record_Read(const tDevice* device, bool showChildInfo, bool haveAta, bool haveNvme)
{
    const eDriveType driveType = device->drive_info.driveType;
    // Such a device is treated as ATA when gathering, even if its type is SCSI_DRIVE. The same
    // expression stands in print_Drive_Information, and the two must agree.
    const bool maybeUsbNvme = device->drive_info.passThroughHackSet.PEMUNV && driveType != NVME_DRIVE;
    // This and the tests below mirror the print branches of print_Drive_Information. If one side
    // changes alone, the report could print or merge a SCSI record that was never gathered.
    if (showChildInfo && !(driveType == SCSI_DRIVE && !maybeUsbNvme) && (haveAta || haveNvme))
    {
        return true;
    }
    const eInterfaceType interface = device->drive_info.interfaceType;
    const bool bridged = interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE;
    if ((bridged && haveAta && driveType == ATA_DRIVE) ||
        (interface == USB_INTERFACE && haveNvme && driveType == NVME_DRIVE))
    {
        return true;
    }
    // What remains is the record printed alone. The SCSI form is needed unless an ATA or NVMe
    // drive has its own record, so it also covers a drive whose own record could not be allocated.
    return !(driveType == ATA_DRIVE && haveAta) && !(driveType == NVME_DRIVE && haveNvme);
}
} // namespace

// Prints the sections in a fixed order from a record that must be complete beforehand; nothing is
// read from the drive here. Model, serial number and firmware lines appear even when empty, while
// the other identity strings are dropped if their first character is zero.
void print_SAS_SATA_Device_Information(const driveInformationSAS_SATA* driveInfo)
{
    if (driveInfo == nullptr)
    {
        return;
    }
    const driveInformationSAS_SATA& info = *driveInfo;
    if (info.vendorID[0] != '\0')
    {
        printf("\tVendor ID: %s\n", info.vendorID);
    }
    printf("\tModel Number: %s\n", info.modelNumber);
    printf("\tSerial Number: %s\n", info.serialNumber);
    if (info.pcbaSerialNumber[0] != '\0')
    {
        printf("\tPCBA Serial Number: %s\n", info.pcbaSerialNumber);
    }
    printf("\tFirmware Revision: %s\n", info.firmwareRevision);
    if (info.satVendorID[0] != '\0')
    {
        printf("\tSAT Vendor ID: %s\n", info.satVendorID);
    }
    if (info.satProductID[0] != '\0')
    {
        printf("\tSAT Product ID: %s\n", info.satProductID);
    }
    if (info.satProductRevision[0] != '\0')
    {
        printf("\tSAT Product Rev: %s\n", info.satProductRevision);
    }
    printf("\tWorld Wide Name: ");
    if (info.worldWideNameSupported)
    {
        // Leading zeros are kept so that the name has 16 digits. A valid extension follows without
        // a separator, which makes one 32-digit number.
        printf("%016" PRIX64, info.worldWideName);
        if (info.worldWideNameExtensionValid)
        {
            printf("%016" PRIX64, info.worldWideNameExtension);
        }
    }
    else
    {
        printf("Not Supported");
    }
    printf("\n");
    if (info.dateOfManufactureValid)
    {
        printf("\tDate Of Manufacture: Week %u, %u\n", info.manufactureWeek, info.manufactureYear);
    }
    if (info.copyrightValid && info.copyrightInfo[0] != '\0')
    {
        printf("\tCopyright: %s\n", info.copyrightInfo);
    }
    print_Capacity_Lines(info);
    print_Temperatures(info.temperatureData);
    print_Humidity(info.humidityData);
    print_Power_On_Time(info);
    print_Addressing(info);
    print_Rotation_And_Form_Factor(info);
    // A power-on time of -1.0 hours tells the self-test printer that the drive's age is not known;
    // 0.0 would look like a real reading.
    drive_report::print_Last_DST(info.dstInfo,
                                 info.powerOnMinutesValid ? static_cast<double>(info.powerOnMinutes) / 60.0 : -1.0);
    printf("\tLong Drive Self Test Time: ");
    if (info.longDSTTimeMinutes != 0)
    {
        print_Seconds_As_Time_Parts(info.longDSTTimeMinutes * 60);
    }
    else
    {
        printf("Not Supported");
    }
    printf("\n");
    print_Interface_Speed(info.interfaceSpeedInfo);
    print_Workload(info);
    print_Caches_And_Endurance(info);
    print_States(info);
    print_Lists_And_Adapter(info);
}

// The stored type decides which member of the record is read, so it must match the gatherer that
// filled it. Null or another type prints nothing.
void print_Device_Information_By_Type(const driveInformation* info)
{
    if (info == nullptr)
    {
        return;
    }
    if (info->infoType == DRIVE_INFO_SAS_SATA)
    {
        print_SAS_SATA_Device_Information(&info->sasSata);
    }
    else if (info->infoType == DRIVE_INFO_NVME)
    {
        (void)print_NVMe_Device_Information(&info->nvme);  // fails only for a null record
    }
}

// Prints the translator's view first and the drive's own second, without merging them. Either may
// be absent: a missing translator record is announced and the drive part still follows, while a
// missing drive record ends the report.
void print_External_Drive_Information(const driveInformation* translatorInfo, const driveInformation* driveInfo)
{
    if (translatorInfo != nullptr && translatorInfo->infoType == DRIVE_INFO_SAS_SATA)
    {
        printf("SCSI Translator Reported Information:\n");
        print_Device_Information_By_Type(translatorInfo);
    }
    else
    {
        printf("SCSI Translator Information Not Available.\n\n");
    }
    if (driveInfo == nullptr)
    {
        printf("Drive Information not available.\n");
        return;
    }
    switch (driveInfo->infoType)
    {
    case DRIVE_INFO_SAS_SATA:
        printf("ATA Reported Information:\n");
        break;
    case DRIVE_INFO_NVME:
        printf("NVMe Reported Information:\n");
        break;
    // Just this heading appears for an unknown type, since the print call below has no branch for
    // it.
    default:
        printf("Unknown device Information type:\n");
        break;
    }
    print_Device_Information_By_Type(driveInfo);
}

// Null and unlisted types also get a text, so the result can be printed without a check. The
// strings are literals, which the caller must not change or free.
const char* get_Drive_Type_String(const tDevice* device)
{
    if (device == nullptr)
    {
        return "Invalid device structure pointer";
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return "ATA";
    case SCSI_DRIVE:
        return "SCSI";
    case RAID_DRIVE:
        return "RAID";
    case NVME_DRIVE:
        return "NVMe";
    case ATAPI_DRIVE:
        return "ATAPI";
    case FLASH_DRIVE:
        return "FLASH";
    case LEGACY_TAPE_DRIVE:
        return "TAPE";
    default:
        return "UNKNOWN";
    }
}

// Works in three stages: allocate and gather the records that the report will use, choose side by
// side, merged or single output, then print. The choice depends on which records exist, so the
// pointers are tested along with the drive type throughout.
[[nodiscard]] opStatus print_Drive_Information(tDevice* device, bool showChildInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const eDriveType driveType = device->drive_info.driveType;
    const bool maybeUsbNvme = device->drive_info.passThroughHackSet.PEMUNV && driveType != NVME_DRIVE;
    // Allocated for all drive types, even when it will not be filled. An existing pointer is
    // therefore no proof of gathered data; translator_Record_Read decides that.
    tInfoRecord scsiRecord = new_Record(DRIVE_INFO_SAS_SATA);
    tInfoRecord ataRecord;
    tInfoRecord nvmeRecord;
    opStatus status = STATUS_SUCCESS;
    if (driveType == ATA_DRIVE || maybeUsbNvme)
    {
        ataRecord = new_Record(DRIVE_INFO_SAS_SATA);
        // A failed allocation is not an error at this point: the status stays a success, and the
        // later branches fall back to another record.
        if (ataRecord)
        {
            status = get_ATA_Drive_Information(device, &ataRecord->sasSata);
        }
    }
    else if (driveType == NVME_DRIVE)
    {
        nvmeRecord = new_Record(DRIVE_INFO_NVME);
        if (nvmeRecord)
        {
            status = get_NVMe_Drive_Information(device, &nvmeRecord->nvme);
        }
    }
    if (scsiRecord)
    {
        // The SCSI-form gather always completes, and its status replaces the
        // drive's own: a record the report does not read is not gathered.
        status = translator_Record_Read(device, showChildInfo, ataRecord != nullptr, nvmeRecord != nullptr)
                     ? get_SCSI_Drive_Information(device, &scsiRecord->sasSata)
                     : STATUS_SUCCESS;
    }
    // Once the SCSI-form record exists, a failure of the drive's own gather no longer reaches this
    // test, and the report goes on with what was collected.
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    if (!scsiRecord && !ataRecord && !nvmeRecord)
    {
        return STATUS_SUCCESS;
    }
    const bool drivePrintedAsAta = driveType == ATA_DRIVE || maybeUsbNvme;
    // Side by side output needs the SCSI record and one of the drive's own. A plain SCSI drive is
    // left out because it has no second view, and if a record is missing the code goes on to the
    // single or merged forms.
    if (showChildInfo && !(driveType == SCSI_DRIVE && !maybeUsbNvme) && scsiRecord && (ataRecord || nvmeRecord))
    {
        if (drivePrintedAsAta && ataRecord)
        {
            print_External_Drive_Information(scsiRecord.get(), ataRecord.get());
        }
        else if (driveType == NVME_DRIVE && nvmeRecord)
        {
            print_External_Drive_Information(scsiRecord.get(), nvmeRecord.get());
        }
        // Leaving here keeps the same data from being printed again in merged form.
        return STATUS_SUCCESS;
    }
    const eInterfaceType interface = device->drive_info.interfaceType;
    if (interface == USB_INTERFACE || interface == IEEE_1394_INTERFACE)
    {
        // The drive type is tested as well as the pointer, because an ATA record is also gathered
        // for a PEMUNV device of another type. Such a device skips the merge and ends with its
        // SCSI record.
        if (ataRecord && scsiRecord && driveType == ATA_DRIVE)
        {
            tInfoRecord merged = new_Record(DRIVE_INFO_SAS_SATA);
            if (!merged)
            {
                printf("Error allocating memory for USB - ATA drive info\n");
                return STATUS_MEMORY_FAILURE;
            }
            // The merge writes to a third record, whose type is SAS/SATA. The SCSI and ATA records
            // stay separate inputs, and all three are released when their pointers go out of
            // scope.
            generate_External_Drive_Information(&merged->sasSata, &scsiRecord->sasSata, &ataRecord->sasSata);
            print_Device_Information_By_Type(merged.get());
            return STATUS_SUCCESS;
        }
        // Narrower than the ATA case: NVMe data is merged behind USB but not behind IEEE 1394,
        // where the drive's own record is printed alone.
        if (interface == USB_INTERFACE && driveType == NVME_DRIVE && nvmeRecord && scsiRecord)
        {
            tInfoRecord merged = new_Record(DRIVE_INFO_SAS_SATA);
            if (!merged)
            {
                printf("Error allocating memory for USB - NVMe drive info\n");
                return STATUS_MEMORY_FAILURE;
            }
            // The merged record is in SAS/SATA form although one source is NVMe, so the print call
            // below uses the SAS/SATA layout and not the NVMe one.
            generate_External_NVMe_Drive_Information(&merged->sasSata, &scsiRecord->sasSata, &nvmeRecord->nvme);
            print_Device_Information_By_Type(merged.get());
            return STATUS_SUCCESS;
        }
    }
    // The drive's own record comes before the SCSI one. An ATA drive on a SATA port prints its ATA
    // record here, and for it the SCSI record was allocated but not gathered.
    if (driveType == ATA_DRIVE && ataRecord)
    {
        print_Device_Information_By_Type(ataRecord.get());
    }
    else if (driveType == NVME_DRIVE && nvmeRecord)
    {
        print_Device_Information_By_Type(nvmeRecord.get());
    }
    else if (scsiRecord)
    {
        print_Device_Information_By_Type(scsiRecord.get());
    }
    else
    {
        printf("Error allocating memory to get device information.\n");
    }
    return STATUS_SUCCESS;
}

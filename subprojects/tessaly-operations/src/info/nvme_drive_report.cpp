// The NVMe drive report of `-i`: controller, health and self-test lines,
// features, then the namespace.
#include "drive_info.h"
#include "drive_report_text.h"
#include "time_utils.h"

#include <cinttypes>
#include <cstdio>

namespace
{
// The parameter is a reference to an array of exactly 16 bytes, so a shorter field does not
// compile.
bool all_Zero(const uint8_t (&bytes)[16])
{
    for (const uint8_t value : bytes)
    {
        if (value != 0)
        {
            return false;
        }
    }
    return true;
}

// Prints the bytes in stored order as 32 hex digits. All zeros is how an identifier the drive
// lacks appears in the record.
void print_Identifier(const uint8_t (&bytes)[16])
{
    if (all_Zero(bytes))
    {
        printf("Not Supported\n");
        return;
    }
    for (const uint8_t value : bytes)
    {
        printf("%02X", value);
    }
    printf("\n");
}

// Meant for a record whose health log was read; the caller checks smartData.valid. It also takes
// the self-test result and the long test time from other parts of the record.
void print_Health(const driveInformationNVMe& info)
{
    const nvmeHealthInformation& health = info.smartData;
    printf("\tRead-Only Medium: %s\n", health.mediumIsReadOnly ? "True" : "False");
    printf("\tSMART Status: ");
    switch (health.smartStatus)
    {
    case 0:
        printf("Good\n");
        break;
    case 1:
        printf("Bad\n");
        break;
    // Status 2, which marks a log that could not be read, ends up here.
    default:
        printf("Unknown\n");
        break;
    }
    if (health.compositeTemperatureUnknown)
    {
        printf("\tComposite Temperature (K): Not Reported\n");
    }
    else
    {
        printf("\tComposite Temperature (K): %u\n", health.compositeTemperatureKelvin);
    }
    printf("\tPercent Used (%%): %u\n", health.percentageUsed);
    printf("\tAvailable Spare (%%): %u\n", health.availableSpare);
    printf("\tPower On Time: ");
    // An unknown count has been stored as 0 hours, so only the flag separates it from a new drive.
    if (health.powerOnHoursUnknown)
    {
        printf("Not Reported\n");
        printf("\tPower On Hours (hours): Not Reported\n");
    }
    else
    {
        uint8_t years = 0;
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        // The helper takes seconds, so hours are multiplied by 3600; as a double the product
        // cannot wrap.
        split_Seconds_Into_Time_Parts_Double(3600.0 * health.powerOnHoursAsDouble, &years, &days, &hours, &minutes,
                                             &seconds);
        print_Time_Parts(&years, &days, &hours, &minutes, &seconds);
        printf("\n");
        // A precision of 00 means no decimals: 1234 hours prints as "1234".
        printf("\tPower On Hours (hours): %0.00f\n", health.powerOnHoursAsDouble);
    }
    // -1.0 stands for an unknown power-on time, because 0 could be a real reading.
    drive_report::print_Last_DST(info.dstInfo, health.powerOnHoursUnknown ? -1.0 : health.powerOnHoursAsDouble);
    printf("\tLong Drive Self Test Time: ");
    if (info.controllerData.longDSTTimeMinutes != 0)
    {
        // The drive gives minutes and the helper wants seconds: 90 becomes 5400.
        print_Seconds_As_Time_Parts(info.controllerData.longDSTTimeMinutes * 60);
    }
    else
    {
        printf("Not Supported");
    }
    printf("\n");
    // One data unit is a thousand 512-byte blocks whatever the namespace's own block size, so a
    // count of 2 is 1,024,000 bytes.
    const double bytesRead = 512.0 * health.dataUnitsReadAsDouble * 1000.0;
    const double bytesWritten = 512.0 * health.dataUnitsWrittenAsDouble * 1000.0;
    printf("\tAnnualized Workload Rate (TB/yr): ");
    // Unknown counters hold 0 and would give a rate that looks real but is too low, so one missing
    // reading is enough to drop the figure.
    if (health.dataUnitsReadUnknown || health.dataUnitsWrittenUnknown || health.powerOnHoursUnknown)
    {
        printf("Not Reported\n");
    }
    else if (health.powerOnHoursAsDouble > 0)
    {
        // 525600 is the number of minutes in 365 days. With 10 TB moved in 4380 hours the factor
        // is 525600 / 262800 = 2, giving 20.00 TB a year.
        printf("%0.02f\n", (bytesRead / 1.0e12 + bytesWritten / 1.0e12) *
                               (525600.0 / (60.0 * health.powerOnHoursAsDouble)));
    }
    else
    {
        // No hours of use to spread the workload over.
        printf("Not Reported\n");
    }
    drive_report::print_Metric_If_Known("\tTotal Bytes Read ", !health.dataUnitsReadUnknown, bytesRead);
    drive_report::print_Metric_If_Known("\tTotal Bytes Written ", !health.dataUnitsWrittenUnknown, bytesWritten);
}

// A count of logical blocks in bytes, and as the count itself. Without a
// block size the bytes are unknown: "Not Reported", never a size of 0.
void print_Blocks(const char* label, uint64_t blocks, uint32_t blockSize)
{
    if (blockSize != 0)
    {
        // Both factors are converted before multiplying, so a large namespace cannot overflow an
        // integer. Very large results are rounded to a double's precision.
        drive_report::print_Capacity(label, static_cast<double>(blockSize) * static_cast<double>(blocks));
    }
    else
    {
        printf("%s: Not Reported\n", label);
    }
    // The count does not depend on the block size, so it is printed in both cases.
    printf("%s (LBAs): %" PRIu64 "\n", label, blocks);
}

void print_Namespace(const nvmeNamespaceInformation& ns)
{
    if (ns.namespaceSizeUnknown)
    {
        // A size of 0 names no last LBA: neither its bytes nor its count.
        printf("\tNamespace Size: Not Reported\n\tNamespace Size (LBAs): Not Reported\n");
    }
    else
    {
        print_Blocks("\tNamespace Size", ns.namespaceSize, ns.logicalBlockSize);
    }
    // Capacity and utilization have their own fields and are printed even when the size is
    // unknown.
    print_Blocks("\tNamespace Capacity", ns.namespaceCapacity, ns.logicalBlockSize);
    print_Blocks("\tNamespace Utilization", ns.namespaceUtilization, ns.logicalBlockSize);
    if (ns.logicalBlockSize != 0)
    {
        printf("\tLogical Block Size (B): %u\n", ns.logicalBlockSize);
    }
    else
    {
        printf("\tLogical Block Size (B): Not Reported\n");
    }
    printf("\tLogical Block Size Relative Performance: ");
    constexpr const char* PERFORMANCE[] = {"Best Performance", "Better Performance", "Good Performance",
                                           "Degraded Performance"};
    // The comparison keeps the index inside the four-entry table.
    printf("%s\n", ns.relativePerformance < 4 ? PERFORMANCE[ns.relativePerformance] : "Unknown Performance");
    // A zero here drops the line altogether instead of printing "Not Reported".
    if (ns.nvmCapacityAsDouble > 0)
    {
        drive_report::print_Capacity("\tNVM Capacity", ns.nvmCapacityAsDouble);
    }
    printf("\tNGUID: ");
    print_Identifier(ns.namespaceGloballyUniqueIdentifier);
    printf("\tEUI64: ");
    if (ns.ieeeExtendedUniqueIdentifier != 0)
    {
        // Padded to 16 digits so that leading zeros of the identifier are kept.
        printf("%016" PRIX64 "\n", ns.ieeeExtendedUniqueIdentifier);
    }
    else
    {
        printf("Not Supported\n");
    }
    printf("\tNamespace Features:\n");
    // The second limit keeps the loop inside the array should the count ever exceed it.
    for (uint8_t index = 0; index < ns.numberOfNamespaceFeatures && index < MAX_SUPPORTED_FEATURES; ++index)
    {
        printf("\t\t%s\n", ns.namespaceFeaturesSupported[index]);
    }
}
} // namespace

// Works from the record alone and sends nothing to the drive. Missing parts change the text but
// not the result: only a null record returns an error.
[[nodiscard]] opStatus print_NVMe_Device_Information(const driveInformationNVMe* driveInfo)
{
    if (driveInfo == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const nvmeControllerInformation& controller = driveInfo->controllerData;
    printf("NVMe Controller Information:\n");
    printf("\tModel Number: %s\n", controller.modelNumber);
    printf("\tSerial Number: %s\n", controller.serialNumber);
    printf("\tFirmware Revision: %s\n", controller.firmwareRevision);
    printf("\tIEEE OUI: ");
    if (controller.ieeeOUI != 0)
    {
        // Six digits keep the leading zeros of a three-byte OUI: 0x25 prints as 000025.
        printf("%06X\n", controller.ieeeOUI);
    }
    else
    {
        printf("Not Supported\n");
    }
    printf("\tPCI Vendor ID: %04X\n", controller.pciVendorID);
    printf("\tPCI Subsystem Vendor ID: %04X\n", controller.pciSubsystemVendorID);
    printf("\tController ID: ");
    if (controller.controllerID != 0)
    {
        printf("%04X\n", controller.controllerID);
    }
    else
    {
        printf("Not Supported\n");
    }
    printf("\tNVMe Version: ");
    // The version counts as missing only when all three parts are 0, so 1.0.0 is still printed.
    if (controller.majorVersion != 0 || controller.minorVersion != 0 || controller.tertiaryVersion != 0)
    {
        printf("%u.%u.%u\n", controller.majorVersion, controller.minorVersion, controller.tertiaryVersion);
    }
    else
    {
        printf("Not reported (NVMe 1.1 or older)\n");
    }
    printf("\tFGUID: ");
    print_Identifier(controller.fguid);
    if (controller.totalNVMCapacityAsDouble > 0)
    {
        drive_report::print_Capacity("\tTotal NVM Capacity", controller.totalNVMCapacityAsDouble);
        // The unallocated part appears only below a known total, and an amount of 0 is left out.
        if (controller.unallocatedNVMCapacityAsDouble > 0)
        {
            drive_report::print_Capacity("\tUnallocated NVM Capacity", controller.unallocatedNVMCapacityAsDouble);
        }
    }
    printf("\tWrite Cache: ");
    if (controller.volatileWriteCacheSupported)
    {
        printf("%s\n", controller.volatileWriteCacheEnabled ? "Enabled" : "Disabled");
    }
    else
    {
        // Also reached when the drive announced a cache but its state could not be read.
        printf("Not Supported\n");
    }
    printf("\tMaximum Number Of Namespaces: %u\n", controller.maxNumberOfNamespaces);
    printf("\tNumber of supported power states: %u\n", controller.numberOfPowerStatesSupported);
    // Without the health log this whole block is left out, including the self-test lines that
    // print_Health writes.
    if (driveInfo->smartData.valid)
    {
        print_Health(*driveInfo);
    }
    printf("\tEncryption Support: ");
    drive_report::print_Encryption(controller.encryptionSupport);
    printf("\tNumber of Firmware Slots: %u\n", controller.numberOfFirmwareSlots);
    printf("\tController Features:\n");
    for (uint8_t index = 0; index < controller.numberOfControllerFeatures && index < MAX_SUPPORTED_FEATURES; ++index)
    {
        printf("\t\t%s\n", controller.controllerFeaturesSupported[index]);
    }
    printf("\nNVMe Namespace Information:\n");
    if (driveInfo->namespaceData.valid)
    {
        print_Namespace(driveInfo->namespaceData);
    }
    else
    {
        // The rest of the report has already been printed, so a failed namespace read costs only
        // this section.
        printf("\tERROR: Could not get namespace data!\n");
    }
    printf("\n");
    return STATUS_SUCCESS;
}

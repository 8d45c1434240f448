// A drive in a USB or IEEE 1394 enclosure is seen twice: through the bridge's
// SCSI face and, by pass-through, as the ATA or NVMe drive itself. These
// merges make one record of the two.
#include "drive_info.h"

#include "device_geometry.h"
#include "device_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Replaces a text field with the bridge's text, at most maxLength characters.
template <size_t Size>
void take_Text(char (&destination)[Size], const char (&source)[Size], size_t maxLength)
{
    memset(destination, 0, Size);
    const size_t length = strnlen(source, std::min(maxLength, Size - 1));
    memcpy(destination, source, length);
}

void append_Specification(driveInformationSAS_SATA* record, const char* name)
{
    add_Specification_To_Supported_List(record->specificationsSupported, &record->numberOfSpecificationsSupported,
                                        name);
}

void append_Feature(driveInformationSAS_SATA* record, const char* name)
{
    add_Feature_To_Supported_List(record->featuresSupported, &record->numberOfFeaturesSupported, name);
}

// What a record says of the capacity and its blocks, as a source of the one
// rule (device_geometry.h); the sectors are taken whole from the record the
// rule names. A capacity counts only when it names blocks past LBA 0, of a
// size.
tGeometryAnswer capacity_Of(const driveInformationSAS_SATA& info)
{
    tGeometryAnswer answer{};
    answer.given = true;
    answer.logicalBlockSize = info.logicalSectorSize;
    answer.lastLBAKnown = !info.maxLBAUnknown && info.maxLBA != 0 && info.logicalSectorSize != 0;
    answer.lastLBA = info.maxLBA;
    return answer;
}

// The drive's own native maximum LBA in the blocks the merged record counts
// in, put there by the rule of its capacity: the last whole block of the
// bridge's size its bytes hold. A native maximum the drive did not give (0,
// all ones) stays as it is: not reported.
uint64_t native_In_Blocks(const tGeometryAnswer& bridge, const driveInformationSAS_SATA& drive)
{
    if (drive.nativeMaxLBA == 0 || drive.nativeMaxLBA == UINT64_MAX)
    {
        return drive.nativeMaxLBA;
    }
    tGeometryAnswer native = capacity_Of(drive);
    native.lastLBA = drive.nativeMaxLBA;
    native.lastLBAKnown = native.logicalBlockSize != 0;
    const tGeometryAnswer decided = geometry_Behind_Bridge(bridge, native);
    return decided.lastLBAKnown ? decided.lastLBA : 0;
}

// The merged record speaks of its sectors as the bridge's SCSI face does:
// the alignment is the lowest aligned LBA. The drive's own IDENTIFY gives
// the offset of LBA 0 inside its physical sector (word 209), turned into the
// same LBA when the drive's sectors stand; without the physical size it
// cannot be, and the alignment is not known.
void take_Sectors(driveInformationSAS_SATA& to, const driveInformationSAS_SATA& from, bool fromAta)
{
    to.physicalSectorSize = from.physicalSectorSize;
    to.physicalSectorSizeUnknown = from.physicalSectorSizeUnknown;
    to.lowestAlignedSector = from.lowestAlignedSector;
    to.lowestAlignedSectorUnknown = from.lowestAlignedSectorUnknown;
    if (!fromAta || from.lowestAlignedSectorUnknown)
    {
        return;
    }
    if (from.physicalSectorSizeUnknown)
    {
        to.lowestAlignedSector = 0;
        to.lowestAlignedSectorUnknown = true;
        return;
    }
    to.lowestAlignedSector =
        alignment_From_Lowest_Aligned_LBA(from.logicalSectorSize, from.physicalSectorSize, from.lowestAlignedSector);
}
} // namespace

void generate_External_Drive_Information(driveInformationSAS_SATA* externalInfo,
                                         const driveInformationSAS_SATA* scsiInfo,
                                         const driveInformationSAS_SATA* ataInfo)
{
    if (externalInfo == nullptr || scsiInfo == nullptr || ataInfo == nullptr)
    {
        return;
    }
    memcpy(externalInfo, ataInfo, sizeof(*externalInfo));
    take_Text(externalInfo->vendorID, scsiInfo->vendorID, T10_VENDOR_ID_LEN);
    take_Text(externalInfo->modelNumber, scsiInfo->modelNumber, MODEL_NUM_LEN);
    take_Text(externalInfo->serialNumber, scsiInfo->serialNumber, SERIAL_NUM_LEN);
    take_Text(externalInfo->firmwareRevision, scsiInfo->firmwareRevision, FW_REV_LEN);
    // The capacity and the sectors by the one rule of a drive behind a
    // bridge: the bridge's blocks (a capacity the bridge could not tell stays
    // unknown), bounded by the drive's own bytes where the two disagree; in
    // the same blocks the drive's own physical sector and alignment.
    const tGeometryAnswer bridge = capacity_Of(*scsiInfo);
    const tGeometryAnswer drive = capacity_Of(*ataInfo);
    const tGeometryAnswer decided = geometry_Behind_Bridge(bridge, drive);
    externalInfo->nativeMaxLBA = bridge_And_Drive_Disagree(bridge, drive) ? native_In_Blocks(bridge, *ataInfo)
                                                                            : scsiInfo->nativeMaxLBA;
    externalInfo->maxLBAUnknown = !decided.lastLBAKnown;
    externalInfo->maxLBA = decided.lastLBAKnown ? decided.lastLBA : 0;
    externalInfo->logicalSectorSize = decided.logicalBlockSize;
    const bool driveStands = drive_Geometry_Stands(bridge, drive);
    take_Sectors(*externalInfo, driveStands ? *ataInfo : *scsiInfo, driveStands);
    externalInfo->zonedDevice = scsiInfo->zonedDevice;
    if (ataInfo->rotationRate == 0 && scsiInfo->rotationRate != 0)
    {
        externalInfo->rotationRate = scsiInfo->rotationRate;
    }
    if (ataInfo->formFactor == 0 && scsiInfo->formFactor != 0)
    {
        externalInfo->formFactor = scsiInfo->formFactor;
    }
    if (!ataInfo->worldWideNameSupported && scsiInfo->worldWideNameSupported)
    {
        externalInfo->worldWideNameSupported = true;
        externalInfo->worldWideName = scsiInfo->worldWideName;
        externalInfo->worldWideNameExtensionValid = scsiInfo->worldWideNameExtensionValid;
        externalInfo->worldWideNameExtension = scsiInfo->worldWideNameExtension;
    }
    for (uint8_t index = 0; index < scsiInfo->numberOfSpecificationsSupported && index < MAX_SUPPORTED_SPECIFICATIONS;
         ++index)
    {
        if (!add_Specification_To_Supported_List(externalInfo->specificationsSupported,
                                                 &externalInfo->numberOfSpecificationsSupported,
                                                 scsiInfo->specificationsSupported[index]))
        {
            break;
        }
    }
}

void generate_External_NVMe_Drive_Information(driveInformationSAS_SATA* externalInfo,
                                              const driveInformationSAS_SATA* scsiInfo,
                                              const driveInformationNVMe* nvmeInfo)
{
    if (externalInfo == nullptr || scsiInfo == nullptr || nvmeInfo == nullptr)
    {
        return;
    }
    memcpy(externalInfo, scsiInfo, sizeof(*externalInfo));
    const nvmeHealthInformation& health = nvmeInfo->smartData;
    if (health.valid)
    {
        constexpr double BYTES_PER_DATA_UNIT = 512.0 * 1000.0;
        const uint32_t blockSize = nvmeInfo->namespaceData.logicalBlockSize;
        // What the health log holds no reading of is left as the bridge's
        // own answer gave it.
        if (!health.powerOnHoursUnknown)
        {
            externalInfo->powerOnMinutes = static_cast<uint64_t>(60 * health.powerOnHoursAsDouble);
            externalInfo->powerOnMinutesValid = true;
        }
        // Kelvin is unsigned: every reading is -273 C or above; one too hot
        // for the record's field is none it can hold.
        const int32_t celsius = static_cast<int32_t>(health.compositeTemperatureKelvin) - 273;
        if (!health.compositeTemperatureUnknown && celsius <= INT16_MAX)
        {
            externalInfo->temperatureData.temperatureDataValid = true;
            externalInfo->temperatureData.currentTemperature = static_cast<int16_t>(celsius);
        }
        // Without a readable namespace there is no block size: the block
        // counts stay unknown rather than divided by 0.
        const auto counter = [blockSize](bool unknown, double units, uint64_t* bytes, uint64_t* blocks) {
            if (unknown)
            {
                return;
            }
            *bytes = static_cast<uint64_t>(units * BYTES_PER_DATA_UNIT);
            *blocks = blockSize != 0 ? *bytes / blockSize : 0;
        };
        counter(health.dataUnitsReadUnknown, health.dataUnitsReadAsDouble, &externalInfo->totalBytesRead,
                &externalInfo->totalLBAsRead);
        counter(health.dataUnitsWrittenUnknown, health.dataUnitsWrittenAsDouble, &externalInfo->totalBytesWritten,
                &externalInfo->totalLBAsWritten);
        externalInfo->percentEnduranceUsed = health.percentageUsed;
        externalInfo->smartStatus = health.smartStatus;
    }
    externalInfo->dstInfo = nvmeInfo->dstInfo;
    externalInfo->longDSTTimeMinutes = nvmeInfo->controllerData.longDSTTimeMinutes;
    if (!externalInfo->writeCacheSupported)
    {
        externalInfo->writeCacheSupported = nvmeInfo->controllerData.volatileWriteCacheSupported;
        externalInfo->writeCacheEnabled = nvmeInfo->controllerData.volatileWriteCacheEnabled;
    }
    const nvmeControllerInformation& controller = nvmeInfo->controllerData;
    char version[MAX_SPEC_LENGTH] = {};
    if (controller.majorVersion != 0 || controller.minorVersion != 0 || controller.tertiaryVersion != 0)
    {
        snprintf(version, sizeof(version), "NVMe %u.%u.%u\n", controller.majorVersion, controller.minorVersion,
                 controller.tertiaryVersion);
    }
    else
    {
        snprintf(version, sizeof(version), "NVMe 1.1 or older\n");
    }
    append_Specification(externalInfo, version);
    for (uint8_t index = 0; index < controller.numberOfControllerFeatures && index < MAX_SUPPORTED_FEATURES; ++index)
    {
        const char* name = controller.controllerFeaturesSupported[index];
        if (externalInfo->numberOfFeaturesSupported >= MAX_SUPPORTED_FEATURES)
        {
            return;
        }
        append_Feature(externalInfo, name);
        if (strcmp(name, "Firmware Update") == 0)
        {
            externalInfo->fwdlSupport.downloadSupported = true;
            externalInfo->fwdlSupport.deferredSupported = true;
        }
    }
    if (nvmeInfo->namespaceData.valid)
    {
        const nvmeNamespaceInformation& ns = nvmeInfo->namespaceData;
        for (uint8_t index = 0; index < ns.numberOfNamespaceFeatures && index < MAX_SUPPORTED_FEATURES; ++index)
        {
            if (!add_Feature_To_Supported_List(externalInfo->featuresSupported,
                                               &externalInfo->numberOfFeaturesSupported,
                                               ns.namespaceFeaturesSupported[index]))
            {
                return;
            }
        }
    }
}

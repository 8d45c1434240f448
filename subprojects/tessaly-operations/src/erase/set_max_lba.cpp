// The addressable capacity of a drive: its native maximum LBA, a lower or
// the full maximum on ATA and SCSI drives, the full capacity before an
// erase, and whether a translator reports the ATA drive's own capacity.
#include "set_max_lba.h"

#include "ata_cmds.h"
#include "byte_order.h"
#include "ata_identify_view.h"
#include "ata_lba_access.h"
#include "ata_max_address_cmds.h"
#include "checked_allocation.h"
#include "device_configuration_overlay.h"
#include "device_geometry.h"
#include "device_helpers.h"
#include "os_device_services.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "time_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// Accessible Max Address Configuration: word 86 bit 15 (words 119-120
// valid) and word 119 bit 8.
bool accessible_Max_Address_Supported(const tDevice* device)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(86) && identify.bit(86, 15) && identify.valid_With_Signature(119) && identify.bit(119, 8);
}

// The Host Protected Area feature set: word 82 bit 10.
bool hpa_Supported(const tDevice* device)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(82) && identify.bit(82, 10);
}

// The SET MAX security extension is enabled: words 83 and 86 bit 8.
bool set_Max_Security_Enabled(const tDevice* device)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(83) && identify.bit(83, 8) && identify.valid(86) && identify.bit(86, 8);
}

constexpr uint32_t MODE_HEADER_10_LENGTH = 8;
constexpr uint32_t LONG_LBA_DESCRIPTOR_LENGTH = 16;
constexpr uint32_t MODE_BLOCK_DESCRIPTOR_LENGTH = MODE_HEADER_10_LENGTH + LONG_LBA_DESCRIPTOR_LENGTH;

// READ CAPACITY (10), or (16) when the 10-byte form names no capacity (cut,
// 0, FFFFFFFFh, a block length of 0), read back into the record's READ
// CAPACITY source beside the answer read before (read_Capacity_Read_Back),
// and the capacity and geometry decided again.
void refresh_SCSI_Capacity(tDevice* device)
{
    readCapacityAnswer ten{};
    readCapacityAnswer sixteen{};
    const bool tenAnswered = scsi_Read_Capacity_Answer(device, false, &ten) == STATUS_SUCCESS;
    bool sixteenAnswered = false;
    if (!tenAnswered || !ten.capacityNamed)
    {
        sixteenAnswered = scsi_Read_Capacity_Answer(device, true, &sixteen) == STATUS_SUCCESS;
    }
    record_Read_Capacity_Read_Back(
        device, read_Capacity_Geometry(tenAnswered ? &ten : nullptr, sixteenAnswered ? &sixteen : nullptr));
}

// The capacity of the ATA drive as its fresh IDENTIFY data gives it (the
// highest LBA; 0 when nothing is known).
uint64_t ata_Identify_Max_LBA(tDevice* device)
{
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!identify || ata_Identify(device, identify.get(), 512) != STATUS_SUCCESS)
    {
        return 0;
    }
    const ataIdentifyView words({identify.get(), 512});
    uint64_t count = 0;
    if (words.valid_With_Signature(83) && words.bit(83, 10))
    {
        const bool extended = words.valid(53) && words.bit(53, 1) && words.valid(69) && words.bit(69, 3);
        count = extended ? words.extended_Sectors() : words.lba48_Sectors();
    }
    else
    {
        count = words.lba28_Sectors();
    }
    return count == 0 ? 0 : count - 1;
}

// The capacity READ CAPACITY reports (the highest LBA); false when neither
// form brought one back. Nothing of the device record changes.
bool scsi_Reported_Max_LBA(tDevice* device, uint64_t* maxLBA)
{
    tGeometryAnswer capacity{};
    if (read_Scsi_Capacity(device, device->drive_info.scsiVersion, &capacity, nullptr) != STATUS_SUCCESS ||
        !capacity.lastLBAKnown)
    {
        return false;
    }
    *maxLBA = capacity.lastLBA;
    return true;
}

// The mode parameter header (10) and one long-LBA block descriptor came back
// whole: the only answer a new capacity may be written over.
bool long_Lba_Block_Descriptor_Returned(std::span<const uint8_t> returned)
{
    return scsi_Field_Returned(returned, 0, MODE_BLOCK_DESCRIPTOR_LENGTH) && (returned[4] & 0x01) != 0 &&
           get_Be(returned, 6, 2) == LONG_LBA_DESCRIPTOR_LENGTH;
}

// Reads the overlay of a drive that has one: it hides capacity when its
// maximum lies above the reference or beyond the native maximum.
opStatus overlay_Hides_Capacity(tDevice* device, uint64_t reference, uint64_t native, bool* hides)
{
    *hides = false;
    if (!is_DCO_Supported(device, nullptr))
    {
        return STATUS_SUCCESS;
    }
    dcoData overlay {};
    const opStatus read = dco_Identify(device, &overlay);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    *hides = reference < overlay.maxLBA - 1 || overlay.maxLBA - 1 > native;
    return STATUS_SUCCESS;
}

// Both capacities describe the same bytes: equal, or the ATA side one block
// larger. Behind a bridge that translates block sizes both are compared in
// bytes, the ATA side in the child drive's blocks.
bool capacities_Agree(const tDevice* device, uint64_t ataMax, uint64_t scsiMax)
{
    const bridgeInfo& bridge = device->drive_info.bridge_info;
    const uint64_t childBlock = bridge.childDeviceBlockSize;
    const uint64_t block = device->drive_info.deviceBlockSize;
    if (bridge.isValid && childBlock != 0 && block != 0 && childBlock != block)
    {
        uint64_t ataBytes = 0;
        uint64_t scsiBytes = 0;
        if (__builtin_mul_overflow(ataMax + 1, childBlock, &ataBytes) ||
            __builtin_mul_overflow(scsiMax + 1, block, &scsiBytes))
        {
            return false;
        }
        return ataBytes == scsiBytes || ataBytes == scsiBytes + childBlock;
    }
    return ataMax == scsiMax || ataMax == scsiMax + 1;
}
} // namespace

[[nodiscard]] opStatus get_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA)
{
    if (device == nullptr || nativeMaxLBA == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (accessible_Max_Address_Supported(device))
    {
        return ata_Get_Native_Max_Address_Ext(device, nativeMaxLBA);
    }
    if (hpa_Supported(device))
    {
        return ata_Read_Native_Max_Address(device, nativeMaxLBA,
                                           device->drive_info.ata_Options.fortyEightBitAddressSupported);
    }
    *nativeMaxLBA = UINT64_MAX;
    return STATUS_NOT_SUPPORTED;
}

opStatus get_Device_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA)
{
    if (device == nullptr || nativeMaxLBA == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *nativeMaxLBA = UINT64_MAX;
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return get_Native_Max_LBA(device, nativeMaxLBA);
}

opStatus ata_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint64_t nativeMax = 0;
    const opStatus native = get_Native_Max_LBA(device, &nativeMax);
    if (native != STATUS_SUCCESS)
    {
        return native;
    }
    // The drive's own last LBA, in the sectors these commands count (the
    // bridged drive's behind a bridge, whatever its face could tell); one
    // that is not known matches no target, and the command is sent.
    const bool recordedKnown = !drive_Capacity_Unknown(device);
    const uint64_t recorded = ata_Last_LBA(device);
    uint64_t target = newMaxLBA;
    if (reset)
    {
        target = nativeMax;
        if (recordedKnown && recorded == nativeMax - 1)
        {
            record_Drive_Last_LBA(device, nativeMax);
            return STATUS_SUCCESS;
        }
    }
    if (recordedKnown && recorded == target)
    {
        return STATUS_SUCCESS;
    }
    opStatus status = STATUS_NOT_SUPPORTED;
    if (accessible_Max_Address_Supported(device))
    {
        status = ata_Set_Accessible_Max_Address_Ext(device, target, changeId ? 1 : 0);
    }
    else if (hpa_Supported(device))
    {
        if (changeId)
        {
            printf("Change model number is not supported on this device\n");
            return STATUS_NOT_SUPPORTED;
        }
        if (device->drive_info.ata_Options.fortyEightBitAddressSupported)
        {
            status = ata_Set_Native_Max_Address_Ext(device, target, true);
        }
        else
        {
            if (target > 0x0FFFFFFF)
            {
                return STATUS_NOT_SUPPORTED;
            }
            status = ata_Set_Max(device, static_cast<uint32_t>(target), true);
        }
    }
    if (status == STATUS_SUCCESS)
    {
        record_Drive_Last_LBA(device, target);
    }
    return status;
}

opStatus ata_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset)
{
    return ata_Set_Max_LBA_2(device, newMaxLBA, reset, false);
}

opStatus set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ata_Set_Max_LBA_2(device, newMaxLBA, reset, changeId);
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return scsi_Set_Max_LBA_2(device, newMaxLBA, reset, changeId);
    }
    if (device->verbosityLevel != 0)
    {
        printf("Setting the max LBA is not supported on this device type at this time\n");
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset)
{
    return set_Max_LBA_2(device, newMaxLBA, reset, false);
}

opStatus scsi_Set_Max_LBA_2(tDevice* device, uint64_t newMaxLBA, bool reset, bool changeId)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(MODE_BLOCK_DESCRIPTOR_LENGTH, device->os_info.minimumAlignment);
    if (!mode)
    {
        fprintf(stderr, "calloc failure: %s\n", strerror(ENOMEM));
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t* data = mode.get();
    if (scsi_Mode_Sense_10(device, 0, MODE_BLOCK_DESCRIPTOR_LENGTH, 0, false, true, MPC_DEFAULT_VALUES, data) !=
            STATUS_SUCCESS ||
        !long_Lba_Block_Descriptor_Returned(scsi_Returned_Data(device, data, MODE_BLOCK_DESCRIPTOR_LENGTH)))
    {
        if (device->verbosityLevel != 0)
        {
            printf("Failed to retrieve block descriptor from device!\n");
        }
        return STATUS_FAILURE;
    }
    data[0] = 0;
    data[1] = 0;
    data[3] = changeId ? 0x20 : 0x00;
    data[4] |= 0x01;   // LONGLBA
    data[7] = 16;
    const uint64_t blocks = reset ? UINT64_MAX : newMaxLBA + 1;
    for (size_t byte = 0; byte < 8; ++byte)
    {
        data[8 + byte] = static_cast<uint8_t>(blocks >> (8 * (7 - byte)));
    }
    const opStatus select =
        scsi_Mode_Select_10(device, MODE_BLOCK_DESCRIPTOR_LENGTH, true, true, false, data, MODE_BLOCK_DESCRIPTOR_LENGTH);
    if (select != STATUS_SUCCESS)
    {
        return select;
    }
    if (reset)
    {
        refresh_SCSI_Capacity(device);
    }
    else
    {
        record_Read_Capacity_Last_LBA(device, newMaxLBA);
    }
    return STATUS_SUCCESS;
}

opStatus scsi_Set_Max_LBA(tDevice* device, uint64_t newMaxLBA, bool reset)
{
    return scsi_Set_Max_LBA_2(device, newMaxLBA, reset, false);
}

opStatus restore_Max_LBA_For_Erase(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return scsi_Set_Max_LBA_2(device, 0, true, false);
    }
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const bridgeInfo& bridge = device->drive_info.bridge_info;
    const uint64_t current = bridge.isValid ? bridge.childDeviceMaxLBA : device->drive_info.deviceMaxLBA;
    const bool securityExtension = set_Max_Security_Enabled(device);
    uint64_t native = 0;
    const opStatus nativeRead = get_Native_Max_LBA(device, &native);
    if (nativeRead != STATUS_SUCCESS)
    {
        return nativeRead;
    }
    bool overlayHides = false;
    if (current < native - 1)
    {
        if (ata_Set_Max_LBA_2(device, 0, true, false) != STATUS_SUCCESS)
        {
            return securityExtension ? STATUS_DEVICE_ACCESS_DENIED : STATUS_POWER_CYCLE_REQUIRED;
        }
        const opStatus overlay = overlay_Hides_Capacity(device, native - 1, native, &overlayHides);
        if (overlay != STATUS_SUCCESS)
        {
            return overlay;
        }
        return overlayHides && dco_Restore(device) != STATUS_SUCCESS ? STATUS_POWER_CYCLE_REQUIRED : STATUS_SUCCESS;
    }
    const opStatus overlay = overlay_Hides_Capacity(device, current, native, &overlayHides);
    if (overlay != STATUS_SUCCESS)
    {
        return overlay;
    }
    return overlayHides ? dco_Restore(device) : STATUS_SUCCESS;
}

bool get_SCSI_MaxLBA(tDevice* device, bool retry)
{
    if (device == nullptr)
    {
        return false;
    }
    const eDriveType type = device->drive_info.driveType;
    if (type == SCSI_DRIVE || type == NVME_DRIVE)
    {
        return true;
    }
    if (type != ATA_DRIVE)
    {
        return false;
    }
    constexpr uint32_t ATA_INFORMATION_LENGTH = 572;
    for (bool retryPass = retry;; retryPass = true)
    {
        // Asking for the ATA information page makes some translators
        // refresh their copy of the drive's IDENTIFY data.
        tAlignedBuffer vpd = make_Zeroed_Aligned_Buffer(ATA_INFORMATION_LENGTH, device->os_info.minimumAlignment);
        if (vpd)
        {
            (void)scsi_Inquiry(device, vpd.get(), ATA_INFORMATION_LENGTH, VPD_PAGE_ATA_INFORMATION, true, false);
        }
        if (retryPass && os_Reset_Device(device) == STATUS_SUCCESS)
        {
            (void)sleep_Seconds(1);
            scsiStatus status {};
            (void)scsi_Test_Unit_Ready(device, &status);
        }
        const uint64_t ataMax = ata_Identify_Max_LBA(device);
        uint64_t scsiMax = 0;
        if (scsi_Reported_Max_LBA(device, &scsiMax) && capacities_Agree(device, ataMax, scsiMax))
        {
            return true;
        }
        if (retryPass)
        {
            return false;
        }
    }
}

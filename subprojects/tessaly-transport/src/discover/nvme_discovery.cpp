// NVMe drive identification: the strings of Identify Controller and the fill
// of the device record from Identify Controller and Identify Namespace.
#include "nvme_discovery.h"

#include "checked_allocation.h"
#include "device_geometry.h"
#include "memory_safety.h"
#include "nvme_cmds.h"
#include "string_utils.h"

void fill_NVMe_Strings_From_Ctrl_Data(const uint8_t* ctrlData, char* modelNumber, char* serialNumber,
                                      char* firmwareRevision)
{
    if (ctrlData == nullptr || modelNumber == nullptr || serialNumber == nullptr || firmwareRevision == nullptr)
    {
        return;
    }
    const auto copy_Field = [ctrlData](char* target, size_t offset, size_t length) {
        safe_memset(target, length + 1, 0, length + 1);
        safe_memcpy(target, length + 1, ctrlData + offset, length);
        remove_Leading_And_Trailing_Whitespace_Len(target, length + 1);
    };
    copy_Field(serialNumber, 4, NVME_CTRL_IDENTIFY_SN_LEN);
    copy_Field(firmwareRevision, 64, NVME_CTRL_IDENTIFY_FW_LEN);
    copy_Field(modelNumber, 24, NVME_CTRL_IDENTIFY_MN_LEN);
}

namespace
{
// Where the drive's values go: its own fields, or the child fields of a bridge.
struct tNvmeTargets
{
    char* modelNumber;
    char* serialNumber;
    char* firmwareRevision;
    uint64_t* worldWideName;
};

constexpr uint32_t SUPPORTED_LOG_PAGES_LENGTH = 1024;

// Rotational NVMe drives list the rotational media information log page.
bool lists_Rotational_Media_Log(tDevice* device)
{
    tAlignedBuffer logs = make_Zeroed_Aligned_Buffer(SUPPORTED_LOG_PAGES_LENGTH, device->os_info.minimumAlignment);
    if (!logs)
    {
        return false;
    }
    nvmeGetLogPageCmdOpts options{};
    options.addr = logs.get();
    options.dataLen = SUPPORTED_LOG_PAGES_LENGTH;
    options.lid = NVME_LOG_SUPPORTED_PAGES;
    options.nsid = 0;
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return false;
    }
    return (logs[NVME_LOG_ROTATIONAL_MEDIA_INFORMATION * 4U] & 0x01) != 0;
}
} // namespace

[[nodiscard]] opStatus fill_In_NVMe_Device_Info(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDriveInfo& info = device->drive_info;
    const bool ownFields = info.interfaceType == NVME_INTERFACE || info.interfaceType == RAID_INTERFACE;
    bridgeInfo& bridge = info.bridge_info;
    tNvmeTargets targets{};
    if (ownFields)
    {
        targets = {info.product_identification, info.serialNumber, info.product_revision, &info.worldWideName};
    }
    else
    {
        bridge.isValid = true;
        targets = {bridge.childDriveMN, bridge.childDriveSN, bridge.childDriveFW, &bridge.childWWN};
    }

    uint8_t* ctrl = reinterpret_cast<uint8_t*>(&info.IdentifyData.nvme.ctrl);
    opStatus status = nvme_Identify(device, ctrl, 0, NVME_CNS_CONTROLLER);
    if (status != STATUS_SUCCESS)
    {
        // A controller that cannot say what it is was not opened, whatever
        // its error status: no product-line verdict is made without its
        // identity.
        return STATUS_FAILURE;
    }
    fill_NVMe_Strings_From_Ctrl_Data(ctrl, targets.modelNumber, targets.serialNumber, targets.firmwareRevision);
    safe_memset(info.T10_vendor_ident, sizeof(info.T10_vendor_ident), 0, sizeof(info.T10_vendor_ident));
    safe_memcpy(info.T10_vendor_ident, sizeof(info.T10_vendor_ident), "NVMe", 4);
    info.mediaType = MEDIA_NVM;
    if (info.scsiVersion == 0)
    {
        info.scsiVersion = 6;
    }
    if (info.interfaceType == NVME_INTERFACE && !info.adapter_info.vendorIDValid)
    {
        info.adapter_info.vendorID = static_cast<uint32_t>(ctrl[0] | (ctrl[1] << 8));
        info.adapter_info.vendorIDValid = true;
    }
    *targets.worldWideName = (UINT64_C(5) << 60) | (static_cast<uint64_t>(ctrl[75]) << 52) |
                             (static_cast<uint64_t>(ctrl[74]) << 44) | (static_cast<uint64_t>(ctrl[73]) << 36);

    uint8_t* ns = reinterpret_cast<uint8_t*>(&info.IdentifyData.nvme.ns);
    status = nvme_Identify(device, ns, info.namespaceID, NVME_CNS_NAMESPACE);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const nvmeIDNameSpaces& nsData = info.IdentifyData.nvme.ns;
    uint8_t formatIndex = nsData.flbas & 0x0F;
    if (nsData.nlbaf > 16)
    {
        formatIndex = static_cast<uint8_t>(formatIndex | ((nsData.flbas >> 1) & 0x30));
    }
    const uint8_t dataSizePower = nsData.lbaf[formatIndex].lbaDS;
    const uint32_t blockSize = nvme_Block_Size_From_Exponent(dataSizePower);
    // A namespace of no size, or formatted in a block size no drive uses,
    // names no capacity. Into the device's own fields, or the bridged
    // drive's, by the one decision.
    info.geometrySources.drive = namespace_Geometry(nsData.nsze, blockSize);
    decide_Capacity_And_Geometry(device);

    const bool supportedLogsListed = (ctrl[261] & 0x20) != 0;
    const bool enduranceGroups = (ctrl[96] & 0x10) != 0;
    if (supportedLogsListed && enduranceGroups && nsData.endgid != 0 && lists_Rotational_Media_Log(device))
    {
        info.mediaType = MEDIA_HDD;
    }
    return STATUS_SUCCESS;
}

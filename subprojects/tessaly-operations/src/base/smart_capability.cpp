// SMART, SCT and self-test capability tests from IDENTIFY words, the SMART
// data's capability byte, the informational-exceptions mode page, the
// self-test results log page and the NVMe controller's OACS field.
#include "smart_capability.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "informational_exceptions.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_pages.h"

namespace
{
constexpr size_t SMART_OFFLINE_CAPABILITY_BYTE = 367;
constexpr uint8_t OFFLINE_IMMEDIATE_SUPPORTED = 0x01;
constexpr uint8_t SELF_TEST_BIT = 0x10;
constexpr uint8_t CONVEYANCE_SELF_TEST_BIT = 0x20;
constexpr uint8_t SELECTIVE_SELF_TEST_BIT = 0x40;

constexpr uint16_t SELF_TEST_RESULTS_LOG_LENGTH = 404;

constexpr uint16_t NVME_OACS_DEVICE_SELF_TEST = 0x0010;

bool is_Ata(const tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == ATA_DRIVE;
}

// SMART READ DATA's off-line data collection capability byte; false when the
// data cannot be read.
bool read_Offline_Capability(tDevice* device, uint8_t* capability)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(ATA_SMART_SECTOR_LENGTH, device->os_info.minimumAlignment);
    if (!data || ata_SMART_Read_Data(device, data.get(), ATA_SMART_SECTOR_LENGTH) != STATUS_SUCCESS)
    {
        return false;
    }
    *capability = data[SMART_OFFLINE_CAPABILITY_BYTE];
    return true;
}

bool offline_Capability_Has(tDevice* device, uint8_t bit)
{
    uint8_t capability = 0;
    return is_Ata(device) && read_Offline_Capability(device, &capability) &&
           (capability & OFFLINE_IMMEDIATE_SUPPORTED) != 0 && (capability & bit) != 0;
}

} // namespace

bool is_SMART_Enabled(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
    {
        const ataIdentifyView identify = identify_View(device);
        return identify.valid(85) && identify.bit(85, 0);
    }
    case SCSI_DRIVE:
    {
        // The method of reporting informational exceptions (MRIE) of the control page.
        informationalExceptionsControl control{};
        return get_SCSI_Informational_Exceptions_Info(device, MPC_CURRENT_VALUES, &control, nullptr) ==
                   STATUS_SUCCESS &&
               control.isValid && control.mrie != 0;
    }
    case NVME_DRIVE: return true;
    default: return false;
    }
}

bool is_SMART_Error_Logging_Supported(tDevice* device)
{
    // Word 84, or word 87 that repeats it: a valid word 84 without the bit does
    // not hide a valid word 87 that has it.
    return is_Ata(device) && identify_View(device).feature_Word_84_Or_87_Bit(0);
}

bool is_SCT_Command_Transport_Supported(tDevice* device)
{
    if (!is_Ata(device))
    {
        return false;
    }
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(206) && identify.bit(206, 0);
}

bool is_Self_Test_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
    {
        if (!is_SMART_Enabled(device) || !identify_View(device).feature_Word_84_Or_87_Bit(1))
        {
            return false;
        }
        // The capability byte can only refute the identify words when it can be read.
        uint8_t capability = 0;
        return !read_Offline_Capability(device, &capability) ||
               ((capability & OFFLINE_IMMEDIATE_SUPPORTED) != 0 && (capability & SELF_TEST_BIT) != 0);
    }
    case SCSI_DRIVE:
    {
        // Supported when the self-test results page answers as itself.
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(SELF_TEST_RESULTS_LOG_LENGTH, device->os_info.minimumAlignment);
        scsiPageView view{};
        return page &&
               scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_SELF_TEST_RESULTS,
                                  SCSI_LOG_SUBPAGE_NONE, 0, page.get(), SELF_TEST_RESULTS_LOG_LENGTH) == STATUS_SUCCESS &&
               scsi_Log_Page_View(scsi_Returned_Data(device, page.get(), SELF_TEST_RESULTS_LOG_LENGTH),
                                  SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, &view) == STATUS_SUCCESS;
    }
    case NVME_DRIVE:
    {
        const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
        if (hacks.LIMPT && !hacks.limitedCommands.deviceSelfTest)
        {
            return false;
        }
        return (device->drive_info.IdentifyData.nvme.ctrl.oacs & NVME_OACS_DEVICE_SELF_TEST) != 0;
    }
    default: return false;
    }
}

bool is_Conveyance_Self_Test_Supported(tDevice* device)
{
    return offline_Capability_Has(device, CONVEYANCE_SELF_TEST_BIT);
}

bool is_Selective_Self_Test_Supported(tDevice* device)
{
    return offline_Capability_Has(device, SELECTIVE_SELF_TEST_BIT);
}

// SMART, SCT and self-test capability tests from IDENTIFY words, the SMART
// data's capability byte, the informational-exceptions mode page, the
// self-test results log page and the NVMe controller's OACS field.
#include "smart_capability.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "informational_exceptions.h"
#include "scsi_cmds.h"

namespace
{
constexpr size_t SMART_OFFLINE_CAPABILITY_BYTE = 367;
constexpr uint8_t OFFLINE_IMMEDIATE_SUPPORTED = 0x01;
constexpr uint8_t SELF_TEST_BIT = 0x10;
constexpr uint8_t CONVEYANCE_SELF_TEST_BIT = 0x20;
constexpr uint8_t SELECTIVE_SELF_TEST_BIT = 0x40;

constexpr uint8_t SELF_TEST_RESULTS_LOG_PAGE = 0x10;
constexpr uint16_t SELF_TEST_RESULTS_LOG_LENGTH = 404;

constexpr uint16_t NVME_OACS_DEVICE_SELF_TEST = 0x0010;

uint16_t identify_Word(const tDevice* device, size_t word)
{
    return device->drive_info.IdentifyData.ata.Word[word];
}

bool is_Ata(const tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == ATA_DRIVE;
}

// The bit in word 84 or in word 87 (which repeats it), each counted only when
// it carries bit 14 set and bit 15 clear: a valid word 84 without the bit does
// not hide a valid word 87 that has it.
bool command_Set_Bit(const tDevice* device, uint16_t bit)
{
    for (const size_t word : {size_t{84}, size_t{87}})
    {
        const uint16_t value = identify_Word(device, word);
        if (is_ATA_Identify_Word_Valid_With_Bits_14_And_15(value) && (value & bit) != 0)
        {
            return true;
        }
    }
    return false;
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
        const uint16_t word85 = identify_Word(device, 85);
        return is_ATA_Identify_Word_Valid(word85) && (word85 & 0x0001) != 0;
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
    return is_Ata(device) && command_Set_Bit(device, 0x0001);
}

bool is_SCT_Command_Transport_Supported(tDevice* device)
{
    if (!is_Ata(device))
    {
        return false;
    }
    const uint16_t word206 = identify_Word(device, 206);
    return is_ATA_Identify_Word_Valid(word206) && (word206 & 0x0001) != 0;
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
        if (!is_SMART_Enabled(device) || !command_Set_Bit(device, 0x0002))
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
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(SELF_TEST_RESULTS_LOG_LENGTH, device->os_info.minimumAlignment);
        return page && scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SELF_TEST_RESULTS_LOG_PAGE, 0, 0,
                                          page.get(), SELF_TEST_RESULTS_LOG_LENGTH) == STATUS_SUCCESS;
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

// The maker's vendor settings: the low-current spin-up state.
#include "korvane_operations.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "drive_family.h"

namespace
{
constexpr uint16_t SCT_FEATURE_LOW_CURRENT_SPINUP = 0xD001;
constexpr uint16_t SCT_FEATURE_RETURN_STATE = 0x0002;

bool is_Maker_ATA_Drive(const tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == ATA_DRIVE && get_Korvane_Family(device) == KORVANE;
}

// Word 206 bit 4: SCT feature control.
bool sct_Feature_Control_Supported(const tDevice* device)
{
    const uint16_t word206 = get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, 206);
    return is_ATA_Identify_Word_Valid(word206) && (word206 & 0x0010) != 0;
}
} // namespace

bool is_Low_Current_Spinup_SCT_Supported(tDevice* device)
{
    if (!is_Maker_ATA_Drive(device) || !sct_Feature_Control_Supported(device))
    {
        return false;
    }
    uint16_t state = 0;
    uint16_t optionFlags = 0;
    return send_ATA_SCT_Feature_Control(device, SCT_FEATURE_RETURN_STATE, SCT_FEATURE_LOW_CURRENT_SPINUP, &state,
                                        &optionFlags) == STATUS_SUCCESS;
}

int32_t get_Low_Current_Spinup_State(tDevice* device, bool useSCT)
{
    if (!is_Maker_ATA_Drive(device))
    {
        return 0;
    }
    if (useSCT)
    {
        if (!sct_Feature_Control_Supported(device))
        {
            return 0;
        }
        uint16_t state = 0;
        uint16_t optionFlags = 0;
        if (send_ATA_SCT_Feature_Control(device, SCT_FEATURE_RETURN_STATE, SCT_FEATURE_LOW_CURRENT_SPINUP, &state,
                                         &optionFlags) != STATUS_SUCCESS)
        {
            return 0;
        }
        return state;
    }
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(ATA_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!identify || ata_Identify(device, identify.get(), ATA_IDENTIFY_DATA_LEN) != STATUS_SUCCESS)
    {
        return 0;
    }
    const uint16_t word155 = get_ATA_Identify_Word(identify.get(), 155);
    return is_ATA_Identify_Word_Valid(word155) ? (word155 >> 1) & 1 : 0;
}

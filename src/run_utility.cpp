// The drive work of a run. Device access is not part of this build yet: every
// request that needs a drive ends with "Operation not supported" and says so,
// never with a silent success.
#include "orvik_run_utility.h"

#include "orvik_exit_codes.h"

#include <array>
#include <cstdio>

namespace
{
void print_No_Device_Access()
{
    std::printf("ERROR: Device access is not available in this build; no drive was opened.\n");
}
} // namespace

uint32_t build_Scan_Flags(const utilityOptions& options)
{
    struct scanWord
    {
        bool scanFlagWords::*word;
        uint32_t flag;
    };
    // allowDuplicates adds nothing to the flags.
    constexpr std::array<scanWord, 8> WORDS {{
        {&scanFlagWords::sd, SCAN_FLAG_SD_HANDLES},
        {&scanFlagWords::sgtosd, SCAN_FLAG_SG_TO_SD},
        {&scanFlagWords::ata, SCAN_FLAG_ATA_ONLY},
        {&scanFlagWords::scsi, SCAN_FLAG_SCSI_ONLY},
        {&scanFlagWords::nvme, SCAN_FLAG_NVME_ONLY},
        {&scanFlagWords::interfaceATA, SCAN_FLAG_INTERFACE_ATA},
        {&scanFlagWords::interfaceSCSI, SCAN_FLAG_INTERFACE_SCSI},
        {&scanFlagWords::interfaceNVME, SCAN_FLAG_INTERFACE_NVME},
    }};
    uint32_t flags = SCAN_FLAG_NAS_PRODUCT_LINE;
    if (options.aggressiveScan)
    {
        flags |= SCAN_FLAG_AGGRESSIVE;
    }
    for (const scanWord& entry : WORDS)
    {
        if (options.scanFlags.*entry.word)
        {
            flags |= entry.flag;
        }
    }
    return flags;
}

int run_Device_Scan(const utilityOptions& /*options*/, uint32_t /*scanFlags*/)
{
    print_No_Device_Access();
    return UTIL_EXIT_OPERATION_NOT_SUPPORTED;
}

opStatus count_All_Devices(uint32_t& count)
{
    count = 0;
    return STATUS_NOT_SUPPORTED;
}

int run_Utility(utilityOptions& options, uint32_t /*allDeviceCount*/)
{
    options.handleList.clear();
    print_No_Device_Access();
    return UTIL_EXIT_OPERATION_NOT_SUPPORTED;
}

// The drive work of a run: the scan listing and the drive count of "-d all".
// The per-device run of the operations is in device_run.cpp.
#include "orvik_run_utility.h"

#include "orvik_exit_codes.h"

#include <array>
#include <cstdio>

#include "device_enumeration.h"
#include "device_scan.h"

uint32_t build_Scan_Flags(const utilityOptions& options)
{
    struct scanWord
    {
        bool scanFlagWords::*word;
        uint32_t flag;
    };
    // allowDuplicates adds nothing to the flags.
    constexpr std::array<scanWord, 8> WORDS {{
        {&scanFlagWords::sd, scan_flag::SHOW_BLOCK_HANDLE},
        {&scanFlagWords::sgtosd, scan_flag::SHOW_BOTH_HANDLES},
        {&scanFlagWords::ata, scan_flag::ATA_DRIVES},
        {&scanFlagWords::scsi, scan_flag::SCSI_DRIVES},
        {&scanFlagWords::nvme, scan_flag::NVME_DRIVES},
        {&scanFlagWords::interfaceATA, scan_flag::IDE_INTERFACE_DRIVES},
        {&scanFlagWords::interfaceSCSI, scan_flag::SCSI_INTERFACE_DRIVES},
        {&scanFlagWords::interfaceNVME, scan_flag::NVME_INTERFACE_DRIVES},
    }};
    uint32_t flags = scan_flag::NAS_LINE_ONLY;
    if (options.aggressiveScan)
    {
        flags |= scan_flag::AGGRESSIVE_SCAN;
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

eUtilityExitCode run_Device_Scan(const utilityOptions& options, uint32_t scanFlags)
{
    scan_And_Print_Devs(scanFlags, options.verbosity > 0 ? static_cast<uint32_t>(options.verbosity) : 0);
    return UTIL_EXIT_NO_ERROR;
}

[[nodiscard]] opStatus count_All_Devices(uint32_t& count)
{
    count = 0;
    return get_Device_Count(&count, 0);
}

// Format NVM: choosing the LBA format, the format itself and its progress.
#include "nvme_format.h"

#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "nvme_cmds.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Sent as the namespace ID when the caller does not limit the format to the current namespace; in
// NVMe this value addresses all namespaces at once.
constexpr uint32_t ALL_NAMESPACES = 0xFFFFFFFF;
// The answer of find_Format when nothing matches. It lies above the highest index searched, 63, so
// run_NVMe_Format can refuse it with the same comparison that refuses a caller's number beyond
// nlbaf.
constexpr uint8_t NO_FORMAT = 0xFF;
constexpr uint32_t POLL_SECONDS = 5;
constexpr uint32_t IDENTIFY_LENGTH = 4096;
constexpr uint8_t CNS_NAMESPACE = 0;

// The index of the namespace's current LBA format: FLBAS bits 3:0, with bits
// 6:5 as bits 5:4 when there are more than 16 formats.
uint8_t current_Format_Index(const nvmeIDNameSpaces& ns)
{
    uint8_t index = ns.flbas & 0x0F;
    if (ns.nlbaf > 16)
    {
        // Shifting right by one closes the gap left by FLBAS bit 4, which holds the metadata
        // setting. With FLBAS 25h the low bits give 5, bit 5 moves down to 10h, and the index is
        // 15h, or 21.
        index = static_cast<uint8_t>(index | ((ns.flbas & 0x60) >> 1));
    }
    return index;
}

// The size is stored as a power of two: 9 gives 512 bytes and 12 gives 4096. An exponent of 64 or
// more would make the shift undefined, so it yields 0 instead.
uint64_t block_Size(const nvmeLBAFormat& format)
{
    return format.lbaDS < 64 ? UINT64_C(1) << format.lbaDS : 0;
}

// Turns a requested block and metadata size into a format index. Either half may be kept from the
// current format, so a caller can change one and leave the other. Both must match exactly, and the
// lowest matching index wins when several formats share the same sizes.
uint8_t find_Format(const nvmeIDNameSpaces& ns, const nvmeFormatSizeRequest& request)
{
    const nvmeLBAFormat& current = ns.lbaf[std::min<uint8_t>(current_Format_Index(ns), 63)];
    const uint64_t wantedSize = request.currentBlockSize ? block_Size(current) : request.newBlockSize;
    const uint16_t wantedMetadata = request.currentMetadataSize ? current.ms : request.newMetadataSize;
    // nlbaf counts from zero, so it is itself the last valid index and the loop has to include it:
    // nlbaf 3 means formats 0 to 3.
    const uint8_t last = std::min<uint8_t>(ns.nlbaf, 63);
    for (uint8_t index = 0; index <= last; ++index)
    {
        if (block_Size(ns.lbaf[index]) == wantedSize && ns.lbaf[index].ms == wantedMetadata)
        {
            return index;
        }
    }
    return NO_FORMAT;
}

// Identify Namespace of the device's namespace into the device record.
opStatus refresh_Namespace(tDevice* device)
{
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(IDENTIFY_LENGTH, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = nvme_Identify(device, data.get(), device->drive_info.namespaceID, CNS_NAMESPACE);
    // The record is replaced only after a successful read, so a failed Identify leaves the last
    // known namespace data in place. References into the record, such as ns in run_NVMe_Format,
    // see the new contents afterwards.
    if (status == STATUS_SUCCESS)
    {
        std::memcpy(&device->drive_info.IdentifyData.nvme.ns, data.get(), IDENTIFY_LENGTH);
    }
    return status;
}

// Follows a format through the progress field of Identify Namespace, read afresh on each round.
// There is no time limit here: the loop ends when the field shows nothing left, or when Identify
// fails with something other than IN PROGRESS.
opStatus poll_Format(tDevice* device)
{
    const bool verbose = device->verbosityLevel != 0;
    (void)sleep_Seconds(2);
    if (verbose)
    {
        print_Progress_Interval(POLL_SECONDS);
    }
    while (true)
    {
        if (device->drive_info.driveType != NVME_DRIVE)
        {
            return STATUS_NOT_SUPPORTED;
        }
        const opStatus identify = refresh_Namespace(device);
        uint8_t percent = 0;
        if (identify == STATUS_SUCCESS)
        {
            const uint8_t fpi = device->drive_info.IdentifyData.nvme.ns.fpi;
            const uint8_t remaining = fpi & 0x7F;
            // Bit 7 says that the drive reports progress and the low seven bits hold the
            // percentage still to do. With bit 7 clear there is nothing to follow, so the wait
            // ends as a success.
            if ((fpi & 0x80) == 0 || remaining == 0)
            {
                return STATUS_SUCCESS;
            }
            // The field counts down while the display counts up: CBh has bit 7 set and 75
            // remaining, which shows as 25%. The cap stops a value above 100 from taking the
            // subtraction below zero.
            percent = static_cast<uint8_t>(100 - std::min<uint8_t>(remaining, 100));
        }
        else if (identify != STATUS_IN_PROGRESS)
        {
            return identify;
        }
        if (verbose)
        {
            printf("\r\tPercent Complete: %u%%", percent);
            fflush(stdout);
        }
        (void)sleep_Seconds(POLL_SECONDS);
    }
}
} // namespace

// Settings the caller does not ask to change are taken from the namespace data already in the
// device record, so that data must be current before the call. All checks on the request come
// before the scope takes the file systems off line.
opStatus run_NVMe_Format(tDevice* device, bool pollForProgress, runNVMFormatParameters p)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const nvmeIDNameSpaces& ns = device->drive_info.IdentifyData.nvme.ns;
    const nvmeIDCtrl& ctrl = device->drive_info.IdentifyData.nvme.ctrl;
    nvmeFormatCmdOpts options {};
    // The metadata setting kept by default is the one in use (FLBAS bit 4);
    // MC bit 0 only says that extended LBAs could be chosen.
    options.mset = p.changeMetadataSettings ? p.metadataSettings : ((ns.flbas >> 4) & 0x01);
    // The protection defaults come from DPS: bit 3 is the location and bits 2:0 the type. A DPS of
    // 09h therefore keeps location 1 and type 1.
    options.pil = p.changeProtectionLocation ? p.protectionLocation : ((ns.dps >> 3) & 0x01);
    options.pi = p.changeProtectionType ? p.protectionType : (ns.dps & 0x07);
    const uint8_t index = p.formatNumberProvided ? p.formatNumber : find_Format(ns, p.size);
    // Covers both sources of the index: a number given by the caller and a failed search by size.
    if (index > ns.nlbaf)
    {
        printf("ERROR: Invalid format requested\n");
        return STATUS_NOT_SUPPORTED;
    }
    options.lbaf = index;
    if (p.secureEraseSettings == 2)
    {
        if ((ctrl.fna & 0x04) == 0)
        {
            printf("ERROR: Crypto Erase not supported by the device\n");
            return STATUS_NOT_SUPPORTED;
        }
        options.ses = 2;
    }
    else
    {
        // Values other than 1 and 2 fall back to 0, a format with no secure erase requested.
        options.ses = p.secureEraseSettings == 1 ? 1 : 0;
    }
    options.nsid = p.currentNamespace ? device->drive_info.namespaceID : ALL_NAMESPACES;

    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    const opStatus format = nvme_Format(device, &options);
    opStatus result = format;
    // Progress is followed only after the command was accepted. Without polling, the caller gets
    // the command's own status.
    if (format == STATUS_SUCCESS && pollForProgress)
    {
        result = poll_Format(device);
        if (device->verbosityLevel != 0)
        {
            printf("\n");
        }
    }
    (void)os_Update_Partition_Table(device);
    return result;
}

// A single reading of the field that poll_Format loops over. IN PROGRESS goes with a percentage,
// and SUCCESS means that no running format is visible. If Identify itself answers IN PROGRESS,
// that status is passed on and the percentage stays 0.
opStatus get_NVMe_Format_Progress(tDevice* device, uint8_t* percentComplete)
{
    if (device == nullptr || percentComplete == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *percentComplete = 0;
    if (device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const opStatus identify = refresh_Namespace(device);
    if (identify != STATUS_SUCCESS)
    {
        return identify;
    }
    const uint8_t fpi = device->drive_info.IdentifyData.nvme.ns.fpi;
    const uint8_t remaining = fpi & 0x7F;
    if ((fpi & 0x80) != 0 && remaining != 0)
    {
        *percentComplete = static_cast<uint8_t>(100 - std::min<uint8_t>(remaining, 100));
        return STATUS_IN_PROGRESS;
    }
    return STATUS_SUCCESS;
}

opStatus show_NVMe_Format_Progress(tDevice* device)
{
    uint8_t percent = 0;
    const opStatus status = get_NVMe_Format_Progress(device, &percent);
    if (status == STATUS_IN_PROGRESS)
    {
        printf("\tFormat Progress = %u%% \n", percent);
    }
    else if (status == STATUS_SUCCESS)
    {
        printf("\tA format is not detected as running. Either it is complete or the device does not report its "
               "progress\n");
    }
    else
    {
        printf("\tError occurred while retrieving format progress!\n");
    }
    return status;
}

// The structure is filled in only when the controller has the Format command. Otherwise the call
// still succeeds and leaves the structure as it was, so the caller must clear it first.
opStatus get_NVMe_Format_Support(tDevice* device, nvmeFormatSupport* support)
{
    if (device == nullptr || support == nullptr || device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const nvmeIDCtrl& ctrl = device->drive_info.IdentifyData.nvme.ctrl;
    if ((ctrl.oacs & 0x0002) == 0)
    {
        return STATUS_SUCCESS;
    }
    support->formatCommandSupported = true;
    support->formatAppliesToAllNamespaces = (ctrl.fna & 0x01) != 0;
    support->secureEraseAppliesToAllNamespaces = (ctrl.fna & 0x02) != 0;
    support->cryptoEraseSupported = (ctrl.fna & 0x04) != 0;
    // This bit is inverted: when set, it forbids a format addressed to all namespaces. An FNA of
    // 05h thus means that a format affects all namespaces, crypto erase is available and the
    // all-namespaces address is allowed.
    support->formatAllNamespacesAllowed = (ctrl.fna & 0x08) == 0;
    return STATUS_SUCCESS;
}

// Repair of one bad LBA (zero-fill of its physical sector, flush and verify,
// or a reassignment on SCSI drives) and the self-test-and-clean loop that
// repairs the LBAs short self-tests fail on.
#include "byte_order.h"
#include "defect_repair.h"

#include "ata_passthrough.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "dst_operations.h"
#include "generic_command_layer.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "time_utils.h"

#include <algorithm>
#include <span>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t MAX_REASSIGN_COMMANDS = 5;
constexpr uint64_t READ_AROUND_HALF = 5000;
constexpr uint32_t READ_AROUND_LENGTH = 10000;

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Why a geometry may not be written in, in the order the refusals are said.
struct tGeometryRefusal
{
    bool (*applies)(const tRepairGeometry& geometry);
    const char* line;
};

constexpr tGeometryRefusal GEOMETRY_REFUSALS[] = {
    {[](const tRepairGeometry& g) { return g.maxLBAUnknown; },
     "The drive's capacity could not be read: no sector is rewritten."},
    {[](const tRepairGeometry& g) { return g.logicalBlockSize == 0; },
     "The drive's logical sector size could not be read: no sector is rewritten."},
    {[](const tRepairGeometry& g) { return g.physicalBlockSizeUnknown || g.physicalBlockSize == 0; },
     "The drive's physical sector size could not be read: no sector is rewritten."},
    {[](const tRepairGeometry& g) { return g.sectorAlignmentUnknown && g.physicalBlockSize > g.logicalBlockSize; },
     "The drive's sector alignment could not be read: no sector is rewritten."},
};

tRepairGeometry own_Geometry(const tDriveInfo& info)
{
    return {false,
            info.deviceBlockSize,
            info.devicePhysicalBlockSize,
            info.sectorAlignment,
            info.deviceMaxLBA,
            info.deviceMaxLBAUnknown,
            info.physicalBlockSizeUnknown,
            info.sectorAlignmentUnknown};
}

tRepairGeometry bridged_Geometry(const bridgeInfo& child)
{
    return {true,
            child.childDeviceBlockSize,
            child.childDevicePhysicalBlockSize,
            child.childSectorAlignment,
            child.childDeviceMaxLBA,
            child.childDeviceMaxLBAUnknown,
            child.childPhysicalBlockSizeUnknown,
            child.childSectorAlignmentUnknown};
}

// SCSI REASSIGN BLOCKS of the physical sector's LBAs, with the LBA a medium
// error names added each time the drive answers with one (at most five
// sends); a medium error whose INFORMATION is not valid names none. The
// drive's last LBA is one of its LBAs: a medium error there is reassigned
// too; only an LBA past it is no LBA of the drive.
opStatus reassign_Sector(tDevice* device, uint64_t first, uint16_t blocks, uint64_t top)
{
    std::vector<uint64_t> lbas;
    for (uint16_t index = 0; index < blocks; ++index)
    {
        lbas.push_back(first + index);
    }
    const bool longLBA = first + blocks - 1 > UINT32_MAX;
    const size_t width = longLBA ? 8 : 4;
    opStatus status = STATUS_FAILURE;
    for (uint32_t sent = 0; sent < MAX_REASSIGN_COMMANDS; ++sent)
    {
        const uint32_t listLength = static_cast<uint32_t>(lbas.size() * width);
        tAlignedBuffer list = make_Zeroed_Aligned_Buffer(listLength + 4, device->os_info.minimumAlignment);
        if (!list)
        {
            return STATUS_MEMORY_FAILURE;
        }
        list[2] = static_cast<uint8_t>(listLength >> 8);
        list[3] = static_cast<uint8_t>(listLength);
        for (size_t index = 0; index < lbas.size(); ++index)
        {
            for (size_t byte = 0; byte < width; ++byte)
            {
                list[4 + index * width + byte] = static_cast<uint8_t>(lbas[index] >> (8 * (width - 1 - byte)));
            }
        }
        status = scsi_Reassign_Blocks(device, longLBA, false, listLength + 4, list.get());
        senseDataFields sense{};
        get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
        // Only an INFORMATION field the drive marked valid names an LBA.
        if (status == STATUS_SUCCESS || !sense.validStructure || sense.senseKey != SENSE_KEY_MEDIUM_ERROR ||
            !sense.informationValid || sense.information > top || sent + 1 >= MAX_REASSIGN_COMMANDS)
        {
            break;
        }
        lbas.insert(std::upper_bound(lbas.begin(), lbas.end(), sense.information), sense.information);
    }
    if (status == STATUS_SUCCESS)
    {
        return verify_LBAs(device, first, blocks);
    }
    return status;
}

eRepairStatus repair_Status_Of(opStatus status)
{
    switch (status)
    {
    case STATUS_SUCCESS:
        return SUCCESSFULLY_REPAIRED;
    case STATUS_FAILURE:
        return REPAIR_FAILED;
    case STATUS_PERMISSION_DENIED:
        return REPAIR_ACCESS_DENIED;
    default:
        return NOT_REPAIRED;
    }
}

opStatus write_Flush_Verify(tDevice* device, uint64_t lba, uint8_t* zeros, uint32_t bytes, uint32_t blocks,
                            bool passthrough)
{
    opStatus status = passthrough ? ata_Write_LBAs(device, lba, false, zeros, bytes)
                                  : write_LBAs(device, lba, false, zeros, bytes);
    if (status == STATUS_SUCCESS)
    {
        status = passthrough ? ata_Flush_Cache(device) : flush_Cache(device);
    }
    if (status == STATUS_SUCCESS)
    {
        status = passthrough ? ata_Verify_LBAs(device, lba, blocks) : verify_LBAs(device, lba, blocks);
    }
    return status;
}
} // namespace

opStatus verify_For_Bad_LBA(tDevice* device, bool ataCommands, uint64_t lba, uint32_t count, uint64_t* badLBA,
                            bool* mediumError)
{
    if (device == nullptr || badLBA == nullptr || mediumError == nullptr || count == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    *badLBA = UINT64_MAX;
    *mediumError = false;
    // What the drive answers to this verify alone decides, never an earlier command's leftovers.
    device->drive_info.lastCommandRTFRs = ataReturnTFRs{};
    std::memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    device->drive_info.lastNVMeResult = tLastNVMeResult{};
    const opStatus status = ataCommands ? ata_Verify_LBAs(device, lba, count) : verify_LBAs(device, lba, count);
    if (status == STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    uint64_t named = UINT64_MAX;
    switch (get_Medium_Error(device, &named))
    {
    case MEDIUM_ERROR_NAMED:
        // An LBA the verify did not cover is no answer to it.
        if (named < lba || named - lba >= count)
        {
            return status;
        }
        *badLBA = named;
        break;
    case MEDIUM_ERROR_UNNAMED:
    {
        // The range itself names the sector when it is one physical sector.
        const tRepairGeometry geometry = get_Repair_Geometry(device, ataCommands);
        if (repair_Sector(geometry, lba).firstLBA == repair_Sector(geometry, lba + count - 1).firstLBA)
        {
            *badLBA = lba;
        }
        break;
    }
    case MEDIUM_ERROR_NONE:
        return status;
    }
    *mediumError = true;
    return STATUS_SUCCESS;
}

tRepairGeometry get_Repair_Geometry(const tDevice* device, bool forcePassthroughCommand)
{
    if (device == nullptr)
    {
        return {false, 0, 0, 0, 0, true, true, true};
    }
    const tDriveInfo& info = device->drive_info;
    const bool ataDrive = info.driveType == ATA_DRIVE || info.driveType == ATAPI_DRIVE;
    if (forcePassthroughCommand && ataDrive && info.interfaceType != IDE_INTERFACE &&
        is_Bridge_Block_Size_Translated(device))
    {
        return bridged_Geometry(info.bridge_info);
    }
    return own_Geometry(info);
}

uint32_t repair_Blocks_Per_Physical(const tRepairGeometry& geometry)
{
    if (geometry.logicalBlockSize == 0)
    {
        return 1;
    }
    return std::max<uint32_t>(1, geometry.physicalBlockSize / geometry.logicalBlockSize);
}

tPhysicalSector repair_Sector(const tRepairGeometry& geometry, uint64_t lba)
{
    return physical_Sector_Of(geometry.logicalBlockSize, geometry.physicalBlockSize, geometry.sectorAlignment,
                              geometry.maxLBA, lba);
}

opStatus check_Repair_Geometry(const tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The bridged drive's geometry counts whenever the bridge translates
    // block sizes: some repair may be written in it. The capacity is judged
    // by the rule every writer asks (behind any bridge the drive's own
    // capacity bounds its LBAs too); a logical block size of 0 alone is said
    // as the size it is.
    tRepairGeometry own = own_Geometry(device->drive_info);
    own.maxLBAUnknown = own.maxLBAUnknown || (own.logicalBlockSize != 0 && capacity_Unknown(device));
    const tRepairGeometry bridged =
        is_Bridge_Block_Size_Translated(device) ? bridged_Geometry(device->drive_info.bridge_info) : own;
    const tRepairGeometry* geometries[] = {&own, &bridged};
    const auto refuse = [device](const char* line) {
        if (verbose(device))
        {
            printf("%s\n", line);
        }
        return STATUS_FAILURE;
    };
    for (const tGeometryRefusal& refusal : GEOMETRY_REFUSALS)
    {
        for (const tRepairGeometry* geometry : geometries)
        {
            if (refusal.applies(*geometry))
            {
                return refuse(refusal.line);
            }
        }
    }
    for (const tRepairGeometry* geometry : geometries)
    {
        if (const uint32_t ratio = repair_Blocks_Per_Physical(*geometry); ratio > MAX_REPAIR_BLOCKS_PER_PHYSICAL)
        {
            if (verbose(device))
            {
                printf("The drive reports %u logical sectors per physical sector, more than %u: no sector is "
                       "rewritten.\n",
                       ratio, MAX_REPAIR_BLOCKS_PER_PHYSICAL);
            }
            return STATUS_FAILURE;
        }
    }
    return STATUS_SUCCESS;
}

opStatus get_Automatic_Reallocation_Support(tDevice* device, bool* automaticReadReallocationEnabled,
                                            bool* automaticWriteReallocationEnabled)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Both answers read false until the drive says otherwise, a drive that
    // cannot tell included.
    for (bool* answer : {automaticReadReallocationEnabled, automaticWriteReallocationEnabled})
    {
        if (answer != nullptr)
        {
            *answer = false;
        }
    }
    bool read = false;
    bool write = false;
    opStatus status = STATUS_SUCCESS;
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        read = true;
        break;
    case NVME_DRIVE:
        read = true;
        write = true;
        break;
    default:
    {
        tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(20, device->os_info.minimumAlignment);
        if (!mode)
        {
            return STATUS_MEMORY_FAILURE;
        }
        bool sixByte = false;
        uint32_t asked = 20;
        if (scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY, 20, 0, true, false, MPC_CURRENT_VALUES,
                               mode.get()) != STATUS_SUCCESS)
        {
            memset(mode.get(), 0, 20);
            sixByte = true;
            asked = 16;
            if (scsi_Mode_Sense_6(device, SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY, 16, 0, true, MPC_CURRENT_VALUES,
                                  mode.get()) != STATUS_SUCCESS)
            {
                return STATUS_NOT_SUPPORTED;
            }
        }
        const std::span<const uint8_t> returned = scsi_Returned_Data(device, mode.get(), asked);
        scsiModePageView view {};
        if (scsi_Mode_Page_View(returned, sixByte, SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY, 0, &view) !=
            STATUS_SUCCESS)
        {
            // Another page is no answer about reallocation; a page that did
            // not come back could not be read.
            // The page starts after the header and any block descriptors
            // the drive sent despite DBD.
            const size_t header = sixByte ? 4 : 8;
            if (!scsi_Field_Returned(returned, 0, header))
            {
                return STATUS_FAILURE;
            }
            const size_t page = header + (sixByte ? returned[3] : get_Be(returned, 6, 2));
            return scsi_Field_Returned(returned, page, 2) ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
        }
        if (view.page[1] != 0x0A)
        {
            return STATUS_NOT_SUPPORTED;
        }
        if (!scsi_Field_Returned(view.page, 2, 1))
        {
            return STATUS_FAILURE;
        }
        const uint8_t reallocation = view.page[2];
        write = (reallocation & 0x80) != 0;
        read = (reallocation & 0x40) != 0;
        break;
    }
    }
    if (automaticReadReallocationEnabled != nullptr)
    {
        *automaticReadReallocationEnabled = read;
    }
    if (automaticWriteReallocationEnabled != nullptr)
    {
        *automaticWriteReallocationEnabled = write;
    }
    return status;
}

opStatus repair_LBA(tDevice* device, errorLBA* entry, bool forcePassthroughCommand,
                    bool automaticReadReallocationEnabled, bool automaticWriteReallocationEnabled)
{
    if (device == nullptr || entry == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool passthrough = forcePassthroughCommand && (device->drive_info.driveType == ATA_DRIVE ||
                                                         device->drive_info.driveType == ATAPI_DRIVE);
    if (check_Repair_Geometry(device) != STATUS_SUCCESS)
    {
        entry->repairStatus = NOT_REPAIRED;
        return STATUS_FAILURE;
    }
    const tRepairGeometry geometry = get_Repair_Geometry(device, forcePassthroughCommand);
    // The LBAs of the physical sector the drive has: the partial first or
    // last sector is written as it is, never with LBAs of its neighbour.
    const tPhysicalSector sector = repair_Sector(geometry, entry->errorAddress);
    const uint32_t blocks = sector.count;
    const uint32_t bytes = blocks * geometry.logicalBlockSize;
    tAlignedBuffer zeros = make_Zeroed_Aligned_Buffer(repair_Blocks_Per_Physical(geometry) * geometry.logicalBlockSize,
                                                      device->os_info.minimumAlignment);
    if (!zeros)
    {
        return STATUS_MEMORY_FAILURE;
    }
    entry->errorAddress = sector.firstLBA;
    entry->repairStatus = NOT_REPAIRED;
    const uint64_t lba = entry->errorAddress;
    if (verbose(device))
    {
        printf("\n\tAttempting repair on LBA %lu (aligned)", static_cast<unsigned long>(lba));
    }
    opStatus status = STATUS_SUCCESS;
    const uint64_t top = geometry.maxLBA;
    if (blocks == 0)
    {
        status = STATUS_BAD_PARAMETER;   // an LBA off the drive is never written
    }
    else if (passthrough)
    {
        status = write_Flush_Verify(device, lba, zeros.get(), bytes, blocks, true);
    }
    else
    {
        bool done = false;
        if (automaticWriteReallocationEnabled && read_LBAs(device, lba, false, zeros.get(), bytes) == STATUS_SUCCESS)
        {
            status = verify_LBAs(device, lba, blocks);
            done = true;
        }
        if (!done)
        {
            memset(zeros.get(), 0, bytes);
            status = write_Flush_Verify(device, lba, zeros.get(), bytes, blocks, false);
            // A write the operating system refuses is reported as it is:
            // nothing goes around it.
            if (status != STATUS_SUCCESS && status != STATUS_PERMISSION_DENIED && !automaticReadReallocationEnabled &&
                device->drive_info.driveType != NVME_DRIVE)
            {
                status = reassign_Sector(device, lba, static_cast<uint16_t>(blocks), top);
            }
        }
    }
    entry->repairStatus = repair_Status_Of(status);
    if (verbose(device))
    {
        printf("...");
        printf("%s\n", status == STATUS_SUCCESS             ? "repaired!"
                       : status == STATUS_PERMISSION_DENIED ? "access denied!"
                                                            : "failed!");
    }
    return status;
}

opStatus run_DST_And_Clean(tDevice* device, uint16_t errorLimit, dstAndCleanErrorList* externalErrorList,
                           bool* repaired)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A drive whose sectors cannot be rewritten is not tested either.
    if (const opStatus fit = check_Repair_Geometry(device); fit != STATUS_SUCCESS)
    {
        return fit;
    }
    const bool bridged = is_Bridge_Block_Size_Translated(device);
    const tRepairGeometry geometry = get_Repair_Geometry(device, bridged);
    const uint64_t top = geometry.maxLBA;
    std::vector<errorLBA> ownList;
    uint64_t ownCount = 0;
    dstAndCleanErrorList ownHandle{};
    dstAndCleanErrorList* list = externalErrorList;
    if (list == nullptr || list->ptrToErrorList == nullptr || list->errorIndex == nullptr)
    {
        ownList.assign(static_cast<size_t>(errorLimit) + 1, errorLBA{UINT64_MAX, NOT_REPAIRED});
        ownHandle = {ownList.data(), &ownCount, ownList.size()};
        list = &ownHandle;
    }
    bool readRealloc = true;
    bool writeRealloc = false;
    if (get_Automatic_Reallocation_Support(device, &readRealloc, &writeRealloc) != STATUS_SUCCESS)
    {
        readRealloc = true;
    }
    uint32_t errors = 0;
    bool unableToRepair = false;
    bool limitPassed = false;
    opStatus result = STATUS_SUCCESS;
    const auto next_Entry = [&]() -> errorLBA* {
        return *list->errorIndex < list->errorCapacity ? &list->ptrToErrorList[*list->errorIndex] : nullptr;
    };
    const auto repair_Entry = [&](errorLBA* entry) {
        const opStatus status = repair_LBA(device, entry, bridged, readRealloc, writeRealloc);
        ++*list->errorIndex;
        return status;
    };
    for (;;)
    {
        if (verbose(device))
        {
            printf("Running DST.\n");
        }
        const opStatus started = run_DST(device, DST_TYPE_SHORT, false, false, false);
        if (started != STATUS_SUCCESS)
        {
            // A test that cannot start found nothing: that is no clean drive.
            result = started == STATUS_NOT_SUPPORTED ? STATUS_NOT_SUPPORTED : STATUS_FAILURE;
            break;
        }
        uint8_t testResult = 0xFF;
        const opStatus polled = poll_Short_DST(device, &testResult);
        if (polled != STATUS_SUCCESS)
        {
            // A progress read that failed, or a test aborted for taking too
            // long, says nothing about the drive.
            result = polled == STATUS_ABORTED ? STATUS_ABORTED : STATUS_FAILURE;
            break;
        }
        if (testResult == 0)
        {
            result = STATUS_SUCCESS;
            break;
        }
        errorLBA* entry = next_Entry();
        errorLBA found{UINT64_MAX, NOT_REPAIRED};
        const bool named = entry != nullptr && get_Error_LBA_From_DST_Log(device, &found);
        if (!named || found.errorAddress > top)
        {
            if (named)
            {
                // Said whatever the verbosity: the test names a sector the loop cannot reach.
                printf("Self-test LBA %lu lies past the drive's last LBA %lu: not rewritten.\n",
                       static_cast<unsigned long>(found.errorAddress), static_cast<unsigned long>(top));
            }
            unableToRepair = true;
            result = STATUS_FAILURE;
            break;
        }
        *entry = found;
        ++errors;
        if (errors > errorLimit)
        {
            ++*list->errorIndex;   // listed, not repaired
            limitPassed = true;
            break;
        }
        if (verbose(device))
        {
            printf("Reparing LBA %lu\n", static_cast<unsigned long>(entry->errorAddress));
        }
        const opStatus status = repair_Entry(entry);
        if (repaired != nullptr)
        {
            *repaired = true;
        }
        if (status != STATUS_SUCCESS)
        {
            unableToRepair = status != STATUS_FAILURE && status != STATUS_PERMISSION_DENIED;
            result = status == STATUS_PERMISSION_DENIED ? STATUS_PERMISSION_DENIED : STATUS_FAILURE;
            break;
        }
        // Verify the 10000 LBAs around the repaired one, near the end of the
        // drive up to and with its last LBA. Only a medium error the drive
        // reports makes a sector bad there: at the LBA it names, or, where
        // it names none, the physical sector whose verify met it; a verify
        // that fails any other way names no sector and ends the loop.
        const uint64_t centre = entry->errorAddress;
        const uint64_t start = centre > READ_AROUND_HALF ? centre - READ_AROUND_HALF : 0;
        const uint64_t length = top - centre > READ_AROUND_HALF - 1 ? READ_AROUND_LENGTH : top - start + 1;
        uint64_t bad = UINT64_MAX;
        bool mediumError = false;
        if (length == 0)
        {
            continue;
        }
        if (verify_For_Bad_LBA(device, bridged, start, static_cast<uint32_t>(length), &bad, &mediumError) !=
            STATUS_SUCCESS)
        {
            result = STATUS_FAILURE;
            break;
        }
        if (!mediumError)
        {
            continue;
        }
        // A physical sector at a time, as the drive has them: the partial
        // first and last sectors hold fewer LBAs.
        for (tPhysicalSector sector = repair_Sector(geometry, start); sector.count != 0 &&
                                                                      sector.firstLBA < start + length;
             sector = repair_Sector(geometry, sector.firstLBA + sector.count))
        {
            if (verify_For_Bad_LBA(device, bridged, sector.firstLBA, sector.count, &bad, &mediumError) !=
                    STATUS_SUCCESS ||
                (mediumError && bad == UINT64_MAX))
            {
                result = STATUS_FAILURE;
                break;
            }
            if (!mediumError)
            {
                continue;
            }
            errorLBA* around = next_Entry();
            if (around == nullptr)
            {
                limitPassed = true;
                break;
            }
            if (verbose(device))
            {
                printf("Reparing LBA %lu\n", static_cast<unsigned long>(bad));
            }
            *around = {bad, NOT_REPAIRED};
            ++errors;
            if (errors > errorLimit)
            {
                ++*list->errorIndex;
                limitPassed = true;
                break;
            }
            // A rewrite that fails ends the loop: nothing more is written.
            const opStatus aroundStatus = repair_Entry(around);
            if (aroundStatus != STATUS_SUCCESS)
            {
                unableToRepair = unableToRepair ||
                                 (aroundStatus != STATUS_FAILURE && aroundStatus != STATUS_PERMISSION_DENIED);
                result = aroundStatus == STATUS_PERMISSION_DENIED ? STATUS_PERMISSION_DENIED : STATUS_FAILURE;
                break;
            }
        }
        if (limitPassed || result != STATUS_SUCCESS)
        {
            break;
        }
    }
    if (limitPassed || errors > errorLimit)
    {
        result = STATUS_FAILURE;
    }
    if (list == &ownHandle && verbose(device))
    {
        if (errors > 0)
        {
            print_Error_LBA_List(ownList.data(), static_cast<uint16_t>(ownCount));
            if (unableToRepair)
            {
                printf("Other errors were found during DST, but were unable to be repaired.\n");
            }
        }
        else if (unableToRepair)
        {
            printf("An error was detected during DST but it is unable to be repaired.\n");
        }
        else
        {
            printf("No bad LBAs detected during DST and Clean.\n");
        }
    }
    return result;
}

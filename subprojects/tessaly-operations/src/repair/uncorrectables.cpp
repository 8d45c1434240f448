// Uncorrectable sectors made on purpose: pseudo- and flagged-uncorrectable
// writes, and sectors damaged through READ LONG / WRITE LONG (SCSI, ATA SCT
// and the legacy ATA commands), for one range or random LBAs.
#include "uncorrectables.h"

#include "ata_chs_address.h"
#include "ata_identify_view.h"
#include "ata_legacy_cmds.h"
#include "ata_log_sct.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "generic_command_layer.h"
#include "numeric_utils.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr uint32_t LEGACY_LONG_MAX_LBA = 0x0FFFFFFE;
constexpr uint32_t SCT_LONG_EXTRA_BYTES = 512;
constexpr uint16_t ALL_DATA_BYTES = UINT16_MAX;

bool sct_Read_Write_Long(const tDevice* device)
{
    const ataIdentifyView identify = identify_View(device);
    return identify.valid(206) && identify.bit(206, 1);
}

bool legacy_Read_Write_Long(const tDevice* device)
{
    return identify_View(device).valid(22);
}

uint32_t logical_Per_Physical(const tDevice* device)
{
    const uint32_t logical = device->drive_info.deviceBlockSize;
    const uint32_t ratio = logical != 0 ? device->drive_info.devicePhysicalBlockSize / logical : 1;
    return ratio == 0 ? 1 : ratio;
}

bool wide_Lbas(const tDevice* device)
{
    return device->drive_info.deviceMaxLBA > UINT32_MAX;
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Negates the first count bytes of the data, leaving at least the last byte.
void negate_Bytes(uint8_t* data, size_t dataBytes, uint16_t count)
{
    const size_t limit = dataBytes == 0 ? 0 : std::min<size_t>(count, dataBytes - 1);
    for (size_t index = 0; index < limit; ++index)
    {
        data[index] = static_cast<uint8_t>(0 - data[index]);
    }
}

opStatus scsi_Read_Long(tDevice* device, bool physical, uint64_t lba, uint16_t length, uint8_t* buffer)
{
    if (wide_Lbas(device))
    {
        return scsi_Read_Long_16(device, physical, true, lba, length, buffer);
    }
    return scsi_Read_Long_10(device, physical, true, static_cast<uint32_t>(lba), length, buffer);
}

opStatus scsi_Write_Long(tDevice* device, bool physical, uint64_t lba, uint16_t length, uint8_t* buffer)
{
    if (wide_Lbas(device))
    {
        return scsi_Write_Long_16(device, false, false, physical, lba, length, buffer);
    }
    return scsi_Write_Long_10(device, false, false, physical, static_cast<uint32_t>(lba), length, buffer);
}

opStatus scsi_Corrupt(tDevice* device, uint64_t lba, bool physical, uint32_t sectorBytes, uint16_t count)
{
    if (sectorBytes == 0 || sectorBytes > UINT16_MAX)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(sectorBytes, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Asked for the data bytes alone, the drive says by how much the long
    // sector differs (INFORMATION = asked − real, with ILI).
    (void)scsi_Read_Long(device, physical, lba, static_cast<uint16_t>(sectorBytes), buffer.get());
    senseDataFields sense{};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
    if (!sense.illegalLengthIndication || !sense.informationValid)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const int64_t difference = sense.fixedFormat ? static_cast<int64_t>(static_cast<int32_t>(sense.information))
                                                 : static_cast<int64_t>(sense.information);
    const int64_t longBytes = static_cast<int64_t>(sectorBytes) - difference;
    if (longBytes <= 0 || longBytes > UINT16_MAX)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint16_t length = static_cast<uint16_t>(longBytes);
    buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The long sector is written back as it was read, a few data bytes
    // changed: only a sector that came back whole may be.
    if (scsi_Read_Long(device, physical, lba, length, buffer.get()) != STATUS_SUCCESS ||
        scsi_Returned_Data(device, buffer.get(), length).size() != length)
    {
        return STATUS_FAILURE;
    }
    negate_Bytes(buffer.get(), std::min<size_t>(sectorBytes, length), count);
    return scsi_Write_Long(device, physical, lba, length, buffer.get());
}

opStatus sct_Corrupt(tDevice* device, uint64_t lba, uint16_t count)
{
    const uint32_t logical = device->drive_info.deviceBlockSize;
    const uint32_t size = logical + SCT_LONG_EXTRA_BYTES;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint16_t blocks = 0;
    uint16_t unused = 0;
    const opStatus read = send_ATA_SCT_Read_Write_Long(device, SCT_READ_LONG, lba, buffer.get(), size, &blocks, &unused);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    negate_Bytes(buffer.get(), logical, count);
    const uint32_t writeLength = blocks == 0 ? size : std::min<uint32_t>(blocks * 512u, size);
    return send_ATA_SCT_Read_Write_Long(device, SCT_WRITE_LONG, lba, buffer.get(), writeLength, &blocks, &unused);
}

opStatus legacy_Corrupt(tDevice* device, uint64_t lba, uint16_t count)
{
    if (lba > LEGACY_LONG_MAX_LBA)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint16_t vendorBytes = identify_View(device).word(22);
    const uint32_t logical = device->drive_info.deviceBlockSize;
    const uint32_t size = logical + vendorBytes;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint16_t cylinder = 0;
    uint8_t head = 0;
    uint8_t sector = 0;
    const bool chs = device->drive_info.ata_Options.chsModeOnly;
    if (chs && convert_LBA_To_CHS(device, static_cast<uint32_t>(lba), &cylinder, &head, &sector) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool vendorCountSet = false;
    if (vendorBytes != 4)
    {
        vendorCountSet = ata_Set_Features(device, ATA_SF_LONG_SECTOR_VENDOR_BYTES,
                                          static_cast<uint8_t>(vendorBytes & 0xFF), 0, 0, 0) == STATUS_SUCCESS;
    }
    const uint32_t address = static_cast<uint32_t>(lba);
    opStatus status = chs ? ata_Legacy_Read_Long_CHS(device, true, cylinder, head, sector, buffer.get(), size)
                          : ata_Legacy_Read_Long(device, true, address, buffer.get(), size);
    if (status == STATUS_SUCCESS)
    {
        negate_Bytes(buffer.get(), logical, count);
        status = chs ? ata_Legacy_Write_Long_CHS(device, true, cylinder, head, sector, buffer.get(), size)
                     : ata_Legacy_Write_Long(device, true, address, buffer.get(), size);
    }
    if (vendorCountSet)
    {
        // Back to four ECC bytes whatever the read or write did.
        (void)ata_Set_Features(device, ATA_SF_LONG_SECTOR_FOUR_BYTES, 0, 0, 0, 0);
    }
    return status;
}

// A random LBA of the drive, aligned to its physical sector.
uint64_t random_Aligned_LBA(const tDevice* device)
{
    return align_LBA_To_Physical_Sector(device, random_In_Range_64(0, device->drive_info.deviceMaxLBA));
}

// Reads count blocks from the LBA so that the drive logs the error; the
// read is expected to fail.
opStatus read_Back(tDevice* device, uint64_t lba, uint32_t blocks)
{
    const uint32_t bytes = blocks * device->drive_info.deviceBlockSize;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(bytes, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    (void)read_LBAs(device, lba, false, buffer.get(), bytes);
    return STATUS_SUCCESS;
}

// The end of a range, held at the largest LBA plus one.
uint64_t range_End(uint64_t start, uint64_t range)
{
    return range > UINT64_MAX - start ? UINT64_MAX : start + range;
}
} // namespace

bool is_Read_Long_Write_Long_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return sct_Read_Write_Long(device) || legacy_Read_Write_Long(device);
    case SCSI_DRIVE:
    {
        scsiOperationCodeInfoRequest request{};
        if (wide_Lbas(device))
        {
            // READ LONG (16) is a service action of SERVICE ACTION IN (16).
            request.operationCode = SCSI_SERVICE_ACTION_IN_16;
            request.serviceActionValid = 1;
            request.serviceAction = SCSI_SA_READ_LONG_16;
        }
        else
        {
            request.operationCode = SCSI_READ_LONG_10;
        }
        const int support = is_SCSI_Operation_Code_Supported(device, &request);
        if (support == 3)
        {
            return true;
        }
        if (support > 0)
        {
            return false;
        }
        // The drive cannot say: a READ LONG of no bytes tells.
        return scsi_Read_Long(device, false, 0, 0, nullptr) == STATUS_SUCCESS;
    }
    default:
        return false;
    }
}

opStatus corrupt_LBA_Read_Write_Long(tDevice* device, uint64_t lba, uint16_t numberOfBytesToCorrupt)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
    {
        // The physical-block form damages the whole physical sector that
        // holds the LBA, named by its first LBA.
        const uint32_t perPhysical = logical_Per_Physical(device);
        const bool physical = perPhysical >= 2;
        if (physical)
        {
            lba = align_LBA_To_Physical_Sector(device, lba);
        }
        return scsi_Corrupt(device, lba, physical, perPhysical * device->drive_info.deviceBlockSize,
                            numberOfBytesToCorrupt);
    }
    case ATA_DRIVE:
        // The ATA long commands move one logical sector: the LBA itself is
        // damaged, so that stepping through a physical sector damages each
        // of its logical sectors once.

        if (sct_Read_Write_Long(device))
        {
            return sct_Corrupt(device, lba, numberOfBytesToCorrupt);
        }
        if (legacy_Read_Write_Long(device))
        {
            return legacy_Corrupt(device, lba, numberOfBytesToCorrupt);
        }
        return STATUS_NOT_SUPPORTED;
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

opStatus create_Uncorrectables(tDevice* device, uint64_t startLBA, uint64_t range, bool readUncorrectables)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Refused before any support question: no pseudo write is tried, so no
    // refusal of one is taken for a failed write that long sectors could
    // stand in for.
    if (range != 0 && refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    // No range is no sector, however far its start lies from a boundary; a
    // start past the last LBA lies in no sector of the drive.
    if (range == 0)
    {
        return STATUS_SUCCESS;
    }
    if (device_Physical_Sector(device, startLBA).count == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    bool pseudo = is_Pseudo_Uncorrectable_Write_Supported(device);
    const bool readLong = is_Read_Long_Write_Long_Supported(device);
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    bool perLBA = ata && readLong && !pseudo;
    const uint64_t end = range_End(startLBA, range);
    for (uint64_t lba = align_LBA_To_Physical_Sector(device, startLBA); lba < end;)
    {
        // One LBA, or the LBAs of its physical sector the drive has.
        const uint32_t sectorBlocks = device_Physical_Sector(device, lba).count;
        if (sectorBlocks == 0)
        {
            return STATUS_BAD_PARAMETER;   // past the drive's last LBA: nothing is written there
        }
        uint32_t step = perLBA ? 1 : sectorBlocks;
        if (verbose(device))
        {
            printf("Creating Uncorrectable error at LBA %-20lu\n", static_cast<unsigned long>(lba));
        }
        opStatus status = STATUS_NOT_SUPPORTED;
        if (pseudo)
        {
            status = write_Pseudo_Uncorrectable_LBA(device, lba);
        }
        if (status != STATUS_SUCCESS)
        {
            if (!readLong)
            {
                return status;
            }
            const bool pseudoFailed = pseudo;
            status = corrupt_LBA_Read_Write_Long(device, lba, ALL_DATA_BYTES);
            if (status != STATUS_SUCCESS)
            {
                return status;
            }
            if (pseudoFailed)
            {
                pseudo = false;
                perLBA = ata;
                step = perLBA ? 1 : step;
            }
        }
        if (readUncorrectables)
        {
            if (verbose(device))
            {
                printf("Reading Uncorrectable error at LBA %-20lu\n", static_cast<unsigned long>(lba));
            }
            if (read_Back(device, lba, step) == STATUS_MEMORY_FAILURE)
            {
                return STATUS_MEMORY_FAILURE;
            }
        }
        if (lba > UINT64_MAX - step)
        {
            break;
        }
        lba += step;
    }
    return STATUS_SUCCESS;
}

opStatus flag_Uncorrectables(tDevice* device, uint64_t startLBA, uint64_t range)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (range != 0 && refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    if (!is_Flagged_Uncorrectable_Write_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint64_t end = range_End(startLBA, range);
    for (uint64_t lba = align_LBA_To_Physical_Sector(device, startLBA); lba < end; ++lba)
    {
        if (verbose(device))
        {
            printf("Flagging Uncorrectable error at LBA %-20lu\n", static_cast<unsigned long>(lba));
        }
        const opStatus status = write_Flagged_Uncorrectable_LBA(device, lba);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

opStatus create_Random_Uncorrectables(tDevice* device, uint16_t numberOfRandomLBAs, bool readUncorrectables,
                                      bool flaggedErrors)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (numberOfRandomLBAs > 0 && refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;   // no range to draw the LBAs from
    }
    init_Random_Generator_64_From_Host_Clock();
    if (flaggedErrors && numberOfRandomLBAs > 0 && !is_Flagged_Uncorrectable_Write_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    for (uint16_t made = 0; made < numberOfRandomLBAs; ++made)
    {
        const uint64_t lba = random_Aligned_LBA(device);
        opStatus status = STATUS_SUCCESS;
        if (!flaggedErrors)
        {
            status = create_Uncorrectables(device, lba, 1, readUncorrectables);
        }
        else if (lba <= device->drive_info.deviceMaxLBA)
        {
            if (verbose(device))
            {
                printf("Flagging Uncorrectable error at LBA %-20lu\n", static_cast<unsigned long>(lba));
            }
            status = write_Flagged_Uncorrectable_LBA(device, lba);
        }
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

opStatus corrupt_LBAs(tDevice* device, uint64_t startLBA, uint64_t range, bool readCorruptedLBAs,
                      uint16_t numberOfBytesToCorrupt)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (range != 0 && refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    const eDriveType type = device->drive_info.driveType;
    if ((type != ATA_DRIVE && type != SCSI_DRIVE) || !is_Read_Long_Write_Long_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (range == 0 || range > UINT64_MAX - startLBA)
    {
        return STATUS_SUCCESS;
    }
    if (device_Physical_Sector(device, startLBA).count == 0)
    {
        return STATUS_BAD_PARAMETER;   // a start past the last LBA lies in no sector of the drive
    }
    const uint32_t perPhysical = logical_Per_Physical(device);
    const uint64_t end = startLBA + range;
    for (uint64_t lba = align_LBA_To_Physical_Sector(device, startLBA); lba < end;)
    {
        // The ATA long commands damage one LBA; the SCSI ones the LBAs of its
        // physical sector the drive has.
        const uint32_t sectorBlocks = device_Physical_Sector(device, lba).count;
        if (sectorBlocks == 0)
        {
            return STATUS_BAD_PARAMETER;   // past the drive's last LBA: nothing is written there
        }
        const uint32_t step = type == ATA_DRIVE ? 1 : sectorBlocks;
        const opStatus status = corrupt_LBA_Read_Write_Long(device, lba, numberOfBytesToCorrupt);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        if (readCorruptedLBAs)
        {
            if (verbose(device))
            {
                printf("Reading Corrupted LBA %-20lu\n", static_cast<unsigned long>(lba));
            }
            // Over a physical sector's worth of blocks from the LBA (the
            // SCSI sector as the drive has it).
            if (read_Back(device, lba, type == ATA_DRIVE ? perPhysical : step) == STATUS_MEMORY_FAILURE)
            {
                return STATUS_MEMORY_FAILURE;
            }
        }
        if (lba > UINT64_MAX - step)
        {
            break;
        }
        lba += step;
    }
    return STATUS_SUCCESS;
}

opStatus corrupt_Random_LBAs(tDevice* device, uint16_t numberOfRandomLBAs, bool readCorruptedLBAs,
                             uint16_t numberOfBytesToCorrupt)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // On a drive whose capacity is unknown the first LBA drawn is refused by
    // corrupt_LBAs before anything is sent.
    init_Random_Generator_64_From_Host_Clock();
    for (uint16_t made = 0; made < numberOfRandomLBAs; ++made)
    {
        const opStatus status =
            corrupt_LBAs(device, random_Aligned_LBA(device), 1, readCorruptedLBAs, numberOfBytesToCorrupt);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

// Reading, writing and verifying ranges of logical blocks with the ATA
// commands: their DMA, multiple and sector forms and a DMA-to-PIO fallback.
#include "ata_lba_access.h"

#include "ata_identify_view.h"
#include "ata_rw_cmds.h"
#include "device_helpers.h"
#include "scsi_sense.h"

namespace
{
constexpr uint64_t MAX_LBA_48 = UINT64_C(0xFFFFFFFFFFFF);
constexpr uint64_t MAX_LBA_28 = 0x0FFFFFFF;

// A request the ATA forms can carry: the range within the drive's addressing
// (else 6; a count of 0 is no request, sent it would stand for 256 or 65536
// blocks) on a drive addressed by LBA (the CHS forms are not in this build: 2).
[[nodiscard]] opStatus ata_Request_Check(const tDevice* device, uint64_t lba, uint64_t count)
{
    const bool extended = device->drive_info.ata_Options.fortyEightBitAddressSupported;
    const uint64_t maxCount = extended ? 65536 : 256;
    const uint64_t maxLBA = extended ? MAX_LBA_48 : MAX_LBA_28;
    if (count == 0 || count > maxCount || lba > maxLBA)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.ata_Options.chsModeOnly)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return STATUS_SUCCESS;
}

// The drive's own sectors, in which every ATA command counts: behind a
// bridge the bridged drive's last LBA, and where the bridge translates block
// sizes its sectors too, as its IDENTIFY gave them; else the device's.
struct tDriveSectors
{
    uint32_t logical = 0;        // 0: not known
    uint32_t physical = 0;       // 0: not known (no boundary is placed)
    uint16_t alignment = 0;      // offset of LBA 0 in its physical sector
    uint64_t lastLBA = 0;
};

tDriveSectors drive_Sectors(const tDevice* device)
{
    const tDriveInfo& info = device->drive_info;
    const bridgeInfo& child = info.bridge_info;
    tDriveSectors sectors;
    sectors.logical = ata_Logical_Sector_Size(device);
    // Behind any bridge the last LBA is the bridged drive's own, as its
    // IDENTIFY gave it: a face that could not tell its capacity (a SAT layer
    // that knows no READ CAPACITY (16)) leaves the drive's known.
    sectors.lastLBA = child.isValid ? child.childDeviceMaxLBA : info.deviceMaxLBA;
    if (!is_Bridge_Block_Size_Translated(device))
    {
        return sectors;
    }
    // A physical size or an alignment the drive did not give places no
    // boundary (one logical sector per physical sector needs none, and its
    // alignment is always known).
    if (!child.childPhysicalBlockSizeUnknown && !child.childSectorAlignmentUnknown)
    {
        sectors.physical = child.childDevicePhysicalBlockSize;
        sectors.alignment = child.childSectorAlignment;
    }
    return sectors;
}

// The sectors a data length holds: 0 (no request) when the drive's logical
// size is not known or the length is no whole number of its sectors.
uint32_t sectors_In(const tDriveSectors& sectors, uint32_t dataSize)
{
    if (sectors.logical == 0 || dataSize % sectors.logical != 0)
    {
        return 0;
    }
    return dataSize / sectors.logical;
}

bool on_Physical_Boundary(const tDriveSectors& sectors, uint64_t lba)
{
    return lba == sectors.lastLBA + 1 ||
           physical_Sector_Of(sectors.logical, sectors.physical, sectors.alignment, sectors.lastLBA, lba).firstLBA ==
               lba;
}

bool use_Multiple(const tDevice* device)
{
    const ataOptions& options = device->drive_info.ata_Options;
    return !device->drive_info.passThroughHackSet.NOMMPIO && options.readWriteMultipleSupported &&
           options.logicalSectorsPerDRQBlock != 0 && options.logicalSectorsPerDRQBlock <= 128 &&
           options.isParallelTransport;
}

// A DMA form; when the adapter refuses DMA (ILLEGAL REQUEST, invalid field)
// the same request runs once more in PIO, and the PIO choice is kept when it works.
template <typename tDmaForm, typename tPioForm>
[[nodiscard]] opStatus with_PIO_Fallback(tDevice* device, tDmaForm dmaForm, tPioForm pioForm)
{
    uint32_t& dmaMode = device->drive_info.ata_Options.dmaMode;
    if (dmaMode == 0)
    {
        return pioForm();
    }
    const opStatus status = dmaForm();
    if (status == STATUS_SUCCESS || !last_Sense_Is_Illegal_Request(device, 0x24, 0x00))
    {
        return status;
    }
    const uint32_t previousMode = dmaMode;
    dmaMode = 0;
    const opStatus retry = pioForm();
    if (retry != STATUS_SUCCESS)
    {
        dmaMode = previousMode;
    }
    return retry;
}

// With FUA on the 48-bit path: does the drive write with FUA itself? Word 84
// bit 6 says yes; otherwise word 87, when it carries its signature, decides.
bool drive_Writes_With_FUA(const tDevice* device)
{
    const uint8_t* identify = device->drive_info.IdentifyData.ata.rawData;
    const uint16_t word84 = get_ATA_Identify_Word(identify, 84);
    if (is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word84) && (word84 & 0x0040) != 0)
    {
        return true;
    }
    const uint16_t word87 = get_ATA_Identify_Word(identify, 87);
    return is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word87) && (word87 & 0x0040) != 0;
}
} // namespace

uint32_t ata_Logical_Sector_Size(const tDevice* device)
{
    if (device == nullptr)
    {
        return 0;
    }
    // A size the drive did not give is none: no count can be made of bytes.
    return is_Bridge_Block_Size_Translated(device) ? device->drive_info.bridge_info.childDeviceBlockSize
                                                   : device->drive_info.deviceBlockSize;
}

uint64_t ata_Last_LBA(const tDevice* device)
{
    return device == nullptr ? 0 : drive_Sectors(device).lastLBA;
}

[[nodiscard]] opStatus ata_Verify_LBAs(tDevice* device, uint64_t lba, uint32_t count)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (const opStatus request = ata_Request_Check(device, lba, count); request != STATUS_SUCCESS)
    {
        return request;
    }
    const bool extended = device->drive_info.ata_Options.fortyEightBitAddressSupported;
    return ata_Read_Verify_Sectors(device, extended, static_cast<uint16_t>(count), lba);
}

[[nodiscard]]
opStatus ata_Read_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr || data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t count = sectors_In(drive_Sectors(device), dataSize);
    if (const opStatus request = ata_Request_Check(device, lba, count); request != STATUS_SUCCESS)
    {
        return request;
    }
    if (forceUnitAccess)
    {
        if (const opStatus verified = ata_Verify_LBAs(device, lba, count); verified != STATUS_SUCCESS)
        {
            return verified;
        }
    }
    const bool extended = device->drive_info.ata_Options.fortyEightBitAddressSupported;
    return with_PIO_Fallback(
        device, [&] { return ata_Read_DMA(device, lba, data, dataSize, extended); },
        [&] {
            return use_Multiple(device) ? ata_Read_Multiple(device, lba, data, dataSize, extended)
                                        : ata_Read_Sectors(device, lba, data, dataSize, extended);
        });
}

[[nodiscard]]
opStatus ata_Write_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr || data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A drive behind a bridge whose own IDENTIFY gave no capacity has no
    // known last LBA for commands that reach it, whatever the bridge says.
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    const tDriveSectors sectors = drive_Sectors(device);
    const uint32_t count = sectors_In(sectors, dataSize);
    if (const opStatus request = ata_Request_Check(device, lba, count); request != STATUS_SUCCESS)
    {
        return request;
    }
    // Behind a bridge that translates block sizes a write covers whole
    // physical sectors of the drive: a part of one would be another
    // sector's data, or only part of the one meant.
    if (!on_Physical_Boundary(sectors, lba) || !on_Physical_Boundary(sectors, lba + count))
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool extended = device->drive_info.ata_Options.fortyEightBitAddressSupported;
    // FUA travels in the command only on the 48-bit DMA path of a drive that
    // takes it; every other path writes and then verifies.
    const bool driveFua = forceUnitAccess && extended && device->drive_info.ata_Options.dmaMode != 0 &&
                          drive_Writes_With_FUA(device);
    bool pioUsed = false;
    const opStatus status = with_PIO_Fallback(
        device, [&] { return ata_Write_DMA(device, lba, data, dataSize, extended, driveFua); },
        [&] {
            pioUsed = true;
            return use_Multiple(device) ? ata_Write_Multiple(device, lba, data, dataSize, extended, false)
                                        : ata_Write_Sectors(device, lba, data, dataSize, extended);
        });
    if (status == STATUS_SUCCESS && forceUnitAccess && (!driveFua || pioUsed))
    {
        return ata_Verify_LBAs(device, lba, count);
    }
    return status;
}

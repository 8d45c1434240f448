// Reading, writing and verifying ranges of logical blocks whatever the
// command set: the ATA forms with their DMA, multiple and sector variants and
// a DMA-to-PIO fallback, the SCSI commands chosen by size, range, version and
// quirks with forced unit access emulated where the drive lacks it, and the
// NVMe commands.
#include "generic_command_layer.h"

#include <cstring>

#include "ata_identify_view.h"
#include "ata_rw_cmds.h"
#include "checked_allocation.h"
#include "nvme_cmds.h"
#include "os_partitions.h"
#include "scsi_cmds.h"
#include "scsi_sense.h"

namespace
{
constexpr uint64_t MAX_LBA_48 = UINT64_C(0xFFFFFFFFFFFF);
constexpr uint64_t MAX_LBA_28 = 0x0FFFFFFF;
constexpr uint32_t CACHING_PAGE_LENGTH = 28;

uint32_t block_Size(const tDevice* device)
{
    return device->drive_info.deviceBlockSize != 0 ? device->drive_info.deviceBlockSize : 512;
}

// The sense of the last command is ILLEGAL REQUEST with this ASC and ASCQ.
bool last_Sense_Is(const tDevice* device, uint8_t asc, uint8_t ascq)
{
    uint8_t senseKey = 0;
    uint8_t lastAsc = 0;
    uint8_t lastAscq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &senseKey, &lastAsc,
                               &lastAscq, &fru);
    return senseKey == SENSE_KEY_ILLEGAL_REQUEST && lastAsc == asc && lastAscq == ascq;
}

// ---------------------------------------------------------------------------
// ATA
// ---------------------------------------------------------------------------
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
    if (status == STATUS_SUCCESS || !last_Sense_Is(device, 0x24, 0x00))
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

// ---------------------------------------------------------------------------
// SCSI
// ---------------------------------------------------------------------------
bool scsi_Needs_16(const tDevice* device, uint64_t lba, uint64_t count, uint64_t countLimit)
{
    return device->drive_info.deviceMaxLBA > UINT32_MAX || lba > UINT32_MAX || count > countLimit;
}

[[nodiscard]] opStatus scsi_Verify_Range(tDevice* device, uint64_t lba, uint32_t count)
{
    if (scsi_Needs_16(device, lba, count, UINT16_MAX))
    {
        return scsi_Verify_16(device, 0, false, 0, lba, 0, count, nullptr, 0);
    }
    return scsi_Verify_10(device, 0, false, 0, static_cast<uint32_t>(lba), 0, static_cast<uint16_t>(count), nullptr,
                          0);
}

// Whether the drive takes FUA in READ and WRITE, asked once from the caching page.
bool scsi_DPO_FUA_Supported(tDevice* device)
{
    tDriveInfo& drive = device->drive_info;
    if (!drive.dpoFuaSupportChecked)
    {
        if (drive.scsiVersion >= 2)
        {
            tAlignedBuffer page = make_Zeroed_Aligned_Buffer(CACHING_PAGE_LENGTH, device->os_info.minimumAlignment);
            if (page && scsi_Mode_Sense_10(device, 0x08, CACHING_PAGE_LENGTH, 0, true, false, MPC_CURRENT_VALUES,
                                           page.get()) == STATUS_SUCCESS)
            {
                drive.dpoFuaSupported = (page[3] & 0x10) != 0;
            }
        }
        drive.dpoFuaSupportChecked = true;
    }
    return drive.dpoFuaSupported;
}

struct tScsiTransfer
{
    bool write;
    uint64_t lba;
    bool fua;
    uint8_t* data;
    uint32_t dataSize;
    uint32_t count;
};

[[nodiscard]] opStatus scsi_Transfer_6(tDevice* device, const tScsiTransfer& t)
{
    const uint8_t count = static_cast<uint8_t>(t.count);   // 0 stands for 256 blocks
    return t.write ? scsi_Write_6(device, static_cast<uint32_t>(t.lba), count, t.data, t.dataSize)
                   : scsi_Read_6(device, static_cast<uint32_t>(t.lba), count, t.data, t.dataSize);
}

[[nodiscard]] opStatus scsi_Transfer_10(tDevice* device, const tScsiTransfer& t)
{
    return t.write ? scsi_Write_10(device, 0, false, t.fua, static_cast<uint32_t>(t.lba), 0,
                                   static_cast<uint16_t>(t.count), t.data, t.dataSize)
                   : scsi_Read_10(device, 0, false, t.fua, false, static_cast<uint32_t>(t.lba), 0,
                                  static_cast<uint16_t>(t.count), t.data, t.dataSize);
}

[[nodiscard]] opStatus scsi_Transfer_12(tDevice* device, const tScsiTransfer& t)
{
    return t.write ? scsi_Write_12(device, 0, false, t.fua, static_cast<uint32_t>(t.lba), 0, t.count, t.data,
                                   t.dataSize)
                   : scsi_Read_12(device, 0, false, t.fua, false, static_cast<uint32_t>(t.lba), 0, t.count, t.data,
                                  t.dataSize);
}

[[nodiscard]] opStatus scsi_Transfer_16(tDevice* device, const tScsiTransfer& t)
{
    return t.write ? scsi_Write_16(device, 0, false, t.fua, t.lba, 0, t.count, t.data, t.dataSize)
                   : scsi_Read_16(device, 0, false, t.fua, false, t.lba, 0, t.count, t.data, t.dataSize);
}

// A CDB form and the largest LBA and block count its fields hold.
struct tScsiForm
{
    opStatus (*send)(tDevice*, const tScsiTransfer&);
    uint64_t lastLba;
    uint64_t mostBlocks;
};

constexpr tScsiForm FORM_6 = {scsi_Transfer_6, 0x1FFFFF, 256};
constexpr tScsiForm FORM_10 = {scsi_Transfer_10, UINT32_MAX, UINT16_MAX};
constexpr tScsiForm FORM_12 = {scsi_Transfer_12, UINT32_MAX, UINT32_MAX};
constexpr tScsiForm FORM_16 = {scsi_Transfer_16, UINT64_MAX, UINT32_MAX};

bool form_Carries(const tScsiForm& form, const tScsiTransfer& t)
{
    return t.lba <= form.lastLba && t.count <= form.mostBlocks;
}

// A form whose fields cannot hold the request would send a cut-down LBA or
// count, and so reach other blocks: it is refused and nothing is sent.
[[nodiscard]] opStatus send_Form(tDevice* device, const tScsiForm& form, const tScsiTransfer& t)
{
    return form_Carries(form, t) ? form.send(device, t) : STATUS_BAD_PARAMETER;
}

// The command the quirks, the version and the range choose; READ (10) or
// WRITE (10) refused as unknown falls back to the 6-byte form for good.
[[nodiscard]] opStatus scsi_Transfer(tDevice* device, const tScsiTransfer& transfer)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (hacks.RWVALID)
    {
        if (hacks.RW16)
        {
            return send_Form(device, FORM_16, transfer);
        }
        if (hacks.RW12)
        {
            return send_Form(device, FORM_12, transfer);
        }
        if (hacks.RW10)
        {
            return send_Form(device, FORM_10, transfer);
        }
        if (hacks.RW6)
        {
            return send_Form(device, FORM_6, transfer);
        }
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.scsiVersion < 5)
    {
        if (!form_Carries(FORM_10, transfer))
        {
            return send_Form(device, FORM_16, transfer);   // the only form that holds the range
        }
        const opStatus status = send_Form(device, FORM_10, transfer);
        if (status == STATUS_SUCCESS || !last_Sense_Is(device, 0x20, 0x00))
        {
            return status;
        }
        const opStatus sixByte = send_Form(device, FORM_6, transfer);
        if (sixByte == STATUS_SUCCESS)
        {
            hacks.RWVALID = true;
            hacks.RW6 = true;
        }
        return sixByte;
    }
    if (scsi_Needs_16(device, transfer.lba, transfer.count, UINT16_MAX))
    {
        return send_Form(device, FORM_16, transfer);
    }
    return send_Form(device, FORM_10, transfer);
}
} // namespace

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
    const uint32_t count = dataSize / block_Size(device);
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
    const uint32_t count = dataSize / block_Size(device);
    if (const opStatus request = ata_Request_Check(device, lba, count); request != STATUS_SUCCESS)
    {
        return request;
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

[[nodiscard]] opStatus scsi_Read(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr || data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t count = dataSize / block_Size(device);
    if (count == 0)
    {
        return STATUS_BAD_PARAMETER;   // READ (6) would take a count of 0 as 256 blocks
    }
    bool fua = false;
    if (forceUnitAccess)
    {
        fua = scsi_DPO_FUA_Supported(device);
        if (!fua)
        {
            if (const opStatus verified = scsi_Verify_Range(device, lba, count); verified != STATUS_SUCCESS)
            {
                return verified;
            }
        }
    }
    return scsi_Transfer(device, {false, lba, fua, data, dataSize, count});
}

[[nodiscard]] opStatus scsi_Write(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr || data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t count = dataSize / block_Size(device);
    if (count == 0)
    {
        return STATUS_BAD_PARAMETER;   // WRITE (6) would take a count of 0 as 256 blocks
    }
    const bool fua = forceUnitAccess && scsi_DPO_FUA_Supported(device);
    const opStatus status = scsi_Transfer(device, {true, lba, fua, data, dataSize, count});
    if (status == STATUS_SUCCESS && forceUnitAccess && !fua)
    {
        return scsi_Verify_Range(device, lba, count);
    }
    return status;
}

[[nodiscard]] opStatus nvme_Verify_LBA(tDevice* device, uint64_t lba, uint32_t count)
{
    if (device == nullptr || count == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool verifySupported = (device->drive_info.IdentifyData.nvme.ctrl.oncs & 0x0080) != 0;
    if (verifySupported && count < 65536)
    {
        return nvme_Verify(device, lba, false, true, 0, static_cast<uint16_t>(count - 1));
    }
    // Without Verify: read the range with FUA into a scratch buffer.
    const uint64_t bytes = static_cast<uint64_t>(count) * block_Size(device);
    if (bytes > UINT32_MAX || count > 65536)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer scratch = make_Zeroed_Aligned_Buffer(bytes, device->os_info.minimumAlignment);
    if (!scratch)
    {
        return STATUS_MEMORY_FAILURE;
    }
    return nvme_Read(device, lba, static_cast<uint16_t>(count - 1), false, true, 0, scratch.get(),
                     static_cast<uint32_t>(bytes));
}

namespace
{
// The command set an interface speaks for reading, writing, verifying and flushing.
enum class eCommandFamily
{
    ata,
    nvme,
    scsi,
    none,
};

eCommandFamily command_Family(const tDevice* device)
{
    switch (device->drive_info.interfaceType)
    {
    case IDE_INTERFACE:
        return eCommandFamily::ata;
    case NVME_INTERFACE:
        return eCommandFamily::nvme;
    case SCSI_INTERFACE:
    case RAID_INTERFACE:
    case USB_INTERFACE:
    case MMC_INTERFACE:
    case SD_INTERFACE:
    case IEEE_1394_INTERFACE:
        return eCommandFamily::scsi;
    default:
        return eCommandFamily::none;
    }
}

[[nodiscard]]
opStatus transfer_LBAs(tDevice* device, bool write, uint64_t lba, bool forceUnitAccess, uint8_t* data,
                       uint32_t dataSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->os_info.osReadWriteRecommended)
    {
        return write ? os_Write(device, lba, forceUnitAccess, data, dataSize)
                     : os_Read(device, lba, forceUnitAccess, data, dataSize);
    }
    const uint32_t count = dataSize / block_Size(device);
    if (count == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (command_Family(device))
    {
    case eCommandFamily::ata:
        return write ? ata_Write_LBAs(device, lba, forceUnitAccess, data, dataSize)
                     : ata_Read_LBAs(device, lba, forceUnitAccess, data, dataSize);
    case eCommandFamily::nvme:
    {
        if (count > 65536)
        {
            return STATUS_BAD_PARAMETER;
        }
        const uint16_t blocks = static_cast<uint16_t>(count - 1);
        return write ? nvme_Write(device, lba, blocks, false, forceUnitAccess, 0, 0, data, dataSize)
                     : nvme_Read(device, lba, blocks, false, forceUnitAccess, 0, data, dataSize);
    }
    case eCommandFamily::scsi:
        return write ? scsi_Write(device, lba, forceUnitAccess, data, dataSize)
                     : scsi_Read(device, lba, forceUnitAccess, data, dataSize);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}
} // namespace

[[nodiscard]] opStatus read_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    return transfer_LBAs(device, false, lba, forceUnitAccess, data, dataSize);
}

[[nodiscard]] opStatus write_LBAs(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    return transfer_LBAs(device, true, lba, forceUnitAccess, data, dataSize);
}

[[nodiscard]] opStatus verify_LBAs(tDevice* device, uint64_t lba, uint32_t count)
{
    if (device == nullptr || count == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->os_info.osReadWriteRecommended)
    {
        return os_Verify(device, lba, count);
    }
    switch (command_Family(device))
    {
    case eCommandFamily::ata:
        return ata_Verify_LBAs(device, lba, count);
    case eCommandFamily::nvme:
        return nvme_Verify_LBA(device, lba, count);
    case eCommandFamily::scsi:
        return scsi_Verify_Range(device, lba, count);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

[[nodiscard]] opStatus flush_Cache(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->os_info.osReadWriteRecommended)
    {
        return os_Flush(device);
    }
    switch (command_Family(device))
    {
    case eCommandFamily::ata:
        return ata_Flush_Cache(device);
    case eCommandFamily::nvme:
        return nvme_Flush(device);
    case eCommandFamily::scsi:
        return scsi_Flush_Cache(device);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Reading, writing and verifying ranges of logical blocks whatever the
// command set: the ATA forms (ata_lba_access.h), the SCSI commands chosen by
// size, range, version and quirks with forced unit access emulated where the
// drive lacks it, and the NVMe commands.
#include "generic_command_layer.h"

#include <cstdio>
#include <cstring>

#include "ata_lba_access.h"
#include "ata_passthrough.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "nvme_cmds.h"
#include "nvme_status_text.h"
#include "os_partitions.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"

namespace
{
// Turns block-range requests into device commands. Reads and writes meet in transfer_LBAs, which
// hands the request to the operating system when that is recommended and otherwise picks a command
// family from the interface type; verifying and flushing make the same two decisions. A SCSI
// transfer is packed into a tScsiTransfer and matched to a CDB form wide enough for it. FUA
// support and a working 6-byte form, once learned, stay in drive_info and steer later transfers.
// get_Medium_Error runs after a command and interprets the results left in drive_info.
constexpr uint32_t CACHING_PAGE_LENGTH = 28;

// ---------------------------------------------------------------------------
// SCSI
// ---------------------------------------------------------------------------
bool scsi_Needs_16(const tDevice* device, uint64_t lba, uint64_t count, uint64_t countLimit)
{
    // A drive whose last LBA needs more than 32 bits gets the 16-byte form even for low addresses.
    // On a smaller drive with a limit of 65535, LBA 0xFFFFFFFF with one block still fits the
    // 10-byte form, while 65536 blocks do not.
    return device->drive_info.deviceMaxLBA > UINT32_MAX || lba > UINT32_MAX || count > countLimit;
}

[[nodiscard]] opStatus scsi_Verify_Range(tDevice* device, uint64_t lba, uint32_t count)
{
    if (scsi_Needs_16(device, lba, count, UINT16_MAX))
    {
        return scsi_Verify_16(device, 0, false, 0, lba, 0, count, nullptr, 0);
    }
    // Both casts keep the full value, because the test above has sent any LBA over 32 bits or
    // count over 65535 to VERIFY (16).
    return scsi_Verify_10(device, 0, false, 0, static_cast<uint32_t>(lba), 0, static_cast<uint16_t>(count), nullptr,
                          0);
}

// Whether the drive takes FUA in READ and WRITE, asked once from the caching page.
bool scsi_DPO_FUA_Supported(tDevice* device)
{
    tDriveInfo& drive = device->drive_info;
    // The answer is kept in drive_info, so the mode page is requested for the first forced access
    // and not for later ones.
    if (!drive.dpoFuaSupportChecked)
    {
        // Drives reporting a version below 2 are not sent MODE SENSE (10); the support flag simply
        // keeps its present value.
        if (drive.scsiVersion >= 2)
        {
            tAlignedBuffer page = make_Zeroed_Aligned_Buffer(CACHING_PAGE_LENGTH, device->os_info.minimumAlignment);
            // The buffer starts zeroed, so byte 3 counts as an answer only if the returned length
            // covers it. If the allocation, the command or that check fails, dpoFuaSupported is
            // left untouched.
            if (page && scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_CACHING, CACHING_PAGE_LENGTH, 0, true, false, MPC_CURRENT_VALUES,
                                           page.get()) == STATUS_SUCCESS &&
                scsi_Field_Returned(scsi_Returned_Data(device, page.get(), CACHING_PAGE_LENGTH), 3, 1))
            {
                // DPOFUA: bit 4 of the header's device-specific parameter, when it came back.
                drive.dpoFuaSupported = (page[3] & 0x10) != 0;
            }
        }
        // Set whatever the outcome, so a drive that refuses the page is not asked again before
        // each transfer.
        drive.dpoFuaSupportChecked = true;
    }
    return drive.dpoFuaSupported;
}

// One request held in the widest types. Narrowing to CDB field sizes is left to the sender of each
// form, after form_Carries has shown that nothing is lost. dataSize is in bytes and count in
// logical blocks.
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
    // With the count capped at 256 by FORM_6, the cast alters only 256 itself, which becomes 0. A
    // real count of 0 is turned away earlier, in scsi_Read and scsi_Write.
    const uint8_t count = static_cast<uint8_t>(t.count);   // 0 stands for 256 blocks
    return t.write ? scsi_Write_6(device, static_cast<uint32_t>(t.lba), count, t.data, t.dataSize)
                   : scsi_Read_6(device, static_cast<uint32_t>(t.lba), count, t.data, t.dataSize);
}

[[nodiscard]] opStatus scsi_Transfer_10(tDevice* device, const tScsiTransfer& t)
{
    // Call this through send_Form: the casts to 32 and 16 bits are lossless only because FORM_10
    // has already bounded both values.
    return t.write ? scsi_Write_10(device, 0, false, t.fua, static_cast<uint32_t>(t.lba), 0,
                                   static_cast<uint16_t>(t.count), t.data, t.dataSize)
                   : scsi_Read_10(device, 0, false, t.fua, false, static_cast<uint32_t>(t.lba), 0,
                                  static_cast<uint16_t>(t.count), t.data, t.dataSize);
}

// Takes a 32-bit count but still only a 32-bit LBA. It is chosen solely by the RW12 quirk.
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
    // All four senders share this signature, so choosing a command comes down to choosing one of
    // the constants below.
    opStatus (*send)(tDevice*, const tScsiTransfer&);
    uint64_t lastLba;
    uint64_t mostBlocks;
};

// The LBA field has 21 bits, so 0x1FFFFF is the last address it can start from.
constexpr tScsiForm FORM_6 = {scsi_Transfer_6, 0x1FFFFF, 256};
constexpr tScsiForm FORM_10 = {scsi_Transfer_10, UINT32_MAX, UINT16_MAX};
constexpr tScsiForm FORM_12 = {scsi_Transfer_12, UINT32_MAX, UINT32_MAX};
// The LBA limit can never fail here, and tScsiTransfer.count is itself 32 bits wide, so this form
// carries every request the struct can express.
constexpr tScsiForm FORM_16 = {scsi_Transfer_16, UINT64_MAX, UINT32_MAX};

// Tests the starting LBA and the count separately, since those are what the CDB fields hold. LBA
// 0x1FFFFF with 2 blocks therefore passes for FORM_6, although the range ends beyond the last LBA
// that form can name.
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
    // A valid quirk entry pins the form: there is no switch by range and no fallback. The widest
    // flagged form wins, a request too large for it gets STATUS_BAD_PARAMETER, and so does an
    // entry with no form flagged.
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
        // For example, 70000 blocks exceed the 65535 of the 10-byte form and go straight to the
        // 16-byte one, without the 6-byte fallback.
        if (!form_Carries(FORM_10, transfer))
        {
            return send_Form(device, FORM_16, transfer);   // the only form that holds the range
        }
        const opStatus status = send_Form(device, FORM_10, transfer);
        // Only an unknown operation code leads on to the fallback. Other failures, such as a
        // medium error, are returned as they are rather than being retried in another form.
        if (status == STATUS_SUCCESS || !last_Sense_Is_Illegal_Request(device, 0x20, 0x00))
        {
            return status;
        }
        // The fallback can itself be refused by send_Form, for instance at LBA 0x200000 or with
        // 257 blocks. Nothing is sent then and the quirks stay unchanged.
        const opStatus sixByte = send_Form(device, FORM_6, transfer);
        if (sixByte == STATUS_SUCCESS)
        {
            // Recorded only after the 6-byte form has worked. Later transfers then take the RW6
            // branch above, so callers must keep to 256 blocks per request.
            hacks.RWVALID = true;
            hacks.RW6 = true;
        }
        return sixByte;
    }
    // Unlike the branch for older versions, this one also looks at the drive's capacity, so a
    // drive beyond 32-bit addressing gets the 16-byte form for every transfer.
    if (scsi_Needs_16(device, transfer.lba, transfer.count, UINT16_MAX))
    {
        return send_Form(device, FORM_16, transfer);
    }
    return send_Form(device, FORM_10, transfer);
}
} // namespace

[[nodiscard]] opStatus scsi_Read(tDevice* device, uint64_t lba, bool forceUnitAccess, uint8_t* data, uint32_t dataSize)
{
    if (device == nullptr || data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t count = dataSize / logical_Block_Size(device);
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
            // Without FUA the range is verified before the read. A failed verify becomes the
            // result, and the read is not sent.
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
    // Repeated here although transfer_LBAs asks as well, because scsi_Write can be called
    // directly. scsi_Read has no such check.
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    const uint32_t count = dataSize / logical_Block_Size(device);
    if (count == 0)
    {
        return STATUS_BAD_PARAMETER;   // WRITE (6) would take a count of 0 as 256 blocks
    }
    // The caching page is consulted only when the caller wants forced access, so ordinary writes
    // never cause the extra command.
    const bool fua = forceUnitAccess && scsi_DPO_FUA_Supported(device);
    const opStatus status = scsi_Transfer(device, {true, lba, fua, data, dataSize, count});
    // Emulation for writes runs in the opposite order to reads: write first, then verify what was
    // written. A verify failure is returned as the result although the write itself succeeded.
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
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    const bool verifySupported = (device->drive_info.IdentifyData.nvme.ctrl.oncs & 0x0080) != 0;
    // The count field is 16 bits and zero-based: 1 block is sent as 0 and 65535 blocks as 65534. A
    // count of exactly 65536 takes the read path below even when Verify is supported.
    if (verifySupported && count < 65536)
    {
        return nvme_Verify(device, lba, false, true, 0, static_cast<uint16_t>(count - 1));
    }
    // Without Verify: read the range with FUA into a scratch buffer.
    const uint64_t bytes = static_cast<uint64_t>(count) * logical_Block_Size(device);
    // The product is computed in 64 bits so that it cannot wrap before this test. 65536 blocks of
    // 4096 bytes give 268435456 and pass; 65536 blocks of 65536 bytes give 4294967296 and are
    // refused.
    if (bytes > UINT32_MAX || count > 65536)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The buffer spans the whole range, so a large count needs as much memory as the data it
    // covers. The contents are not examined; only the read's status matters.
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
    // Every switch on the family turns this into STATUS_NOT_SUPPORTED through its default case.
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
    // These interfaces all get SCSI commands, whatever kind of drive sits behind them.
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
    // Only writes are stopped when the capacity is unknown; reads go ahead.
    if (write && refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
    }
    // Decided before the block count is computed, so the zero-count test and the NVMe limit below
    // apply only to commands issued directly.
    if (device->os_info.osReadWriteRecommended)
    {
        return write ? os_Write(device, lba, forceUnitAccess, data, dataSize)
                     : os_Read(device, lba, forceUnitAccess, data, dataSize);
    }
    const uint32_t count = dataSize / logical_Block_Size(device);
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
        // The zero-based field reaches 65535, so 65536 blocks is the most one command can carry.
        // Larger requests are refused, not split, so the caller must divide them.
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
    // Verifying needs a known capacity just as writing does, unlike reading.
    if (refuse_Unknown_Capacity(device))
    {
        return STATUS_FAILURE;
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

// Looks at ATA registers first, then the NVMe completion, then SCSI sense, and the first that
// reports an error decides. Call it before another command replaces these results. *lba is written
// only when MEDIUM_ERROR_NAMED is returned.
eMediumError get_Medium_Error(const tDevice* device, uint64_t* lba)
{
    if (device == nullptr || lba == nullptr)
    {
        return MEDIUM_ERROR_NONE;
    }
    const tDriveInfo& info = device->drive_info;
    // ATA registers with ERR: the drive's own answer decides, whatever sense
    // data a translating layer built from it.
    const ataReturnTFRs& r = info.lastCommandRTFRs;
    if ((r.status & ATA_STATUS_BIT_ERROR) != 0)
    {
        constexpr uint8_t NOT_A_DRIVE_ANSWER = ATA_STATUS_BIT_BUSY | ATA_STATUS_BIT_DEVICE_FAULT;
        // With busy or device fault set, the error register is not taken as a report on the
        // medium. Otherwise uncorrectable must be set and abort clear. Failing this ends the
        // search, so the sense data is not consulted.
        if ((r.status & NOT_A_DRIVE_ANSWER) != 0 || (r.error & ATA_ERROR_BIT_UNCORRECTABLE) == 0 ||
            (r.error & ATA_ERROR_BIT_ABORT) != 0)
        {
            return MEDIUM_ERROR_NONE;
        }
        // The three base registers give bits 0 to 23: high 0x12, middle 0x34 and low 0x56 make
        // 0x123456.
        uint64_t named = static_cast<uint64_t>(r.lbaHi) << 16 | static_cast<uint64_t>(r.lbaMid) << 8 | r.lbaLo;
        if (info.ata_Options.fortyEightBitAddressSupported)
        {
            // The extended registers supply bits 24 to 47. With lbaLoExt at 0x01 and the other two
            // at 0, the example above becomes 0x1123456.
            named |= static_cast<uint64_t>(r.lbaHiExt) << 40 | static_cast<uint64_t>(r.lbaMidExt) << 32 |
                     static_cast<uint64_t>(r.lbaLoExt) << 24;
        }
        else
        {
            // With 28-bit addressing, bits 24 to 27 sit in the low half of the device register;
            // the mask drops its other bits.
            named |= static_cast<uint64_t>(r.device & 0x0F) << 24;
        }
        *lba = named;
        return MEDIUM_ERROR_NAMED;
    }
    // An NVMe completion with a status: no completion names an LBA.
    if (info.lastNVMeResult.status != 0)
    {
        constexpr uint8_t UNRECOVERED_READ_ERROR = 0x81;
        bool doNotRetry = false;
        bool more = false;
        uint8_t statusCodeType = 0;
        uint8_t statusCode = 0;
        get_NVMe_Status_Fields(info.lastNVMeResult.status, &doNotRetry, &more, &statusCodeType, &statusCode);
        // Both parts must match, because a status code has meaning only within its status code
        // type.
        return statusCodeType == NVME_SCT_MEDIA_AND_DATA_INTEGRITY_ERRORS && statusCode == UNRECOVERED_READ_ERROR
                   ? MEDIUM_ERROR_UNNAMED
                   : MEDIUM_ERROR_NONE;
    }
    senseDataFields sense{};
    get_Sense_Data_Fields(info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
    if (!sense.validStructure || sense.senseKey != SENSE_KEY_MEDIUM_ERROR)
    {
        return MEDIUM_ERROR_NONE;
    }
    // Without the valid mark the information field cannot be taken as an LBA, so the error is
    // reported but *lba stays untouched.
    if (!sense.informationValid)
    {
        return MEDIUM_ERROR_UNNAMED;
    }
    *lba = sense.information;
    return MEDIUM_ERROR_NAMED;
}

[[nodiscard]] opStatus flush_Cache(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Follows the same route as reads and writes, so the flush goes through the layer that carried
    // the data.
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

// ATA identification and the decode of IDENTIFY data into the device record.
#include "ata_identify.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "device_geometry.h"
#include "memory_safety.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

namespace
{
// Bounds the loop in identify_Drive. Each retry there uses up a one-way change: CHK cleared, NA1
// set, TSPIU set, or the single error retry. These need five rounds at most, so the cap matters if
// the flags are altered elsewhere between attempts.
constexpr int MAX_IDENTIFY_ATTEMPTS = 8;

// A packet device aborts IDENTIFY DEVICE and leaves this signature in its registers. The check
// reads the registers of the last command, so it has to come before another command is sent.
bool is_Packet_Device_Signature(const ataReturnTFRs& r)
{
    return r.count == 0x01 && r.lbaLo == 0x01 && r.lbaMid == 0x14 && r.lbaHi == 0xEB;
}

bool is_Packet_Drive_Type(const tDevice* device)
{
    return device->drive_info.driveType == ATAPI_DRIVE || device->drive_info.driveType == LEGACY_TAPE_DRIVE;
}

enum class identifyOutcome
{
    answered,
    // A quirk flag in the record has just been changed, so the next IDENTIFY goes out under
    // different settings.
    retry,
    giveUp,
};

// What to change after a refused IDENTIFY, from the sense data it left.
identifyOutcome learn_From_Refusal(tDevice* device)
{
    // A reference into the record: whatever is changed here stays in force for later commands to
    // this device.
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    senseDataFields sense{};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
    // Just an ILLEGAL REQUEST with qualifier 0 says something about the form of the command. Other
    // sense data gives no hint which quirk to try.
    if (sense.senseKey != SENSE_KEY_ILLEGAL_REQUEST || sense.ascq != 0x00)
    {
        return identifyOutcome::giveUp;
    }
    if (sense.asc == 0x24)  // INVALID FIELD IN CDB
    {
        // Quirks fixed by the adapter's ID are taken as final and are not varied by trial.
        if (hacks.hacksSetByAdapterID)
        {
            return identifyOutcome::giveUp;
        }
        // One change per call, in the order CHK off, NA1 on, TSPIU on, so that each attempt tests
        // one more setting. Starting with CHK set and the other two clear, three refusals make
        // these three changes and the fourth gives up.
        if (hacks.CHK)
        {
            hacks.CHK = false;
            return identifyOutcome::retry;
        }
        if (!hacks.NA1)
        {
            hacks.NA1 = true;
            return identifyOutcome::retry;
        }
        if (hacks.TSPIU)
        {
            return identifyOutcome::giveUp;
        }
        hacks.TSPIU = true;
        return identifyOutcome::retry;
    }
    if (sense.asc == 0x20)  // INVALID COMMAND OPERATION CODE
    {
        if (hacks.hacksSetByAdapterID)
        {
            return identifyOutcome::giveUp;
        }
        if (!hacks.NA1)
        {
            hacks.NA1 = true;
            return identifyOutcome::retry;
        }
        // The test for CHK being set lets this step happen once: after it has been cleared, the
        // next refusal of the opcode falls through to giveUp.
        if (device->drive_info.interfaceType == USB_INTERFACE && !hacks.NCHK && hacks.CHK)
        {
            hacks.CHK = false;
            return identifyOutcome::retry;
        }
    }
    return identifyOutcome::giveUp;
}

// Whether a failed IDENTIFY was a refusal of the pass-through itself (the
// translator or the device does not take the command: not an ATA device), as
// opposed to an error of a drive that did take it.
bool is_Refusal(const tDevice* device, opStatus status, bool answeredNothing)
{
    // No pass-through of the device's kind (nothing was sent), or one that
    // says it does not take the command.
    if (status == STATUS_NOT_SUPPORTED || status == STATUS_BAD_PARAMETER || status == STATUS_OS_COMMAND_NOT_AVAILABLE ||
        (status == STATUS_SUCCESS && answeredNothing))
    {
        return true;
    }
    if (status == STATUS_OS_PASSTHROUGH_FAILURE || status == STATUS_COMMAND_TIMEOUT || status == STATUS_TIMEOUT)
    {
        return false;   // the command never came back: whatever sense is left is not its answer
    }
    // For the remaining statuses the sense key decides: ILLEGAL REQUEST is a refusal, while a
    // medium error, hardware error or abort came from a drive that took the command.
    senseDataFields sense{};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &sense);
    return sense.senseKey == SENSE_KEY_ILLEGAL_REQUEST;
}

// Sends IDENTIFY (PACKET) DEVICE until the drive answers or the quirks are
// exhausted. The answer lands in the device record's IDENTIFY data. SUCCESS;
// FAILURE when the pass-through was refused (no ATA device behind it);
// COMMAND FAILURE when the drive took the command but failed it (a medium or
// hardware error, an abort, a time-out, a short transfer) twice: a drive error
// says nothing of the kind of device.
[[nodiscard]] opStatus identify_Drive(tDevice* device, uint8_t* buffer)
{
    // Covers the whole loop, not one quirk setting: a second drive error ends the identification
    // even if quirks were changed in between.
    bool errorRetried = false;
    for (int attempt = 0; attempt < MAX_IDENTIFY_ATTEMPTS; ++attempt)
    {
        // Success is judged partly by the buffer not being all zero, so data left by an earlier
        // attempt must not pass for an answer.
        std::memset(buffer, 0, ATA_IDENTIFY_DATA_LEN);
        if (is_Packet_Drive_Type(device))
        {
            if (ata_Identify_Packet_Device(device, buffer, ATA_IDENTIFY_DATA_LEN) == STATUS_SUCCESS &&
                !is_Buffer_All_Zero(buffer, ATA_IDENTIFY_DATA_LEN))
            {
                return STATUS_SUCCESS;
            }
        }
        else
        {
            const opStatus sent = ata_Identify(device, buffer, ATA_IDENTIFY_DATA_LEN);
            // Taken before the buffer is cleared and reused for the packet command, because
            // is_Refusal needs to know what this IDENTIFY returned.
            const bool answeredNothing = is_Buffer_All_Zero(buffer, ATA_IDENTIFY_DATA_LEN);
            if (sent == STATUS_SUCCESS && !answeredNothing)
            {
                return STATUS_SUCCESS;
            }
            // Checked before is_Refusal, since a packet device fails IDENTIFY DEVICE by design and
            // that must not count as a drive error.
            if (is_Packet_Device_Signature(device->drive_info.lastCommandRTFRs))
            {
                std::memset(buffer, 0, ATA_IDENTIFY_DATA_LEN);
                if (ata_Identify_Packet_Device(device, buffer, ATA_IDENTIFY_DATA_LEN) == STATUS_SUCCESS &&
                    !is_Buffer_All_Zero(buffer, ATA_IDENTIFY_DATA_LEN))
                {
                    // The type changes once the packet command has answered. If it failed, the
                    // next round starts again with the plain IDENTIFY, and learn_From_Refusal
                    // below works on the sense data now in the record.
                    device->drive_info.driveType = ATAPI_DRIVE;
                    return STATUS_SUCCESS;
                }
            }
            else if (!is_Refusal(device, sent, answeredNothing))
            {
                if (errorRetried)
                {
                    return STATUS_COMMAND_FAILURE;
                }
                // The retry repeats the command with unchanged quirks, because a drive error gives
                // no reason to doubt the form of the pass-through.
                errorRetried = true;
                continue;
            }
        }
        // Evaluated before TEST UNIT READY goes out, as a further command may replace the sense
        // data in the record.
        const identifyOutcome next = learn_From_Refusal(device);
        if (device->drive_info.interfaceType != IDE_INTERFACE)
        {
            (void)scsi_Test_Unit_Ready(device, nullptr);  // settles the bridge; its answer does not matter
        }
        if (next != identifyOutcome::retry)
        {
            return STATUS_FAILURE;
        }
    }
    // Reached when the attempts are used up while quirks were still being changed.
    return STATUS_FAILURE;
}

// Where the identity goes: the device's own fields on IDE/ATA and RAID
// handles, the bridged child's fields on every other interface (the
// capacity and the geometry go through the record's geometry sources:
// decide_Capacity_And_Geometry puts them in the same places).
struct identityTargets
{
    // These point into the device record and own nothing, so they are usable as long as the record
    // lives.
    char* model;
    char* serial;
    char* firmware;
    uint64_t* worldWideName;
};

identityTargets targets_For(tDevice* device)
{
    tDriveInfo& info = device->drive_info;
    if (info.interfaceType == IDE_INTERFACE || info.interfaceType == RAID_INTERFACE)
    {
        return {info.product_identification, info.serialNumber, info.product_revision, &info.worldWideName};
    }
    bridgeInfo& child = info.bridge_info;
    return {child.childDriveMN, child.childDriveSN, child.childDriveFW, &child.childWWN};
}

// Resets the DMA mode and the DMA flags that decode_Identify can set. A DMA flag added there needs
// its reset here too, or it would survive the NDMA quirk and the forced PIO mode.
void clear_DMA_Options(ataOptions& options)
{
    options.dmaMode = ATA_DMA_MODE_NO_DMA;
    options.dmaSupported = false;
    options.readLogWriteLogDMASupported = false;
    options.readBufferDMASupported = false;
    options.writeBufferDMASupported = false;
    options.downloadMicrocodeDMASupported = false;
    options.readLogDMASameAsPIO = false;
    options.dcoDMASupported = false;
    options.setMaxPasswordDMASupported = false;
}

// Copies at most destinationSize - 1 characters and leaves the rest zero, so the result is
// terminated: a 9-byte field keeps 8 characters of a longer text. The size must be at least 1, and
// the two areas must not overlap, because the destination is cleared first.
void copy_Text(char* destination, size_t destinationSize, const char* source)
{
    std::memset(destination, 0, destinationSize);
    std::memcpy(destination, source, strnlen(source, destinationSize - 1));
}

// The IDENTIFY data in the device record, decoded into drive_info.
void decode_Identify(tDevice* device)
{
    tDriveInfo& info = device->drive_info;
    ataOptions& options = info.ata_Options;
    passthroughHacks& hacks = info.passThroughHackSet;
    // Decoding reads the record's copy of the IDENTIFY data, not the buffer identify_Drive worked
    // with.
    const ataIdentifyView w(info.IdentifyData.ata.rawData);

    if (info.interfaceType == IDE_INTERFACE && info.scsiVersion == 0)
    {
        info.scsiVersion = 7;
    }
    // Bit 4 of the device register selects device 1. The registers are those of the last command,
    // so this relies on no other command having replaced them.
    if (info.lastCommandRTFRs.device & 0x10)
    {
        options.isDevice1 = true;
    }
    // Word 0 bit 15 marks a packet device. Either branch replaces the drive type recorded before.
    if (w.bit(0, 15))
    {
        info.mediaType = MEDIA_OPTICAL;
        info.driveType = ATAPI_DRIVE;
    }
    else
    {
        info.driveType = ATA_DRIVE;
    }

    const identityTargets targets = targets_For(device);
    // A drive on its own port is no bridged drive, whatever an earlier fill
    // of the record said.
    const bool ownPort = info.interfaceType == IDE_INTERFACE || info.interfaceType == RAID_INTERFACE;
    info.bridge_info.isValid = !ownPort;
    if (ownPort && info.T10_vendor_ident[0] == '\0')
    {
        copy_Text(info.T10_vendor_ident, sizeof(info.T10_vendor_ident), "ATA");
    }
    info.numberOfLUs = 1;
    // The text fields must be filled before the model and firmware comparison and the SCSI copy
    // further down, which both read them.
    fill_ATA_Strings_From_Identify_Data(info.IdentifyData.ata.rawData, targets.model, targets.serial,
                                        targets.firmware);

    // The low byte of word 47 is the largest block for READ/WRITE MULTIPLE, and 0 means the
    // commands are missing. The flag is provisional: an invalid word 59 below withdraws it.
    if (w.valid(47) && (w.word(47) & 0xFF) != 0)
    {
        options.readWriteMultipleSupported = true;
    }
    // Starting assumptions: a parallel drive without DMA. Words 76 and 222 can turn the transport
    // to serial, and words 63 and 88 raise the DMA mode in that order, so UDMA wins over multiword
    // DMA.
    options.isParallelTransport = true;
    options.noLegacyDeviceHeadBits = false;
    options.dmaMode = ATA_DMA_MODE_NO_DMA;

    if (w.valid(49) && w.bit(49, 8))
    {
        options.dmaSupported = true;
    }
    // Word 53 tells which other words may be believed: bit 2 covers word 88, bit 1 covers words 64
    // to 70. Without a valid word 53 both groups are ignored.
    bool word88Valid = false;
    bool words64To70Valid = false;
    if (w.valid(53))
    {
        word88Valid = w.bit(53, 2);
        words64To70Valid = w.bit(53, 1);
    }
    if (w.valid(59))
    {
        // Just the low byte is the current block size: 0110h gives 10h, which is 16 sectors per
        // block.
        options.logicalSectorsPerDRQBlock = static_cast<uint8_t>(w.word(59) & 0xFF);
    }
    else
    {
        options.readWriteMultipleSupported = false;
    }

    const bool lbaAddressed = w.lba_Addressed();
    const uint64_t maxLBA = lbaAddressed ? w.lba_Capacity_Sectors() : w.chs_Capacity_Sectors();
    if (!lbaAddressed)
    {
        options.chsModeOnly = true;
    }

    // Bits 8 to 10 show a selected single word DMA mode, which is treated as no DMA. This has to
    // precede word 63, whose selected mode may set dmaMode again.
    if (w.valid(62) && (w.word(62) & 0x0700) != 0)
    {
        options.dmaMode = ATA_DMA_MODE_NO_DMA;
        options.dmaSupported = false;
    }
    // Bits 8 to 10 are the selected multiword mode, bits 0 to 2 the supported ones. For example
    // 0407h has bit 10 set and counts, while 0007h is support without a selection and does not.
    if (w.valid(63) && (w.word(63) & 0x0700) != 0)
    {
        options.dmaMode = ATA_DMA_MODE_MWDMA;
    }
    if (words64To70Valid && w.valid(69))
    {
        // Each flag is combined with its old value, so support already found by other means is not
        // lost when the bit is clear.
        options.dcoDMASupported = w.bit(69, 12) || options.dcoDMASupported;
        options.readBufferDMASupported = w.bit(69, 11) || options.readBufferDMASupported;
        options.writeBufferDMASupported = w.bit(69, 10) || options.writeBufferDMASupported;
        options.setMaxPasswordDMASupported = w.bit(69, 9) || options.setMaxPasswordDMASupported;
        options.downloadMicrocodeDMASupported = w.bit(69, 8) || options.downloadMicrocodeDMASupported;
        // A host-managed type already in the record is kept. Otherwise the two low bits of word 69
        // replace the type, including a reset to the zero value.
        if (info.zonedDeviceType != ZONED_TYPE_HOST_MANAGED)
        {
            info.zonedDeviceType = static_cast<eZonedDeviceType>(w.word(69) & 0x0003);
        }
    }
    if (w.valid_SATA(76))
    {
        options.isParallelTransport = false;
        options.noLegacyDeviceHeadBits = true;
        if (w.bit(76, 8))
        {
            options.nativeCommandQueuingSupported = true;
        }
        // Bit 15 says that the DMA form of READ LOG EXT returns the same data as the PIO form.
        if (w.bit(76, 15))
        {
            options.readLogDMASameAsPIO = true;
        }
    }
    bool words119To120Valid = false;
    // Bits 15:14 of word 83 must read 01 for the feature words to be meaningful. If they do not,
    // words119To120Valid stays false and words 119 and 120 are skipped as well.
    if (!w.bit(83, 15) && w.bit(83, 14) && w.valid(86))
    {
        words119To120Valid = w.bit(86, 15);
        if (w.bit(83, 10))
        {
            options.fortyEightBitAddressSupported = true;
        }
        if (w.bit(83, 1) || w.bit(86, 1))
        {
            options.taggedCommandQueuingSupported = true;
        }
    }
    // This flag later decides whether fill_In_ATA_Drive_Info reads the capability logs at all.
    if (w.feature_Word_84_Or_87_Bit(5))
    {
        options.generalPurposeLoggingSupported = true;
    }
    // Bit 8 announces a world wide name. Without it the stored name is set to 0, so that none from
    // an earlier fill remains.
    if (w.feature_Word_84_Or_87_Bit(8))
    {
        *targets.worldWideName = w.world_Wide_Name();
    }
    else
    {
        *targets.worldWideName = 0;
    }
    // Unlike word 63, the supported modes in bits 0 to 6 are enough here; a selected mode in the
    // high byte is not required.
    if (word88Valid && w.valid(88) && (w.word(88) & 0x007F) != 0)
    {
        options.dmaMode = ATA_DMA_MODE_UDMA;
    }
    // Word 93 holds the hardware reset result of a parallel drive. With 01 in bits 15:14, bit 8 is
    // set by device 1, which is a second way to learn the position besides the device register.
    if (!w.bit(93, 15) && w.bit(93, 14) && (w.word(93) & 0x1F00) != 0 && w.bit(93, 8))
    {
        options.isDevice1 = true;
    }
    if (words119To120Valid && w.valid_With_Signature(119) && w.valid_With_Signature(120))
    {
        if (w.bit(120, 6))
        {
            options.senseDataReportingEnabled = true;
        }
        // Word 119 reports support and word 120 the enabled state; either one is accepted.
        if (w.bit(119, 3) || w.bit(120, 3))
        {
            options.readLogWriteLogDMASupported = true;
        }
        if (w.bit(119, 2) || w.bit(120, 2))
        {
            options.writeUncorrectableExtSupported = true;
        }
    }
    // Word 217 is the rotation rate, and the value 1 stands for non-rotating media.
    if (w.word(217) == 0x0001)
    {
        info.mediaType = MEDIA_SSD;
    }
    if (w.valid(222))
    {
        // The top four bits give the transport type: 1 is serial and Eh is PCIe. For example 10FFh
        // shifted right by 12 gives 1.
        const unsigned transport = w.word(222) >> 12;
        if (transport == 0x1 || transport == 0xE)
        {
            options.isParallelTransport = false;
            options.noLegacyDeviceHeadBits = true;
        }
    }
    // The capacity and the geometry, by the one decision: the device's own
    // fields on IDE/ATA and RAID handles, the bridged drive's elsewhere.
    info.geometrySources.drive = w.geometry();
    decide_Capacity_And_Geometry(device);

    // A fallback for drives whose word 217 did not identify them as solid state. Both texts must
    // match, and they are read through targets, so on a bridge the bridged drive's strings are
    // compared.
    if (info.mediaType != MEDIA_SSD && std::strstr(targets.model, KORVANE_SSD_MODEL_TEXT) != nullptr &&
        std::strstr(targets.firmware, KORVANE_SSD_FIRMWARE_CODE) != nullptr)
    {
        info.mediaType = MEDIA_SSD;
    }
    // DMA is announced but no mode was found on a parallel drive, so DMA is given up. The test
    // needs the final transport and mode, hence its place after words 76, 88 and 222.
    if (options.dmaMode == ATA_DMA_MODE_NO_DMA && options.dmaSupported && options.isParallelTransport)
    {
        hacks.NDMA = true;
    }
    // Also applies when NDMA was already set before this decode.
    if (hacks.NDMA)
    {
        clear_DMA_Options(options);
    }
    // No DMA and no capacity together make the identity implausible for an ATA disk. Packet
    // devices are exempt.
    if (!options.dmaSupported && options.dmaMode == ATA_DMA_MODE_NO_DMA && maxLBA == 0 &&
        info.driveType != ATAPI_DRIVE)
    {
        if (hacks.PEMUNV)
        {
            // The identification still returns SUCCESS in this case, so a caller has to look at
            // driveType to see that the device is to be handled as SCSI.
            info.driveType = SCSI_DRIVE;
        }
        else if (device->verbosityLevel <= 1)
        {
            std::printf("WARNING: possible RTL 9210 detected and missed with all other checks.\n");
            std::printf("         this may cause adverse behavior and require --forceSCSI\n");
        }
    }
    // On a SCSI interface the identity was decoded into the bridged drive's fields; here the
    // device's own fields receive the same values.
    if (info.interfaceType == SCSI_INTERFACE)
    {
        copy_Text(info.product_identification, sizeof(info.product_identification), info.bridge_info.childDriveMN);
        copy_Text(info.serialNumber, sizeof(info.serialNumber), info.bridge_info.childDriveSN);
        copy_Text(info.product_revision, sizeof(info.product_revision), info.bridge_info.childDriveFW);
        info.worldWideName = info.bridge_info.childWWN;
    }
}

// ---------------------------------------------------------------------------
// Capability flags from the general-purpose logs
// ---------------------------------------------------------------------------

constexpr size_t PAGE_LIST_START = 9;

constexpr size_t LOG_PAGE_BYTES = 512;

// A little-endian qword of a 512-byte log page.
uint64_t le_Qword(const uint8_t* page, size_t offset)
{
    // The page must be a full 512 bytes and the offset at most 504. Bit 63 of the result is the
    // top bit of the byte at offset + 7.
    return le64_At(std::span(page, LOG_PAGE_BYTES), offset);
}

// The bit number must be below 64, as a larger shift is undefined.
bool qword_Bit(uint64_t qword, unsigned bit)
{
    return (qword >> bit) & 1u;
}

// A page of the identify-device-data or statistics logs starts with a header
// qword: bit 63 set, the page number in byte 2, a non-zero revision.
bool page_Header_Valid(const uint8_t* page, uint8_t pageNumber)
{
    // For example the bytes 01 00 03 00 00 00 00 80 pass for page 3: revision 1, page number 3 and
    // bit 63 set. A zeroed page fails.
    const uint64_t header = le_Qword(page, 0);
    return qword_Bit(header, 63) && page[2] == pageNumber && (page[0] | page[1]) != 0;
}

// The page numbers a log's page 0 lists (count in byte 8, numbers from byte 9),
// bounded by the page and by the caller's limit.
template <typename Visit>
void for_Listed_Pages(const uint8_t* page0, size_t limit, Visit visit)
{
    // Keeps the walk inside the page. The count is one byte, so 255 entries at most end at byte
    // 263. A count of 3 with 01 03 09 from byte 9 visits pages 1, 3 and 9.
    const size_t count = std::min<size_t>({page0[8], limit, LEGACY_DRIVE_SEC_SIZE - PAGE_LIST_START});
    for (size_t i = 0; i < count; ++i)
    {
        visit(page0[PAGE_LIST_START + i]);
    }
}

// Reads log pages one at a time into a single aligned buffer. Each read overwrites the previous
// page, so anything needed later must be copied or evaluated first. A failed allocation shows up
// as a failed read.
class logReader
{
  public:
    explicit logReader(tDevice* d)
        : device(d), page(make_Zeroed_Aligned_Buffer(LEGACY_DRIVE_SEC_SIZE, d->os_info.minimumAlignment))
    {
    }

    // Reads one page into the buffer; false ends the reading.
    bool read(uint8_t log, uint16_t pageNumber)
    {
        if (!page)
        {
            return false;
        }
        // Clearing first means that a short answer leaves zeros behind it, not bytes of the page
        // read before.
        std::memset(page.get(), 0, LEGACY_DRIVE_SEC_SIZE);
        return send_ATA_Read_Log_Ext_Cmd(device, log, pageNumber, page.get(), LEGACY_DRIVE_SEC_SIZE, 0) ==
               STATUS_SUCCESS;
    }

    // Points to the same memory after each read, and is null when the allocation failed, so use it
    // after a successful read.
    const uint8_t* data() const { return page.get(); }

  private:
    tDevice* device;
    tAlignedBuffer page;
};

// Returns false once a read failed.
bool read_Identify_Device_Data_Log(tDevice* device, logReader& reader)
{
    tDriveInfo& info = device->drive_info;
    if (!reader.read(ATA_LOG_IDENTIFY_DEVICE_DATA, 0))
    {
        return false;
    }
    const uint8_t* page = reader.data();
    // A page 0 with a wrong number, no revision or an empty list is no read error: the result is
    // true, and the caller goes on to the statistics log.
    if (page[2] != 0 || (page[0] | page[1]) == 0 || page[8] == 0)
    {
        return true;
    }
    // The whole list is evaluated before a further page is read, since that read overwrites page 0
    // in the shared buffer.
    bool listsGeneral = false, listsCapabilities = false, listsZoned = false;
    for_Listed_Pages(page, LEGACY_DRIVE_SEC_SIZE, [&](uint8_t p) {
        listsGeneral |= p == 0x01;
        listsCapabilities |= p == 0x03;
        listsZoned |= p == 0x09;
    });
    if (listsGeneral)
    {
        // The page is read to prove that it can be fetched; its content is not examined. A failure
        // here ends the capability reading as a whole.
        if (!reader.read(ATA_LOG_IDENTIFY_DEVICE_DATA, 0x01))
        {
            return false;
        }
        info.softSATFlags.identifyDeviceDataLogSupported = true;
    }
    if (listsCapabilities)
    {
        if (!reader.read(ATA_LOG_IDENTIFY_DEVICE_DATA, 0x03))
        {
            return false;
        }
        const uint8_t* capabilities = reader.data();
        // A page with an invalid header is skipped without counting as a failed read.
        if (page_Header_Valid(capabilities, 0x03))
        {
            // Bit 63 of each qword tells whether its other bits are valid, so it is tested before
            // they are used.
            const uint64_t supported = le_Qword(capabilities, 8);
            if (qword_Bit(supported, 63))
            {
                info.ata_Options.definitiveEndingPatternSupported |= qword_Bit(supported, 51);
                info.softSATFlags.dataSetManagementXLSupported |= qword_Bit(supported, 50);
                info.softSATFlags.zeroExtSupported |= qword_Bit(supported, 48);
            }
            const uint64_t microcode = le_Qword(capabilities, 16);
            if (qword_Bit(microcode, 63) && qword_Bit(microcode, 34))
            {
                info.softSATFlags.deferredMicrocodeSupported = true;
            }
            // Used when the type is still not zoned, so a type already taken from word 69 or set
            // earlier has priority.
            const uint64_t zoned = le_Qword(capabilities, 112);
            if (qword_Bit(zoned, 63) && (zoned & 0x1F) != 0 && info.zonedDeviceType == ZONED_TYPE_NOT_ZONED)
            {
                info.zonedDeviceType = ZONED_TYPE_HOST_MANAGED;
            }
        }
    }
    if (listsZoned)
    {
        if (!reader.read(ATA_LOG_IDENTIFY_DEVICE_DATA, 0x09))
        {
            return false;
        }
        // The presence of a valid zoned page is enough to classify a drive that nothing else has
        // marked as zoned.
        if (page_Header_Valid(reader.data(), 0x09) && info.zonedDeviceType == ZONED_TYPE_NOT_ZONED)
        {
            info.zonedDeviceType = ZONED_TYPE_HOST_MANAGED;
        }
    }
    return true;
}

void read_Device_Statistics_Log(tDevice* device, logReader& reader)
{
    // The 512 bytes of a page less the 9 before the list.
    constexpr size_t MAX_STATISTICS_PAGES = 503;
    softwareSATFlags& flags = device->drive_info.softSATFlags;
    if (!reader.read(ATA_LOG_DEVICE_STATISTICS, 0))
    {
        return;
    }
    bool listsGeneral = false;
    // The visitor just notes what is listed. Reading page 1 inside it would overwrite the list
    // being walked, so that read waits until after the loop.
    for_Listed_Pages(reader.data(), MAX_STATISTICS_PAGES, [&](uint8_t p) {
        switch (p)
        {
        case 0x01:
            flags.generalStatisticsSupported = true;
            listsGeneral = true;
            break;
        case 0x03:
            flags.rotatingMediaStatisticsSupported = true;
            break;
        case 0x04:
            flags.generalErrorsStatisticsSupported = true;
            break;
        case 0x05:
            flags.temperatureStatisticsSupported = true;
            break;
        case 0x07:
            flags.solidStateStatisticsSupported = true;
            break;
        default:
            break;
        }
    });
    if (listsGeneral && reader.read(ATA_LOG_DEVICE_STATISTICS, 0x01))
    {
        const uint8_t* general = reader.data();
        // Byte 63 is the top byte of the qword at offset 56, so 80h tests that qword's bit 63, the
        // mark that the statistic is supported.
        if (general[2] == 0x01 && (general[0] | general[1]) != 0 && (general[63] & 0x80) != 0)
        {
            flags.dateAndTimeTimestampSupported = true;
        }
    }
}

void read_Capability_Logs(tDevice* device)
{
    logReader reader(device);
    // Without the directory it is unknown which logs exist, so no other log is tried. This is also
    // where a failed buffer allocation ends the function.
    if (!reader.read(ATA_LOG_DIRECTORY, 0))
    {
        return;
    }
    uint8_t directory[LEGACY_DRIVE_SEC_SIZE];
    // A copy is needed because the reader's buffer is reused by the identify data log, while the
    // directory is consulted again for the statistics log.
    std::memcpy(directory, reader.data(), sizeof(directory));
    softwareSATFlags& flags = device->drive_info.softSATFlags;
    // A log counts as present when the directory lists at least one page for it.
    flags.currentInternalStatusLogSupported |= ata_Log_Directory_Pages(directory, ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS) != 0;
    flags.savedInternalStatusLogSupported |= ata_Log_Directory_Pages(directory, ATA_LOG_SAVED_DEVICE_INTERNAL_STATUS) != 0;
    flags.hostLogsSupported |= ata_Log_Directory_Pages(directory, ATA_LOG_APPLICATION_CLIENT_FIRST) != 0;
    // A failed read in the identify data log also skips the statistics log. Flags set up to then
    // remain.
    if (ata_Log_Directory_Pages(directory, ATA_LOG_IDENTIFY_DEVICE_DATA) != 0 && !read_Identify_Device_Data_Log(device, reader))
    {
        return;
    }
    if (ata_Log_Directory_Pages(directory, ATA_LOG_DEVICE_STATISTICS) != 0)
    {
        read_Device_Statistics_Log(device, reader);
    }
}

// The steps run from weakest to strongest, and the last one that applies sets dmaMode: with both
// the DMA and the UDMA flag given, the result is UDMA. The forced DMA modes change dmaMode alone
// and leave the support flags as decoded.
void apply_Forced_Transfer_Modes(tDevice* device)
{
    ataOptions& options = device->drive_info.ata_Options;
    // NDMA outranks FDMA when both quirks are set.
    if (!device->drive_info.passThroughHackSet.NDMA && device->drive_info.passThroughHackSet.FDMA)
    {
        options.dmaMode = ATA_DMA_MODE_DMA;
    }
    if (device->deviceFlags & FORCE_ATA_PIO_ONLY)
    {
        clear_DMA_Options(options);
    }
    if (device->deviceFlags & FORCE_ATA_DMA_SAT_MODE)
    {
        options.dmaMode = ATA_DMA_MODE_DMA;
    }
    if (device->deviceFlags & FORCE_ATA_UDMA_SAT_MODE)
    {
        options.dmaMode = ATA_DMA_MODE_UDMA;
    }
}
} // namespace

[[nodiscard]] opStatus fill_In_ATA_Drive_Info(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDriveInfo& info = device->drive_info;
    passthroughHacks& hacks = info.passThroughHackSet;
    // Evaluated before the IDENTIFY, from what earlier discovery put into the record, because
    // decode_Identify may change both fields.
    const bool packetOrTape = is_Packet_Drive_Type(device) || info.mediaType == MEDIA_OPTICAL ||
                              info.mediaType == MEDIA_TAPE;
    // Packet and tape devices start with NA1 set instead of learning it from a refusal, unless the
    // adapter ID or the OS discovery has already settled the quirks.
    if (packetOrTape && !hacks.hacksSetByAdapterID && !hacks.hacksSetByOSDiscovery)
    {
        hacks.NA1 = true;
    }
    tAlignedBuffer identifyBuffer = make_Zeroed_Aligned_Buffer(ATA_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!identifyBuffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus result = identify_Drive(device, identifyBuffer.get());
    // After a failure nothing is decoded, though quirks changed during the attempts stay in the
    // record.
    if (result == STATUS_SUCCESS)
    {
        decode_Identify(device);
    }
    const uint64_t discoveryLevel = device->deviceFlags & DEVICE_DISCOVERY_LEVEL_MASK;
    // Discovery levels 1 and 2 end with the decoded identity: no forced modes are applied and no
    // logs are read.
    if (discoveryLevel != 1 && discoveryLevel != 2)
    {
        // Runs even after a failed identification, and before the logs so that their commands find
        // the final transfer settings in the record.
        apply_Forced_Transfer_Modes(device);
        if (result == STATUS_SUCCESS && info.ata_Options.generalPurposeLoggingSupported)
        {
            read_Capability_Logs(device);
        }
    }
    // The status of the identification alone; a failed log read does not change it.
    return result;
}

// The generic command layer's firmware-download query: which download
// methods a drive offers, read in the form of its command set.
#include "generic_command_layer.h"

#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "nvme_cmds.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_returned_data.h"
#include "scsi_vpd_pages.h"
#include "type_conversion.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace
{
using tBytes = std::span<const uint8_t>;

// Stored as the recommended segment size on the ATA and SCSI paths; the NVMe path leaves that
// field as it came in.
constexpr uint16_t RECOMMENDED_SEGMENT_BLOCKS = 64;
// Upper limit, 1 MiB, for the operation code list buffer. The length comes from the drive, so
// without this cap a corrupt header could ask for an allocation of nearly 4 GiB.
constexpr uint32_t MAX_SUPPORTED_OPCODES_LIST = 1024 * 1024;

using bit_fields::bit;
using bit_fields::bits;

// Reads the identify data already held in the device structure and sends no command, so the drive
// must have been identified before this is called.
uint16_t identify_Word(const tDevice* device, size_t word)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, word);
}

// A bit counts only when its whole word passes the validity check; a word that fails reads as a
// clear bit, which means not supported.
bool valid_Bit(uint16_t word, unsigned bitNumber)
{
    return is_ATA_Identify_Word_Valid(word) && bit(word, bitNumber);
}

// Works in two passes: the identify words first, then the supported capabilities log page. Mode
// flags are only ever turned on, so the log can add a mode but not withdraw one. The segment
// limits differ: a valid log field replaces those from the identify words.
void ata_Modes(tDevice* device, supportedDLModes* modes)
{
    const uint16_t word53 = identify_Word(device, 53);
    const uint16_t word69 = identify_Word(device, 69);
    // Word 53 bit 1 vouches for words 64 to 70, so the DMA download bit in word 69 means nothing
    // without it.
    if (valid_Bit(word53, 1) && valid_Bit(word69, 8))
    {
        modes->downloadSupported = true;
        modes->fullSupported = true;
        modes->dmaDownloadSupported = true;
        modes->bufferOffsetAlignment = 512;
        modes->bufferOffsetExponent = 9;
    }
    const uint16_t word83 = identify_Word(device, 83);
    const uint16_t word86 = identify_Word(device, 86);
    // Word 83 decides whenever its validity bits are right, even if its download bit is clear.
    // Word 86 is consulted only when word 83 can't be used.
    if (is_ATA_Identify_Word_Valid_With_Bits_14_And_15(word83) ? bit(word83, 0) : valid_Bit(word86, 0))
    {
        modes->downloadSupported = true;
        modes->fullSupported = true;
    }
    // Word 86 bit 15 vouches for words 119 and 120. The segmented download bit in either of the
    // two is enough.
    if (valid_Bit(word86, 15) && (valid_Bit(identify_Word(device, 119), 4) || valid_Bit(identify_Word(device, 120), 4)))
    {
        modes->segmentedSupported = true;
    }
    const uint16_t word234 = identify_Word(device, 234);
    const uint16_t word235 = identify_Word(device, 235);
    // A word that fails the validity check must not become a limit: the minimum falls back to 0
    // and the maximum to the no-maximum marker.
    modes->minSegmentSize = is_ATA_Identify_Word_Valid(word234) ? word234 : 0;
    modes->maxSegmentSize = is_ATA_Identify_Word_Valid(word235) ? word235 : FWDL_NO_MAXIMUM_SEGMENT;
    // Word 243 is vendor specific, so its bit is given this meaning only after the family check.
    if (get_Korvane_Family(device) == KORVANE && valid_Bit(identify_Word(device, 243), 12))
    {
        modes->vendorPowerCycleActivation = true;
        modes->powerCycleActivationEvent = true;
    }
    // Supported capabilities page of the IDENTIFY DEVICE data log.
    constexpr uint32_t PAGE_SIZE = 512;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_SIZE, device->os_info.minimumAlignment);
    // The log is optional. If the buffer or the read fails, the results from the identify words
    // stand and no error is reported.
    if (page && send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES,
                                          page.get(), PAGE_SIZE, 0) == STATUS_SUCCESS)
    {
        const tBytes data(page.get(), PAGE_SIZE);
        const uint64_t capabilities = le64_At(data, 8);
        // Bit 63 marks the quadword as valid; when it is clear, the other bits are ignored. The
        // value is little-endian, so bit 33, for example, is bit 1 of page byte 12.
        if (bit(capabilities, 63))
        {
            if (bit(capabilities, 33))
            {
                modes->downloadSupported = true;
                modes->dmaDownloadSupported = true;
                modes->fullSupported = true;
            }
            if (bit(capabilities, 14))
            {
                modes->downloadSupported = true;
                modes->fullSupported = true;
            }
            if (bit(capabilities, 3))
            {
                modes->segmentedSupported = true;
            }
        }
        const uint64_t microcode = le64_At(data, 16);
        // This quadword carries its own validity bit, separate from the one at byte 8, so either
        // can be used without the other.
        if (bit(microcode, 63))
        {
            if (bit(microcode, 34))
            {
                modes->deferredSupported = true;
                modes->powerCycleActivationEvent = true;
            }
            if (bit(microcode, 33))
            {
                modes->fullSupported = true;
            }
            if (bit(microcode, 32))
            {
                modes->segmentedSupported = true;
            }
            // The limits share the low 32 bits, maximum above minimum: 0x00FF0001 gives a maximum
            // of 255 and a minimum of 1.
            uint32_t maximum = static_cast<uint32_t>(bits(microcode, 31, 16));
            uint32_t minimum = static_cast<uint32_t>(bits(microcode, 15, 0));
            // A maximum of 0 or 0xFFFF and a minimum of 0xFFFF state no limit and are translated
            // to the values used elsewhere. This relies on downloadSupported having been settled
            // by the steps above; if it is still false, the raw fields are stored.
            if (modes->downloadSupported)
            {
                maximum = maximum == 0 || maximum == 0xFFFF ? FWDL_NO_MAXIMUM_SEGMENT : maximum;
                minimum = minimum == 0xFFFF ? 0 : minimum;
            }
            modes->maxSegmentSize = maximum;
            modes->minSegmentSize = minimum;
        }
    }
    modes->recommendedSegmentSize = RECOMMENDED_SEGMENT_BLOCKS;
}

// A byte of the CDB usage data, 0 (no bit in use) past the usage the drive stated.
uint8_t usage_Byte(const scsiOperationCodeInfoRequest& reply, size_t index)
{
    // Both bounds are needed: the length is what the drive stated and could exceed the array that
    // holds the data.
    return index < reply.cdbUsageDataLength && index < CDB_LEN_MAX ? reply.cdbUsageData[index] : 0;
}

// Segment sizes from the CDB usage bits of the parameter list length (bytes 6-8).
void segment_Sizes_From_Usage(const scsiOperationCodeInfoRequest& reply, supportedDLModes* modes)
{
    // The three usage bytes form a big-endian 24-bit mask of the length bits the drive accepts.
    const uint32_t usage = static_cast<uint32_t>(usage_Byte(reply, 6)) << 16 |
                           static_cast<uint32_t>(usage_Byte(reply, 7)) << 8 | usage_Byte(reply, 8);
    // An all-clear mask, which is also what missing usage data gives, and an all-set mask both say
    // nothing about a limit.
    if (usage == 0 || usage == 0xFFFFFF)
    {
        modes->maxSegmentSize = FWDL_NO_MAXIMUM_SEGMENT;
        modes->minSegmentSize = 0;
        return;
    }
    // The mask itself is the largest length it permits, and its lowest set bit the smallest step.
    // A mask of 0x00FE00 gives a maximum of 65024 and a minimum of 512.
    modes->maxSegmentSize = usage;
    modes->minSegmentSize = usage & (~usage + 1);   // the value of the lowest set bit
}

// Compares only the first four characters, so the padding that follows in the vendor field does
// not matter.
bool behind_NVMe_Translation(const tDevice* device)
{
    return strncmp(device->drive_info.T10_vendor_ident, "NVMe", 4) == 0;
}

// Asks whether WRITE BUFFER is supported with one mode, given as the service action. The request
// is rebuilt from zero each time because callers reuse one structure, and usage data from an
// earlier answer must not leak into the next. Callers treat a return of 3 as supported.
int write_Buffer_Support(tDevice* device, uint16_t serviceAction, scsiOperationCodeInfoRequest* reply)
{
    *reply = scsiOperationCodeInfoRequest{};
    reply->operationCode = SCSI_WRITE_BUFFER;
    reply->serviceActionValid = 1;
    reply->serviceAction = serviceAction;
    return is_SCSI_Operation_Code_Supported(device, reply);
}

// Fallback for when the query for a single mode gives no positive answer. It reads the four-byte
// header to learn the length, then reads the whole list and looks for WRITE BUFFER descriptors.
void scsi_Modes_From_Full_List(tDevice* device, supportedDLModes* modes)
{
    constexpr uint32_t HEADER_LENGTH = 4;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(HEADER_LENGTH, device->os_info.minimumAlignment);
    if (!header || scsi_Report_Supported_Operation_Codes(device, false, 0, 0, 0, HEADER_LENGTH, header.get()) !=
                       STATUS_SUCCESS)
    {
        // With no list to go by, full and segmented download are assumed and the answer is marked
        // as possibly incomplete, which lets the vendor page step in scsi_Modes run later.
        modes->infoPossiblyIncomplete = true;
        modes->recommendedSegmentSize = RECOMMENDED_SEGMENT_BLOCKS;
        modes->maxSegmentSize = FWDL_NO_MAXIMUM_SEGMENT;
        modes->minSegmentSize = 0;
        modes->downloadSupported = true;
        modes->fullSupported = true;
        // Behind the NVMe translation, deferred download takes the place of segmented, and the
        // mark is cleared because this answer is taken as final.
        if (behind_NVMe_Translation(device))
        {
            modes->deferredSupported = true;
            modes->multipleLogicalUnits = 3;
            modes->infoPossiblyIncomplete = false;
        }
        else
        {
            modes->segmentedSupported = true;
        }
        return;
    }
    // The list's length comes from a header the drive returned; the walk stops
    // at the last whole descriptor the drive returned.
    const tBytes headerReturned = scsi_Returned_Data(device, header.get(), HEADER_LENGTH);
    if (!scsi_Field_Returned(headerReturned, 0, HEADER_LENGTH))
    {
        modes->infoPossiblyIncomplete = true;
        return;
    }
    // The stated length excludes its own four bytes, hence the addition: 268 stated means 272 to
    // read. Adding in 64 bits keeps a length near 0xFFFFFFFF from wrapping to a tiny value before
    // the cap applies.
    const uint32_t length = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{be32_At(headerReturned, 0)} + 4, MAX_SUPPORTED_OPCODES_LIST));
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!list || scsi_Report_Supported_Operation_Codes(device, false, 0, 0, 0, length, list.get()) != STATUS_SUCCESS)
    {
        modes->infoPossiblyIncomplete = true;
        return;
    }
    const tBytes data = scsi_Returned_Data(device, list.get(), length);
    if (!scsi_Field_Returned(data, 0, HEADER_LENGTH))
    {
        modes->infoPossiblyIncomplete = true;
        return;
    }
    // A list the drive cut before its own length did not report every service
    // action: what the walk does not see may be there.
    const size_t stated = std::min<size_t>(uint64_t{be32_At(data, 0)} + 4u, length);
    if (data.size() < stated)
    {
        modes->infoPossiblyIncomplete = true;
    }
    const size_t end = std::min(stated, data.size());
    // Starts after the header and needs eight whole bytes, so the reads of the descriptor stay in
    // range. With an end of 40, a descriptor with timeouts at 4 leads to 24, a plain one there
    // leads to 32, and that one is the last.
    for (size_t offset = 4; offset + 8 <= end;)
    {
        const tBytes descriptor = data.subspan(offset, 8);
        const bool serviceActionValid = bit(descriptor[5], 0);
        if (descriptor[0] == SCSI_WRITE_BUFFER)
        {
            // The drive lists the command without its modes. Full download is assumed, segmented
            // only above SCSI version 2, and the result stays marked as incomplete.
            if (!serviceActionValid)
            {
                modes->downloadSupported = true;
                modes->fullSupported = true;
                modes->segmentedSupported = modes->segmentedSupported || device->drive_info.scsiVersion > 2;
                modes->infoPossiblyIncomplete = true;
            }
            else
            {
                bool known = true;
                // For WRITE BUFFER the service action is the mode: 0x05 full, 0x07 segmented, 0x0D
                // deferred with selectable activation, 0x0E deferred.
                switch (be16_At(descriptor, 2))
                {
                case 0x05:
                    modes->fullSupported = true;
                    break;
                case 0x07:
                    modes->segmentedSupported = true;
                    // List descriptors carry no CDB usage data, so fixed limits are used here
                    // instead of segment_Sizes_From_Usage.
                    modes->maxSegmentSize = 0xFFFF;
                    modes->minSegmentSize = 0;
                    break;
                case 0x0D:
                    modes->deferredSelectSupported = true;
                    break;
                case 0x0E:
                    modes->deferredSupported = true;
                    break;
                default:
                    // WRITE BUFFER has modes unrelated to firmware; seeing one of them must not
                    // mark download as supported.
                    known = false;
                    break;
                }
                if (known)
                {
                    modes->downloadSupported = true;
                    modes->multipleLogicalUnits = static_cast<uint32_t>(bits(descriptor[5], 5, 4));
                }
            }
        }
        offset += bit(descriptor[5], 1) ? 20 : 8;   // CTDP: a command timeouts descriptor follows
    }
    modes->recommendedSegmentSize = RECOMMENDED_SEGMENT_BLOCKS;
}

// Gathers the answer in order: extended inquiry page, operation code queries, buffer descriptor,
// vendor page. The vendor page must come last because it is read only if the earlier steps left
// the answer possibly incomplete.
void scsi_Modes(tDevice* device, supportedDLModes* modes)
{
    constexpr uint32_t EXTENDED_INQUIRY_LENGTH = 64;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(EXTENDED_INQUIRY_LENGTH, device->os_info.minimumAlignment);
    scsiPageView extended{};
    if (page && scsi_Read_Vpd_Page(device, page.get(), EXTENDED_INQUIRY_LENGTH, 0x86, &extended) == STATUS_SUCCESS)
    {
        // Each field is taken only when the drive returned it.
        const tBytes e = extended.page;
        if (scsi_Field_Returned(e, 4, 1))
        {
            modes->codeActivation = static_cast<uint32_t>(bits(e[4], 7, 6));
        }
        if (scsi_Field_Returned(e, 12, 1))
        {
            modes->powerCycleActivationEvent = bit(e[12], 7);
            modes->hardResetActivationEvent = bit(e[12], 6);
            modes->vendorActivationEvent = bit(e[12], 5);
        }
        // Bit 4 of byte 12 says whether the mode bits in byte 19 are meaningful. Those bits stand
        // for modes 0x05, 0x07, 0x0D and 0x0E, and are merged so that a flag already set survives.
        if (scsi_Field_Returned(e, 12, 1) && bit(e[12], 4))
        {
            modes->downloadSupported = true;
            if (scsi_Field_Returned(e, 19, 1))
            {
                modes->fullSupported = modes->fullSupported || bit(e[19], 6);
                modes->segmentedSupported = modes->segmentedSupported || bit(e[19], 4);
                modes->deferredSelectSupported = modes->deferredSelectSupported || bit(e[19], 3);
                modes->deferredSupported = modes->deferredSupported || bit(e[19], 2);
            }
        }
    }
    // This flag suppresses both the single queries and the full list, leaving the modes to the
    // inquiry page.
    if (!device->drive_info.passThroughHackSet.NRSUPOP)
    {
        scsiOperationCodeInfoRequest reply{};
        const int support = write_Buffer_Support(device, 0x05, &reply);
        // An opCodeOnly of 0 means the answer concerns mode 0x05 itself and not just the operation
        // code, so the other modes can be asked for one by one.
        if (support == 3 && reply.opCodeOnly == 0)
        {
            modes->downloadSupported = true;
            modes->fullSupported = true;
            // Must be taken before the loop, which overwrites the reply with each further query.
            modes->multipleLogicalUnits = reply.replyBits6To5;
            const std::pair<uint16_t, bool supportedDLModes::*> more[] = {
                {0x07, &supportedDLModes::segmentedSupported},
                {0x0E, &supportedDLModes::deferredSupported},
                {0x0D, &supportedDLModes::deferredSelectSupported}};
            // Each supported mode rewrites the segment limits, so those of the last supported
            // entry in table order remain.
            for (const auto& [serviceAction, flag] : more)
            {
                if (write_Buffer_Support(device, serviceAction, &reply) == 3)
                {
                    modes->*flag = true;
                    modes->recommendedSegmentSize = RECOMMENDED_SEGMENT_BLOCKS;
                    segment_Sizes_From_Usage(reply, modes);
                }
            }
        }
        else if (support == 3)
        {
            modes->infoPossiblyIncomplete = true;
            // The drive answered for the operation code alone, so the modes are inferred from the
            // usage mask of CDB byte 1. Mode 0x07 needs all three low bits; a mask of 0x05 lacks
            // bit 1 and so yields full download only.
            if ((usage_Byte(reply, 1) & 0x07) == 0x07)
            {
                modes->downloadSupported = true;
                modes->fullSupported = true;
                modes->segmentedSupported = true;
                modes->recommendedSegmentSize = RECOMMENDED_SEGMENT_BLOCKS;
            }
            else if (bit(usage_Byte(reply, 1), 2))
            {
                modes->downloadSupported = true;
                modes->fullSupported = true;
            }
            segment_Sizes_From_Usage(reply, modes);
        }
        else
        {
            scsi_Modes_From_Full_List(device, modes);
        }
    }
    constexpr uint32_t DESCRIPTOR_LENGTH = 4;
    tAlignedBuffer descriptor = make_Zeroed_Aligned_Buffer(DESCRIPTOR_LENGTH, device->os_info.minimumAlignment);
    // The descriptor's offset boundary (byte 0) counts only when the drive returned it.
    if (descriptor && scsi_Read_Buffer(device, 0x03, 0, 0, DESCRIPTOR_LENGTH, descriptor.get()) == STATUS_SUCCESS &&
        scsi_Field_Returned(scsi_Returned_Data(device, descriptor.get(), DESCRIPTOR_LENGTH), 0, 1))
    {
        const uint8_t exponent = descriptor[0];
        modes->bufferOffsetExponent = exponent;
        // The boundary is a power of two: 9 gives 512 bytes. Exponents 0 and 255 give 1. The limit
        // of 31 also matters for the shift, which is undefined for a 32-bit value from 32 upwards.
        modes->bufferOffsetAlignment = exponent >= 1 && exponent <= 31 ? UINT32_C(1) << exponent : 1;
        if (exponent > 31 && exponent < 255)
        {
            modes->bufferOffsetAlignment = 0;   // beyond what a 32-bit alignment can state
        }
    }
    else if (behind_NVMe_Translation(device))
    {
        // Without a descriptor, the alignment is assumed: 4096 bytes (2 to the 12th) behind the
        // NVMe translation, otherwise 512 (2 to the 9th).
        modes->bufferOffsetAlignment = 4096;
        modes->bufferOffsetExponent = 12;
    }
    else
    {
        modes->bufferOffsetAlignment = 512;
        modes->bufferOffsetExponent = 9;
    }
    const uint32_t family = get_Korvane_Family(device);
    if ((family == KORVANE || family == KORVANE_OEM_SSD) && modes->infoPossiblyIncomplete)
    {
        constexpr uint32_t VENDOR_PAGE_LENGTH = 255;
        tAlignedBuffer vendor = make_Zeroed_Aligned_Buffer(VENDOR_PAGE_LENGTH, device->os_info.minimumAlignment);
        scsiPageView view{};
        if (vendor && scsi_Read_Vpd_Page(device, vendor.get(), VENDOR_PAGE_LENGTH, 0xC3, &view) == STATUS_SUCCESS)
        {
            // Its mode bits (bytes 63 and 82) complete the answer only when they came back.
            modes->downloadSupported = true;
            modes->fullSupported = true;
            // Checking byte 82 covers byte 63 too, as it lies earlier in the same page. If the
            // page came back shorter, the incomplete mark stays.
            if (scsi_Field_Returned(view.page, 82, 1))
            {
                modes->infoPossiblyIncomplete = false;
                modes->segmentedSupported = modes->segmentedSupported || bit(view.page[63], 6);
                modes->deferredSupported = modes->deferredSupported || bit(view.page[82], 6);
            }
        }
    }
}

// Takes the modes from the controller identify data already held in the device; the only command
// sent is for the firmware slot log, whose failure leaves the modes intact.
void nvme_Modes(tDevice* device, supportedDLModes* modes)
{
    const nvmeIDCtrl& controller = device->drive_info.IdentifyData.nvme.ctrl;
    // Bit 2 of OACS states support for the firmware download and commit commands. Without it,
    // nothing in the result is touched.
    if (!bit(controller.oacs, 2))
    {
        return;
    }
    modes->downloadSupported = true;
    modes->deferredSupported = true;
    modes->multipleLogicalUnits = 3;
    modes->minSegmentSize = 0;
    modes->maxSegmentSize = FWDL_NO_MAXIMUM_SEGMENT;
    const uint8_t granularity = controller.fwug;
    // The update granularity counts 4 KiB units, with two special values: 0 gives no information
    // and 0xFF means no restriction.
    if (granularity == 0)
    {
        modes->bufferOffsetAlignment = 0;
        modes->bufferOffsetExponent = 0;
    }
    else if (granularity == 0xFF)
    {
        modes->bufferOffsetAlignment = 1;
        modes->bufferOffsetExponent = 0xFF;
    }
    else
    {
        // A granularity of 2 gives an alignment of 8192 bytes; the minimum segment set below is
        // then 16, the same size in 512-byte blocks.
        modes->bufferOffsetAlignment = static_cast<uint32_t>(granularity) * 4096;
        uint8_t exponent = 0;
        while ((granularity >> (exponent + 1)) != 0)
        {
            ++exponent;
        }
        modes->bufferOffsetExponent = exponent;
        modes->minSegmentSize = static_cast<uint32_t>(granularity) * 8;
    }
    firmwareSlotInformation& slots = modes->firmwareSlotInfo;
    // These three come from the identify data, so they are filled in even if the slot log can't be
    // read.
    slots.activateWithoutReset = bit(controller.frmw, 4);
    slots.numberOfSlots = static_cast<uint8_t>(bits(controller.frmw, 3, 1));
    slots.firstSlotReadOnly = bit(controller.frmw, 0);
    constexpr uint32_t SLOT_LOG_LENGTH = 512;
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(SLOT_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!log)
    {
        return;
    }
    nvmeGetLogPageCmdOpts options{};
    options.lid = 0x03;
    options.addr = log.get();
    options.dataLen = SLOT_LOG_LENGTH;
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return;
    }
    // Set only after a successful read, so callers can tell whether the active slots and revisions
    // below were filled in.
    slots.slotInfoValid = true;
    // One byte holds both slots: 0x21 means slot 1 is active and slot 2 takes over at the next
    // reset.
    slots.activeSlot = static_cast<uint8_t>(bits(log[0], 2, 0));
    slots.nextActiveSlot = static_cast<uint8_t>(bits(log[0], 6, 4));
    // Slots count from 1, array entries from 0. Revisions are eight bytes each, slot 1 at offset
    // 8. The count is a three-bit field, so the last possible read ends at byte 63 of the log; the
    // second condition protects the array.
    for (uint8_t slot = 1; slot <= slots.numberOfSlots && slot <= MAX_FIRMWARE_SLOTS; ++slot)
    {
        memcpy(slots.slotRevisionInfo[slot - 1].revision, &log[8 * static_cast<size_t>(slot)], 8);
        // The log's revision field has no terminator, so one is added after the eight characters.
        slots.slotRevisionInfo[slot - 1].revision[8] = '\0';
    }
}
} // namespace

// Chooses the query by drive type, not by interface. The structure is not cleared here, and
// several steps merge into flags already present, so the caller must pass it initialized. Success
// means only that the query ran: failed commands inside it are not reported, and a drive without
// download support also returns success, so the flags must be checked.
[[nodiscard]] opStatus read_Firmware_Download_Modes(tDevice* device, supportedDLModes* modes)
{
    if (device == nullptr || modes == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        ata_Modes(device, modes);
        return STATUS_SUCCESS;
    case SCSI_DRIVE:
        scsi_Modes(device, modes);
        return STATUS_SUCCESS;
    case NVME_DRIVE:
        nvme_Modes(device, modes);
        return STATUS_SUCCESS;
    default:
        // For other drive types no command is sent and the structure is left unchanged.
        return STATUS_NOT_SUPPORTED;
    }
}

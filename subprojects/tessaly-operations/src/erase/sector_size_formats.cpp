// Supported logical block sizes and the quick sector size change.
#include "sector_size_formats.h"

#include "ata_identify.h"
#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "ata_sanitize_zone_cmds.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "device_helpers.h"
#include "drive_family.h"
#include "format_unit.h"
#include "generic_command_layer.h"
#include "korvane_quick_format.h"
#include "logs_operations.h"
#include "nvme_discovery.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace
{
// A sector configuration descriptor takes 16 bytes, so 32 of them fill one 512-byte log page
// exactly. Raising this limit alone would make the descriptor loop read past the page buffer.
constexpr uint32_t ATA_MAX_DESCRIPTORS = 32;
constexpr uint32_t LOG_PAGE_SIZE = 512;

// Builds the value byte by byte, lowest byte first, so the result does not depend on host byte
// order or on the alignment of the pointer. Eight bytes must be readable. Bytes 01 02 followed by
// six zeros give 0x0201.
uint64_t le64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        // The cast must come before the shift: a plain byte promotes to int, and shifts of up to
        // 56 bits would be undefined there.
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Big-endian counterpart for SCSI fields; four bytes must be readable. Bytes 00 00 10 00 give
// 4096. The casts keep a first byte of 0x80 or more from being shifted into the sign bit of an
// int.
uint32_t be32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The logical block size the host sees, or the bridged drive's own.
uint32_t device_Block_Size(const tDevice* device)
{
    const bridgeInfo& bridge = device->drive_info.bridge_info;
    // A valid bridge record with a child size of zero carries no usable size, so it falls back to
    // the size the host sees.
    return bridge.isValid && bridge.childDeviceBlockSize != 0 ? bridge.childDeviceBlockSize
                                                                : device->drive_info.deviceBlockSize;
}

// Fallback for a drive whose size cannot be changed: the list is reduced to the block size in use.
// It also runs after a longer list has been filled in, so it overwrites slot 0 and cuts the count
// to 1.
void single_Entry_List(const tDevice* device, supportedFormats* formats)
{
    formats->deviceSupportsOtherFormats = false;
    // With no room for an entry the count stays as the caller set it, and nothing is written
    // through the array pointer.
    if (formats->numberOfSectorSizes == 0 || formats->sectorSizes == nullptr)
    {
        return;
    }
    // The slot may still hold a descriptor from an earlier listing, so it is cleared before the
    // few known fields are set. The descriptor check stays 0, which the ATA size mapping treats as
    // no match.
    formats->sectorSizes[0] = sectorSize {};
    formats->sectorSizes[0].valid = true;
    formats->sectorSizes[0].currentFormat = true;
    formats->sectorSizes[0].logicalBlockLength = device->drive_info.deviceBlockSize;
    formats->numberOfSectorSizes = 1;
}

// Builds the list from namespace identify data already cached in the device structure; no command
// is sent here, so the result is only as fresh as that cache.
opStatus nvme_Get_Supported_Formats(tDevice* device, supportedFormats* formats)
{
    const nvmeIDNameSpaces& ns = device->drive_info.IdentifyData.nvme.ns;
    // The low three bits of dpc each stand for one protection type. A value of 0x05, for example,
    // reports types 1 and 3 but not 2, and the mask 0x07 below tells whether there is any type at
    // all.
    formats->protectionType1Supported = (ns.dpc & 0x01) != 0;
    formats->protectionType2Supported = (ns.dpc & 0x02) != 0;
    formats->protectionType3Supported = (ns.dpc & 0x04) != 0;
    formats->protectionInformationSupported = (ns.dpc & 0x07) != 0;
    // Where the protection bytes sit in the metadata means something only if the namespace reports
    // protection capabilities, so the location flags are marked valid only then.
    if (ns.dpc != 0)
    {
        formats->nvmeProtectionLocationValid = true;
        formats->piFirstEightBytes = (ns.dpc & 0x08) != 0;
        formats->piLastEightBytes = (ns.dpc & 0x10) != 0;
    }
    formats->nvmeMetadataValid = true;
    formats->metadataExtendedLBA = (ns.mc & 0x01) != 0;
    formats->metadataSeparateBuffer = (ns.mc & 0x02) != 0;
    formats->deviceSupportsOtherFormats = true;
    // The count field is the array capacity on entry and is overwritten with the result at the
    // end, so the capacity has to be saved before the loop.
    const uint32_t capacity = formats->numberOfSectorSizes;
    uint32_t counted = 0;
    // nlbaf is zero-based: a value of 1 means formats 0 and 1, hence the inclusive bound in the
    // loop. The cap at 63 limits the index into lbaf whatever the drive reports.
    const uint32_t last = std::min<uint32_t>(ns.nlbaf, 63);
    for (uint32_t index = 0; index <= last && index < capacity; ++index)
    {
        const nvmeLBAFormat& format = ns.lbaf[index];
        sectorSize& entry = formats->sectorSizes[index];
        entry = sectorSize {};
        // lbaDS is a power-of-two exponent: 9 gives 512 and 12 gives 4096. Zero marks a format
        // that is not usable, and an exponent above 31 would shift a 32-bit value out of range.
        // The slot was cleared above, so it stays invalid.
        if (format.lbaDS == 0 || format.lbaDS > 31)
        {
            continue;
        }
        entry.valid = true;
        entry.additionalInformationType = SECTOR_SIZE_INFORMATION_NVME;
        entry.logicalBlockLength = UINT32_C(1) << format.lbaDS;
        // Masking to two bits keeps the value within 0 to 3, the range of the performance name
        // table used when the list is printed.
        entry.relativePerformance = format.rp & 0x03;
        entry.metadataSize = format.ms;
        entry.currentFormat = index == (ns.flbas & 0x0FU);
        ++counted;
    }
    formats->numberOfSectorSizes = counted;
    return STATUS_SUCCESS;
}

// The common sizes of drives that cannot list theirs.
void common_Sizes(const tDevice* device, supportedFormats* formats, bool fastFormat)
{
    // The order matters: the three 5xx sizes come first and the three 4xxx sizes after them,
    // because the code below selects a half by offset.
    static constexpr uint32_t ALL[] = {512, 520, 528, 4096, 4112, 4160};
    const uint32_t blockSize = device->drive_info.deviceBlockSize;
    // Fast format can cross between the two groups, so all six sizes are offered. Without it only
    // the group of the current size is listed: a drive at 4096 gets 4096, 4112 and 4160, one at
    // 520 gets 512, 520 and 528.
    const uint32_t* first = fastFormat ? ALL : (blockSize > 4095 ? ALL + 3 : ALL);
    const uint32_t count = fastFormat ? 6 : 3;
    formats->commonSizesOnly = true;
    uint32_t used = 0;
    // Stops at the caller's capacity, which is still in numberOfSectorSizes at this point; the
    // field receives the number of entries written only after the loop.
    for (uint32_t i = 0; i < count && used < formats->numberOfSectorSizes; ++i)
    {
        sectorSize& entry = formats->sectorSizes[used++];
        entry = sectorSize {};
        entry.valid = true;
        entry.additionalInformationType = SECTOR_SIZE_INFORMATION_SCSI;
        entry.logicalBlockLength = first[i];
        // If the drive uses a size outside the table, no entry is marked as current.
        entry.currentFormat = first[i] == blockSize;
    }
    formats->numberOfSectorSizes = used;
}

// Works in three stages: protection types from INQUIRY data, then the drive's own list of block
// lengths, then the common sizes if that list is not available. A failed INQUIRY does not stop the
// later stages; its status matters only when FORMAT UNIT is not supported either.
opStatus scsi_Get_Supported_Formats(tDevice* device, supportedFormats* formats)
{
    const uint32_t alignment = device->os_info.minimumAlignment;
    tAlignedBuffer inquiry = make_Zeroed_Aligned_Buffer(96, alignment);
    if (!inquiry)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // PROTECT is byte 5 bit 0 of the standard answer and SPT byte 4 bits 5:3
    // of the Extended INQUIRY Data page: each read only when it came back.
    const opStatus inquiryStatus = scsi_Inquiry(device, inquiry.get(), 96, 0, false, false);
    const std::span<const uint8_t> standard = scsi_Returned_Data(device, inquiry.get(), 96);
    // The checks run from left to right, so byte 5 is read only after the command succeeded and
    // the byte is known to have been returned.
    if (inquiryStatus == STATUS_SUCCESS && scsi_Field_Returned(standard, 5, 1) && (standard[5] & 0x01) != 0)
    {
        formats->protectionInformationSupported = true;
        // The same buffer serves the second INQUIRY. Clearing it keeps bytes of the standard
        // answer from being taken for page data if the drive returns less.
        std::memset(inquiry.get(), 0, 96);
        scsiPageView extended {};
        // The page is used only if the command succeeded, the low five bits of byte 0 (the
        // peripheral device type) are 0 for a block device, the page header checks out and byte 4
        // was returned. If one of these fails, the type flags stay as they were.
        if (scsi_Inquiry(device, inquiry.get(), 96, VPD_PAGE_EXTENDED_INQUIRY, true, false) == STATUS_SUCCESS &&
            (inquiry[0] & 0x1F) == 0 &&
            scsi_Vpd_Page_View(scsi_Returned_Data(device, inquiry.get(), 96), VPD_PAGE_EXTENDED_INQUIRY, &extended) ==
                STATUS_SUCCESS &&
            scsi_Field_Returned(extended.page, 4, 1))
        {
            // SPT: which types, or reported per block length (6).
            static constexpr uint8_t TYPES[8] = {0x1, 0x3, 0x2, 0x5, 0x4, 0x6, 0x0, 0x7};
            // The three-bit field indexes a table of masks in which 0x1, 0x2 and 0x4 stand for
            // types 1, 2 and 3. A byte 4 of 0x18 gives spt 3, whose mask 0x5 sets types 1 and 3.
            // Value 6 has an empty mask, as the types then come from the block length descriptors.
            const uint8_t spt = (extended.page[4] >> 3) & 0x07;
            formats->protectionReportedPerSectorSize = spt == 6;
            formats->protectionType1Supported |= (TYPES[spt] & 0x1) != 0;
            formats->protectionType2Supported |= (TYPES[spt] & 0x2) != 0;
            formats->protectionType3Supported |= (TYPES[spt] & 0x4) != 0;
        }
    }
    uint32_t pageSize = 0;
    const opStatus sized = get_SCSI_VPD_Page_Size(device, VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, &pageSize);
    // These two outcomes end the call. Other failures mean the page is not available, and control
    // falls through to the common sizes further down.
    if (sized == STATUS_MEMORY_FAILURE || (sized == STATUS_SUCCESS && pageSize == 0))
    {
        return sized == STATUS_SUCCESS ? STATUS_FAILURE : sized;   // listed, but its header could not be read
    }
    if (sized == STATUS_SUCCESS)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(pageSize, alignment);
        if (!page)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // If this read fails, nothing has been added to the list yet, so falling through to the
        // common sizes is still possible.
        if (scsi_Inquiry(device, page.get(), pageSize, VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, true, false) == STATUS_SUCCESS)
        {
            // Only descriptors that came back whole in the page asked for are
            // block lengths the drive offers.
            scsiPageView view {};
            if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), pageSize),
                                   VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, &view) != STATUS_SUCCESS)
            {
                return STATUS_FAILURE;
            }
            // The bound is the size of the validated page view, not of the buffer, so zero bytes
            // the drive never sent are not parsed as descriptors.
            const auto length = static_cast<uint32_t>(view.page.size());
            const uint8_t currentType = device->drive_info.currentProtectionType;
            uint32_t used = 0;
            // Descriptors are 8 bytes each after a 4-byte header. With 28 bytes the loop reads at
            // 4, 12 and 20, which makes three entries; a trailing piece shorter than 8 bytes is
            // ignored, and so are descriptors beyond the caller's capacity.
            for (uint32_t at = 4; at + 8 <= length && used < formats->numberOfSectorSizes; at += 8)
            {
                const uint8_t* d = page.get() + at;
                sectorSize& entry = formats->sectorSizes[used++];
                entry = sectorSize {};
                entry.valid = true;
                entry.additionalInformationType = SECTOR_SIZE_INFORMATION_SCSI;
                entry.logicalBlockLength = be32(d);
                entry.scsiDetailValid = true;
                entry.pIISup = (d[4] & 0x40) != 0;
                entry.noPIChk = (d[4] & 0x08) != 0;
                entry.grdChk = (d[4] & 0x04) != 0;
                entry.appChk = (d[4] & 0x02) != 0;
                entry.refChk = (d[4] & 0x01) != 0;
                entry.t0ps = (d[5] & 0x01) != 0;
                entry.t1ps = (d[5] & 0x02) != 0;
                entry.t2ps = (d[5] & 0x04) != 0;
                entry.t3ps = (d[5] & 0x08) != 0;
                // The per-length flags are merged into the device-wide ones, so a type counts as
                // supported by the device once one block length offers it.
                formats->protectionType1Supported |= entry.t1ps;
                formats->protectionType2Supported |= entry.t2ps;
                formats->protectionType3Supported |= entry.t3ps;
                const bool typeFlags[4] = {entry.t0ps, entry.t1ps, entry.t2ps, entry.t3ps};
                // The block length alone does not identify the current format: the descriptor must
                // also offer the protection type now in use. The test for at most 3 comes before
                // the lookup because it guards the four-element array.
                entry.currentFormat = entry.logicalBlockLength == device->drive_info.deviceBlockSize &&
                                      currentType <= 3 && typeFlags[currentType];
            }
            formats->numberOfSectorSizes = used;
            // The flag may already have been set from the INQUIRY answer, so this only adds to it
            // and never clears it.
            formats->protectionInformationSupported |= formats->protectionType1Supported ||
                                                       formats->protectionType2Supported ||
                                                       formats->protectionType3Supported;
            // The call also fills in the fast format flag. A drive without FORMAT UNIT cannot
            // switch to the lengths it lists, so the list just built is replaced by the current
            // size alone.
            if (!is_Format_Unit_Supported(device, &formats->fastFormatSupported))
            {
                single_Entry_List(device, formats);
            }
            return STATUS_SUCCESS;
        }
    }
    bool fastFormat = false;
    if (!is_Format_Unit_Supported(device, &fastFormat))
    {
        single_Entry_List(device, formats);
        // The current size is a valid answer only if the drive responded to INQUIRY; otherwise the
        // caller learns that nothing could be determined.
        return inquiryStatus == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    formats->fastFormatSupported = fastFormat;
    common_Sizes(device, formats, fastFormat);
    return STATUS_SUCCESS;
}

// The FORMAT UNIT answer with a usable fast-format field.
bool scsi_Fast_Sector_Change_Supported(tDevice* device)
{
    scsiOperationCodeInfoRequest request {};
    request.operationCode = 0x04;
    // Support value 3 means the command is supported as the standard defines it. Byte 4 of the
    // usage data is read below, so at least five bytes are needed.
    if (is_SCSI_Operation_Code_Supported(device, &request) != 3 || request.cdbUsageDataLength <= 4)
    {
        return false;
    }
    // In the usage data a set bit marks a CDB bit the drive evaluates. The low two bits of byte 4
    // are the fast format field, so at least one must be set; bytes 3 and 4 both at 0xFF are not
    // accepted as a real usage map.
    return !(request.cdbUsageData[3] == 0xFF && request.cdbUsageData[4] == 0xFF) &&
           (request.cdbUsageData[4] & 0x03) != 0;
}

// Decides whether a size change may start without force. Types other than ATA and SCSI, NVMe
// included, get false even though their formats can be listed.
bool sector_Change_Supported(tDevice* device)
{
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return is_ATA_Set_Sector_Configuration_Supported(device);
    case SCSI_DRIVE:
        return scsi_Fast_Sector_Change_Supported(device);
    default:
        return false;
    }
}

// The maker's quick format brings back a hard drive that a sector size
// change left reset; it does not change the result of the change.
void recover_With_Quick_Format(tDevice* device, bool verbose)
{
    if (verbose)
    {
        printf("Attempting Korvane quick format to recover the device.\n");
    }
    // The quick format is the left operand, so it runs whether or not messages are wanted;
    // swapping the operands would skip the recovery in quiet mode.
    if (start_Korvane_Offline_D3(device) != STATUS_SUCCESS && verbose)
    {
        printf("WARNING: Korvane quick format did not complete successfully!\n");
    }
    (void)fill_In_ATA_Drive_Info(device);
    // The support check below only selects a message, so quiet mode can leave here without sending
    // another command.
    if (!verbose)
    {
        return;
    }
    if (is_ATA_Set_Sector_Configuration_Supported(device))
    {
        printf("Korvane quick format successfully recovered the device!\n");
        printf("If sector size change is attempted again, format only single disks at a time,\n");
        printf("disable all background software, disable any management hardware or software, and then\n");
        printf("try again if the sector size is not correct.\n");
    }
    else
    {
        printf("ERROR: Quick format did not recover the device. The device may not be usable!\n");
    }
}

// Each string is passed as an argument and not as the format, so a percent sign in a message would
// print as it stands. The newline is added here.
void print_Lines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
    {
        printf("%s\n", line);
    }
}
} // namespace

// Gives the capacity a caller should allocate before asking for the list. It is an upper bound and
// not the number of usable sizes, since the listing functions lower the count to what they found.
uint32_t get_Number_Of_Supported_Sector_Sizes(tDevice* device)
{
    if (device == nullptr)
    {
        return 0;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ATA_MAX_DESCRIPTORS;
    case NVME_DRIVE:
        // nlbaf is zero-based, so the value 0 still means one format. The sum is made in 32 bits
        // and cannot wrap.
        return static_cast<uint32_t>(device->drive_info.IdentifyData.nvme.ns.nlbaf) + 1;
    case SCSI_DRIVE:
    {
        uint32_t pageSize = 0;
        if (get_SCSI_VPD_Page_Size(device, VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, &pageSize) == STATUS_SUCCESS && pageSize != 0)
        {
            // The 4-byte page header vanishes in the integer division: three descriptors make 4 +
            // 24 = 28 bytes, and 28 / 8 is 3.
            return pageSize / 8;
        }
        bool fast = false;
        if (is_Format_Unit_Supported(device, &fast))
        {
            // These counts must stay in step with common_Sizes, which fills six entries with fast
            // format and three without.
            return fast ? 6 : 3;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Sends a log read on each call and caches nothing. The size change relies on this: it asks again
// afterwards to learn whether the drive still answers properly. An allocation or read failure
// counts as not supported.
bool is_ATA_Set_Sector_Configuration_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, device->os_info.minimumAlignment);
    if (!page || send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, 3, page.get(), LOG_PAGE_SIZE, 0) !=
                     STATUS_SUCCESS)
    {
        return false;
    }
    // Page 3 of the log starts with two little-endian 64-bit words. In both, bit 63 says that the
    // contents are valid, so the other bits are trusted only with it set.
    const uint64_t header = le64(page.get());
    const uint64_t capabilities = le64(page.get() + 8);
    // The header must also name page 3 in bits 16 to 23 and have a nonzero revision in its low 16
    // bits, which rejects an all-zero or wrong page. Bit 49 of the second word is the support bit
    // for the sector configuration command.
    return (header >> 63) != 0 && ((header >> 16) & 0xFF) == 3 && (header & 0xFFFF) != 0 && (capabilities >> 63) != 0 &&
           ((capabilities >> 49) & 1) != 0;
}

opStatus ata_Get_Supported_Formats(tDevice* device, supportedFormats* formats)
{
    if (device == nullptr || formats == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_ATA_Set_Sector_Configuration_Supported(device))
    {
        // A drive without the feature still gets a successful answer, holding only its current
        // size. Success therefore does not mean that another size can be chosen.
        single_Entry_List(device, formats);
        return STATUS_SUCCESS;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(LOG_PAGE_SIZE, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_SECTOR_CONFIGURATION, 0, log.get(), LOG_PAGE_SIZE, 0) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    formats->deviceSupportsOtherFormats = true;
    formats->protectionInformationSupported = false;
    // Bounded by both the caller's array and the log page: the last possible descriptor starts at
    // 31 * 16 = 496 and ends at byte 512.
    const uint32_t capacity = std::min(formats->numberOfSectorSizes, ATA_MAX_DESCRIPTORS);
    const uint32_t blockSize = device_Block_Size(device);
    uint32_t counted = 0;
    for (uint32_t index = 0; index < capacity; ++index)
    {
        const uint8_t* d = log.get() + index * 16;
        sectorSize& entry = formats->sectorSizes[index];
        entry = sectorSize {};
        entry.descriptorCheck = static_cast<uint16_t>(d[2] | (d[3] << 8));
        // The length is stored little-endian in 16-bit words, so it is doubled to get bytes: 256
        // words are 512 bytes, 2048 words are 4096. The casts keep the top byte out of the sign
        // bit.
        const uint32_t words = static_cast<uint32_t>(d[4]) | static_cast<uint32_t>(d[5]) << 8 |
                               static_cast<uint32_t>(d[6]) << 16 | static_cast<uint32_t>(d[7]) << 24;
        // A word count whose double does not fit in 32 bits becomes 0, which the test below
        // rejects, instead of wrapping to a small and plausible size.
        entry.logicalBlockLength = words > UINT32_MAX / 2 ? 0 : words * 2;
        // The index is the descriptor's position in the log, which the set command needs together
        // with the check value.
        entry.descriptorIndex = static_cast<uint8_t>(index);
        // A descriptor needs both a length and a check code to count. Slots that fail keep their
        // raw fields but are not marked valid.
        if (entry.logicalBlockLength != 0 && entry.descriptorCheck != 0)
        {
            entry.valid = true;
            entry.additionalInformationType = SECTOR_SIZE_INFORMATION_ATA;
            entry.currentFormat = entry.logicalBlockLength == blockSize;
            ++counted;
        }
    }
    formats->numberOfSectorSizes = counted;
    return STATUS_SUCCESS;
}

// The caller owns the array and puts its capacity in numberOfSectorSizes; on success the field is
// normally replaced by the number of entries found. A null array is accepted only with a capacity
// of 0. Start from a zeroed structure, since several flags are only ever set or merged here.
opStatus get_Supported_Formats(tDevice* device, supportedFormats* formats)
{
    if (device == nullptr || formats == nullptr || (formats->numberOfSectorSizes != 0 && formats->sectorSizes == nullptr))
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Get_Supported_Formats(device, formats);
    case NVME_DRIVE:
        return nvme_Get_Supported_Formats(device, formats);
    case SCSI_DRIVE:
        return scsi_Get_Supported_Formats(device, formats);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// On ATA the sector configuration command plays the part of fast format. For SCSI both conditions
// are needed, since FORMAT UNIT may exist without the fast variant.
bool is_Fast_Format_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return is_ATA_Set_Sector_Configuration_Supported(device);
    }
    bool fast = false;
    return device->drive_info.driveType == SCSI_DRIVE && is_Format_Unit_Supported(device, &fast) && fast;
}

// Translates a size in bytes into the check code and index that the ATA set command takes, by
// listing the drive's formats and searching them. descriptorIndex is written only on a match, so
// callers should initialise it.
opStatus ata_Map_Sector_Size_To_Descriptor_Check(tDevice* device, uint32_t logicalSectorSize,
                                                 uint16_t* descriptorCheck, uint8_t* descriptorIndex)
{
    if (device == nullptr || descriptorCheck == nullptr || descriptorIndex == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *descriptorCheck = 0;
    // Other drive types have no descriptors: the call succeeds with a check of 0, so a caller must
    // look at the drive type before using the outputs.
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_SUCCESS;
    }
    // The vector owns the entries for the length of this call; the structure below only borrows
    // its storage, so the vector must not be resized while it is in use.
    std::vector<sectorSize> entries(ATA_MAX_DESCRIPTORS + 1);
    supportedFormats formats {};
    formats.numberOfSectorSizes = ATA_MAX_DESCRIPTORS;
    formats.sectorSizes = entries.data();
    const opStatus status = get_Supported_Formats(device, &formats);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The entries in order while they are valid.
    for (uint32_t index = 0; index < std::min(formats.numberOfSectorSizes, ATA_MAX_DESCRIPTORS); ++index)
    {
        const sectorSize& entry = entries[index];
        if (!entry.valid)
        {
            break;
        }
        if (entry.logicalBlockLength == logicalSectorSize)
        {
            *descriptorCheck = entry.descriptorCheck;
            *descriptorIndex = entry.descriptorIndex;
            break;
        }
    }
    // A check of 0 doubles as the not-found mark. That works because the ATA listing accepts only
    // descriptors with a nonzero check, and the fallback entry of a drive without the feature
    // carries 0.
    return *descriptorCheck != 0 ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

opStatus show_Supported_Formats(const supportedFormats* formats)
{
    // A null list prints nothing and is not an error.
    if (formats == nullptr)
    {
        return STATUS_SUCCESS;
    }
    const std::string dashes51(51, '-');
    const std::string dashes80(80, '-');
    printf("\nSupported Logical Block Sizes and Protection Types:\n%s\n", dashes51.c_str());
    print_Lines({"  * - current device format", "PI Key:", "  Y - protection type supported at specified block size",
                 "  N - protection type not supported at specified block size",
                 "  ? - unable to determine support for protection type at specified block size",
                 "Relative performance key:", "  N/A - relative performance not available.", "  Best    ",
                 "  Better  ", "  Good    ", "  Degraded"});
    printf("%s\n", dashes80.c_str());
    printf(" %18s  %4s  %4s  %4s  %4s  %20s  %13s\n", "Logical Block Size", "PI-0", "PI-1", "PI-2", "PI-3",
           "Relative Performance", "Metadata Size");
    printf("%s\n", dashes80.c_str());
    static const char* const PERFORMANCE[] = {"Best", "Better", "Good", "Degraded"};
    // Type 0 means no protection and is taken as supported; the other three come from the
    // device-wide flags and serve entries without their own detail.
    const bool typeSupported[4] = {true, formats->protectionType1Supported, formats->protectionType2Supported,
                                   formats->protectionType3Supported};
    for (uint32_t i = 0; formats->sectorSizes != nullptr && i < formats->numberOfSectorSizes; ++i)
    {
        const sectorSize& entry = formats->sectorSizes[i];
        if (!entry.valid)
        {
            continue;
        }
        // The default suits a device without protection information: only type 0 is available.
        char marks[4] = {'Y', 'N', 'N', 'N'};
        // Exact Y or N marks need both the device's statement that it reports types per block
        // length and an entry that came from such a descriptor.
        if (formats->protectionReportedPerSectorSize && entry.scsiDetailValid)
        {
            const bool per[4] = {entry.t0ps, entry.t1ps, entry.t2ps, entry.t3ps};
            for (size_t t = 0; t < 4; ++t)
            {
                marks[t] = per[t] ? 'Y' : 'N';
            }
        }
        else if (formats->protectionInformationSupported)
        {
            for (size_t t = 1; t < 4; ++t)
            {
                // A type the device supports in general may still be missing at this size, so it
                // prints as a question mark. Type 0 keeps its Y because the loop starts at 1.
                marks[t] = typeSupported[t] ? '?' : 'N';
            }
        }
        char performance[10] = "N/A";
        char metadata[10] = "N/A";
        // Only NVMe entries carry performance and metadata values; the other kinds keep the N/A
        // text.
        if (entry.additionalInformationType == SECTOR_SIZE_INFORMATION_NVME)
        {
            std::snprintf(performance, sizeof(performance), "%s",
                          entry.relativePerformance <= 3 ? PERFORMANCE[entry.relativePerformance] : "N/A");
            std::snprintf(metadata, sizeof(metadata), "%u", entry.metadataSize);
        }
        // The mark for the current format takes the column that is a blank in the heading, which
        // keeps the 18-character size column aligned.
        printf("%c%18u  %4c  %4c  %4c  %4c  %20s  %13s\n", entry.currentFormat ? '*' : ' ', entry.logicalBlockLength,
               marks[0], marks[1], marks[2], marks[3], performance, metadata);
    }
    printf("%s\n", dashes80.c_str());
    if (formats->commonSizesOnly)
    {
        print_Lines({"NOTE: Device is not capable of showing all sizes it supports. Only common",
                     "      sizes are listed. Please consult the product manual for all supported",
                     "      combinations."});
    }
    if (formats->protectionInformationSupported)
    {
        print_Lines({"NOTE: This device supports protection information (PI) (a.k.a. End to End protection).",
                     "\tType 0 - No protection beyond transport protocol"});
        if (formats->protectionType1Supported)
        {
            printf("\tType 1 - Logical Block Guard and Logical Block Reference Tag\n");
        }
        if (formats->protectionType2Supported)
        {
            printf("\tType 2 - Logical Block Guard and Logical Block Reference Tag (except first block)\n\t\t "
                   "32byte read/write CDBs allowed\n");
        }
        if (formats->protectionType3Supported)
        {
            printf("\tType 3 - Logical Block Guard\n");
        }
        if (!formats->protectionReportedPerSectorSize)
        {
            print_Lines({"      Not all forms of PI are supported on all sector sizes unless otherwise indicated",
                         "      in the device product manual."});
        }
    }
    if (formats->fastFormatSupported)
    {
        print_Lines(
            {"NOTE: This device supports Fast Format. Fast format is not instantaneous and is used for",
             "      switching between 5xx and 4xxx sector sizes. A fast format may take a few minutes or longer",
             "      but may take longer depending on the size of the drive. Fast format support does not necessarily",
             "      mean switching sector sizes AND changing PI at the same time is supported. In most cases, a",
             "      switch of PI type will require a full device format.",
             "      Fast format mode 1 is typically used to switch from 512 to 4096 block sizes with the current",
             "          PI scheme."});
    }
    return STATUS_SUCCESS;
}

// Checks support, validates the size, and only then touches the drive. SCSI drives are handed to
// FORMAT UNIT; ATA drives go through clearing the partition tables, the set command and a check
// that the drive still answers. The force argument skips only the initial support test, not the
// validation of the size.
opStatus set_Sector_Configuration_With_Force(tDevice* device, uint32_t newLogicalSectorSize, bool force)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // This has to be recorded before the command is sent. Afterwards the drive may no longer
    // report the feature, and the recovery decision at the end depends on what it offered earlier.
    const bool offeredBefore = sector_Change_Supported(device);
    if (!offeredBefore && !force)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    // The size is mapped first: a size the drive cannot take leaves the
    // drive as it was (nothing unmounted, nothing written).
    uint16_t check = 0;
    uint8_t index = 0;
    if (ata)
    {
        const opStatus mapped = ata_Map_Sector_Size_To_Descriptor_Check(device, newLogicalSectorSize, &check, &index);
        if (mapped != STATUS_SUCCESS)
        {
            return mapped;
        }
    }
    else if (newLogicalSectorSize > UINT16_MAX)
    {
        // The SCSI path stores the size in a 16-bit field, so a larger value would be cut
        // silently: 65536 would become 0.
        return STATUS_BAD_PARAMETER;
    }
    const bool verbose = device->verbosityLevel != 0;
    if (verbose)
    {
        print_Lines({"Setting the drive sector size quickly.",
                     "This command may appear to hang the utiliy. Do NOT interrupt this",
                     "command for at least 1 hour if it appears hung. The drive is busy",
                     "performing the sector size change and is not able to indicate its",
                     "progress during this time.",
                     "This often only takes a few minutes to complete and return completion",
                     "of this command to the utility but in some cases it may take this full",
                     "hour before the drive is ready to use.",
                     "After this command has completed successfully the drive is ready to",
                     "read and write data.",
                     "Be aware that the drive may begin performing vendor unique background",
                     "activity which may prevent idle and standby timers from taking affect",
                     "until the background activity has completed.",
                     "If this command takes an hour or the command reports a failure due to",
                     "interruption by the system with a reset, recovery will be attempted",
                     "automatically. You may attempt to run this command again if recovery",
                     "does not appear successfull."});
    }
    if (!ata)
    {
        // The SCSI form is a fast FORMAT UNIT, which takes the drive's file
        // systems off line itself.
        runFormatUnitParameters format {};
        const uint32_t current = device->drive_info.deviceBlockSize;
        const uint32_t larger = std::max(current, newLogicalSectorSize);
        const uint32_t smaller = std::min(current, newLogicalSectorSize);
        // Mode 1 is chosen if one size is a whole multiple of the other, as with 512 and 4096.
        // From 520 to 4096 the remainder is 456, so mode 2 is used. The zero test comes first
        // because it prevents a division by zero.
        format.formatType = smaller != 0 && larger % smaller == 0 ? 1 : 2;
        format.defaultFormat = true;
        format.currentBlockSize = false;
        format.newBlockSize = static_cast<uint16_t>(newLogicalSectorSize);
        // The current protection type and interval are carried over, so that only the block size
        // is asked to change.
        format.protectionType = device->drive_info.currentProtectionType;
        format.protectionIntervalExponent = device->drive_info.piExponent;
        return run_Format_Unit(device, true, format);
    }
    // The scope object lives until the function returns, so it spans the command, the check and a
    // possible recovery. Nothing is written unless it reports the drive off line.
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    // The partition tables at both ends no longer fit the new size.
    const uint32_t blockSize = device->drive_info.deviceBlockSize;
    // Uses the block size from before the change, as the two writes below still address the drive
    // in its old layout. They have to come before the set command, which alters both the size and
    // the maximum LBA.
    tAlignedBuffer zeros = make_Zeroed_Aligned_Buffer(blockSize, device->os_info.minimumAlignment);
    // Failure here is not fatal: the size change goes on and the user only gets a warning. The
    // chain stops at the first failure, so the last sector is not tried if the first could not be
    // written.
    if ((!zeros || write_LBAs(device, 0, false, zeros.get(), blockSize) != STATUS_SUCCESS ||
         write_LBAs(device, device->drive_info.deviceMaxLBA, false, zeros.get(), blockSize) != STATUS_SUCCESS) &&
        verbose)
    {
        printf("WARNING: Unable to erase MBR. If unable to write a partition after this operation, erase the first "
               "sector of the device\n");
        printf("         and the last sector (max LBA) then try creating new partitions again.\n");
    }
    // The status is kept and not acted on at once, because the drive's behaviour afterwards
    // decides between returning it and starting recovery.
    const opStatus status = ata_Set_Sector_Configuration_Ext(device, check, index);
    (void)sleep_Seconds(1);
    (void)fill_In_ATA_Drive_Info(device);
    // Reads the log from the drive again, after a pause and a refresh of the drive information, as
    // a test that the drive still works.
    if (is_ATA_Set_Sector_Configuration_Supported(device))
    {
        // The change went through: no recovery, whatever force said.
        (void)os_Update_Partition_Table(device);
        // Returns the command's own result, so an error it reported still reaches the caller even
        // though the drive responds.
        return status;
    }
    // The drive does not answer as before: whatever the command said, the
    // change did not leave a usable drive.
    if (verbose)
    {
        // Reached only if the drive no longer reports the feature, even where the command itself
        // returned success.
        printf("ERROR: The device was reset during sector size change. Device may not be usable!\n");
    }
    // The quick format brings back only a drive that offered the change
    // before it: it is no way to give a drive a feature it never had.
    if (offeredBefore && get_Korvane_Family(device) == KORVANE && !is_Solid_State_Media(device))
    {
        recover_With_Quick_Format(device, verbose);
    }
    // Recovery, even a successful one, makes the drive usable again but does not deliver the
    // requested size, so the caller always gets a failure here.
    return STATUS_FAILURE;
}

opStatus set_Sector_Configuration(tDevice* device, uint32_t newLogicalSectorSize)
{
    // The ordinary entry point: without force, a drive that does not offer the change is refused
    // before a command that alters it is sent.
    return set_Sector_Configuration_With_Force(device, newLogicalSectorSize, false);
}

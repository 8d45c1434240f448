// INQUIRY for an ATA drive: the standard data and the VPD pages, each page
// its own builder, from IDENTIFY data, ATA logs and the translation flags.
#include "sat_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "byte_order.h"
#include "scsi_target_pages.h"

namespace sat
{
namespace
{
// Printed as "9.0.0" at the end of the product identification in page 89h.
constexpr int TRANSLATOR_MAJOR = 9;
constexpr int TRANSLATOR_MINOR = 0;
constexpr int TRANSLATOR_PATCH = 0;

using Page = tPage;

bool host_Managed(const tDevice* device)
{
    return device->drive_info.zonedDeviceType == ZONED_TYPE_HOST_MANAGED;
}

// The first byte of the VPD pages: 14h for a host-managed zoned drive, otherwise 00h. Page 89h
// replaces it with a type of its own, since it may have identified a packet device.
uint8_t peripheral(const tDevice* device)
{
    return host_Managed(device) ? 0x14 : 0x00;
}

// A page of size bytes with the peripheral byte, the page code and the page
// length (size - 4).
Page page_Head(const tDevice* device, uint8_t code, size_t size)
{
    return vpd_Page(peripheral(device), code, size);
}

// IDENTIFY string words with the byte pairs swapped, untrimmed.
void put_Swapped(std::span<uint8_t> out, const tDevice* device, unsigned firstWord, unsigned words)
{
    // Stops at whichever ends first, the words or the output. The high byte goes first because
    // IDENTIFY strings keep their earlier character there: 4142h comes out as "AB".
    for (unsigned index = 0; index < words && index * 2 + 1 < out.size(); ++index)
    {
        const uint16_t value = word(device, firstWord + index);
        out[index * 2] = static_cast<uint8_t>(value >> 8);
        out[index * 2 + 1] = static_cast<uint8_t>(value);
    }
}

// Copies the least of the text, the limit and the room left after offset, and pads nothing; bytes
// past the text keep what they held.
void put_Text(std::span<uint8_t> out, size_t offset, std::string_view text, size_t limit)
{
    const size_t length = std::min({text.size(), limit, out.size() - std::min(offset, out.size())});
    std::copy_n(text.begin(), length, out.begin() + static_cast<ptrdiff_t>(offset));
}

// An ASCII field of the standard data: the text left-aligned, the rest of
// the field blanks.
void put_Ascii_Field(std::span<uint8_t> out, size_t offset, std::string_view text, size_t width)
{
    // Unlike the copy below, this fill is not cut to the span: offset + width must lie within out.
    std::fill_n(out.begin() + static_cast<ptrdiff_t>(offset), width, uint8_t{' '});
    put_Text(out, offset, text, width);
}

// ---- Standard data --------------------------------------------------------

uint16_t ata_Version_Descriptor(uint16_t word80)
{
    // Entry 0 belongs to bit 5 and entry 5 to bit 10. The search runs downwards so that the newest
    // version claimed wins: 01F0h has bits 4 to 8 set, stops at bit 8 and gives entry 3, 1761h.
    constexpr std::array<uint16_t, 6> descriptors{0x15E0, 0x1600, 0x1623, 0x1761, 0x1765, 0x1767};
    for (unsigned bit = 10; bit >= 5; --bit)
    {
        if ((word80 & (1U << bit)) != 0)
        {
            return descriptors[bit - 5];
        }
    }
    return 0x0000;
}

// Identifies the drive afresh instead of using the IDENTIFY data kept in the device; only the
// zoned type comes from drive_info.
opStatus standard_Inquiry(tDevice* device, ScsiIoCtx* ctx)
{
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (!identify)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t type = 0x00;
    if (ata_Identify(device, identify.get(), 512) != STATUS_SUCCESS)
    {
        // Clears whatever the failed command may have left, so that the packet device's data
        // starts from zeros.
        std::fill_n(identify.get(), 512, uint8_t{0});
        if (ata_Identify_Packet_Device(device, identify.get(), 512) != STATUS_SUCCESS)
        {
            set_Sense(ctx, SENSE_KEY_NOT_READY, 0x04, 0x00);
            return STATUS_FAILURE;
        }
        type = 0x05;
    }
    no_Sense(ctx);
    const std::span<const uint8_t> id{identify.get(), 512};
    std::array<uint8_t, 96> data{};
    data[0] = host_Managed(device) ? 0x14 : type;
    // Bit 7 of IDENTIFY word 0 marks removable media and becomes the RMB bit.
    data[1] = (le16_At(id, 0) & 0x0080) != 0 ? 0x80 : 0x00;
    data[2] = 0x07;
    data[3] = 0x12;
    data[4] = static_cast<uint8_t>(data.size() - 5);   // the bytes after byte 4
    put_Text(data, 8, "ATA     ", 8);
    std::array<char, ATA_MODEL_NUMBER_BUFFER_LEN> model{};
    std::array<char, ATA_SERIAL_NUMBER_BUFFER_LEN> serial{};
    std::array<char, ATA_FIRMWARE_REVISION_BUFFER_LEN> firmware{};
    fill_ATA_Strings_From_Identify_Data(identify.get(), model.data(), serial.data(), firmware.data());
    put_Ascii_Field(data, 16, model.data(), 16);
    const std::string_view revision = firmware.data();
    // The field has room for 4 characters, so a longer revision loses its first four: "ABCD1234"
    // shows "1234" and "ABCDEF" shows "EF" with two blanks. One of 4 characters or fewer is kept
    // whole.
    put_Ascii_Field(data, 32, revision.size() > 4 ? revision.substr(4) : revision, 4);
    put_Text(data, 36, serial.data(), 20);
    // Version descriptors take 2 bytes each from byte 58. The fixed four end at byte 65; the ATA
    // version then goes to byte 66, or to byte 68 when the zoned descriptor has come before it.
    size_t next = 58;
    for (const uint16_t descriptor : {0x00C0, 0x1F00, 0x05C0, 0x0600})
    {
        put_Be(data, next, descriptor, 2);
        next += 2;
    }
    if (zoned_Aware_Or_Managed(device))
    {
        put_Be(data, next, 0x0620, 2);
        next += 2;
    }
    const uint16_t word80 = le16_At(id, 80 * 2);
    if (is_ATA_Identify_Word_Valid(word80))
    {
        put_Be(data, next, ata_Version_Descriptor(word80), 2);
    }
    if (ctx->dataLength != 0)
    {
        copy_To_Host(ctx, data);
    }
    return STATUS_SUCCESS;
}

// ---- VPD pages ------------------------------------------------------------

opStatus unit_Serial_Number(tDevice* device, ScsiIoCtx*, Page& page)
{
    // The page keeps its full 24 bytes, but the length field is rewritten to count only the serial
    // bytes before the first zero. Blanks count, as the serial is not trimmed.
    page = page_Head(device, 0x80, 24);
    std::array<uint8_t, 20> serial{};
    put_Swapped(serial, device, 10, 10);
    const auto end = std::find(serial.begin(), serial.end(), uint8_t{0});
    const auto length = static_cast<size_t>(end - serial.begin());
    put_Be(page, 2, length, 2);
    std::copy(serial.begin(), end, page.begin() + 4);
    return STATUS_SUCCESS;
}

// Bit 8 means something only once bits 14 and 15 show that word 87 is valid.
bool has_World_Wide_Name(const tDevice* device)
{
    return word_Valid_14(device, 87) && word_Bit(device, 87, 8);
}

// The designators are gathered first because the page size depends on them. With a world wide name
// there are three, 12 + 24 + 72 bytes, for a page of 112; without one only the last remains, for a
// page of 76.
opStatus device_Identification(tDevice* device, ScsiIoCtx*, Page& page)
{
    std::vector<uint8_t> designators;
    if (has_World_Wide_Name(device))
    {
        uint64_t name = 0;
        designators.insert(designators.end(), {0x01, 0x03, 0x00, 0x08});
        for (unsigned index = 108; index <= 111; ++index)
        {
            const uint16_t value = word(device, index);
            designators.push_back(static_cast<uint8_t>(value >> 8));
            designators.push_back(static_cast<uint8_t>(value));
            // Word 108 ends up in the top 16 bits, the same order in which the bytes go into the
            // binary designator.
            name = name << 16 | value;
        }
        // "naa." and up to 16 hex digits fill the 20-byte field whole: the
        // text is made one byte longer so its last digit is kept.
        std::array<char, 21> text{};
        // The format prints no leading zeros. A name whose top digit is nonzero gives 4 + 16 = 20
        // characters; a shorter one leaves zero bytes at the end of the field.
        std::snprintf(text.data(), text.size(), "naa.%llX", static_cast<unsigned long long>(name));
        designators.insert(designators.end(), {0x03, 0x08, 0x00, 0x14});
        for (size_t index = 0; index < 20; ++index)
        {
            designators.push_back(static_cast<uint8_t>(text[index]));
        }
    }
    designators.insert(designators.end(), {0x02, 0x01, 0x00, 0x44, 'A', 'T', 'A', ' ', ' ', ' ', ' ', ' '});
    std::array<uint8_t, 60> modelAndSerial{};
    // 40 bytes of model from word 27, then 20 bytes of serial from word 10, both with their
    // blanks. With the 8-byte vendor they make the 68 (44h) bytes in the designator's length.
    put_Swapped(std::span<uint8_t>(modelAndSerial).first(40), device, 27, 20);
    put_Swapped(std::span<uint8_t>(modelAndSerial).subspan(40), device, 10, 10);
    designators.insert(designators.end(), modelAndSerial.begin(), modelAndSerial.end());
    page = page_Head(device, 0x83, 4 + designators.size());
    std::copy(designators.begin(), designators.end(), page.begin() + 4);
    return STATUS_SUCCESS;
}

opStatus extended_Inquiry(tDevice* device, ScsiIoCtx*, Page& page)
{
    page = page_Head(device, 0x86, 64);
    page[4] = 0x40;
    // Words 119 and 120 count only when word 86 bit 15 is set and each proves valid by its own
    // bits 14 and 15; bit 2 in either is enough.
    if (word_Bit(device, 86, 15) && ((word_Valid_14(device, 119) && word_Bit(device, 119, 2)) ||
                                     (word_Valid_14(device, 120) && word_Bit(device, 120, 2))))
    {
        page[6] = 0x0C;
    }
    page[8] = 0x02;
    uint16_t minutes = 0;
    // The helper is asked last, after SMART and the self-test bit have been confirmed. If a test
    // fails, bytes 10-11 stay zero.
    if (smart_Enabled(device) && word_Valid_14(device, 84) && word_Bit(device, 84, 1) &&
        extended_Self_Test_Minutes(device, &minutes))
    {
        put_Be(page, 10, minutes, 2);
    }
    page[12] = device->drive_info.softSATFlags.deferredMicrocodeSupported ? 0x80 : 0x00;
    page[13] = 0xFC;
    return STATUS_SUCCESS;
}

// One descriptor for each mode page that MODE SENSE answers for this drive.
opStatus mode_Page_Policy(tDevice* device, ScsiIoCtx*, Page& page)
{
    // Candidate code and subpage pairs, in the order in which they are reported. They are filtered
    // first, since the page size follows from how many remain: three answered pages make 4 + 12 =
    // 16 bytes.
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 6> order{
        {{0x01, 0x00}, {0x08, 0x00}, {0x1A, 0x00}, {0x1A, 0xF1}, {0x1C, 0x00}, {0x0A, 0x00}}};
    std::vector<std::pair<uint8_t, uint8_t>> pages;
    for (const auto& [code, subpage] : order)
    {
        if (mode_Page_Answered(device, code, subpage))
        {
            pages.emplace_back(code, subpage);
        }
    }
    page = page_Head(device, 0x87, 4 + 4 * pages.size());
    size_t offset = 4;
    for (const auto& [code, subpage] : pages)
    {
        page[offset] = code;
        page[offset + 1] = subpage;
        page[offset + 2] = 0x01;
        offset += 4;
    }
    return STATUS_SUCCESS;
}

// Looks for the IDENTIFY data in up to two places: the log page if the drive has that log, then
// IDENTIFY DEVICE, or IDENTIFY PACKET DEVICE when there is no such log. commandCode and type must
// follow the source that succeeded, because the page reports both.
opStatus ata_Information(tDevice* device, ScsiIoCtx* ctx, Page& page)
{
    tAlignedBuffer identify;
    uint8_t commandCode = 0xEC;
    uint8_t type = 0x00;
    opStatus status = STATUS_FAILURE;
    const bool fromLog = device->drive_info.softSATFlags.identifyDeviceDataLogSupported;
    if (fromLog)
    {
        // Only a memory failure ends the page here; another failure falls through to the direct
        // command, which sets commandCode back to ECh.
        status = read_Gpl_Log(device, ATA_LOG_IDENTIFY_DEVICE_DATA, 0x01, identify, 1);
        if (status == STATUS_MEMORY_FAILURE)
        {
            return status;
        }
        // READ LOG DMA EXT (47h) or READ LOG EXT (2Fh), as the drive's options tell.
        commandCode = device->drive_info.ata_Options.readLogWriteLogDMASupported ? 0x47 : 0x2F;
    }
    if (status != STATUS_SUCCESS)
    {
        identify = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
        if (!identify)
        {
            return STATUS_MEMORY_FAILURE;
        }
        commandCode = 0xEC;
        status = ata_Identify(device, identify.get(), 512);
        if (status != STATUS_SUCCESS && !fromLog)
        {
            std::fill_n(identify.get(), 512, uint8_t{0});
            commandCode = 0xA1;
            type = 0x05;
            status = ata_Identify_Packet_Device(device, identify.get(), 512);
        }
        if (status != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
    }
    no_Sense(ctx);
    page = page_Head(device, 0x89, 572);
    if (host_Managed(device))
    {
        // Set after the identify steps because it overrides their type, and before the signature
        // below, which depends on it.
        type = 0x14;
    }
    page[0] = type;
    put_Text(page, 8, "KORVANE ", 8);
    put_Text(page, 16, "tessaly ", 8);
    std::array<char, 32> version{};
    // snprintf returns the length of the whole text even when it had to cut it, so the test below
    // also holds for a long version. "9.0.0" has 5 characters: byte 24 is blank and the text
    // starts at byte 25 with two blanks after it.
    const int length = std::snprintf(version.data(), version.size(), "%d.%d.%d", TRANSLATOR_MAJOR, TRANSLATOR_MINOR,
                                     TRANSLATOR_PATCH);
    // The version ends the product identification, an ASCII field: what it
    // leaves of bytes 24-31 is blank.
    if (length >= 8)
    {
        put_Ascii_Field(page, 24, version.data(), 8);
    }
    else
    {
        page[24] = ' ';
        put_Ascii_Field(page, 25, version.data(), 7);
    }
    put_Text(page, 32, "SAT4", 4);
    page[36] = is_ATA_Identify_Word_Valid_SATA(word(device, 76)) ? 0x34 : 0x00;
    // These are the registers of the last command sent, so no other command may come between the
    // identify above and this point.
    const ataReturnTFRs& rtfrs = device->drive_info.lastCommandRTFRs;
    const bool identifyCommand = commandCode == 0xEC || commandCode == 0xA1;
    // After a log read the registers belong to that read and not to an identify, so they are not
    // used. Registers that are all zero carry no signature either, and both cases take the built
    // one below.
    if (identifyCommand &&
        (rtfrs.device != 0 || rtfrs.count != 0 || rtfrs.lbaLo != 0 || rtfrs.lbaMid != 0 || rtfrs.lbaHi != 0))
    {
        const std::array<uint8_t, 12> signature{rtfrs.status,   rtfrs.error,     rtfrs.lbaLo,    rtfrs.lbaMid,
                                                rtfrs.lbaHi,    rtfrs.device,    rtfrs.lbaLoExt, rtfrs.lbaMidExt,
                                                rtfrs.lbaHiExt, 0x00,            rtfrs.count,    rtfrs.countExt};
        std::copy(signature.begin(), signature.end(), page.begin() + 38);
    }
    else
    {
        const bool packet = type == 0x05;
        // Builds the signature by device type: 14h and EBh in the LBA mid and high bytes for a
        // packet device, CDh and ABh for a host-managed one, zeros for other drives. Byte 48 is
        // the sector count, as in the copied form.
        page[38] = packet ? 0x00 : 0x50;
        page[39] = 0x01;
        page[40] = 0x01;
        page[41] = packet ? 0x14 : (type == 0x14 ? 0xCD : 0x00);
        page[42] = packet ? 0xEB : (type == 0x14 ? 0xAB : 0x00);
        const ataOptions& options = device->drive_info.ata_Options;
        // The old fixed bits A0h are added unless the drive is marked as not using them, and 10h
        // selects device 1: device 1 with the old bits gives B0h.
        page[43] = static_cast<uint8_t>((options.noLegacyDeviceHeadBits ? 0x00 : 0xA0) | (options.isDevice1 ? 0x10 : 0));
        page[48] = 0x01;
    }
    page[56] = commandCode;
    // The 512 IDENTIFY bytes fill the page from byte 60 to its end at 572, in the drive's own byte
    // order.
    std::copy_n(identify.get(), 512, page.begin() + 60);
    return STATUS_SUCCESS;
}

opStatus power_Condition(tDevice* device, ScsiIoCtx* ctx, Page& page)
{
    tAlignedBuffer log;
    const opStatus status = read_Gpl_Log(device, ATA_LOG_POWER_CONDITIONS, 0, log, POWER_CONDITIONS_LOG_BYTES / 512);
    if (status == STATUS_MEMORY_FAILURE)
    {
        return status;
    }
    // Here the drive refused or failed the log read, so the sense is built from the registers it
    // returned.
    if (status != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_NOT_SUPPORTED);
    }
    const std::span<const uint8_t> bytes{log.get(), POWER_CONDITIONS_LOG_BYTES};
    // Each power condition has a 64-byte descriptor in the log, and bit 7 of its second byte says
    // that it is supported. The offsets passed in are descriptor starts.
    const auto supported = [&](uint16_t offset) { return (bytes[offset + 1] & 0x80) != 0; };
    // The log holds 32 bits and the page field 16, so a larger time is capped and not cut: 70000
    // becomes 65535. The log must reach byte 979 for the descriptor at 960.
    const auto recovery = [&](uint16_t offset) { return std::min<uint32_t>(le32_At(bytes, offset + 16), 0xFFFF); };
    page = page_Head(device, 0x8A, 18);
    page[4] = static_cast<uint8_t>((supported(896) ? 0x02 : 0) | (supported(960) ? 0x01 : 0));
    page[5] = static_cast<uint8_t>((supported(0) ? 0x01 : 0) | (supported(64) ? 0x02 : 0) | (supported(128) ? 0x04 : 0));
    put_Be(page, 8, recovery(960), 2);
    put_Be(page, 10, recovery(896), 2);
    return STATUS_SUCCESS;
}

opStatus block_Limits(tDevice* device, ScsiIoCtx*, Page& page)
{
    page = page_Head(device, 0xB0, 64);
    const tDriveInfo& info = device->drive_info;
    const uint32_t logical = logical_Block_Size(device);
    // The optimal transfer granularity: a physical sector the drive named.
    if (!info.physicalBlockSizeUnknown && info.devicePhysicalBlockSize != 0)
    {
        // Counted in logical blocks: 4096-byte sectors with 512-byte logical blocks give 8. The
        // field stays 0 when the physical size is unknown.
        put_Be(page, 6, info.devicePhysicalBlockSize / logical, 2);
    }
    put_Be(page, 8, info.ata_Options.fortyEightBitAddressSupported ? 0xFFFF : 0xFF, 4);
    put_Be(page, 12, 0x80, 4);
    // Without both TRIM and word 69 bit 14 the UNMAP limits at bytes 20 and 24 stay zero.
    if (trim_Supported(device) && word_Bit(device, 69, 14))
    {
        const uint64_t blocks = word_Valid(device, 105) ? word(device, 105) : 1;
        const bool xl = info.softSATFlags.dataSetManagementXLSupported;
        // Range entries in one 512-byte block: 64 of 8 bytes, or 32 of 16 bytes in the XL form.
        const uint64_t entries = xl ? 32 : 64;
        const uint64_t range = xl ? UINT64_MAX : 0xFFFF;
        // b x r x e in 64 bits, capped at FFFFFFFFh (and never wrapped).
        uint64_t maximum = 0xFFFFFFFF;
        // Dividing first keeps the product from wrapping, and needs blocks to be nonzero. With 8
        // blocks the limit is FFFFFFFFh / 512 = 8388607, so 65535 passes and gives 33553920. The
        // XL range never passes and the cap stands.
        if (range <= 0xFFFFFFFF / (blocks * entries))
        {
            maximum = std::min<uint64_t>(blocks * range * entries, 0xFFFFFFFF);
        }
        put_Be(page, 20, maximum, 4);
        put_Be(page, 24, entries * blocks, 4);
    }
    put_Be(page, 36, info.deviceMaxLBA, 8);
    return STATUS_SUCCESS;
}

opStatus block_Device_Characteristics(tDevice* device, ScsiIoCtx*, Page& page)
{
    page = page_Head(device, 0xB1, 64);
    // Words 217 (rotation rate) and 168 (form factor) are copied only when valid; otherwise their
    // fields stay 0, not reported.
    if (word_Valid(device, 217))
    {
        put_Be(page, 4, word(device, 217), 2);
    }
    if (word_Valid(device, 168))
    {
        page[7] = static_cast<uint8_t>(word(device, 168) & 0x0F);
    }
    uint8_t zoned = 0;
    switch (device->drive_info.zonedDeviceType)
    {
    case ZONED_TYPE_HOST_AWARE:
        zoned = 0x10;
        break;
    case ZONED_TYPE_DEVICE_MANAGED:
        zoned = 0x20;
        break;
    case ZONED_TYPE_RESERVED:
        zoned = 0x30;
        break;
    // A host-managed drive also ends here with 0: its peripheral byte, 14h, already names it.
    default:
        break;
    }
    page[8] = static_cast<uint8_t>(zoned | 0x03);
    return STATUS_SUCCESS;
}

opStatus logical_Block_Provisioning(tDevice* device, ScsiIoCtx*, Page& page)
{
    page = page_Head(device, 0xB2, 8);
    // 80h is always set, and word 69 adds 04h for bit 5 and 02h for bit 14; with both the byte is
    // 86h. The page table offers this page only when trim_Supported accepts the drive.
    page[5] = static_cast<uint8_t>(0x80 | (word_Bit(device, 69, 5) ? 0x04 : 0) | (word_Bit(device, 69, 14) ? 0x02 : 0));
    return STATUS_SUCCESS;
}

opStatus zoned_Characteristics(tDevice* device, ScsiIoCtx* ctx, Page& page)
{
    tAlignedBuffer log;
    const opStatus status = read_Gpl_Log(device, ATA_LOG_IDENTIFY_DEVICE_DATA, 0x09, log, 1);
    if (status == STATUS_MEMORY_FAILURE)
    {
        return status;
    }
    if (status != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_NOT_SUPPORTED);
    }
    const std::span<const uint8_t> bytes{log.get(), 512};
    page = page_Head(device, 0xB6, 64);
    // The log page must name itself as page 09h and have the valid bit, bit 63, set in its first
    // 64-bit word. If not, the answer is still a success, with the zone fields zero.
    if (bytes[2] == 0x09 && (le64_At(bytes, 0) >> 63) != 0)
    {
        const uint64_t settings = le64_At(bytes, 8);
        // Bit 63 says that this word is valid, so bit 0 counts only together with it.
        if ((settings >> 63) != 0 && (settings & 1U) != 0)
        {
            page[4] = 0x01;
        }
        // The zone counts are 64-bit words in the log, of which the low 32 bits are the value; the
        // mask drops the flag bits above them.
        put_Be(page, 8, le64_At(bytes, 16) & 0xFFFFFFFF, 4);
        put_Be(page, 12, le64_At(bytes, 24) & 0xFFFFFFFF, 4);
        put_Be(page, 16, le64_At(bytes, 32) & 0xFFFFFFFF, 4);
    }
    return STATUS_SUCCESS;
}

// After the supported pages (00h), in its order.
constexpr tVpdRow vpdPages[] = {
    {0x80, nullptr, unit_Serial_Number},
    {0x83, nullptr, device_Identification},
    {0x86, nullptr, extended_Inquiry},
    {0x87, nullptr, mode_Page_Policy},
    {0x89, nullptr, ata_Information},
    {0x8A, epc_Supported, power_Condition},
    {0xB0, nullptr, block_Limits},
    {0xB1, nullptr, block_Device_Characteristics},
    {0xB2, trim_Supported, logical_Block_Provisioning},
    {0xB6, zoned_Aware_Or_Managed, zoned_Characteristics},
};

// Joins the standard data, the page rows and the peripheral byte for the shared answer_Inquiry. A
// new VPD page needs a row in vpdPages, with a test function if only some drives have it.
constexpr tInquiry inquiry{standard_Inquiry, vpdPages, peripheral};
} // namespace

opStatus translate_Inquiry(tDevice* device, ScsiIoCtx* ctx)
{
    return answer_Inquiry(inquiry, device, ctx);
}
} // namespace sat

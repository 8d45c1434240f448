// Single drive settings besides the caches, by command set.
#include "drive_feature_settings.h"

#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "mode_pages.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "unit_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

namespace
{
// Caching page, 20 bytes after the 8-byte header.
constexpr uint32_t CACHING_BUFFER_LENGTH = 20 + MODE_PARAMETER_HEADER_10_LEN;
// Offsets of this kind count from the first byte of the page, not of the reply buffer, so they
// hold whatever header comes before the page.
constexpr size_t NV_DIS_BYTE = 12;   // in the caching page
constexpr uint8_t NV_DIS_BIT = 0x01;

// Protocol specific port page, 24 bytes with the header.
constexpr uint32_t PORT_BUFFER_LENGTH = 24;
constexpr size_t READY_LED_BYTE = 2;   // in the port page
constexpr uint8_t READY_LED_BIT = 0x10;

// Control page: 20 bytes after MODE SENSE(10), 16 after (6).
constexpr uint32_t CONTROL_BUFFER_10 = 20;
// Both control buffers leave 12 bytes for the page itself: 20 less the 8-byte header, or 16 less
// the 4-byte one.
constexpr uint32_t CONTROL_BUFFER_6 = 16;
constexpr size_t D_SENSE_BYTE = 2;   // in the control page
constexpr uint8_t D_SENSE_BIT = 0x04;

// Extended INQUIRY Data VPD page.
constexpr uint32_t EXTENDED_INQUIRY_LENGTH = 64;

// The level SET FEATURES sets when AAM is enabled without one.
constexpr uint8_t AAM_DEFAULT_LEVEL = 0x80;

// Concurrent positioning ranges.
constexpr size_t RANGE_DESCRIPTORS_OFFSET = 64;
// Descriptor n starts at 64 + 32 * n, so index 2 covers bytes 128 to 159.
constexpr size_t RANGE_DESCRIPTOR_LENGTH = 32;

// A failed allocation is reported here and comes back as an empty buffer, which the caller must
// test before using it.
tAlignedBuffer zeroed(const tDevice* device, size_t length)
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!buffer)
    {
        fprintf(stderr, "calloc failure!: %s\n", strerror(ENOMEM));
    }
    return buffer;
}

uint16_t word(const tDevice* device, size_t index)
{
    return identify_View(device).word(index);
}

// A word that fails the validity check counts as a clear bit, so a feature the drive does not
// report properly is treated as absent.
bool valid_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    return is_ATA_Identify_Word_Valid(value) && (value & bit) != 0;
}

// Words 119 and 120 count when word 86 bit 15 says so and they carry their signature.
bool extended_Word_Bit(const tDevice* device, size_t index, uint16_t bit)
{
    const uint16_t value = word(device, index);
    // For word 119 holding 0x4020, the top two bits carry the 01 signature of the ATA standard,
    // and a mask of 0x0020 then finds bit 5 set.
    return valid_Word_Bit(device, 86, 0x8000) && is_ATA_Identify_Word_Valid_With_Bits_14_And_15(value) &&
           (value & bit) != 0;
}

// A drive of another type fails both this test and is_Scsi, and the functions that need one of the
// two answer STATUS_NOT_SUPPORTED.
bool is_Ata(const tDevice* device)
{
    return device->drive_info.driveType == ATA_DRIVE;
}

bool is_Scsi(const tDevice* device)
{
    return device->drive_info.driveType == SCSI_DRIVE;
}

// Word 119 tells whether the feature exists; whether it is switched on is the same bit of word
// 120, which get_Free_Fall_Sensitivity tests.
bool free_Fall_Supported(const tDevice* device)
{
    return is_Ata(device) && extended_Word_Bit(device, 119, 0x0020);
}

bool aam_Supported(const tDevice* device)
{
    return is_Ata(device) && valid_Word_Bit(device, 83, 0x0200);
}

// Asks for subpage 0 with block descriptors turned off, which is what lets the small fixed
// allocations hold the header and the page. Only a memory failure is printed; other statuses go
// back silently for the caller to map.
opStatus read_Page(tDevice* device, bool sixByte, uint8_t pageCode, uint8_t pageControl, uint32_t allocation,
                   tModePageReply* reply)
{
    const opStatus status = read_Mode_Page_Reply(device, sixByte, pageCode, 0, pageControl, allocation, true, reply);
    if (status == STATUS_MEMORY_FAILURE)
    {
        fprintf(stderr, "calloc failure!: %s\n", strerror(ENOMEM));
    }
    return status;
}

// Sets or clears a bit of a page that came back whole and sends it with
// MODE SELECT (10), PF and SP set, the header cleared but for the mode data
// length (the bytes sent less headerLess); FAILURE, with nothing sent, when
// the page did not come back whole.
opStatus send_Changed_Bit(tDevice* device, tModePageReply& reply, size_t byte, uint8_t bit, bool set,
                          uint32_t headerLess)
{
    // MODE SELECT replaces the whole page, so sending a page that was cut short could not preserve
    // the settings in its missing part.
    if (!reply.view.whole || !reply.has(byte))
    {
        return STATUS_FAILURE;
    }
    const uint32_t length = reply.returned_Length();
    // This also zeroes the block descriptor length, in line with a read that asked for no
    // descriptors.
    std::memset(reply.data.get(), 0, MODE_PARAMETER_HEADER_10_LEN);
    // One byte is enough because the buffers used with this function hold 28 or 24 bytes. A full
    // caching reply gives 28 - 2 = 26, a full port reply 24 - 8 = 16.
    reply.data[1] = static_cast<uint8_t>(length - headerLess);
    // The other bits of the byte keep what the drive reported: with mask 0x10, 0x03 becomes 0x13
    // when set, and 0x13 becomes 0x03 when cleared.
    reply.at(byte) = static_cast<uint8_t>(set ? reply.at(byte) | bit : reply.at(byte) & ~bit);
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, true, false, reply.data.get(), length);
}

// One byte of a VPD page, when the page asked for came back with it.
bool vpd_Byte(tDevice* device, uint8_t pageCode, uint32_t allocation, size_t offset, uint8_t* value)
{
    tAlignedBuffer page = zeroed(device, allocation);
    if (!page || scsi_Inquiry(device, page.get(), allocation, pageCode, true, false) != STATUS_SUCCESS)
    {
        return false;
    }
    scsiPageView view{};
    // The buffer starts zeroed, so a byte the drive did not send would look like a real 0.
    // Checking the page code and the returned range tells the two apart, and value stays untouched
    // on failure.
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), allocation), pageCode, &view) != STATUS_SUCCESS ||
        !scsi_Field_Returned(view.page, offset, 1))
    {
        return false;
    }
    *value = view.page[offset];
    return true;
}

} // namespace

// ---- Non-volatile cache --------------------------------------------------------

opStatus scsi_Set_NV_DIS(tDevice* device, bool enableNonVolatileCache)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tModePageReply reply{};
    // The current values are read, not the defaults, so that the page written back differs from
    // what is in force by one bit only.
    const opStatus sense = read_Page(device, false, SCSI_MODE_PAGE_CACHING, MPC_CURRENT_VALUES, CACHING_BUFFER_LENGTH,
                                     &reply);
    if (sense != STATUS_SUCCESS)
    {
        return sense;
    }
    // NV_DIS is a disable bit, hence the inversion: enabling the cache clears it and disabling the
    // cache sets it.
    return send_Changed_Bit(device, reply, NV_DIS_BYTE, NV_DIS_BIT, !enableNonVolatileCache, 2);
}

// False covers both a clear bit and a page that could not be read, so it is no proof that the
// drive answered.
bool scsi_is_NV_DIS_Bit_Set(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    tModePageReply reply{};
    bool set = false;
    return read_Page(device, false, SCSI_MODE_PAGE_CACHING, MPC_CURRENT_VALUES, CACHING_BUFFER_LENGTH, &reply) ==
               STATUS_SUCCESS &&
           mode_Page_Bit(reply, NV_DIS_BYTE, NV_DIS_BIT, &set) && set;
}

// This looks only at the disable bit. Whether the drive has such a cache at all is a separate
// question, answered by query_NV_Cache_Supported.
bool query_NV_Cache_Enabled(tDevice* device)
{
    return device != nullptr && is_Scsi(device) && !scsi_is_NV_DIS_Bit_Set(device);
}

// Support is bit 1 of byte 6 in the Extended INQUIRY Data page. A failed or short INQUIRY counts
// as no support.
bool scsi_NV_Cache_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    uint8_t byte6 = 0;
    return vpd_Byte(device, VPD_PAGE_EXTENDED_INQUIRY, EXTENDED_INQUIRY_LENGTH, 6, &byte6) && (byte6 & 0x02) != 0;
}

// The type test comes first because scsi_NV_Cache_Supported sends its INQUIRY without looking at
// the drive type.
bool query_NV_Cache_Supported(tDevice* device)
{
    return device != nullptr && is_Scsi(device) && scsi_NV_Cache_Supported(device);
}

// ---- Ready LED -------------------------------------------------------------------

opStatus get_Ready_LED_State(tDevice* device, bool* on)
{
    if (device == nullptr || on == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tModePageReply reply{};
    const opStatus read = read_Page(device, false, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, MPC_CURRENT_VALUES,
                                    PORT_BUFFER_LENGTH, &reply);
    // Running out of memory keeps its own status; every other way of not getting the bit ends in
    // STATUS_FAILURE below.
    if (read == STATUS_MEMORY_FAILURE)
    {
        return read;
    }
    // The caller's flag is written only when the byte came back, so on failure it keeps its
    // earlier value.
    return read == STATUS_SUCCESS && mode_Page_Bit(reply, READY_LED_BYTE, READY_LED_BIT, on) ? STATUS_SUCCESS
                                                                                             : STATUS_FAILURE;
}

// With restoreDefault, the parameter on is only a fallback: the drive's default bit replaces it
// when that can be read. Either way one bit of the current page is changed and written back.
opStatus change_Ready_LED(tDevice* device, bool restoreDefault, bool on)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tModePageReply reply{};
    if (restoreDefault)
    {
        // The default's bit when it came back; else the one asked for.
        bool byDefault = false;
        if (read_Page(device, false, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, MPC_DEFAULT_VALUES, PORT_BUFFER_LENGTH,
                      &reply) == STATUS_SUCCESS &&
            mode_Page_Bit(reply, READY_LED_BYTE, READY_LED_BIT, &byDefault))
        {
            on = byDefault;
        }
    }
    // This read is needed even after the default one, because both share reply and the default
    // page must not be sent. Sending it would reset the page's other fields as well.
    const opStatus read = read_Page(device, false, SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, MPC_CURRENT_VALUES,
                                    PORT_BUFFER_LENGTH, &reply);
    if (read == STATUS_MEMORY_FAILURE)
    {
        return read;
    }
    // send_Changed_Bit makes the same checks, but would answer STATUS_FAILURE; testing here first
    // gives the caller STATUS_UNKNOWN when the current page is unusable.
    if (read != STATUS_SUCCESS || !reply.view.whole || !reply.has(READY_LED_BYTE))
    {
        return STATUS_UNKNOWN;
    }
    return send_Changed_Bit(device, reply, READY_LED_BYTE, READY_LED_BIT, on, MODE_PARAMETER_HEADER_10_LEN);
}

// ---- D_SENSE ---------------------------------------------------------------------

opStatus set_Control_Page_D_SENSE(tDevice* device, bool restoreDefault, bool descriptorFormat, bool save)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // MODE SENSE (10), else (6) when the drive does not take it. A read
    // fails unless the control page came back whole with D_SENSE: only such
    // a page goes back to the drive.
    bool sixByte = false;
    // Each read replaces this reply, so after any call of the lambda below only the page fetched
    // last is available.
    tModePageReply reply{};
    // sixByte is captured by reference, so switching it changes both the command and the
    // allocation of the reads that follow.
    auto read = [&](uint8_t pageControl) -> opStatus {
        const opStatus status = read_Page(device, sixByte, SCSI_MODE_PAGE_CONTROL, pageControl,
                                          sixByte ? CONTROL_BUFFER_6 : CONTROL_BUFFER_10, &reply);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        return reply.view.whole && reply.has(D_SENSE_BYTE) ? STATUS_SUCCESS : STATUS_FAILURE;
    };
    opStatus status = read(MPC_CURRENT_VALUES);
    // A failed allocation says nothing about which commands the drive takes, so it does not lead
    // to the six-byte attempt.
    if (status != STATUS_SUCCESS && status != STATUS_MEMORY_FAILURE)
    {
        sixByte = true;
        status = read(MPC_CURRENT_VALUES);
    }
    if (status != STATUS_SUCCESS)
    {
        return status == STATUS_MEMORY_FAILURE ? status : STATUS_NOT_SUPPORTED;
    }
    if (restoreDefault)
    {
        // The default's D_SENSE bit overwrites descriptorFormat, so the caller's choice of format
        // has no effect when the default is restored.
        if (read(MPC_DEFAULT_VALUES) != STATUS_SUCCESS ||
            !mode_Page_Bit(reply, D_SENSE_BYTE, D_SENSE_BIT, &descriptorFormat))
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Fetches the current page again, since reply now holds the defaults and only D_SENSE is
        // meant to change.
        if (read(MPC_CURRENT_VALUES) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
    }
    // Only bit 2 changes: a byte of 0x02 becomes 0x06 for descriptor format and returns to 0x02
    // for fixed format.
    reply.at(D_SENSE_BYTE) = static_cast<uint8_t>(descriptorFormat ? reply.at(D_SENSE_BYTE) | D_SENSE_BIT
                                                                   : reply.at(D_SENSE_BYTE) & ~D_SENSE_BIT);
    const uint32_t length = reply.returned_Length();
    // The select must match the sense that filled the buffer, because the two commands use headers
    // of 4 and 8 bytes. The six-byte reply is at most 16 bytes, so its length fits the 8-bit
    // field.
    if (sixByte)
    {
        return scsi_Mode_Select_6(device, static_cast<uint8_t>(length), true, save, false, reply.data.get(), length);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, save, false, reply.data.get(), length);
}

// ---- Free-fall control ---------------------------------------------------------

opStatus get_Free_Fall_Sensitivity(tDevice* device, uint16_t* sensitivity)
{
    // Support is tested before the output pointer, and a null device gives STATUS_NOT_SUPPORTED
    // here, unlike the SCSI functions above.
    if (device == nullptr || !free_Fall_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (sensitivity == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *sensitivity = UINT16_MAX;
    const uint16_t word53 = word(device, 53);
    // The sensitivity is the upper byte of word 53, so 0x4007 yields 0x40. When the feature is off
    // or the word is not valid, UINT16_MAX remains, which no one-byte sensitivity can equal.
    if (extended_Word_Bit(device, 120, 0x0020) && is_ATA_Identify_Word_Valid(word53))
    {
        *sensitivity = static_cast<uint16_t>(word53 >> 8);
    }
    return STATUS_SUCCESS;
}

opStatus set_Free_Fall_Sensitivity(tDevice* device, uint8_t sensitivity)
{
    if (device == nullptr || !free_Fall_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The level is passed on without a range check, and the same command that sets it also enables
    // the feature.
    return ata_Set_Features(device, ATA_SF_ENABLE_FREE_FALL_CONTROL, sensitivity, 0, 0, 0);
}

opStatus set_Free_Fall_Control_Off(tDevice* device)
{
    if (device == nullptr || !free_Fall_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, ATA_SF_DISABLE_FREE_FALL_CONTROL, 0, 0, 0, 0);
}

// ---- Automatic acoustic management ---------------------------------------------

opStatus set_AAM_Enabled(tDevice* device, bool enable)
{
    if (device == nullptr || !aam_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (enable)
    {
        const uint16_t word94 = word(device, 94);
        // The upper byte of word 94 is the level the vendor recommends and the lower byte the
        // current one. For 0x80FE, enabling therefore asks for 0x80, not 0xFE.
        const uint8_t level = is_ATA_Identify_Word_Valid(word94) ? static_cast<uint8_t>(word94 >> 8) : AAM_DEFAULT_LEVEL;
        return ata_Set_Features(device, ATA_SF_ENABLE_AAM, level, 0, 0, 0);
    }
    // Any failure of the disable command is reported as STATUS_NOT_SUPPORTED, whereas the enable
    // path above hands back the command's own status.
    return ata_Set_Features(device, ATA_SF_DISABLE_AAM, 0, 0, 0, 0) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                      : STATUS_NOT_SUPPORTED;
}

// Setting a level uses the enable subcommand, so this also turns acoustic management on if it was
// off.
opStatus set_AAM_Level(tDevice* device, uint8_t level)
{
    if (device == nullptr || !aam_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, ATA_SF_ENABLE_AAM, level, 0, 0, 0);
}

opStatus get_AAM_Level(tDevice* device, uint8_t* level)
{
    if (device == nullptr || !aam_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (level == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Here the lower byte, the current level, is wanted; 0xFF stands in when the word is not
    // valid.
    const uint16_t word94 = word(device, 94);
    *level = is_ATA_Identify_Word_Valid(word94) ? static_cast<uint8_t>(word94 & 0xFF) : 0xFF;
    return STATUS_SUCCESS;
}

// ---- Write-read-verify ---------------------------------------------------------

opStatus read_Write_Read_Verify_Info(tDevice* device, wrvSettings* settings)
{
    if (device == nullptr || settings == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    *settings = wrvSettings {};
    // A drive without the feature still gives STATUS_SUCCESS with the settings just reset, so
    // callers must look at supported before using the other fields.
    if (!extended_Word_Bit(device, 119, 0x0002))
    {
        return STATUS_SUCCESS;
    }
    settings->supported = true;
    settings->enabled = extended_Word_Bit(device, 120, 0x0002);
    const uint16_t word220 = word(device, 220);
    if (is_ATA_Identify_Word_Valid(word220))
    {
        settings->currentMode = static_cast<uint8_t>(word220 & 0xFF);
    }
    // A 32-bit count in two valid words, the lower word first.
    auto pair = [device](size_t low, uint32_t* count) {
        const uint16_t lowWord = word(device, low);
        const uint16_t highWord = word(device, low + 1);
        // Both halves must be valid or the count is left as it was. A low word of 0x86A0 with a
        // high word of 0x0001 makes 0x000186A0, or 100000 sectors.
        if (is_ATA_Identify_Word_Valid(lowWord) && is_ATA_Identify_Word_Valid(highWord))
        {
            *count = static_cast<uint32_t>(highWord) << 16 | lowWord;
        }
    };
    // Only the count belonging to the active mode is read; the other keeps its reset value.
    if (settings->currentMode == 3)
    {
        pair(210, &settings->mode3Sectors);
    }
    else if (settings->currentMode == 2)
    {
        pair(212, &settings->mode2Sectors);
    }
    if (settings->enabled)
    {
        // The 64-bit type makes the products below 64-bit too; a 32-bit sector count times 4096
        // would not fit in 32 bits.
        const uint64_t blockSize = device->drive_info.deviceBlockSize;
        switch (settings->currentMode)
        {
        case 0:
            settings->verifiedBytes = WRV_ALL_SECTORS;
            break;
        case 1:
            // Mode 1 has a fixed count, so no word is read for it: with 512-byte blocks this is
            // 33554432 bytes.
            settings->verifiedBytes = blockSize * 65536;
            break;
        case 2:
            settings->verifiedBytes = blockSize * settings->mode2Sectors;
            break;
        case 3:
            settings->verifiedBytes = blockSize * settings->mode3Sectors;
            break;
        default:
            break;
        }
    }
    return STATUS_SUCCESS;
}

// Expects settings filled by read_Write_Read_Verify_Info, since verifiedBytes is taken as it
// stands and not worked out again from mode and count.
void print_Write_Read_Verify_Info(const wrvSettings* settings)
{
    if (settings == nullptr)
    {
        return;
    }
    printf("\n=====Write-Read-Verify=====\n");
    if (!settings->supported)
    {
        printf("Not Supported\n");
        return;
    }
    if (!settings->enabled)
    {
        printf("Supported, but not Enabled\n");
        return;
    }
    printf("Enabled\n");
    printf("Mode: ");
    switch (settings->currentMode)
    {
    case 0:
        printf("0\nVerifying: All Sectors\n");
        // With all sectors verified there is no size to convert, so this mode leaves before the
        // capacity line.
        return;
    case 1:
        printf("1\nVerifying: First 65536 written sectors.\n");
        break;
    case 2:
        printf("2\nVerifying: First %" PRIu32 " written sectors.\n", settings->mode2Sectors);
        break;
    case 3:
        printf("3\nVerifying: First %" PRIu32 " written sectors.\n", settings->mode3Sectors);
        break;
    default:
        return;
    }
    char binaryUnit[UNIT_STRING_LENGTH] = "B";
    char decimalUnit[UNIT_STRING_LENGTH] = "B";
    double binary = static_cast<double>(settings->verifiedBytes);
    double decimal = binary;
    // Zero and the all-sectors marker are not sizes to scale; they skip the conversion and keep
    // the plain B unit.
    if (settings->verifiedBytes != 0 && settings->verifiedBytes != WRV_ALL_SECTORS)
    {
        // The converters take the address of a char pointer, so one pointer is aimed at each unit
        // buffer in turn. For 33554432 bytes the two results correspond to 32 MiB and 33.55 MB.
        char* unit = binaryUnit;
        (void)capacity_Unit_Convert(&binary, &unit);
        unit = decimalUnit;
        (void)metric_Unit_Convert(&decimal, &unit);
    }
    printf("Verify Capacity (%s/%s): %0.02f/%0.02f\n", binaryUnit, decimalUnit, binary, decimal);
}

opStatus set_Write_Read_Verify_Off(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    return ata_Set_Features(device, ATA_SF_DISABLE_WRITE_READ_VERIFY, 0, 0, 0, 0);
}

// The choices are tried in order: allSectors, then vendorMode, then the sector count, which is
// ignored for the first two. The mode number travels in the argument after the count: 0, 2, 1 or
// 3.
opStatus set_Write_Read_Verify_Mode(tDevice* device, bool allSectors, bool vendorMode, uint32_t sectors)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Ata(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    constexpr uint32_t MODE_1_SECTORS = 65536;
    constexpr uint32_t MODE_3_LARGEST = 261119;
    if (allSectors)
    {
        // All sectors and the vendor's own count are different modes, so asking for both is
        // refused before anything is sent.
        if (vendorMode)
        {
            return STATUS_BAD_PARAMETER;
        }
        return ata_Set_Features(device, ATA_SF_ENABLE_WRITE_READ_VERIFY, 0, 0, 0, 0);
    }
    if (vendorMode)
    {
        return ata_Set_Features(device, ATA_SF_ENABLE_WRITE_READ_VERIFY, 0, 2, 0, 0);
    }
    // Only exactly 65536 sectors matches mode 1; any other count goes to mode 3.
    if (sectors == MODE_1_SECTORS)
    {
        return ata_Set_Features(device, ATA_SF_ENABLE_WRITE_READ_VERIFY, 0, 1, 0, 0);
    }
    // Mode 3 counts in units of 1024 sectors, rounded up: 1 sector gives 1, 1025 give 2 and 261119
    // give 255. Larger requests are held at 255, and testing that first also keeps sectors + 1023
    // from wrapping.
    const uint8_t count = sectors > MODE_3_LARGEST ? 255 : static_cast<uint8_t>((sectors + 1023) / 1024);
    return ata_Set_Features(device, ATA_SF_ENABLE_WRITE_READ_VERIFY, count, 3, 0, 0);
}

// ---- Concurrent positioning ranges ----------------------------------------------

opStatus get_Concurrent_Positioning_Ranges(tDevice* device, concurrentRanges* ranges)
{
    // The caller must fill in size and version beforehand. A structure larger than the one known
    // here is accepted; a smaller one could not take the results.
    if (device == nullptr || ranges == nullptr || ranges->size < sizeof(concurrentRanges) || ranges->version == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool ata = is_Ata(device);
    if (!ata && !is_Scsi(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    // The same descriptors come from a log on ATA and a VPD page on SCSI. The size is asked for
    // first, as the list grows with the number of ranges.
    const opStatus sized = ata ? get_ATA_Log_Size(device, ATA_LOG_CONCURRENT_POSITIONING_RANGES, &size, true, false)
                               : get_SCSI_VPD_Page_Size(device, VPD_PAGE_CONCURRENT_POSITIONING_RANGES, &size);
    if (sized != STATUS_SUCCESS || size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = ata ? get_ATA_Log(device, ATA_LOG_CONCURRENT_POSITIONING_RANGES, nullptr, nullptr, true,
                                            false, true, data.get(), size, nullptr, 0, 0)
                              : get_SCSI_VPD(device, VPD_PAGE_CONCURRENT_POSITIONING_RANGES, nullptr, nullptr, true,
                                             data.get(), size, nullptr);
    if (read != STATUS_SUCCESS)
    {
        // A list the size read found that did not come back is a failed read.
        return read == STATUS_FAILURE ? STATUS_FAILURE : STATUS_NOT_SUPPORTED;
    }
    std::span<const uint8_t> bytes(data.get(), size);
    if (ata)
    {
        ranges->numberOfRanges = data[0];
    }
    else
    {
        // The page as it came back (the copy holds the last answer at its offsets).
        scsiPageView view{};
        if (scsi_Vpd_Page_View(scsi_Returned_Data(device, data.get(), size), VPD_PAGE_CONCURRENT_POSITIONING_RANGES,
                               &view) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        // From here the bounds checks run against what the drive returned, not against the
        // allocated size.
        bytes = view.page;
        // The page length leaves out its own 4-byte header, so 60 of its bytes precede the first
        // descriptor at offset 64. A length of 124 gives (124 - 60) / 32 = 2 ranges. The signed
        // type lets a length below 60 go negative and be raised to 0.
        const int32_t pageLength = static_cast<int32_t>(get_Be(bytes, 2, 2));
        ranges->numberOfRanges = static_cast<uint8_t>(std::max(pageLength - 60, 0) / 32);
    }
    // Filling stops at the end of the array, but numberOfRanges is not lowered to that limit, so
    // readers must apply both bounds, as show_Concurrent_Positioning_Ranges does.
    for (uint8_t index = 0; index < MAX_CONCURRENT_RANGES && index < ranges->numberOfRanges; ++index)
    {
        const size_t at = RANGE_DESCRIPTORS_OFFSET + RANGE_DESCRIPTOR_LENGTH * index;
        if (!scsi_Field_Returned(bytes, at, RANGE_DESCRIPTOR_LENGTH))
        {
            // A range that did not come back is not counted.
            ranges->numberOfRanges = index;
            break;
        }
        concurrentRangeEntry& entry = ranges->range[index];
        entry.rangeNumber = data[at];
        entry.numberOfStorageElements = data[at + 1];
        // The log is little-endian and the VPD page big-endian. The lowest LBA is also read from 6
        // bytes on ATA but 8 on SCSI, while the LBA count takes 8 on both.
        entry.lowestLBA = ata ? get_Le(bytes, at + 8, 6) : get_Be(bytes, at + 8, 8);
        entry.numberOfLBAs = ata ? get_Le(bytes, at + 16, 8) : get_Be(bytes, at + 16, 8);
    }
    return STATUS_SUCCESS;
}

void show_Concurrent_Positioning_Ranges(const concurrentRanges* ranges)
{
    if (ranges == nullptr || ranges->size < sizeof(concurrentRanges) || ranges->version == 0)
    {
        printf("ERROR: Incompatible concurrent ranges data structure. Cannot print the data.\n");
        return;
    }
    printf("====Concurrent Positioning Ranges====\n");
    printf("\nRange#\t#Elements\t          Lowest LBA     \t   # of LBAs      \n");
    for (uint8_t index = 0; index < ranges->numberOfRanges && index < MAX_CONCURRENT_RANGES; ++index)
    {
        const concurrentRangeEntry& entry = ranges->range[index];
        // Zero storage elements is printed as N/A, not as a count.
        if (entry.numberOfStorageElements == 0)
        {
            printf("  %2u  \t   N/A   \t%20" PRIu64 "\t%20" PRIu64 "\n", entry.rangeNumber, entry.lowestLBA,
                   entry.numberOfLBAs);
        }
        else
        {
            printf("  %2u  \t   %3u   \t%20" PRIu64 "\t%20" PRIu64 "\n", entry.rangeNumber,
                   entry.numberOfStorageElements, entry.lowestLBA, entry.numberOfLBAs);
        }
    }
}

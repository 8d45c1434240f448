// Write cache and read look-ahead by command set.
#include "drive_cache_settings.h"

#include "ata_identify_view.h"
#include "ata_opcodes.h"
#include "ata_power_cmds.h"
#include "checked_allocation.h"
#include "mode_pages.h"
#include "nvme_cmds.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_pages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// Switches a drive's write cache and read look-ahead on or off and reports whether each is
// supported and enabled. The apply and query functions at the end check for a null device, then
// pick the ATA, SCSI or NVMe helper by drive type. ATA answers come from IDENTIFY words and
// changes go out as SET FEATURES; SCSI goes through the caching mode page, which a change reads,
// edits and writes back; NVMe uses the volatile write cache feature. Nothing is kept here between
// calls, and the queries return plain booleans, so false can also mean that the drive could not be
// read.
constexpr uint32_t CACHING_PAGE_LENGTH = 20;
constexpr uint32_t CACHING_BUFFER_LENGTH = CACHING_PAGE_LENGTH + MODE_PARAMETER_HEADER_10_LEN;
// Offsets in the caching page.
constexpr size_t WCE_BYTE = 2;
constexpr uint8_t WCE_BIT = 0x04;
// DRA disables read-ahead when set, the opposite sense of WCE, so callers that deal in "enabled"
// must invert it.
constexpr size_t DRA_BYTE = 12;
constexpr uint8_t DRA_BIT = 0x20;

uint16_t identify_Word(const tDevice* device, size_t word)
{
    return identify_View(device).word(word);
}

// A word that fails the validity check counts as having the bit clear, so a feature it describes
// reads as unsupported or off.
bool identify_Bit(const tDevice* device, size_t word, uint16_t bit)
{
    const uint16_t value = identify_Word(device, word);
    return is_ATA_Identify_Word_Valid(value) && (value & bit) != 0;
}

// The caching page of the page control, as it came back.
opStatus read_Caching_Page(tDevice* device, uint8_t pageControl, tModePageReply* reply)
{
    const opStatus status = read_Mode_Page_Reply(device, false, SCSI_MODE_PAGE_CACHING, 0, pageControl,
                                                 CACHING_BUFFER_LENGTH, true, reply);
    // The message is only an extra: the status still goes back, and callers treat it like any
    // other failed read.
    if (status == STATUS_MEMORY_FAILURE)
    {
        fprintf(stderr, "calloc failure!: %s\n", strerror(ENOMEM));
    }
    return status;
}

// Read the current caching page, change one bit, save it. Only a page that
// came back whole goes back to the drive: a short or foreign answer fails
// with nothing sent.
opStatus change_Caching_Bit(tDevice* device, size_t byte, uint8_t bit, bool set)
{
    tModePageReply reply{};
    const opStatus sense = read_Caching_Page(device, MPC_CURRENT_VALUES, &reply);
    if (sense != STATUS_SUCCESS)
    {
        return sense;
    }
    // The has() check must come before at() below, which touches the byte directly. It matters
    // most for DRA, at page byte 12, far deeper than WCE at byte 2.
    if (!reply.view.whole || !reply.has(byte))
    {
        return STATUS_FAILURE;
    }
    const uint32_t length = reply.returned_Length();
    // The header of a sense reply describes what was read, so it is cleared before the same buffer
    // is sent as a select list. The page behind it stays as the drive returned it, which keeps
    // every other caching setting unchanged.
    std::memset(reply.data.get(), 0, MODE_PARAMETER_HEADER_10_LEN);
    // The length does not count its own two bytes: a 28-byte list (8 header, 20 page) gives 26.
    reply.data[1] = static_cast<uint8_t>(length - 2);   // mode data length
    // Clearing WCE in 14h gives 14h & ~04h = 10h. The cast drops the upper bits that ~ produces
    // after promotion to int.
    reply.at(byte) = static_cast<uint8_t>(set ? reply.at(byte) | bit : reply.at(byte) & ~bit);
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, true, false, reply.data.get(), length);
}

// A changeable bit, else the default's value (wantSet: supported when set by default).
bool caching_Bit_Supported(tDevice* device, size_t byte, uint8_t bit, bool defaultSetMeansSupported)
{
    tModePageReply reply{};
    bool set = false;
    // In the changeable-values page a 1 marks a bit the drive lets the host alter, so this is a
    // mask and not the setting itself. A failed read or a 0 here does not decide the matter; the
    // default values are asked next.
    if (read_Caching_Page(device, MPC_CHANGABLE_VALUES, &reply) == STATUS_SUCCESS && mode_Page_Bit(reply, byte, bit, &set) &&
        set)
    {
        return true;
    }
    if (read_Caching_Page(device, MPC_DEFAULT_VALUES, &reply) != STATUS_SUCCESS || !mode_Page_Bit(reply, byte, bit, &set))
    {
        return false;
    }
    // A fixed bit still shows the feature when its default means "on": WCE passes true, so a
    // default of 1 counts; DRA passes false, so a default of 0 counts.
    return set == defaultSetMeansSupported;
}

// The current value of a caching bit; false when it could not be read.
bool caching_Bit_Current(tDevice* device, size_t byte, uint8_t bit, bool* isSet)
{
    tModePageReply reply{};
    return read_Caching_Page(device, MPC_CURRENT_VALUES, &reply) == STATUS_SUCCESS &&
           mode_Page_Bit(reply, byte, bit, isSet);
}
} // namespace

opStatus ata_Apply_Write_Cache(tDevice* device, bool enable)
{
    return ata_Set_Features(device, enable ? ATA_SF_ENABLE_WRITE_CACHE : ATA_SF_DISABLE_WRITE_CACHE, 0, 0, 0, 0);
}

// Word 82 tells what the drive supports and word 85 what is enabled, with the same bit position in
// both: 0020h (bit 5) for write cache, 0040h (bit 6) for look-ahead.
bool ata_Write_Cache_Supported(const tDevice* device)
{
    return identify_Bit(device, 82, 0x0020);
}

bool ata_Write_Cache_Enabled(const tDevice* device)
{
    return identify_Bit(device, 85, 0x0020);
}

opStatus ata_Apply_Read_Look_Ahead(tDevice* device, bool enable)
{
    return ata_Set_Features(device, enable ? ATA_SF_ENABLE_READ_LOOK_AHEAD : ATA_SF_DISABLE_READ_LOOK_AHEAD, 0, 0, 0,
                            0);
}

bool ata_Read_Look_Ahead_Supported(const tDevice* device)
{
    return identify_Bit(device, 82, 0x0040);
}

bool ata_Read_Look_Ahead_Enabled(const tDevice* device)
{
    return identify_Bit(device, 85, 0x0040);
}

opStatus scsi_Set_Write_Cache(tDevice* device, bool enable)
{
    return change_Caching_Bit(device, WCE_BYTE, WCE_BIT, enable);
}

// Enabling look-ahead means clearing DRA, hence the negated argument.
opStatus scsi_Set_Read_Look_Ahead(tDevice* device, bool enable)
{
    return change_Caching_Bit(device, DRA_BYTE, DRA_BIT, !enable);
}

bool scsi_Is_Write_Cache_Supported(tDevice* device)
{
    return caching_Bit_Supported(device, WCE_BYTE, WCE_BIT, true);
}

bool scsi_Is_Read_Look_Ahead_Supported(tDevice* device)
{
    return caching_Bit_Supported(device, DRA_BYTE, DRA_BIT, false);
}

bool scsi_Is_Write_Cache_Enabled(tDevice* device)
{
    bool wce = false;
    return caching_Bit_Current(device, WCE_BYTE, WCE_BIT, &wce) && wce;
}

bool scsi_Is_Read_Look_Ahead_Enabled(tDevice* device)
{
    // The && makes an unreadable page report false, so "not enabled" also covers "not known".
    bool dra = true;
    return caching_Bit_Current(device, DRA_BYTE, DRA_BIT, &dra) && !dra;
}

// Bit 0 of the controller's VWC field says a volatile write cache is present. The device is
// dereferenced unchecked, so callers must pass a non-null NVMe device, as the functions below do.
bool nvme_Write_Cache_Supported(const tDevice* device)
{
    return (device->drive_info.IdentifyData.nvme.ctrl.vwc & 0x01) != 0;
}

opStatus nvme_Set_Write_Cache(tDevice* device, bool enable)
{
    // Without a volatile cache no command is sent to the drive.
    if (!nvme_Write_Cache_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    nvmeFeaturesCmdOpt options {};
    options.fid = NVME_FEATURE_VOLATILE_WRITE_CACHE;
    options.featSetGetValue = enable ? 1 : 0;
    return nvme_Set_Features(device, &options);
}

bool nvme_Is_Write_Cache_Enabled(tDevice* device)
{
    if (!nvme_Write_Cache_Supported(device))
    {
        return false;
    }
    nvmeFeaturesCmdOpt options {};
    options.fid = NVME_FEATURE_VOLATILE_WRITE_CACHE;
    // Select 0 asks for the current value, not the default or saved one. The answer comes back in
    // featSetGetValue, whose bit 0 is the enable bit.
    options.sel = 0;
    return nvme_Get_Features(device, &options) == STATUS_SUCCESS && (options.featSetGetValue & 0x1) != 0;
}

opStatus apply_Write_Cache(tDevice* device, bool enable)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Apply_Write_Cache(device, enable);
    case SCSI_DRIVE:
        return scsi_Set_Write_Cache(device, enable);
    case NVME_DRIVE:
        return nvme_Set_Write_Cache(device, enable);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

bool query_Write_Cache_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Write_Cache_Supported(device);
    case SCSI_DRIVE:
        return scsi_Is_Write_Cache_Supported(device);
    case NVME_DRIVE:
        return nvme_Write_Cache_Supported(device);
    default:
        return false;
    }
}

bool query_Write_Cache_Enabled(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Write_Cache_Enabled(device);
    case SCSI_DRIVE:
        return scsi_Is_Write_Cache_Enabled(device);
    case NVME_DRIVE:
        return nvme_Is_Write_Cache_Enabled(device);
    default:
        return false;
    }
}

// NVMe has no case here or in the two look-ahead queries, so such a drive gets
// STATUS_NOT_SUPPORTED or false.
opStatus apply_Read_Look_Ahead(tDevice* device, bool enable)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Apply_Read_Look_Ahead(device, enable);
    case SCSI_DRIVE:
        return scsi_Set_Read_Look_Ahead(device, enable);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

bool query_Read_Look_Ahead_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Read_Look_Ahead_Supported(device);
    case SCSI_DRIVE:
        return scsi_Is_Read_Look_Ahead_Supported(device);
    default:
        return false;
    }
}

bool query_Read_Look_Ahead_Enabled(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Read_Look_Ahead_Enabled(device);
    case SCSI_DRIVE:
        return scsi_Is_Read_Look_Ahead_Enabled(device);
    default:
        return false;
    }
}

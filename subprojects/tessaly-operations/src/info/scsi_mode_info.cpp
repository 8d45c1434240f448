// Two steps of the SCSI drive-information gather: the mode pages (caches,
// write protection, rotation, interface speeds, long self-test time and
// feature texts) and the supported operation codes (feature texts, firmware
// download modes and blocked trusted commands).
#include "scsi_drive_info.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "firmware_download.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_mode_header.h"
#include "scsi_opcodes.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
// A bound in bytes on how far into the page phy_Control looks for descriptors; it is not a count
// of speeds or ports.
constexpr uint32_t MAX_PHY_SPEED_LIST = 512;

// The address of one mode page. page_List produces these in reading order, and visit folds the two
// bytes into one key to choose the handler.
struct tModeEntry
{
    uint8_t page;
    uint8_t subpage;
};

// A mode page as read: the page asked for, from its page code byte, as far
// as it came back (cut at its own length, and at the header's total). A
// field is read only where has() says it came back: one past the end of a
// whole page is not reported, one past a cut could not be read, and neither
// stops the step (both leave the field as it was).
struct tModePage
{
    // data looks into the bytes held here, so a span taken from data or page() is good only while
    // its tModePage exists.
    tAlignedBuffer buffer;
    tBytes data;
    // Set once the header and the page asked for were found in the reply. Until then has() answers
    // no for any offset, so a caller can test a field without testing ok first.
    bool ok = false;
    bool valid = false;   // read, with a non-zero mode data length

    bool has(size_t offset, size_t width = 1) const { return ok && scsi_Field_Returned(data, offset, width); }
    uint8_t at(size_t offset) const { return drive_data::byte_At(data, offset); }
    uint16_t be16(size_t offset) const { return drive_data::be16(data, offset); }
    tBytes page() const { return data; }
};

// The SAS link rate of a phy as the record's speed code: 8 (1.5 Gb/s) and up.
uint8_t sas_Speed_Code(uint8_t linkRate)
{
    // The upper four bits are not part of the rate and go first: 0x9A becomes 0x0A, which gives
    // code 3. Rates below 8 are no speed and give 0.
    const uint8_t rate = linkRate & 0x0F;
    return rate >= 8 ? static_cast<uint8_t>(rate - 7) : 0;
}

// One pass over the mode pages of one device. run walks the list from page_List, visit picks the
// handler, and the handlers fetch through read and write straight into the caller's record, which
// must outlive the step. Failures are not passed up: a page that cannot be read leaves its fields
// as they were.
class tModeStep
{
public:
    tModeStep(tDevice* dev, driveInformationSAS_SATA& record, const scsiIdentifyInfo& identity)
        : device(dev), info(record), scsi(identity)
    {
    }

    void run();

private:
    // False for USB, IEEE 1394, MMC and SD. page_List then leaves out the geometry, port, duration
    // limit, advice hints and background control pages.
    bool plain_Interface() const
    {
        const eInterfaceType type = device->drive_info.interfaceType;
        return type != USB_INTERFACE && type != IEEE_1394_INTERFACE && type != MMC_INTERFACE &&
               type != SD_INTERFACE;
    }
    std::vector<tModeEntry> page_List() const;
    tModePage read(uint8_t pageControl, tModeEntry entry, uint32_t length);
    void feature(const std::string& name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name.c_str());
    }
    void visit(tModeEntry entry);
    void read_Write_Error_Recovery();
    void caching();
    void phy_Control();
    void io_Advice_Hints();
    // A feature from the default values, marked enabled by the current values.
    void default_And_Current(tModeEntry entry, uint32_t length, size_t byteOffset, unsigned bitNumber,
                             const char* name);

    tDevice* device;
    driveInformationSAS_SATA& info;
    const scsiIdentifyInfo& scsi;
};

// The list is complete before the first page is read, so nothing learned from a page changes which
// ones follow. A version 5 device on USB without NMSP gets nine pages: error recovery, caching,
// control with its extension, PATA control and ATA feature control, power condition with its ATA
// subpage, and informational exceptions. A page added here has no effect until visit has a case
// for its key.
std::vector<tModeEntry> tModeStep::page_List() const
{
    const uint8_t version = scsi.version;
    const bool plain = plain_Interface();
    const bool subpages = !device->drive_info.passThroughHackSet.NMSP && version >= 5;
    const uint8_t type = scsi.peripheralDeviceType;
    std::vector<tModeEntry> pages = {{SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY, SCSI_MODE_SUBPAGE_NONE}};
    // The geometry page is wanted for the rotation rate alone, so a rate already in the record
    // saves the command.
    if (plain && info.rotationRate == 0 && (type == 0x00 || type == 0x0E || type == 0x14))
    {
        pages.push_back({SCSI_MODE_PAGE_RIGID_DISK_GEOMETRY, SCSI_MODE_SUBPAGE_NONE});
    }
    pages.push_back({SCSI_MODE_PAGE_CACHING, SCSI_MODE_SUBPAGE_NONE});
    if (version >= 4)
    {
        pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_NONE});
    }
    if (subpages)
    {
        pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_CONTROL_EXTENSION});
        if (plain)
        {
            if (version >= 7)
            {
                pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_COMMAND_DURATION_LIMIT_A});
            }
            if (version >= 13)
            {
                pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_COMMAND_DURATION_LIMIT_T2A});
            }
            pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_IO_ADVICE_HINTS_GROUPING});
        }
        pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_PATA_CONTROL});
        pages.push_back({SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_ATA_FEATURE_CONTROL});
    }
    if (plain)
    {
        if (version >= 4)
        {
            pages.push_back({SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, SCSI_MODE_SUBPAGE_NONE});
        }
        if (subpages)
        {
            pages.push_back({SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, SCSI_MODE_SUBPAGE_PHY_CONTROL_AND_DISCOVER});
        }
    }
    if (version >= 3)
    {
        pages.push_back({SCSI_MODE_PAGE_POWER_CONDITION, SCSI_MODE_SUBPAGE_NONE});
    }
    if (subpages)
    {
        pages.push_back({SCSI_MODE_PAGE_POWER_CONDITION, SCSI_MODE_SUBPAGE_ATA_POWER_CONDITION});
    }
    if (version >= 3)
    {
        pages.push_back({SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, SCSI_MODE_SUBPAGE_NONE});
    }
    if (plain && subpages)
    {
        pages.push_back({SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, SCSI_MODE_SUBPAGE_BACKGROUND_CONTROL});
    }
    return pages;
}

// Fetches one page and locates it in the reply. A failed allocation, a failed command or a reply
// without the page all give a result with ok false, which the handlers take as nothing to report.
tModePage tModeStep::read(uint8_t pageControl, tModeEntry entry, uint32_t length)
{
    tModePage result;
    result.buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!result.buffer)
    {
        return result;
    }
    // The 6-byte and 10-byte forms of MODE SENSE have headers of different size (4 and 8 bytes).
    // The flag says which one filled the buffer, and both parsers below need it to find the right
    // offsets.
    bool sixByte = false;
    if (get_SCSI_Mode_Page(device, pageControl, entry.page, entry.subpage, nullptr, nullptr, true,
                           result.buffer.get(), length, nullptr, &sixByte) != STATUS_SUCCESS)
    {
        return result;
    }
    const tBytes returned = scsi_Returned_Data(device, result.buffer.get(), length);
    scsiModePageView view{};
    if (scsi_Mode_Page_View(returned, sixByte, entry.page, entry.subpage, &view) != STATUS_SUCCESS)
    {
        return result;   // the header or the page asked for did not come back
    }
    result.ok = true;
    result.data = view.page;
    uint16_t modeDataLength = 0;
    uint8_t deviceSpecific = 0;
    uint16_t blockDescriptorLength = 0;
    get_Mode_Header_And_Block_Descriptor(sixByte, returned.data(), static_cast<uint32_t>(returned.size()),
                                         &modeDataLength, nullptr, &deviceSpecific, nullptr, &blockDescriptorLength,
                                         nullptr, nullptr);
    result.valid = modeDataLength != 0;
    // The write protect bit sits in the header, so any page read can reveal it. It is only ever
    // set here: a later reply with the bit clear does not take it back.
    if (bit(deviceSpecific, 7))
    {
        info.isWriteProtected = true;
    }
    return result;
}

// Enabled wins over supported: a bit set in the current values gives the name with [Enabled] even
// if the defaults lack it, a bit set only in the defaults gives the bare name, and otherwise
// nothing is added. Byte offset 4 with bit number 3 tests mask 0x08 of byte 4.
void tModeStep::default_And_Current(tModeEntry entry, uint32_t length, size_t byteOffset, unsigned bitNumber,
                                    const char* name)
{
    bool supported = false;
    bool enabled = false;
    const tModePage defaults = read(MPC_DEFAULT_VALUES, entry, length);
    if (defaults.has(byteOffset) && bit(defaults.at(byteOffset), bitNumber))
    {
        supported = true;
    }
    const tModePage current = read(MPC_CURRENT_VALUES, entry, length);
    if (current.has(byteOffset) && bit(current.at(byteOffset), bitNumber))
    {
        enabled = true;
    }
    if (enabled)
    {
        feature(std::string(name) + " [Enabled]");
    }
    else if (supported)
    {
        feature(name);
    }
}

// Follows the same rule as default_And_Current, but both bits of byte 2 share one pair of reads;
// two calls of that method would send four commands.
void tModeStep::read_Write_Error_Recovery()
{
    constexpr tModeEntry ENTRY = {SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY, SCSI_MODE_SUBPAGE_NONE};
    const tModePage defaults = read(MPC_DEFAULT_VALUES, ENTRY, 36);
    const tModePage current = read(MPC_CURRENT_VALUES, ENTRY, 36);
    const auto text = [&](unsigned bitNumber, const char* name) {
        if (current.has(2) && bit(current.at(2), bitNumber))
        {
            feature(std::string(name) + " [Enabled]");
        }
        else if (defaults.has(2) && bit(defaults.at(2), bitNumber))
        {
            feature(name);
        }
    };
    text(7, "Automatic Write Reassignment");
    text(6, "Automatic Read Reassignment");
}

void tModeStep::caching()
{
    constexpr tModeEntry ENTRY = {SCSI_MODE_PAGE_CACHING, SCSI_MODE_SUBPAGE_NONE};
    const tModePage current = read(MPC_CURRENT_VALUES, ENTRY, 44);
    if (!current.ok)
    {
        return;
    }
    // Each setting from its own byte, WCE (byte 2), DRA (12), NV_DIS (13): a
    // byte the page does not hold leaves its setting not reported, and the
    // others still count.
    if (current.has(13))
    {
        // A disable bit, so the sense is turned round: 0 means the cache is enabled. The
        // look-ahead bit below works the same way.
        info.nvCacheEnabled = !bit(current.at(13), 0);
    }
    if (current.has(2))
    {
        info.writeCacheEnabled = bit(current.at(2), 2);
        // A cache that is on proves support, but one that is off proves nothing, so an earlier yes
        // is kept here.
        info.writeCacheSupported = info.writeCacheSupported || info.writeCacheEnabled;
    }
    if (current.has(12))
    {
        info.readLookAheadEnabled = !bit(current.at(12), 5);
        info.readLookAheadSupported = info.readLookAheadSupported || info.readLookAheadEnabled;
    }
    // With the write cache on and look-ahead known to be supported, the changeable values have
    // nothing to add, and the second command is saved.
    if (info.writeCacheEnabled && info.readLookAheadSupported)
    {
        return;
    }
    // What the host may change tells what the drive supports; a setting that
    // is on is supported whatever the changeable values say.
    const tModePage changeable = read(MPC_CHANGABLE_VALUES, ENTRY, 44);
    if (changeable.has(2))
    {
        // This replaces the earlier answer instead of adding to it. With the cache off, a
        // changeable byte 2 of 0x04 gives supported but not enabled, and 0x00 gives not supported.
        info.writeCacheSupported = info.writeCacheEnabled || bit(changeable.at(2), 2);
    }
    if (changeable.has(12))
    {
        info.readLookAheadSupported = info.readLookAheadEnabled || bit(changeable.at(12), 5);
    }
}

// Takes the interface type and the port speeds from the phy page. Protocol 0 is recorded as fibre
// without speeds, protocol 6 as serial with them, and other protocols leave the record untouched.
void tModeStep::phy_Control()
{
    const tModePage mode = read(MPC_CURRENT_VALUES, {SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT, SCSI_MODE_SUBPAGE_PHY_CONTROL_AND_DISCOVER}, 536);
    // Having byte 5 also means that the page length in bytes 2-3, used further down, came back.
    if (!mode.valid || !mode.has(5))
    {
        return;
    }
    const unsigned protocol = static_cast<unsigned>(bits(mode.at(5), 3, 0));
    interfaceSpeed& speed = info.interfaceSpeedInfo;
    if (protocol == 0)
    {
        speed.speedIsValid = true;
        speed.speedType = INTERFACE_SPEED_FIBRE;
        return;
    }
    if (protocol != 6)
    {
        return;
    }
    speed.speedIsValid = true;
    speed.speedType = INTERFACE_SPEED_SERIAL;
    if (mode.has(7))
    {
        speed.serialSpeed.numberOfPorts = mode.at(7);
    }
    // Only what lies inside the page's own length (and the list's size) counts.
    const size_t pageEnd =
        std::min<size_t>({static_cast<size_t>(mode.be16(2)) + 4, MAX_PHY_SPEED_LIST, mode.page().size()});
    // A page length of 100 puts the end at 104. The descriptors start at 8 and 56, the second ends
    // exactly at 104, and both are read. With a length of 99 the second is dropped whole, not read
    // in part. Two ports at most are taken, whatever number byte 7 gave.
    constexpr size_t DESCRIPTOR_LENGTH = 48;
    for (size_t port = 0; port < 2; ++port)
    {
        const size_t descriptor = 8 + port * DESCRIPTOR_LENGTH;
        if (descriptor + DESCRIPTOR_LENGTH > pageEnd)
        {
            break;
        }
        speed.serialSpeed.portSpeedsNegotiated[port] = sas_Speed_Code(mode.at(descriptor + 5));
        speed.serialSpeed.portSpeedsMax[port] = sas_Speed_Code(mode.at(descriptor + 33));
    }
}

// IO advice hints are in use when a valid group descriptor (mode 00b) holds
// any setting.
void tModeStep::io_Advice_Hints()
{
    // The 64 descriptors of 16 bytes follow the first 16 bytes of the page, which makes 1040; a
    // request of 1064 leaves 24 bytes for what stands ahead of the page.
    const tModePage mode = read(MPC_CURRENT_VALUES, {SCSI_MODE_PAGE_CONTROL, SCSI_MODE_SUBPAGE_IO_ADVICE_HINTS_GROUPING}, 1064);
    if (!mode.valid)
    {
        return;
    }
    const tBytes page = mode.page();
    constexpr size_t DESCRIPTORS = 64;
    constexpr size_t DESCRIPTOR_LENGTH = 16;
    bool inUse = false;
    for (size_t index = 0; index < DESCRIPTORS && !inUse; ++index)
    {
        const size_t offset = 16 + index * DESCRIPTOR_LENGTH;
        if (offset + DESCRIPTOR_LENGTH > page.size())
        {
            break;
        }
        const tBytes descriptor = page.subspan(offset, DESCRIPTOR_LENGTH);
        // The mode is in the top two bits of byte 0. A first byte of 0x40 rules the descriptor out
        // whatever follows, while 0x00 with any later byte set counts and ends the search.
        inUse = bits(descriptor[0], 7, 6) == 0 &&
                std::any_of(descriptor.begin(), descriptor.end(), [](uint8_t value) { return value != 0; });
    }
    // The page itself shows support, so the bare name is added even when no descriptor is in use.
    feature(inUse ? "IO Advice Hints [Enabled]" : "IO Advice Hints");
}

void tModeStep::visit(tModeEntry entry)
{
    // Page code in the high byte, subpage in the low one: page 0x0A with subpage 0x05 gives
    // 0x0A05. A key without a case is ignored.
    const uint16_t key = static_cast<uint16_t>(entry.page << 8 | entry.subpage);
    switch (key)
    {
    case 0x0100:
        read_Write_Error_Recovery();
        break;
    case 0x0400:
    {
        const tModePage mode = read(MPC_CURRENT_VALUES, entry, 48);
        // A rate that is already known, such as one from the block device characteristics VPD
        // page, is kept.
        if (mode.has(20, 2) && info.rotationRate == 0)
        {
            info.rotationRate = mode.be16(20);
        }
        break;
    }
    case 0x0800:
        caching();
        break;
    case 0x0A00:
    {
        const tModePage mode = read(MPC_CURRENT_VALUES, entry, 36);
        // The mask drops the two flag bits above the page code. A length byte of 0x0A means the
        // page ends at byte 11, the last byte of the time field. A non-zero time already in the
        // record wins.
        if (mode.has(10, 2) && bits(mode.at(0), 5, 0) == SCSI_MODE_PAGE_CONTROL && mode.at(1) == 0x0A &&
            info.longDSTTimeMinutes == 0)
        {
            // Seconds become minutes, rounded up so that the time is not understated: 3600 gives
            // 60, 3601 gives 61, and 0 stays 0.
            info.longDSTTimeMinutes = (static_cast<uint64_t>(mode.be16(10)) + 59) / 60;
        }
        break;
    }
    case 0x0A01:
        default_And_Current(entry, 56, 4, 3, "Device Life Control");
        break;
    case 0x0A03:
        if (read(MPC_CURRENT_VALUES, entry, 60).ok)
        {
            feature("Command Duration Limits");
        }
        break;
    case 0x0A05:
        io_Advice_Hints();
        break;
    case 0x0A07:
        if (read(MPC_CURRENT_VALUES, entry, 256).ok)
        {
            feature("Command Duration Limits T2");
        }
        break;
    case 0x0AF1:
        if (read(MPC_CURRENT_VALUES, entry, 32).valid)
        {
            feature("PATA Control");
        }
        break;
    case 0x0AF2:
    {
        const tModePage mode = read(MPC_CURRENT_VALUES, entry, 40);
        // The name is listed only with [Enabled]; when the three bits are zero, nothing is added
        // for this page.
        if (mode.has(4) && bits(mode.at(4), 2, 0) != 0)
        {
            feature("SATA Command Duration Limit [Enabled]");
        }
        break;
    }
    case 0x1900:
        read(MPC_CURRENT_VALUES, entry, 536);   // write protection only
        break;
    case 0x1901:
        phy_Control();
        break;
    case 0x1A00:
    {
        // The length in byte 1 tells the two layouts apart: below 11 it is the older power
        // condition page, from 11 on it is EPC. The defaults choose the bare name, and any
        // condition switched on in the current values replaces it. A current length of 38 with
        // byte 3 at 0x08 gives "EPC [Enabled]". If the defaults could not be read and nothing is
        // on, the text stays empty and no feature is added.
        const tModePage defaults = read(MPC_DEFAULT_VALUES, entry, 64);
        const tModePage current = read(MPC_CURRENT_VALUES, entry, 64);
        std::string text;
        if (defaults.ok)
        {
            text = defaults.at(1) < 11 ? "Power Conditions" : "EPC";
        }
        if (current.has(3))   // the page length (byte 1) to the standby and idle bits (byte 3)
        {
            if (current.at(1) < 11 && bits(current.at(3), 1, 0) != 0)
            {
                text = "Power Conditions [Enabled]";
            }
            else if (current.at(1) >= 11 && (bit(current.at(2), 0) || bits(current.at(3), 3, 0) != 0))
            {
                text = "EPC [Enabled]";
            }
        }
        if (!text.empty())
        {
            feature(text);
        }
        break;
    }
    case 0x1AF1:
    {
        const tModePage mode = read(MPC_CURRENT_VALUES, entry, 40);
        if (mode.has(5))
        {
            feature(bit(mode.at(5), 0) ? "APM [Enabled]" : "APM");
        }
        break;
    }
    case 0x1C00:
    {
        const tModePage mode = read(MPC_CURRENT_VALUES, entry, 36);
        // The mode number goes into the text as it is, so 6 reads "[Mode 6]"; mode 0 is listed
        // too.
        if (mode.has(3))
        {
            char text[MAX_FEATURE_LENGTH] = {};
            snprintf(text, sizeof(text), "Informational Exceptions [Mode %u]",
                     static_cast<unsigned>(bits(mode.at(3), 3, 0)));
            feature(text);
        }
        break;
    }
    case 0x1C01:
        // The two settings lie in bytes 4 and 5 of one page. Each call does its own pair of reads,
        // so the page is requested four times.
        default_And_Current(entry, 40, 4, 0, "Background Media Scan");
        default_And_Current(entry, 40, 5, 0, "Background Pre-Scan");
        break;
    default:
        break;
    }
}

// Versions 0 and 1 are skipped unless the identity has ccs set.
void tModeStep::run()
{
    if (device->drive_info.passThroughHackSet.NMP || (scsi.version <= 1 && !scsi.ccs))
    {
        return;
    }
    for (const tModeEntry& entry : page_List())
    {
        // Looked at again before each page, because the flag may be set while the walk is under
        // way. What earlier pages gave stays in the record.
        if (device->drive_info.passThroughHackSet.NMP)
        {
            break;
        }
        visit(entry);
    }
}

// The SUPPORT value of one operation code (with a service action when given).
int support_Of(tDevice* device, uint8_t operationCode, int serviceAction, scsiOperationCodeInfoRequest* reply)
{
    // The request works in both directions: the code goes in, and the usage data comes back in the
    // same structure. Callers that need that data pass reply to get a copy.
    scsiOperationCodeInfoRequest request{};
    request.operationCode = operationCode;
    // A negative value means no service action. Zero could not serve as the mark, because it is a
    // valid service action.
    if (serviceAction >= 0)
    {
        request.serviceActionValid = 1;
        request.serviceAction = static_cast<uint16_t>(serviceAction);
    }
    const int support = is_SCSI_Operation_Code_Supported(device, &request);
    if (reply != nullptr)
    {
        *reply = request;
    }
    return support;
}

// The SUPPORT value for a command that follows the standard. Others, such as 1 (not supported) or
// 5 (supported in a vendor-specific way), count as no in supported().
constexpr int SUPPORTED_BY_STANDARD = 3;
// Not a SUPPORT value: run takes it to mean that the device gave no answer at all, and stops.
constexpr int QUESTION_NOT_ASKED = -1;

// Asks the device about single operation codes and turns the answers into feature texts and record
// fields. run puts one question first as a probe; the others follow only if that one was answered.
class tOperationCodeStep
{
public:
    tOperationCodeStep(tDevice* dev, driveInformationSAS_SATA& record, const scsiIdentifyInfo& identity)
        : device(dev), info(record), scsi(identity)
    {
    }

    opStatus run();

private:
    bool supported(uint8_t operationCode, int serviceAction = -1)
    {
        return support_Of(device, operationCode, serviceAction, nullptr) == SUPPORTED_BY_STANDARD;
    }
    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    void firmware_Download_Modes();

    tDevice* device;
    driveInformationSAS_SATA& info;
    const scsiIdentifyInfo& scsi;
};

void tOperationCodeStep::firmware_Download_Modes()
{
    supportedDLModes modes{};
    modes.size = sizeof(supportedDLModes);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    const eDriveType driveType = device->drive_info.driveType;
    // The drive type is switched for this one call and put back before the status is looked at, so
    // a failure does not leave the device record changed.
    device->drive_info.driveType = SCSI_DRIVE;
    const opStatus status = get_Supported_FWDL_Modes(device, &modes);
    device->drive_info.driveType = driveType;
    if (status == STATUS_SUCCESS)
    {
        info.fwdlSupport.downloadSupported = modes.downloadSupported;
        info.fwdlSupport.segmentedSupported = modes.segmentedSupported;
        info.fwdlSupport.deferredSupported = modes.deferredSupported;
        info.fwdlSupport.dmaModeSupported = modes.dmaDownloadSupported;
        info.fwdlSupport.activationNeedsPowerCycle = modes.vendorPowerCycleActivation;
    }
}

// Returns success when the NRSUPOP flag rules the questions out, and not supported when the probe
// gets no answer. After that a refused code only means a missing text, not an error.
[[nodiscard]] opStatus tOperationCodeStep::run()
{
    if (device->drive_info.passThroughHackSet.NRSUPOP)
    {
        return STATUS_SUCCESS;
    }
    scsiOperationCodeInfoRequest formatUnit{};
    const int formatSupport = support_Of(device, SCSI_FORMAT_UNIT, -1, &formatUnit);
    if (formatSupport == QUESTION_NOT_ASKED)
    {
        // Above version 4 the flag is set, so later users of the device record can skip the
        // question. At version 4 and below it is left alone.
        if (scsi.version > 4)
        {
            device->drive_info.passThroughHackSet.NRSUPOP = true;
        }
        return STATUS_NOT_SUPPORTED;
    }
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    // This reads the sense data of the last command, which has to be the FORMAT UNIT question
    // above. No other command may be sent in between. Medium error with 31h/00h is the standard
    // code for a corrupted medium format.
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &senseKey, &asc, &ascq, &fru);
    if (senseKey == SENSE_KEY_MEDIUM_ERROR && asc == 0x31 && ascq == 0x00 && !info.mediumFormatCorrupt)
    {
        feature("Format Corrupt - not all features identifiable.");
    }
    if (formatSupport == SUPPORTED_BY_STANDARD)
    {
        feature("Format Unit");
        // The usage bits of CDB bytes 3-4 only when the usage data came back that far.
        constexpr uint32_t FORMAT_USAGE_BYTES = 5;
        const uint8_t byte3 = formatUnit.cdbUsageData[3];
        const uint8_t byte4 = formatUnit.cdbUsageData[4];
        // Two bytes of all ones are taken as a mask that says nothing about single bits. Usage
        // bytes 00 03 give "Fast Format", FF FF do not.
        if (formatUnit.cdbUsageDataLength >= FORMAT_USAGE_BYTES && (bit(byte4, 1) || bit(byte4, 0)) &&
            !(byte3 == 0xFF && byte4 == 0xFF))
        {
            feature("Fast Format");
        }
    }
    if (supported(SCSI_FORMAT_WITH_PRESET))
    {
        feature("Format With Preset");
    }
    // One supported method is enough, and the questions stop at the first yes.
    if (supported(SCSI_SANITIZE, SCSI_SANITIZE_OVERWRITE) || supported(SCSI_SANITIZE, SCSI_SANITIZE_BLOCK_ERASE) ||
        supported(SCSI_SANITIZE, SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE))
    {
        feature("Sanitize");
    }
    // Depopulation counts only when the drive can both report its elements and remove one. Restore
    // changes the text but is not required.
    if (supported(SCSI_SERVICE_ACTION_IN_16, SCSI_SA_GET_PHYSICAL_ELEMENT_STATUS) &&
        supported(SCSI_SERVICE_ACTION_IN_16, SCSI_SA_REMOVE_ELEMENT_AND_TRUNCATE))
    {
        const int restoreAction = scsi.peripheralDeviceType == 0x14 ? 0x20 : int{SCSI_SA_RESTORE_ELEMENTS_AND_REBUILD};
        feature(supported(SCSI_SERVICE_ACTION_IN_16, restoreAction) ? "Storage Element Depopulation + Restore"
                                               : "Storage Element Depopulation");
    }
    // The flag comes from the VPD step (zoned_Characteristics), so that step has to run before
    // this one or the two questions are never put.
    if (scsi.zoneDomainsOrRealms && scsi.peripheralDeviceType == 0x14)
    {
        if (supported(SCSI_ZBC_IN, ZM_ACTION_REPORT_ZONE_DOMAINS))
        {
            feature("Zone Domains");
        }
        if (supported(SCSI_ZBC_IN, ZM_ACTION_REPORT_REALMS))
        {
            feature("Zone Realms");
        }
    }
    // Blocked means the drive takes SECURITY PROTOCOL IN but no list of
    // protocols came through: a drive without the command blocks nothing.
    if (!info.securityInfo.securityProtocolInfoValid && supported(SCSI_SECURITY_PROTOCOL_IN))
    {
        info.trustedCommandsBlocked = true;
    }
    firmware_Download_Modes();
    if (supported(SCSI_ATA_PASS_THROUGH_12))
    {
        feature("ATA Pass-Through 12");
    }
    if (supported(SCSI_ATA_PASS_THROUGH_16))
    {
        feature("ATA Pass-Through 16");
    }
    if (supported(SCSI_VARIABLE_LENGTH, SCSI_SA_ATA_PASS_THROUGH_32))
    {
        feature("ATA Pass-Through 32");
    }
    return STATUS_SUCCESS;
}
} // namespace

// Succeeds in every case, even with a null argument: a mode page that fails only leaves its fields
// unreported.
[[nodiscard]]
opStatus get_SCSI_Mode_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, const scsiIdentifyInfo* scsiInfo)
{
    if (device != nullptr && driveInfo != nullptr && scsiInfo != nullptr)
    {
        tModeStep(device, *driveInfo, *scsiInfo).run();
    }
    return STATUS_SUCCESS;
}

// Null arguments count as nothing to do and give success; otherwise the result of the step is
// passed on.
[[nodiscard]]
opStatus get_SCSI_Report_Op_Codes_Data(tDevice* device, driveInformationSAS_SATA* driveInfo,
                                       const scsiIdentifyInfo* scsiInfo)
{
    if (device == nullptr || driveInfo == nullptr || scsiInfo == nullptr)
    {
        return STATUS_SUCCESS;
    }
    return tOperationCodeStep(device, *driveInfo, *scsiInfo).run();
}

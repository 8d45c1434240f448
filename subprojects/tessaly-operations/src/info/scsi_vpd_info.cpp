// The VPD step of the SCSI drive-information gather: which vital product data
// pages the device offers, and what the understood ones say about serial
// numbers, the world wide name, the active SAS port, protection types, a
// SCSI-to-ATA translator, rotation, form factor, zoning and features.
#include "scsi_drive_info.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_vpd_pages.h"
#include "string_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
constexpr uint32_t VPD_WORK_BUFFER_LENGTH = 1024;
// The largest value that fits a one-byte allocation length. After the 4-byte header it leaves room
// for 251 page codes.
constexpr uint32_t VPD_SUPPORTED_PAGES_LENGTH = 255;
// The 4-byte header plus the 20 bytes of the layout that holds two serial numbers.
constexpr uint32_t VPD_UNIT_SERIAL_NUMBER_LENGTH = 24;
constexpr uint32_t VPD_EXTENDED_INQUIRY_LENGTH = 64;
constexpr uint32_t VPD_BLOCK_LIMITS_LENGTH = 64;
constexpr uint32_t VPD_BLOCK_CHARACTERISTICS_LENGTH = 64;
constexpr uint32_t VPD_PROVISIONING_LENGTH = 8;
constexpr uint32_t VPD_ZONED_CHARACTERISTICS_LENGTH = 64;
constexpr uint32_t VPD_CONCURRENT_RANGES_LENGTH = 544;
constexpr uint32_t VPD_PROTECTION_HEADER_LENGTH = 4;

// The same three device types for which the mode step asks for the geometry page.
bool is_Disk_Type(uint8_t peripheralDeviceType)
{
    return peripheralDeviceType == 0x00 || peripheralDeviceType == 0x0E || peripheralDeviceType == 0x14;
}

// Text of a fixed-width field into a record string: cut, terminated, trimmed.
void copy_Trimmed(char* destination, size_t destinationSize, const uint8_t* source, size_t length)
{
    // Keeps one byte for the terminator, so destinationSize must be at least 1; zero would wrap
    // round to a huge limit. A size of 9 lets 8 characters through and puts the terminator at
    // index 8.
    length = std::min(length, destinationSize - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
    remove_Leading_And_Trailing_Whitespace_Len(destination, destinationSize);
}

// One pass over the VPD pages of one device. run settles which pages to look at, visit sends each
// to its handler, and the handlers fetch through read_Page. Results go to the drive record and
// also to the identity, whose zone flag the operation code step reads later.
class tVpdStep
{
public:
    tVpdStep(tDevice* dev, driveInformationSAS_SATA& record, scsiIdentifyInfo& identity)
        : device(dev), info(record), scsiInfo(identity)
    {
    }

    opStatus run();

private:
    // A zeroed page buffer and an INQUIRY of the page into it. ok: the page's
    // header came back naming the page; view: the page as far as it came
    // back, cut at its page length.
    tAlignedBuffer read_Page(uint8_t page, uint32_t length, bool* ok, tBytes* view)
    {
        // The view points into this buffer, so a caller has to hold the returned buffer for as
        // long as it reads the view. When the allocation fails, ok is false and the view is empty;
        // callers that print a message test the buffer first to tell that case from a page that
        // did not come back.
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        scsiPageView returned{};
        *ok = buffer && scsi_Read_Vpd_Page(device, buffer.get(), length, page, &returned) == STATUS_SUCCESS;
        *view = returned.page;
        return buffer;
    }
    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    std::vector<uint8_t> built_List() const;
    bool visit(uint8_t page);
    void unit_Serial_Number();
    bool device_Identification();
    void extended_Inquiry();
    void protection_Types_From_Block_Lengths();
    void ata_Information();
    void block_Limits();
    void block_Characteristics();
    void logical_Block_Provisioning();
    void zoned_Characteristics();
    void concurrent_Ranges();

    tDevice* device;
    driveInformationSAS_SATA& info;
    scsiIdentifyInfo& scsiInfo;
    const passthroughHacks& quirks() const { return device->drive_info.passThroughHackSet; }
};

// The pages to try when the device's own list is not used. With UNA set it is the serial number
// alone; otherwise the version, the device type and NSATVPD decide. The supported pages entry has
// no case in visit and passes without effect.
std::vector<uint8_t> tVpdStep::built_List() const
{
    if (quirks().UNA)
    {
        return {VPD_PAGE_UNIT_SERIAL_NUMBER};
    }
    std::vector<uint8_t> pages = {VPD_PAGE_SUPPORTED_PAGES, VPD_PAGE_UNIT_SERIAL_NUMBER};
    if (scsiInfo.version > 2)
    {
        pages.push_back(VPD_PAGE_DEVICE_IDENTIFICATION);
    }
    if (!quirks().NSATVPD)
    {
        pages.push_back(VPD_PAGE_ATA_INFORMATION);
    }
    if (scsiInfo.version >= 6 && is_Disk_Type(scsiInfo.peripheralDeviceType))
    {
        pages.push_back(VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS);
    }
    return pages;
}

void tVpdStep::unit_Serial_Number()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_UNIT_SERIAL_NUMBER, VPD_UNIT_SERIAL_NUMBER_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read the unit serial number");
        return;
    }
    if (!ok)
    {
        return;
    }
    // This is the length the page claims. Whether so many bytes really arrived is checked
    // separately before each copy.
    const uint16_t length = drive_data::be16(data, 2);
    if (length == 0)
    {
        return;
    }
    if (strncmp(info.vendorID, "KORVANE", 7) == 0 && length == 20)
    {
        if (!scsi_Field_Returned(data, 4, 20))
        {
            return;   // the serial numbers did not come back
        }
        // The 20 bytes split into 8 for the drive (bytes 4-11) and 12 for the board (bytes 12-23).
        // The sizes 9 and 13 are those widths plus the terminator.
        copy_Trimmed(info.serialNumber, 9, &data[4], 8);
        copy_Trimmed(info.pcbaSerialNumber, 13, &data[12], 12);
        return;
    }
    const size_t serialLength = std::min<size_t>(length, SERIAL_NUM_LEN);
    if (!scsi_Field_Returned(data, 4, serialLength))
    {
        return;
    }
    copy_Trimmed(info.serialNumber, sizeof(info.serialNumber), &data[4], serialLength);
    // The copy in the device record is tidied as well: unprintable characters become spaces first,
    // so that the trim after the loop can take them off the ends.
    char* ownSerial = device->drive_info.serialNumber;
    for (size_t index = 0; index < SERIAL_NUM_LEN && ownSerial[index] != '\0'; ++index)
    {
        if (!safe_Is_Printable(static_cast<unsigned char>(ownSerial[index])))
        {
            ownSerial[index] = ' ';
        }
    }
    remove_Leading_And_Trailing_Whitespace_Len(ownSerial, sizeof(device->drive_info.serialNumber));
    if (is_Korvane_Vendor_String(info.vendorID) || is_Varco_Vendor_String(info.vendorID))
    {
        // The cleanup takes the address of a pointer, which an array cannot supply, so a local
        // pointer is passed.
        char* serial = info.serialNumber;
        korvane_Serial_Number_Cleanup(info.vendorID, &serial, sizeof(info.serialNumber));
    }
}

// Collects the world wide name and the active port. False is returned only when the buffer for a
// longer page cannot be had, which ends the whole step; other failures return true and the walk
// goes on.
bool tVpdStep::device_Identification()
{
    uint32_t length = INQ_RETURN_DATA_LENGTH;
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_DEVICE_IDENTIFICATION, length, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read device identification VPD page");
        return true;
    }
    if (!ok)
    {
        return true;
    }
    // The length field does not count the 4 header bytes. A page longer than the first request is
    // read again in full, and data then refers to the new buffer.
    const uint32_t pageLength = drive_data::be16(data, 2) + 4u;
    if (pageLength > length)
    {
        length = pageLength;
        page = read_Page(VPD_PAGE_DEVICE_IDENTIFICATION, length, &ok, &data);
        if (!page)
        {
            perror("Error trying to realloc for larget device identification VPD page data!\n");
            return false;
        }
        if (!ok)
        {
            return true;
        }
    }
    // data ends at the page length or at the bytes that came back.
    length = static_cast<uint32_t>(data.size());
    // 0xFF stands until a descriptor below names port 0 or 1.
    info.interfaceSpeedInfo.serialSpeed.activePortNumber = 0xFF;
    const bool makerDrive = get_Korvane_Family(device) != NON_KORVANE;
    // Each descriptor has a 4-byte header whose last byte gives the length of the rest. One of 8
    // bytes at offset 4 puts the next at 16. The step is at least 4, so a zero length cannot stall
    // the loop.
    for (size_t offset = 4; offset + 3 < length; offset += static_cast<size_t>(data[offset + 3]) + 4)
    {
        const unsigned protocol = static_cast<unsigned>(bits(data[offset], 7, 4));
        const unsigned association = static_cast<unsigned>(bits(data[offset + 1], 5, 4));
        const unsigned designatorType = static_cast<unsigned>(bits(data[offset + 1], 3, 0));
        constexpr unsigned DESIGNATOR_NAA = 3;
        // Association 0 names the logical unit itself. The checks against length keep the 8-byte
        // reads inside the data, and if several descriptors match, the last one stays.
        if (association == 0 && designatorType == DESIGNATOR_NAA && offset + 12 <= length)
        {
            info.worldWideNameSupported = true;
            info.worldWideName = drive_data::be64(data, offset + 4);
            // A name whose top four bits are 6 is 16 bytes long, so its second half goes into the
            // extension. That needs 4 + 16 = 20 bytes from the start of the descriptor.
            if (bits(info.worldWideName, 63, 60) == 6 && offset + 20 <= length)
            {
                info.worldWideNameExtensionValid = true;
                info.worldWideNameExtension = drive_data::be64(data, offset + 12);
            }
        }
        else if (association == 1 && designatorType == DESIGNATOR_NAA && protocol == 6 && makerDrive &&
                 offset + 12 <= length)
        {
            // On this maker's drives the low two bits of the port's address give the port: a last
            // byte of 0x5D ends in 01 and means port 0, 0x5E ends in 10 and means port 1. The
            // values 00 and 11 change nothing.
            switch (data[offset + 11] & 0x03)
            {
            case 0x01:
                info.interfaceSpeedInfo.serialSpeed.activePortNumber = 0;
                break;
            case 0x02:
                info.interfaceSpeedInfo.serialSpeed.activePortNumber = 1;
                break;
            default:
                break;
            }
        }
    }
    return true;
}

void tVpdStep::extended_Inquiry()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_EXTENDED_INQUIRY, VPD_EXTENDED_INQUIRY_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read extended inquiry VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    // Each field only when it came back.
    if (scsi_Field_Returned(data, 6, 1))
    {
        info.nvCacheSupported = bit(data[6], 1);
    }
    if (scsi_Field_Returned(data, 10, 2))
    {
        // Already in minutes, unlike the time in the control mode page. A non-zero value here
        // keeps the mode step from replacing it.
        info.longDSTTimeMinutes = drive_data::be16(data, 10);
    }
    // Byte 4 is tested last because its absence ends the method, and the fields above should still
    // count.
    if (!scsi_Field_Returned(data, 4, 1))
    {
        return;
    }
    // SPT: which protection types the device supports.
    switch (bits(data[4], 5, 3))
    {
    case 0:
        scsiInfo.protectionType1Supported = true;
        break;
    case 1:
        scsiInfo.protectionType1Supported = true;
        scsiInfo.protectionType2Supported = true;
        break;
    case 2:
        scsiInfo.protectionType2Supported = true;
        break;
    case 3:
        scsiInfo.protectionType1Supported = true;
        scsiInfo.protectionType3Supported = true;
        break;
    case 4:
        scsiInfo.protectionType3Supported = true;
        break;
    case 5:
        scsiInfo.protectionType2Supported = true;
        scsiInfo.protectionType3Supported = true;
        break;
    case 6:
        protection_Types_From_Block_Lengths();
        break;
    default:
        scsiInfo.protectionType1Supported = true;
        scsiInfo.protectionType2Supported = true;
        scsiInfo.protectionType3Supported = true;
        break;
    }
}

// Reads the 4-byte header for the length, then the whole page. A failed allocation also leaves ok
// false, so one test covers both failures.
void tVpdStep::protection_Types_From_Block_Lengths()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer header =
        read_Page(VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, VPD_PROTECTION_HEADER_LENGTH, &ok, &data);
    if (!ok)
    {
        return;
    }
    const uint32_t length = drive_data::be16(data, 2) + 4u;
    tAlignedBuffer page = read_Page(VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, length, &ok, &data);
    if (!ok)
    {
        return;
    }
    // Each block length has its own 8-byte descriptor, and the flags are joined over all of them:
    // a type counts if one block length supports it. A page length of 16 gives descriptors at 4
    // and 12. The loop ends at the last whole descriptor, or early once all three types are known.
    for (size_t offset = 4; scsi_Field_Returned(data, offset, 8); offset += 8)
    {
        const uint8_t flags = data[offset + 5];
        scsiInfo.protectionType1Supported = scsiInfo.protectionType1Supported || bit(flags, 1);
        scsiInfo.protectionType2Supported = scsiInfo.protectionType2Supported || bit(flags, 2);
        scsiInfo.protectionType3Supported = scsiInfo.protectionType3Supported || bit(flags, 3);
        if (scsiInfo.protectionType1Supported && scsiInfo.protectionType2Supported &&
            scsiInfo.protectionType3Supported)
        {
            break;
        }
    }
}

void tVpdStep::ata_Information()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_ATA_INFORMATION, VPD_ATA_INFORMATION_LEN, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read ATA Information VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    // An answer to this page is itself the sign of a SCSI-to-ATA translator, so the feature is
    // added before any text is checked.
    feature("SAT");
    // A text only when it came back whole.
    const auto text = [&](char* into, size_t room, size_t offset, size_t width) {
        if (scsi_Field_Returned(data, offset, width))
        {
            copy_Trimmed(into, room, &data[offset], width);
        }
    };
    text(info.satVendorID, sizeof(info.satVendorID), 8, 8);
    text(info.satProductID, sizeof(info.satProductID), 16, 16);
    text(info.satProductRevision, sizeof(info.satProductRevision), 32, 4);
}

void tVpdStep::block_Limits()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_BLOCK_LIMITS, VPD_BLOCK_LIMITS_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read logical block provisioning VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    // A non-zero byte among those of the fields that came back.
    const auto anyNonZero = [&](size_t first, size_t last) {
        // Needed before subspan, whose start must not lie past the end. With 40 bytes returned,
        // the range 36-43 is searched from 36 to 39, and the range 44-63 is reported as zero.
        if (first >= data.size())
        {
            return false;
        }
        const tBytes field = data.subspan(first, std::min(last + 1, data.size()) - first);
        return std::any_of(field.begin(), field.end(), [](uint8_t value) { return value != 0; });
    };
    if (anyNonZero(36, 43))
    {
        feature("Write Same");
    }
    if (anyNonZero(44, 63))
    {
        feature("Atomic Writes");
    }
}

void tVpdStep::block_Characteristics()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page =
        read_Page(VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS, VPD_BLOCK_CHARACTERISTICS_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read block device characteistics VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    // Each field that came back is taken; one the page does not hold, or
    // that did not come back, leaves its field not reported.
    const blockDeviceCharacteristics characteristics = decode_Block_Device_Characteristics(data);
    if (characteristics.rotationRateReturned)
    {
        // A non-zero rate set here makes the mode step leave out the geometry page; zero lets that
        // page supply it.
        info.rotationRate = characteristics.rotationRate;
    }
    if (characteristics.eraseAndFormFactorReturned)
    {
        info.formFactor = characteristics.formFactor;
    }
    if (characteristics.zonedReturned)
    {
        info.zonedDevice = characteristics.zoned;
    }
}

void tVpdStep::logical_Block_Provisioning()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_LOGICAL_BLOCK_PROVISIONING, VPD_PROVISIONING_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read logical block provisioning VPD page");
        return;
    }
    // Bit 7 says whether UNMAP is supported; without it the rest of the byte adds no feature.
    if (!ok || !scsi_Field_Returned(data, 5, 1) || !bit(data[5], 7))
    {
        return;
    }
    const unsigned lbprz = static_cast<unsigned>(bits(data[5], 4, 2));
    const bool ancSup = bit(data[5], 1);
    const char* pattern = "";
    // Every odd value stands for zeros. With byte 5 at 0x86 the field is 1 and bit 1 is set,
    // giving "UNMAP [Deterministic, Zeros]"; with 0x88 the field is 2 and bit 1 is clear, giving
    // "UNMAP [Provisioning Pattern]"; 0x80 gives plain "UNMAP".
    if (lbprz % 2 == 1)
    {
        pattern = "Zeros";
    }
    else if (lbprz == 2)
    {
        pattern = "Provisioning Pattern";
    }
    else if (lbprz == 0 && ancSup)
    {
        pattern = "Vendor Pattern";
    }
    char text[MAX_FEATURE_LENGTH] = {};
    if (ancSup)
    {
        snprintf(text, sizeof(text), "UNMAP [Deterministic, %s]", pattern);
        feature(text);
    }
    else if (pattern[0] != '\0')
    {
        snprintf(text, sizeof(text), "UNMAP [%s]", pattern);
        feature(text);
    }
    else
    {
        // Unmap without a known pattern (also for the reserved LBPRZ values,
        // which name no pattern): no empty entry in the feature list.
        feature("UNMAP");
    }
}

void tVpdStep::zoned_Characteristics()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page =
        read_Page(VPD_PAGE_ZONED_BLOCK_DEVICE_CHARACTERISTICS, VPD_ZONED_CHARACTERISTICS_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read zoned block device characteristics VPD page");
        return;
    }
    // Only the value 2 in the upper half of byte 4 sets the flag, and the operation code step asks
    // about zone domains and realms only when it is set.
    if (ok && scsi_Field_Returned(data, 4, 1) && bits(data[4], 7, 4) == 2)
    {
        scsiInfo.zoneDomainsOrRealms = true;
    }
}

void tVpdStep::concurrent_Ranges()
{
    bool ok = false;
    tBytes data;
    tAlignedBuffer page = read_Page(VPD_PAGE_CONCURRENT_POSITIONING_RANGES, VPD_CONCURRENT_RANGES_LENGTH, &ok, &data);
    if (!page)
    {
        perror("Error allocating memory to read concurrent positioning ranges VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    const uint16_t pageLength = drive_data::be16(data, 2);
    // The count follows from the header alone: 60 bytes come before the 32-byte descriptors, so a
    // page length of 124 gives 2. Without the lower bound a length of 0 would give -1, stored as
    // 255.
    info.concurrentPositioningRanges = static_cast<uint8_t>(pageLength >= 60 ? (pageLength - 60) / 32 : 0);
}

// False only when the step must end at once (a failed enlargement).
bool tVpdStep::visit(uint8_t page)
{
    switch (page)
    {
    case VPD_PAGE_UNIT_SERIAL_NUMBER:
        unit_Serial_Number();
        break;
    case VPD_PAGE_DEVICE_IDENTIFICATION:
        return device_Identification();
    case VPD_PAGE_EXTENDED_INQUIRY:
        extended_Inquiry();
        break;
    case VPD_PAGE_ATA_INFORMATION:
        ata_Information();
        break;
    // No read is needed: the page being in the device's list is the whole answer. The built list
    // never holds it.
    case VPD_PAGE_POWER_CONSUMPTION:
        feature("Power Consumption");
        break;
    case VPD_PAGE_BLOCK_LIMITS:
        block_Limits();
        break;
    case VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS:
        block_Characteristics();
        break;
    case VPD_PAGE_LOGICAL_BLOCK_PROVISIONING:
        logical_Block_Provisioning();
        break;
    case VPD_PAGE_ZONED_BLOCK_DEVICE_CHARACTERISTICS:
        zoned_Characteristics();
        break;
    case VPD_PAGE_CONCURRENT_POSITIONING_RANGES:
        concurrent_Ranges();
        break;
    default:
        break;
    }
    return true;
}

// Settles the page list, then visits the pages in its order. A page that cannot be read does not
// fail the step; running out of memory here or while enlarging the identification page does.
[[nodiscard]] opStatus tVpdStep::run()
{
    tAlignedBuffer work = make_Zeroed_Aligned_Buffer(VPD_WORK_BUFFER_LENGTH, device->os_info.minimumAlignment);
    if (!work)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::vector<uint8_t> pages;
    if (quirks().NVPD || scsiInfo.version <= 1)
    {
        if (!quirks().UNA)
        {
            // Without VPD pages the standard inquiry's vendor-specific bytes carry the serial number.
            memcpy(info.serialNumber, &device->drive_info.scsiVpdData.inquiryData[36], SERIAL_NUM_LEN);
            // The bytes copied carry no terminator of their own.
            info.serialNumber[SERIAL_NUM_LEN] = '\0';
            return STATUS_SUCCESS;
        }
        pages = built_List();
    }
    else if (quirks().UNA)
    {
        pages = built_List();
    }
    else
    {
        scsiPageView list{};
        const bool ok = scsi_Read_Vpd_Page(device, work.get(), VPD_SUPPORTED_PAGES_LENGTH, VPD_PAGE_SUPPORTED_PAGES,
                                           &list) == STATUS_SUCCESS;
        // The raw reply is needed beside the parsed view. The supported pages list has page code
        // 0, so a buffer of zeros would pass for a proper but empty list.
        const tBytes returned = scsi_Returned_Data(device, work.get(), VPD_SUPPORTED_PAGES_LENGTH);
        // A list that cannot be read is no list: its header did not come back,
        // it names another page, it is all zero, or it was cut before its own
        // length (the pages past the cut are unknown, not absent).
        if (!ok || scsi_Page_Cut_Short(list, returned, VPD_SUPPORTED_PAGES_LENGTH) ||
            std::all_of(returned.begin(), returned.end(), [](uint8_t value) { return value == 0; }))
        {
            pages = built_List();
        }
        else
        {
            // The page codes start after the 4-byte header, which is known to be there because the
            // read succeeded. The view ends at the page's own length, so leftover buffer bytes are
            // not taken for codes.
            pages.assign(list.page.begin() + 4, list.page.end());
        }
    }
    // NVPD is tested again because reading the list may have set it, and because NVPD together
    // with UNA gets as far as this with a built list.
    if (pages.empty() || quirks().NVPD)
    {
        return STATUS_SUCCESS;
    }
    for (const uint8_t page : pages)
    {
        if (!visit(page))
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (quirks().NVPD)
        {
            break;   // a failing request taught the record that no VPD page works
        }
    }
    return STATUS_SUCCESS;
}
} // namespace

// Null arguments count as nothing to do and give success. scsiInfo is written to as well as read,
// so it should be the same object that the later steps receive.
[[nodiscard]]
opStatus get_SCSI_VPD_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, scsiIdentifyInfo* scsiInfo)
{
    if (device == nullptr || driveInfo == nullptr || scsiInfo == nullptr)
    {
        return STATUS_SUCCESS;
    }
    return tVpdStep(device, *driveInfo, *scsiInfo).run();
}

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
constexpr uint32_t VPD_SUPPORTED_PAGES_LENGTH = 255;
constexpr uint32_t VPD_UNIT_SERIAL_NUMBER_LENGTH = 24;
constexpr uint32_t VPD_EXTENDED_INQUIRY_LENGTH = 64;
constexpr uint32_t VPD_BLOCK_LIMITS_LENGTH = 64;
constexpr uint32_t VPD_BLOCK_CHARACTERISTICS_LENGTH = 64;
constexpr uint32_t VPD_PROVISIONING_LENGTH = 8;
constexpr uint32_t VPD_ZONED_CHARACTERISTICS_LENGTH = 64;
constexpr uint32_t VPD_CONCURRENT_RANGES_LENGTH = 544;
constexpr uint32_t VPD_PROTECTION_HEADER_LENGTH = 4;

enum eVpdPage : uint8_t
{
    VPD_SUPPORTED_PAGES = 0x00,
    VPD_UNIT_SERIAL_NUMBER = 0x80,
    VPD_DEVICE_IDENTIFICATION = 0x83,
    VPD_EXTENDED_INQUIRY = 0x86,
    VPD_ATA_INFORMATION = 0x89,
    VPD_POWER_CONSUMPTION = 0x8D,
    VPD_BLOCK_LIMITS = 0xB0,
    VPD_BLOCK_DEVICE_CHARACTERISTICS = VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS,
    VPD_LOGICAL_BLOCK_PROVISIONING = 0xB2,
    VPD_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION = 0xB4,
    VPD_ZONED_BLOCK_DEVICE_CHARACTERISTICS = 0xB6,
    VPD_CONCURRENT_POSITIONING_RANGES = 0xB9,
};

bool is_Disk_Type(uint8_t peripheralDeviceType)
{
    return peripheralDeviceType == 0x00 || peripheralDeviceType == 0x0E || peripheralDeviceType == 0x14;
}

// Text of a fixed-width field into a record string: cut, terminated, trimmed.
void copy_Trimmed(char* destination, size_t destinationSize, const uint8_t* source, size_t length)
{
    length = std::min(length, destinationSize - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
    remove_Leading_And_Trailing_Whitespace_Len(destination, destinationSize);
}

class tVpdStep
{
public:
    tVpdStep(tDevice* dev, driveInformationSAS_SATA& record, scsiIdentifyInfo& identity)
        : device(dev), info(record), scsiInfo(identity)
    {
    }

    opStatus run();

private:
    // A zeroed page buffer and an INQUIRY of the page into it.
    tAlignedBuffer read_Page(uint8_t page, uint32_t length, bool* ok)
    {
        tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
        *ok = buffer && scsi_Inquiry(device, buffer.get(), length, page, true, false) == STATUS_SUCCESS;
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

std::vector<uint8_t> tVpdStep::built_List() const
{
    if (quirks().UNA)
    {
        return {VPD_UNIT_SERIAL_NUMBER};
    }
    std::vector<uint8_t> pages = {VPD_SUPPORTED_PAGES, VPD_UNIT_SERIAL_NUMBER};
    if (scsiInfo.version > 2)
    {
        pages.push_back(VPD_DEVICE_IDENTIFICATION);
    }
    if (!quirks().NSATVPD)
    {
        pages.push_back(VPD_ATA_INFORMATION);
    }
    if (scsiInfo.version >= 6 && is_Disk_Type(scsiInfo.peripheralDeviceType))
    {
        pages.push_back(VPD_BLOCK_DEVICE_CHARACTERISTICS);
    }
    return pages;
}

void tVpdStep::unit_Serial_Number()
{
    bool ok = false;
    tAlignedBuffer page = read_Page(VPD_UNIT_SERIAL_NUMBER, VPD_UNIT_SERIAL_NUMBER_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read the unit serial number");
        return;
    }
    if (!ok)
    {
        return;
    }
    const uint16_t length = drive_data::be16(tBytes(page.get(), VPD_UNIT_SERIAL_NUMBER_LENGTH), 2);
    if (length == 0)
    {
        return;
    }
    if (strncmp(info.vendorID, "KORVANE", 7) == 0 && length == 20)
    {
        copy_Trimmed(info.serialNumber, 9, &page[4], 8);
        copy_Trimmed(info.pcbaSerialNumber, 13, &page[12], 12);
        return;
    }
    copy_Trimmed(info.serialNumber, sizeof(info.serialNumber), &page[4], std::min<size_t>(length, SERIAL_NUM_LEN));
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
        char* serial = info.serialNumber;
        korvane_Serial_Number_Cleanup(info.vendorID, &serial, sizeof(info.serialNumber));
    }
}

bool tVpdStep::device_Identification()
{
    uint32_t length = INQ_RETURN_DATA_LENGTH;
    bool ok = false;
    tAlignedBuffer page = read_Page(VPD_DEVICE_IDENTIFICATION, length, &ok);
    if (!page)
    {
        perror("Error allocating memory to read device identification VPD page");
        return true;
    }
    if (!ok)
    {
        return true;
    }
    const uint32_t pageLength = drive_data::be16(tBytes(page.get(), length), 2) + 4u;
    if (pageLength > length)
    {
        length = pageLength;
        page = read_Page(VPD_DEVICE_IDENTIFICATION, length, &ok);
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
    const tBytes data(page.get(), length);
    info.interfaceSpeedInfo.serialSpeed.activePortNumber = 0xFF;
    const bool makerDrive = get_Korvane_Family(device) != NON_KORVANE;
    for (size_t offset = 4; offset < std::min<size_t>(pageLength, length) && offset + 3 < length;
         offset += static_cast<size_t>(data[offset + 3]) + 4)
    {
        const unsigned protocol = static_cast<unsigned>(bits(data[offset], 7, 4));
        const unsigned association = static_cast<unsigned>(bits(data[offset + 1], 5, 4));
        const unsigned designatorType = static_cast<unsigned>(bits(data[offset + 1], 3, 0));
        constexpr unsigned DESIGNATOR_NAA = 3;
        if (association == 0 && designatorType == DESIGNATOR_NAA && offset + 12 <= length)
        {
            info.worldWideNameSupported = true;
            info.worldWideName = drive_data::be64(data, offset + 4);
            if (bits(info.worldWideName, 63, 60) == 6 && offset + 20 <= length)
            {
                info.worldWideNameExtensionValid = true;
                info.worldWideNameExtension = drive_data::be64(data, offset + 12);
            }
        }
        else if (association == 1 && designatorType == DESIGNATOR_NAA && protocol == 6 && makerDrive &&
                 offset + 12 <= length)
        {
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
    tAlignedBuffer page = read_Page(VPD_EXTENDED_INQUIRY, VPD_EXTENDED_INQUIRY_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read extended inquiry VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    const tBytes data(page.get(), VPD_EXTENDED_INQUIRY_LENGTH);
    info.nvCacheSupported = bit(data[6], 1);
    info.longDSTTimeMinutes = drive_data::be16(data, 10);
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

void tVpdStep::protection_Types_From_Block_Lengths()
{
    bool ok = false;
    tAlignedBuffer header =
        read_Page(VPD_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, VPD_PROTECTION_HEADER_LENGTH, &ok);
    if (!ok)
    {
        return;
    }
    const uint32_t length = drive_data::be16(tBytes(header.get(), VPD_PROTECTION_HEADER_LENGTH), 2) + 4u;
    tAlignedBuffer page = read_Page(VPD_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION, length, &ok);
    if (!ok)
    {
        return;
    }
    const tBytes data(page.get(), length);
    for (size_t offset = 4; offset + 8 <= length; offset += 8)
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
    tAlignedBuffer page = read_Page(VPD_ATA_INFORMATION, VPD_ATA_INFORMATION_LEN, &ok);
    if (!page)
    {
        perror("Error allocating memory to read ATA Information VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    feature("SAT");
    copy_Trimmed(info.satVendorID, sizeof(info.satVendorID), &page[8], 8);
    copy_Trimmed(info.satProductID, sizeof(info.satProductID), &page[16], 16);
    copy_Trimmed(info.satProductRevision, sizeof(info.satProductRevision), &page[32], 4);
}

void tVpdStep::block_Limits()
{
    bool ok = false;
    tAlignedBuffer page = read_Page(VPD_BLOCK_LIMITS, VPD_BLOCK_LIMITS_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read logical block provisioning VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    const auto anyNonZero = [&](size_t first, size_t last) {
        return std::any_of(&page[first], &page[last + 1], [](uint8_t value) { return value != 0; });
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
    tAlignedBuffer page = read_Page(VPD_BLOCK_DEVICE_CHARACTERISTICS, VPD_BLOCK_CHARACTERISTICS_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read block device characteistics VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    const blockDeviceCharacteristics characteristics =
        decode_Block_Device_Characteristics(std::span(page.get(), VPD_BLOCK_CHARACTERISTICS_LENGTH));
    info.rotationRate = characteristics.rotationRate;
    info.formFactor = characteristics.formFactor;
    info.zonedDevice = characteristics.zoned;
}

void tVpdStep::logical_Block_Provisioning()
{
    bool ok = false;
    tAlignedBuffer page = read_Page(VPD_LOGICAL_BLOCK_PROVISIONING, VPD_PROVISIONING_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read logical block provisioning VPD page");
        return;
    }
    if (!ok || !bit(page[5], 7))
    {
        return;
    }
    const unsigned lbprz = static_cast<unsigned>(bits(page[5], 4, 2));
    const bool ancSup = bit(page[5], 1);
    const char* pattern = "";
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
    tAlignedBuffer page = read_Page(VPD_ZONED_BLOCK_DEVICE_CHARACTERISTICS, VPD_ZONED_CHARACTERISTICS_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read zoned block device characteristics VPD page");
        return;
    }
    if (ok && bits(page[4], 7, 4) == 2)
    {
        scsiInfo.zoneDomainsOrRealms = true;
    }
}

void tVpdStep::concurrent_Ranges()
{
    bool ok = false;
    tAlignedBuffer page = read_Page(VPD_CONCURRENT_POSITIONING_RANGES, VPD_CONCURRENT_RANGES_LENGTH, &ok);
    if (!page)
    {
        perror("Error allocating memory to read concurrent positioning ranges VPD page");
        return;
    }
    if (!ok)
    {
        return;
    }
    const uint16_t pageLength = drive_data::be16(tBytes(page.get(), VPD_CONCURRENT_RANGES_LENGTH), 2);
    info.concurrentPositioningRanges = static_cast<uint8_t>(pageLength >= 60 ? (pageLength - 60) / 32 : 0);
}

// False only when the step must end at once (a failed enlargement).
bool tVpdStep::visit(uint8_t page)
{
    switch (page)
    {
    case VPD_UNIT_SERIAL_NUMBER:
        unit_Serial_Number();
        break;
    case VPD_DEVICE_IDENTIFICATION:
        return device_Identification();
    case VPD_EXTENDED_INQUIRY:
        extended_Inquiry();
        break;
    case VPD_ATA_INFORMATION:
        ata_Information();
        break;
    case VPD_POWER_CONSUMPTION:
        feature("Power Consumption");
        break;
    case VPD_BLOCK_LIMITS:
        block_Limits();
        break;
    case VPD_BLOCK_DEVICE_CHARACTERISTICS:
        block_Characteristics();
        break;
    case VPD_LOGICAL_BLOCK_PROVISIONING:
        logical_Block_Provisioning();
        break;
    case VPD_ZONED_BLOCK_DEVICE_CHARACTERISTICS:
        zoned_Characteristics();
        break;
    case VPD_CONCURRENT_POSITIONING_RANGES:
        concurrent_Ranges();
        break;
    default:
        break;
    }
    return true;
}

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
        const bool ok = scsi_Inquiry(device, work.get(), VPD_SUPPORTED_PAGES_LENGTH, VPD_SUPPORTED_PAGES, true,
                                     false) == STATUS_SUCCESS;
        if (!ok || is_Buffer_All_Zero(work.get(), VPD_SUPPORTED_PAGES_LENGTH))
        {
            pages = built_List();
        }
        else
        {
            const size_t length = std::min<size_t>(drive_data::be16(tBytes(work.get(), VPD_SUPPORTED_PAGES_LENGTH), 2),
                                                   VPD_SUPPORTED_PAGES_LENGTH - 4);
            pages.assign(work.get() + 4, work.get() + 4 + length);
        }
    }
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

[[nodiscard]]
opStatus get_SCSI_VPD_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, scsiIdentifyInfo* scsiInfo)
{
    if (device == nullptr || driveInfo == nullptr || scsiInfo == nullptr)
    {
        return STATUS_SUCCESS;
    }
    return tVpdStep(device, *driveInfo, *scsiInfo).run();
}

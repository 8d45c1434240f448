// Everything a device that answers SCSI commands reports about itself: a SAS
// drive, a drive behind a RAID controller, or the SCSI face of a USB or IEEE
// 1394 bridge. A fixed sequence of steps, each adding what it can; no step
// stops the sequence.
#include "scsi_drive_info.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "drive_operations.h"
#include "korvane_vendor_codes.h"
#include "scsi_cmds.h"
#include "scsi_discovery.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "scsi_version_descriptors.h"
#include "security_family_names.h"
#include "string_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using drive_data::bit;
using drive_data::bits;
using drive_data::tBytes;

namespace
{
// Builds one drive record by running a fixed series of SCSI queries. get_SCSI_Drive_Information()
// checks its pointers and hands them to a short-lived tScsiGather, whose gather() clears the
// record and then runs the steps. The steps share more than the record: inquiry() leaves the
// version and device type in scsi, later steps use these to decide what to ask, and
// read_Capacity() leaves the active protection type for protection_Features(). The order of the
// calls therefore matters. A step that gets no usable answer returns early, and its fields keep
// their cleared or "unknown" values.
constexpr uint32_t STANDARD_INQUIRY_LENGTH = 255;
constexpr uint32_t SECURITY_PROTOCOL_LIST_LENGTH = 512;
constexpr uint32_t DIAGNOSTIC_PAGE_LENGTH = 512;
constexpr uint32_t DIAGNOSTIC_TIMEOUT_SECONDS = 15;
constexpr size_t INQUIRY_HEAD_LENGTH = 6;        // bytes 0-5: device type, version, format, length, PROTECT

// One value of INQUIRY byte 2: the one or two specification names it adds, and the plain version
// number the rest of the gather compares against.
struct tVersionRow
{
    uint8_t versionByte;
    const char* first;
    const char* second;
    uint8_t version;
};

// Several bytes can share one version: 83h adds both SPC and SCSI-2 and counts as 3, just as 03h
// does. Each byte may stand in only one row, because the loop in inquiry() does not stop at a
// match and would add the names twice.
constexpr tVersionRow VERSION_ROWS[] = {
    {0x00, "SCSI", nullptr, 1},   {0x01, "SCSI", nullptr, 1},  {0x81, "SCSI", nullptr, 1},
    {0x02, "SCSI-2", nullptr, 2}, {0x80, "SCSI-2", nullptr, 2}, {0x82, "SCSI-2", nullptr, 2},
    {0x03, "SPC", nullptr, 3},    {0x04, "SPC-2", nullptr, 4},  {0x05, "SPC-3", nullptr, 5},
    {0x06, "SPC-4", nullptr, 6},  {0x07, "SPC-5", nullptr, 7},  {0x83, "SPC", "SCSI-2", 3},
    {0x84, "SPC-2", "SCSI-2", 4},
};

class tScsiGather
{
public:
    tScsiGather(tDevice* dev, driveInformationSAS_SATA& record) : device(dev), info(record) {}

    opStatus gather();

private:
    void feature(const char* name)
    {
        add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, name);
    }
    void specification(const char* name)
    {
        add_Specification_To_Supported_List(info.specificationsSupported, &info.numberOfSpecificationsSupported,
                                            name);
    }
    size_t alignment() const { return device->os_info.minimumAlignment; }
    void inquiry();
    void read_Capacity();
    void medium_Format_Check();
    void protection_Features();
    void security_Protocols();
    void default_Interface_Speed();
    void diagnostic_Pages();

    tDevice* device;
    driveInformationSAS_SATA& info;
    scsiIdentifyInfo scsi{};
    // Written by read_Capacity() and read by protection_Features(), so it is still 0 if those two
    // are swapped.
    uint8_t activeProtectionType = 0;   // 0 none, else 1-3
};

// Must run before the other steps. On either early return scsi is still zeroed: version 0 is below
// every version gate in this class's later steps, while device type 0 still lets read_Capacity()
// ask for a capacity.
void tScsiGather::inquiry()
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(STANDARD_INQUIRY_LENGTH, alignment());
    if (!buffer ||
        scsi_Inquiry(device, buffer.get(), STANDARD_INQUIRY_LENGTH, 0, false, false) != STATUS_SUCCESS)
    {
        info.dateOfManufactureUnreadable = true;   // nothing tells which log pages the drive has
        return;
    }
    const tBytes data = scsi_Returned_Data(device, buffer.get(), STANDARD_INQUIRY_LENGTH);
    // Bytes 0-5 are indexed below without a further check; this test is what makes that valid.
    // Anything past them needs its own length check.
    if (data.size() < INQUIRY_HEAD_LENGTH)
    {
        info.dateOfManufactureUnreadable = true;   // no version came back: the same as no answer
        return;
    }
    // A text field is taken only when it came back whole.
    const auto text = [&](char* into, size_t offset, size_t width) {
        // A field that was cut off keeps the zeros gather() put there.
        if (scsi_Field_Returned(data, offset, width))
        {
            memcpy(into, &data[offset], width);
        }
    };
    scsi.peripheralQualifier = static_cast<uint8_t>(bits(data[0], 7, 5));
    scsi.peripheralDeviceType = static_cast<uint8_t>(bits(data[0], 4, 0));
    scsi.protectionSupported = bit(data[5], 0);
    text(info.vendorID, 8, T10_VENDOR_ID_LEN);
    text(info.modelNumber, 16, 16);
    text(info.firmwareRevision, 32, 4);

    // A byte without a row in the table keeps its raw value: 08h gives version 8 and so passes
    // gates such as "at least 6", but adds no specification name.
    scsi.version = data[2];
    for (const tVersionRow& row : VERSION_ROWS)
    {
        if (row.versionByte == data[2])
        {
            specification(row.first);
            if (row.second != nullptr)
            {
                specification(row.second);
            }
            scsi.version = row.version;
        }
    }
    if (bits(data[3], 3, 0) == 1)
    {
        scsi.ccs = true;
        specification("CCS");
    }
    // Byte 4 counts the bytes that follow it and the four before it are not included, hence the 4:
    // a value of 54 gives 58, the offset of the first version descriptor. This is the length the
    // drive claims; the loop checks separately what came back.
    if (scsi.version >= 4 && data[4] + 4u >= 58)
    {
        // Up to eight two-byte descriptors, at offsets 58, 60 and so on to 72. The loop ends at
        // the first one that did not come back whole.
        for (size_t offset = 58; offset < 74 && scsi_Field_Returned(data, offset, 2); offset += 2)
        {
            const uint16_t descriptor = drive_data::be16(data, offset);
            if (descriptor == 0)
            {
                // An empty slot is skipped and does not end the list, so a descriptor after it is
                // still named.
                continue;
            }
            char name[MAX_VERSION_DESCRIPTOR_STRING_LENGTH + 1] = {};
            decypher_SCSI_Version_Descriptors(descriptor, name);
            remove_Leading_And_Trailing_Whitespace_Len(name, sizeof(name));
            specification(name);
        }
    }
    constexpr size_t COPYRIGHT_OFFSET = 97;
    constexpr size_t COPYRIGHT_BYTES = 48;
    // The vendor field is padded with a space to eight characters, so the comparison includes it.
    // The size test also keeps the subtraction below from wrapping: with 120 bytes returned, 120 -
    // 97 = 23 bytes are copied.
    if (memcmp(info.vendorID, "KORVANE ", T10_VENDOR_ID_LEN) == 0 && data.size() > COPYRIGHT_OFFSET)
    {
        // The notice as far as it came back; the rest of the record stays zero.
        info.copyrightValid = true;
        memcpy(info.copyrightInfo, &data[COPYRIGHT_OFFSET], std::min(COPYRIGHT_BYTES, data.size() - COPYRIGHT_OFFSET));
        info.copyrightInfo[COPYRIGHT_INFO_LENGTH - 1] = '\0';
    }
}

// Looks at the sense data of the last command sent, so it has to be called straight after the
// command it judges; another command in between would replace that data.
void tScsiGather::medium_Format_Check()
{
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &senseKey, &asc, &ascq, &fru);
    if (senseKey == SENSE_KEY_MEDIUM_ERROR && asc == 0x31 && ascq == 0x00)
    {
        // Can be reached after both capacity commands; the flag keeps the note from being added to
        // the feature list twice.
        if (!info.mediumFormatCorrupt)
        {
            feature("Format Corrupt - not all features identifiable.");
        }
        info.mediumFormatCorrupt = true;
    }
}

// READ CAPACITY (10), then (16) when the 10-byte answer named no capacity or
// the drive is of version 4 or later, settled as discovery settles them. A
// capacity neither form named is unknown (maxLBA 0 with maxLBAUnknown, never
// FFFFFFFFh or a last LBA of 0), and so is one of a device type that is not
// asked; a physical sector size and alignment that did not come back are
// unknown too.
void tScsiGather::read_Capacity()
{
    // Set before the first return: the cleared record would otherwise say that a capacity of 0 is
    // known.
    info.maxLBAUnknown = true;
    info.physicalSectorSizeUnknown = true;
    info.lowestAlignedSectorUnknown = true;
    const uint8_t type = scsi.peripheralDeviceType;
    if (type != 0x00 && type != 0x01 && type != 0x0E && type != 0x14)
    {
        return;
    }
    readCapacityAnswer ten{};
    const opStatus tenStatus = scsi_Read_Capacity_Answer(device, false, &ten);
    if (tenStatus == STATUS_MEMORY_FAILURE)
    {
        return;
    }
    // A command that succeeded without naming a capacity counts as no answer, and the helpers
    // below then get a null pointer in place of ten.
    const bool tenGave = tenStatus == STATUS_SUCCESS && ten.capacityReturned;
    if (!tenGave)
    {
        medium_Format_Check();
    }
    readCapacityAnswer sixteen{};
    bool sixteenAnswered = false;
    if (read_Capacity_16_Wanted(tenGave ? &ten : nullptr, scsi.version))
    {
        const opStatus sixteenStatus = scsi_Read_Capacity_Answer(device, true, &sixteen);
        if (sixteenStatus == STATUS_MEMORY_FAILURE)
        {
            return;
        }
        sixteenAnswered = sixteenStatus == STATUS_SUCCESS;
        medium_Format_Check();
    }
    const tGeometryAnswer capacity =
        read_Capacity_Geometry(tenGave ? &ten : nullptr, sixteenAnswered ? &sixteen : nullptr);
    write_Geometry_Fields({info.maxLBAUnknown, info.maxLBA, info.logicalSectorSize, info.physicalSectorSizeUnknown,
                           info.physicalSectorSize, info.lowestAlignedSectorUnknown, info.lowestAlignedSector},
                          capacity);
    // The report shows the drive's lowest aligned LBA as READ CAPACITY (16)
    // names it, not the offset of LBA 0 the answer keeps (the 10-byte form
    // alone implies LBA 0, the same in both forms).
    if (capacity.alignmentKnown && !capacity.geometryImplied)
    {
        info.lowestAlignedSector = sixteen.lowestAlignedLBA;
    }
    // The type is taken only if INQUIRY announced protection and the 16-byte answer was long
    // enough to hold the protection fields and shows it enabled.
    if (sixteenAnswered && sixteen.protectionReturned && scsi.protectionSupported && sixteen.protection.enabled)
    {
        // The field counts from 0 and the report from 1: 0 becomes type 1, 2 becomes type 3, and 3
        // or more becomes 0, which marks no type as enabled.
        activeProtectionType =
            static_cast<uint8_t>(sixteen.protection.type <= 2 ? sixteen.protection.type + 1 : 0);
    }
}

// Needs three earlier results: the PROTECT bit from inquiry(), the supported types, which
// inquiry() does not set and get_SCSI_VPD_Data() has to supply, and the active type from
// read_Capacity(). An active type that is not among the supported ones is not listed.
void tScsiGather::protection_Features()
{
    if (!scsi.protectionSupported)
    {
        return;
    }
    const bool supported[] = {scsi.protectionType1Supported, scsi.protectionType2Supported,
                              scsi.protectionType3Supported};
    for (uint8_t type = 1; type <= 3; ++type)
    {
        if (!supported[type - 1])
        {
            continue;
        }
        char text[MAX_FEATURE_LENGTH] = {};
        snprintf(text, sizeof(text), "Protection Type %u%s", type, activeProtectionType == type ? " [Enabled]" : "");
        feature(text);
    }
}

void tScsiGather::security_Protocols()
{
    if (scsi.version < 6)
    {
        return;
    }
    // A request for zero bytes first tests whether the command is accepted. With SECPROT set the
    // test is not sent and the list is asked for directly.
    if (!device->drive_info.passThroughHackSet.SECPROT &&
        scsi_Security_Protocol_In(device, 0, 0, false, 0, nullptr) != STATUS_SUCCESS)
    {
        return;
    }
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(SECURITY_PROTOCOL_LIST_LENGTH, alignment());
    // The checks run left to right, so the list is parsed only after its buffer exists and the
    // command succeeded.
    if (!list ||
        scsi_Security_Protocol_In(device, 0, 0, false, SECURITY_PROTOCOL_LIST_LENGTH, list.get()) != STATUS_SUCCESS ||
        fill_Security_Protocol_Info(device, &info.securityInfo,
                                    scsi_Returned_Data(device, list.get(), SECURITY_PROTOCOL_LIST_LENGTH)) !=
            STATUS_SUCCESS)
    {
        return;
    }
    const securityProtocolInfo& security = info.securityInfo;
    if (security.tcg)
    {
        info.encryptionSupport = ENCRYPTION_SELF_ENCRYPTING;
    }
    for (const char* name : reported_Security_Families(security))
    {
        feature(name);
    }
    if (security.ataDeviceServerSecurity)
    {
        info.ataSecurityInformation = security.ataSecurityInfo;
    }
}

// A fallback for parallel drives, used when no earlier step found a speed. Version 1 gets 5.0 and
// FAST-5, versions 2 to 4 get 10.0 and FAST-10. Version 0 means that no version is known, so
// nothing is assumed.
void tScsiGather::default_Interface_Speed()
{
    if (info.interfaceSpeedInfo.speedIsValid || scsi.version < 1 || scsi.version > 4)
    {
        return;
    }
    memset(&info.interfaceSpeedInfo, 0, sizeof(info.interfaceSpeedInfo));
    info.interfaceSpeedInfo.speedType = INTERFACE_SPEED_PARALLEL;
    info.interfaceSpeedInfo.speedIsValid = true;
    parallelInterfaceSpeed& parallel = info.interfaceSpeedInfo.parallelSpeed;
    parallel.maxSpeed = scsi.version == 1 ? 5.0 : 10.0;
    snprintf(parallel.maxModeName, sizeof(parallel.maxModeName), "%s", scsi.version == 1 ? "FAST-5" : "FAST-10");
    parallel.maxModeNameValid = true;
}

void tScsiGather::diagnostic_Pages()
{
    const eInterfaceType interface = device->drive_info.interfaceType;
    if (interface == USB_INTERFACE || interface == MMC_INTERFACE || interface == SD_INTERFACE ||
        interface == IEEE_1394_INTERFACE)
    {
        return;
    }
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(DIAGNOSTIC_PAGE_LENGTH, alignment());
    if (!buffer)
    {
        return;
    }
    tBytes data;
    // The list came back when its 4-byte header did, naming page 00h.
    const auto listReply = [&] {
        // Refreshes data after each receive; the loop at the end relies on the last call having
        // found at least the four header bytes.
        data = scsi_Returned_Data(device, buffer.get(), DIAGNOSTIC_PAGE_LENGTH);
        return scsi_Field_Returned(data, 0, 4) && data[0] == 0 && data[1] == 0;
    };
    // The first try asks for page 00h directly. Version 2 drives skip it and go to the second form
    // below.
    bool listed = scsi.version > 2 &&
                  scsi_Receive_Diagnostic_Results(device, true, SCSI_DIAGNOSTIC_PAGE_SUPPORTED_PAGES, DIAGNOSTIC_PAGE_LENGTH, buffer.get(),
                                                  DIAGNOSTIC_TIMEOUT_SECONDS) == STATUS_SUCCESS &&
                  listReply();
    if (!listed)
    {
        // Clears what the first try may have left, so that it cannot be taken for the second
        // answer.
        memset(buffer.get(), 0, DIAGNOSTIC_PAGE_LENGTH);
        if (scsi.version >= 2)
        {
            // Four zero bytes are a request for page 00h with no parameters. SEND DIAGNOSTIC
            // selects the page, and the receive that follows, without a page code of its own,
            // fetches it; the two must stay together in this order.
            tAlignedBuffer request = make_Zeroed_Aligned_Buffer(4, alignment());
            listed = request &&
                     scsi_Send_Diagnostic(device, 0, true, false, false, false, 4, request.get(), 4,
                                          DIAGNOSTIC_TIMEOUT_SECONDS) == STATUS_SUCCESS &&
                     scsi_Receive_Diagnostic_Results(device, false, SCSI_DIAGNOSTIC_PAGE_SUPPORTED_PAGES,
                                                     DIAGNOSTIC_PAGE_LENGTH, buffer.get(),
                                                     DIAGNOSTIC_TIMEOUT_SECONDS) == STATUS_SUCCESS &&
                     listReply();
        }
    }
    if (!listed)
    {
        return;
    }
    // Takes the smaller of the length the page claims and what came back after the header: a claim
    // of 10 with 12 bytes returned gives 8 entries.
    const size_t entries = std::min<size_t>(drive_data::be16(data, 2), data.size() - 4);
    const bool makerDrive = get_Korvane_Family(device) == KORVANE;
    for (size_t index = 0; index < entries; ++index)
    {
        switch (data[4 + index])
        {
        case SCSI_DIAGNOSTIC_PAGE_TRANSLATE_ADDRESS:
            feature("Translate Address");
            break;
        case SCSI_DIAGNOSTIC_PAGE_REBUILD_ASSIST:
            feature("Rebuild Assist");
            break;
        case KORVANE_DIAGNOSTIC_PAGE_REMANUFACTURE:
            // Vendor page codes carry this meaning only on the maker's own drives, so other
            // families get no feature from them.
            if (makerDrive)
            {
                feature("Korvane Remanufacture");
            }
            break;
        case KORVANE_DIAGNOSTIC_PAGE_IDD:
            if (makerDrive)
            {
                feature("Korvane In Drive Diagnostics (IDD)");
            }
            break;
        default:
            break;
        }
    }
}

[[nodiscard]] opStatus tScsiGather::gather()
{
    // Has to come first: it wipes whatever the caller's record held, and would wipe the results of
    // any step placed before it.
    memset(&info, 0, sizeof(info));
    inquiry();
    info.adapterInformation = device->drive_info.adapter_info;
    const eInterfaceType interface = device->drive_info.interfaceType;
    const eDriveType driveType = device->drive_info.driveType;
    if ((interface == SCSI_INTERFACE || interface == RAID_INTERFACE) && driveType != ATA_DRIVE &&
        driveType != NVME_DRIVE)
    {
        // The count field is one byte wide, so 300 units are reported as 255 and not as the
        // wrapped 44.
        info.lunCount = static_cast<uint8_t>(std::min<uint32_t>(get_Number_Of_Logical_Units(device), UINT8_MAX));
    }
    // Each gather fills what the drive gives; a page it refuses leaves its part unset.
    (void)get_SCSI_VPD_Data(device, &info, &scsi);
    // Must precede the log pages: the log step divides byte counters by the logical sector size
    // found here, and gives no block count while that size is 0.
    read_Capacity();
    protection_Features();
    security_Protocols();
    // Marks endurance as not reported, since 0 would read as an unworn drive. It must be set
    // before the log step, which may replace it with a real percentage.
    info.percentEnduranceUsed = -1.0;
    // Only version 2 is probed this way, with a request that transfers no data; success alone
    // shows support.
    if (scsi.version == 2 && scsi_Persistent_Reserve_In(device, 0, 0, nullptr) == STATUS_SUCCESS)
    {
        feature("Persistent Reservations");
    }
    (void)get_SCSI_Log_Data(device, &info, &scsi);
    (void)get_SCSI_Mode_Data(device, &info, &scsi);
    // Runs after the log and mode steps so that a speed already found by an earlier step wins over
    // the assumed one.
    default_Interface_Speed();
    diagnostic_Pages();
    (void)get_SCSI_Report_Op_Codes_Data(device, &info, &scsi);
    // Returned whatever the steps found; a caller has to look at the valid and unknown flags in
    // the record to learn what the drive answered.
    return STATUS_SUCCESS;
}
} // namespace

[[nodiscard]] opStatus get_SCSI_Drive_Information(tDevice* device, driveInformationSAS_SATA* driveInfo)
{
    // Both pointers are used without further checks from here on. On this error the caller's
    // record is left untouched, not cleared.
    if (driveInfo == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return tScsiGather(device, *driveInfo).gather();
}

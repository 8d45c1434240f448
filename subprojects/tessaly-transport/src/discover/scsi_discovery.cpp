// SCSI device discovery and the inquiry, serial number and capacity helpers.
#include "scsi_discovery.h"

#include "ata_identify.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "memory_safety.h"
#include "nvme_cmds.h"
#include "nvme_discovery.h"
#include "passthrough_quirks.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "scsi_version_descriptors.h"
#include "scsi_vpd_pages.h"
#include "string_utils.h"
#include "type_conversion.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{
// Bytes 0-4 must be present before anything else runs: read_Inquiry_Facts,
// read_Version_Descriptor_Claims and the ASMedia test index them without a check of their own.
// fill_In_Device_Info ends the discovery with a command failure when fewer came back.
constexpr size_t INQUIRY_HEADER_LENGTH = 5;   // standard inquiry bytes 0-4, the additional length last

// ---------------------------------------------------------------------------
// Product identity the inquiry quirks compare with. These stand in for the
// maker's own product names and codes, in the shapes the rules expect.
// ---------------------------------------------------------------------------
constexpr const char* OLDER_USB_DRIVE_PRODUCTS[] = {"KRV OneTouch 1"};          // answered with the legacy bridge CDBs
// Compared only after the upper-case vendor KORVANE has matched, and against the whole trimmed
// product text, so an entry must be written without padding.
constexpr const char* NEC_BRIDGE_USB_PRODUCTS[] = {"KRV Portable N1", "KRV Portable N2", "KRV Desktop N3"};
constexpr const char* MAKER_BRIDGE_FIRMWARE_CODES[] = {"KB01"};
constexpr const char* MAKER_NAS_ENCLOSURE_PRODUCTS[] = {"KRV Home NAS"};
// Used under both the Korvane and the Gallint vendor; a new entry takes effect in both branches of
// set_Quirks_By_Inquiry.
constexpr const char* FAMILY_USB_DRIVE_PRODUCTS[] = {"GLT Expansion"};

// Compared only when the vendor is "Generic-". The compare is case-sensitive, which is why both
// spellings of MS-PRO are listed. "Compact Flash" is also compared by its literal text in
// fill_In_Device_Info, so the two must stay the same.
constexpr const char* CARD_READER_PRODUCTS[] = {"MS/MS-PRO",      "MS/MS-Pro",     "xD-Picture",   "SD/MMC",
                                                "SD/MemoryStick", "SM/xD-Picture", "Compact Flash"};

// Whole-text, case-sensitive compare. The array length is deduced, so a list can grow without a
// count to maintain.
template <size_t N>
bool is_One_Of(std::string_view text, const char* const (&list)[N])
{
    for (const char* entry : list)
    {
        if (text == entry)
        {
            return true;
        }
    }
    return false;
}

bool begins_With(std::string_view text, std::string_view prefix)
{
    // substr cuts to the text's own length, so a text shorter than the prefix gives false instead
    // of reading past its end: "AS" does not begin with "ASMT".
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Printable copy of a fixed field into a string of fieldLength + 1 bytes.
void copy_Printable(char* destination, size_t destinationSize, const uint8_t* source, size_t length, bool trim)
{
    safe_memset(destination, destinationSize, 0, destinationSize);
    // The last byte of the destination stays zero as the terminator: a 16-byte field goes whole
    // into 17 bytes, but only 15 of its bytes would go into 16. The destination must have at least
    // one byte, or the subtraction wraps.
    const size_t count = length < destinationSize ? length : destinationSize - 1;
    for (size_t i = 0; i < count; ++i)
    {
        // A byte that cannot be printed becomes a space, so the characters after it keep their
        // places; with trim, such bytes at either end fall away.
        destination[i] = safe_Is_Printable(source[i]) != 0 ? static_cast<char>(source[i]) : ' ';
    }
    if (trim)
    {
        remove_Leading_And_Trailing_Whitespace_Len(destination, destinationSize);
    }
}

bool is_Usb_Nvme_Passthrough(uint32_t type)
{
    // Relies on the order of the pass-through type values: both ends count, and a new USB-to-NVMe
    // type is recognised only when its value lies between these two. The discovery uses this
    // answer to keep ATA commands away and to choose the NVMe fill.
    return type >= NVME_PASSTHROUGH_JMICRON && type <= NVME_PASSTHROUGH_REALTEK;
}

// ---------------------------------------------------------------------------
// Quirk sets: which flags a known bridge or translator gets, as rows of the
// same shape as the adapter quirk table (and applied by its applier).
// ---------------------------------------------------------------------------
constexpr tAdapterQuirkRow quirk_Set(uint32_t passthroughType, uint8_t driveType, int16_t turafLevel, uint32_t mxfer,
                                     uint32_t mptxfer, uint32_t mptlength, uint64_t set, uint64_t cleared = 0,
                                     uint32_t allowedNvmeCommands = 0)
{
    // The bus and the IDs stay empty because these rows are chosen by code and never looked up.
    // The media type is kept, so only the discovery steps decide it.
    return tAdapterQuirkRow{ADAPTER_INFO_UNKNOWN, 0,     0,      QUIRK_ANY_REVISION, passthroughType,
                            driveType,            QUIRK_KEEP_MEDIA, turafLevel, mxfer, mptxfer,
                            mptlength,            set,   cleared, allowedNvmeCommands};
}

constexpr uint32_t KEEP_PT = QUIRK_KEEP_PASSTHROUGH;
constexpr int16_t KEEP_LEVEL = QUIRK_KEEP_TURAF_LEVEL;
// All four read/write size flags together, for translators that are given every one of them.
constexpr uint64_t RW_ALL = quirk::RW6 | quirk::RW10 | quirk::RW12 | quirk::RW16;

// Keeps the drive type and uses SAT, so the device is not called NVMe yet. decide_Sat_Or_Nvme
// changes it to NVME_PASSTHROUGH_REALTEK later, when the ATA identify answers with names but no
// world wide name.
constexpr tAdapterQuirkRow REALTEK_NVME_SET =
    quirk_Set(ATA_PASSTHROUGH_SAT, 0, 34, 524288, 4096, 0,
              quirk::TURAF | quirk::RWVALID | RW_ALL | quirk::NLP | quirk::NLPS | quirk::NMSP | quirk::NRSUPOP |
                  quirk::SECPROT | quirk::NSATVPD | quirk::TSPIU | quirk::SPIO | quirk::PEMUNV | quirk::NOMMPIO);
// Applied before the firmware or default set below. Both of those keep the TURAF level, so the 11
// written here survives them.
constexpr tAdapterQuirkRow MAKER_USB_SET = quirk_Set(KEEP_PT, 0, 11, 0, 0, 0, quirk::TURAF);
constexpr tAdapterQuirkRow MAKER_BRIDGE_FIRMWARE_SET =
    quirk_Set(ATA_PASSTHROUGH_SAT, 0, KEEP_LEVEL, 524288, 0, 0,
              quirk::NMP | quirk::NLP | quirk::NRSUPOP | quirk::SECPROT | quirk::RWVALID | RW_ALL | quirk::ATA28 |
                  quirk::NCHK | quirk::NDMA | quirk::NSATVPD,
              quirk::CHK | quirk::RS | quirk::RSTD);
constexpr tAdapterQuirkRow MAKER_USB_DEFAULT_SET =
    quirk_Set(KEEP_PT, 0, KEEP_LEVEL, 524288, 130560, 0,
              quirk::RWVALID | quirk::RW10 | quirk::RW16 | quirk::UNA | quirk::NLPS | quirk::NSATVPD |
                  quirk::NRSUPOP | quirk::SECPROT | quirk::RS | quirk::RSTD | quirk::CHK);
// Leaves the pass-through type alone because detect_ASMedia_Nvme_Bridge writes it right after. The
// basic set that follows changes only the type, LIMPT and the allowed commands, so it is meant to
// lie on top of this one.
constexpr tAdapterQuirkRow ASMEDIA_NVME_SET =
    quirk_Set(KEEP_PT, NVME_DRIVE, 33, 524288, 0, 0,
              quirk::TURAF | quirk::NA1 | quirk::RWVALID | quirk::RW10 | quirk::RW16 | quirk::NLP | quirk::NMP |
                  quirk::NRSUPOP);
// An ASMedia bridge whose packet commands fail: Identify and Get Log Page only.
constexpr tAdapterQuirkRow ASMEDIA_BASIC_SET =
    quirk_Set(NVME_PASSTHROUGH_ASMEDIA_BASIC, 0, KEEP_LEVEL, 0, 0, 0, quirk::LIMPT, 0,
              nvme_allowed::ANY_IDENTIFY | nvme_allowed::GET_LOG_PAGE);
// Applied only once the NVMe fill has worked; try_JMicron_Nvme has already set the pass-through
// type by then, hence the kept value.
constexpr tAdapterQuirkRow JMICRON_NVME_SET =
    quirk_Set(KEEP_PT, NVME_DRIVE, 13, 524288, 0, 65535,
              quirk::TURAF | quirk::NA1 | quirk::SECPROT | quirk::RWVALID | RW_ALL | quirk::NLPS | quirk::NRSUPOP,
              quirk::SECPROTI512);
// Host adapters named by the SAT vendor of the ATA Information page.
constexpr tAdapterQuirkRow PMCS_SAT_SET =
    quirk_Set(ATA_PASSTHROUGH_SAT, 0, KEEP_LEVEL, 65024, 0, 0,
              RW_ALL | quirk::NMSP | quirk::NRSUPOP | quirk::CHK | quirk::FDMA);
constexpr tAdapterQuirkRow LSI_SAT_SET = quirk_Set(ATA_PASSTHROUGH_SAT, 0, KEEP_LEVEL, 1052160, 1052160, 0,
                                                   RW_ALL | quirk::NRSUPOP | quirk::SECPROT | quirk::CHK);
// Leaves out RW12, which the two rows above set through RW_ALL.
constexpr tAdapterQuirkRow LINUX_SAT_SET =
    quirk_Set(ATA_PASSTHROUGH_SAT, 0, KEEP_LEVEL, 2097152, 2097152, 0,
              quirk::RW6 | quirk::RW10 | quirk::RW16 | quirk::NLP | quirk::REPALLOP | quirk::SECPROT | quirk::CHK);

// ---------------------------------------------------------------------------
// What standard INQUIRY data says
// ---------------------------------------------------------------------------
struct tInquiryFacts
{
    // A view, not a copy: it points into the inquiry bytes kept in the device record, so those
    // must not be rewritten while a discovery runs.
    std::span<const uint8_t> data;   // the bytes the drive returned, at most 96
    // Below 2, set_Quirks_By_Inquiry uses only its rules for old bridges, SAT is tried only over
    // USB unless the adapter is known, and neither NVMe bridge rule can match.
    uint8_t responseFormat;
    uint8_t versionByte;
    uint8_t deviceType;
    char vendor[INQ_DATA_T10_VENDOR_ID_LEN + 1];
    char product[INQ_DATA_PRODUCT_ID_LEN + 1];
    char revision[INQ_DATA_PRODUCT_REV_LEN + 1];

    // A byte the drive did not return holds no bit: each flag reads clear.
    uint8_t byte(size_t offset) const { return offset < data.size() ? data[offset] : 0; }
    bool hisup() const { return (byte(3) & 0x10) != 0; }
    bool byte1Bit1() const { return (byte(1) & 0x02) != 0; }
    bool cmdque() const { return (byte(7) & 0x02) != 0; }
};

// A text field of the inquiry data, empty when the drive did not return all of it.
void copy_Returned_Text(char* destination, size_t destinationSize, std::span<const uint8_t> data, size_t offset,
                        size_t width, bool trim)
{
    // All or nothing: a name cut short could match or miss a table entry by accident. With 20
    // bytes returned, the vendor in bytes 8-15 is read, while the product starting at byte 16
    // comes out empty.
    if (!scsi_Field_Returned(data, offset, width))
    {
        safe_memset(destination, destinationSize, 0, destinationSize);
        return;
    }
    copy_Printable(destination, destinationSize, data.data() + offset, width, trim);
}

// The standard inquiry header (bytes 0-4) is in data; the fields past the
// returned bytes stay empty.
tInquiryFacts read_Inquiry_Facts(std::span<const uint8_t> data)
{
    tInquiryFacts facts{};
    facts.data = data;
    facts.responseFormat = data[3] & 0x0F;
    facts.versionByte = data[2];
    // The low five bits are the device type; the qualifier in the upper three is dropped. 7Fh
    // gives 1Fh, which set_By_Device_Type treats as unknown.
    facts.deviceType = data[0] & 0x1F;
    // The three names are trimmed here, so the later compares use plain text: a field of "ATA" and
    // five spaces equals "ATA".
    copy_Returned_Text(facts.vendor, sizeof(facts.vendor), data, 8, INQ_DATA_T10_VENDOR_ID_LEN, true);
    copy_Returned_Text(facts.product, sizeof(facts.product), data, 16, INQ_DATA_PRODUCT_ID_LEN, true);
    copy_Returned_Text(facts.revision, sizeof(facts.revision), data, 32, INQ_DATA_PRODUCT_REV_LEN, true);
    return facts;
}

// Known USB bridges and drives recognised by their inquiry strings.
void set_Quirks_By_Inquiry(tDevice* device, const tInquiryFacts& facts)
{
    // The compares are case-sensitive, so "Korvane" and "KORVANE" lead to different branches with
    // different pass-through types. The first branch that matches is the only one taken.
    const std::string_view vendor = facts.vendor;
    const std::string_view product = facts.product;
    const std::string_view revision = facts.revision;
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    tDriveInfo& info = device->drive_info;
    // Old-format data never reaches the rules further down. All it can lead to here is the Cypress
    // pass-through on a USB interface, or no change at all.
    if (facts.responseFormat < 2)
    {
        if (vendor == "Korvane")
        {
            char internalModel[41] = {};
            // The 40 characters end at byte 93, so the drive must have returned at least 94 bytes.
            // A shorter answer leaves the text empty, and the rule below then does not apply.
            copy_Returned_Text(internalModel, sizeof(internalModel), facts.data, 54, 40, true);
            if (product == "External Drive" && internalModel[0] != '\0')
            {
                hacks.passthroughType = ATA_PASSTHROUGH_CYPRESS;
                info.interfaceType = USB_INTERFACE;
            }
        }
        else if (vendor != "Gallint")
        {
            // Old bridges report the product where the vendor belongs.
            char oldProduct[INQ_DATA_PRODUCT_ID_LEN + 1] = {};
            // Sixteen characters from byte 8, so this text runs across the vendor field and into
            // the first half of the product field.
            copy_Returned_Text(oldProduct, sizeof(oldProduct), facts.data, 8, INQ_DATA_PRODUCT_ID_LEN, true);
            if (is_One_Of(oldProduct, OLDER_USB_DRIVE_PRODUCTS))
            {
                hacks.passthroughType = ATA_PASSTHROUGH_CYPRESS;
                info.interfaceType = USB_INTERFACE;
            }
        }
        return;
    }
    if (vendor == "ATA")
    {
        // "ATA" is the vendor name a SAT translator reports for an ATA drive, so the pass-through
        // type needs no further evidence.
        hacks.passthroughType = ATA_PASSTHROUGH_SAT;
    }
    else if (vendor == "Realtek" && contains(product, "9210"))
    {
        apply_Adapter_Quirk_Row(device, REALTEK_NVME_SET);
    }
    else if ((vendor == "SMI" && product == "USB DISK") || (vendor.empty() && revision == "8.07"))
    {
        // An unnamed stick is told by its revision alone. An answer cut before the end of the
        // vendor field also reads as an empty vendor, but its revision is then empty too and
        // cannot equal "8.07".
        hacks.passthroughType = ATA_PASSTHROUGH_UNKNOWN;
        info.mediaType = MEDIA_SSM_FLASH;
    }
    else if (vendor == "KORVANE" && is_One_Of(product, NEC_BRIDGE_USB_PRODUCTS))
    {
        hacks.passthroughType = ATA_PASSTHROUGH_NEC;
        hacks.NSATVPD = true;
        info.interfaceType = USB_INTERFACE;
    }
    else if (vendor == "Korvane")
    {
        // The common settling goes first, then exactly one of the four cases below. The firmware
        // code is asked before the product, so a listed bridge firmware wins over a listed product
        // name, and the default set is for devices that match neither.
        apply_Adapter_Quirk_Row(device, MAKER_USB_SET);
        info.interfaceType = USB_INTERFACE;
        if (is_One_Of(revision, MAKER_BRIDGE_FIRMWARE_CODES))
        {
            apply_Adapter_Quirk_Row(device, MAKER_BRIDGE_FIRMWARE_SET);
        }
        else if (is_One_Of(product, MAKER_NAS_ENCLOSURE_PRODUCTS))
        {
            hacks.UNA = true;
        }
        else if (is_One_Of(product, FAMILY_USB_DRIVE_PRODUCTS))
        {
            hacks.SCTSM = true;
        }
        else
        {
            apply_Adapter_Quirk_Row(device, MAKER_USB_DEFAULT_SET);
        }
    }
    else if (vendor == "Gallint")
    {
        apply_Adapter_Quirk_Row(device, MAKER_USB_SET);   // the same settling as the maker's own bridges
        info.interfaceType = USB_INTERFACE;
        if (is_One_Of(product, FAMILY_USB_DRIVE_PRODUCTS))
        {
            hacks.SCTSM = true;
        }
    }
}

// Standards the version descriptors claim.
struct tClaims
{
    bool usb = false;
    bool sat = false;
    bool ata = false;
};

tClaims read_Version_Descriptor_Claims(std::span<const uint8_t> inquiry)
{
    tClaims claims;
    // The additional length counts the bytes after byte 4, so adding 4 gives the index of the last
    // byte reported. With 31 that is 35, and the loop stops at once; with 71 it is 75, and every
    // descriptor is looked at.
    const uint32_t reported = inquiry[4] + 4U;
    // Looks at seven two-byte descriptors, in bytes 58 to 71. The loop ends at the first one
    // outside either the length the device reports or the bytes that came back.
    for (uint32_t offset = 58; offset <= 70; offset += 2)
    {
        if (offset >= reported || !scsi_Field_Returned(inquiry, offset, 2))
        {
            break;
        }
        // The upper 11 bits name the standard and the lower 5 its revision, so the shift makes all
        // revisions compare equal: 1EC0h and 1EC2h both give F6h.
        const uint16_t standard = be16_At(inquiry, offset) >> 5;
        const bool usb = standard == SCSI_STANDARD_USB || standard == SCSI_STANDARD_UAS || standard == SCSI_STANDARD_UAS_2;
        const bool sat = standard >= SCSI_STANDARD_SAT && standard <= SCSI_STANDARD_SAT_4;
        const bool ata = (standard >= SCSI_STANDARD_ATA_ATAPI_6 && standard <= SCSI_STANDARD_ATA8_ACS) ||
                         standard == SCSI_STANDARD_ACS;
        if (!claims.usb && usb)
        {
            claims.usb = true;
        }
        else if (!claims.sat && sat)
        {
            claims.sat = true;
        }
        else if (!claims.ata && ata)
        {
            claims.ata = true;
        }
    }
    return claims;
}

// Inquiry bits that only parallel SCSI and SAS targets set: no SAT behind them.
bool rules_Out_Sat(const tInquiryFacts& facts, uint8_t scsiVersion, bool usbInterface)
{
    // Bytes that were not returned read as zero, so an answer that ends before byte 56 leaves the
    // last three bits clear instead of ruling SAT out.
    const auto d = [&facts](size_t offset) { return facts.byte(offset); };
    const bool normaca = (d(3) & 0x20) != 0;
    const bool mchngr = (d(6) & 0x08) != 0;
    const bool addr16 = (d(6) & 0x01) != 0;
    const bool wbus16 = (d(7) & 0x20) != 0;
    const bool sync = (d(7) & 0x10) != 0;
    const bool ius = (d(56) & 0x01) != 0;
    const bool qas = (d(56) & 0x02) != 0;
    const bool clocking = (d(56) & 0x0C) != 0;
    if (normaca || mchngr || addr16 || wbus16 || sync || ius || qas || clocking)
    {
        return true;
    }
    // These bits are evidence only up to version 5; for a higher version they decide nothing.
    if (scsiVersion <= 5 && ((d(6) & 0x06) != 0 || (d(7) & 0x44) != 0))
    {
        return true;
    }
    // Vendor-specific bits count against SAT only away from USB. The interface type must therefore
    // be settled before this is called, since a device still marked as SCSI would be judged more
    // strictly.
    const bool vendorSpecific = (d(6) & 0x20) != 0 || (d(7) & 0x01) != 0;
    return vendorSpecific && !usbInterface;
}

// The state of one discovery run.
struct tDiscovery
{
    tDevice* device;
    tInquiryFacts facts;
    // Sense key Not Ready with additional code 3Ah. It keeps the full path from asking for a
    // capacity and a Compact Flash reader from being tried for SAT.
    bool mediumNotPresent = false;
    bool readCapacity = false;
    // Whether an ATA drive behind SAT is still worth a try. It starts from the version byte; the
    // device type, the inquiry bits, the names, enabled protection and a found NVMe bridge clear
    // it, while a version descriptor claim can set it again.
    bool trySat = false;
    tClaims claims;
    // A version descriptor named ATA or SAT and the names did not say NVMe. It lets fast_Ata_Path
    // send the identify on any interface.
    bool claimed = false;
    // A guess from the vendor name and the inquiry bits that a USB-to-NVMe bridge may be
    // answering. Only with this set does a failed SAT check lead to try_JMicron_Nvme, so ordinary
    // SAT bridges never get that attempt.
    bool bridgeCandidate = false;
    bool ownList = false;
    // The page 89h step already ran the SAT check, whatever came of it, so decide_Sat_Or_Nvme does
    // not send the identify a second time.
    bool satChecked = false;
    // The SAT check started from page 89h succeeded. From then on the media type it left is not
    // replaced by what page B1h says.
    bool page89Seen = false;
    bool pemunvLike = false;
    // Set by both NVMe fills before their result is known, so a failed fill is not repeated at the
    // end of the discovery.
    bool nvmeFillTried = false;
    bool cardReader = false;
    // The drive took the ATA identify but failed it: what it is stays
    // unknown, and the discovery fails rather than call it a SCSI device.
    bool identifyFailed = false;
};

// Runs before the version descriptors are read. Clearing trySat here is therefore not final: a
// descriptor claim on an adapter from the table turns it on again in fill_In_Device_Info.
void set_By_Device_Type(tDiscovery& d)
{
    tDriveInfo& info = d.device->drive_info;
    const bool reportedHacks = info.passThroughHackSet.hacksSetByAdapterID;
    switch (d.facts.deviceType)
    {
    case 0x00:
        // Flash sticks recognised by their inquiry strings keep their media type.
        if (info.mediaType != MEDIA_SSM_FLASH)
        {
            info.mediaType = MEDIA_HDD;
        }
        d.readCapacity = true;
        break;
    case 0x01:
        info.mediaType = MEDIA_TAPE;
        d.readCapacity = true;
        d.trySat = false;
        break;
    case 0x04:
    case 0x05:
    case 0x07:
    case 0x0F:
        info.mediaType = MEDIA_OPTICAL;
        d.readCapacity = true;
        d.trySat = false;
        break;
    case 0x0C:
        info.mediaType = MEDIA_HDD;
        d.readCapacity = true;
        d.trySat = false;
        break;
    case 0x0E:
        info.mediaType = MEDIA_SSM_FLASH;
        d.readCapacity = true;
        // SAT is tried for type 0Eh only when the adapter table already knows the bridge; other
        // devices of this type are treated as plain flash media.
        d.trySat = d.trySat && reportedHacks;
        break;
    case 0x14:
        info.mediaType = MEDIA_HDD;
        // Recorded here because the type itself says so. read_Block_Device_Characteristics fills
        // the zoned type only while it is still "not zoned", so page B1h cannot replace this.
        info.zonedDeviceType = ZONED_TYPE_HOST_MANAGED;
        d.readCapacity = true;
        break;
    default:
        // An unknown media type also makes decide_Sat_Or_Nvme skip its whole SAT step, so trySat
        // being turned on again later has no effect there.
        info.mediaType = MEDIA_UNKNOWN;
        d.readCapacity = false;
        d.trySat = false;
        break;
    }
}

// An ASMedia USB-to-NVMe bridge answers a 38-byte INQUIRY with 60h 23h in bytes 36-37.
void detect_ASMedia_Nvme_Bridge(tDiscovery& d)
{
    tDevice* device = d.device;
    const tInquiryFacts& f = d.facts;
    const std::string_view vendor = f.vendor;
    const std::string_view product = f.product;
    const bool named = begins_With(vendor, "ASMT") || begins_With(vendor, "ASMedia") || contains(product, "ASM236X") ||
                       contains(product, "NVME") || begins_With(vendor, "Korvane") || vendor == "Varco";
    // Every condition must hold before the second INQUIRY is sent, so devices that merely share a
    // name prefix are not troubled with it. f.data[4] needs no length check because the five
    // header bytes are known to be present.
    if (!named || f.hisup() || f.byte1Bit1() || f.responseFormat < 2 || f.data[4] != 0x47 || !f.cmdque())
    {
        return;
    }
    constexpr uint32_t ASMEDIA_INQUIRY_LENGTH = 38;
    tAlignedBuffer inquiry = make_Zeroed_Aligned_Buffer(ASMEDIA_INQUIRY_LENGTH, device->os_info.minimumAlignment);
    if (!inquiry || scsi_Inquiry(device, inquiry.get(), ASMEDIA_INQUIRY_LENGTH, 0, false, false) != STATUS_SUCCESS)
    {
        return;
    }
    const std::span<const uint8_t> answer = scsi_Returned_Data(device, inquiry.get(), ASMEDIA_INQUIRY_LENGTH);
    if (!scsi_Field_Returned(answer, 36, 2) || answer[36] != 0x60 || answer[37] != 0x23)
    {
        return;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    // The set keeps the pass-through type, so the type is written separately, and both come before
    // the identify, which is the test of that path.
    apply_Adapter_Quirk_Row(device, ASMEDIA_NVME_SET);
    hacks.passthroughType = NVME_PASSTHROUGH_ASMEDIA;
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(NVME_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!identify || nvme_Identify(device, identify.get(), 0, 1) != STATUS_SUCCESS)
    {
        // Goes on top of the first set: the NVMe drive type and the transfer limits stay, while
        // the type and the allowed commands narrow to the basic form. A failed allocation ends
        // here as well.
        apply_Adapter_Quirk_Row(device, ASMEDIA_BASIC_SET);
    }
    d.trySat = false;
}

bool is_Bridge_Candidate_Vendor(std::string_view vendor)
{
    return begins_With(vendor, "JMic") || begins_With(vendor, "Korvane") || vendor == "Varco";
}

void apply_Candidate_Rule(tDiscovery& d)
{
    const tInquiryFacts& f = d.facts;
    const tDevice* device = d.device;
    // The bridge claims SAT but names no ATA standard, and its vendor is one whose bridges may
    // hold NVMe drives. A match turns trySat on even when an earlier step had cleared it, because
    // the NVMe try comes only after a failed SAT check.
    if (!is_Usb_Nvme_Passthrough(device->drive_info.passThroughHackSet.passthroughType) &&
        is_Bridge_Candidate_Vendor(f.vendor) && d.claims.sat && !d.claims.ata && f.hisup() && !f.byte1Bit1() &&
        f.responseFormat > 1 && f.cmdque())
    {
        d.trySat = true;
        d.bridgeCandidate = true;
    }
}

// The NVMe fill through the bridge. When the bridge was only a guess, a
// failure leaves no NVMe path.
[[nodiscard]] opStatus fill_Nvme_Behind_Bridge(tDiscovery& d)
{
    // Set before the result is known, so that neither the full path nor the end of
    // fill_In_Device_Info tries the same fill again.
    d.nvmeFillTried = true;
    const opStatus status = fill_In_NVMe_Device_Info(d.device);
    if (status == STATUS_SUCCESS)
    {
        d.device->drive_info.driveType = NVME_DRIVE;
    }
    else if (d.pemunvLike || d.bridgeCandidate)
    {
        d.device->drive_info.passThroughHackSet.passthroughType = PASSTHROUGH_NONE;
    }
    return status;
}

// A SAT-claiming bridge that is not an ATA drive may be a JMicron USB-to-NVMe bridge.
void try_JMicron_Nvme(tDiscovery& d)
{
    tDevice* device = d.device;
    // The type must be in place before the fill, which talks through it. The quirk row follows
    // only on success, so a wrong guess sets none of its flags; the type then becomes
    // PASSTHROUGH_NONE, not the one held before.
    device->drive_info.passThroughHackSet.passthroughType = NVME_PASSTHROUGH_JMICRON;
    d.nvmeFillTried = true;
    if (fill_In_NVMe_Device_Info(device) == STATUS_SUCCESS)
    {
        apply_Adapter_Quirk_Row(device, JMICRON_NVME_SET);
    }
    else
    {
        device->drive_info.passThroughHackSet.passthroughType = PASSTHROUGH_NONE;
    }
}

void copy_Inquiry_Serial(tDevice* device, std::span<const uint8_t> inquiry)
{
    // Bytes 36-55 of the inquiry data, as the drive wrote them; none when it did not return them all.
    copy_Returned_Text(device->drive_info.serialNumber, sizeof(device->drive_info.serialNumber), inquiry, 36,
                       SERIAL_NUM_LEN, false);
}

[[nodiscard]] opStatus read_Unit_Serial_Number(tDevice* device)
{
    // Four header bytes and a serial number of 20 characters.
    constexpr uint32_t PAGE_LENGTH = 24;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        perror("Error allocating memory to read the unit serial number");
        return STATUS_MEMORY_FAILURE;
    }
    tDriveInfo& info = device->drive_info;
    scsiPageView view{};
    // Only a failed allocation is reported as an error. A device without the page gives success,
    // and the serial number stays as fill_In_Device_Info cleared it.
    if (scsi_Read_Vpd_Page(device, page.get(), PAGE_LENGTH, 0x80, &view) != STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    const uint16_t pageLength = be16_At(view.page, 2);
    // A longer serial number is cut to its first 20 characters: a page length of 32 still copies
    // 20. The check below then asks only for the bytes that are used.
    const size_t length = pageLength < SERIAL_NUM_LEN ? pageLength : SERIAL_NUM_LEN;
    // A serial number the drive cut short is not its serial number: it stays unknown.
    if (pageLength == 0 || !scsi_Field_Returned(view.page, 4, length))
    {
        return STATUS_SUCCESS;
    }
    copy_Printable(info.serialNumber, sizeof(info.serialNumber), view.page.data() + 4, length, true);
    char* serial = info.serialNumber;
    // Chooses its rule by the vendor name in the record, so the names must have been stored from
    // the inquiry data before any serial number is read.
    korvane_Serial_Number_Cleanup(info.T10_vendor_ident, &serial, sizeof(info.serialNumber));
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus read_Device_Identification(tDevice* device)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(INQ_RETURN_DATA_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        perror("Error allocating memory to read device identification VPD page");
        return STATUS_MEMORY_FAILURE;
    }
    scsiPageView view{};
    if (scsi_Read_Vpd_Page(device, page.get(), INQ_RETURN_DATA_LENGTH, 0x83, &view) == STATUS_SUCCESS &&
        scsi_Field_Returned(view.page, 8, 8))
    {
        // Byte 8 follows the four-byte page header and the four-byte header of the first
        // designator, so these are the first eight bytes of that designator.
        device->drive_info.worldWideName = be64_At(view.page, 8);
    }
    return STATUS_SUCCESS;
}

void read_Block_Device_Characteristics(tDiscovery& d)
{
    tDevice* device = d.device;
    tAlignedBuffer page =
        make_Zeroed_Aligned_Buffer(VPD_BLOCK_DEVICE_CHARACTERISTICS_LEN, device->os_info.minimumAlignment);
    if (!page)
    {
        perror("Error allocating memory to read block device characteistics VPD page");
        return;
    }
    tDriveInfo& info = device->drive_info;
    scsiPageView view{};
    // A device already known as flash keeps its media type, and its zoned field is not looked at
    // either.
    if (scsi_Read_Vpd_Page(device, page.get(), VPD_BLOCK_DEVICE_CHARACTERISTICS_LEN,
                           VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS, &view) != STATUS_SUCCESS ||
        info.mediaType == MEDIA_SSM_FLASH)
    {
        return;
    }
    // Each field decides only when the drive returned it.
    const blockDeviceCharacteristics characteristics = decode_Block_Device_Characteristics(view.page);
    const uint16_t rotationRate = characteristics.rotationRate;
    // A rate of 1 means a medium that does not rotate, and 0401h to FFFEh is a speed in turns per
    // minute: 1C20h is 7200, a hard disk. Any other value leaves the media type as it was.
    if (characteristics.rotationRateReturned && rotationRate == 0x0001 && !d.page89Seen)
    {
        info.mediaType = MEDIA_SSD;
    }
    else if (characteristics.rotationRateReturned && rotationRate >= 0x0401 && rotationRate <= 0xFFFE)
    {
        if (!d.page89Seen)
        {
            info.mediaType = MEDIA_HDD;
        }
        // A drive that reports a speed speaks against the guessed NVMe bridge. With trySat
        // cleared, decide_Sat_Or_Nvme no longer counts the device as eligible, so the guess is not
        // followed there.
        if (d.bridgeCandidate)
        {
            d.trySat = false;
        }
    }
    const uint8_t productType = characteristics.productType;
    // Comes after the rotation rate on purpose: a memory card type replaces the solid state or
    // hard disk answer just given.
    if (characteristics.productTypeReturned && productType >= 1 && productType <= 7 && !d.page89Seen)
    {
        info.mediaType = MEDIA_SSM_FLASH;
    }
    if (info.zonedDeviceType == ZONED_TYPE_NOT_ZONED && characteristics.zonedReturned)
    {
        switch (characteristics.zoned)
        {
        case 1:
            info.zonedDeviceType = ZONED_TYPE_HOST_AWARE;
            break;
        case 2:
            info.zonedDeviceType = ZONED_TYPE_DEVICE_MANAGED;
            break;
        case 3:
            info.zonedDeviceType = ZONED_TYPE_RESERVED;
            break;
        default:
            break;
        }
    }
}

// The supported VPD pages: the device's own list, or one built from what the
// device claims.
[[nodiscard]] opStatus walk_Vpd_Pages(tDiscovery& d)
{
    tDevice* device = d.device;
    tDriveInfo& info = device->drive_info;
    passthroughHacks& hacks = info.passThroughHackSet;
    // A record that came with NVPD (and UNA) still reads its serial number;
    // NVPD learned here stops the walk.
    const bool noVpdBefore = hacks.NVPD;
    constexpr uint32_t MAX_PAGES = INQ_RETURN_DATA_LENGTH;
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(INQ_RETURN_DATA_LENGTH, device->os_info.minimumAlignment);
    if (!list)
    {
        fprintf(stderr, "Error allocating memory for supported VPD pages!\n");
        return STATUS_MEMORY_FAILURE;
    }
    std::array<uint8_t, MAX_PAGES> pages{};
    uint32_t pageCount = 0;
    scsiPageView view{};
    // A list cut before its own length (and before the allocation was filled)
    // names an unknown part of the pages: it is no list, and the built one
    // stands in for it.
    if (!hacks.UNA && scsi_Read_Vpd_Page(device, list.get(), INQ_RETURN_DATA_LENGTH, 0x00, &view) == STATUS_SUCCESS &&
        !scsi_Page_Cut_Short(view, scsi_Returned_Data(device, list.get(), INQ_RETURN_DATA_LENGTH),
                             INQ_RETURN_DATA_LENGTH) &&
        !is_Buffer_All_Zero(view.page.data(), static_cast<uint32_t>(view.page.size())))
    {
        // The list is the page codes the drive returned, never past its page length.
        const std::span<const uint8_t> listed = view.page.subspan(4);
        // The view never exceeds the allocation it was read into, and the array is as long as that
        // allocation, so the codes fit without a further limit.
        pageCount = static_cast<uint32_t>(listed.size());
        std::copy(listed.begin(), listed.end(), pages.begin());
        d.ownList = true;
    }
    else
    {
        // No bounds check is needed: the branches below add at most five codes.
        const auto add = [&pages, &pageCount](uint8_t page) { pages[pageCount++] = page; };
        // With UNA set, the walk asks for the serial number page and nothing else.
        if (hacks.UNA)
        {
            add(0x80);
        }
        else
        {
            // The order of the built list matters: page 89h goes before B1h, because a successful
            // SAT check sets page89Seen, and the B1h step consults that before it touches the
            // media type.
            const uint8_t version = info.scsiVersion;
            const uint8_t type = d.facts.deviceType;
            add(0x00);
            add(0x80);
            if (version >= 3)
            {
                add(0x83);
            }
            if (d.trySat && !hacks.NSATVPD)
            {
                add(0x89);
            }
            if (version >= 3 && (type == 0x00 || type == 0x0E || type == 0x14))
            {
                add(0xB1);
            }
        }
    }
    for (uint32_t i = 0; i < pageCount && (noVpdBefore || !hacks.NVPD); ++i)
    {
        switch (pages[i])
        {
        case 0x80:
            (void)read_Unit_Serial_Number(device);  // a page it cannot read leaves the serial number empty
            break;
        case 0x83:
            (void)read_Device_Identification(device);  // a page it cannot read leaves no world wide name
            break;
        case 0x89:
            // Only types up to ATA_PASSTHROUGH_UNKNOWN run the SAT check. trySat is not asked
            // here, so a device that lists page 89h itself is checked even when an earlier step
            // cleared that flag.
            if (hacks.passthroughType <= ATA_PASSTHROUGH_UNKNOWN)
            {
                const int sat = check_SAT_Compliance_And_Set_Drive_Type(device);
                if (sat == 0)
                {
                    d.page89Seen = true;
                }
                else if (sat == SAT_CHECK_DRIVE_ERROR)
                {
                    // Neither a settling command nor an NVMe try follows: the drive did take the
                    // command. full_Path sees the flag, skips the last SAT decision and reports
                    // failure.
                    d.identifyFailed = true;
                }
                else
                {
                    (void)scsi_Test_Unit_Ready(device, nullptr);  // settles the bridge; its answer does not matter
                    if (d.bridgeCandidate)
                    {
                        try_JMicron_Nvme(d);
                    }
                }
                d.satChecked = true;
            }
            break;
        case 0xB1:
            read_Block_Device_Characteristics(d);
            break;
        default:
            break;
        }
    }
    // With no successful check from a listed page 89h, the flag spares a later
    // check_SAT_Compliance_And_Set_Drive_Type the page request; it goes straight to the ATA
    // identify.
    if (d.ownList && !d.page89Seen)
    {
        hacks.NSATVPD = true;
    }
    return STATUS_SUCCESS;
}

// The capacity of a drive that answers READ CAPACITY.
[[nodiscard]] opStatus read_Capacity(tDiscovery& d)
{
    tDevice* device = d.device;
    tDriveInfo& info = device->drive_info;
    readCapacityAnswer sixteen{};
    // A device that refuses READ CAPACITY is no error here: read_Scsi_Capacity still returns
    // success with an answer that holds no capacity. What remains is a failed allocation.
    if (read_Scsi_Capacity(device, info.scsiVersion, &info.geometrySources.readCapacity, &sixteen) !=
        STATUS_SUCCESS)
    {
        return STATUS_MEMORY_FAILURE;
    }
    decide_Capacity_And_Geometry(device);
    if (sixteen.protectionReturned)
    {
        info.piExponent = sixteen.protection.intervalExponent;
        if (sixteen.protection.enabled)
        {
            // The field counts from zero, so type 1 is coded as 0 and a coded 2 becomes 3; zero in
            // the record is left to mean no protection. A drive with protection enabled is taken
            // for a true SCSI drive, so SAT is dropped.
            info.currentProtectionType = static_cast<uint8_t>(sixteen.protection.type + 1);
            d.trySat = false;
        }
    }
    return STATUS_SUCCESS;
}

// The last SAT and NVMe decision of the full discovery.
void decide_Sat_Or_Nvme(tDiscovery& d)
{
    tDevice* device = d.device;
    tDriveInfo& info = device->drive_info;
    passthroughHacks& hacks = info.passThroughHackSet;
    // Leaves out devices the page walk has already checked, RAID members, drives already known as
    // NVMe, and device types without a known medium.
    const bool eligible = d.trySat && !d.page89Seen && !d.satChecked && info.driveType != RAID_DRIVE &&
                          info.driveType != NVME_DRIVE && info.mediaType != MEDIA_UNKNOWN;
    if (eligible)
    {
        // Stays true when the pass-through type is past the ATA ones and no check is made, so that
        // "failed" below also covers "not tried".
        bool satFailed = true;
        if (hacks.passthroughType <= ATA_PASSTHROUGH_UNKNOWN)
        {
            const int sat = check_SAT_Compliance_And_Set_Drive_Type(device);
            if (sat == SAT_CHECK_DRIVE_ERROR)
            {
                d.identifyFailed = true;
                return;
            }
            satFailed = sat != 0;
            const bridgeInfo& bridge = info.bridge_info;
            // A bridge that answers the ATA identify with names only may be a USB-to-NVMe bridge.
            d.pemunvLike = !satFailed && bridge.childWWN == 0 && bridge.childDriveMN[0] != '\0' &&
                           bridge.childDriveSN[0] != '\0' && bridge.childDriveFW[0] != '\0';
        }
        // A bridge type that is already set comes first, then the vendor guess after a failed
        // check, then the names-only identify. The last two exclude each other, since pemunvLike
        // needs a check that succeeded.
        if (is_Usb_Nvme_Passthrough(hacks.passthroughType))
        {
            if (d.bridgeCandidate)
            {
                try_JMicron_Nvme(d);
            }
            else
            {
                (void)fill_Nvme_Behind_Bridge(d);  // a failed fill resets the pass-through type itself
            }
        }
        else if (satFailed && d.bridgeCandidate)
        {
            try_JMicron_Nvme(d);
        }
        else if (d.pemunvLike)
        {
            // The type goes in before the fill that uses it. pemunvLike is set here, so a failed
            // fill takes it back to PASSTHROUGH_NONE.
            hacks.passthroughType = NVME_PASSTHROUGH_REALTEK;
            (void)fill_Nvme_Behind_Bridge(d);  // a failed fill resets the pass-through type itself
        }
    }
    // A device already known to sit behind a USB-to-NVMe bridge reads its
    // drive's identity through the bridge.
    if (!d.nvmeFillTried && is_Usb_Nvme_Passthrough(hacks.passthroughType))
    {
        (void)fill_Nvme_Behind_Bridge(d);  // a failed fill resets the pass-through type itself
    }
}

[[nodiscard]] opStatus fast_Ata_Path(tDiscovery& d)
{
    tDevice* device = d.device;
    tDriveInfo& info = device->drive_info;
    // Not trying is a success: the device simply stays what the earlier steps made of it.
    if (!d.trySat || info.passThroughHackSet.passthroughType > ATA_PASSTHROUGH_UNKNOWN)
    {
        return STATUS_SUCCESS;
    }
    // Without a descriptor claim, the ATA identify goes only to a device whose vendor begins with
    // "ATA" or that sits on one of these three interfaces, so a plain SCSI drive is not sent a
    // foreign command.
    if (!d.claimed && !begins_With(d.facts.vendor, "ATA") && info.interfaceType != IEEE_1394_INTERFACE &&
        info.interfaceType != IDE_INTERFACE && info.interfaceType != USB_INTERFACE)
    {
        return STATUS_SUCCESS;
    }
    if (info.driveType == ATAPI_DRIVE || info.driveType == LEGACY_TAPE_DRIVE)
    {
        return STATUS_SUCCESS;
    }
    const opStatus status = fill_In_ATA_Drive_Info(device);
    if (status == STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    if (status == STATUS_COMMAND_FAILURE)
    {
        return STATUS_FAILURE;   // a drive error: the kind of device is unknown
    }
    // Without a bridge guess, the status of the identify is the answer of this path. serial_Path
    // differs: there a failed SAT check leaves a SCSI drive and still succeeds.
    if (!d.bridgeCandidate)
    {
        return status;
    }
    try_JMicron_Nvme(d);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus serial_Path(tDiscovery& d, std::span<const uint8_t> inquiry)
{
    tDevice* device = d.device;
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    const uint8_t version = device->drive_info.scsiVersion;
    // The same test as in full_Path; change both together. UNA outweighs NVPD, so such a device is
    // still asked for its serial number page, while the others fall back to the serial number in
    // the inquiry data.
    if ((!hacks.NVPD && version > 1) || hacks.UNA)
    {
        if (read_Unit_Serial_Number(device) != STATUS_SUCCESS)
        {
            return STATUS_MEMORY_FAILURE;
        }
    }
    else
    {
        copy_Inquiry_Serial(device, inquiry);
    }
    if (version > 2 && !hacks.NVPD && read_Device_Identification(device) != STATUS_SUCCESS)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (d.trySat)
    {
        const int sat = check_SAT_Compliance_And_Set_Drive_Type(device);
        if (sat == SAT_CHECK_DRIVE_ERROR)
        {
            return STATUS_FAILURE;
        }
        if (sat != 0 && d.bridgeCandidate)
        {
            try_JMicron_Nvme(d);
        }
    }
    return STATUS_SUCCESS;
}

// The logical units REPORT LUNS lists in a 16-byte answer: its list length
// (bytes 0-3) over 8. An answer without its list length could not be read,
// and counts 1 as a failed command does; an answer cut before the end of its
// list and of the allocation counts the entries that came back (1 when none
// did: the unit answering is one).
uint32_t report_Logical_Units(tDevice* device)
{
    // Room for the eight-byte header and one entry is enough, because the count comes from the
    // list length: a length of 24 gives three units although only one entry fits.
    constexpr uint32_t LUN_LIST_ASKED = 16;
    constexpr uint32_t LUN_LIST_HEADER = 8;
    constexpr uint32_t LUN_ENTRY = 8;
    tAlignedBuffer luns = make_Zeroed_Aligned_Buffer(LUN_LIST_ASKED, device->os_info.minimumAlignment);
    if (!luns || scsi_Report_Luns(device, 0, LUN_LIST_ASKED, luns.get()) != STATUS_SUCCESS)
    {
        return 1;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, luns.get(), LUN_LIST_ASKED);
    if (!scsi_Field_Returned(returned, 0, 4))
    {
        return 1;
    }
    const uint32_t listLength = be32_At(returned, 0);
    const uint32_t listed = listLength / LUN_ENTRY;
    // The sum is made in 64 bits so that a list length near the 32-bit limit cannot wrap. Example:
    // 12 bytes returned with a list length of 16 is cut, no whole entry came, and the count is 1.
    const bool cut = returned.size() < LUN_LIST_ASKED && returned.size() < uint64_t{LUN_LIST_HEADER} + listLength;
    if (!cut)
    {
        return listed;
    }
    const uint32_t came = returned.size() > LUN_LIST_HEADER
                              ? static_cast<uint32_t>((returned.size() - LUN_LIST_HEADER) / LUN_ENTRY)
                              : 0;
    return came == 0 ? 1 : std::min(listed, came);
}

[[nodiscard]] opStatus full_Path(tDiscovery& d, std::span<const uint8_t> inquiry)
{
    tDevice* device = d.device;
    tDriveInfo& info = device->drive_info;
    const passthroughHacks& hacks = info.passThroughHackSet;
    // REPORT LUNS is not sent to devices of version 2 or below, nor over USB or IEEE 1394; they
    // count as one unit.
    if (info.scsiVersion <= 2 || info.interfaceType == USB_INTERFACE || info.interfaceType == IEEE_1394_INTERFACE)
    {
        info.numberOfLUs = 1;
    }
    else
    {
        info.numberOfLUs = report_Logical_Units(device);
    }

    if ((!hacks.NVPD && info.scsiVersion > 1) || hacks.UNA)
    {
        const opStatus status = walk_Vpd_Pages(d);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    else
    {
        copy_Inquiry_Serial(device, inquiry);
    }

    // The capacity step is taken whether or not the device is asked: a
    // device not asked (no medium, a type without a capacity) told none.
    info.geometrySources.readCapacity = tGeometryAnswer{};
    info.geometrySources.readCapacity.given = true;
    // Must run before decide_Sat_Or_Nvme: enabled protection found in the answer clears trySat,
    // which that step reads.
    if (d.readCapacity && !d.mediumNotPresent && read_Capacity(d) != STATUS_SUCCESS)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (!d.identifyFailed)
    {
        decide_Sat_Or_Nvme(d);
    }
    // Decided once more, although read_Capacity may already have done so, because an ATA or NVMe
    // identify can have answered since.
    decide_Capacity_And_Geometry(device);
    report_Bridge_Capacity_Disagreement(device);
    return d.identifyFailed ? STATUS_FAILURE : STATUS_SUCCESS;
}

// These three are padded to eight characters because they are compared with the raw field of the
// page, which is not trimmed. An entry of another length would never match.
const char* const SAT_VENDOR_PMCS = "PMCS    ";
const char* const SAT_VENDOR_LSI = "LSI     ";
const char* const SAT_VENDOR_LINUX = "linux   ";
} // namespace

uint8_t get_Bit_Range_Uint8(uint8_t value, uint8_t msb, uint8_t lsb)
{
    // The size must agree with the member that is filled, since the helper works on a value of any
    // width; the result is asked for in one byte as well.
    genericint_t input{};
    input.sizeInBytes = 1;
    input.u8 = value;
    return generic_Get_Bit_Range(input, 1, msb, lsb).u8;
}

bool is_Varco_Vendor_String(const char* vendor)
{
    // Compares only the first five characters, so a longer name that begins this way also counts,
    // unlike the whole-name compare in set_Quirks_By_Inquiry.
    return vendor != nullptr && strncmp(vendor, "Varco", 5) == 0;
}

bool is_Korvane_Vendor_String(const char* vendor)
{
    return vendor != nullptr && strncmp(vendor, "Korvane", 7) == 0;
}

bool is_KORVANE_Vendor_String(const char* vendor)
{
    // Differs from the function above only in case, and the case must stay significant:
    // korvane_Serial_Number_Cleanup treats the two spellings by different rules.
    return vendor != nullptr && strncmp(vendor, "KORVANE", 7) == 0;
}

void copy_Inquiry_Data(const uint8_t* inquiryBuffer, tDriveInfo* driveInfo)
{
    // No length is passed, so the caller must supply at least 36 bytes of inquiry data; the
    // revision field ends at byte 35.
    if (inquiryBuffer == nullptr || driveInfo == nullptr)
    {
        return;
    }
    copy_Printable(driveInfo->T10_vendor_ident, sizeof(driveInfo->T10_vendor_ident), inquiryBuffer + 8,
                   INQ_DATA_T10_VENDOR_ID_LEN, true);
    copy_Printable(driveInfo->product_identification, sizeof(driveInfo->product_identification), inquiryBuffer + 16,
                   INQ_DATA_PRODUCT_ID_LEN, true);
    copy_Printable(driveInfo->product_revision, sizeof(driveInfo->product_revision), inquiryBuffer + 32,
                   INQ_DATA_PRODUCT_REV_LEN, true);
}

void copy_Serial_Number(const uint8_t* pageBuffer, uint32_t bufferLength, char* serialNumber,
                        uint32_t serialNumberSize)
{
    // Four bytes is the least accepted, since the page length sits in bytes 2-3. With exactly
    // four, nothing is left to copy and the serial number becomes empty.
    if (pageBuffer == nullptr || serialNumber == nullptr || bufferLength <= 3 || serialNumberSize == 0)
    {
        return;
    }
    safe_memset(serialNumber, serialNumberSize, 0, serialNumberSize);
    const uint32_t pageLength = be16_At(std::span(pageBuffer, bufferLength), 2);
    // Never past the bytes present, and always room for the terminator.
    const uint32_t present = bufferLength - 4;
    // The smallest of three limits wins. With a 24-byte buffer, a page length of 30 and a 16-byte
    // string, 30 is cut to the 20 bytes present and then to 15 characters and the terminator.
    uint32_t length = pageLength < present ? pageLength : present;
    length = length < serialNumberSize - 1 ? length : serialNumberSize - 1;
    safe_memcpy(serialNumber, serialNumberSize, pageBuffer + 4, length);
    const uint32_t checked = length < SERIAL_NUM_LEN ? length : static_cast<uint32_t>(SERIAL_NUM_LEN);
    for (uint32_t i = 0; i < checked; ++i)
    {
        if (safe_Is_Printable(static_cast<unsigned char>(serialNumber[i])) == 0)
        {
            serialNumber[i] = ' ';
        }
    }
    remove_Leading_And_Trailing_Whitespace_Len(serialNumber, serialNumberSize);
}

void copy_Read_Capacity_Info(uint32_t* logicalBlockSize, uint32_t* physicalBlockSize, uint64_t* maxLBA,
                             uint16_t* lowestAlignedLBA, const uint8_t* buffer, bool isReadCapacity16)
{
    if (logicalBlockSize == nullptr || physicalBlockSize == nullptr || maxLBA == nullptr ||
        lowestAlignedLBA == nullptr || buffer == nullptr)
    {
        return;
    }
    // The caller's buffer holds 16 bytes for the 16-byte form, 8 for the other.
    const std::span<const uint8_t, 16> capacity16(buffer, 16);
    const std::span<const uint8_t, 8> capacity10(buffer, 8);
    if (isReadCapacity16)
    {
        *maxLBA = be64_At(capacity16, 0);
        *logicalBlockSize = be32_At(capacity16, 8);
        // The physical block is the logical block times a power of two: 512 with an exponent of 3
        // gives 4096. The shift is made in 64 bits and then cut to 32.
        const uint8_t exponent = capacity16[13] & 0x0F;
        *physicalBlockSize = static_cast<uint32_t>(static_cast<uint64_t>(*logicalBlockSize) << exponent);
        *lowestAlignedLBA = static_cast<uint16_t>(be16_At(capacity16, 14) & 0x3FFF);
    }
    else
    {
        *maxLBA = be32_At(capacity10, 0);
        *logicalBlockSize = be32_At(capacity10, 4);
        *physicalBlockSize = *logicalBlockSize;
        *lowestAlignedLBA = 0;
    }
}

readCapacityAnswer decode_Read_Capacity(std::span<const uint8_t> returned, bool sixteenByte)
{
    readCapacityAnswer answer{};
    if (!sixteenByte)
    {
        // Both fields must have come back whole; otherwise the answer keeps its zero values with
        // every flag false.
        answer.capacityReturned = scsi_Field_Returned(returned, 0, 8);
        if (answer.capacityReturned)
        {
            answer.maxLBA = be32_At(returned, 0);
            answer.logicalBlockSize = be32_At(returned, 4);
            // A last block of zero, the marker of a drive too large for this form, or a block size
            // of zero names no capacity. read_Capacity_16_Wanted then asks for the 16-byte form.
            answer.capacityNamed = answer.maxLBA != 0 && answer.maxLBA != READ_CAPACITY_10_TOO_LARGE &&
                                   answer.logicalBlockSize != 0;
        }
        return answer;
    }
    // Only the capacity itself is required. The later fields each carry their own flag, so an
    // answer of just 12 bytes still gives a capacity while protection, exponent and alignment stay
    // unknown.
    answer.capacityReturned = scsi_Field_Returned(returned, 0, 12);
    if (!answer.capacityReturned)
    {
        return answer;
    }
    answer.maxLBA = be64_At(returned, 0);
    answer.logicalBlockSize = be32_At(returned, 8);
    answer.capacityNamed =
        answer.maxLBA != 0 && answer.maxLBA != READ_CAPACITY_16_NO_CAPACITY && answer.logicalBlockSize != 0;
    answer.protectionReturned = scsi_Field_Returned(returned, 12, 1);
    if (answer.protectionReturned)
    {
        // Hands over at most bytes 0-13 and never more than came back, because first() must not be
        // asked for more than the span holds: 13 returned bytes are passed as 13.
        answer.protection = decode_Read_Capacity_16_Protection(returned.first(std::min<size_t>(returned.size(), 14)));
    }
    answer.exponentReturned = scsi_Field_Returned(returned, 13, 1);
    if (answer.exponentReturned)
    {
        answer.physicalBlockExponent = returned[13] & 0x0F;
    }
    answer.alignmentReturned = scsi_Field_Returned(returned, 14, 2);
    if (answer.alignmentReturned)
    {
        // Only the low 14 bits are the alignment; the upper two bits of this field have other
        // meanings.
        answer.lowestAlignedLBA = static_cast<uint16_t>(be16_At(returned, 14) & 0x3FFF);
    }
    return answer;
}

opStatus scsi_Read_Capacity_Answer(tDevice* device, bool sixteenByte, readCapacityAnswer* answer)
{
    if (device == nullptr || answer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *answer = {};
    const uint32_t length = sixteenByte ? READ_CAPACITY_16_LEN : READ_CAPACITY_10_LEN;
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = sixteenByte ? scsi_Read_Capacity_16(device, data.get(), length)
                                        : scsi_Read_Capacity_10(device, data.get(), static_cast<uint16_t>(length));
    // Only a successful command is decoded, and only the bytes that came back; after any failure
    // the caller sees the cleared answer.
    if (status == STATUS_SUCCESS)
    {
        *answer = decode_Read_Capacity(scsi_Returned_Data(device, data.get(), length), sixteenByte);
    }
    return status;
}

bool read_Capacity_16_Wanted(const readCapacityAnswer* tenByte, uint8_t scsiVersion)
{
    // Besides standing in for a missing or unnamed capacity, the 16-byte form is asked of every
    // device above version 3, as it alone carries protection, physical block size and alignment. A
    // version 3 drive that named its capacity in the short form is not asked again.
    return tenByte == nullptr || !tenByte->capacityNamed || scsiVersion > 3;
}

opStatus read_Scsi_Capacity(tDevice* device, uint8_t scsiVersion, tGeometryAnswer* capacity,
                            readCapacityAnswer* sixteenByte)
{
    if (device == nullptr || capacity == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *capacity = {};
    readCapacityAnswer ten{};
    readCapacityAnswer sixteen{};
    const opStatus tenStatus = scsi_Read_Capacity_Answer(device, false, &ten);
    if (tenStatus == STATUS_MEMORY_FAILURE)
    {
        return tenStatus;
    }
    // A null pointer stands for a command that did not succeed, which read_Capacity_Geometry and
    // the test below receive in place of an empty answer. Only a failed allocation ends the
    // function early.
    const readCapacityAnswer* tenAnswer = tenStatus == STATUS_SUCCESS ? &ten : nullptr;
    const readCapacityAnswer* sixteenAnswer = nullptr;
    if (read_Capacity_16_Wanted(tenAnswer, scsiVersion))
    {
        const opStatus sixteenStatus = scsi_Read_Capacity_Answer(device, true, &sixteen);
        if (sixteenStatus == STATUS_MEMORY_FAILURE)
        {
            return sixteenStatus;
        }
        sixteenAnswer = sixteenStatus == STATUS_SUCCESS ? &sixteen : nullptr;
    }
    *capacity = read_Capacity_Geometry(tenAnswer, sixteenAnswer);
    if (sixteenByte != nullptr)
    {
        *sixteenByte = sixteenAnswer != nullptr ? sixteen : readCapacityAnswer{};
    }
    return STATUS_SUCCESS;
}

// Works in place and by vendor: for Korvane and Varco it removes padding zeros and undoes reversed
// text, for KORVANE it only cuts the length, and any other vendor's serial number stays untouched.
void korvane_Serial_Number_Cleanup(const char* vendorID, char** serialNumber, size_t serialNumberSize)
{
    if (vendorID == nullptr || serialNumber == nullptr || *serialNumber == nullptr || serialNumberSize == 0)
    {
        return;
    }
    char* serial = *serialNumber;
    const auto cut_To = [serial, serialNumberSize](size_t length) {
        if (length < serialNumberSize)
        {
            serial[length] = '\0';
        }
    };
    // Moves the rest forward together with its terminator: for "00001234" and a count of 4, five
    // bytes move. Dropping the whole text or more leaves it empty.
    const auto drop_Front = [serial, serialNumberSize](size_t count) {
        const size_t length = safe_strnlen(serial, serialNumberSize);
        if (count >= length)
        {
            serial[0] = '\0';
            return;
        }
        safe_memmove(serial, serialNumberSize, serial + count, length - count + 1);
    };
    // Knows nothing of the text's length, so each caller first makes sure that count characters
    // exist. A count of zero gives true.
    const auto zero_Run = [](const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            if (text[i] != '0')
            {
                return false;
            }
        }
        return true;
    };
    const size_t length = safe_strnlen(serial, serialNumberSize - 1);
    if (is_Korvane_Vendor_String(vendorID) || is_Varco_Vendor_String(vendorID))
    {
        // "00000000ABCDEFGH" becomes "ABCDEFGH". This comes before the test for reversed text, so
        // leading zeros alone never cause a reversal.
        if (length >= 8 && zero_Run(serial, 8))
        {
            drop_Front(8);
            cut_To(KORVANE_SERIAL_NUMBER_LEN);
            return;
        }
        // Anything but zeros after the eighth character means the text is in normal order; it then
        // loses at most four leading zeros. Texts of eight characters or fewer count as having an
        // empty tail and go on to the reversal test.
        const bool tailAllZero = length <= 8 || zero_Run(serial + 8, length - 8);
        if (!tailAllZero)
        {
            if (length >= 4 && zero_Run(serial, 4))
            {
                drop_Front(4);
                cut_To(KORVANE_SERIAL_NUMBER_LEN);
            }
            return;
        }
        // Written back to front by some bridges: read it reversed.
        char original[SERIAL_NUM_LEN + 1] = {};
        const size_t kept = length < SERIAL_NUM_LEN ? length : SERIAL_NUM_LEN;
        safe_memcpy(original, sizeof(original), serial, kept);
        char reversed[SERIAL_NUM_LEN + 1] = {};
        size_t out = 0;
        for (size_t i = kept; i-- > 0 && out < SERIAL_NUM_LEN;)
        {
            if (original[i] != '\0')
            {
                reversed[out++] = original[i];
            }
        }
        // The original order is kept unless the reversed text starts with zeros.
        // "HGFEDCBA00000000" reverses to "00000000ABCDEFGH" and gives "ABCDEFGH", while "ABCDEFGH"
        // reversed has no leading zeros and stays as it was.
        const char* source = original;
        size_t skip = 0;
        if (out >= 8 && zero_Run(reversed, 8))
        {
            source = reversed;
            skip = 8;
        }
        else if (out >= 4 && zero_Run(reversed, 4))
        {
            source = reversed;
            skip = 4;
        }
        // The buffer can be cleared first because the source is one of the two local copies, never
        // the buffer itself.
        safe_memset(serial, serialNumberSize, 0, serialNumberSize);
        const size_t available = safe_strnlen(source + skip, SERIAL_NUM_LEN + 1 - skip);
        const size_t copied = available < serialNumberSize - 1 ? available : serialNumberSize - 1;
        safe_memcpy(serial, serialNumberSize, source + skip, copied);
        cut_To(KORVANE_SERIAL_NUMBER_LEN);
    }
    else if (is_KORVANE_Vendor_String(vendorID))
    {
        cut_To(KORVANE_SERIAL_NUMBER_LEN);
    }
}

// Callers tell three results apart: 0 for an ATA or ATAPI drive behind SAT, SAT_CHECK_DRIVE_ERROR
// for a drive that took the identify but failed it, and anything else for no SAT. A changed or new
// return value must keep to that split.
int check_SAT_Compliance_And_Set_Drive_Type(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDriveInfo& info = device->drive_info;
    passthroughHacks& hacks = info.passThroughHackSet;
    if (info.driveType == ATAPI_DRIVE || info.driveType == LEGACY_TAPE_DRIVE)
    {
        return 2;
    }
    // Without the page, the ATA identify further down is the only test.
    if (!hacks.NVPD && !hacks.NSATVPD)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(VPD_ATA_INFORMATION_LEN, device->os_info.minimumAlignment);
        if (!page)
        {
            perror("Error allocating memory to read the ATA Information VPD page");
            return STATUS_MEMORY_FAILURE;
        }
        scsiPageView view{};
        const opStatus read = scsi_Inquiry(device, page.get(), VPD_ATA_INFORMATION_LEN, 0x89, true, false);
        if (read != STATUS_SUCCESS)
        {
            // On these interfaces a refused page ends the check, and no ATA identify is sent. On
            // the others the refusal is only remembered in NSATVPD, and the identify still
            // decides.
            if (info.interfaceType == MMC_INTERFACE || info.interfaceType == SD_INTERFACE ||
                info.interfaceType == NVME_INTERFACE)
            {
                return 2;
            }
            hacks.NSATVPD = true;
        }
        else if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), VPD_ATA_INFORMATION_LEN), 0x89, &view) ==
                 STATUS_SUCCESS)
        {
            // The translator's names, the signature and the command code are
            // each used only when the drive returned them.
            const std::span<const uint8_t> ata = view.page;
            bridgeInfo& bridge = info.bridge_info;
            copy_Returned_Text(bridge.t10SATvendorID, sizeof(bridge.t10SATvendorID), ata, 8, 8, false);
            copy_Returned_Text(bridge.SATproductID, sizeof(bridge.SATproductID), ata, 16, 16, false);
            copy_Returned_Text(bridge.SATfwRev, sizeof(bridge.SATfwRev), ata, 32, 4, false);
            // Taken straight from the page bytes, padding included, to compare with the
            // eight-character constants; it stays empty, and so matches none, when the field was
            // not returned whole.
            const std::string_view satVendor =
                scsi_Field_Returned(ata, 8, 8) ? std::string_view(reinterpret_cast<const char*>(ata.data() + 8), 8)
                                               : std::string_view{};
            const tAdapterQuirkRow* translatorSet = satVendor == SAT_VENDOR_PMCS    ? &PMCS_SAT_SET
                                                    : satVendor == SAT_VENDOR_LSI   ? &LSI_SAT_SET
                                                    : satVendor == SAT_VENDOR_LINUX ? &LINUX_SAT_SET
                                                                                    : nullptr;
            if (translatorSet != nullptr)
            {
                apply_Adapter_Quirk_Row(device, *translatorSet);
                // Marks the record as known: a later discovery of the same record then skips
                // set_Quirks_By_Inquiry and keeps the flags of this row.
                hacks.hacksSetByAdapterID = true;
            }
            // Signature of a parallel device: device 1 from its device register.
            if (scsi_Field_Returned(ata, 36, 8) && ata[36] == 0x00 && (ata[43] & 0x10) != 0)
            {
                info.ata_Options.isDevice1 = true;
            }
            // The command the translator used to identify the drive. A1h means a packet device and
            // ends the check at once; the other three only mark the drive as ATA, and the identify
            // below must still succeed. A missing byte reads as 00h and decides nothing.
            switch (scsi_Field_Returned(ata, 56, 1) ? ata[56] : 0x00)
            {
            case 0xEC:
            case 0x2F:
            case 0x47:
                info.mediaType = MEDIA_HDD;
                info.driveType = ATA_DRIVE;
                break;
            case 0xA1:
                info.mediaType = MEDIA_OPTICAL;
                info.driveType = ATAPI_DRIVE;
                return 0;
            default:
                break;
            }
        }
    }
    const opStatus identified = fill_In_ATA_Drive_Info(device);
    if (identified == STATUS_SUCCESS)
    {
        return 0;
    }
    if (identified == STATUS_COMMAND_FAILURE)
    {
        return SAT_CHECK_DRIVE_ERROR;   // the drive type stays as it was
    }
    // Also takes back an ATA drive type that the page may have set just above.
    info.driveType = SCSI_DRIVE;
    return 1;
}

// The order of steps is part of the result: names are stored before quirks are chosen, the
// interface is settled before the inquiry bits are judged, and trySat is narrowed step by step
// before one of three paths acts on it. The discovery level in the device flags picks the path.
[[nodiscard]] opStatus fill_In_Device_Info(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tDriveInfo& info = device->drive_info;
    passthroughHacks& hacks = info.passThroughHackSet;
    // Only an unknown type starts out as SCSI; a type set before, such as one from an adapter row,
    // is kept and steers the later checks.
    if (info.driveType == UNKNOWN_DRIVE)
    {
        info.driveType = SCSI_DRIVE;
    }
    tDiscovery d{};
    d.device = device;
    // What an earlier discovery of the handle read is not this one's.
    info.geometrySources = tGeometrySources{};

    scsiStatus readiness{};
    (void)scsi_Test_Unit_Ready(device, &readiness);  // the sense it leaves decides, not the status
    d.mediumNotPresent = readiness.senseKey == SENSE_KEY_NOT_READY && readiness.asc == 0x3A;

    tAlignedBuffer inquiry = make_Zeroed_Aligned_Buffer(INQ_RETURN_DATA_LENGTH, device->os_info.minimumAlignment);
    if (!inquiry)
    {
        perror("Error allocating memory for standard inquiry data (scsi)");
        return STATUS_MEMORY_FAILURE;
    }
    // Cleared before the INQUIRY, so a discovery that fails from here on does not leave the names
    // of an earlier one in the record.
    safe_memset(info.serialNumber, sizeof(info.serialNumber), 0, sizeof(info.serialNumber));
    safe_memset(info.T10_vendor_ident, sizeof(info.T10_vendor_ident), 0, sizeof(info.T10_vendor_ident));
    safe_memset(info.product_identification, sizeof(info.product_identification), 0,
                sizeof(info.product_identification));
    safe_memset(info.product_revision, sizeof(info.product_revision), 0, sizeof(info.product_revision));
    if (scsi_Inquiry(device, inquiry.get(), INQ_RETURN_DATA_LENGTH, 0, false, false) != STATUS_SUCCESS)
    {
        if (device->verbosityLevel > 1)
        {
            printf("Getting Standard Inquiry Data Failed\n");
        }
        return STATUS_COMMAND_FAILURE;
    }
    // The header (bytes 0-4) decides everything after; without it the drive
    // gave no standard inquiry data. The record keeps only the bytes returned.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, inquiry.get(), INQ_RETURN_DATA_LENGTH);
    if (!scsi_Field_Returned(returned, 0, INQUIRY_HEADER_LENGTH))
    {
        if (device->verbosityLevel > 1)
        {
            printf("Getting Standard Inquiry Data Failed\n");
        }
        return STATUS_COMMAND_FAILURE;
    }
    // Only the returned bytes are copied, so the area is zeroed first; otherwise a shorter answer
    // would leave the tail of an earlier one behind it.
    safe_memset(info.scsiVpdData.inquiryData, INQ_RETURN_DATA_LENGTH, 0, INQ_RETURN_DATA_LENGTH);
    safe_memcpy(info.scsiVpdData.inquiryData, INQ_RETURN_DATA_LENGTH, returned.data(), returned.size());
    // Spans the record's copy, cut to what came back. The facts and the paths below all read
    // through this view.
    const std::span<const uint8_t> kept(info.scsiVpdData.inquiryData, returned.size());
    d.facts = read_Inquiry_Facts(kept);
    safe_memcpy(info.T10_vendor_ident, sizeof(info.T10_vendor_ident), d.facts.vendor, sizeof(d.facts.vendor));
    safe_memcpy(info.product_identification, sizeof(info.product_identification), d.facts.product,
                sizeof(d.facts.product));
    safe_memcpy(info.product_revision, sizeof(info.product_revision), d.facts.revision, sizeof(d.facts.revision));
    const std::string_view vendor = d.facts.vendor;
    const std::string_view product = d.facts.product;

    // A row chosen by adapter ID is more exact than the inquiry strings, so the strings do not get
    // to change it.
    if (!hacks.hacksSetByAdapterID)
    {
        set_Quirks_By_Inquiry(device, d.facts);
    }

    info.scsiVersion = scsi_Version_From_Inquiry_Version(d.facts.versionByte);
    if (d.facts.versionByte == 0x00 || d.facts.versionByte == 0x81)
    {
        // With either of these two version bytes, SAT is tried only where a bridge is likely: on
        // USB, or behind an adapter already known.
        d.trySat = info.interfaceType == USB_INTERFACE || hacks.hacksSetByAdapterID;
    }
    else
    {
        d.trySat = true;
    }

    set_By_Device_Type(d);

    d.claims = read_Version_Descriptor_Claims(kept);
    // Must come before the SAT tests below, which are milder towards USB devices: old-format data
    // and vendor-specific bits rule SAT out only on other interfaces.
    if (info.interfaceType == SCSI_INTERFACE && (d.claims.usb || begins_With(vendor, "Korvane")))
    {
        info.interfaceType = USB_INTERFACE;
    }

    // A known adapter skips these tests, so odd inquiry bits from a listed bridge cannot stop SAT.
    if (d.trySat && !hacks.hacksSetByAdapterID)
    {
        if (d.facts.responseFormat < 2)
        {
            d.trySat = info.interfaceType == USB_INTERFACE;
        }
        if (rules_Out_Sat(d.facts, info.scsiVersion, info.interfaceType == USB_INTERFACE))
        {
            d.trySat = false;
        }
    }

    // Either the name or the pass-through type says NVMe, so the media type is known and ATA
    // commands are pointless.
    if (begins_With(vendor, "NVMe") || is_Usb_Nvme_Passthrough(hacks.passthroughType))
    {
        info.mediaType = MEDIA_NVM;
        d.trySat = false;
    }
    else if (hacks.hacksSetByAdapterID && hacks.passthroughType == PASSTHROUGH_NONE)
    {
        d.trySat = false;
    }

    if (vendor == "Generic-" && is_One_Of(product, CARD_READER_PRODUCTS))
    {
        d.cardReader = true;
        info.mediaType = MEDIA_SSM_FLASH;
        // Of the reader slots only Compact Flash can hold a card that speaks ATA, and only with a
        // card inserted is there anything to ask.
        d.trySat = d.trySat && product == "Compact Flash" && !d.mediumNotPresent;
    }

    // Runs after the quirks and names have been weighed, so its extra INQUIRY goes only to devices
    // whose bridge is still unidentified.
    if (!d.cardReader && !hacks.hacksSetByAdapterID && !is_Usb_Nvme_Passthrough(hacks.passthroughType))
    {
        detect_ASMedia_Nvme_Bridge(d);
    }

    // The name is asked before the descriptors: a device that calls itself NVMe is not tried for
    // SAT even when its bridge claims it.
    if (begins_With(vendor, "NVMe") || contains(product, "NVME") || contains(product, "NVMe"))
    {
        d.trySat = false;
    }
    else if (d.claims.ata || d.claims.sat)
    {
        d.claimed = true;
        if (hacks.hacksSetByAdapterID)
        {
            // For an adapter from the table the claim is enough, and it restores trySat even when
            // the device type or the row had cleared it.
            d.trySat = true;
        }
        else
        {
            apply_Candidate_Rule(d);
        }
    }
    else if (!hacks.hacksSetByAdapterID && d.trySat)
    {
        apply_Candidate_Rule(d);
    }

    // Placed after every step that can turn trySat on, so that for virtual disks and for KORVANE
    // drives still on a SCSI interface the flag stays off.
    const bool virtualDisk = begins_With(vendor, "Msft") && begins_With(product, "Virtual Disk");
    if ((info.interfaceType == SCSI_INTERFACE && begins_With(vendor, "KORVANE")) || virtualDisk)
    {
        d.trySat = false;
    }

    opStatus status = STATUS_SUCCESS;
    // Level 2 tries only the ATA identify, level 1 reads the serial number and world wide name and
    // checks SAT, and any other value runs the full discovery.
    switch (device->deviceFlags & DEVICE_DISCOVERY_LEVEL_MASK)
    {
    case 2:
        status = virtualDisk ? STATUS_SUCCESS : fast_Ata_Path(d);
        break;
    case 1:
        status = serial_Path(d, kept);
        break;
    default:
        // Returns directly because full_Path makes its own NVMe fill and capacity decision; the
        // steps after the switch serve only the two shorter paths.
        return full_Path(d, kept);
    }
    // The drive behind a USB-to-NVMe bridge is known by its own identity at
    // every level, as the full path knows it.
    if (status == STATUS_SUCCESS && !d.nvmeFillTried && is_Usb_Nvme_Passthrough(hacks.passthroughType))
    {
        (void)fill_Nvme_Behind_Bridge(d);  // a failed fill resets the pass-through type itself
    }
    // These paths ask no READ CAPACITY: the drive's own identify, where one
    // ran, gives the drive's capacity and geometry; a face it sits behind
    // was not asked, and its blocks stay unknown.
    decide_Capacity_And_Geometry(device);
    return status;
}

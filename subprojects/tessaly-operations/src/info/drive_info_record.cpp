// The small routines every drive-information gatherer uses to fill the
// record: the two list appenders, the supported-security-protocol list and
// the manufacture date digits, and the newest self-test.
#include "drive_info.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "dst_operations.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "security_protocols.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies name into a fixed entry, cut to the entry and always terminated.
template <size_t EntryLength>
bool append_Name(char (*entries)[EntryLength], uint8_t* count, uint8_t capacity, const char* name)
{
    // The count is checked against the capacity before it is used as an index. A refused call
    // leaves both the list and the count as they were.
    if (entries == nullptr || count == nullptr || name == nullptr || *count >= capacity)
    {
        return false;
    }
    char* entry = entries[*count];
    // One byte is kept back for the terminator, and strnlen reads no further than that. With
    // 8-byte entries, a ten-letter name is stored as its first 7 letters and a zero.
    const size_t length = strnlen(name, EntryLength - 1);
    memcpy(entry, name, length);
    entry[length] = '\0';
    ++*count;
    return true;
}

constexpr uint32_t SECURITY_PROTOCOL_LIST_LENGTH = 512;
constexpr uint32_t ATA_SECURITY_PAGE_LENGTH = 16;
constexpr uint32_t SECURITY_PROTOCOL_LIST_HEADER_LENGTH = 8;

// The ATA Device Server Password Security page: times and identifier as the
// page gives them, then the state bits.
void decode_ATA_Security_Page(const uint8_t* page, ataSecurityStatus* status)
{
    // The page pointer carries no length, so the caller must own at least 16 readable bytes here.
    const std::span<const uint8_t> bytes(page, ATA_SECURITY_PAGE_LENGTH);
    status->securityEraseUnitTimeMinutes = be16_At(bytes, 2);
    status->enhancedSecurityEraseUnitTimeMinutes = be16_At(bytes, 4);
    status->masterPasswordIdentifier = be16_At(bytes, 6);
    status->masterPasswordCapability = (page[8] & 0x01) != 0;
    status->enhancedEraseSupported = (page[9] & 0x20) != 0;
    status->securityCountExpired = (page[9] & 0x10) != 0;
    status->securityFrozen = (page[9] & 0x08) != 0;
    status->securityLocked = (page[9] & 0x04) != 0;
    status->securityEnabled = (page[9] & 0x02) != 0;
    status->securitySupported = (page[9] & 0x01) != 0;
}

// Failure is silent: if the allocation, the command or the length check fails, ataSecurityInfo
// keeps its earlier content and the caller's status does not change.
void read_ATA_Security_Page(tDevice* device, securityProtocolInfo* securityInfo)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(ATA_SECURITY_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return;
    }
    // The fields (bytes 2-9) are taken only when they all came back.
    constexpr size_t ATA_SECURITY_FIELDS = 10;
    // The returned length is asked for only after the command succeeded. Ten bytes are enough
    // although 16 are requested, because the decoder reads no byte past index 9.
    if (scsi_Security_Protocol_In(device, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD, 0, false,
                                  ATA_SECURITY_PAGE_LENGTH, page.get()) == STATUS_SUCCESS &&
        scsi_Returned_Data(device, page.get(), ATA_SECURITY_PAGE_LENGTH).size() >= ATA_SECURITY_FIELDS)
    {
        decode_ATA_Security_Page(page.get(), &securityInfo->ataSecurityInfo);
    }
}
} // namespace

bool add_Specification_To_Supported_List(char (*specificationsSupported)[MAX_SPEC_LENGTH],
                                         uint8_t* numberOfSpecificationsSupported, const char* name)
{
    return append_Name(specificationsSupported, numberOfSpecificationsSupported, MAX_SUPPORTED_SPECIFICATIONS,
                       name);
}

bool add_Feature_To_Supported_List(char (*featuresSupported)[MAX_FEATURE_LENGTH],
                                   uint8_t* numberOfFeaturesSupported, const char* name)
{
    return append_Name(featuresSupported, numberOfFeaturesSupported, MAX_SUPPORTED_FEATURES, name);
}

// Takes the caller's word that the list holds 512 bytes. A shorter buffer has to go through the
// span form, which stops at the span's own size.
[[nodiscard]]
opStatus fill_Security_Protocol_Info(tDevice* device, securityProtocolInfo* securityInfo,
                                     const uint8_t* supportedProtocolList)
{
    if (supportedProtocolList == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return fill_Security_Protocol_Info(device, securityInfo,
                                       std::span<const uint8_t>(supportedProtocolList, SECURITY_PROTOCOL_LIST_LENGTH));
}

// Flags are set here but never cleared, so whatever the record already holds remains. A list
// shorter than its 8-byte header is a failure, while a list that names no protocols is a success
// that leaves securityProtocolInfoValid untouched.
[[nodiscard]]
opStatus fill_Security_Protocol_Info(tDevice* device, securityProtocolInfo* securityInfo,
                                     std::span<const uint8_t> supportedProtocolList)
{
    if (device == nullptr || securityInfo == nullptr || supportedProtocolList.data() == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (supportedProtocolList.size() < SECURITY_PROTOCOL_LIST_HEADER_LENGTH)
    {
        return STATUS_FAILURE;
    }
    // Some devices give the length in the wrong byte order: the smaller reading wins.
    const std::span<const uint8_t> header = supportedProtocolList.first(SECURITY_PROTOCOL_LIST_HEADER_LENGTH);
    const uint16_t bigEndian = be16_At(header, 6);
    const uint16_t littleEndian = le16_At(header, 6);
    // Header bytes 00 03 read as 3 and as 768, and so do 03 00 the other way round; both orders
    // therefore end up as 3.
    const uint32_t length = std::min(bigEndian, littleEndian);
    if (length == 0)
    {
        return STATUS_SUCCESS;
    }
    securityInfo->securityProtocolInfoValid = true;
    // The end is the smallest of the announced length, the span's size and 512, so an overlong
    // length cannot lead past the buffer. A length of 3 gives end 11 and visits offsets 8, 9 and
    // 10.
    const size_t end = std::min<size_t>(8 + length, std::min<size_t>(supportedProtocolList.size(), SECURITY_PROTOCOL_LIST_LENGTH));
    for (size_t offset = 8; offset < end; ++offset)
    {
        const uint8_t protocol = supportedProtocolList[offset];
        // Codes 0x01 to 0x06 share one flag, and a code without a case is skipped without
        // affecting the status.
        switch (protocol)
        {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
            securityInfo->tcg = true;
            break;
        case 0x07:
            securityInfo->cbcs = true;
            break;
        case 0x20:
            securityInfo->tapeEncryption = true;
            break;
        case 0x21:
            securityInfo->dataEncryptionConfig = true;
            break;
        case 0x40:
            securityInfo->saCreationCapabilities = true;
            break;
        case 0x41:
            securityInfo->ikev2scsi = true;
            break;
        case 0xE7:
            securityInfo->sdAssociation = true;
            break;
        case 0xE8:
            securityInfo->dmtfSecurity = true;
            break;
        case 0xE9:
            securityInfo->nvmeReserved = true;
            break;
        case 0xEA:
            securityInfo->nvmeRPMB = true;
            break;
        case 0xEB:
            securityInfo->scsa = true;
            break;
        case 0xEC:
            securityInfo->jedecUFS = true;
            break;
        case 0xED:
            securityInfo->sdTrustedFlash = true;
            break;
        case 0xEE:
            securityInfo->ieee1667 = true;
            break;
        case SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD:
            securityInfo->ataDeviceServerSecurity = true;
            // This is the one protocol whose entry makes the loop send a further command. The flag
            // above is set first, so support is recorded even when the page cannot be read.
            read_ATA_Security_Page(device, securityInfo);
            break;
        default:
            break;
        }
    }
    return STATUS_SUCCESS;
}

// Takes one to four ASCII digits, so the largest result, 9999, fits in 16 bits. Unless value
// itself is null, a failed call leaves 0 in it.
bool parse_Manufacture_Date_Digits(const uint8_t* digits, size_t count, uint16_t* value)
{
    if (value == nullptr)
    {
        return false;
    }
    *value = 0;
    if (digits == nullptr || count == 0 || count > 4)
    {
        return false;
    }
    uint16_t result = 0;
    for (size_t index = 0; index < count; ++index)
    {
        if (digits[index] < '0' || digits[index] > '9')
        {
            return false;
        }
        // The number is built in a local, so a bad digit late in the text never exposes a partial
        // value. "2019" grows as 2, 20, 201, 2019.
        result = static_cast<uint16_t>(result * 10 + (digits[index] - '0'));
    }
    *value = result;
    return true;
}

// The caller must supply two readable digits. "01" to "53" are accepted; "00" and "54" both return
// false with the week set to 0, so a rejected number is not left behind.
bool parse_Manufacture_Week(const uint8_t* digits, uint16_t* week)
{
    constexpr uint16_t LAST_WEEK = 53;
    if (!parse_Manufacture_Date_Digits(digits, 2, week))
    {
        return false;
    }
    if (*week == 0 || *week > LAST_WEEK)
    {
        *week = 0;
        return false;
    }
    return true;
}

void set_Last_DST(const dstLogEntries& entries, eDstStampWidth stampWidth, lastDSTInformation* dst)
{
    if (dst == nullptr)
    {
        return;
    }
    *dst = lastDSTInformation{};
    // Valid means that the log was evaluated, not that it held a test: an empty log also gets this
    // flag, and entryFound tells the two apart.
    dst->dstInfoValid = true;
    dst->stampWidth = stampWidth;
    // Set before the early return, so this value also stands when the log has no entries.
    dst->failingLBA = UINT64_MAX;
    dst->entryFound = entries.numberOfEntries > 0;
    if (!dst->entryFound)
    {
        return;
    }
    // Entry 0 is taken as the newest without comparing hours, so the log must arrive with its
    // latest test first.
    const dstLogEntry& newest = entries.dstEntry[0];
    // The status sits in the upper four bits of the byte: 0x73 gives 7, and the lower 3 is
    // dropped.
    dst->testStatus = static_cast<uint8_t>(newest.selfTestExecutionStatus >> 4);
    dst->testCode = newest.selfTestRun;
    dst->testPowerOnHours = newest.powerOnHours;
    dst->failingLBA = newest.lba;
}

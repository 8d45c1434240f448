// What the CSMI requests print of the driver's answers at verbosity 3 or more.
#include "csmi_helper.h"

#include "sata_fis.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Reads one byte at an offset. None of these readers checks a length, so the caller must hand over
// a buffer that reaches past the largest offset it prints.
uint8_t u8(const uint8_t* b, size_t offset)
{
    return b[offset];
}

// Copies the bytes instead of casting the pointer, because an offset need not be aligned for the
// type. The value is taken in the host's byte order: bytes 34h 12h read as 1234h on a
// little-endian machine.
uint16_t u16(const uint8_t* b, size_t offset)
{
    uint16_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

uint32_t u32(const uint8_t* b, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

// Used for the two RAID set block limits, which the answer holds as single 64-bit fields. The
// drive entry's block count comes in two 32-bit halves instead and is joined in print_Raid_Drive.
uint64_t u64(const uint8_t* b, size_t offset)
{
    uint64_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

// A fixed-width text field up to its first NUL, never beyond its width.
std::string text(const uint8_t* b, size_t offset, size_t width)
{
    const char* start = reinterpret_cast<const char*>(b + offset);
    // A field that fills its whole width needs no NUL: strnlen then returns the width and all the
    // characters are kept.
    return std::string(start, strnlen(start, width));
}

// Tells a part of an answer that was left empty from one that was filled in. One byte other than
// zero is enough to make it false, and a length of 0 gives true.
bool all_Zero(const uint8_t* b, size_t offset, size_t length)
{
    for (size_t index = 0; index < length; ++index)
    {
        if (b[offset + index] != 0)
        {
            return false;
        }
    }
    return true;
}

// Prints eight bytes in the order they are stored, with no conversion, so the text is the same
// whatever the host's byte order. Both SAS addresses and 8-byte LUNs go through here.
void print_Address(const char* label, const uint8_t* b, size_t offset)
{
    const uint8_t* a = b + offset;
    printf("%s%02X%02X%02X%02X%02X%02X%02X%02Xh\n", label, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

// A version is four consecutive 16-bit numbers, eight bytes in all. For offset 182 the parts are
// read at 182, 184, 186 and 188.
void print_Version(const char* label, const uint8_t* b, size_t offset)
{
    printf("%s%u.%u.%u.%u\n", label, u16(b, offset), u16(b, offset + 2), u16(b, offset + 4), u16(b, offset + 6));
}

// Pairs a bit with the full text printed when it is set. The text carries its own indentation, so
// a table fits one place in the output.
struct flagLine
{
    uint32_t bit;
    const char* line;
};

// Prints a line for each table entry whose bit is set, in table order. Bits that no entry names
// print nothing. The array is taken by reference so that its length is deduced and the loop cannot
// run past it. With the controller flag table, 0Ah prints SAS RAID and SATA RAID.
template <size_t N>
void print_Flag_Lines(uint32_t value, const flagLine (&lines)[N])
{
    for (const flagLine& entry : lines)
    {
        if ((value & entry.bit) != 0)
        {
            printf("%s\n", entry.line);
        }
    }
}

void print_Priority(uint8_t priority)
{
    static constexpr const char* names[] = {"\t\t\tUnchanged", "\t\t\tAuto", "\t\t\tOff",
                                            "\t\t\tLow",       "\t\t\tMedium", "\t\t\tHigh"};
    // The byte comes from the driver and serves as an index, so it is checked first. A value above
    // 5 prints nothing at all, not even a line end.
    if (priority < std::size(names))
    {
        printf("%s\n", names[priority]);
    }
}

void print_Protocols(uint8_t protocols)
{
    static constexpr flagLine names[] = {{CSMI_PROTOCOL_SATA, "SATA"},
                                         {CSMI_PROTOCOL_SMP, "SMP"},
                                         {CSMI_PROTOCOL_STP, "STP"},
                                         {CSMI_PROTOCOL_SSP, "SSP"}};
    // Keeps the comma out of the front of the list: it is written before each name but the first.
    // With no known protocol bit set, just the line end is printed.
    bool first = true;
    for (const flagLine& name : names)
    {
        if ((protocols & name.bit) != 0)
        {
            printf("%s%s", first ? "" : ", ", name.line);
            first = false;
        }
    }
    printf("\n");
}

// Offsets here count from the start of the drive's entry, not from the start of the buffer as in
// the functions that print whole answers. The caller makes sure that the entry lies fully inside
// the answer.
void print_Raid_Drive(const uint8_t* entry, uint32_t index)
{
    printf("\t----RAID Drive %u----\n", index);
    printf("\t\tModel #: %s\n", text(entry, 0, 40).c_str());
    printf("\t\tFirmware: %s\n", text(entry, 40, 8).c_str());
    printf("\t\tSerial #: %s\n", text(entry, 48, 40).c_str());
    print_Address("\t\tSAS Address: ", entry, 88);
    print_Address("\t\tSAS LUN: ", entry, 96);
    printf("\t\tDrive Status: ");
    static constexpr const char* statuses[] = {"OK", "Rebuilding", "Failed", "Degraded", "Offline",
                                               "Queued for Rebuild"};
    const uint8_t status = u8(entry, 104);
    // The status is a byte that can hold up to 255 while the table has six names, hence the bound
    // before it is used as an index.
    printf("%s\n", status < std::size(statuses) ? statuses[status] : "Unknown");
    printf("\t\tDrive Usage: ");
    // The known values jump from 3 to 10, so a switch is used and not a table. Other values are
    // printed as numbers.
    switch (const uint8_t usage = u8(entry, 105))
    {
    case 0:
        printf("Not Used\n");
        break;
    case 1:
        printf("Member\n");
        break;
    case 2:
        printf("Spare\n");
        break;
    case 3:
        printf("Spare - Active\n");
        break;
    case 10:
        printf("SRT Cache\n");
        break;
    case 11:
        printf("SRT Data\n");
        break;
    default:
        printf("Unknown - %u\n", usage);
        break;
    }
    // When the first 30 bytes of the model field are zero, the entry ends here. Block size, drive
    // type, drive index and block count are then left out, while the identification, status and
    // usage above have already been printed.
    if (all_Zero(entry, 0, 30))
    {
        return;
    }
    printf("\t\tBlock Size: %u\n", u16(entry, 106));
    printf("\t\tDrive Type: ");
    switch (const uint8_t type = u8(entry, 108))
    {
    case 0:
        printf("Unknown\n");
        break;
    case 1:
        printf("Single Port SAS\n");
        break;
    case 2:
        printf("Dual Port SAS\n");
        break;
    case 3:
        printf("SATA\n");
        break;
    case 4:
        printf("SATA Port Selector\n");
        break;
    case 255:
        printf("Other\n");
        break;
    default:
        printf("Unknown - %u\n", type);
        break;
    }
    printf("\t\tDrive Index: %u\n", u32(entry, 124));
    // The upper half of the count is at 132 and the lower half at 128. The cast must come before
    // the shift, since shifting a 32-bit value by 32 is undefined. An upper half of 1 and a lower
    // half of 0 give 4294967296 blocks.
    printf("\t\tTotal User Blocks: %" PRIu64 "\n", static_cast<uint64_t>(u32(entry, 132)) << 32 | u32(entry, 128));
}
} // namespace

// The code is an index, not the RAID level itself: code 3 is RAID 10, code 4 is RAID 5 and code 6
// is RAID 6. Code 255 prints Other, and 10 to 254 print Unknown.
void print_CSMI_RAID_Type(uint8_t raidType)
{
    static constexpr const char* names[] = {"None", "0", "1", "10", "5", "15", "6", "50", "Volume", "1E"};
    if (raidType < std::size(names))
    {
        printf("%s\n", names[raidType]);
    }
    else
    {
        printf("%s\n", raidType == 255 ? "Other" : "Unknown");
    }
}

// The codes are sparse, in groups from 1000, 2000 and 3000, so they are looked up by a linear
// search that returns at the first match. A code outside the table is printed with its number so
// that it is not lost.
void print_CSMI_RAID_Failure_Code(uint32_t failureCode)
{
    static constexpr struct
    {
        uint32_t code;
        const char* text;
    } codes[] = {
        {0, "No Error"},
        {1000, "Parameter Invalid"},
        {1001, "Transform Priority Invalid"},
        {1002, "Rebuild Priority Invalid"},
        {1003, "Cache Ratio Invalid"},
        {1004, "Surface Scan Invalid"},
        {1005, "Clear Configuration Invalid"},
        {1006, "Element Index Invalid"},
        {1007, "Subelement Index Invalid"},
        {1008, "Extent Invalid"},
        {1009, "Block Count Invalid"},
        {1010, "Drive Index Invalid"},
        {1011, "Existing LUN Invalid"},
        {1012, "RAID Type Invalid"},
        {1013, "Stripe Size Invalid"},
        {1014, "Transformation Invalid"},
        {1015, "Change Count Invalid"},
        {1016, "Enumeration Type Invalid"},
        {2000, "Exceeded RAID Set Count"},
        {2001, "Duplicate LUN"},
        {3000, "Wait For Operation"},
    };
    for (const auto& entry : codes)
    {
        if (entry.code == failureCode)
        {
            printf("%s\n", entry.text);
            return;
        }
    }
    printf("Unknown Failure Code: %u\n", failureCode);
}

// Takes the whole buffer, header included: offsets count from its first byte and the first field
// is at 20. The last field read is the minor CSMI revision at 192, so at least 194 bytes must be
// there.
void print_CSMI_Driver_Info(const uint8_t* b)
{
    printf("\n====CSMI Driver Info====\n");
    printf("\tDriver Name: %s\n", text(b, 20, 81).c_str());
    printf("\tDescription: %s\n", text(b, 101, 81).c_str());
    print_Version("\tDriver Version: ", b, 182);
    printf("\tCSMI Version: %u.%u\n", u16(b, 190), u16(b, 192));
    printf("\n");
}

void print_CSMI_Controller_Configuration(const uint8_t* b)
{
    printf("\n====CSMI Controller Configuration====\n");
    printf("\tBase IO Address: %08Xh\n", u32(b, 20));
    // The 64-bit address is stored lower half first. The half at 28 is printed before the one at
    // 24 so that the two read as a single number.
    printf("\tBase Memory Address: %08X%08Xh\n", u32(b, 28), u32(b, 24));
    // One 32-bit field carries two identifiers, the vendor in the lower 16 bits and the subsystem
    // in the upper 16. A value of 56781234h prints vendor 1234h and subsystem 5678h.
    const uint32_t board = u32(b, 32);
    printf("\tBoard ID: %08Xh\n", board);
    printf("\t\tVendor ID: %04Xh\n", board & 0xFFFF);
    printf("\t\tSubsystem ID: %04Xh\n", board >> 16);
    printf("\tSlot Number: ");
    // FFFFh stands for a slot the driver does not know, so it must not be printed as slot 65535.
    if (u16(b, 36) == 0xFFFF)
    {
        printf("Unknown\n");
    }
    else
    {
        printf("%u\n", u16(b, 36));
    }
    printf("\tController Class: ");
    if (u8(b, 38) == 5)
    {
        printf("HBA\n");
    }
    else
    {
        printf("Unknown - %u\n", u8(b, 38));
    }
    printf("\tIO Bus Type: ");
    switch (u8(b, 39))
    {
    case 3:
        printf("PCI\n");
        break;
    case 4:
        printf("PCMCIA\n");
        break;
    default:
        printf("Unknown - %u\n", u8(b, 39));
        break;
    }
    printf("\tBus Address\n");
    printf("\t\tBus Number: %u\n", u8(b, 40));
    printf("\t\tDevice Number: %u\n", u8(b, 41));
    printf("\t\tFunction Number: %u\n", u8(b, 42));
    printf("\tSerial Number: %s\n", text(b, 72, 81).c_str());
    print_Version("\tController Version: ", b, 154);
    print_Version("\tBIOS Version: ", b, 162);
    // The same field at 172 that the scan reads to decide whether a controller can hold RAID sets.
    // Several bits may be set together, and each known one gets its own line under the raw value.
    const uint32_t flags = u32(b, 172);
    printf("\tController Flags (%08Xh):\n", flags);
    static constexpr flagLine flagLines[] = {{0x01, "\t\tSAS HBA"},
                                             {0x02, "\t\tSAS RAID"},
                                             {0x04, "\t\tSATA HBA"},
                                             {0x08, "\t\tSATA RAID"},
                                             {0x10, "\t\tSmart Array"}};
    print_Flag_Lines(flags, flagLines);
    print_Version("\tRedundant Controller Version: ", b, 176);
    print_Version("\tRedundant BIOS Version: ", b, 184);
    printf("\n");
}

void print_CSMI_Controller_Status(const uint8_t* b)
{
    printf("\n====CSMI Controller Status====\n");
    printf("\tStatus: ");
    static constexpr const char* statuses[] = {"Unknown", "Good", "Failed", "Offline", "Powered Off"};
    const uint32_t status = u32(b, 20);
    printf("%s\n", status < std::size(statuses) ? statuses[status] : "Unknown");
    // The reason at 24 is read for status 3 alone, the offline state. For the other states the
    // output ends with the status line.
    if (status == 3)
    {
        printf("\tOffline Reason: ");
        static constexpr const char* reasons[] = {"No Reason", "Initializing", "Backside Bus Degraded",
                                                  "Backside Bus Failure"};
        const uint32_t reason = u32(b, 24);
        printf("%s\n", reason < std::size(reasons) ? reasons[reason] : "Unknown");
    }
}

void print_CSMI_RAID_Info(const uint8_t* b)
{
    printf("\n====CSMI RAID Info====\n");
    printf("\tNumber of RAID Sets: %u\n", u32(b, 20));
    printf("\tMaximum # of drives per set: %u\n", u32(b, 24));
    // The tested range, bytes 20 to 111, includes the two counts just printed. The return is
    // therefore taken when both are zero and nothing after them was filled in either.
    if (all_Zero(b, 20, 92))
    {
        return;
    }
    printf("\tMaximum # of RAID Sets: %u\n", u32(b, 28));
    printf("\tMaximum # of RAID Types: %u\n", u8(b, 32));
    printf("\tMinimum RAID Set Blocks: %" PRIu64 "\n", u64(b, 40));
    printf("\tMaximum RAID Set Blocks: %" PRIu64 "\n", u64(b, 48));
    printf("\tMaximum Physical Drives: %u\n", u32(b, 56));
    printf("\tMaximum Extents: %u\n", u32(b, 60));
    printf("\tMaximum Modules: %u\n", u32(b, 64));
    printf("\tMaximum Transformational Memory: %u\n", u32(b, 68));
    printf("\tChange Count: %u\n", u32(b, 72));
}

// The body pointer must point into a complete buffer, just behind its header, because the function
// steps back over the header to keep the common offsets. The length counts the body without the
// header. A null body or one shorter than the fixed part prints nothing.
void print_CSMI_RAID_Config(const uint8_t* body, uint32_t bodyLength)
{
    constexpr uint32_t FIXED = CSMI_RAID_CONFIG_FIXED_LENGTH - CSMI_HEADER_LENGTH;
    if (body == nullptr || bodyLength < FIXED)
    {
        return;
    }
    // Offsets below count from the start of the buffer, as everywhere else.
    const uint8_t* b = body - CSMI_HEADER_LENGTH;
    printf("\n====CSMI RAID Configuration====\n");
    printf("\tRAID Set Index: %u\n", u32(b, 20));
    printf("\tCapacity (MB): %u\n", u32(b, 24));
    printf("\tStripe Size (KB): %u\n", u32(b, 28));
    printf("\tRAID Type: ");
    print_CSMI_RAID_Type(u8(b, 32));
    printf("\tStatus: ");
    // The meaning of this byte depends on the status: the index of the failed drive when degraded,
    // a percentage while rebuilding or transforming, and a plain number when failed. Under the
    // other states it is not printed.
    const uint8_t information = u8(b, 34);
    switch (u8(b, 33))
    {
    case 0:
        printf("OK\n");
        break;
    case 1:
        printf("Degraded\n");
        printf("\tFailed Drive Index: %u\n", information);
        break;
    case 2:
        printf("Rebuilding - %u%%\n", information);
        break;
    case 3:
        printf("Failed - %u\n", information);
        break;
    case 4:
        printf("Offline\n");
        break;
    case 5:
        printf("Transforming - %u%%\n", information);
        break;
    case 6:
        printf("Queued for Rebuild\n");
        break;
    case 7:
        printf("Queued for Transformation\n");
        break;
    default:
        printf("Unknown\n");
        break;
    }
    const uint8_t driveCount = u8(b, 35);
    printf("\tDrive Count: ");
    // Values up to the maximum are real counts. Those above it are markers: F1h says the list was
    // too big and F2h that it was held back. They must not be used as a number of entries.
    if (driveCount <= CSMI_MAX_RAID_DRIVE_COUNT)
    {
        printf("%u\n", driveCount);
    }
    else if (driveCount == 0xF1)
    {
        printf("Too Big\n");
    }
    else if (driveCount == 0xF2)
    {
        printf("Supressed\n");
    }
    else
    {
        printf("Unknown reserved value - %Xh\n", driveCount);
    }
    // Bytes 20 to 39 hold the set's index, sizes, type, status and drive count. When they are all
    // zero, the failure code and change count are left out.
    if (!all_Zero(b, 20, 20))
    {
        printf("\tFailure Code: ");
        print_CSMI_RAID_Failure_Code(u32(b, 48));
        printf("\tChange Count: %u\n", u32(b, 52));
    }
    // The data type says what follows the fixed part. Type 0 is a list of drive entries and goes
    // on below; the others return here, since their bytes do not have the layout print_Raid_Drive
    // expects.
    switch (u8(b, 36))
    {
    case 0:
        printf("RAID Drive Data\n");
        break;
    case 1:
        printf("Device ID (Debug info not supported at this time)\n");
        return;
    case 2:
        printf("Additional Data (Debug info not supported at this time)\n");
        return;
    default:
        printf("Unknown data type.\n");
        return;
    }
    // A marker such as F1h is not a count, so no entry is read for it.
    if (driveCount > CSMI_MAX_RAID_DRIVE_COUNT)
    {
        return;
    }
    // The number of whole entries that really fit in the answer. The length check at the top keeps
    // the subtraction from wrapping. With 136-byte entries, 300 bytes after the fixed part give
    // room for 2, so a set claiming 4 drives prints 2.
    const uint32_t room = (bodyLength - FIXED) / CSMI_RAID_DRIVE_ENTRY_LENGTH;
    const uint32_t entries = std::min<uint32_t>(driveCount, room);
    for (uint32_t index = 0; index < entries; ++index)
    {
        print_Raid_Drive(b + CSMI_RAID_CONFIG_FIXED_LENGTH + index * CSMI_RAID_DRIVE_ENTRY_LENGTH, index);
    }
}

void print_CSMI_RAID_Features(const uint8_t* b)
{
    printf("\n====CSMI RAID Features====\n");
    printf("\tFeatures:\n");
    const uint32_t features = u32(b, 20);
    // The transform, rebuild and surface scan features each have a pair of priority bytes, the
    // default first and then the current one: 56 and 57, 58 and 59, 60 and 61. A pair is printed
    // when its feature bit is set.
    if ((features & 0x01) != 0)
    {
        printf("\t\tTransformational\n");
        printf("\t\tDefault Transform Priority:\n");
        print_Priority(u8(b, 56));
        printf("\t\tTransform Priority:\n");
        print_Priority(u8(b, 57));
        printf("\t\tRAID Set Transformational Rules:\n");
        static constexpr flagLine rules[] = {{0x01, "\t\t\tAvailable Memory"}, {0x02, "\t\t\tOverlapped Extents"}};
        print_Flag_Lines(u32(b, 64), rules);
    }
    if ((features & 0x02) != 0)
    {
        printf("\t\tRebuild\n");
        printf("\t\tDefault Rebuild Priority:\n");
        print_Priority(u8(b, 58));
        printf("\t\tRebuild Priority:\n");
        print_Priority(u8(b, 59));
    }
    static constexpr flagLine mirrors[] = {
        {0x04, "\t\tSplit Mirror"}, {0x08, "\t\tMerge Mirror"}, {0x10, "\t\tLUN Renumber"}};
    print_Flag_Lines(features, mirrors);
    if ((features & 0x20) != 0)
    {
        printf("\t\tSurface Scan\n");
        printf("\t\tDefault Surface Scan Priority:\n");
        print_Priority(u8(b, 60));
        printf("\t\tSurface Scan Priority:\n");
        print_Priority(u8(b, 61));
    }
    if ((features & 0x40) != 0)
    {
        printf("\t\tSpares Shared\n");
    }
    printf("\tRAID Type Description(s):\n");
    // There are 24 descriptions of 36 bytes from offset 112, so the last one ends at 976. The
    // change count and failure code are read much further on, at 1080 and 1084, and the buffer
    // must hold 1088 bytes.
    constexpr size_t DESCRIPTIONS = 112;
    constexpr size_t DESCRIPTION_LENGTH = 36;
    for (size_t index = 0; index < 24; ++index)
    {
        const size_t offset = DESCRIPTIONS + index * DESCRIPTION_LENGTH;
        // An empty slot is skipped and the loop goes on, so a description behind a gap is still
        // printed.
        if (all_Zero(b, offset, DESCRIPTION_LENGTH))
        {
            continue;
        }
        printf("\t\tRAID Type: ");
        print_CSMI_RAID_Type(u8(b, offset));
        printf("Supported Stripe Size Map: %u\n", u32(b, offset + 8));
    }
    printf("\tChange Count: %u\n", u32(b, 1080));
    printf("\tFailure Code: ");
    print_CSMI_RAID_Failure_Code(u32(b, 1084));
}

// The lower four bits hold the rate or link state, and bit 10h is a separate flag that adds a
// second line. A byte of 19h prints 3.0 Gb/s and then the virtual link rate line. An unknown rate
// is shown with the whole byte.
void print_CSMI_Link_Rate(uint8_t linkRate)
{
    switch (linkRate & 0x0F)
    {
    case 0:
        printf("Unknown\n");
        break;
    case 1:
        printf("Phy Disabled\n");
        break;
    case 2:
        printf("Link Rate Failed\n");
        break;
    case 3:
        printf("SATA Spinup Hold\n");
        break;
    case 4:
        printf("SATA Port Selector\n");
        break;
    case 8:
        printf("1.5 Gb/s\n");
        break;
    case 9:
        printf("3.0 Gb/s\n");
        break;
    case 10:
        printf("6.0 Gb/s\n");
        break;
    case 11:
        printf("12.0 Gb/s\n");
        break;
    default:
        printf("Unknown - %02Xh\n", linkRate);
        break;
    }
    if ((linkRate & 0x10) != 0)
    {
        printf("\tVirtual link rate\n");
    }
}

// Prints one identify block. print_CSMI_Phy_Info calls it twice for an entry, for the PHY's own
// side at offset 0 and for the attached side at 36, and both have this layout.
void print_CSMI_SAS_Identify(const uint8_t* identify)
{
    if (identify == nullptr)
    {
        return;
    }
    const uint8_t* r = identify;
    printf("\t\t\tDevice Type: ");
    // The device types are coded in the upper half of the byte, so an end device is 10h and not 1.
    // The whole byte is compared, and one with lower bits set prints Unknown.
    switch (r[0])
    {
    case 0x00:
        printf("Unused or No Device Attached\n");
        break;
    case 0x10:
        printf("End Device\n");
        break;
    case 0x20:
        printf("Edge Expander Device\n");
        break;
    case 0x30:
        printf("Fanout Expander Device\n");
        break;
    default:
        printf("Unknown\n");
        break;
    }
    printf("\t\t\tRestricted: %02Xh\n", r[1]);
    printf("\t\t\tInitiator Port Protocol: ");
    print_Protocols(r[2]);
    printf("\t\t\tTarget Port Protocol: ");
    print_Protocols(r[3]);
    print_Address("\t\t\tRestricted 2: ", r, 4);
    print_Address("\t\t\tSAS Address: ", r, 12);
    printf("\t\t\tPhy Identifier: %u\n", r[20]);
    printf("\t\t\tSignal Class: ");
    static constexpr const char* classes[] = {"Unknown", "Direct", "Server", "Enclosure"};
    if (r[21] < std::size(classes))
    {
        printf("%s\n", classes[r[21]]);
    }
    else
    {
        printf("Unknown - %Xh\n", r[21]);
    }
}

void print_CSMI_Phy_Info(const uint8_t* b)
{
    printf("\n====CSMI Phy Info====\n");
    const uint8_t phys = u8(b, 20);
    printf("\tNumber Of Phys: %u\n", phys);
    // The count is a byte from the driver and may claim up to 255, so the loop is also held to the
    // number of entries in the buffer. Entries are printed from index 0 on, those with nothing
    // attached included.
    for (uint32_t index = 0; index < CSMI_MAX_PHYS && index < phys; ++index)
    {
        const uint8_t* entry = b + CSMI_PHY_ENTRY_OFFSET + index * CSMI_PHY_ENTRY_LENGTH;
        printf("\t----Phy %u----\n", index);
        printf("\t\tIdentify:\n");
        print_CSMI_SAS_Identify(entry);
        printf("\t\tPort Identifier: %u\n", entry[28]);
        printf("\t\tNegotiated Link Rate: ");
        print_CSMI_Link_Rate(entry[29]);
        printf("\t\tMinimum Link Rate: ");
        print_CSMI_Link_Rate(entry[30]);
        printf("\t\tMaximum Link Rate: ");
        print_CSMI_Link_Rate(entry[31]);
        printf("\t\tPhy Change Count: %u\n", entry[32]);
        printf("\t\tAuto Discover: ");
        static constexpr const char* states[] = {"Not Supported", "Not Started", "In Progress", "Complete", "Error"};
        printf("%s\n", entry[33] < std::size(states) ? states[entry[33]] : "Unknown");
        printf("\t\tPhy Features: ");
        if (entry[34] == 0)
        {
            printf("None");
        }
        else if ((entry[34] & 0x01) != 0)
        {
            printf("Virtual SMP");
        }
        printf("\n");
        printf("\t\tAttached:\n");
        print_CSMI_SAS_Identify(entry + 36);
        printf("\n");
    }
}

// The PHY identifier at 20 is what the request asked about, and the 20 bytes of the FIS start at
// 24.
void print_CSMI_SATA_Signature(const uint8_t* b)
{
    printf("\n====CSMI SATA Signature====\n");
    printf("\tPhy Identifier: %u\n", u8(b, 20));
    printf("\tSignature FIS:\n");
    print_FIS(b + 24, 20);
    printf("\n");
}

// Bytes 20 to 35 are the SAS address and LUN the caller asked with, and 36 to 39 are the driver's
// answer. The scan takes its LUN from the last of these, byte 39.
void print_CSMI_SCSI_Address(const uint8_t* b)
{
    printf("\n====CSMI Get SCSI Address====\n");
    print_Address("\tProvided SAS Address: ", b, 20);
    print_Address("\tProvided SAS Lun: ", b, 28);
    printf("\tHost Index: %u\n", u8(b, 36));
    printf("\tPath ID: %u\n", u8(b, 37));
    printf("\tTarget ID: %u\n", u8(b, 38));
    printf("\tLUN: %u\n", u8(b, 39));
}

// The reverse of the SCSI address request: bytes 20 to 23 were given by the caller, and the SAS
// address at 24 and the SAS LUN at 32 are the answer.
void print_CSMI_Device_Address(const uint8_t* b)
{
    printf("\n====CSMI Get Device Address====\n");
    printf("\tProvided Host Index: %u\n", u8(b, 20));
    printf("\tProvided Path ID: %u\n", u8(b, 21));
    printf("\tProvided Target ID: %u\n", u8(b, 22));
    printf("\tProvided LUN: %u\n", u8(b, 23));
    print_Address("\tSAS Address: ", b, 24);
    print_Address("\tSAS Lun: ", b, 32);
}

void print_CSMI_Connector_Info(const uint8_t* b)
{
    printf("\n====CSMI Connector Info====\n");
    constexpr size_t ENTRIES = 20;
    constexpr size_t ENTRY_LENGTH = 36;
    // The table has 32 entries of 36 bytes from offset 20, so the buffer must hold 1172 bytes.
    for (uint32_t index = 0; index < 32; ++index)
    {
        const uint8_t* entry = b + ENTRIES + index * ENTRY_LENGTH;
        // The first empty entry ends the list, unlike the RAID type descriptions, where gaps are
        // skipped.
        if (all_Zero(entry, 0, ENTRY_LENGTH))
        {
            break;
        }
        printf("\t----Connector %u----\n", index);
        printf("\t\tConnector: %s\n", text(entry, 4, 16).c_str());
        printf("\t\tPinout: \n");
        const uint32_t pinout = u32(entry, 0);
        if (pinout == 0)
        {
            printf("\t\t\tNot Reported\n");
        }
        else
        {
            static constexpr flagLine pins[] = {
                {0x01, "\t\t\tUnknown"},           {0x02, "\t\t\tSFF-8482"},
                {0x100, "\t\t\tSFF-8470 - Lane 1"}, {0x200, "\t\t\tSFF-8470 - Lane 2"},
                {0x400, "\t\t\tSFF-8470 - Lane 3"}, {0x800, "\t\t\tSFF-8470 - Lane 4"},
                {0x10000, "\t\t\tSFF-8484 - Lane 1"}, {0x20000, "\t\t\tSFF-8484 - Lane 2"},
                {0x40000, "\t\t\tSFF-8484 - Lane 3"}, {0x80000, "\t\t\tSFF-8484 - Lane 4"},
            };
            print_Flag_Lines(pinout, pins);
            // Bits 20 to 31 have no names in the table. When one is set, the whole pinout value is
            // printed, named bits included.
            if ((pinout & 0xFFF00000) != 0)
            {
                printf("\t\t\tReserved - %08X\n", pinout);
            }
        }
        printf("\t\tLocation: \n");
        static constexpr flagLine locations[] = {
            {0x01, "\t\t\tUnknown"},    {0x02, "\t\t\tInternal"},    {0x04, "\t\t\tExternal"},
            {0x08, "\t\t\tSwitchable"}, {0x10, "\t\t\tAuto"},        {0x20, "\t\t\tNot Present"},
            {0x40, "\t\t\tReserved"},   {0x80, "\t\t\tNot Connected"},
        };
        print_Flag_Lines(entry[20], locations);
    }
    printf("\n");
}

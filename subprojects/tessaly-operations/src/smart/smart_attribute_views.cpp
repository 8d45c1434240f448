// The raw, analyzed and hybrid views of the ATA SMART attributes.
#include "smart_attribute_views.h"

#include "drive_family.h"
#include "type_conversion.h"
#include "unit_conversion.h"

#include <cstdio>
#include <memory>

namespace
{
// Every byte position in the rules and readers below runs from 0 to 6 because of this length.
constexpr size_t RAW_BYTES = 7;
// Holds at most three marks, the warranty star, the current state and the past state, with room
// for the terminator.
constexpr size_t ATA_SMART_RAW_ATTRIBUTES_FLAGS_STRING_LEN = 5;
// Three characters and the terminator, which is enough for "N/A", "INV" and the largest byte
// value, "255".
constexpr size_t ATTR_HYBRID_THRESHOLD_VALUE_LENGTH = 4;
// Exactly three marks and the terminator. A fourth mark would overwrite the terminator, so this
// has to grow with any new one.
constexpr size_t ATTR_HYBRID_OTHER_FLAGS_LENGTH = 4;
// Six flag letters are written; the remaining zero bytes terminate the text.
constexpr size_t ATTR_HYBRID_ATTR_FLAG_LENGTH = 8;
// Fits the longest temperature text with its terminator: "-32768 (m/M -32768/255)" has 23
// characters. The table row prints only the first 16 characters of whatever is stored.
constexpr size_t ATTR_HYBRID_RAW_STRING_LENGTH = 24;
// The views visit slots 0 to 254 inclusive, so slot 255 is never printed.
constexpr uint8_t LAST_ATTRIBUTE = 254;

// The raw bytes of one attribute, raw[0] least significant.
struct tRaw
{
    // Not owned: it points into the attribute slot, so a tRaw must not outlive the record it was
    // made from.
    const uint8_t* bytes;

    // Builds a little-endian number by starting at the highest byte and shifting it up as lower
    // ones follow. Bytes 34 12 read with count 2 give 0x12, then 0x1234. The caller must keep
    // count at 4 or less, or high bytes are shifted out, and first + count at 7 or less, or the
    // read leaves the raw data.
    uint32_t value(size_t first, size_t count) const
    {
        uint32_t result = 0;
        for (size_t index = count; index > 0; --index)
        {
            result = result << 8 | bytes[first + index - 1];
        }
        return result;
    }
    uint32_t u16(size_t n) const { return value(n, 2); }
    uint32_t u24(size_t n) const { return value(n, 3); }
    uint32_t u32(size_t n) const { return value(n, 4); }
    // The cast through int16_t makes the word signed: 0xFFFB becomes -5. The hybrid view uses it
    // for temperatures.
    int i16(size_t n) const { return static_cast<int16_t>(u16(n)); }
    // Byte 4 is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    uint64_t u40() const { return static_cast<uint64_t>(bytes[4]) << 32 | u32(0); }
    // Has its own loop because value() gathers its result in 32 bits and would lose the upper
    // three bytes.
    uint64_t u56() const
    {
        uint64_t result = 0;
        for (size_t index = RAW_BYTES; index > 0; --index)
        {
            result = result << 8 | bytes[index - 1];
        }
        return result;
    }
    // The bytes msb..lsb as one number; all ones when the range does not fit.
    uint64_t range(uint8_t msb, uint8_t lsb) const
    {
        // Only returned when the helper reports success; otherwise the sentinel is returned and
        // this value is dropped.
        uint64_t result = 0;
        return get_Byte_Range_As_Uint64(bytes, RAW_BYTES, msb, lsb, &result) ? result : UINT64_MAX;
    }
};

// Makes a view on the slot's raw bytes without copying them, so the slot has to stay alive while
// the result is in use.
tRaw raw_Of(const ataSMARTAnalyzedAttribute& slot)
{
    return tRaw{slot.data.rawData};
}

// Shows the low four bytes only; anything in bytes 4 to 6 does not appear in this line.
void print_Count(const tRaw& raw)
{
    printf("\tCount: %u\n", raw.u32(0));
}

// Prints from byte 6 down to byte 0 so that the digits read as one number. Raw bytes 01 02 00 00
// 00 00 00 come out as 00000000000201h.
void print_Raw_Dump(const tRaw& raw)
{
    printf("\tRaw Data: ");
    for (size_t index = RAW_BYTES; index > 0; --index)
    {
        printf("%02X", raw.bytes[index - 1]);
    }
    printf("h\n");
}

// Finishes a line that the caller has printed without a newline, so it must follow such a printf
// directly. 0xFFFF is the largest value of the 16-bit counters passed in; at that value the real
// count may be higher, which the note tells the reader.
void print_Maxed(uint32_t value)
{
    if (value == 0xFFFF)
    {
        printf(" (Counter is maxed out)");
    }
    printf("\n");
}

// Bytes 0 to 3 hold whole hours, and bytes 4 to 6 hold a remainder counted in units of which 60000
// make a minute. The remainder is cut to whole minutes: 10 hours and 1800000 units give (600 + 30)
// / 60.0 = 10.5. The hours are widened to 64 bits first, since a large 32-bit value times 60 would
// overflow.
double power_On_Hours(const tRaw& raw)
{
    return static_cast<double>(static_cast<uint64_t>(raw.u32(0)) * 60 + raw.u24(4) / 60000) / 60.0;
}

// Prints the raw data of one attribute for the KORVANE family. Several raw fields hold more than
// one number, so the cases cut them up by byte position. The revision matters only for 1 and 7,
// whose layout differs between revisions up to 10 and later ones.
void analyze_Family_2(const ataSMARTAnalyzedAttribute& slot, uint16_t revision)
{
    const tRaw raw = raw_Of(slot);
    switch (slot.data.attributeNumber)
    {
    case 1:
        // Up to revision 10 the four low bytes count the sector reads and the three high bytes the
        // errors, so raw bytes 00 10 00 00 05 00 00 mean 4096 reads and 5 errors. Later revisions
        // have the error count in the three low bytes, and no read count is printed.
        if (revision <= 10)
        {
            printf("\tNumber Of Sector Reads: %u\n", raw.u32(0));
            printf("\tNumber Of Read Errors: %u\n", raw.u24(4));
        }
        else
        {
            printf("\tNumber Of Read Errors: %u\n", raw.u24(0));
        }
        break;
    // These have a name but get no line for their raw data. Without the cases they would reach the
    // default and be dumped in hexadecimal.
    case 3:
    case 10:
    case 200:
    case 230:
    case 235:
        break;
    case 4:
        printf("\tSpin Up Count: %u\n", raw.u16(0));
        break;
    case 5:
        printf("\tCurrent Retired Sector Count: %u\n", raw.u32(0));
        break;
    case 7:
        if (revision <= 10)
        {
            printf("\tNumber Of Seeks: %u\n", raw.u32(0));
            printf("\tNumber Of Seek Errors: %u\n", raw.u16(4));
        }
        else
        {
            printf("\tNumber Of Seek Errors: %u\n", raw.u16(0));
        }
        break;
    case 9:
        printf("\tPower On Hours = %f\n", power_On_Hours(raw));
        break;
    case 12:
        printf("\tPower Cycle Count: %u\n", raw.u32(0));
        break;
    case 18:
    {
        printf("\tFailed Heads:\n");
        // One bit for each head: a value of 5 has bits 0 and 2 set and lists heads 0 and 2.
        const uint32_t heads = raw.u32(0);
        if (heads == 0)
        {
            printf("\t\tNo Failed Heads\n");
        }
        for (unsigned head = 0; head < 32; ++head)
        {
            // The unsigned 32-bit one keeps the shift defined up to head 31, where a signed int
            // would run into its sign bit.
            if ((heads & (UINT32_C(1) << head)) != 0)
            {
                printf("\t\tHead %u\n", head);
            }
        }
        break;
    }
    case 174:
        printf("\tUnexpected Power Loss Count: %u\n", raw.u32(0));
        printf("\t\tStandby received before power off: ");
        // Byte 4 lies just above the four-byte count and is used as a yes/no flag, where any
        // nonzero value means true.
        printf("%s\n", raw.bytes[4] != 0 ? "true" : "false");
        break;
    case 183:
        printf("\tPhy Event Count: %u\n", raw.u16(0));
        break;
    case 184:
        printf("\tLifetime IOEDC Count: %u\n", raw.u32(0));
        break;
    case 187:
        printf("\tTotal # of Reported Uncorrectable Errors To The Host: %u", raw.u16(0));
        print_Maxed(raw.u16(0));
        break;
    // Three separate 16-bit counters lie side by side at bytes 0, 2 and 4. Only the first gets the
    // note about a maxed-out counter.
    case 188:
        printf("\tTotal # of command timeouts: %u", raw.u16(0));
        print_Maxed(raw.u16(0));
        printf("\tTotal # of commands with > 5 second completion: %u\n", raw.u16(2));
        printf("\tTotal # of commands with > 7.5 second completion: %u\n", raw.u16(4));
        break;
    case 189:
        printf("\tTotal # of High Fly Writes Detected: %u", raw.u16(0));
        print_Maxed(raw.u16(0));
        break;
    // Four values are packed here: a 16-bit current temperature, one byte each for the lowest and
    // highest of this power cycle, and a 16-bit count. Raw bytes 23 00 14 2D 02 00 00 read as 35,
    // 20, 45 and 2.
    case 190:
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
        printf("\tLowest Temperature during this power cycle: %u\n", raw.bytes[2]);
        printf("\tHighest Temperature during this power cycle: %u\n", raw.bytes[3]);
        printf("\tNumber of times attribute below threshold: %u\n", raw.u16(4));
        break;
    case 191:
        printf("\tNumber Of Shock Events: %u\n", raw.u32(0));
        break;
    case 192:
        printf("\tEmergency Retract Count: %u\n", raw.u32(0));
        break;
    case 193:
        printf("\tLoad Count: %u\n", raw.u32(0));
        break;
    case 194:
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
        // The highest temperature is taken from the worst-ever field of the attribute, while the
        // lowest comes from raw bytes 4 and 5.
        printf("\tWorst Highest Temperature (C): %u\n", slot.data.worstEver);
        printf("\tWorst Lowest Temperature (C): %u\n", raw.u16(4));
        break;
    case 195:
        printf("\tNumber Of Sector Reads: %u\n", raw.u32(0));
        printf("\tNumber Of ECC OTF Errors: %u\n", raw.u24(4));
        break;
    case 197:
        printf("\tCurrent Pending Spare Count: %u\n", raw.u32(0));
        break;
    case 198:
        printf("\tCurrent Uncorrectable Sector Count: %u\n", raw.u32(0));
        break;
    case 199:
        printf("\tCurrent CRC/R_Errs Error Count: %u\n", raw.u32(0));
        break;
    case 231:
        // The percentage is the normalized value of the attribute; the raw bytes are not used.
        printf("\tSSD Life Left: %u\n", slot.data.nominal);
        break;
    case 240:
        printf("\tHead Flight Hours = %f\n", power_On_Hours(raw));
        break;
    case 241:
        // Uses all seven bytes, because a count of written blocks can outgrow 32 bits.
        printf("\tLifetime LBAs Written: %lu\n", static_cast<unsigned long>(raw.u56()));
        break;
    case 242:
        printf("\tLifetime LBAs Read: %lu\n", static_cast<unsigned long>(raw.u56()));
        break;
    case 254:
        printf("\tCurrent Free Fall Event Counter: %u\n", raw.u32(0));
        break;
    // Reached by numbers that have no row in KORVANE_NAMES, so the bytes are shown without an
    // interpretation.
    default:
        print_Raw_Dump(raw);
        break;
    }
}

// Prints the raw data of one attribute for KORVANE_SSD_CODE_LINE_B. Most of its counters fill the
// four low bytes; the cases that read other widths or positions are 11, 102, 103, 177, 183, 194,
// 195, 231 and 243.
void analyze_Family_80000(const ataSMARTAnalyzedAttribute& slot)
{
    const tRaw raw = raw_Of(slot);
    switch (slot.data.attributeNumber)
    {
    case 1:
        printf("\tCorrectable, Soft LDPC correctable errors since last power cycle: %u\n", raw.u32(0));
        break;
    case 9:
        printf("\tPower On Hours: %u\n", raw.u32(0));
        break;
    case 11:
        printf("\tSuccessful Power Fail Backup Events: %u\n", raw.u32(0));
        printf("\tUnsuccessful Power Fail Backup Events: %u\n", raw.u16(4));
        break;
    case 12:
        printf("\tPower Cycles: %u\n", raw.u32(0));
        break;
    case 100:
        printf("\tGB  Erases of Flash: %u\n", raw.u32(0));
        break;
    case 101:
        printf("\tDev Sleep Exits: %u\n", raw.u32(0));
        break;
    case 102:
        // These two counters are five bytes wide, so reading only four would make them wrap at
        // 4294967296.
        printf("\tPS4 entries: %lu\n", static_cast<unsigned long>(raw.u40()));
        break;
    case 103:
        printf("\tPS3 entries: %lu\n", static_cast<unsigned long>(raw.u40()));
        break;
    case 171:
        printf("\tProgram Fail Count: %u\n", raw.u32(0));
        break;
    case 172:
        printf("\tErase Failure Events: %u\n", raw.u32(0));
        break;
    case 173:
        printf("\tProgram/Erase Cycles on All Good Blocks: %u\n", raw.u32(0));
        break;
    case 174:
        printf("\tUnexpected Power Loss Power Cycles: %u\n", raw.u32(0));
        break;
    case 177:
        printf("\tWear Range delta calculated as 100 * [(MW - LW)/MRW]: %u\n", raw.u16(0));
        break;
    case 183:
        // The seven bytes are split without a gap: bytes 0 to 2 count this power cycle and bytes 3
        // to 6 the whole lifetime.
        printf("\tInterface Downshift Events this Power Cycle: %u\n", raw.u24(0));
        printf("\tinterface Downshift Events Lifetime: %u\n", raw.u32(3));
        break;
    case 184:
        printf("\tDetected End-To-End CRC Errors: %u\n", raw.u32(0));
        break;
    case 187:
        printf("\tUncorrectable Codewords: %u\n", raw.u32(0));
        break;
    case 194:
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
        printf("\tLifetime Maximum Temperature (C): %u\n", raw.u16(2));
        printf("\tLifetime Minimum Temperature (C): %u\n", raw.u16(4));
        break;
    case 195:
        printf("\tRAISE-1 recoveries: %u\n", raw.u16(0));
        printf("\tRAISE-2 recoveries: %u\n", raw.u16(2));
        printf("\tNumber of Times RAISE is Used to Restore Date Being Programmed After a Program Failure: %u\n",
               raw.u16(4));
        break;
    case 198:
        printf("\tUncorrectable Read Errors: %u\n", raw.u32(0));
        break;
    case 199:
        printf("\tSATA Interface CRC Errors Count: %u\n", raw.u32(0));
        break;
    case 231:
        printf("\tLife driven by:");
        // Byte 0 selects which of the two terms determines the life figure. The terms themselves
        // follow in bytes 1 and 2 and are both printed whichever one is selected.
        printf("%s\n", raw.bytes[0] != 0 ? "Free Space (Term B dominated)" : "Program-Erase Cycles (Term A dominated)");
        printf("\n");
        printf("\tTerm A value: %u \n", raw.bytes[1]);
        printf("\n");
        printf("\tTerm B value: %u\n", raw.bytes[2]);
        printf("\n");
        break;
    case 233:
        printf("\tGB Written of Flash: %u\n", raw.u32(0));
        break;
    case 241:
        printf("\tGB Written to Drive by Host: %u\n", raw.u32(0));
        break;
    case 242:
        printf("\tGB Read from Drive by Host: %u\n", raw.u32(0));
        break;
    case 243:
        printf("\tFree Space: %u\n", raw.u32(0));
        printf("\tFree Space Percentage in Hundreths of a Percent: %u\n", raw.u16(4));
        break;
    default:
        print_Raw_Dump(raw);
        break;
    }
}

// Prints the raw data of one attribute for VARCO_SSD. A number without a case is shown as a plain
// four-byte count and not as a hexadecimal dump.
void analyze_Family_400000(const ataSMARTAnalyzedAttribute& slot)
{
    const tRaw raw = raw_Of(slot);
    // The drive counts in units of 32 MB, so a raw value of 100 becomes 3200 MB. It is worked out
    // for every attribute, but only 233, 241 and 242 use it.
    const unsigned long megabytes = static_cast<unsigned long>(raw.range(6, 0) * 32);
    switch (slot.data.attributeNumber)
    {
    case 169:
    case 231:
        printf("\tPercent: %u\n", raw.u32(0));
        break;
    case 194:
        // Both temperatures come from the normalized and worst-ever fields, not from the raw
        // bytes; HYBRID_RAW_VALUES does the same in the hybrid view.
        printf("\tCurrent Temperature (C): %u\n", slot.data.nominal);
        printf("\tMaximum Temperature (C): %u\n", slot.data.worstEver);
        break;
    case 233:
        printf("\tNAND Written: %lu MB\n", megabytes);
        break;
    case 241:
        printf("\tTotal LBAs Written: %lu MB\n", megabytes);
        break;
    case 242:
        printf("\tTotal LBAs Read: %lu MB\n", megabytes);
        break;
    default:
        print_Count(raw);
        break;
    }
}

// Prints the raw data of one attribute for the two model lists that share SSD_LIST_B_C_NAMES.
// Unlike the hybrid view, it also shows numbers outside that table, as plain counts.
void analyze_Family_256_512(const ataSMARTAnalyzedAttribute& slot)
{
    const tRaw raw = raw_Of(slot);
    // The raw value is already in GiB and is printed unscaled: 500 means 500 GiB.
    const unsigned long gibibytes = static_cast<unsigned long>(raw.range(6, 0));
    switch (slot.data.attributeNumber)
    {
    case 194:
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
        printf("\tMaximum Temperature (C): %u\n", raw.u16(2));
        break;
    case 231:
        printf("\tPercent: %u\n", raw.u32(0));
        break;
    case 234:
        printf("\tLifetime Writes To Flash: %lu GiB\n", gibibytes);
        break;
    case 241:
        printf("\tLifetime Writes From Host: %lu GiB\n", gibibytes);
        break;
    case 242:
        printf("\tLifetime Reads From Host: %lu GiB\n", gibibytes);
        break;
    default:
        print_Count(raw);
        break;
    }
}

// Only the temperature gets a meaning of its own for PELVAX. Its low word is read by itself, so
// bytes above it do not distort the figure.
void analyze_Family_4(const ataSMARTAnalyzedAttribute& slot)
{
    const tRaw raw = raw_Of(slot);
    if (slot.data.attributeNumber == 194)
    {
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
    }
    else
    {
        print_Count(raw);
    }
}

// Handles every family without a function of its own. It interprets just the numbers listed in
// GENERIC_NAMES and dumps the bytes of the rest.
void analyze_Other_Family(const ataSMARTAnalyzedAttribute& slot)
{
    const tRaw raw = raw_Of(slot);
    switch (slot.data.attributeNumber)
    {
    case 1:
    case 4:
    case 5:
    case 7:
    case 10:
    case 12:
    case 187:
    case 197:
        print_Count(raw);
        break;
    case 3:
        printf("\tTime: %u\n", raw.u32(0));
        break;
    case 9:
        printf("\tHours: %u\n", raw.u32(0));
        break;
    case 194:
        printf("\tCurrent Temperature (C): %u\n", raw.u16(0));
        break;
    default:
        print_Raw_Dump(raw);
        break;
    }
}

// The name of an attribute into the caller's buffer.
void attribute_Name(const tDevice* device, uint8_t number, char* name)
{
    // get_Attribute_Name takes the address of a pointer, so a local copy is passed. The buffer
    // must have MAX_ATTRIBUTE_NAME_LENGTH bytes and is cleared on each call, which lets the views
    // reuse one buffer for all rows.
    char* text = name;
    get_Attribute_Name(device, number, &text);
}

// Prints one row for each valid slot without interpreting anything by family; the family affects
// only the name. Values are in hexadecimal and the raw bytes run from high to low. The legend at
// the end explains the marks and is printed even when no slot was valid.
void print_Raw_View(const tDevice* device, const smartLogData& record, char* name)
{
    printf("       # Attribute Name:                     Status: Current: Worst: Thresh: Raw (hex):\n");
    for (unsigned number = 0; number <= LAST_ATTRIBUTE; ++number)
    {
        const ataSMARTAnalyzedAttribute& slot = record.attributes.ataSMARTAttr.attributes[number];
        if (!slot.valid)
        {
            continue;
        }
        attribute_Name(device, static_cast<uint8_t>(number), name);
        // Starts zeroed and is filled from the front, so it is terminated after any number of
        // marks.
        char flags[ATA_SMART_RAW_ATTRIBUTES_FLAGS_STRING_LEN] = {};
        size_t used = 0;
        if (slot.isWarrantied)
        {
            flags[used++] = '*';
        }
        if (slot.thresholdDataValid)
        {
            const uint8_t threshold = slot.thresholdData.thresholdValue;
            // Reaching the threshold already counts as failing, not just dropping below it. A
            // warranty attribute with nominal 30, worst 25 and threshold 36 gets "*!^"; the same
            // values without warranty give "%~".
            if (slot.data.nominal <= threshold)
            {
                flags[used++] = slot.isWarrantied ? '!' : '%';
            }
            if (slot.data.worstEver <= threshold)
            {
                flags[used++] = slot.isWarrantied ? '^' : '~';
            }
            printf("%-5s%3u %-35s  %04Xh    %02Xh     %02Xh     %02Xh   ", flags, slot.data.attributeNumber, name,
                   slot.data.status, slot.data.nominal, slot.data.worstEver, threshold);
        }
        else
        {
            // Without valid threshold data nothing can be compared, so the star is the only mark
            // that can appear here.
            printf("%-5s%3u %-35s  %04Xh    %02Xh     %02Xh     N/A   ", flags, slot.data.attributeNumber, name,
                   slot.data.status, slot.data.nominal, slot.data.worstEver);
        }
        for (size_t index = RAW_BYTES; index > 0; --index)
        {
            printf("%02X", slot.data.rawData[index - 1]);
        }
        printf("h\n");
    }
    printf("\n* Indicates warranty attribute type, also called Pre-fail attribute type\n");
    printf("! - attribute is currently failing (thresholds required) - prefail/warranty\n");
    printf("^ - attribute has previously failed (thresholds required) - prefail/warranty\n");
    printf("%% - attribute is currently issuing a warning (thresholds required)\n");
    printf("~ - attribute has previously warned about its condition (thresholds required)\n");
    printf("\"Current\" is also referred to as the \"Nominal\" value in specifications.\n");
}

// Prints a block of lines for each valid slot: name, attribute types, normalized values,
// threshold, and then the raw data as the family's analyze function reads it. A family without a
// function of its own goes to analyze_Other_Family.
void print_Analyzed_View(const tDevice* device, const smartLogData& record, char* name)
{
    const eKorvaneFamily family = get_Korvane_Family(device);
    const uint16_t revision = record.attributes.ataSMARTAttr.revision;
    printf("SMART Version: %u\n", revision);
    // The position in this array is the bit number in the status word, so the order must not
    // change. A status of 0x0B has bits 0, 1 and 3 set and prints the pre-fail, online and error
    // rate lines.
    static constexpr const char* TYPES[] = {
        "\t\tPre-fail/warranty. Indicates a cause of known impending failure.",
        "\t\tOnline Data Collection. Updates as the drive runs.",
        "\t\tPerformance. Degredation of this attribute will affect performance.",
        "\t\tError Rate. Attribute tracks and error rate.",
        "\t\tEvent Count. Attribute is a counter.",
        "\t\tSelf-Preserving. Saves between power cycles.",
    };
    for (unsigned number = 0; number <= LAST_ATTRIBUTE; ++number)
    {
        const ataSMARTAnalyzedAttribute& slot = record.attributes.ataSMARTAttr.attributes[number];
        if (!slot.valid)
        {
            continue;
        }
        attribute_Name(device, static_cast<uint8_t>(number), name);
        // An empty name means that the family's table has no row for this number.
        if (name[0] != '\0')
        {
            printf("%u - %s\n", slot.data.attributeNumber, name);
        }
        else
        {
            printf("%u - Unknown Attribute\n", slot.data.attributeNumber);
        }
        printf("\tAttribute Type(s):\n");
        for (unsigned bit = 0; bit < std::size(TYPES); ++bit)
        {
            if ((slot.data.status & (1u << bit)) != 0)
            {
                printf("%s\n", TYPES[bit]);
            }
        }
        printf("\tCurrent (Nominal) Value: %u\n", slot.data.nominal);
        printf("\tWorst Ever Value:        %u\n", slot.data.worstEver);
        if (slot.thresholdDataValid)
        {
            const uint8_t threshold = slot.thresholdData.thresholdValue;
            // 0, 0xFF and 0xFE are codes and not limits, so they are put into words; printing them
            // as numbers would suggest a value to compare with.
            if (threshold == 0)
            {
                printf("\tThreshold set to always passing\n");
            }
            else if (threshold == 0xFF)
            {
                printf("\tThreshold set to always failing\n");
            }
            else if (threshold == 0xFE)
            {
                printf("\tThreshold set to invalid value\n");
            }
            else
            {
                printf("\tThreshold:               %u\n", threshold);
            }
        }
        switch (family)
        {
        case KORVANE:
            analyze_Family_2(slot, revision);
            break;
        case KORVANE_SSD_CODE_LINE_B:
            analyze_Family_80000(slot);
            break;
        case VARCO_SSD:
            analyze_Family_400000(slot);
            break;
        case KORVANE_SSD_LIST_B:
        case KORVANE_SSD_LIST_C:
            analyze_Family_256_512(slot);
            break;
        case PELVAX:
            analyze_Family_4(slot);
            break;
        default:
            analyze_Other_Family(slot);
            break;
        }
    }
}

// Tells the hybrid view how to show one attribute's raw data. The rule functions only choose;
// print_ATA_SMART_Attribute_Hybrid does the formatting.
struct tHybridRule
{
    // False leaves the attribute out of the table altogether.
    bool printed;
    // One of the HYBRID_RAW_ values, which selects the text format.
    uint8_t type;
    // Highest and lowest byte of the number, both included. The temperature, value and hexadecimal
    // formats read fixed positions and ignore them.
    uint8_t msb;
    uint8_t lsb;
    // Asks for the question mark that sends the reader to the analyzed view, used where the raw
    // field holds more than the hybrid column shows.
    bool seeAnalyzed;
};

constexpr tHybridRule HEX_RULE = {true, HYBRID_RAW_HEX, 6, 0, false};

// A plain number from bytes msb down to lsb; number_Rule(3, 0) reads the four low bytes.
constexpr tHybridRule number_Rule(uint8_t msb, uint8_t lsb, bool seeAnalyzed = false)
{
    return {true, HYBRID_RAW_NUMBER, msb, lsb, seeAnalyzed};
}

// For formats that pick their own bytes; the range 6 to 0 is only a filler for them.
constexpr tHybridRule type_Rule(uint8_t type, bool seeAnalyzed = false)
{
    return {true, type, 6, 0, seeAnalyzed};
}

// Chooses the one figure that goes into the narrow raw column for KORVANE. Where analyze_Family_2
// prints several numbers, only one of them appears: for 174 the count without its standby flag,
// and for 9 and 240 the whole hours without the fraction, so 10 where the analyzed view prints
// 10.5.
tHybridRule hybrid_Rule_Family_2(uint8_t id, uint16_t revision)
{
    switch (id)
    {
    case 1:
    case 7:
        // Follows the move of the error count: the three high bytes up to revision 10, the three
        // low bytes after it. The number of reads or seeks is not shown, hence the reference to
        // the analyzed view.
        return revision <= 10 ? number_Rule(6, 4, true) : number_Rule(2, 0, true);
    case 4:
    case 183:
    case 187:
    case 188:
    case 189:
        return number_Rule(1, 0);
    case 5:
    case 9:
    case 12:
    case 174:
    case 184:
    case 191:
    case 192:
    case 193:
    case 197:
    case 198:
    case 199:
    case 240:
    case 254:
        return number_Rule(3, 0);
    case 190:
        return type_Rule(HYBRID_RAW_TEMPERATURE_BYTES, true);
    case 194:
        return type_Rule(HYBRID_RAW_TEMPERATURE_WORDS, true);
    case 195:
        return number_Rule(6, 4, true);
    case 241:
    case 242:
        return number_Rule(6, 0);
    default:
        return HEX_RULE;
    }
}

// The rules match the field widths in analyze_Family_80000: five bytes for 102 and 103, three for
// the current power cycle in 183. Where several fields share the raw data the lowest one is shown,
// so 11 gives only the successful backups and 195 only the first kind of recovery.
tHybridRule hybrid_Rule_Family_80000(uint8_t id)
{
    switch (id)
    {
    case 1:
    case 9:
    case 11:
    case 12:
    case 100:
    case 101:
    case 171:
    case 172:
    case 173:
    case 174:
    case 184:
    case 187:
    case 198:
    case 199:
    case 233:
    case 241:
    case 242:
    case 243:
        return number_Rule(3, 0);
    case 102:
    case 103:
        return number_Rule(4, 0);
    case 177:
    case 195:
        return number_Rule(1, 0, true);
    case 183:
        return number_Rule(2, 0, true);
    case 194:
        return type_Rule(HYBRID_RAW_TEMPERATURE_WORDS);
    case 231:
        // Shows just the selector byte that says which term drives the life figure; the two terms
        // are left to the analyzed view.
        return number_Rule(0, 0, true);
    default:
        return HEX_RULE;
    }
}

// Numbers without a case are shown as four-byte counts, matching the default in
// analyze_Family_400000.
tHybridRule hybrid_Rule_Family_400000(uint8_t id)
{
    switch (id)
    {
    case 169:
    case 231:
        return {true, HYBRID_RAW_PERCENT, 6, 0, false};
    case 194:
        return type_Rule(HYBRID_RAW_VALUES);
    case 233:
    case 241:
    case 242:
        return {true, HYBRID_RAW_32MB_UNITS, 6, 0, false};
    default:
        return number_Rule(3, 0);
    }
}

tHybridRule hybrid_Rule_Family_256_512(uint8_t id)
{
    switch (id)
    {
    case 1:
    case 5:
    case 9:
    case 12:
    case 171:
    case 172:
    case 181:
    case 182:
    case 201:
    case 204:
    case 250:
        return number_Rule(6, 0);
    case 194:
        return type_Rule(HYBRID_RAW_TEMPERATURE_MAX);
    case 231:
        return {true, HYBRID_RAW_PERCENT, 6, 0, false};
    case 234:
    case 241:
    case 242:
        return {true, HYBRID_RAW_GIB_UNITS, 6, 0, false};
    default:
        // An attribute outside the known set for these model lists is left out of the table
        // instead of being dumped in hexadecimal.
        return {false, HYBRID_RAW_HEX, 6, 0, false};
    }
}

// The fallback for families without rules of their own. It reads two bytes for 1, 4, 7 and 187 and
// four for 5, 9, 12 and 197; other numbers except the temperature are shown in hexadecimal.
tHybridRule hybrid_Rule_Other_Family(uint8_t id)
{
    switch (id)
    {
    case 1:
    case 4:
    case 7:
    case 187:
        return number_Rule(1, 0);
    case 5:
    case 9:
    case 12:
    case 197:
        return number_Rule(3, 0);
    case 194:
        return type_Rule(HYBRID_RAW_TEMPERATURE);
    default:
        return HEX_RULE;
    }
}

// Prints a key, then one line per valid slot. Each slot goes from the family to a rule and from
// the rule to print_ATA_SMART_Attribute_Hybrid. A closing warning appears unless at least one line
// came from a family whose raw layout counts as known.
void print_Hybrid_View(const tDevice* device, const smartLogData& record, char* name)
{
    static constexpr const char* KEY[] = {
        "=======Key======",
        "\tFlags:",
        "\t  P - pre-fail/warranty indicator",
        "\t  O - online collection of data while device is running",
        "\t  S - Performance degrades as current value decreases",
        "\t  R - Error Rate - indicates tracking of an error rate",
        "\t  C - Event Count - attribute represents a counter of events",
        "\t  K - Self Preservation (saved across power-cycles)",
        "\tThresholds/Current/Worst:",
        "\t  N/A - thresholds not available for this attribute/device",
        "\t  AP  - threshold is always passing (value of zero)",
        "\t  AF  - threshold is always failing (value of 255)",
        "\t  INV - threshold is set to an invalid value (value of 254)",
        "\tOther indicators:",
        "\t  ? - See analyzed output for more information on raw data",
        "\t  ! - attribute is currently failing",
        "\t  ^ - attribute has previously failed",
        "\t  % - attribute is currently issuing a warning",
        "\t  ~ - attribute has previously warned about its condition",
        "\tTemperature: (Celcius unless specified)",
        "\t  m = minimum",
        "\t  M = maximum",
        "\tColumns:",
        "\t  CV - current value (Also called nominal value in specifications)",
        "\t  WV - worst ever value",
        "\t  TV - threshold value (requires support of thresholds data)",
        "\t  Raw - raw data associated with attribute. Vendor specific definition.",
    };
    for (const char* line : KEY)
    {
        // The line is passed as an argument and not as the format, so the percent sign in the key
        // needs no doubling, unlike in the legend of the raw view.
        printf("%s\n", line);
    }
    const uint16_t revision = record.attributes.ataSMARTAttr.revision;
    printf("SMART Version: %u\n", revision);
    printf("     # Attribute Name:                     Flags:   CV: WV: TV: Raw:\n");
    printf("--------------------------------------------------------------------------------\n");
    // Becomes true with the first line printed for a family that sets marks, and then stays true.
    bool interpreted = false;
    for (unsigned number = 0; number <= LAST_ATTRIBUTE; ++number)
    {
        const ataSMARTAnalyzedAttribute& slot = record.attributes.ataSMARTAttr.attributes[number];
        if (!slot.valid)
        {
            continue;
        }
        attribute_Name(device, static_cast<uint8_t>(number), name);
        const uint8_t id = slot.data.attributeNumber;
        tHybridRule rule{};
        // Set for KORVANE, KORVANE_SSD_CODE_LINE_B and VARCO_SSD only. The other families are
        // printed by rule as well, but still get the warning at the end.
        bool marks = false;
        switch (get_Korvane_Family(device))
        {
        case KORVANE:
            rule = hybrid_Rule_Family_2(id, revision);
            marks = true;
            break;
        case KORVANE_SSD_CODE_LINE_B:
            rule = hybrid_Rule_Family_80000(id);
            marks = true;
            break;
        case VARCO_SSD:
            rule = hybrid_Rule_Family_400000(id);
            marks = true;
            break;
        case KORVANE_SSD_LIST_B:
        case KORVANE_SSD_LIST_C:
            rule = hybrid_Rule_Family_256_512(id);
            break;
        case PELVAX:
            // Reads the same bytes as analyze_Family_4: a temperature for 194 and a four-byte
            // count for everything else.
            rule = id == 194 ? type_Rule(HYBRID_RAW_TEMPERATURE) : number_Rule(3, 0);
            break;
        default:
            rule = hybrid_Rule_Other_Family(id);
            break;
        }
        if (!rule.printed)
        {
            continue;
        }
        interpreted = interpreted || marks;
        print_ATA_SMART_Attribute_Hybrid(&slot, name, rule.type, rule.msb, rule.lsb, rule.seeAnalyzed);
    }
    // Also true when no slot was valid, so an empty table ends with the warning for every family.
    if (!interpreted)
    {
        printf("WARNING: Interpretation of RAW data has not been verified on this device/firmware.\n");
        printf("         Product manuals and/or specifications are required for full data verification.\n");
    }
}

// Turns a normalized value into column text: 0 and 254 become "INV", 255 becomes "AF", and 100
// stays "100". The buffer needs four bytes for the longest of these, and snprintf cuts the text if
// it is smaller.
void value_Column(uint8_t value, char* text, size_t size)
{
    if (value == 0 || value == 0xFE)
    {
        snprintf(text, size, "INV");
    }
    else if (value == 0xFF)
    {
        snprintf(text, size, "AF");
    }
    else
    {
        snprintf(text, size, "%u", value);
    }
}

// Formats a byte count with two decimals and a unit. The conversion gets the address of the number
// and changes this function's own copy, so the caller's value is untouched.
void scaled_Bytes(double bytes, char* text, size_t size)
{
    char unitText[UNIT_STRING_LENGTH] = {};
    // The conversion wants the address of a pointer, which an array cannot supply directly, so a
    // separate pointer to the buffer is needed.
    char* unit = unitText;
    metric_Unit_Convert(&bytes, &unit);
    snprintf(text, size, "%0.02f %s", bytes, unitText);
}
} // namespace

// Prints one row of the hybrid table. It works on a single slot and does not look up the family,
// so the caller has to supply the name and the raw format. A null attribute or attribute number 0
// prints nothing, and a null name leaves the column blank.
void print_ATA_SMART_Attribute_Hybrid(const ataSMARTAnalyzedAttribute* attribute, const char* attributeName,
                                      uint8_t rawType, uint8_t rawMsb, uint8_t rawLsb, bool seeAnalyzed)
{
    if (attribute == nullptr || attribute->data.attributeNumber == 0)
    {
        return;
    }
    const ataSMARTAnalyzedAttribute& slot = *attribute;
    const uint8_t threshold = slot.thresholdData.thresholdValue;
    // Stays "N/A" unless the slot has valid threshold data.
    char thresholdText[ATTR_HYBRID_THRESHOLD_VALUE_LENGTH] = "N/A";
    char otherFlags[ATTR_HYBRID_OTHER_FLAGS_LENGTH] = {};
    if (slot.thresholdDataValid)
    {
        switch (threshold)
        {
        case 0:
            snprintf(thresholdText, sizeof(thresholdText), "AP");
            break;
        case 0xFF:
            snprintf(thresholdText, sizeof(thresholdText), "AF");
            break;
        case 0xFE:
            snprintf(thresholdText, sizeof(thresholdText), "INV");
            break;
        default:
            snprintf(thresholdText, sizeof(thresholdText), "%u", threshold);
            break;
        }
        // A threshold of 0 always passes, so nothing is compared with it; otherwise a nominal
        // value of 0 would be marked as failing.
        if (threshold != 0)
        {
            size_t used = 0;
            if (slot.data.nominal <= threshold)
            {
                otherFlags[used++] = slot.isWarrantied ? '!' : '%';
            }
            if (slot.data.worstEver <= threshold)
            {
                otherFlags[used++] = slot.isWarrantied ? '^' : '~';
            }
            if (seeAnalyzed)
            {
                otherFlags[used++] = '?';
            }
        }
    }
    char current[ATTR_HYBRID_THRESHOLD_VALUE_LENGTH] = {};
    char worst[ATTR_HYBRID_THRESHOLD_VALUE_LENGTH] = {};
    value_Column(slot.data.nominal, current, sizeof(current));
    value_Column(slot.data.worstEver, worst, sizeof(worst));
    char flags[ATTR_HYBRID_ATTR_FLAG_LENGTH] = {};
    // Letter and status bit share their position, in the same order as TYPES in the analyzed view.
    // A status of 0x32 has bits 1, 4 and 5 set and gives "-O--CK".
    static constexpr char FLAG_LETTERS[] = "POSRCK";
    for (unsigned bit = 0; bit < 6; ++bit)
    {
        flags[bit] = (slot.data.status & (1u << bit)) != 0 ? FLAG_LETTERS[bit] : '-';
    }
    const tRaw raw = raw_Of(slot);
    char rawText[ATTR_HYBRID_RAW_STRING_LENGTH] = {};
    switch (rawType)
    {
    case HYBRID_RAW_TEMPERATURE_WORDS:
        // The minimum is the signed word at bytes 4 and 5, while the maximum is the worst-ever
        // field, as in the analyzed view of 194 for KORVANE.
        snprintf(rawText, sizeof(rawText), "%d (m/M %d/%d)", raw.i16(0), raw.i16(4), slot.data.worstEver);
        break;
    case HYBRID_RAW_NUMBER:
        snprintf(rawText, sizeof(rawText), "%lu", static_cast<unsigned long>(raw.range(rawMsb, rawLsb)));
        break;
    case HYBRID_RAW_TEMPERATURE_BYTES:
        // Here the minimum and maximum are the single bytes 2 and 3, matching the layout of
        // attribute 190.
        snprintf(rawText, sizeof(rawText), "%d (m/M %d/%d)", raw.i16(0), raw.bytes[2], raw.bytes[3]);
        break;
    case HYBRID_RAW_TEMPERATURE:
        snprintf(rawText, sizeof(rawText), "%d", raw.i16(0));
        break;
    case HYBRID_RAW_VALUES:
        snprintf(rawText, sizeof(rawText), "%d (M %d)", slot.data.nominal, slot.data.worstEver);
        break;
    case HYBRID_RAW_32MB_UNITS:
        // Units of 32 MB are turned into bytes before scaling: a raw value of 100 is 3200000000
        // bytes. Working in double avoids an integer overflow for large counts.
        scaled_Bytes(static_cast<double>(raw.range(rawMsb, rawLsb)) * 1000.0 * 1000.0 * 32.0, rawText,
                     sizeof(rawText));
        break;
    case HYBRID_RAW_PERCENT:
        snprintf(rawText, sizeof(rawText), "%lu%%", static_cast<unsigned long>(raw.range(rawMsb, rawLsb)));
        break;
    case HYBRID_RAW_TEMPERATURE_MAX:
        snprintf(rawText, sizeof(rawText), "%d (M %d)", raw.i16(0), raw.i16(2));
        break;
    case HYBRID_RAW_GIB_UNITS:
        // Units here are GiB, so the factor is 1024 cubed: a raw value of 2 is 2147483648 bytes
        // before scaling.
        scaled_Bytes(static_cast<double>(raw.range(rawMsb, rawLsb)) * 1024.0 * 1024.0 * 1024.0, rawText,
                     sizeof(rawText));
        break;
    default:
        // Any type without a case ends up here, HYBRID_RAW_HEX included. Fourteen digits and the
        // "h" make 15 characters, which fits the 16 of the raw column.
        snprintf(rawText, sizeof(rawText), "%02X%02X%02X%02X%02X%02X%02Xh", raw.bytes[6], raw.bytes[5], raw.bytes[4],
                 raw.bytes[3], raw.bytes[2], raw.bytes[1], raw.bytes[0]);
        break;
    }
    printf("%-3s%3u %-35s %-8s %-3s %-3s %-3s %-16.16s\n", otherFlags, slot.data.attributeNumber,
           attributeName != nullptr ? attributeName : "", flags, current, worst, thresholdText, rawText);
}

// Reads the attributes once and hands them to the view for the chosen mode. A failed read prints a
// message and returns its status unchanged. An unknown mode is noticed only after the read, so it
// still costs an access to the drive.
opStatus print_SMART_Attributes(tDevice* device, int outputMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The record is kept on the heap and not on the stack, and the unique_ptr frees it on every
    // return path.
    auto record = std::make_unique<smartLogData>();
    const opStatus read = get_SMART_Attributes(device, record.get());
    // Tested apart from other failures, because an unsupported drive type gets its own message and
    // not the one about a failed retrieval.
    if (read == STATUS_NOT_SUPPORTED)
    {
        printf("Printing SMART attributes is not supported on this drive type at this time\n");
        return read;
    }
    if (read != STATUS_SUCCESS)
    {
        printf("Error retreiving the logs. \n");
        return read;
    }
    // The views read only the ATA part of the record, so another drive type is turned away here
    // even when its read succeeded. Nothing is printed in that case; only the status tells the
    // caller.
    if (device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // One buffer serves the whole view and is refilled for each attribute.
    char name[MAX_ATTRIBUTE_NAME_LENGTH] = {};
    switch (outputMode)
    {
    case SMART_ATTR_OUTPUT_RAW:
        print_Raw_View(device, *record, name);
        break;
    case SMART_ATTR_OUTPUT_ANALYZED:
        print_Analyzed_View(device, *record, name);
        break;
    case SMART_ATTR_OUTPUT_HYBRID:
        print_Hybrid_View(device, *record, name);
        break;
    default:
        return STATUS_BAD_PARAMETER;
    }
    return STATUS_SUCCESS;
}

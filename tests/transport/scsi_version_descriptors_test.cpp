// Names of INQUIRY version descriptors: table rows and the fall-back names of
// their standards.
#include "scsi_version_descriptors.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string name_Of(uint16_t descriptor)
{
    char text[MAX_VERSION_DESCRIPTOR_STRING_LENGTH] = {};
    decypher_SCSI_Version_Descriptors(descriptor, text);
    return text;
}

// A table name as the decoder returns it, filled with spaces to 63 characters. The name must not
// be longer than 63, or the unsigned subtraction wraps round.
std::string padded(const std::string& name)
{
    return name + std::string(63 - name.size(), ' ');
}

TEST(ScsiVersionDescriptors, TableRowsArePaddedTo63Characters)
{
    struct Case
    {
        uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        {0x0000, "Version Descriptor Not Supported or No Standard Identified"},
        {0x0020, "SAM (no version claimed)"},
        {0x0460, "SPC-4 (no version claimed)"},
        {0x04C0, "SBC-3 (no version claimed)"},
        {0x0600, "SBC-4 (no version claimed)"},
        {0x1728, "Universal Serial Bus Specification, Revision 1.1"},
        {0x1761, "ACS-2 (no version claimed)"},
        {0x1EA0, "SAT (no version claimed)"},
        {0xFFC0, "IEEE 1667 (no version claimed)"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(name_Of(c.code), padded(c.name)) << std::hex << c.code;
    }
}

TEST(ScsiVersionDescriptors, CodesWithoutARowNameTheirStandard)
{
    struct Case
    {
        uint16_t code;
        const char* name;
    };
    // The fall-back names are compared without padding, unlike the table rows: 0020h has a row and
    // gives its padded long name, while 0021h has none and gives plain SAM.
    const Case cases[] = {
        {0x04C1, "SBC-3"}, {0x06A1, "----"},  {0x172F, "USB"},   {0x1741, "UAS"}, {0x1770, "ACS-x"},
        {0x1760, "ACS-x"}, {0x1763, "ACS-x"}, {0x1EA1, "SAT"},   {0x1F01, "SAT-4"},      {0xFFC5, "IEEE-1667"},
        {0xFFE5, "RESERVED"}, {0x0001, "----"}, {0x0021, "SAM"}, {0x0981, "SBP-3"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(name_Of(c.code), c.name) << std::hex << c.code;
    }
    // 1EC4h must count as SAT-2 and not as SAT, whose own row above is 1EA0h.
    EXPECT_TRUE(is_Version_Descriptor_Of_Standard(0x1EC4, SCSI_STANDARD_SAT_2));
    EXPECT_FALSE(is_Version_Descriptor_Of_Standard(0x1EC4, SCSI_STANDARD_SAT));
}

TEST(ScsiVersionDescriptors, EveryRowIsFoundSoTheTableIsInOrder)
{
    int rows = 0;
    // The counter is 32 bits wide because a 16-bit one would wrap from FFFFh to 0 and never end
    // the loop.
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
    {
        const char* name = scsi_Version_Descriptor_Table_Name(static_cast<uint16_t>(code));
        if (name != nullptr)
        {
            ++rows;
            EXPECT_LE(std::string(name).size(), 63U) << std::hex << code;
        }
    }
    // A row the lookup cannot reach is missing from this count, so the number has to change
    // whenever a row is added or removed.
    EXPECT_EQ(rows, 599);
}
} // namespace

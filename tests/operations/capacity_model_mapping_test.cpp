// The capacity-to-model-number mapping of simulated ATA and SAS drives: the
// support test, the descriptors read (only complete ones, the declared count
// kept), the text clean-up and the printer.
#include "capacity_model_mapping.h"

#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CapacityMapping : public testing::Test, public sim::DeviceBench
{
protected:
    CapacityMapping() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned drives = 0;
};

// An ATA model number as IDENTIFY strings hold it: bytes of each pair swapped.
void put_Ata_Text(sim::Bytes& bytes, size_t offset, const std::string& text, size_t length)
{
    std::string padded = text;
    padded.resize(length, ' ');
    for (size_t i = 0; i < length; ++i)
    {
        bytes[offset + (i ^ 1)] = static_cast<uint8_t>(padded[i]);
    }
}

// The IDENTIFY DEVICE data log whose page 03h (Supported Capabilities) offers
// the mapping: header revision 1, page number 03h, bit 63; capabilities
// qword with bits 63 and 58.
constexpr size_t PAGE_3 = 3 * 512;
sim::Bytes identify_Data_Log()
{
    sim::Bytes log(4 * 512, 0);
    log[0] = 0x01;
    log[PAGE_3] = 0x01;
    log[PAGE_3 + 2] = 0x03;
    log[PAGE_3 + 7] = 0x80;
    log[PAGE_3 + 15] = 0x84;   // bits 63 and 58
    return log;
}
} // namespace

TEST_F(CapacityMapping, AtaLogWithMoreDescriptorsDeclaredThanItHolds)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.ataLogs[0x30] = identify_Data_Log();
    sim::Bytes log(512, 0);
    log[0] = 12;   // twelve declared, ten fit in one page
    for (size_t i = 0; i < 10; ++i)
    {
        const size_t at = 8 + 48 * i;
        const uint64_t maxLba = 1000000 * (i + 1);
        for (size_t b = 0; b < 6; ++b)
        {
            log[at + b] = static_cast<uint8_t>(maxLba >> (8 * b));
        }
        put_Ata_Text(log, at + 8, "  ZQ" + std::to_string(i + 1) + "000\x01", 40);
    }
    // The second descriptor's capacity uses all 48 bits; bytes 6-7 are not part of it.
    for (size_t b = 0; b < 6; ++b)
    {
        log[8 + 48 + b] = static_cast<uint8_t>(UINT64_C(0xAB123456789A) >> (8 * b));
    }
    log[8 + 48 + 6] = 0xFF;
    log[8 + 48 + 7] = 0xFF;
    spec.ataLogs[0x61] = log;
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
    EXPECT_TRUE(is_Capacity_Model_Number_Mapping_Supported(&dev));
    capacityModelNumberMapping* mapping = get_Capacity_Model_Number_Mapping(&dev);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->numberOfDescriptors, 12u);
    EXPECT_EQ(mapping->descriptor[0].maxLBA, 1000000u);
    EXPECT_EQ(mapping->descriptor[1].maxLBA, UINT64_C(0xAB123456789A));
    EXPECT_STREQ(mapping->descriptor[0].modelNumber, "ZQ1000");   // the control byte became a blank, trimmed
    EXPECT_EQ(mapping->descriptor[9].maxLBA, 10000000u);
    EXPECT_EQ(mapping->descriptor[10].maxLBA, 0u);
    EXPECT_STREQ(mapping->descriptor[11].modelNumber, "");
    testing::internal::CaptureStdout();
    print_Capacity_Model_Number_Mapping(mapping);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string head = "---Capacity model number mapping---\n              MaxLBA Model number\n"
                             "             1000000 ZQ1000\n";
    EXPECT_EQ(printed.substr(0, head.size()), head);
    EXPECT_NE(printed.find("                   0 \n"), std::string::npos);   // a zeroed descriptor
    free_Capacity_Model_Number_Mapping(mapping);
}

// Page 03h offers the mapping only with a valid header of its own (bit 63,
// page number 03h, a revision) and bits 63 and 58 of its capabilities.
TEST_F(CapacityMapping, AtaSupportFromTheCapabilitiesPage)
{
    struct pageCase
    {
        const char* what;
        size_t offset;   // in page 03h
        uint8_t value;
        bool supported;
    };
    const std::vector<pageCase> cases {
        {"as offered", 15, 0x84, true},
        {"header bit 63 clear", 7, 0x00, false},
        {"revision 0", 0, 0x00, false},
        {"numbered 02h", 2, 0x02, false},
        {"numbered 04h", 2, 0x04, false},
        {"capabilities bit 63 clear", 15, 0x04, false},
        {"bit 58 clear", 15, 0x80, false},
    };
    for (const pageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes log = identify_Data_Log();
        log[PAGE_3 + c.offset] = c.value;
        spec.ataLogs[0x30] = log;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        EXPECT_EQ(is_Capacity_Model_Number_Mapping_Supported(&dev), c.supported);
    }
}

TEST_F(CapacityMapping, ScsiPageAndDrivesWithout)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page(4 + 2 * 48, 0);
    page[1] = 0xBA;
    page[3] = 2 * 48;
    for (size_t i = 0; i < 2; ++i)
    {
        const size_t at = 4 + 48 * i;
        page[at + 7] = static_cast<uint8_t>(i == 0 ? 0x10 : 0x20);   // blocks 16 and 32
        const std::string product = i == 0 ? "ZQ2000NE0001" : "ZQ4000NE0001";
        std::copy(product.begin(), product.end(), page.begin() + static_cast<long>(at + 8));
    }
    spec.vpdPages[0xBA] = page;
    tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
    EXPECT_TRUE(is_Capacity_Model_Number_Mapping_Supported(&dev));
    capacityModelNumberMapping* mapping = get_Capacity_Model_Number_Mapping(&dev);
    ASSERT_NE(mapping, nullptr);
    ASSERT_EQ(mapping->numberOfDescriptors, 2u);
    EXPECT_EQ(mapping->descriptor[0].maxLBA, 15u);
    EXPECT_STREQ(mapping->descriptor[1].modelNumber, "ZQ4000NE0001");
    free_Capacity_Model_Number_Mapping(mapping);

    tDevice& plain = open(sim::nas_Sas_Hdd(), "/dev/sg" + std::to_string(drives++));
    EXPECT_FALSE(is_Capacity_Model_Number_Mapping_Supported(&plain));
    EXPECT_EQ(get_Capacity_Model_Number_Mapping(&plain), nullptr);
    free_Capacity_Model_Number_Mapping(nullptr);
    testing::internal::CaptureStdout();
    print_Capacity_Model_Number_Mapping(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The SCSI mapping takes a descriptor only when all 48 bytes of it came back
// in the page asked for; the count the page length declares is kept and a
// descriptor that did not come back stays zeroed (never the drive's bytes
// mixed with zeros). A page cut in its header or of another code is none.
TEST_F(CapacityMapping, ScsiDescriptorsOnlyFromWhatCameBack)
{
    sim::Bytes page(4 + 2 * 48, 0);
    page[1] = 0xBA;
    page[3] = 2 * 48;
    for (size_t i = 0; i < 2; ++i)
    {
        const size_t at = 4 + 48 * i;
        page[at + 7] = static_cast<uint8_t>(i == 0 ? 0x10 : 0x20);
        const std::string product = i == 0 ? "ZQ2000NE0001" : "ZQ4000NE0001";
        std::copy(product.begin(), product.end(), page.begin() + static_cast<long>(at + 8));
    }
    struct cutCase
    {
        const char* what;
        uint8_t pageCode;
        int32_t returned;   // bytes the page read moves; -1: all
        bool mapped;
        uint64_t secondMax;
        const char* secondModel;
    };
    const std::vector<cutCase> cases {
        {"whole", 0xBA, -1, true, 31, "ZQ4000NE0001"},
        {"one byte short of the second descriptor", 0xBA, 99, true, 0, ""},
        {"one byte short of the second maximum", 0xBA, 59, true, 0, ""},
        {"one byte short of the header", 0xBA, 3, false, 0, ""},
        {"another page's code", 0xBB, -1, false, 0, ""},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.vpdPages[0xBA] = page;
        spec.vpdPages[0xBA][1] = c.pageCode;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(drives++));
        if (c.returned >= 0)
        {
            // The page list and the page's size are read first.
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.returned)).on_Scsi(0x12).after(2));
        }
        capacityModelNumberMapping* mapping = get_Capacity_Model_Number_Mapping(&dev);
        ASSERT_EQ(mapping != nullptr, c.mapped);
        if (mapping == nullptr)
        {
            continue;
        }
        ASSERT_EQ(mapping->numberOfDescriptors, 2u);
        EXPECT_EQ(mapping->descriptor[0].maxLBA, 15u);
        EXPECT_STREQ(mapping->descriptor[0].modelNumber, "ZQ2000NE0001");
        EXPECT_EQ(mapping->descriptor[1].maxLBA, c.secondMax);
        EXPECT_STREQ(mapping->descriptor[1].modelNumber, c.secondModel);
        free_Capacity_Model_Number_Mapping(mapping);
    }
}

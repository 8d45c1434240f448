// The NVMe gather against a simulated NVMe drive.
#include "nvme_drive_info.h"

#include "drive_info.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
class NvmeGather : public testing::Test
{
protected:
    NvmeGather() : host(make_Test_Scratch_Dir()) {}
    ~NvmeGather() override
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    driveInformationNVMe gather(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        return gather_Again();
    }

    // Opens the drive added before anew (closing the record open so far),
    // so that it is read as it stands now, and gathers its information.
    driveInformationNVMe gather_Again()
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
        device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device("/dev/nvme0n1", device.get()), STATUS_SUCCESS);
        driveInformationNVMe info{};
        EXPECT_EQ(get_NVMe_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        return info;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(NvmeGather, ControllerNamespaceHealthAndSelfTest)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    spec.nvmeIdentifyController[263] = 4;   // NPSS: five power states
    const driveInformationNVMe info = gather(spec);
    const nvmeControllerInformation& controller = info.controllerData;
    EXPECT_STREQ(controller.modelNumber, "Korvane NVMe 1TB");
    EXPECT_STREQ(controller.serialNumber, "NVTEST0001");
    EXPECT_EQ(controller.numberOfPowerStatesSupported, 5);
    EXPECT_EQ(controller.majorVersion, 1);
    EXPECT_EQ(controller.minorVersion, 4);
    EXPECT_TRUE(controller.volatileWriteCacheSupported);
    EXPECT_TRUE(controller.volatileWriteCacheEnabled);
    EXPECT_EQ(controller.longDSTTimeMinutes, 30U);
    EXPECT_TRUE(info.smartData.valid);
    EXPECT_EQ(info.smartData.smartStatus, 0);
    EXPECT_EQ(info.smartData.compositeTemperatureKelvin, 310);
    EXPECT_DOUBLE_EQ(info.smartData.powerOnHoursAsDouble, 4000);
    EXPECT_DOUBLE_EQ(info.smartData.dataUnitsWrittenAsDouble, 2000000);
    EXPECT_TRUE(info.dstInfo.dstInfoValid);
    EXPECT_EQ(info.dstInfo.testCode, 1);
    EXPECT_EQ(info.dstInfo.testPowerOnHours, 3900U);
    EXPECT_EQ(info.dstInfo.failingLBA, UINT64_MAX);
    EXPECT_TRUE(info.namespaceData.valid);
    EXPECT_EQ(info.namespaceData.namespaceSize, 1953525167U);   // NSZE - 1
    EXPECT_EQ(info.namespaceData.logicalBlockSize, 512U);
}

TEST_F(NvmeGather, SelfTestDescriptors)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    sim::Bytes& log = spec.nvmeLogPages[0x06];
    log[4] = 0x27;   // extended test, failed segments
    log[6] = 0x02;   // failing LBA valid
    sim::put_Le_Bytes(log, 20, 16, 8);
    const driveInformationNVMe failed = gather(spec);
    EXPECT_EQ(failed.dstInfo.testStatus, 7);
    EXPECT_EQ(failed.dstInfo.testCode, 2);
    EXPECT_EQ(failed.dstInfo.failingLBA, 16U);

    // The newest descriptor unused: the log counts as read, nothing else is taken.
    drive->spec.nvmeLogPages[0x06][4] = 0x1F;
    driveInformationNVMe unused{};
    ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &unused), STATUS_SUCCESS);
    EXPECT_TRUE(unused.dstInfo.dstInfoValid);
    EXPECT_EQ(unused.dstInfo.testCode, 0);
    EXPECT_EQ(unused.dstInfo.testPowerOnHours, 0U);
    EXPECT_EQ(unused.dstInfo.failingLBA, 0U);
}

TEST_F(NvmeGather, FormattedLbaFormatAndCriticalWarnings)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    sim::Bytes& ns = spec.nvmeIdentifyNamespace;
    ns[25] = 20;     // NLBAF: 21 formats
    ns[26] = 0x22;   // FLBAS: index bits 3-0 = 2, bits 6-5 = 01b -> format 12h
    ns[128 + 4 * 0x12 + 2] = 12;   // format 12h: 4096-byte blocks
    ns[128 + 4 * 0x02 + 2] = 9;
    spec.nvmeLogPages[0x02][0] = 0x08;   // media read-only
    const driveInformationNVMe info = gather(spec);
    EXPECT_EQ(info.namespaceData.logicalBlockSize, 4096U);
    EXPECT_EQ(info.smartData.smartStatus, 1);
    EXPECT_TRUE(info.smartData.mediumIsReadOnly);

    // With 16 formats the same FLBAS names format 2.
    drive->spec.nvmeIdentifyNamespace[25] = 15;
    driveInformationNVMe sixteen{};
    ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &sixteen), STATUS_SUCCESS);
    EXPECT_EQ(sixteen.namespaceData.logicalBlockSize, 512U);
}

TEST_F(NvmeGather, FailedReadsLeaveTheirPartsUnset)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    drive = &host.add_Drive(spec);
    device = sim::new_Device_Record();
    ASSERT_EQ(get_Lin_Device("/dev/nvme0n1", device.get()), STATUS_SUCCESS);
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x0B).on_Nvme_Admin(0x06, 0x00));   // Identify Namespace
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x09).on_Nvme_Admin(0x02, 0x02));   // health log
    driveInformationNVMe info{};
    ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &info), STATUS_SUCCESS);
    EXPECT_FALSE(info.namespaceData.valid);
    EXPECT_EQ(info.namespaceData.logicalBlockSize, 0U);
    EXPECT_FALSE(info.smartData.valid);
    EXPECT_EQ(info.smartData.smartStatus, 2);
    EXPECT_STREQ(info.controllerData.modelNumber, "Korvane NVMe 1TB");
}

namespace
{
// The namespace section of the printed report: from its heading to the end.
std::string namespace_Section(const driveInformationNVMe& info)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_NVMe_Device_Information(&info), STATUS_SUCCESS);
    const std::string text = testing::internal::GetCapturedStdout();
    const size_t at = text.find("\nNVMe Namespace Information:\n");
    return at == std::string::npos ? text : text.substr(at);
}

std::string namespace_Lines(const std::string& sizes, const std::string& blockSize)
{
    return "\nNVMe Namespace Information:\n" + sizes + "\tLogical Block Size (B): " + blockSize +
           "\n\tLogical Block Size Relative Performance: Best Performance\n\tNGUID: Not Supported\n"
           "\tEUI64: Not Supported\n\tNamespace Features:\n\t\tDataset Management\n\n";
}
} // namespace

// A format whose data size exponent gives no block size (below 9: LBA data
// size 0 as well as 8) names no capacity: the record's decision has no last
// LBA, and the namespace's size is "Not Reported" in bytes and in LBAs
// alike, never a count of blocks of no size. The capacity and the
// utilization are block counts the drive gave: their counts stand, their
// bytes are not reported. From exponent 9 on the sizes are printed.
TEST_F(NvmeGather, NamespaceSizesWithoutABlockSizeAreNotReported)
{
    const std::string unknown =
        namespace_Lines("\tNamespace Size: Not Reported\n\tNamespace Size (LBAs): Not Reported\n"
                        "\tNamespace Capacity: Not Reported\n\tNamespace Capacity (LBAs): 1000000000\n"
                        "\tNamespace Utilization: Not Reported\n\tNamespace Utilization (LBAs): 2000000\n",
                        "Not Reported");
    // Exponent 9: 512-byte blocks. 1953525167 x 512 = 1000204885504 bytes
    // (1.00 TB, 931.51 GiB); 1000000000 x 512 = 512000000000 bytes (512.00
    // GB, 476.84 GiB); 2000000 x 512 = 1024000000 bytes (1.02 GB, 976.56 MiB).
    const std::string known =
        namespace_Lines("\tNamespace Size (TB/GiB): 1.00/931.51\n\tNamespace Size (LBAs): 1953525167\n"
                        "\tNamespace Capacity (GB/GiB): 512.00/476.84\n"
                        "\tNamespace Capacity (LBAs): 1000000000\n"
                        "\tNamespace Utilization (GB/MiB): 1.02/976.56\n"
                        "\tNamespace Utilization (LBAs): 2000000\n",
                        "512");
    const struct
    {
        uint8_t exponent;
        bool sizeKnown;
        const std::string& lines;
    } rows[] = {
        {0, false, unknown},
        {8, false, unknown},
        {9, true, known},
    };
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    // Capacity and utilization apart from the size, so each line shows its own count.
    sim::put_Le_Bytes(spec.nvmeIdentifyNamespace, 8, 1000000000, 8);
    sim::put_Le_Bytes(spec.nvmeIdentifyNamespace, 16, 2000000, 8);
    drive = &host.add_Drive(spec);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "LBA data size " << int(row.exponent));
        drive->spec.nvmeIdentifyNamespace[128 + 2] = row.exponent;   // format 0
        const driveInformationNVMe info = gather_Again();
        ASSERT_TRUE(info.namespaceData.valid);
        EXPECT_EQ(info.namespaceData.namespaceSizeUnknown, !row.sizeKnown);
        EXPECT_EQ(namespace_Section(info), row.lines);
        // The report says what the record's decision says.
        EXPECT_EQ(device->drive_info.deviceMaxLBAUnknown, !row.sizeKnown);
        EXPECT_EQ(device->drive_info.deviceMaxLBA, row.sizeKnown ? 1953525167U : 0U);
    }
}

// A namespace of size 0 (NSZE 0) has no last LBA: its size line and its count
// are "Not Reported", never 0, which is what a namespace of one block (NSZE
// 1, last LBA 0) prints: 0 x 512 bytes and the count 0. A capacity and a
// utilization of 0 blocks are counts the drive gave.
TEST_F(NvmeGather, ANamespaceOfNoSizeHasNoLastLba)
{
    sim::SimDriveSpec spec = sim::nvme_Ssd();
    sim::put_Le_Bytes(spec.nvmeIdentifyNamespace, 0, 0, 8);
    sim::put_Le_Bytes(spec.nvmeIdentifyNamespace, 8, 0, 8);
    sim::put_Le_Bytes(spec.nvmeIdentifyNamespace, 16, 0, 8);
    spec.nvmeIdentifyNamespace[128 + 2] = 9;
    const driveInformationNVMe none = gather(spec);
    ASSERT_TRUE(none.namespaceData.valid);
    EXPECT_TRUE(none.namespaceData.namespaceSizeUnknown);
    EXPECT_EQ(namespace_Section(none),
              namespace_Lines("\tNamespace Size: Not Reported\n\tNamespace Size (LBAs): Not Reported\n"
                              "\tNamespace Capacity (B/B): 0.00/0.00\n\tNamespace Capacity (LBAs): 0\n"
                              "\tNamespace Utilization (B/B): 0.00/0.00\n\tNamespace Utilization (LBAs): 0\n",
                              "512"));

    sim::put_Le_Bytes(drive->spec.nvmeIdentifyNamespace, 0, 1, 8);
    driveInformationNVMe one{};
    ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &one), STATUS_SUCCESS);
    EXPECT_FALSE(one.namespaceData.namespaceSizeUnknown);
    EXPECT_EQ(one.namespaceData.namespaceSize, 0U);
    EXPECT_EQ(namespace_Section(one),
              namespace_Lines("\tNamespace Size (B/B): 0.00/0.00\n\tNamespace Size (LBAs): 0\n"
                              "\tNamespace Capacity (B/B): 0.00/0.00\n\tNamespace Capacity (LBAs): 0\n"
                              "\tNamespace Utilization (B/B): 0.00/0.00\n\tNamespace Utilization (LBAs): 0\n",
                              "512"));
}

// The health log's temperature is unsigned kelvin: FFFFh and 0 K are no
// temperature. A 16-byte counter of all ones is no count; one short of it is
// a count like any other. The drive's log: 310 K, 1e6 units read, 2e6
// written, 4000 hours.
TEST_F(NvmeGather, HealthFieldsOfAllOnesHoldNoValue)
{
    const struct
    {
        const char* what;
        size_t offset;   // of the field set
        sim::Bytes bytes;
        bool temperatureUnknown;
        bool readUnknown;
        bool writtenUnknown;
        bool hoursUnknown;
        double read;
        double written;
        double hours;
    } rows[] = {
        {"temperature FFFFh", 1, {0xFF, 0xFF}, true, false, false, false, 1e6, 2e6, 4000},
        {"temperature FFFEh", 1, {0xFE, 0xFF}, false, false, false, false, 1e6, 2e6, 4000},
        {"temperature 0 K", 1, {0x00, 0x00}, true, false, false, false, 1e6, 2e6, 4000},
        {"temperature 1 K", 1, {0x01, 0x00}, false, false, false, false, 1e6, 2e6, 4000},
        {"units read all ones", 32, sim::Bytes(16, 0xFF), false, true, false, false, 0, 2e6, 4000},
        {"units written all ones", 48, sim::Bytes(16, 0xFF), false, false, true, false, 1e6, 0, 4000},
        {"hours all ones", 128, sim::Bytes(16, 0xFF), false, false, false, true, 1e6, 2e6, 0},
    };
    gather(sim::nvme_Ssd());
    const sim::Bytes healthy = drive->spec.nvmeLogPages[0x02];
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::Bytes health = healthy;
        std::copy(row.bytes.begin(), row.bytes.end(), health.begin() + static_cast<std::ptrdiff_t>(row.offset));
        drive->spec.nvmeLogPages[0x02] = health;
        driveInformationNVMe info{};
        ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &info), STATUS_SUCCESS);
        const nvmeHealthInformation& h = info.smartData;
        EXPECT_EQ(h.compositeTemperatureKelvin, health[1] | health[2] << 8);
        EXPECT_EQ(h.compositeTemperatureUnknown, row.temperatureUnknown);
        EXPECT_EQ(h.dataUnitsReadUnknown, row.readUnknown);
        EXPECT_EQ(h.dataUnitsWrittenUnknown, row.writtenUnknown);
        EXPECT_EQ(h.powerOnHoursUnknown, row.hoursUnknown);
        EXPECT_DOUBLE_EQ(h.dataUnitsReadAsDouble, row.read);
        EXPECT_DOUBLE_EQ(h.dataUnitsWrittenAsDouble, row.written);
        EXPECT_DOUBLE_EQ(h.powerOnHoursAsDouble, row.hours);
    }
    // Every byte FFh but the lowest (FEh): 2^128 - 2, as near as a double comes.
    sim::Bytes health = healthy;
    std::fill(health.begin() + 128, health.begin() + 144, 0xFF);
    health[128] = 0xFE;
    drive->spec.nvmeLogPages[0x02] = health;
    driveInformationNVMe info{};
    ASSERT_EQ(get_NVMe_Drive_Information(device.get(), &info), STATUS_SUCCESS);
    EXPECT_FALSE(info.smartData.powerOnHoursUnknown);
    EXPECT_DOUBLE_EQ(info.smartData.powerOnHoursAsDouble, std::ldexp(1.0, 128));
}

// The namespace features -i lists for protection: "Protection Type N" for
// each of DPC (Identify Namespace byte 28) bits 0-2 set, " [Enabled]" on the
// type DPS (byte 29) bits 2:0 name. DPC bits 3 and 4 (where in the metadata
// the protection information may stand) are no type, nor is DPS bit 3.
TEST_F(NvmeGather, ProtectionTypesFromDpcAndDps)
{
    using tTexts = std::vector<std::string>;
    const struct
    {
        uint8_t dpc;
        uint8_t dps;
        tTexts listed;
    } rows[] = {
        {0x00, 0x00, {}},
        {0x01, 0x00, {"Protection Type 1"}},
        {0x02, 0x00, {"Protection Type 2"}},
        {0x04, 0x00, {"Protection Type 3"}},
        {0x07, 0x00, {"Protection Type 1", "Protection Type 2", "Protection Type 3"}},
        {0x08, 0x00, {}},
        {0x10, 0x00, {}},
        {0x04, 0x03, {"Protection Type 3 [Enabled]"}},
        {0x07, 0x0A, {"Protection Type 1", "Protection Type 2 [Enabled]", "Protection Type 3"}},
        {0x1B, 0x01, {"Protection Type 1 [Enabled]", "Protection Type 2"}},
    };
    drive = &host.add_Drive(sim::nvme_Ssd());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "DPC " << unsigned{row.dpc} << ", DPS " << unsigned{row.dps});
        drive->spec.nvmeIdentifyNamespace[28] = row.dpc;
        drive->spec.nvmeIdentifyNamespace[29] = row.dps;
        const driveInformationNVMe info = gather_Again();
        tTexts listed;
        for (uint8_t index = 0; index < info.namespaceData.numberOfNamespaceFeatures; ++index)
        {
            const std::string text = info.namespaceData.namespaceFeaturesSupported[index];
            if (text.starts_with("Protection Type"))
            {
                listed.push_back(text);
            }
        }
        EXPECT_EQ(listed, row.listed);
    }
}

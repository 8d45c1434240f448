// The sysfs walk over fixture trees, and its number and version parsers.
#include "sysfs_device_info.h"

#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
TEST(SysfsParsers, DriverVersionTexts)
{
    struct Case
    {
        const char* text;
        // A count of 3 means major, minor and revision are valid and build is not, so a row cannot
        // describe a gap between valid fields.
        int validCount;   // major, minor, revision, build valid in order
        uint32_t numbers[4];
    };
    // One trailing newline and a missing closing bracket are tolerated, so "1.2.3[45" still gives
    // build 45. A single number, a fourth dotted number or text after the bracket refuses the
    // whole string.
    const Case cases[] = {
        {"3.0", 2, {3, 0, 0, 0}},
        {"3.0\n", 2, {3, 0, 0, 0}},
        {"4.15.7", 3, {4, 15, 7, 0}},
        {"1.2.3[45]", 4, {1, 2, 3, 45}},
        {"1.2.3[45", 4, {1, 2, 3, 45}},
        {"3", 0, {}},
        {"3.", 0, {}},
        {"1.2.3.4", 0, {}},
        {"1.2.3[4]x", 0, {}},
        {"v1.2", 0, {}},
        {"43.100.00.00", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases)
    {
        // The record starts zeroed because the numbers of the fields that are not valid are
        // compared with 0 too.
        driverInfo info{};
        get_Driver_Version_Info_From_String(c.text, &info);
        const bool valid[4] = {info.majorVerValid, info.minorVerValid, info.revisionVerValid, info.buildVerValid};
        const uint32_t numbers[4] = {info.driverMajorVersion, info.driverMinorVersion, info.driverRevision,
                                     info.driverBuildNumber};
        for (int index = 0; index < 4; ++index)
        {
            EXPECT_EQ(valid[index], index < c.validCount) << c.text << " field " << index;
            EXPECT_EQ(numbers[index], c.numbers[index]) << c.text << " field " << index;
        }
    }
}

// Both number readers take an open stream, so one table serves them, with the reader named in each
// row.
TEST(SysfsParsers, NumberLines)
{
    struct Case
    {
        const char* text;
        bool (*reader)(FILE*, uint32_t*);
        bool ok;
        uint32_t value;
    };
    // Letters or a trailing h make the general reader take hexadecimal: "abc" is 0xABC and "1Fh"
    // is 0x1F, while plain "12" is decimal. The USB reader takes hexadecimal throughout, so "0100"
    // is 0x100 and not 100. 4294967295 is the largest value that fits; one more is refused, not
    // wrapped.
    const Case cases[] = {
        {"12\n", get_sysfs_file_uint32, true, 12},
        {"0x1af4\n", get_sysfs_file_uint32, true, 0x1AF4},
        {"1Fh\n", get_sysfs_file_uint32, true, 0x1F},
        {"abc", get_sysfs_file_uint32, true, 0xABC},
        {"4294967295\n", get_sysfs_file_uint32, true, 4294967295U},
        {"4294967296\n", get_sysfs_file_uint32, false, 0},
        {"12 \n", get_sysfs_file_uint32, false, 0},
        {"-1\n", get_sysfs_file_uint32, false, 0},
        {"", get_sysfs_file_uint32, false, 0},
        {"152d\n", get_usb_file_id_hex, true, 0x152D},
        {"0100\n", get_usb_file_id_hex, true, 0x0100},
        {"xyz\n", get_usb_file_id_hex, false, 0},
    };
    for (const Case& c : cases)
    {
        char text[32];
        // fmemopen takes a writable pointer, so the constant text is copied first.
        snprintf(text, sizeof(text), "%s", c.text);
        // fmemopen may refuse a length of zero, so the empty text is opened over its terminator,
        // one byte long.
        FILE* file = fmemopen(text, strlen(text) == 0 ? 1 : strlen(text), "r");
        ASSERT_NE(file, nullptr);
        uint32_t value = 0;
        EXPECT_EQ(c.reader(file, &value), c.ok) << c.text;
        // The value is compared only after a success; the 0 in the failing rows says nothing about
        // what the reader leaves there.
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
        fclose(file);
    }
}

// Each test first builds its sysfs tree in the host, then walks it by handle. The host must exist
// before the walk, since the walk reads the tree it holds.
class SysfsWalk : public testing::Test
{
protected:
    SysfsWalk() : host(make_Test_Scratch_Dir()) {}

    // Starts from a zeroed record on each call, so a field the walk leaves alone reads as 0 or an
    // empty string, and nothing carries over from an earlier walk.
    sysFSLowLevelDeviceInfo walk(const char* handle)
    {
        sysFSLowLevelDeviceInfo info{};
        testing::internal::CaptureStdout();
        get_Linux_SYS_FS_Info(handle, &info);
        printed = testing::internal::GetCapturedStdout();
        return info;
    }

    sim::SimHost host;
    // Holds the output of the latest walk only, so a test has to check it before it walks again.
    std::string printed;
};

// Follows one disk from its generic node to everything the walk derives: the drive type, the PCI
// adapter's ids, the driver and the paired handle.
TEST_F(SysfsWalk, SataDiskOnAhci)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60");
    spec.adapter.driverVersion = "3.0";
    host.add_Drive(spec);
    const sysFSLowLevelDeviceInfo info = walk("/dev/sg0");
    EXPECT_EQ(info.interface_type, IDE_INTERFACE);
    EXPECT_EQ(info.drive_type, ATA_DRIVE);
    EXPECT_EQ(info.scsiDevType, 0U);
    EXPECT_EQ(info.adapter_info.infoType, ADAPTER_INFO_PCI);
    EXPECT_EQ(info.adapter_info.vendorID, 0x8086U);
    EXPECT_EQ(info.adapter_info.productID, 0x2922U);
    EXPECT_EQ(info.adapter_info.revision, 0x02U);
    EXPECT_TRUE(info.adapter_info.revisionValid);
    EXPECT_STREQ(info.driver_info.driverName, "ahci");
    // The version string keeps the newline of the file, which is why the printed line below ends
    // in two: one from the file's text and one from the message.
    EXPECT_STREQ(info.driver_info.driverVersionString, "3.0\n");
    EXPECT_TRUE(info.driver_info.minorVerValid);
    EXPECT_EQ(printed, "versionFileData = 3.0\n\n");
    EXPECT_STREQ(info.primaryHandleStr, "/dev/sg0");
    EXPECT_STREQ(info.secondaryHandleStr, "/dev/sda");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the path is left open.
    EXPECT_EQ(std::string(info.fullDevicePath).rfind("/sys/devices/pci0000:00/0000:00:1f.2/ata1/", 0), 0U);

    // From the block node the generic node is the pair.
    const sysFSLowLevelDeviceInfo block = walk("/dev/sda");
    EXPECT_STREQ(block.primaryHandleStr, "/dev/sda");
    EXPECT_STREQ(block.secondaryHandleStr, "/dev/sg0");
}

// Generic nodes are numbered in the order the drives are added, so the optical drive is sg0 and
// the tape drive sg1.
TEST_F(SysfsWalk, OpticalAndTapeNodesAndDeviceTypes)
{
    sim::SimDriveSpec optical = sim::sas_Drive("VENDOR", "DVD", "1", "1");
    optical.blockNode = "sr0";
    optical.scsiDeviceType = 5;
    sim::SimDriveSpec tape = sim::sas_Drive("VENDOR", "TAPE", "2", "1");
    tape.blockNode = "st0";
    tape.scsiDeviceType = 1;
    host.add_Drive(optical);
    host.add_Drive(tape);
    const sysFSLowLevelDeviceInfo sr = walk("/dev/sg0");
    EXPECT_EQ(sr.drive_type, ATAPI_DRIVE);
    EXPECT_EQ(sr.scsiDevType, 5U);
    EXPECT_STREQ(sr.driver_info.driverName, "mpt3sas");
    EXPECT_FALSE(sr.driver_info.majorVerValid);   // no module version
    // The version line is printed only when there is a version to read, so this walk is silent.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(walk("/dev/sg1").drive_type, LEGACY_TAPE_DRIVE);

    // device/type holding 12, then text, then missing (the inquiry's first byte counts).
    const std::string typeFile = std::string(walk("/dev/sg1").fullDevicePath) + "/device/type";
    // The content is taken as decimal: 12 is type 12 and not 0x12.
    host.write_File(typeFile, "12\n");
    EXPECT_EQ(walk("/dev/sg1").scsiDevType, 12U);
    host.write_File(typeFile, "255\n");
    EXPECT_EQ(walk("/dev/sg1").scsiDevType, 255U);
    host.write_File(typeFile, "256\n");   // no device type is that large
    EXPECT_EQ(walk("/dev/sg1").scsiDevType, 31U);
    // Content that is no usable number gives 31 and does not fall back to the inquiry data.
    // Removing the file does fall back, and there the tape's own type 1 returns.
    host.write_File(typeFile, "tape\n");
    EXPECT_EQ(walk("/dev/sg1").scsiDevType, 31U);
    host.remove_Path(typeFile);
    EXPECT_EQ(walk("/dev/sg1").scsiDevType, 1U);
}

// The tree is laid out by hand here, with the link from the class directory, the device's type
// file and the unit's modalias file.
TEST_F(SysfsWalk, FirewireUnitNamesAllFourIdsOrNone)
{
    const std::string device = "/sys/devices/pci0000:00/0000:00:1e.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0";
    host.make_Link("/sys/class/scsi_generic/sg5",
                   "../../devices/pci0000:00/0000:00:1e.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0/scsi_generic/sg5");
    host.write_File(device + "/type", "0\n");
    // The link sits in the sg5 directory, so three steps up reach target7:0:0, and the last part
    // comes back down to the device itself.
    host.make_Link(device + "/scsi_generic/sg5/device", "../../../7:0:0:0");
    const std::string unit = "/sys/devices/pci0000:00/0000:00:1e.0/fw1/fw1.0";
    // Each id is eight hexadecimal digits after its tag. The E before "ver" is the last digit of
    // 0000609E, so the specifier is 0x609E and the revision 0x10483.
    host.write_File(unit + "/modalias", "ieee1394:ven00000500mo00000001sp0000609Ever00010483\n");
    sysFSLowLevelDeviceInfo info = walk("/dev/sg5");
    EXPECT_EQ(info.interface_type, IEEE_1394_INTERFACE);
    EXPECT_EQ(info.adapter_info.infoType, ADAPTER_INFO_IEEE1394);
    EXPECT_TRUE(info.adapter_info.specifierIDValid);
    EXPECT_EQ(info.adapter_info.vendorID, 0x500U);
    EXPECT_EQ(info.adapter_info.productID, 1U);
    EXPECT_EQ(info.adapter_info.specifierID, 0x609EU);
    EXPECT_EQ(info.adapter_info.revision, 0x10483U);

    // The four ids are intact and only an x follows them, yet none is reported: the line counts as
    // a whole or not at all.
    host.write_File(unit + "/modalias", "ieee1394:ven00000500mo00000001sp0000609Ever00010483x\n");
    info = walk("/dev/sg5");
    EXPECT_FALSE(info.adapter_info.vendorIDValid);
    EXPECT_FALSE(info.adapter_info.specifierIDValid);
}

// No drive is in the tree for the first walks, so the interface types come from the handle names
// alone. A generic handle without its link stays at the unknown interface, with no primary handle.
TEST_F(SysfsWalk, UnknownHandlesAndMissingClasses)
{
    EXPECT_EQ(walk("/dev/whatever").interface_type, SCSI_INTERFACE);
    EXPECT_EQ(walk("/dev/whatever").drive_type, UNKNOWN_DRIVE);
    EXPECT_EQ(walk("/dev/nvme0n1").interface_type, NVME_INTERFACE);
    const sysFSLowLevelDeviceInfo missing = walk("/dev/sg3");   // no such link
    EXPECT_EQ(missing.interface_type, UNKNOWN_INTERFACE);
    EXPECT_STREQ(missing.primaryHandleStr, "");

    std::string generic;
    std::string block;
    EXPECT_EQ(map_Device_Handle(nullptr, &generic, &block), STATUS_BAD_PARAMETER);
    EXPECT_EQ(map_Device_Handle("/dev/nvme0n1", &generic, &block), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(map_Device_Handle("/dev/sg3", &generic, &block), STATUS_NOT_SUPPORTED);
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    // The generic link still resolves but its block partner is gone, which gives STATUS_UNKNOWN,
    // unlike the STATUS_NOT_SUPPORTED of a handle with no link at all.
    host.remove_Path("/sys/class/block/sda");
    EXPECT_EQ(map_Device_Handle("/dev/sg0", &generic, &block), STATUS_UNKNOWN);
}
} // namespace

/*
 * Checks the version stamp of a device record and the text that the low-level dump prints for it.
 * The dump tests start from a value-initialised record, set the fields they are about, capture
 * standard output and compare the text. One test pins the complete dump of an untouched record,
 * while the others search for runs of adjacent lines, so a line added, dropped or moved inside
 * such a run fails the match. The printed wording, tabs and line order are therefore part of what
 * these tests hold fixed.
 */
#include "device_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The empty parentheses of make_unique value-initialise the record, which is where the zeroes come
// from. The caller owns it, and a fresh one per test or loop pass keeps fields set for one case
// out of the next.
std::unique_ptr<tDevice> zeroed_Device()
{
    return std::make_unique<tDevice>();
}

std::string dump_Of(const tDevice* device)
{
    // GoogleTest allows one standard output capture at a time, so each call opens and closes its
    // own. Buffered text has to be flushed before the capture is read, or the end of the dump
    // could be missing.
    testing::internal::CaptureStdout();
    print_Low_Level_tDevice_Info(device);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(VersionBlock, OnlyThisLibrarysSizeAndVersionPass)
{
    struct Case
    {
        uint32_t size;
        uint32_t version;
        bool valid;
    };
    // Both fields must match: a size one byte short fails with the right version, and version 8
    // fails with the right size. The last row shows that a block left at zero is refused.
    const Case cases[] = {
        {sizeof(tDevice), 9, true},
        {sizeof(tDevice) - 1, 9, false},
        {sizeof(tDevice), 8, false},
        {0, 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(validate_Version_Block(tVersionBlock{c.size, c.version}), c.valid) << c.size << "/" << c.version;
    }
    // Starts as the all-zero block that the table above shows to be refused, so passing validation
    // proves that the stamp was really written.
    tVersionBlock stamped{};
    ASSERT_EQ(set_Version_Block(&stamped), STATUS_SUCCESS);
    EXPECT_TRUE(validate_Version_Block(stamped));
    EXPECT_EQ(set_Version_Block(nullptr), STATUS_MEMORY_FAILURE);
}

TEST(VersionBlock, LibraryVersionIsNine)
{
    // The starting values 0, 1, 1 all differ from the expected 9, 0, 0, so an output that is left
    // unwritten fails the comparison.
    uint8_t major = 0;
    uint8_t minor = 1;
    uint8_t patch = 1;
    ASSERT_EQ(get_Library_Version(&major, &minor, &patch), STATUS_SUCCESS);
    EXPECT_EQ(major, 9);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(patch, 0);
    EXPECT_EQ(get_Library_Version(nullptr, &minor, &patch), STATUS_MEMORY_FAILURE);
}

TEST(DeviceDump, ZeroedRecord)
{
    const auto device = zeroed_Device();
    // Compares the whole text, so any new line in the printer has to be added here too. A zero
    // media type prints as HDD, whereas zero drive and interface types print as unknown. Empty
    // names still print their label with its trailing space.
    EXPECT_EQ(dump_Of(device.get()),
              "\n---Low Level tDevice information---\n"
              "\t---Drive Info---\n"
              "\t\tmedia type: HDD\n"
              "\t\tdrive type: unknown\n"
              "\t\tinterface type: unknown\n"
              "\t\tzoned type: not zoned\n"
              "\t\t---adapter info---\n"
              "\t\t\tUnknown or no adapter info available\n"
              "\t\t---driver info---\n"
              "\t\t\tdriver name: \n"
              "\t\t\tdriver version string: \n"
              "\t\tSCSI Version: 0\n"
              "\t\t---Passthrough Hacks---\n"
              "\t\t\tPassthrough type: SAT/system/none\n"
              "\t\t\t\t---SCSI Hacks---\n"
              "\t\t\t\t---NVMe Hacks---\n"
              "\t\t\t\t---ATA Hacks---\n"
              "\t---OS Info---\n"
              "\t\thandle name: \n"
              "\t\tfriendly name: \n"
              "\t\tminimum memory alignment: 0\n"
              "\t\t---Linux Unique info---\n"
              "\t\tOS read-write recommended: false\n"
              "\t\tlast recorded error: 0\n"
              "\n");
    // A null record prints nothing at all, not even the heading.
    EXPECT_EQ(dump_Of(nullptr), "");
}

TEST(DeviceDump, QuirkLinesFollowTheirGuards)
{
    auto device = zeroed_Device();
    // A reference into the record, so the changes made further down show up in the second dump
    // without building a new device.
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    hacks.NRSUPOP = true;
    // SUPSOP and REPALLOP are set together with NRSUPOP, yet the expected SCSI section holds the
    // NRSUPOP line alone. The second half clears NRSUPOP and REPALLOP, and the SUPSOP line
    // appears.
    hacks.SUPSOP = true;
    hacks.REPALLOP = true;
    hacks.RW6 = true;   // RWVALID clear: no RW line
    hacks.MPTLENGTH = 0x10000;   // printed without LIMPT
    // Sizes are set in hex and printed as decimal bytes: 0x1FE00 becomes 130560B, as 0x10000 above
    // becomes 65536B.
    hacks.MPTXFER = 0x1FE00;
    hacks.NA1 = true;
    hacks.PEMUNV = true;
    const std::string dump = dump_Of(device.get());
    // The fragment runs across three section headings, so it also proves the absence of lines: an
    // RW6 or SUPSOP line between them would break the match.
    EXPECT_NE(dump.find("\t\t\t\t---SCSI Hacks---\n"
                        "\t\t\t\t\tNRSUPOP (no report supported operation codes command)\n"
                        "\t\t\t\t---NVMe Hacks---\n"
                        "\t\t\t\t\tMPTLENGTH = 65536B\n"
                        "\t\t\t\t---ATA Hacks---\n"
                        "\t\t\t\t\tNA1 (A1h opcode, 12B SAT, is NOT supported by this device at all)\n"
                        "\t\t\t\t\tMPTXFER = 130560B\n"
                        "\t\t\t\t\tPEMUNV (Adapter is possibly a USB to NVMe adapter that responds to SAT ATA "
                        "identify CDBs with only MN, SN, FW)\n"),
              std::string::npos)
        << dump;

    hacks.NRSUPOP = false;
    hacks.REPALLOP = false;
    // RW6 is still true from the first half; setting RWVALID is what lets its line appear.
    hacks.RWVALID = true;
    hacks.LIMPT = true;
    hacks.limitedCommands.identifyGeneric = true;
    hacks.limitedCommands.identifyController = true;   // hidden by "any identify"
    hacks.limitedCommands.getLogPage = true;
    const std::string second = dump_Of(device.get());
    // The fragment ends at MPTLENGTH. NA1, MPTXFER and PEMUNV are still set and print later,
    // outside what is compared here.
    EXPECT_NE(second.find("\t\t\t\t---SCSI Hacks---\n"
                          "\t\t\t\t\tRW6 (read/write 6 byte commands)\n"
                          "\t\t\t\t\tSUPSOP (report single operation codes supported)\n"
                          "\t\t\t\t---NVMe Hacks---\n"
                          "\t\t\t\t\tLIMPT (Limited passthrough capabilities. Only specific commands are allowed)\n"
                          "\t\t\t\t\tAllowed commands:\n"
                          "\t\t\t\t\t\tAny identify command\n"
                          "\t\t\t\t\t\tGet Log Page\n"
                          "\t\t\t\t\tMPTLENGTH = 65536B\n"),
              std::string::npos)
        << second;
}

TEST(DeviceDump, AdapterIdsUseTheWidthOfTheirBus)
{
    struct Case
    {
        eAdapterInfoType type;
        const char* heading;
        const char* vendorLine;
    };
    // The same ID, 0x152D, is padded to four hex digits for USB and PCI but to six for IEEE1394,
    // giving 00152Dh.
    const Case cases[] = {
        {ADAPTER_INFO_USB, "\t\t\tUSB:\n", "\t\t\tVendorID: 152Dh\n"},
        {ADAPTER_INFO_PCI, "\t\t\tPCI/PCIe:\n", "\t\t\tVendorID: 152Dh\n"},
        {ADAPTER_INFO_IEEE1394, "\t\t\tIEEE1394:\n", "\t\t\tVendorID: 00152Dh\n"},
    };
    for (const Case& c : cases)
    {
        auto device = zeroed_Device();
        device->drive_info.adapter_info.infoType = c.type;
        device->drive_info.adapter_info.vendorIDValid = true;
        device->drive_info.adapter_info.vendorID = 0x152D;
        const std::string dump = dump_Of(device.get());
        // Joining the section heading, bus heading and vendor line checks that they follow each
        // other directly.
        EXPECT_NE(dump.find(std::string("\t\t---adapter info---\n") + c.heading + c.vendorLine), std::string::npos)
            << dump;
    }
}

TEST(DeviceDump, OpenRecordShowsHandleAddressAndDriver)
{
    auto device = zeroed_Device();
    // The two flags are independent bits, and each one adds its own line to the dump.
    device->deviceFlags = FORCE_ATA_PIO_ONLY | FORCE_ATA_UDMA_SAT_MODE;
    device->drive_info.driveType = NVME_DRIVE;
    device->drive_info.interfaceType = NVME_INTERFACE;
    device->drive_info.mediaType = MEDIA_NVM;
    device->drive_info.zonedDeviceType = static_cast<eZonedDeviceType>(9);
    device->drive_info.namespaceID = 0x1A;
    device->drive_info.defaultTimeoutSeconds = 30;
    device->os_info.fileDescriptor = 3;
    // The leading true marks the address as valid; the rest are host 1, channel 0, target 2 and
    // lun 0. The driver version below is laid out the same way, with its valid flag first.
    device->os_info.scsiAddress = tScsiAddress{true, 1, 0, 2, 0};
    device->os_info.sgDriverVersion = tSgDriverVersion{true, 3, 5, 36};
    device->os_info.fileSystemInfo = tFileSystemInfo{true, true, true};
    const std::string dump = dump_Of(device.get());
    EXPECT_NE(dump.find("\tForcing ATA PIO only\n\tForcing ATA UDMA mode\n"), std::string::npos) << dump;
    // An unknown zoned value prints its label without a line end.
    EXPECT_NE(dump.find("\t\tinterface type: NVMe\n\t\tzoned type: \t\t---adapter info---"), std::string::npos);
    // The timeout prints in decimal but the namespace ID in hex, so 0x1A appears as 1A.
    EXPECT_NE(dump.find("\t\tDefault timeout overridden as 30 seconds\n\t\tNamespace ID set as 1A\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\t\t\tFD is valid\n\t\t\tSCSI Address:\n\t\t\t\tHost: 1\n\t\t\t\tChannel: 0\n"
                        "\t\t\t\tTarget: 2\n\t\t\t\tLun: 0\n\t\t\tSG Driver Version:\n\t\t\t\tMajor: 3\n"
                        "\t\t\t\tMinor: 5\n\t\t\t\tRevision: 36\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\t\tFile system Info:\n\t\t\tActive file system detected on device\n"
                        "\t\t\tDetected that this is the system disk\n"),
              std::string::npos);
}
} // namespace

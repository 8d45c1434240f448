// Opening handles on a simulated host: what the record learns from the
// kernel and sysfs, and the ways an open fails.
#include "linux_device_open.h"

#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
// Every test gets a fresh simulated host, adds drives to it and opens them through open(), which
// runs get_Lin_Device. The checks then compare three things: the filled tDevice record, the text
// the open printed, and what the host itself noted, such as opened nodes, descriptors still open
// and each drive's command log.
class LinuxOpen : public testing::Test
{
protected:
    LinuxOpen() : host(make_Test_Scratch_Dir()) {}

    // Captures both output streams around the single call so tests can compare the exact text.
    // Each call overwrites printedOut and printedErr, so they have to be checked before the next
    // open. Both captures end before returning, because googletest allows one capturer per stream
    // at a time.
    opStatus open(const char* handle, tDevice* device)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const opStatus status = get_Lin_Device(handle, device);
        printedOut = testing::internal::GetCapturedStdout();
        printedErr = testing::internal::GetCapturedStderr();
        return status;
    }

    sim::SimHost host;
    std::string printedOut;
    std::string printedErr;
};

TEST_F(LinuxOpen, BlockNodeOpensItsGenericNodeAndFillsTheRecord)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    auto device = sim::new_Device_Record();
    // Asserted rather than expected, since the checks below read fields that only a successful
    // open fills.
    ASSERT_EQ(open("/dev/sda", device.get()), STATUS_SUCCESS);
    EXPECT_EQ(host.openedNodes.back(), "/dev/sg0");
    const tOSDriveInfo& os = device->os_info;
    // The caller asked for the block node, but the generic node becomes the primary name; the
    // block node is kept as the second handle.
    EXPECT_STREQ(os.name, "/dev/sg0");
    EXPECT_STREQ(os.friendlyName, "sg0");
    EXPECT_TRUE(os.secondHandleValid);
    EXPECT_STREQ(os.secondName, "/dev/sda");
    EXPECT_STREQ(os.secondFriendlyName, "sda");
    EXPECT_EQ(os.hostOSType, OS_LINUX);
    EXPECT_EQ(os.minimumAlignment, 8);
    EXPECT_GT(os.fileDescriptor, 0);
    EXPECT_TRUE(os.scsiAddress.valid);
    EXPECT_EQ(os.scsiAddress.host, 0);
    EXPECT_EQ(device->drive_info.namespaceID, 1U);   // LUN + 1
    // 30536: version 3.5.36, at least 30000.
    EXPECT_TRUE(os.sgDriverVersion.valid);
    // The packed number is major * 10000 + minor * 100 + revision: 30536 gives 3, and the
    // remaining 536 splits into 5 and 36.
    EXPECT_EQ(os.sgDriverVersion.major, 3);
    EXPECT_EQ(os.sgDriverVersion.minor, 5);
    EXPECT_EQ(os.sgDriverVersion.revision, 36);
    const tDriveInfo& drive = device->drive_info;
    // A SATA disk is recorded with the IDE interface and the ATA drive type.
    EXPECT_EQ(drive.interfaceType, IDE_INTERFACE);
    EXPECT_EQ(drive.driveType, ATA_DRIVE);
    EXPECT_EQ(drive.adapter_info.infoType, ADAPTER_INFO_PCI);
    EXPECT_TRUE(drive.adapter_info.vendorIDValid);
    EXPECT_EQ(drive.adapter_info.vendorID, 0x8086U);
    EXPECT_EQ(drive.adapter_info.productID, 0x2922U);
    EXPECT_STREQ(drive.driver_info.driverName, "ahci");
    EXPECT_TRUE(os.fileSystemInfo.valid);
    // The identification that follows the open.
    EXPECT_STREQ(drive.T10_vendor_ident, "ATA");
    EXPECT_STREQ(drive.product_identification, "ZQ4000VN006-3CW101");
    EXPECT_STREQ(drive.serialNumber, "ZA1TEST01");
    // Compared with the simulated drive's own spec, so the test holds whatever capacity sata_Drive
    // picks.
    EXPECT_EQ(drive.deviceMaxLBA, disk.spec.maxLba);
    EXPECT_EQ(drive.deviceBlockSize, 512U);
    EXPECT_EQ(drive.devicePhysicalBlockSize, 4096U);

    // Closing writes -1 into the record, and that value makes a repeated close fail instead of
    // closing some other descriptor. A null record gets a status of its own.
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->os_info.fileDescriptor, -1);
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_FAILURE);   // descriptor -1
    EXPECT_EQ(host.open_Descriptors(), 0U);
    EXPECT_EQ(close_Device_Handle(nullptr), STATUS_MEMORY_FAILURE);
}

// With the scsi_generic class gone there is no generic node to switch to. The open succeeds on the
// block node itself, and no second handle is recorded.
TEST_F(LinuxOpen, WithoutTheGenericClassTheBlockNodeItselfIsOpened)
{
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
    host.remove_Path("/sys/class/scsi_generic");
    auto device = sim::new_Device_Record();
    ASSERT_EQ(open("/dev/sda", device.get()), STATUS_SUCCESS);
    EXPECT_EQ(host.openedNodes.back(), "/dev/sda");
    EXPECT_STREQ(device->os_info.name, "/dev/sda");
    EXPECT_FALSE(device->os_info.secondHandleValid);
    EXPECT_EQ(device->drive_info.interfaceType, SCSI_INTERFACE);
    EXPECT_STREQ(device->drive_info.product_identification, "ZQ4000NE0001");
}

// The generic node's name is taken when "/dev/" and it fit the 16-byte
// handle with its terminator: ten characters do, eleven do not.
TEST_F(LinuxOpen, GenericNodeNameMustFitTheHandle)
{
    struct Case
    {
        const char* generic;
        const char* block;
        const char* opened;
    };
    // "/dev/sg12345678" needs 5 + 10 + 1 = 16 bytes and is opened. "/dev/sg123456789" needs 17, so
    // the open stays with the block node rather than using a truncated name.
    const Case cases[] = {{"sg12345678", "sda", "/dev/sg12345678"}, {"sg123456789", "sdb", "/dev/sdb"}};
    // Both drives exist before the first open, so each block node must lead to its own generic
    // node and not merely to the only one present.
    for (const Case& c : cases)
    {
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
        spec.genericNode = c.generic;
        spec.blockNode = c.block;
        host.add_Drive(spec);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.generic);
        auto device = sim::new_Device_Record();
        ASSERT_EQ(open((std::string("/dev/") + c.block).c_str(), device.get()), STATUS_SUCCESS);
        EXPECT_STREQ(device->os_info.name, c.opened);
        EXPECT_EQ(close_Device_Handle(device.get()), STATUS_SUCCESS);
    }
}

TEST_F(LinuxOpen, NVMeHandleAsksForItsNamespaceAndNoSgIoctl)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("QEMU NVMe Ctrl", "NVTEST0001", "8.0.0");
    // Namespace 3 gives the node its name, nvme0n3, and has to come back in the record.
    spec.namespaceId = 3;
    sim::SimDrive& drive = host.add_Drive(spec);
    auto device = sim::new_Device_Record();
    ASSERT_EQ(open("/dev/nvme0n3", device.get()), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.namespaceID, 3U);
    EXPECT_EQ(device->drive_info.driveType, NVME_DRIVE);
    EXPECT_EQ(device->drive_info.interfaceType, NVME_INTERFACE);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_NVM);
    // An NVMe node is not opened through the sg driver, so neither the sg version nor a SCSI
    // address is marked valid.
    EXPECT_FALSE(device->os_info.sgDriverVersion.valid);
    EXPECT_FALSE(device->os_info.scsiAddress.valid);
    EXPECT_STREQ(device->os_info.name, "/dev/nvme0n3");
    EXPECT_STREQ(device->os_info.friendlyName, "nvme0n3");
    EXPECT_STREQ(device->drive_info.serialNumber, "NVTEST0001");
    EXPECT_STREQ(device->drive_info.product_identification, "QEMU NVMe Ctrl");
    EXPECT_STREQ(device->drive_info.T10_vendor_ident, "NVMe");
    EXPECT_EQ(device->drive_info.deviceMaxLBA, drive.spec.maxLba);
    // Identification after the open talks to the drive in admin commands; a SCSI command in the
    // log would fail here.
    for (const sim::CommandRecord& command : drive.log)
    {
        EXPECT_EQ(command.protocol, sim::Protocol::NvmeAdmin);
    }

    // The namespace ID comes from a driver query. When that query answers ENOTTY the whole open
    // fails, and the error on stderr names the failed ioctl.
    drive.add_Fault(sim::ioctl_Error_Fault(ENOTTY).on(sim::Protocol::DriverQuery, 2));
    auto second = sim::new_Device_Record();
    EXPECT_EQ(open("/dev/nvme0n3", second.get()), STATUS_FAILURE);
    EXPECT_NE(printedErr.find("nvme_ioctl_id: "), std::string::npos) << printedErr;
}

TEST_F(LinuxOpen, RefusedOpenSaysWhy)
{
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    // Only the open of this node is refused; the drive behind it is present.
    host.deny_Open("/dev/sg0", EACCES);
    auto device = sim::new_Device_Record();
    EXPECT_EQ(open("/dev/sg0", device.get()), STATUS_PERMISSION_DENIED);
    // The number 13 is EACCES on Linux. The wording is taken from strerror, so the comparison
    // follows the C library's own text.
    EXPECT_EQ(printedErr, std::string("open: ") + strerror(EACCES) + "\n");
    EXPECT_EQ(printedOut, std::string("open failure\nError: 13 - ") + strerror(EACCES) + "\n");
    EXPECT_EQ(device->os_info.fileDescriptor, -1);

    // EACCES has its own status, while a missing node gives the general failure. The record's
    // lastRecordedError still tells the cause.
    EXPECT_EQ(open("/dev/sg9", device.get()), STATUS_FAILURE);   // no such node
    EXPECT_EQ(device->os_info.lastRecordedError, ENOENT);
}

TEST_F(LinuxOpen, SgDriverOlderThanVersionThreeIsRefused)
{
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    // One below the lowest accepted version, 30000.
    host.sgVersion = 29999;
    auto device = sim::new_Device_Record();
    EXPECT_EQ(open("/dev/sg0", device.get()), STATUS_FAILURE);
    EXPECT_EQ(printedOut, "get_Lin_Device: SG_GET_VERSION_NUM on /dev/sg0 failed version=29999\n");
    EXPECT_NE(printedErr.find("SG_GET_VERSION_NUM"), std::string::npos);
    EXPECT_EQ(host.open_Descriptors(), 0U);   // the descriptor was closed

    // Version 30000 itself is new enough: 3.0.0.
    host.sgVersion = 30000;
    // A new record, so nothing left by the refused open can satisfy the checks. Minor and revision
    // are 0 here, and only the valid flag tells that from an unread version.
    auto exactly = sim::new_Device_Record();
    ASSERT_EQ(open("/dev/sg0", exactly.get()), STATUS_SUCCESS);
    EXPECT_TRUE(exactly->os_info.sgDriverVersion.valid);
    EXPECT_EQ(exactly->os_info.sgDriverVersion.major, 3);
    EXPECT_EQ(exactly->os_info.sgDriverVersion.minor, 0);
    EXPECT_EQ(exactly->os_info.sgDriverVersion.revision, 0);
    EXPECT_EQ(close_Device_Handle(exactly.get()), STATUS_SUCCESS);
}

TEST_F(LinuxOpen, OpenOnlySendsNoCommandButSetsQuirks)
{
    sim::SimDriveSpec virtioDisk = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // Replaces the adapter that sas_Drive set up, so that the quirk lookup by adapter ID has these
    // IDs to match.
    virtioDisk.adapter = sim::AdapterSpec{0x1AF4, 0x0008, 0x00, "virtio_scsi", ""};
    sim::SimDrive& drive = host.add_Drive(virtioDisk);
    auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
    ASSERT_EQ(open("/dev/sg0", device.get()), STATUS_SUCCESS);
    // The empty log shows that the types, quirks and driver name checked below were settled
    // without asking the drive anything.
    EXPECT_TRUE(drive.log.empty());
    EXPECT_EQ(device->drive_info.driveType, SCSI_DRIVE);
    EXPECT_EQ(device->drive_info.interfaceType, SCSI_INTERFACE);
    EXPECT_EQ(device->drive_info.mediaType, MEDIA_HDD);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.hacksSetByAdapterID);
    EXPECT_TRUE(device->drive_info.passThroughHackSet.ATA28);
    EXPECT_STREQ(device->drive_info.driver_info.driverName, "virtio_scsi");
    EXPECT_FALSE(device->drive_info.driver_info.majorVerValid);
}

// The last two arguments of usb_Sata_Drive are the bridge's vendor and product IDs, and they
// return as the adapter's. The quirk lookup by those IDs sets the drive type and passthrough, even
// though the simulated drive behind the bridge is a SATA one.
TEST_F(LinuxOpen, UsbBridgeIdentityComesFromTheUsbDevice)
{
    host.add_Drive(sim::usb_Sata_Drive("ZQ2000VN004", "ZC3", "SC61", 0x152D, 0x0562));
    auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
    ASSERT_EQ(open("/dev/sg0", device.get()), STATUS_SUCCESS);
    const tDriveInfo& drive = device->drive_info;
    EXPECT_EQ(drive.adapter_info.infoType, ADAPTER_INFO_USB);
    EXPECT_EQ(drive.adapter_info.vendorID, 0x152DU);
    EXPECT_EQ(drive.adapter_info.productID, 0x0562U);
    EXPECT_EQ(drive.adapter_info.revision, 0x0100U);
    EXPECT_EQ(drive.interfaceType, USB_INTERFACE);
    // The quirk row of this bridge makes it an NVMe bridge.
    EXPECT_EQ(drive.driveType, NVME_DRIVE);
    EXPECT_EQ(drive.passThroughHackSet.passthroughType, NVME_PASSTHROUGH_JMICRON);
}
} // namespace

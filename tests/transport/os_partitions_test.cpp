// Mounted file systems of a device, unmounting them, the partition re-read
// and the descriptor mode, on a simulated host.
#include "os_partitions.h"

#include "linux_device_open.h"

#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>

#include <cerrno>
#include <string>

namespace
{
// The partition suffix depends on how the disk name ends. After a letter the digits follow
// directly, so /dev/sda15 belongs to /dev/sda; after a digit a p must come first, so
// /dev/nvme0n1p2 belongs to /dev/nvme0n1 while /dev/nvme0n12 is another device. A bare p without a
// number is no partition.
TEST(MountMatching, WholeDeviceNamesOnly)
{
    struct Case
    {
        const char* entry;
        const char* device;
        bool belongs;
    };
    // The empty device name has a row because every string begins with it: a bare prefix
    // comparison would let it claim every entry.
    const Case cases[] = {
        {"/dev/sda", "/dev/sda", true},
        {"/dev/sda1", "/dev/sda", true},
        {"/dev/sda15", "/dev/sda", true},
        {"/dev/sdaa", "/dev/sda", false},
        {"/dev/sdaa1", "/dev/sda", false},
        {"/dev/sd", "/dev/sda", false},
        {"/dev/nvme0n1p2", "/dev/nvme0n1", true},
        {"/dev/nvme0n12", "/dev/nvme0n1", false},
        {"/dev/nvme0n1p", "/dev/nvme0n1", false},
        {"tmpfs", "/dev/sda", false},
        {"/dev/sda1", "", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(mount_Entry_Belongs_To(c.entry, c.device), c.belongs) << c.entry << " on " << c.device;
    }
}

// Each test gets a fresh host with two SATA drives that differ only in serial number. The tests
// reach them as sg0 with block node sda, and as sdb.
class Partitions : public testing::Test
{
protected:
    Partitions() : host(make_Test_Scratch_Dir())
    {
        host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
        host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA2", "SC60"));
    }

    // The open itself fills fileSystemInfo from the mount table, so a test adds its mounts before
    // calling this. A failed open is recorded as a test failure, but the record is still returned
    // and the test runs on.
    std::unique_ptr<tDevice> opened(const char* handle, uint32_t verbosity = 0)
    {
        auto device = sim::new_Device_Record(verbosity);
        EXPECT_EQ(get_Lin_Device(handle, device.get()), STATUS_SUCCESS);
        return device;
    }

    sim::SimHost host;
};

TEST_F(Partitions, BootPartitionMakesTheSystemDisk)
{
    host.add_Mount("/dev/sda1", "/boot");
    host.add_Mount("/dev/sda2", "/");
    host.add_Mount("/dev/sdb1", "/srv");
    const auto system = opened("/dev/sg0");   // matched by its block node /dev/sda
    EXPECT_TRUE(system->os_info.fileSystemInfo.valid);
    EXPECT_TRUE(system->os_info.fileSystemInfo.hasActiveFileSystem);
    EXPECT_TRUE(system->os_info.fileSystemInfo.isSystemDisk);
    // This disk has a mounted file system too, but /srv does not make it the system disk.
    const auto data = opened("/dev/sdb");
    EXPECT_TRUE(data->os_info.fileSystemInfo.hasActiveFileSystem);
    EXPECT_FALSE(data->os_info.fileSystemInfo.isSystemDisk);

    EXPECT_EQ(get_Partition_Count("/dev/sda"), 2);
    // One slot for two mounted partitions: the call must stop at the given length and report the
    // shortage rather than write past the array.
    spartitionInfo list[1] = {};
    EXPECT_EQ(get_Partition_List("/dev/sda", list, 1), STATUS_MEMORY_FAILURE);   // the first is still copied
    EXPECT_STREQ(list[0].fsName, "/dev/sda1");
    EXPECT_STREQ(list[0].mntPath, "/boot");
}

TEST_F(Partitions, AnotherDiskWithALongerNameIsLeftAlone)
{
    // /dev/sdaa1 begins with /dev/sda, so a plain prefix match would unmount a file system of
    // another disk.
    host.add_Mount("/dev/sdaa1", "/mnt/other");
    auto device = opened("/dev/sg0");
    EXPECT_TRUE(device->os_info.fileSystemInfo.valid);
    EXPECT_FALSE(device->os_info.fileSystemInfo.hasActiveFileSystem);
    // Having nothing to unmount counts as success, and no unmount call reaches the host.
    EXPECT_EQ(os_Unmount_File_Systems_On_Device(device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(host.unmounted.empty());
}

TEST_F(Partitions, UnmountTriesEveryFileSystemWithFullPaths)
{
    const std::string longPoint = "/srv/" + std::string(80, 'x');
    host.add_Mount("/dev/sda1", "/data");
    host.add_Mount("/dev/sda2", longPoint);
    host.add_Mount("/dev/sda3", "/scratch");
    // The first of the three fails, so a loop that stopped at the first error would never reach
    // the other two.
    host.unmountErrors["/data"] = EBUSY;
    auto device = opened("/dev/sg0", 2);
    spartitionInfo list[3] = {};
    EXPECT_EQ(get_Partition_List("/dev/sda", list, 3), STATUS_SUCCESS);
    // A list entry keeps at most PART_INFO_PATH_LENGTH - 1 characters and the terminator, so a
    // longer mount point is cut here. The unmount therefore cannot take its paths from such
    // entries; it has to hand the host the whole one.
    EXPECT_EQ(std::string(list[1].mntPath), longPoint.substr(0, PART_INFO_PATH_LENGTH - 1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(os_Unmount_File_Systems_On_Device(device.get()), STATUS_FAILURE);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The attempts are recorded in mount order, the failed one included.
    EXPECT_EQ(host.unmounted, (std::vector<std::string>{"/data", longPoint, "/scratch"}));
    EXPECT_EQ(host.unmountFlags, (std::vector<int>{MNT_FORCE, MNT_FORCE, MNT_FORCE}));
    // The error of /data must survive the two successful unmounts that come after it.
    EXPECT_EQ(device->os_info.lastRecordedError, EBUSY);
    EXPECT_EQ(printed, std::string("Unable to unmount /data: \n16 - ") + strerror(EBUSY) + "\n\n");
    // What stays mounted is what failed.
    EXPECT_EQ(get_Partition_List("/dev/sda", list, 3), STATUS_SUCCESS);
    EXPECT_EQ(get_Partition_Count("/dev/sda"), 1);
    EXPECT_STREQ(list[0].mntPath, "/data");
    // The reporting form names it.
    device->verbosityLevel = 0;
    std::vector<std::string> stillMounted;
    // The error set for /data is still in force, so this second pass has one file system left to
    // try and fails on it again.
    EXPECT_EQ(os_Unmount_File_Systems_Reporting(device.get(), &stillMounted), STATUS_FAILURE);
    EXPECT_EQ(stillMounted, std::vector<std::string>{"/data"});
}

TEST_F(Partitions, PartitionRereadOpensTheBlockNodeOnce)
{
    auto device = opened("/dev/sg0");
    // Forgets the nodes recorded while the device was opened, so that the list checked below holds
    // only what the re-reads open.
    host.openedNodes.clear();
    EXPECT_EQ(os_Update_Partition_Table(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(os_Update_Partition_Table(device.get()), STATUS_SUCCESS);
    // Two re-reads but one open: the first keeps the block node's descriptor in the record, marked
    // by secondHandleOpened, and the second reuses it.
    EXPECT_EQ(host.openedNodes, std::vector<std::string>{"/dev/sda"});
    EXPECT_EQ(host.partitionRereads, 2U);
    EXPECT_TRUE(device->os_info.secondHandleOpened);

    // The node is already open by now, so it is the re-read request itself that fails. Linux
    // answers EBUSY to it while a partition of the disk is in use.
    host.drives().front()->add_Fault(sim::ioctl_Error_Fault(EBUSY).on(sim::Protocol::PartitionReread));
    device->verbosityLevel = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(os_Update_Partition_Table(device.get()), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("Error update partition table: 16 - ") + strerror(EBUSY) + "\n\n");
    EXPECT_EQ(close_Device_Handle(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(host.open_Descriptors(), 0U);   // the block node closed with the record
}

TEST_F(Partitions, BlockingModeAndUnreadableMountTable)
{
    auto device = opened("/dev/sg0");
    const tOsDeviceSeam& seam = os_Device_Seam();
    const int fd = device->os_info.fileDescriptor;
    // The open leaves the descriptor non-blocking. The flag is read back from the descriptor, not
    // from a field of the record.
    EXPECT_NE(seam.fcntlNode(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_EQ(os_Clear_Nonblocking_Mode(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(seam.fcntlNode(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_EQ(os_Set_Nonblocking_Mode(device.get()), STATUS_SUCCESS);
    EXPECT_NE(seam.fcntlNode(fd, F_GETFL, 0) & O_NONBLOCK, 0);

    host.remove_Path("/etc/mtab");
    // -1 keeps an unreadable mount table apart from 0, a disk with nothing mounted.
    EXPECT_EQ(get_Partition_Count("/dev/sda"), -1);
    EXPECT_EQ(get_Partition_List("/dev/sda", nullptr, 0), STATUS_FAILURE);
    // Unlike the count and the list, this call treats the missing table as no active file system
    // and still marks the information valid.
    EXPECT_EQ(set_Device_Partition_Info(device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(device->os_info.fileSystemInfo.valid);
    EXPECT_FALSE(device->os_info.fileSystemInfo.hasActiveFileSystem);
    EXPECT_EQ(os_Read(device.get(), 0, false, nullptr, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(os_Flush(device.get()), STATUS_NOT_SUPPORTED);
}

TEST_F(Partitions, NVMeRegisterWindow)
{
    auto device = sim::new_Device_Record(1);
    // The record is never opened, so these two names are all the call has for finding the window
    // under /sys/block/nvme0n1.
    snprintf(device->os_info.friendlyName, sizeof(device->os_info.friendlyName), "nvme0n1");
    snprintf(device->os_info.name, sizeof(device->os_info.name), "/dev/nvme0n1");
    uint8_t registers[56] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(pci_Read_Bar_Reg(device.get(), registers, sizeof(registers)), STATUS_BAD_PARAMETER);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "couldn't open device /dev/nvme0n1\n");
    // A 4096-byte window of which the call copies the first 56 bytes. The marks at offsets 0 and 8
    // show that bytes keep their places.
    std::string window(4096, '\0');
    window[0] = 0x7F;
    window[8] = 0x04;
    host.write_File("/sys/block/nvme0n1/device/resource0", window);
    EXPECT_EQ(pci_Read_Bar_Reg(device.get(), registers, sizeof(registers)), STATUS_SUCCESS);
    EXPECT_EQ(registers[0], 0x7F);
    EXPECT_EQ(registers[8], 0x04);
    // The window is found this time but holds 5 bytes where 56 are wanted, which gives another
    // status than the missing file above.
    host.write_File("/sys/block/nvme0n1/device/resource0", "short");
    EXPECT_EQ(pci_Read_Bar_Reg(device.get(), registers, sizeof(registers)), STATUS_FAILURE);
}
} // namespace

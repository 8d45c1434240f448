// Counting and listing the drives of a simulated host.
#include "device_enumeration.h"

#include "linux_device_open.h"

#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The first two tests exercise the name filters and the RAID handle list on plain strings, with no
// host. The Enumeration tests build a simulated host in a scratch directory, add drives to it, and
// compare what counting and listing report with the nodes those drives should produce. Later steps
// in a test work on the same host, so removed nodes, injected faults and denied opens stay in
// effect until the test ends.
TEST(DevFilters, NamesTheScanKeeps)
{
    struct Case
    {
        const char* name;
        bool sg;
        bool sd;
        bool nvme;
        bool ciss;
    };
    // Partitions (sda1, nvme0n1p1) and NVMe names without a namespace (nvme0) match no filter,
    // while sdab and nvme10n1 check that a second letter or digit does not break a match.
    const Case cases[] = {
        {"sg0", true, false, false, false},      {"sda", false, true, false, false},
        {"sda1", false, false, false, false},    {"sdab", false, true, false, false},
        {"nvme0n1", false, false, true, false},  {"nvme0", false, false, false, false},
        {"nvme0n1p1", false, false, false, false}, {"nvme1", false, false, false, false},
        {"nvme10n1", false, false, true, false}, {"cciss/c0d0", false, false, false, true},
        {"tty0", false, false, false, false},
    };
    // Each name goes through all four filters, so a name accepted by the wrong one fails too.
    for (const Case& c : cases)
    {
        EXPECT_EQ(sg_dev_filter(c.name), c.sg) << c.name;
        EXPECT_EQ(sd_dev_filter(c.name), c.sd) << c.name;
        EXPECT_EQ(nvme_dev_filter(c.name), c.nvme) << c.name;
        EXPECT_EQ(ciss_dev_filter(c.name), c.ciss) << c.name;
    }
}

TEST(RaidHandleList, AddsEachHandleOnceAndRemovesNodes)
{
    // With neither a head nor a last node, the call starts a new list, and the returned node is
    // its head.
    raidHandleToScan* head = add_RAID_Handle_If_Not_In_List(nullptr, nullptr, "sg3", RAID_HINT_CISS);
    ASSERT_NE(head, nullptr);
    raidHandleToScan* last = add_RAID_Handle_If_Not_In_List(head, head, "sg7", RAID_HINT_CISS);
    EXPECT_EQ(head->next, last);
    // A duplicate gives back the last node passed in, so a caller can assign the result to its
    // tail pointer whether or not a node was added.
    EXPECT_EQ(add_RAID_Handle_If_Not_In_List(head, last, "sg3", RAID_HINT_CISS), last);   // already there
    // A last node without a head is an inconsistent pair and yields null.
    EXPECT_EQ(add_RAID_Handle_If_Not_In_List(nullptr, last, "sg9", RAID_HINT_CISS), nullptr);
    const std::string longName(40, 'c');
    raidHandleToScan* cut = add_RAID_Handle_If_Not_In_List(head, last, longName.c_str(), RAID_HINT_UNKNOWN);
    EXPECT_EQ(std::string(cut->handle), longName.substr(0, RAID_HANDLE_STRING_MAX_LEN - 1));
    // The full 40-character name must still match the shortened handle stored above; comparing it
    // uncut would add the same handle on each call.
    EXPECT_EQ(add_RAID_Handle_If_Not_In_List(head, cut, longName.c_str(), RAID_HINT_UNKNOWN), cut);

    // Removal returns the node after the removed one, which lets a loop continue from there, and
    // the next check confirms that the head was linked past the gap.
    EXPECT_EQ(remove_RAID_Handle(last, head), cut);   // the middle node
    EXPECT_EQ(head->next, cut);
    EXPECT_EQ(remove_RAID_Handle(nullptr, head), nullptr);
    delete_RAID_List(head);
}

class Enumeration : public testing::Test
{
protected:
    Enumeration() : host(make_Test_Scratch_Dir()) {}

    // Lists into zeroed records, returns the names filled in and closes what was opened. The
    // default flags value is nonzero so that the deviceFlags check cannot pass on a record that
    // was never given its flags.
    std::vector<std::string> listed(uint32_t capacity, opStatus* status, uint64_t flags = 1)
    {
        auto records = std::make_unique<tDevice[]>(capacity);
        for (uint32_t index = 0; index < capacity; ++index)
        {
            records[index].verbosityLevel = 0;
        }
        tVersionBlock version{};
        (void)set_Version_Block(&version);
        // Each capture must be ended before another starts on the same stream, so this helper
        // cannot be called while a test is capturing output itself.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        *status = get_Device_List(records.get(), capacity * static_cast<uint32_t>(sizeof(tDevice)), version, flags);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        std::vector<std::string> names;
        for (uint32_t index = 0; index < capacity; ++index)
        {
            // An empty name marks an unused record. A drive that opened but failed identification
            // still has a name and is included.
            if (records[index].os_info.name[0] != '\0')
            {
                names.emplace_back(records[index].os_info.name);
                EXPECT_TRUE(validate_Version_Block(records[index].versionBlock));
                EXPECT_EQ(records[index].deviceFlags, flags);
            }
            // Unused records keep descriptor 0 from their initialization and are skipped; names
            // were copied beforehand, so closing cannot affect the result.
            if (records[index].os_info.fileDescriptor > 0)
            {
                (void)close_Device_Handle(&records[index]);
            }
        }
        return names;
    }

    uint32_t count()
    {
        // Starts at a value no test expects, so a call that reports success without writing the
        // count is noticed, even where the answer is 0.
        uint32_t devices = 99;
        EXPECT_EQ(get_Device_Count(&devices, 0), STATUS_SUCCESS);
        return devices;
    }

    sim::SimHost host;
};

TEST_F(Enumeration, GenericNodesThenNVMeNamespaces)
{
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    host.add_Drive(sim::nvme_Drive("QEMU NVMe Ctrl", "NV1", "1.0"));
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS1", "K001"));
    host.write_File("/dev/nvme0n1p1", "");   // a partition: never a candidate
    EXPECT_EQ(count(), 3U);
    opStatus status = STATUS_UNKNOWN;
    // The NVMe drive was added second but is listed last: generic nodes come first, whatever the
    // order of creation.
    EXPECT_EQ(listed(3, &status), (std::vector<std::string>{"/dev/sg0", "/dev/sg1", "/dev/nvme0n1"}));
    EXPECT_EQ(status, STATUS_SUCCESS);
}

TEST_F(Enumeration, SeveralDrivesOfEachKind)
{
    for (int index = 0; index < 2; ++index)
    {
        const std::string n = std::to_string(index);
        host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA" + n, "SC60"));
        host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS" + n, "K001"));
        host.add_Drive(sim::nvme_Drive("QEMU NVMe Ctrl", "NV" + n, "1.0"));
        host.add_Drive(sim::usb_Sata_Drive("ZQ2000VN004", "USB" + n, "SC61", 0x174C, 0x55AA));
    }
    EXPECT_EQ(count(), 8U);
    auto records = std::make_unique<tDevice[]>(8);
    tVersionBlock version{};
    (void)set_Version_Block(&version);
    ASSERT_EQ(get_Device_List(records.get(), 8 * sizeof(tDevice), version, 0), STATUS_SUCCESS);
    // Each round adds SATA, SAS, NVMe and USB. The generic nodes keep that order without NVMe,
    // giving three per round at indexes 0 to 5, and the two namespaces follow at 6 and 7.
    const eInterfaceType expected[] = {IDE_INTERFACE, SCSI_INTERFACE, USB_INTERFACE, IDE_INTERFACE,
                                       SCSI_INTERFACE, USB_INTERFACE, NVME_INTERFACE, NVME_INTERFACE};
    const char* serials[] = {"ZA0", "SAS0", "USB0", "ZA1", "SAS1", "USB1", "NV0", "NV1"};
    for (int index = 0; index < 8; ++index)
    {
        EXPECT_EQ(records[index].drive_info.interfaceType, expected[index]) << index;
        // Serials are not compared for USB drives; their entries in the table only keep the
        // indexes aligned.
        if (records[index].drive_info.interfaceType != USB_INTERFACE)
        {
            EXPECT_STREQ(records[index].drive_info.serialNumber, serials[index]) << index;
        }
        EXPECT_EQ(close_Device_Handle(&records[index]), STATUS_SUCCESS);
    }
    // The USB bridge's quirk row was applied at open.
    EXPECT_TRUE(records[2].drive_info.passThroughHackSet.hacksSetByAdapterID);
    // Index 2 is the first USB drive. Its handle is already closed, but the record belongs to the
    // array and its fields can still be read.
    EXPECT_EQ(records[2].drive_info.passThroughHackSet.MPTXFER, 0x1FE00U);
}

TEST_F(Enumeration, VersionOrderAndWholeDisksWhenNoGenericNodes)
{
    // Eleven drives are needed to reach sg10: a plain string sort would put it right after sg1, at
    // index 2, where sg2 is expected.
    for (int index = 0; index < 11; ++index)
    {
        host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "S" + std::to_string(index), "K001"));
    }
    opStatus status = STATUS_UNKNOWN;
    const std::vector<std::string> names = listed(11, &status);
    ASSERT_EQ(names.size(), 11U);
    EXPECT_EQ(names[2], "/dev/sg2");
    EXPECT_EQ(names[10], "/dev/sg10");

    for (int index = 0; index < 11; ++index)
    {
        // With the generic nodes gone, the scan has to fall back to the whole-disk nodes; the
        // partition written next must not raise the count above 11.
        host.remove_Path("/dev/sg" + std::to_string(index));
    }
    host.write_File("/dev/sda1", "");
    EXPECT_EQ(count(), 11U);
    const std::vector<std::string> disks = listed(2, &status);
    // Each whole disk opens its generic node through sysfs; only two fit.
    EXPECT_EQ(disks, (std::vector<std::string>{"/dev/sg0", "/dev/sg1"}));
    // Room for two of eleven drives is still a success: drives left out for lack of space do not
    // cause the warning status.
    EXPECT_EQ(status, STATUS_SUCCESS);
}

TEST_F(Enumeration, StatusRules)
{
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    sim::SimDrive& second = host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS2", "K001"));
    tVersionBlock version{};
    (void)set_Version_Block(&version);
    tDevice record{};
    EXPECT_EQ(get_Device_List(nullptr, sizeof(tDevice), version, 0), STATUS_BAD_PARAMETER);
    EXPECT_EQ(get_Device_List(&record, 0, version, 0), STATUS_BAD_PARAMETER);
    // A wrong size and a wrong second field are tried in separate blocks, and both get the same
    // refusal.
    EXPECT_EQ(get_Device_List(&record, sizeof(tDevice), tVersionBlock{version.size - 1, 9}, 0),
              STATUS_LIBRARY_MISMATCH);
    EXPECT_EQ(get_Device_List(&record, sizeof(tDevice), tVersionBlock{version.size, 8}, 0), STATUS_LIBRARY_MISMATCH);
    EXPECT_EQ(record.os_info.name[0], '\0');   // nothing touched
    // One byte short of a record leaves room for none, and this fails with a different status than
    // a size of zero does.
    EXPECT_EQ(get_Device_List(&record, sizeof(tDevice) - 1, version, 0), STATUS_FAILURE);

    // One drive whose identification fails (ATA identify, then INQUIRY): its
    // record is used, the list warns.
    second.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    // Both faults are needed, since INQUIRY is tried after the ATA identify fails and could still
    // identify the drive.
    second.add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x12));
    opStatus status = STATUS_UNKNOWN;
    EXPECT_EQ(listed(2, &status).size(), 2U);
    EXPECT_EQ(status, STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED);
    // The form with the open status of each record tells which one failed.
    {
        tDevice records[3] {};
        // Prefilled with a status that none of the checks below accept as success, so the result
        // for the unused third record proves that the call writes its entry too.
        opStatus opened[3] = {STATUS_UNKNOWN, STATUS_UNKNOWN, STATUS_UNKNOWN};
        testing::internal::CaptureStdout();
        EXPECT_EQ(get_Device_List_With_Open_Status(records, sizeof(records), version, 0, opened),
                  STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened[0], STATUS_SUCCESS);
        EXPECT_NE(opened[1], STATUS_SUCCESS);
        EXPECT_EQ(opened[2], STATUS_SUCCESS);   // a record left unused
        EXPECT_STREQ(records[1].os_info.name, "/dev/sg1");
        for (tDevice& each : records)
        {
            if (each.os_info.fileDescriptor > 0)
            {
                (void)close_Device_Handle(&each);
            }
        }
    }

    // Denying only one node would leave a drive that opens; with both denied, no record gets a
    // name and the status gives the permission problem rather than the earlier warning.
    host.deny_Open("/dev/sg0", EACCES);
    host.deny_Open("/dev/sg1", EACCES);
    EXPECT_TRUE(listed(2, &status).empty());
    EXPECT_EQ(status, STATUS_PERMISSION_DENIED);
}

TEST_F(Enumeration, NoDrivesAtAll)
{
    EXPECT_EQ(count(), 0U);
    opStatus status = STATUS_UNKNOWN;
    EXPECT_TRUE(listed(1, &status).empty());
    // Counting no drives succeeds with 0, but listing none is a failure, so callers cannot treat
    // the two calls alike.
    EXPECT_EQ(status, STATUS_FAILURE);
    // Even a missing /dev directory counts as zero drives and not as an error; count() itself
    // checks for the success status.
    host.remove_Path("/dev");
    EXPECT_EQ(count(), 0U);
}
} // namespace

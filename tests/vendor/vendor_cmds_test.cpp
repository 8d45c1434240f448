// The maker's vendor commands as they reach simulated drives: the CDBs, task
// files and NVMe command dwords each form sends, and what is refused before
// anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane_vendor_cmds.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"

using sim::Bytes;

namespace
{
// Each test opens a simulated drive, calls a command function and reads back from the drive's log
// the bytes that arrived. Most calls drop their status, because the form of the command is what
// counts.
class VendorCmds : public testing::Test
{
protected:
    VendorCmds() : host(make_Test_Scratch_Dir()) {}

    std::unique_ptr<tDevice> open(const sim::SimDriveSpec& spec)
    {
        drive = &host.add_Drive(spec);
        const std::string node = "/dev/" + (drive->is_Nvme() ? drive->spec.blockNode : drive->spec.genericNode);
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        // Drops whatever opening the device sent, so an empty log later means that the call under
        // test sent nothing.
        drive->log.clear();
        return device;
    }

    // The last command of a protocol the drive received.
    const sim::CommandRecord* last(sim::Protocol protocol, uint8_t opcode) const
    {
        // Searches from the newest record back, since a test may send the same opcode more than
        // once. The pointer leads into the log and must not be used after the log is cleared.
        for (auto it = drive->log.rbegin(); it != drive->log.rend(); ++it)
        {
            if (it->protocol == protocol && it->opcode == opcode)
            {
                return &*it;
            }
        }
        return nullptr;
    }

    // Its bytes (empty when there is none).
    Bytes last_Bytes(sim::Protocol protocol, uint8_t opcode) const
    {
        // Returns a copy, which stays usable after the log changes.
        const sim::CommandRecord* record = last(protocol, opcode);
        return record != nullptr ? record->bytes : Bytes{};
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};

// Reads the 32-bit little-endian word at a dword index, as NVMe numbers them: index 12 covers
// bytes 48 to 51. A command too short for the index, or none at all, gives a marker value that no
// test expects, so the check fails instead of reading past the end.
uint32_t dword(const Bytes& command, size_t index)
{
    if (command.size() < index * 4 + 4)
    {
        return 0xDEADBEEF;
    }
    return static_cast<uint32_t>(command[index * 4]) | static_cast<uint32_t>(command[index * 4 + 1]) << 8 |
           static_cast<uint32_t>(command[index * 4 + 2]) << 16 | static_cast<uint32_t>(command[index * 4 + 3]) << 24;
}
} // namespace

TEST(VendorCmdTables, UdsAndIbtFlags)
{
    uint8_t flags = 0;
    bool data = false;
    ASSERT_TRUE(korvane_UDS_Control_Flags(3, &flags, &data));
    EXPECT_EQ(flags, 0x18);
    EXPECT_TRUE(data);
    ASSERT_TRUE(korvane_UDS_Control_Flags(9, &flags, &data));
    EXPECT_EQ(flags, 0x84);
    EXPECT_FALSE(data);
    // Code 13 has no entry in the table; the SCSI test below relies on the same code being refused
    // before anything is sent.
    EXPECT_FALSE(korvane_UDS_Control_Flags(13, &flags, &data));
    ASSERT_TRUE(korvane_IBT_Control_Flags(2, &flags, &data));
    EXPECT_EQ(flags, 0x8C);
    EXPECT_FALSE(korvane_IBT_Control_Flags(3, &flags, &data));
}

TEST_F(VendorCmds, ScsiForms)
{
    auto device = open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
    Bytes buffer(65536, 0);
    EXPECT_EQ(korvane_UDS_Control(device.get(), 13, 0, buffer.data(), 512), STATUS_BAD_PARAMETER);
    EXPECT_TRUE(drive->log.empty());

    (void)korvane_IBT_Control(device.get(), 2, 20, buffer.data(), 65536);
    // The offset 20 stands high byte first in bytes 2 to 5 (14h), and the length in bytes 7 and 8
    // as sectors: 65536 / 512 = 128, or 80h. Byte 1 is the 8Ch that the table gives for code 2.
    EXPECT_EQ(last_Bytes(sim::Protocol::Scsi, KORVANE_SCSI_UDS_CONTROL), (Bytes{0xF7, 0x8C, 0x00, 0x00, 0x00, 0x14, 0xFE, 0x00, 0x80, 0x00}));

    // Request code 1 carries no data, whatever the caller passes.
    (void)korvane_UDS_Control(device.get(), 1, 0, buffer.data(), 4096);
    EXPECT_EQ(last_Bytes(sim::Protocol::Scsi, KORVANE_SCSI_UDS_CONTROL),
              (Bytes{0xF7, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00}));

    (void)korvane_SDBP_Out(device.get(), buffer.data(), 512);
    // Here the length goes out in bytes, not sectors: 512 appears as 02h 00h in bytes 3 and 4.
    EXPECT_EQ(last_Bytes(sim::Protocol::Scsi, KORVANE_SCSI_SDBP_OUT),
              (Bytes{0xE0, 0x00, 0x00, 0x02, 0x00, 0x00, 0x24, 0x59, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VendorCmds, AtaForms)
{
    auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    Bytes buffer(4096, 0);
    (void)korvane_UDS_Control(device.get(), 1, 0x01020304, buffer.data(), 4096);
    // command, feature, count, lba lo/mid/hi, device (this drive's default 00h with 40h), feature ext,
    // count ext, lba lo/mid/hi ext, ICC, auxiliary (4 bytes)
    EXPECT_EQ(last_Bytes(sim::Protocol::Ata, KORVANE_ATA_UDS_CONTROL),
              (Bytes{0xFB, 0x04, 0x00, 0x04, 0x03, 0x02, 0x40, 0x00, 0x00, 0x01, 0x00, 0xFE, 0, 0, 0, 0, 0}));
    (void)korvane_UDS_Control(device.get(), 3, 8, buffer.data(), 4096);
    const Bytes control = last_Bytes(sim::Protocol::Ata, KORVANE_ATA_UDS_CONTROL);
    // When no such command was sent the record is empty, so the size has to be settled before the
    // bytes are indexed.
    ASSERT_EQ(control.size(), 17U);
    EXPECT_EQ(control[1], 0x18);
    // 4096 / 512 = 8.
    EXPECT_EQ(control[2], 8);   // sectors

    (void)korvane_ATA_Flush_Media_Cache(device.get(), 0x12, 0x34);
    const Bytes flush = last_Bytes(sim::Protocol::Ata, KORVANE_ATA_FLUSH_MEDIA_CACHE);
    ASSERT_EQ(flush.size(), 17U);
    // The first argument ends up in the feature field and the second in the count field.
    EXPECT_EQ(flush[1], 0x12);
    EXPECT_EQ(flush[2], 0x34);

    auto other = open(sim::sata_Drive("OTHERMAKER 4TB", "OTHER001", "X001"));
    EXPECT_EQ(korvane_ATA_Flush_Media_Cache(other.get(), 0, 0), STATUS_NOT_SUPPORTED);
    // The drive member now points at the other maker's drive, so this shows that the refusal came
    // before any command reached it.
    EXPECT_TRUE(drive->log.empty());
}

TEST_F(VendorCmds, NVMeForms)
{
    auto device = open(sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001"));
    Bytes buffer(4096, 0);
    (void)korvane_SDBP_In(device.get(), buffer.data(), 4096);
    EXPECT_EQ(dword(last_Bytes(sim::Protocol::NvmeAdmin, KORVANE_NVME_SDBP_IN), 15), 4096U);
    (void)korvane_UDS_Control(device.get(), 3, 40, buffer.data(), 4096);
    const Bytes control = last_Bytes(sim::Protocol::NvmeAdmin, KORVANE_NVME_UDS_CONTROL);
    // The low byte is the 18h that the table gives for code 3, with FEh above it, the same value
    // that SCSI carries in byte 6.
    EXPECT_EQ(dword(control, 12), 0xFE18U);
    // NVMe takes the length in bytes, where the SCSI and ATA forms count sectors.
    EXPECT_EQ(dword(control, 13), 4096U);
    EXPECT_EQ(dword(control, 14), 40U);
    uint32_t dword0 = 1;
    (void)korvane_NVMe_Send_Diag_Drb(device.get(), 0xFFFFFFFF, 7, 9, buffer.data(), 4096, 5000, &dword0);
    // This command shares its opcode with the SDBP read sent earlier, which is still in the log,
    // so the search from the newest record is what picks the right one.
    const Bytes drb = last_Bytes(sim::Protocol::NvmeAdmin, KORVANE_NVME_SDBP_IN);
    // Dword 1 is the namespace id, here the value that addresses all namespaces.
    EXPECT_EQ(dword(drb, 1), 0xFFFFFFFFU);
    EXPECT_EQ(dword(drb, 14), 7U);
    // The caller's 9 goes out unchanged, although the plain SDBP read puts the byte length in this
    // same dword.
    EXPECT_EQ(dword(drb, 15), 9U);
}

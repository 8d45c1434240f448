/*
 * Opens simulated drives as device records for tests and turns a drive's command log into text.
 * Opening closes the previous record, finds the drive by its node, opens a new record and then
 * clears the drive's log, so the commands of the open itself don't show up in sent_Commands.
 */
#include "sim_device_bench.h"

#include "byte_order.h"
#include "linux_device_open.h"
#include "scsi_opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>

namespace sim
{
tDevice& DeviceBench::open(const std::string& handle)
{
    close();
    drive = host.drive_For_Node(handle);
    EXPECT_NE(drive, nullptr) << "no simulated drive at " << handle;
    device = new_Device_Record();
    EXPECT_EQ(get_Lin_Device(handle.c_str(), device.get()), STATUS_SUCCESS) << handle;
    // The EXPECT above records a failure but lets the test run on, so drive can be null here.
    if (drive != nullptr)
    {
        drive->log.clear();
    }
    return *device;
}

tDevice& DeviceBench::open(SimDriveSpec spec, const std::string& handle)
{
    host.add_Drive(std::move(spec));
    return open(handle);
}

void DeviceBench::close()
{
    // The reset makes a second close do nothing, which matters because open and the destructor
    // both call it.
    if (device)
    {
        (void)close_Device_Handle(device.get());
        device.reset();
    }
}

std::vector<std::string> sent_Commands(const SimDrive& drive)
{
    std::vector<std::string> lines;
    char line[64];
    for (const CommandRecord& r : drive.log)
    {
        const Bytes& b = r.bytes;
        switch (r.protocol)
        {
        case Protocol::Ata:
        {
            // command, feature, count, lba lo/mid/hi, device, then the extended registers
            const unsigned feature = b.size() > 7 ? (b[7] << 8 | b[1]) : b[1];
            // LBA bits 23:0 come from the low registers; a longer record adds bits 47:24 from
            // bytes 9-11.
            uint64_t lba = static_cast<uint64_t>(b[5]) << 16 | static_cast<uint64_t>(b[4]) << 8 | b[3];
            if (b.size() > 11)
            {
                lba |= static_cast<uint64_t>(b[11]) << 40 | static_cast<uint64_t>(b[10]) << 32 |
                       static_cast<uint64_t>(b[9]) << 24;
            }
            std::snprintf(line, sizeof(line), "ata %02Xh %04Xh %llXh", b[0], feature,
                          static_cast<unsigned long long>(lba));
            break;
        }
        case Protocol::Scsi:
            // The ATA command inside the pass-through has its own record, so the carrier is left
            // out; continue skips the append after the switch.
            if (drive.is_Ata() && (r.opcode == SCSI_ATA_PASS_THROUGH_12 || r.opcode == SCSI_ATA_PASS_THROUGH_16))
            {
                continue;
            }
            // These opcodes stand for several commands, told apart by the service action in the
            // low five bits of byte 1.
            if ((r.opcode == 0xA3 || r.opcode == 0x9E || r.opcode == 0x48) && b.size() > 1)
            {
                std::snprintf(line, sizeof(line), "scsi %02Xh/%02Xh", r.opcode, b[1] & 0x1F);
            }
            else
            {
                std::snprintf(line, sizeof(line), "scsi %02Xh", r.opcode);
            }
            break;
        case Protocol::NvmeAdmin:
        case Protocol::NvmeIo:
        {
            // CDW10 at bytes 40-43, little-endian.
            const unsigned cdw10 = b.size() >= 44 ? static_cast<unsigned>(get_Le(std::span<const uint8_t>(b), 40, 4)) : 0;
            std::snprintf(line, sizeof(line), "%s %02Xh %08Xh", r.protocol == Protocol::NvmeAdmin ? "admin" : "io",
                          r.opcode, cdw10);
            break;
        }
        default:
            std::snprintf(line, sizeof(line), "other %02Xh", r.opcode);
            break;
        }
        lines.emplace_back(line);
    }
    return lines;
}
} // namespace sim

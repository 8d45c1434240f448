// Every entry point of the library that writes, verifies or damages sectors,
// on SAS, SATA and NVMe drives whose capacity is known, unknown, or left at
// what no drive answers (a last LBA of 0, a logical block size of 0): on a
// drive of unknown capacity nothing at all is sent and the answer is a
// failure; on a known capacity the same calls write, and only inside the drive.
#include <gtest/gtest.h>

#include "defect_repair.h"
#include "generic_command_layer.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "uncorrectables.h"
#include "write_same.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
enum eKind : unsigned
{
    SAS = 1,
    SATA = 2,
    NVME = 4,
};

// The last LBA of each drive while its capacity is known: 512-byte blocks,
// 4096-byte physical sectors on the SAS and SATA drives (their last sector
// starts 7 blocks before), 512-byte sectors on the NVMe drive. The SATA drive
// stays below 2^28 blocks so its legacy long commands reach its last LBA.
constexpr uint64_t SAS_LAST = 7814037167;
constexpr uint64_t SATA_LAST = 0x0FFFFFF7;
constexpr uint64_t NVME_LAST = 1953525167;

uint64_t last_LBA(eKind kind)
{
    return kind == SAS ? SAS_LAST : kind == SATA ? SATA_LAST : NVME_LAST;
}

const char* kind_Name(eKind kind)
{
    return kind == SAS ? "SAS" : kind == SATA ? "SATA" : "NVMe";
}

sim::SimDriveSpec drive_Spec(eKind kind)
{
    switch (kind)
    {
    case SAS:
    {
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SWEEP0001", "E001");
        spec.maxLba = SAS_LAST;
        spec.writeSame = true;
        return spec;
    }
    case SATA:
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "SWEEP0002", "SC60");
        spec.maxLba = SATA_LAST;
        return spec;
    }
    default:
    {
        sim::SimDriveSpec spec = sim::nvme_Drive("Korvane NVMe 1TB", "SWEEP0003", "NV01");
        spec.maxLba = NVME_LAST;
        return spec;
    }
    }
}

// What the record of a drive of each kind is told after the open: the SATA
// drive writes pseudo and flagged uncorrectables, knows SCT WRITE SAME and
// the legacy long commands with 4 check bytes; the NVMe drive Write
// Uncorrectable.
void offer_Writers(eKind kind, tDevice& device, sim::SimDrive& drive)
{
    tDriveInfo& info = device.drive_info;
    if (kind == SATA)
    {
        info.IdentifyData.ata.Word[22] = 4;
        info.IdentifyData.ata.Word[206] = 0x0005;   // SCT, with WRITE SAME
        info.ata_Options.writeUncorrectableExtSupported = true;
        drive.longSectorCheckBytes = 4;
    }
    else if (kind == SAS)
    {
        drive.longSectorCheckBytes = 64;
    }
    else
    {
        info.IdentifyData.nvme.ctrl.oncs |= 0x0002;
    }
}

// How the capacity is known, or what leaves it unknown: the drive's answers
// (its description, a fault rule) or the mark discovery puts on the record
// after the open. blockSizeZero: the record's logical block size is 0 while
// its last LBA is the drive's.
struct capacityCase
{
    const char* what;
    unsigned kinds;
    bool known;
    bool blockSizeZero;
    void (*answers)(sim::SimDriveSpec&);
    void (*faults)(sim::SimDrive&);
    void (*record)(tDevice&);
};

const std::vector<capacityCase>& capacity_Cases()
{
    static const std::vector<capacityCase> cases {
        {"known", SAS | SATA | NVME, true, false, nullptr, nullptr, nullptr},
        {"marked unknown", SAS | SATA | NVME, false, false, nullptr, nullptr,
         [](tDevice& d) { d.drive_info.deviceMaxLBAUnknown = true; }},
        {"READ CAPACITY (16) refused beside READ CAPACITY (10)'s FFFFFFFFh", SAS, false, false, nullptr,
         [](sim::SimDrive& drive) { drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E)); }, nullptr},
        {"the drive answers a last LBA of 0", SAS | SATA | NVME, false, false,
         [](sim::SimDriveSpec& spec) { spec.maxLba = 0; }, nullptr, nullptr},
        {"the drive answers a block length of 0", SAS, false, true,
         [](sim::SimDriveSpec& spec) { spec.logicalBlockSize = 0; }, nullptr, nullptr},
        {"a logical block size of 0 on the record", SATA | NVME, false, true, nullptr, nullptr,
         [](tDevice& d) { d.drive_info.deviceBlockSize = 0; }},
        {"a last LBA of 0 on the record", SAS | SATA | NVME, false, false, nullptr, nullptr,
         [](tDevice& d) { d.drive_info.deviceMaxLBA = 0; }},
    };
    return cases;
}

// One entry point: the call, with the known drive's last LBA; the drive kinds
// it succeeds on while the capacity is known, and whether it then leaves
// sectors written (a verify leaves none); whether it is one of the library's
// writers, which refuse with FAILURE and the line of the capacity check. The
// repair refuses with its own lines (check_Repair_Geometry) before anything
// is sent.
struct entryPoint
{
    const char* name;
    unsigned succeedsOn;
    bool writesSectors;
    bool writer;
    std::function<opStatus(tDevice*, uint64_t last)> run;
};

const std::vector<entryPoint>& entry_Points()
{
    static const std::vector<entryPoint> entries {
        {"write", SAS | SATA | NVME, true, true,
         [](tDevice* d, uint64_t last) {
             std::vector<uint8_t> block(512, 0);
             return write_LBAs(d, last, false, block.data(), 512);
         }},
        {"write with FUA", SAS | SATA | NVME, true, true,
         [](tDevice* d, uint64_t last) {
             std::vector<uint8_t> block(512, 0);
             return write_LBAs(d, last, true, block.data(), 512);
         }},
        {"verify", SAS | SATA | NVME, false, true, [](tDevice* d, uint64_t last) { return verify_LBAs(d, last, 1); }},
        {"write with ATA commands", SATA, true, true,
         [](tDevice* d, uint64_t last) {
             std::vector<uint8_t> sector(4096, 0);
             return ata_Write_LBAs(d, last - 7, false, sector.data(), 4096);
         }},
        {"write same of the command layer", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return write_Same(d, last - 7, 8, nullptr); }},
        {"write same of the whole drive", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return writesame(d, 0, last + 1, false, nullptr, 0); }},
        {"write same of the last sector", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return writesame(d, last - 7, 8, false, nullptr, 0); }},
        {"pseudo uncorrectable", SATA, true, true,
         [](tDevice* d, uint64_t last) { return write_Pseudo_Uncorrectable_LBA(d, last); }},
        {"flagged uncorrectable", SATA | NVME, true, true,
         [](tDevice* d, uint64_t last) { return write_Flagged_Uncorrectable_LBA(d, last); }},
        {"uncorrectables over the last sector", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return create_Uncorrectables(d, last - 7, 8, false); }},
        {"random uncorrectables", SAS | SATA, true, true,
         [](tDevice* d, uint64_t) { return create_Random_Uncorrectables(d, 2, false, false); }},
        {"random flagged uncorrectables", SATA | NVME, true, true,
         [](tDevice* d, uint64_t) { return create_Random_Uncorrectables(d, 2, false, true); }},
        {"flagged uncorrectables over the last sector", SATA | NVME, true, true,
         [](tDevice* d, uint64_t last) { return flag_Uncorrectables(d, last - 7, 8); }},
        {"corrupt the last LBA", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return corrupt_LBA_Read_Write_Long(d, last, 1); }},
        {"corrupt the last sector", SAS | SATA, true, true,
         [](tDevice* d, uint64_t last) { return corrupt_LBAs(d, last - 7, 8, false, 1); }},
        {"corrupt random LBAs", SAS | SATA, true, true,
         [](tDevice* d, uint64_t) { return corrupt_Random_LBAs(d, 2, false, 1); }},
        {"repair of LBA 2003", SAS | SATA | NVME, true, false,
         [](tDevice* d, uint64_t) {
             errorLBA entry {2003, NOT_REPAIRED};
             return repair_LBA(d, &entry, false, false, false);
         }},
    };
    return entries;
}

// Every range the drive's records hold as written, damaged or reassigned:
// blocks written (with SCT WRITE SAME's), long sectors, SCSI WRITE SAMEs
// (a count of 0: to the end of the medium), uncorrectable blocks, the NVMe
// and ATA medium, REASSIGN BLOCKS lists.
std::vector<std::pair<uint64_t, uint64_t>> written_Ranges(const sim::SimDrive& drive)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const auto& w : drive.writes)
    {
        ranges.emplace_back(w.lba, w.lba + w.blocks - 1);
    }
    for (const auto& w : drive.longWrites)
    {
        ranges.emplace_back(w.lba, w.lba);
    }
    for (const auto& w : drive.scsiWriteSames)
    {
        ranges.emplace_back(w.lba, w.count == 0 ? drive.spec.maxLba : w.lba + w.count - 1);
    }
    for (const auto& w : drive.sctWriteSames)
    {
        ranges.emplace_back(w.lba, w.lba + w.count - 1);
    }
    for (const uint64_t lba : drive.uncorrectableBlocks)
    {
        ranges.emplace_back(lba, lba);
    }
    for (const auto& [lba, block] : drive.medium)
    {
        ranges.emplace_back(lba, lba);
    }
    for (const auto& list : drive.reassignLists)
    {
        for (const uint64_t lba : list)
        {
            ranges.emplace_back(lba, lba);
        }
    }
    return ranges;
}

constexpr const char* CAPACITY_REFUSAL = "The drive's capacity could not be read: its last LBA is unknown.\n";
} // namespace

TEST(WriteEntryPointsSweep, NothingIsSentOnAnUnknownCapacityAndOnlyInsideAKnownOne)
{
    for (const eKind kind : {SAS, SATA, NVME})
    {
        for (const capacityCase& capacity : capacity_Cases())
        {
            if ((capacity.kinds & kind) == 0)
            {
                continue;
            }
            for (const entryPoint& entry : entry_Points())
            {
                SCOPED_TRACE(std::string(kind_Name(kind)) + ", " + capacity.what + ": " + entry.name);
                sim::SimHost host(make_Test_Scratch_Dir());
                sim::SimDriveSpec spec = drive_Spec(kind);
                if (capacity.answers != nullptr)
                {
                    capacity.answers(spec);
                }
                sim::SimDrive& drive = host.add_Drive(spec);
                if (capacity.faults != nullptr)
                {
                    capacity.faults(drive);
                }
                auto device = sim::new_Device_Record(1);
                ASSERT_EQ(get_Lin_Device(kind == NVME ? "/dev/nvme0n1" : "/dev/sg0", device.get()), STATUS_SUCCESS);
                offer_Writers(kind, *device, drive);
                if (capacity.record != nullptr)
                {
                    capacity.record(*device);
                }
                ASSERT_EQ(capacity_Unknown(device.get()), !capacity.known);
                drive.log.clear();

                testing::internal::CaptureStdout();
                const opStatus status = entry.run(device.get(), last_LBA(kind));
                const std::string printed = testing::internal::GetCapturedStdout();

                if (!capacity.known)
                {
                    EXPECT_TRUE(drive.log.empty()) << drive.log.size() << " commands, the first "
                                                   << static_cast<int>(drive.log.front().opcode);
                    EXPECT_NE(status, STATUS_SUCCESS);
                    if (entry.writer)
                    {
                        EXPECT_EQ(status, STATUS_FAILURE);
                        EXPECT_EQ(printed, CAPACITY_REFUSAL);
                    }
                    continue;
                }
                const auto ranges = written_Ranges(drive);
                if ((entry.succeedsOn & kind) != 0)
                {
                    EXPECT_EQ(status, STATUS_SUCCESS);
                    EXPECT_FALSE(drive.log.empty());
                    EXPECT_EQ(!ranges.empty(), entry.writesSectors);
                }
                for (const auto& [first, end] : ranges)
                {
                    EXPECT_LE(first, end);
                    EXPECT_LE(end, last_LBA(kind));
                }
            }
        }
    }
}

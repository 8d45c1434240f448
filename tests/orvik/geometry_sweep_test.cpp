// The capacity and the sector geometry swept over every kind of drive the
// toolkit meets (a SATA drive behind a SAT layer, the same behind a SAT layer
// that names SCSI-2, a SAS drive, an NVMe drive, a SATA drive on its own
// port, USB bridges that translate block sizes up and down and that do not,
// one of them answering only READ CAPACITY (10)), every discovery level
// (full, serial, fast) and every operation that reads the capacity or the
// geometry: each power transition and the power-mode check, -i, the clean,
// --plba, the health check and the firmware download with the read-back of
// the drive information that follows it, and -i and the clean beside each
// power option. Every write is checked in the drive's own LBAs, as the drive
// records it: a bridge that translates block sizes takes its commands in
// its own blocks and refuses a transfer in the drive's.
//
// Every drive answers every question whole. So nothing is refused, and every
// size printed or kept is one the drive (or the bridge it sits behind) sent,
// or one its standard implies. The drives' geometries all differ (last LBA,
// logical and physical sector, the offset of LBA 0 in its physical sector),
// so a field taken from the wrong source shows.
//
// Through orvik the level follows the operations of the run (the power
// transitions and the power-mode check alone open at the fast level, any
// other operation at the full level); the library calls open at each level
// themselves.
#include "orvik_exit_codes.h"
#include "orvik_health_result.h"
#include "orvik_in_process.h"
#include "orvik_settings.h"
#include "qov_fixture.h"

#include "defect_repair.h"
#include "device_record.h"
#include "drive_identification.h"
#include "drive_info.h"
#include "korvane_clean.h"
#include "linux_device_open.h"
#include "power_control.h"

#include "scratch_dir.h"
#include "sim_defect_logs.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Writes = std::vector<std::pair<uint64_t, uint32_t>>;

constexpr uint64_t PENDING = 2003;   // the one LBA every drive's pending list names
constexpr const char* CLEANED = "Korvane Clean completed successfully.\n";
constexpr const char* LISTED = "Defect list file created successfully.\n";
constexpr const char* TRANSITIONED = "\nPower Mode Transition Successful.\n";
constexpr const char* DOWNLOADED = "Firmware Download successful\n";
// What a refused capacity or geometry prints, in any operation.
const std::vector<std::string> REFUSALS = {"could not be read", "Not Reported", "is unknown"};

// The geometry of a drive: its last LBA, its logical and physical sector
// sizes and, in the form of IDENTIFY word 209, the offset of LBA 0 in its
// physical sector.
struct tGeometry
{
    uint64_t lastLba;
    uint32_t logical;
    uint32_t physical;
    uint16_t alignment;
};

enum class eKind
{
    SataBehindSat,       // a SATA drive on a SAS host adapter's port, the kernel's SAT layer translating
    SataBehindScsi2Sat,  // the same behind a SAT layer that names SCSI-2 (READ CAPACITY (16) is never asked)
    Sas,
    Nvme,
    AtaDirect,           // a SATA drive on an AHCI port: the ATA interface
    UsbTranslating,      // a USB bridge that shows 4096-byte blocks over a 512e drive
    UsbTranslatingDown,  // a USB bridge that shows 512-byte blocks over a 4Kn drive
    UsbWhole,            // a USB bridge that shows the drive's own blocks, READ CAPACITY (16) whole
    UsbTenByteOnly,      // a USB bridge that shows the drive's own blocks and refuses READ CAPACITY (16)
};

// What the record a level leaves holds for the device's own fields.
enum class eRecorded
{
    Drive,      // the drive's own geometry, every field known
    Face,       // the geometry the bridge shows (a bridge that translates block sizes)
    Unknown,    // nothing at this level reads the face's capacity: capacity and geometry unknown
};

struct tKind
{
    const char* name;
    eKind kind;
    tGeometry drive;                  // the drive's own geometry, as its IDENTIFY, READ CAPACITY or namespace gives it
    std::optional<tGeometry> face;    // what a translating bridge's READ CAPACITY shows instead
    uint16_t lowestAligned;           // READ CAPACITY (16)'s lowest aligned LBA (the drive's own, or its bridge's)
    bool bridged;                     // the drive's own fields are the bridged drive's (child) fields
    eRecorded recorded[3];            // the device's own fields at the full, serial and fast levels
    std::vector<std::string> info;    // the lines -i prints for the capacity and the sectors
    Writes cleaned;                   // what the clean writes for pending LBA 2003 (none: no pending list)
};

const tGeometry FOUR_TB_512E = {7814037167, 512, 4096, 0};
const tGeometry TWO_TB_512E_LBA1 = {3907029167, 512, 4096, 7};    // lowest aligned LBA 1: LBA 0 sits at offset 7
const tGeometry SIX_TB_512E_LBA7 = {11721045167, 512, 4096, 1};   // lowest aligned LBA 7: LBA 0 sits at offset 1
const tGeometry ONE_TB_4KN = {244190645, 4096, 4096, 0};
const tGeometry HALF_TB_512N = {976773167, 512, 512, 0};
const tGeometry EIGHT_TB_512E = {15628053167, 512, 4096, 0};
const tGeometry EIGHT_TB_AS_4096 = {1953506645, 4096, 4096, 0};   // the same bytes in 4096-byte blocks
const tGeometry THREE_TB_512E_LBA3 = {5860533167, 512, 4096, 5};  // lowest aligned LBA 3: LBA 0 sits at offset 5
const tGeometry ONE_TB_512E = {1953525167, 512, 4096, 0};
const tGeometry TWELVE_TB_4KN = {2929721343, 4096, 4096, 0};
const tGeometry TWELVE_TB_AS_512 = {23437770751, 512, 4096, 0};   // the same bytes in 512-byte blocks, 8 a sector

// Capacities as -i prints them: logical sector size x last LBA (not the
// count), in decimal and binary units with two decimals.
//   4 TB 512e: 512 x 7814037167 = 4000787029504 B = 4.00 TB, 3.64 TiB
//   2 TB 512e: 512 x 3907029167 = 2000398933504 B = 2.00 TB, 1.82 TiB
//   6 TB 512e: 512 x 11721045167 = 6001175125504 B = 6.00 TB, 5.46 TiB
//   1 TB 4Kn namespace: 4096 x 244190645 (NSZE - 1, the last LBA) = 1000204881920 B = 1.00 TB, 931.51 GiB
//   500 GB 512n: 512 x 976773167 = 500107861504 B = 500.11 GB, 465.76 GiB
//   8 TB as 4096-byte blocks: 4096 x 1953506645 = 8001563217920 B = 8.00 TB, 7.28 TiB
//   3 TB 512e: 512 x 5860533167 = 3000592981504 B = 3.00 TB, 2.73 TiB
//   1 TB 512e: 512 x 1953525167 = 1000204885504 B = 1.00 TB, 931.51 GiB
//   12 TB as 512-byte blocks: 512 x 23437770751 = 12000138624512 B = 12.00 TB, 10.91 TiB
std::vector<std::string> sizes(const char* capacity, uint64_t lastLba, uint32_t logical, uint32_t physical,
                               uint16_t alignment)
{
    return {std::string("\tDrive Capacity ") + capacity + "\n", "\tMaxLBA: " + std::to_string(lastLba) + "\n",
            "\tLogical Sector Size (B): " + std::to_string(logical) + "\n",
            "\tPhysical Sector Size (B): " + std::to_string(physical) + "\n",
            "\tSector Alignment: " + std::to_string(alignment) + "\n"};
}

// -i prints an ATA drive's alignment as word 209 gives it (the offset of LBA
// 0), a SCSI face's as READ CAPACITY (16) does (the lowest aligned LBA); a
// bridged drive's lines are the bridge's, where the bridge gave them.
const std::vector<tKind>& kinds()
{
    static const std::vector<tKind> rows = {
        // The serial and fast levels send no READ CAPACITY: the blocks the
        // SCSI face of a bridged drive counts are unknown there, whatever
        // the drive's own IDENTIFY gave (which fills the bridged drive's
        // fields at every level).
        {"SATA drive behind a SAT layer", eKind::SataBehindSat, FOUR_TB_512E, std::nullopt, 0, true,
         {eRecorded::Drive, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 4.00/3.64", 7814037167, 512, 4096, 0), {{2000, 8}}},
        // READ CAPACITY (10) alone names no physical sector: the drive's own
        // IDENTIFY (words 106 and 209) does.
        {"SATA drive behind a SAT layer naming SCSI-2", eKind::SataBehindScsi2Sat, TWO_TB_512E_LBA1, std::nullopt,
         1, true, {eRecorded::Drive, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 2.00/1.82", 3907029167, 512, 4096, 7), {{2001, 8}}},
        // The serial and fast levels send no READ CAPACITY to a SCSI drive.
        {"SAS drive", eKind::Sas, SIX_TB_512E_LBA7, std::nullopt, 7, false,
         {eRecorded::Drive, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 6.00/5.46", 11721045167, 512, 4096, 7), {{1999, 8}}},
        {"NVMe drive", eKind::Nvme, ONE_TB_4KN, std::nullopt, 0, false,
         {eRecorded::Drive, eRecorded::Drive, eRecorded::Drive},
         {"\tNamespace Size (TB/GiB): 1.00/931.51\n", "\tNamespace Size (LBAs): 244190645\n",
          "\tLogical Block Size (B): 4096\n"},
         {}},
        {"SATA drive on its own port", eKind::AtaDirect, HALF_TB_512N, std::nullopt, 0, false,
         {eRecorded::Drive, eRecorded::Drive, eRecorded::Drive},
         sizes("(GB/GiB): 500.11/465.76", 976773167, 512, 512, 0), {{2003, 1}}},
        {"USB bridge translating block sizes", eKind::UsbTranslating, EIGHT_TB_512E, EIGHT_TB_AS_4096, 0, true,
         {eRecorded::Face, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 8.00/7.28", 1953506645, 4096, 4096, 0), {{2000, 8}}},
        // The drive's sector is 8 of the bridge's blocks: the clean writes
        // it whole, as the drive's one LBA.
        {"USB bridge translating block sizes down", eKind::UsbTranslatingDown, TWELVE_TB_4KN, TWELVE_TB_AS_512, 0,
         true, {eRecorded::Face, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 12.00/10.91", 23437770751, 512, 4096, 0), {{2003, 1}}},
        {"USB bridge not translating", eKind::UsbWhole, THREE_TB_512E_LBA3, std::nullopt, 3, true,
         {eRecorded::Drive, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/TiB): 3.00/2.73", 5860533167, 512, 4096, 3), {{2003, 8}}},
        // The bridge's 10-byte answer names no physical sector; the drive's
        // own IDENTIFY stands for it.
        {"USB bridge not translating, READ CAPACITY (10) only", eKind::UsbTenByteOnly, ONE_TB_512E, std::nullopt, 0,
         true, {eRecorded::Drive, eRecorded::Unknown, eRecorded::Unknown},
         sizes("(TB/GiB): 1.00/931.51", 1953525167, 512, 4096, 0), {{2000, 8}}},
    };
    return rows;
}

bool is_Ata(const tKind& k)
{
    return k.kind != eKind::Sas && k.kind != eKind::Nvme;
}

// The blocks the drive's SCSI face counts (a translating bridge's, else the drive's own).
const tGeometry& face_Of(const tKind& k)
{
    return k.face.has_value() ? *k.face : k.drive;
}

// The SATA drive of every ATA row: the maker's NAS drive with this geometry,
// EPC on (IDENTIFY words 119 and 120 bit 7), its pending defects log and
// attribute 197 naming pending LBA 2003.
sim::SimDriveSpec ata_Spec(const tKind& k)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.serial = "ZA1SWEEP1";
    spec.maxLba = k.drive.lastLba;
    spec.logicalBlockSize = k.drive.logical;
    spec.physicalBlockSize = k.drive.physical;
    spec.lowestAlignedLba = k.lowestAligned;
    spec.identify.clear();   // built again for this geometry
    spec.ataLogs.erase(0x30);   // its copy of IDENTIFY is the drive as first described
    switch (k.kind)
    {
    case eKind::SataBehindSat:
    case eKind::SataBehindScsi2Sat:
        spec.onScsiHostAdapter = true;
        spec.adapter = sim::AdapterSpec{0x1000, 0x0097, 0x02, "mpt3sas", ""};
        break;
    case eKind::UsbTranslating:
    case eKind::UsbTranslatingDown:
    case eKind::UsbWhole:
    case eKind::UsbTenByteOnly:
        spec.kind = sim::DriveKind::UsbSat;
        spec.vendor = "Generic";
        spec.adapter = sim::AdapterSpec{0xABCD, 0x1234, 0x0100, "usb", ""};
        spec.inquiry.clear();
        spec.vpdPages.clear();
        break;
    default:
        break;
    }
    if (k.face.has_value())
    {
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{k.face->lastLba, k.face->logical, k.face->physical};
    }
    sim::complete_Images(spec);
    if (k.kind == eKind::SataBehindScsi2Sat)
    {
        spec.inquiry[2] = 0x02;
    }
    sim::seal_Epc_Sata_With_Pending(spec, PENDING);
    return spec;
}

// The maker's NAS SAS drive with this geometry, its pending defects page
// (15h/01h) naming pending LBA 2003.
sim::SimDriveSpec sas_Spec(const tKind& k)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.maxLba = k.drive.lastLba;
    spec.logicalBlockSize = k.drive.logical;
    spec.physicalBlockSize = k.drive.physical;
    spec.lowestAlignedLba = k.lowestAligned;
    sim::Bytes page = {0x55, 0x01, 0, 0, 0x00, 0x00, 0x03, 4, 0, 0, 0, 1};
    sim::Bytes parameter = {0x00, 0x01, 0x03, 12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    sim::put_Be_Bytes(parameter, 8, PENDING, 8);
    page.insert(page.end(), parameter.begin(), parameter.end());
    sim::put_Be_Bytes(page, 2, page.size() - 4, 2);
    spec.scsiLogPages[0x1501] = page;
    sim::offer_Scsi_Download(spec, sim::SCSI_DOWNLOAD_FULL | sim::SCSI_DOWNLOAD_SEGMENTED);
    return spec;
}

// An NVMe drive of the NAS line in 4096-byte blocks with five power states
// (NPSS 4), its power state and its self-test log readable.
sim::SimDriveSpec nvme_Spec(const tKind& k)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("ZQ1000VN0A1", "NVSWEEP01", "NV01");
    spec.maxLba = k.drive.lastLba;
    spec.logicalBlockSize = k.drive.logical;
    spec.physicalBlockSize = k.drive.physical;
    sim::complete_Images(spec);
    spec.nvmeIdentifyController[263] = 4;
    for (size_t state = 1; state <= 4; ++state)
    {
        sim::put_Le_Bytes(spec.nvmeIdentifyController, 2048 + 32 * state, 2500 - 500 * state, 2);
    }
    spec.nvmeFeatures[0x02] = 0;
    spec.nvmeLogPages[0x06] = sim::Bytes(564, 0);   // self-test log: no test run yet
    return spec;
}

sim::SimDriveSpec spec_Of(const tKind& k)
{
    switch (k.kind)
    {
    case eKind::Sas:
        return sas_Spec(k);
    case eKind::Nvme:
        return nvme_Spec(k);
    default:
        return ata_Spec(k);
    }
}

// The health check's data on top: the maker's SM2 logs of a healthy drive
// (ATA logs A2h and A1h, or a SAS drive's vendor SMART data) and its
// manufacture date a year back (the only date it gives); an NVMe drive's
// health log as built.
sim::SimDriveSpec health_Spec(const tKind& k)
{
    sim::SimDriveSpec spec = spec_Of(k);
    const std::string made = made_Weeks_Ago(52);   // "YYWW"
    if (k.kind == eKind::Sas)
    {
        sim::Bytes data = sm2_builder::build_Log(sm2_builder::healthy_SAS_Log());
        data.resize(1024 + 1153024, 0);
        spec.customerSmartData[0] = data;
        // The date of manufacture parameter of page 0Eh: year and week in ASCII.
        const std::string date = "20" + made;
        sim::Bytes page = {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06};
        page.insert(page.end(), date.begin(), date.end());
        spec.scsiLogPages[0x0E00] = page;
    }
    else if (is_Ata(k))
    {
        const sm2_builder::logValues log = sm2_builder::healthy_SATA_Log();
        spec.smartData = sim::smart_Data_Sector(log.attributes);
        spec.smartThresholds = sim::smart_Threshold_Sector(log.attributes);
        spec.ataLogs[0xA2] = sim::frame_Log(log.frames);
        spec.ataLogs[0xA1] = summary_Log();
        spec.ataLogs.erase(0x0C);
        spec.ataLogs.erase(0xA6);   // its FARM log dates it years back
        spec.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page(made);
    }
    return spec;
}

std::string handle_Of(const tKind& k)
{
    return k.kind == eKind::Nvme ? "/dev/nvme0n1" : "/dev/sg0";
}

// A host with the row's drive on it, as each run finds it: the physical
// sector of the pending LBA unreadable until written, the closing self-test
// passing, EPC on.
struct tHost
{
    explicit tHost(const tKind& k, const sim::SimDriveSpec& spec) : host(make_Test_Scratch_Dir()), drive(host.add_Drive(spec))
    {
        folder = host.root() + "/out";
        std::filesystem::create_directories(folder);
        if (k.kind == eKind::Sas)
        {
            drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1C));   // no in-drive diagnostic
        }
        if (k.kind == eKind::UsbTenByteOnly)
        {
            drive.add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(0x9E));   // READ CAPACITY (16) unknown
        }
        // The drive's physical sector that holds the pending LBA reads bad
        // until all of it is written.
        if (k.kind != eKind::Nvme)
        {
            const uint64_t perSector = k.drive.physical / k.drive.logical;
            const uint64_t first = PENDING - (PENDING + k.drive.alignment) % perSector;
            for (uint64_t lba = first; lba < first + perSector; ++lba)
            {
                drive.unreadableLbas.insert(lba);
            }
        }
        drive.nextSelfTestScripts = {{0x00}};
        drive.ata.epcEnabled = true;
    }

    sim::SimHost host;
    sim::SimDrive& drive;
    std::string folder;
};

std::string file_In(const std::string& folder, const std::string& part)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().find(part) != std::string::npos)
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            return bytes.str();
        }
    }
    return {};
}

Writes writes_Of(const sim::SimDrive& drive)
{
    Writes writes;
    for (const auto& write : drive.writes)
    {
        writes.emplace_back(write.lba, write.blocks);
    }
    return writes;
}

// The lines of the output that carry a refusal of the capacity or the
// geometry.
std::vector<std::string> refusals_In(const std::string& out, const std::vector<std::string>& phrases = REFUSALS)
{
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        for (const std::string& phrase : phrases)
        {
            if (contains(line, phrase))
            {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

// A command that verifies blocks: its first LBA and block count, and whether
// it went to the drive as an ATA command (the drive's own blocks) or as a
// SCSI command (the blocks its SCSI face counts).
struct tVerify
{
    bool ata;
    uint64_t lba;
    uint64_t blocks;

    bool operator==(const tVerify&) const = default;
};

uint64_t be_Of(const sim::Bytes& bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index)
    {
        value = value << 8 | bytes[at + index];
    }
    return value;
}

std::vector<tVerify> verifies_In(const std::vector<sim::CommandRecord>& log)
{
    std::vector<tVerify> found;
    for (const sim::CommandRecord& command : log)
    {
        const sim::Bytes& b = command.bytes;
        if (command.protocol == sim::Protocol::Ata && (command.opcode == 0x40 || command.opcode == 0x41))
        {
            found.push_back({true, uint64_t{b[3]} | uint64_t{b[4]} << 8 | uint64_t{b[5]} << 16 |
                                       uint64_t{b[6] & 0x0Fu} << 24,
                             b[2] == 0 ? 256u : b[2]});
        }
        else if (command.protocol == sim::Protocol::Ata && command.opcode == 0x42)
        {
            const uint64_t count = uint64_t{b[2]} | uint64_t{b[8]} << 8;
            found.push_back({true, uint64_t{b[3]} | uint64_t{b[4]} << 8 | uint64_t{b[5]} << 16 |
                                       uint64_t{b[9]} << 24 | uint64_t{b[10]} << 32 | uint64_t{b[11]} << 40,
                             count == 0 ? 65536u : count});
        }
        else if (command.protocol == sim::Protocol::Scsi && command.opcode == 0x2F)
        {
            found.push_back({false, be_Of(b, 2, 4), be_Of(b, 7, 2)});
        }
        else if (command.protocol == sim::Protocol::Scsi && command.opcode == 0xAF)
        {
            found.push_back({false, be_Of(b, 2, 4), be_Of(b, 6, 4)});
        }
        else if (command.protocol == sim::Protocol::Scsi && command.opcode == 0x8F)
        {
            found.push_back({false, be_Of(b, 2, 8), be_Of(b, 10, 4)});
        }
    }
    return found;
}

// "active" on an ATA drive: five one-sector verifies that wake it, each on
// the drive (an ATA command inside its own last LBA, a SCSI command inside
// the last LBA its face shows). Other drives move by START STOP UNIT and
// verify nothing. What the log shows against that, "" when it holds.
std::string waking_Verifies(const tKind& k, const std::vector<tVerify>& verifies)
{
    const size_t wanted = is_Ata(k) ? 5 : 0;
    std::string wrong;
    if (verifies.size() != wanted)
    {
        wrong += std::to_string(verifies.size()) + " verifies sent; ";
    }
    for (const tVerify& verify : verifies)
    {
        const uint64_t last = verify.ata ? k.drive.lastLba : face_Of(k).lastLba;
        if (verify.blocks != 1 || verify.lba > last)
        {
            wrong += std::string(verify.ata ? "ATA" : "SCSI") + " verify of " + std::to_string(verify.blocks) +
                     " at LBA " + std::to_string(verify.lba) + " (last " + std::to_string(last) + "); ";
        }
    }
    return wrong;
}

std::string waking_Verifies(const tKind& k, const std::vector<sim::CommandRecord>& log)
{
    return waking_Verifies(k, verifies_In(log));
}

// A run that cleans and then wakes the drive: first the verifies the clean
// sends when it runs alone (cleanAlone), then the waking ones.
std::string verifies_After_Clean(const tKind& k, const std::vector<tVerify>& cleanAlone,
                                 const std::vector<sim::CommandRecord>& log)
{
    const std::vector<tVerify> verifies = verifies_In(log);
    if (verifies.size() < cleanAlone.size() ||
        !std::equal(cleanAlone.begin(), cleanAlone.end(), verifies.begin()))
    {
        return "the clean's verifies are not those it sends alone; " + waking_Verifies(k, verifies);
    }
    return waking_Verifies(k, std::vector<tVerify>(verifies.begin() + static_cast<ptrdiff_t>(cleanAlone.size()),
                                                   verifies.end()));
}

// The power states of --transitionPower, and the code each passes.
struct tTransition
{
    const char* word;
    int code;
};
const tTransition TRANSITIONS[] = {
    {"active", PWR_CND_ACTIVE},       {"idle_a", PWR_CND_IDLE_A},       {"idle_b", PWR_CND_IDLE_B},
    {"idle_c", PWR_CND_IDLE_C},       {"standby_y", PWR_CND_STANDBY_Y}, {"standby_z", PWR_CND_STANDBY_Z},
    {"sleep", PWR_CND_SLEEP},
};

// START STOP UNIT knows no sleep condition of an NVMe drive: its translation
// refuses power condition 5 as an invalid field (not supported). Every other
// cell moves.
bool transition_Supported(const tKind& k, const tTransition& t)
{
    return !(k.kind == eKind::Nvme && t.code == PWR_CND_SLEEP);
}

const char* level_Name(uint64_t level)
{
    static const char* const names[] = {"full level", "serial level", "fast level"};
    return names[level];
}

std::string geometry_Text(const tGeometry& g)
{
    return "last LBA " + std::to_string(g.lastLba) + " of " + std::to_string(g.logical) + " B, physical " +
           std::to_string(g.physical) + " B, LBA 0 at offset " + std::to_string(g.alignment);
}

const char* const NOTHING_READ = "capacity unknown (last LBA 0), geometry unknown";

// The fields as read: each value beside its known flag.
std::string fields_Text(bool capacityUnknown, uint64_t lastLba, uint32_t logical, bool physicalUnknown,
                        uint32_t physical, bool alignmentUnknown, uint16_t alignment)
{
    const bool geometryUnknown = physicalUnknown && alignmentUnknown;
    if (capacityUnknown && geometryUnknown && lastLba == 0)
    {
        return NOTHING_READ;
    }
    std::string text = capacityUnknown ? "capacity unknown beside last LBA " + std::to_string(lastLba)
                                       : "last LBA " + std::to_string(lastLba);
    text += " of " + std::to_string(logical) + " B, ";
    if (geometryUnknown)
    {
        return text + "geometry unknown";
    }
    text += physicalUnknown ? "physical unknown" : "physical " + std::to_string(physical) + " B";
    text += alignmentUnknown ? ", alignment unknown" : ", LBA 0 at offset " + std::to_string(alignment);
    return text;
}

std::string own_Fields(const tDriveInfo& info)
{
    return fields_Text(info.deviceMaxLBAUnknown, info.deviceMaxLBA, info.deviceBlockSize, info.physicalBlockSizeUnknown,
                       info.devicePhysicalBlockSize, info.sectorAlignmentUnknown, info.sectorAlignment);
}

std::string child_Fields(const tDriveInfo& info)
{
    const bridgeInfo& child = info.bridge_info;
    if (!child.isValid)
    {
        return "no bridged drive";
    }
    return fields_Text(child.childDeviceMaxLBAUnknown, child.childDeviceMaxLBA, child.childDeviceBlockSize,
                       child.childPhysicalBlockSizeUnknown, child.childDevicePhysicalBlockSize,
                       child.childSectorAlignmentUnknown, child.childSectorAlignment);
}

// The device's own fields and, behind a bridge, the bridged drive's, as a
// level is expected to leave them.
void expect_Record(const tKind& k, uint64_t level, const tDriveInfo& info)
{
    switch (k.recorded[level])
    {
    case eRecorded::Drive:
        EXPECT_EQ(own_Fields(info), geometry_Text(k.drive)) << "the device's own fields";
        break;
    case eRecorded::Face:
        EXPECT_EQ(own_Fields(info), geometry_Text(face_Of(k))) << "the device's own fields";
        break;
    case eRecorded::Unknown:
        EXPECT_EQ(own_Fields(info), NOTHING_READ) << "the device's own fields";
        break;
    }
    EXPECT_EQ(child_Fields(info), k.bridged ? geometry_Text(k.drive) : "no bridged drive")
        << "the bridged drive's fields";
}

// The device opened at a level (no answers remembered from an earlier open).
std::unique_ptr<tDevice> open_At(const tKind& k, uint64_t level, std::string* printed = nullptr)
{
    auto device = sim::new_Device_Record(1, level);
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_Lin_Device(handle_Of(k).c_str(), device.get()), STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr)
    {
        *printed = out;
    }
    return device;
}

std::string cell(const tKind& k, uint64_t level, const std::string& operation)
{
    return std::string(k.name) + " / " + level_Name(level) + " / " + operation;
}

tRun run_On(tHost& at, const tKind& k, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-d", handle_Of(k)});
    arguments.insert(arguments.end(), {"--outputPath", at.folder, "-v", "1"});
    return run_Orvik(arguments);
}

std::string firmware_Image(const std::string& folder)
{
    const std::string path = folder + "/image.bin";
    std::ofstream out(path, std::ios::binary);
    for (size_t index = 0; index < 40000; ++index)
    {
        out.put(static_cast<char>(index * 31 + 5));
    }
    return path;
}

// What one cell of the sweep came to: the status (an exit status, or the
// library call's), the expected lines that were not printed, the lines that
// refused a size, the blocks written, what was wrong with the waking
// verifies and whether a block of the pending LBA's physical sector still
// reads bad.
struct tOutcome
{
    int status = 0;
    std::vector<std::string> missing;
    std::vector<std::string> refused;
    Writes writes;
    size_t otherWrites = 0;   // write sames, long writes and reassignments: no operation here sends one
    std::string verifies;
    bool pendingStillBad = false;

    bool operator==(const tOutcome&) const = default;
};

void PrintTo(const tOutcome& o, std::ostream* out)
{
    *out << "{status " << o.status << ", missing " << testing::PrintToString(o.missing) << ", refused "
         << testing::PrintToString(o.refused) << ", writes " << testing::PrintToString(o.writes) << ", "
         << o.otherWrites << " other writes, verifies \""
         << o.verifies << "\", pending sector " << (o.pendingStillBad ? "still bad" : "readable") << "}";
}

// The cell's outcome from its output, status and drive.
tOutcome outcome_Of(int status, const std::string& out, const std::vector<std::string>& lines, const tHost& at,
                    const std::vector<std::string>& phrases = REFUSALS)
{
    tOutcome o;
    o.status = status;
    for (const std::string& line : lines)
    {
        if (!contains(out, line))
        {
            o.missing.push_back(line);
        }
    }
    o.refused = refusals_In(out, phrases);
    o.writes = writes_Of(at.drive);
    o.otherWrites = at.drive.scsiWriteSames.size() + at.drive.sctWriteSames.size() + at.drive.longWrites.size() +
                    at.drive.reassignLists.size();
    o.pendingStillBad = !at.drive.unreadableLbas.empty();
    return o;
}

// The outcome a cell should come to: nothing missing, nothing refused, the
// row's writes where the operation cleans, the pending LBA's physical sector
// readable once cleaned (and still bad where nothing cleaned it).
tOutcome wanted(int status, const tKind& k, bool cleans)
{
    tOutcome o;
    o.status = status;
    if (cleans)
    {
        o.writes = k.cleaned;
    }
    o.pendingStillBad = k.kind != eKind::Nvme && !cleans;
    return o;
}
} // namespace

// Each level's record: the device's own capacity and geometry (and behind a
// bridge the bridged drive's) as the row says, and the same after the
// read-back of the drive information (as a firmware download or a change of
// the maximum LBA asks it again).
TEST(GeometrySweep, EveryLevelLeavesTheDrivesOwnGeometry)
{
    for (const tKind& k : kinds())
    {
        for (uint64_t level = 0; level < 3; ++level)
        {
            tHost at(k, spec_Of(k));
            std::string opened;
            auto device = open_At(k, level, &opened);
            {
                SCOPED_TRACE(cell(k, level, "open"));
                expect_Record(k, level, device->drive_info);
                EXPECT_EQ(refusals_In(opened), std::vector<std::string>{});
            }
            {
                SCOPED_TRACE(cell(k, level, "read-back of the drive information"));
                testing::internal::CaptureStdout();
                EXPECT_EQ(fill_Drive_Info_By_Interface(device.get()), STATUS_SUCCESS);
                EXPECT_EQ(refusals_In(testing::internal::GetCapturedStdout()), std::vector<std::string>{});
                expect_Record(k, level, device->drive_info);
            }
            (void)close_Device_Handle(device.get());
        }
    }
}

// The power operations as library calls on a device opened at each level:
// every transition and the power-mode check succeed; "active" wakes an ATA
// drive with five verifies on the drive.
TEST(GeometrySweep, PowerOperationsAtEveryLevel)
{
    for (const tKind& k : kinds())
    {
        for (uint64_t level = 0; level < 3; ++level)
        {
            tHost at(k, spec_Of(k));
            auto device = open_At(k, level);
            {
                SCOPED_TRACE(cell(k, level, "power-mode check"));
                testing::internal::CaptureStdout();
                const opStatus status = print_Current_Power_Mode(device.get());
                const std::string out = testing::internal::GetCapturedStdout();
                EXPECT_EQ(outcome_Of(status, out, {"Device is in "}, at), wanted(STATUS_SUCCESS, k, false)) << out;
            }
            for (const tTransition& t : TRANSITIONS)
            {
                SCOPED_TRACE(cell(k, level, std::string("transition to ") + t.word));
                at.drive.log.clear();
                testing::internal::CaptureStdout();
                const opStatus status = transition_Power_State(device.get(), t.code);
                const std::string out = testing::internal::GetCapturedStdout();
                tOutcome seen = outcome_Of(status, out, {}, at);
                if (t.code == PWR_CND_ACTIVE)
                {
                    seen.verifies = waking_Verifies(k, at.drive.log);
                }
                EXPECT_EQ(seen, wanted(transition_Supported(k, t) ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED, k, false))
                    << out;
            }
            (void)close_Device_Handle(device.get());
        }
    }
}

// The clean as a library call on a device opened at each level: where the
// level's record holds the capacity, the physical sector of the pending LBA
// is rewritten (in the drive's own LBAs) and the clean succeeds. A SAS
// drive, or the SCSI face of a bridged drive, opened at the serial or fast
// level has had no capacity read: nothing is written, and the clean does
// not claim success.
TEST(GeometrySweep, CleanAtEveryLevel)
{
    for (const tKind& k : kinds())
    {
        if (k.cleaned.empty())
        {
            continue;   // no pending list: nothing for the clean to write
        }
        for (uint64_t level = 0; level < 3; ++level)
        {
            SCOPED_TRACE(cell(k, level, "clean"));
            tHost at(k, spec_Of(k));
            auto device = open_At(k, level);
            std::vector<errorLBA> repairs(50 * 16, errorLBA{UINT64_MAX, NOT_REPAIRED});
            uint64_t used = 0;
            dstAndCleanErrorList list{repairs.data(), &used, repairs.size()};
            bool repaired = false;
            testing::internal::CaptureStdout();
            const opStatus status = korvane_Clean(device.get(), 50, true, &repaired, &list);
            const std::string out = testing::internal::GetCapturedStdout();
            if (k.recorded[level] == eRecorded::Unknown)
            {
                EXPECT_NE(status, STATUS_SUCCESS) << out;
                EXPECT_EQ(writes_Of(at.drive), Writes{}) << out;
                EXPECT_FALSE(repaired) << out;
            }
            else
            {
                EXPECT_EQ(outcome_Of(status, out, {}, at), wanted(STATUS_SUCCESS, k, true)) << out;
            }
            (void)close_Device_Handle(device.get());
        }
    }
}

// Every operation through orvik, at the level orvik opens it at.
TEST(GeometrySweep, EveryOperationThroughOrvik)
{
    const std::string confirm(orvik_settings::DATA_DESTRUCTIVE_CONFIRMATION);
    constexpr uint64_t FULL = 0;
    constexpr uint64_t FAST = 2;
    constexpr int OK = exit_Code_Number(UTIL_EXIT_NO_ERROR);
    constexpr int NOT_SUPPORTED = exit_Code_Number(UTIL_EXIT_OPERATION_NOT_SUPPORTED);
    for (const tKind& k : kinds())
    {
        for (const tTransition& t : TRANSITIONS)
        {
            SCOPED_TRACE(cell(k, FAST, std::string("--transitionPower ") + t.word));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--transitionPower", t.word});
            const bool moves = transition_Supported(k, t);
            tOutcome seen = outcome_Of(exit_Code_Number(run.status), run.out,
                                       {moves ? TRANSITIONED : "Transitioning power modes not allowed on this device\n"},
                                       at);
            if (t.code == PWR_CND_ACTIVE)
            {
                seen.verifies = waking_Verifies(k, at.drive.log);
            }
            EXPECT_EQ(seen, wanted(moves ? OK : NOT_SUPPORTED, k, false)) << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FAST, "--checkPowerMode"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--checkPowerMode"});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {"Device is in "}, at), wanted(OK, k, false)) << run.out;
        }
        {
            // -i prints other fields "Not Reported" (the native maximum, a
            // temperature): the sizes are looked for line by line.
            SCOPED_TRACE(cell(k, FULL, "-i"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"-i"});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, k.info, at, {"could not be read", "is unknown"}),
                      wanted(OK, k, false))
                << run.out;
        }
        // -i beside a power option prints what it prints alone.
        {
            SCOPED_TRACE(cell(k, FULL, "-i beside --checkPowerMode"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"-i", "--checkPowerMode"});
            std::vector<std::string> lines = k.info;
            lines.push_back("Device is in ");
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, lines, at, {"could not be read", "is unknown"}),
                      wanted(OK, k, false))
                << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FULL, "-i beside --transitionPower active"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"-i", "--transitionPower", "active"});
            std::vector<std::string> lines = k.info;
            lines.push_back(TRANSITIONED);
            tOutcome seen =
                outcome_Of(exit_Code_Number(run.status), run.out, lines, at, {"could not be read", "is unknown"});
            seen.verifies = waking_Verifies(k, at.drive.log);
            EXPECT_EQ(seen, wanted(OK, k, false)) << run.out;
        }
        std::vector<tVerify> cleanVerifies;   // what the clean alone verifies
        {
            SCOPED_TRACE(cell(k, FULL, "--korvaneClean"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--korvaneClean", "--confirm", confirm});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {CLEANED}, at), wanted(OK, k, true)) << run.out;
            cleanVerifies = verifies_In(at.drive.log);
        }
        // The clean beside a power option gives what it gives alone: the run
        // reads the drive as the clean needs it, and the power option still
        // runs after it.
        {
            SCOPED_TRACE(cell(k, FULL, "--korvaneClean beside --checkPowerMode"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--korvaneClean", "--confirm", confirm, "--checkPowerMode"});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {CLEANED, "Device is in "}, at),
                      wanted(OK, k, true))
                << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FULL, "--korvaneClean beside --transitionPower active"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--korvaneClean", "--confirm", confirm, "--transitionPower", "active"});
            tOutcome seen = outcome_Of(exit_Code_Number(run.status), run.out, {CLEANED, TRANSITIONED}, at);
            seen.verifies = verifies_After_Clean(k, cleanVerifies, at.drive.log);
            EXPECT_EQ(seen, wanted(OK, k, true)) << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FULL, "--plba"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--plba"});
            if (k.kind == eKind::Nvme)
            {
                // An NVMe drive keeps no pending list.
                EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {"Pending list is not supported on this device.\n"}, at),
                          wanted(NOT_SUPPORTED, k, false))
                    << run.out;
            }
            else
            {
                EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {LISTED}, at), wanted(OK, k, false)) << run.out;
                EXPECT_EQ(sim::pending_List_File_Lbas(file_In(at.folder, "_DEFECT_LIST_")),
                          std::vector<uint64_t>{PENDING});
            }
        }
        {
            SCOPED_TRACE(cell(k, FULL, "--qov"));
            tHost at(k, health_Spec(k));
            const tRun run = run_On(at, k, {"--qov", "--noCSV"});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {"\t!!!\t" + health_Result_Text(0) + " 0\t!!!\n"}, at),
                      wanted(OK, k, false))
                << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FULL, "--downloadFW"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--downloadFW", firmware_Image(at.folder)});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {DOWNLOADED}, at), wanted(OK, k, false)) << run.out;
            EXPECT_FALSE(at.drive.firmwareSegments.empty());
        }
        // The drive information read again after the download stands for
        // the operations that follow it in the same run.
        if (!k.cleaned.empty())
        {
            SCOPED_TRACE(cell(k, FULL, "--downloadFW, then --korvaneClean"));
            tHost at(k, spec_Of(k));
            const tRun run =
                run_On(at, k, {"--downloadFW", firmware_Image(at.folder), "--korvaneClean", "--confirm", confirm});
            EXPECT_EQ(outcome_Of(exit_Code_Number(run.status), run.out, {DOWNLOADED, CLEANED}, at), wanted(OK, k, true)) << run.out;
        }
        {
            SCOPED_TRACE(cell(k, FAST, "--downloadFW, then --transitionPower active"));
            tHost at(k, spec_Of(k));
            const tRun run = run_On(at, k, {"--downloadFW", firmware_Image(at.folder), "--transitionPower", "active"});
            tOutcome seen = outcome_Of(exit_Code_Number(run.status), run.out, {DOWNLOADED, TRANSITIONED}, at);
            seen.verifies = waking_Verifies(k, at.drive.log);
            EXPECT_EQ(seen, wanted(OK, k, false)) << run.out;
        }
    }
}

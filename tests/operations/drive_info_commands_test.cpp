// What `-i` sends: for a SATA drive behind SAT, a SAS drive and an NVMe drive,
// every command from the open to the printed report, each with the step that
// needs it and what of its answer is used. The drive must receive exactly
// these commands, in this order: a command whose answer nothing uses, a
// question another command already answered and a page the drive refused by
// its code are not sent. The handle is opened as the programs open it, with
// the run's memory of answers.
#include "drive_info.h"

#include "linux_device_open.h"
#include "nvme_opcodes.h"
#include "scratch_dir.h"
#include "sim_bytes.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct tSentCommand
{
    const char* command;   // as described below
    const char* step;      // the step that needs it
    const char* used;      // what of its answer is used
};

// One command as the table names it:
//   "ATA ECh", "ATA B0h/D0h" (SMART subcommand), "ATA 2Fh log 30h page 1 x4"
//   (READ LOG EXT: log, first page, pages);
//   SCSI: the CDB bytes in hexadecimal (the SAT CDBs of an ATA drive are named
//   by the ATA command they carry; the whole list of all commands by its kind);
//   "NVMe Identify CNS 01h nsid 0", "NVMe Get Log Page 02h", "NVMe Get Features 06h".
std::string described(const sim::SimDrive& drive, const sim::CommandRecord& record)
{
    const sim::Bytes& b = record.bytes;
    char text[96] = {};
    switch (record.protocol)
    {
    case sim::Protocol::Ata:
    {
        // command, feature, count, LBA low/mid/high, device, then the extended registers
        const uint8_t command = b.at(0);
        if (command == 0x2F || command == 0x47)
        {
            const unsigned page = b.at(4) | (b.size() > 10 ? b[10] << 8 : 0);
            const unsigned count = b.at(2) | (b.size() > 8 ? b[8] << 8 : 0);
            std::snprintf(text, sizeof(text), "ATA %02Xh log %02Xh page %u x%u", command, b.at(3), page, count);
        }
        else if (command == 0xB0)
        {
            std::snprintf(text, sizeof(text), "ATA B0h/%02Xh", b.at(1));
        }
        else
        {
            std::snprintf(text, sizeof(text), "ATA %02Xh", command);
        }
        return text;
    }
    case sim::Protocol::Scsi:
    {
        // The list of all commands is read whole with the length its header
        // gave, which the simulated drive's command set decides.
        constexpr uint8_t REPORT_ALL = 0x00;
        if (b.size() == 12 && b[0] == 0xA3 && (b[1] & 0x1F) == 0x0C && (b[2] & 0x07) == REPORT_ALL &&
            get_Be(std::span<const uint8_t>(b), 6, 4) > 4)
        {
            return "A3 0C 00 (the whole list of commands)";
        }
        std::string cdb;
        for (const uint8_t byte : b)
        {
            std::snprintf(text, sizeof(text), cdb.empty() ? "%02X" : " %02X", byte);
            cdb += text;
        }
        return cdb;
    }
    case sim::Protocol::NvmeAdmin:
    {
        const auto dword = [&](size_t offset) {
            return static_cast<uint32_t>(get_Le(std::span<const uint8_t>(b), offset, 4));
        };
        const uint32_t cdw10 = dword(40);
        switch (record.opcode)
        {
        case NVME_ADMIN_IDENTIFY:
            std::snprintf(text, sizeof(text), "NVMe Identify CNS %02Xh nsid %u", cdw10 & 0xFF, dword(4));
            break;
        case NVME_ADMIN_GET_LOG_PAGE:
            std::snprintf(text, sizeof(text), "NVMe Get Log Page %02Xh", cdw10 & 0xFF);
            break;
        case NVME_ADMIN_GET_FEATURES:
            std::snprintf(text, sizeof(text), "NVMe Get Features %02Xh", cdw10 & 0xFF);
            break;
        default:
            std::snprintf(text, sizeof(text), "NVMe admin %02Xh", record.opcode);
            break;
        }
        return text;
    }
    default:
        (void)drive;
        return "other";
    }
}

// The commands a drive received from the open to the end of the report.
std::vector<std::string> commands_Of_Info(sim::SimDriveSpec spec, const char* handle)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(std::move(spec));
    auto device = sim::new_Device_Record(0, REMEMBER_ANSWERS);
    EXPECT_EQ(get_Lin_Device(handle, device.get()), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    const opStatus status = print_Drive_Information(device.get(), false);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_NE(report.find("\tSerial Number: "), std::string::npos);
    std::vector<std::string> sent;
    const sim::SimDrive* drive = host.drive_For_Node(handle);
    for (const sim::CommandRecord& record : drive->log)
    {
        // The SAT CDB that carried an ATA command is named by that command.
        const bool satCdb = record.protocol == sim::Protocol::Scsi && drive->is_Ata() &&
                            (record.opcode == 0xA1 || record.opcode == 0x85);
        if (!satCdb)
        {
            sent.push_back(described(*drive, record));
        }
    }
    (void)close_Device_Handle(device.get());
    return sent;
}

void expect_Sent(const std::vector<std::string>& sent, const std::vector<tSentCommand>& table)
{
    std::vector<std::string> expected;
    for (const tSentCommand& row : table)
    {
        expected.emplace_back(row.command);
    }
    EXPECT_EQ(sent, expected);
    // Where the two part, the row names what the drive should have been asked.
    for (size_t i = 0; i < std::min(sent.size(), table.size()); ++i)
    {
        if (sent[i] != table[i].command)
        {
            ADD_FAILURE() << "command " << i + 1 << ": sent " << sent[i] << ", the table has " << table[i].command
                          << " (" << table[i].step << ": " << table[i].used << ")";
            break;
        }
    }
}
} // namespace

// A SATA drive of the NAS line on a SATA port: the report prints the ATA
// record, so the SCSI face of the kernel's translator is never gathered.
TEST(InfoCommands, SataDriveBehindSat)
{
    const std::vector<tSentCommand> table = {
        // The open: ATA identification and the capability logs.
        {"ATA ECh", "open: IDENTIFY DEVICE",
         "identity, capacity, sector sizes, features; the report's own IDENTIFY takes this answer"},
        {"ATA 2Fh log 00h page 0 x1", "open: general-purpose log directory",
         "which of logs 30h and 04h to read; the report's log directory takes this answer"},
        {"ATA 2Fh log 30h page 0 x1", "open: IDENTIFY DEVICE data log, page list", "pages 01h and 03h are listed"},
        {"ATA 2Fh log 30h page 1 x1", "open: IDENTIFY DEVICE data log page 01h", "readable: the log is supported"},
        {"ATA 2Fh log 30h page 3 x1", "open: supported capabilities page",
         "deferred download microcode, zoned capabilities, definitive ending pattern"},
        {"ATA 2Fh log 04h page 0 x1", "open: device statistics, page list", "which statistics pages exist"},
        {"ATA 2Fh log 04h page 1 x1", "open: general statistics page", "date-and-time timestamp supported"},
        // The ATA record of the report.
        {"ATA 2Fh log 30h page 0 x4", "report: the whole IDENTIFY DEVICE data log",
         "cache size (page 02h), deferred download (page 03h)"},
        {"ATA 2Fh log 04h page 0 x8", "report: the whole device statistics log",
         "power-on hours, sectors read and written (page 01h), temperatures (page 05h)"},
        {"ATA 2Fh log 07h page 0 x1", "report: last self-test (extended self-test log)",
         "test code, status, power-on hour and failing LBA of the newest entry"},
        {"ATA 2Fh log E0h page 0 x1", "report: SCT status", "the SMART status (version 3 holds it)"},
        {"ATA 2Fh log A6h page 0 x32", "report: FARM log header", "the FARM feature"},
        {"ATA 2Fh log A6h page 32 x32", "report: FARM drive information page", "week and year of manufacture"},
        {"ATA B0h/D0h", "report: SMART READ DATA", "long self-test time, attributes (the SSD rules)"},
        {"ATA 27h", "report: native maximum address", "native capacity"},
    };
    expect_Sent(commands_Of_Info(sim::nas_Sata_Hdd(), "/dev/sg0"), table);
}

// A SAS drive that names the field it refuses, as SAS drives do: a mode page
// refused by its subpage code is not asked for its current values.
TEST(InfoCommands, SasDrive)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.namesRefusedModePage = true;
    const std::vector<tSentCommand> table = {
        // The open: SCSI discovery.
        {"00 00 00 00 00 00", "open: TEST UNIT READY", "medium present"},
        {"12 00 00 00 60 00", "open: standard INQUIRY, 96 bytes",
         "identity, version, device type; whole in 96 bytes, it also answers the report's 255-byte INQUIRY"},
        {"A0 00 00 00 00 00 00 00 00 10 00 00", "open: REPORT LUNS", "number of logical units"},
        {"12 01 00 00 60 00", "open: supported VPD pages",
         "the pages to read; whole, it also answers the report's 255-byte read"},
        {"12 01 80 00 18 00", "open: unit serial number", "serial number (the report's too)"},
        {"12 01 83 00 60 00", "open: device identification", "world wide name; the report's port number"},
        {"12 01 B1 00 40 00", "open: block device characteristics", "rotation rate, form factor, zoned type"},
        {"25 00 00 00 00 00 00 00 00 00", "open: READ CAPACITY (10)", "maximum LBA, block size (the report's too)"},
        {"9E 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00", "open: READ CAPACITY (16), SPC-2 and later",
         "physical block size, protection (the report's too)"},
        // The SCSI record of the report.
        {"A0 00 02 00 00 00 00 00 00 04 00 00", "report: number of logical units", "the LUN list length"},
        {"12 01 86 00 40 00", "report: Extended INQUIRY Data page (listed)",
         "long self-test time, NV cache, protection types"},
        {"A2 00 00 00 00 00 00 00 00 00 00 00", "report: security protocols (SPC-4)",
         "refused: no protocol list is read"},
        {"4D 00 40 FF 00 00 00 02 00 00", "report: supported log pages and subpages", "the pages to read"},
        {"4D 00 42 00 00 00 00 FF FC 00", "report: write error counters", "bytes written"},
        {"4D 00 43 00 00 00 00 FF FC 00", "report: read error counters", "bytes read"},
        {"4D 00 4D 00 00 00 00 FF FC 00", "report: temperature", "current temperature"},
        {"4D 00 4E 00 00 00 00 FF FC 00", "report: start-stop cycle counter", "week and year of manufacture"},
        {"4D 00 50 00 00 00 00 FF FC 00", "report: self-test results", "the last self-test"},
        {"4D 00 55 00 00 00 00 FF FC 00", "report: background scan results", "power-on minutes"},
        {"4D 00 6F 00 00 00 00 FF FC 00", "report: informational exceptions", "SMART status"},
        {"5A 10 81 00 00 00 00 00 24 00", "report: read-write error recovery page, default values",
         "refused at the page code byte, which holds the page control too: the current values are still asked"},
        {"5A 10 01 00 00 00 00 00 24 00", "report: read-write error recovery page, current values",
         "refused by its code: no MODE SENSE (6) retry"},
        {"5A 10 08 00 00 00 00 00 2C 00", "report: caching page",
         "write cache and read look-ahead, both on: the changeable values are not needed"},
        {"5A 10 0A 00 00 00 00 00 24 00", "report: control page", "extended self-test time"},
        {"5A 10 8A 01 00 00 00 00 38 00", "report: control extension subpage, default values",
         "refused by its subpage code: its current values are not asked"},
        {"5A 10 0A 05 00 00 00 04 28 00", "report: IO advice hints grouping subpage", "refused"},
        {"5A 10 0A F1 00 00 00 00 20 00", "report: PATA control subpage (0Ah/F1h)", "refused"},
        {"5A 10 0A F2 00 00 00 00 28 00", "report: command duration limit subpage (0Ah/F2h)", "refused"},
        {"5A 10 19 00 00 00 00 02 18 00", "report: protocol specific port page", "refused (write protection only)"},
        {"5A 10 19 01 00 00 00 02 18 00", "report: phy control and discover subpage", "two phys at 12 Gb/s"},
        {"5A 10 9A 00 00 00 00 00 40 00", "report: power condition page, default values", "EPC"},
        {"5A 10 1A 00 00 00 00 00 40 00", "report: power condition page, current values", "EPC enabled"},
        {"5A 10 1A F1 00 00 00 00 28 00", "report: ATA power condition subpage (APM)", "refused"},
        {"5A 10 1C 00 00 00 00 00 24 00", "report: informational exceptions control page", "MRIE"},
        {"5A 10 9C 01 00 00 00 00 28 00", "report: background control subpage, default values",
         "refused by its subpage code: neither its current values nor the pre-scan bits are asked"},
        {"1C 01 00 02 00 00", "report: supported diagnostic pages (SPC)", "refused"},
        {"1D 10 00 00 04 00", "report: SEND DIAGNOSTIC for the page list", "refused: nothing to receive"},
        {"A3 0C 01 04 00 00 00 00 01 08 00 00", "report: FORMAT UNIT supported", "Format Unit, Fast Format"},
        {"A3 0C 01 38 00 00 00 00 01 08 00 00", "report: FORMAT WITH PRESET supported", "not supported"},
        {"A3 0C 02 48 00 01 00 00 01 08 00 00", "report: SANITIZE overwrite", "not supported: the next is asked"},
        {"A3 0C 02 48 00 02 00 00 01 08 00 00", "report: SANITIZE block erase", "not supported: the next is asked"},
        {"A3 0C 02 48 00 03 00 00 01 08 00 00", "report: SANITIZE crypto erase", "not supported"},
        {"A3 0C 02 9E 00 17 00 00 01 08 00 00", "report: GET PHYSICAL ELEMENT STATUS",
         "not supported: REMOVE ELEMENT AND TRUNCATE is not asked"},
        {"A3 0C 01 A2 00 00 00 00 01 08 00 00", "report: SECURITY PROTOCOL IN supported (no protocol list)",
         "trusted commands blocked"},
        {"A3 0C 02 3B 00 05 00 00 01 08 00 00", "report: download modes, WRITE BUFFER mode 05h",
         "full download"},
        {"A3 0C 00 00 00 00 00 00 00 04 00 00", "report: download modes, length of the command list",
         "the list's length"},
        {"A3 0C 00 (the whole list of commands)", "report: download modes, the command list",
         "the WRITE BUFFER modes listed"},
        {"3C 03 00 00 00 00 00 00 04 00", "report: download modes, READ BUFFER descriptor", "refused"},
        {"A3 0C 01 A1 00 00 00 00 01 08 00 00", "report: ATA PASS-THROUGH (12) supported", "the feature text"},
        {"A3 0C 01 85 00 00 00 00 01 08 00 00", "report: ATA PASS-THROUGH (16) supported", "the feature text"},
        {"A3 0C 02 7F 1F F0 00 00 01 08 00 00", "report: ATA PASS-THROUGH (32) supported", "the feature text"},
    };
    expect_Sent(commands_Of_Info(spec, "/dev/sg0"), table);
}

// An NVMe drive: the report prints the NVMe record, so the SCSI translation
// is never gathered, and the report's Identify commands take the open's answers.
TEST(InfoCommands, NvmeDrive)
{
    const std::vector<tSentCommand> table = {
        {"NVMe Identify CNS 01h nsid 0", "open: Identify Controller",
         "model, serial, firmware, world wide name; the report's controller data takes this answer"},
        {"NVMe Identify CNS 00h nsid 1", "open: Identify Namespace",
         "block size, maximum LBA; the report's namespace data takes this answer"},
        {"NVMe Get Log Page 06h", "report: device self-test log (OACS bit 4)", "the last self-test"},
        {"NVMe Get Features 06h", "report: volatile write cache (VWC bit 0)", "write cache enabled"},
        {"NVMe Get Log Page 02h", "report: SMART / health information",
         "temperature, percentage used, data units, power-on hours"},
    };
    expect_Sent(commands_Of_Info(sim::nvme_Ssd(), "/dev/nvme0n1"), table);
}

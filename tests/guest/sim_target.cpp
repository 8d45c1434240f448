// A user-space SCSI target for the guest checks: answers every command the
// kernel's user backstore (TCMU) queues for it from a simulated drive of
// tests/support, so that a drive the emulator cannot offer - here a SATA drive
// of the NAS line that keeps SM2 vendor logs - sits behind the real kernel's
// SG_IO path (tcm_loop LUN, target core, TCMU ring).
//
//   guest_sim_target <uio device> <folder> [short-idd | cap16-cut | cap16-refused]
//
// The drive is a SATA drive behind SAT (INQUIRY vendor "ATA"; ATA PASS-THROUGH
// answered by the drive) with serial SIM_TARGET_SERIAL, whose log A2h holds
// 1,120 pages (70 SMART frames of a healthy drive: 8 chunks of 128 pages and
// 96 pages over) and log A1h 20 pages (one summary frame and zero pages).
// Before serving it writes what the drive holds into the folder: the SMART
// threshold and data sectors (smart_thresholds.bin, smart_data.bin) and the
// logs (log_a2.bin, log_a1.bin), then creates "ready". It serves until
// SIGTERM or SIGINT.
//
// short-idd: a SAS drive of the NAS line's second set (KORVANE ZQ4000NE0001,
// serial SIM_SHORT_SERIAL) whose last in-drive diagnostic ended with its read
// element failed (status 7). Its first RECEIVE DIAGNOSTIC RESULTS of page 98h
// is answered whole (the 12-byte page); every later one ends GOOD with only
// the page's 4-byte header moved: the target reports that read length, so the
// kernel reports the other bytes asked for as a residual. Every other command
// is answered whole. It writes nothing but "ready".
//
// cap16-cut and cap16-refused: the same SAS drive (serials SIM_CAP_CUT_SERIAL
// and SIM_CAP_REFUSED_SERIAL), 7814037168 blocks of 512 bytes, so that READ
// CAPACITY (10) names FFFFFFFFh. Its READ CAPACITY (16) ends GOOD with 12 of
// its 32 bytes moved (the last LBA and the block length), or is refused
// (ILLEGAL REQUEST, invalid field in CDB). Its background scan results name
// one medium error, at LBA 5000000000, which does not read; its in-drive
// diagnostic status page is refused. It writes nothing but "ready".
#include "scsi_opcodes.h"
#include "sim_drive.h"
#include "sim_drive_info_fixtures.h"
#include "sim_korvane_logs.h"
#include "sm2_health_scenarios.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/mman.h>
#include <unistd.h>

#include "sim_target_ring.h"

namespace
{
constexpr char SIM_TARGET_MODEL[] = "ZQ4000VN006-3CW101";
constexpr char SIM_TARGET_SERIAL[] = "ZA1SIMTGT";
constexpr char SIM_TARGET_FIRMWARE[] = "SC60";
constexpr char SIM_SHORT_SERIAL[] = "SASSHRT01";
constexpr char SIM_CAP_CUT_SERIAL[] = "SASCAPC01";
constexpr char SIM_CAP_REFUSED_SERIAL[] = "SASCAPR01";
constexpr uint64_t SIM_CAP_BAD_LBA = UINT64_C(5000000000);
constexpr uint8_t IDD_FAILED_READ_ELEMENT = 7;
constexpr size_t A2_FRAMES = 70;   // 8 KiB frames: 1,120 pages
constexpr size_t A1_PAGES = 20;
constexpr uint32_t PAGE = 512;

volatile sig_atomic_t g_stop = 0;
// The short-idd drive's clock: it stands well past the end of the last diagnostic.
uint64_t g_driveClockNs = UINT64_C(1000000000000);

void on_Signal(int)
{
    g_stop = 1;
}

sim::SimDriveSpec sm2_Drive()
{
    sim::SimDriveSpec spec = sim::sata_Drive(SIM_TARGET_MODEL, SIM_TARGET_SERIAL, SIM_TARGET_FIRMWARE);
    sm2_builder::logValues log = sm2_builder::healthy_SATA_Log(A2_FRAMES, 1000);
    std::reverse(log.frames.begin(), log.frames.end());
    sm2_builder::frameValues summary;
    summary.version = 0x1280;
    summary.powerOnMicroseconds = 1000ULL * 3600000000ULL;
    sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
    spec.ataLogs[0xA1].resize(A1_PAGES * PAGE, 0);
    sim::complete_Images(spec);
    return spec;
}

sim::SimDriveSpec short_Idd_Drive()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.serial = SIM_SHORT_SERIAL;
    return spec;
}

// The SAS drive of the capacity checks, its background scan naming one
// medium error (sense key 3, 11h/00h) at SIM_CAP_BAD_LBA.
sim::SimDriveSpec capacity_Drive(const char* serial)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.serial = serial;
    spec.maxLba = 7814037167;
    sim::Bytes page = {0x15, 0x00, 0x00, 0x28, 0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0x00, 0x01, 0x03, 0x14, 0, 0, 0, 120, 0x13, 0x11, 0x00, 0, 0, 0, 0, 0};
    for (int shift = 56; shift >= 0; shift -= 8)
    {
        page.push_back(static_cast<uint8_t>(SIM_CAP_BAD_LBA >> shift));
    }
    spec.scsiLogPages[0x1500] = page;
    return spec;
}

bool write_File(const std::string& path, const sim::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Commands that move data to the drive; every other command with a buffer
// moves data from it.
bool is_Data_Out(std::span<const uint8_t> cdb)
{
    switch (cdb[0])
    {
    case 0x0A:   // WRITE (6)
    case 0x2A:   // WRITE (10)
    case 0xAA:   // WRITE (12)
    case 0x8A:   // WRITE (16)
    case 0x2E:   // WRITE AND VERIFY (10)
    case 0x8E:   // WRITE AND VERIFY (16)
    case 0x15:   // MODE SELECT (6)
    case 0x55:   // MODE SELECT (10)
    case 0x3B:   // WRITE BUFFER
    case 0x1D:   // SEND DIAGNOSTIC
    case 0x4C:   // LOG SELECT
    case 0xB5:   // SECURITY PROTOCOL OUT
        return true;
    case 0xA1:   // ATA PASS-THROUGH (12) and (16): T_DIR clear is data out
    case 0x85:
        return cdb.size() > 2 && (cdb[2] & 0x08) == 0;
    default:
        return false;
    }
}

// Answers one command of the ring from the drive.
void answer_Command(void* context, simTargetCommand* command)
{
    auto& drive = *static_cast<sim::SimDrive*>(context);
    const std::span<const uint8_t> cdb(command->cdb, command->cdbLength);
    const bool dataOut = is_Data_Out(cdb);
    sim::ScsiExchange exchange;
    exchange.cdb = cdb;
    exchange.data = command->data;
    exchange.dataLength = static_cast<uint32_t>(command->dataLength);
    exchange.timeoutMs = 60000;
    exchange.sgDirection =
        command->dataLength == 0 ? SG_DXFER_NONE : (dataOut ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV);
    drive.execute_Scsi(exchange);
    drive.log.clear();   // the drive serves for as long as the check runs
    drive.cutAnswers.clear();
    command->status = exchange.status;
    command->senseLength = std::min<size_t>(exchange.sense.size(), SIM_TARGET_SENSE_LENGTH);
    std::memcpy(command->sense, exchange.sense.data(), command->senseLength);
    command->dataIn = !dataOut && command->dataLength != 0 ? 1 : 0;
    command->transferred = exchange.transferred;
}

std::string map_Size_File(const std::string& uioDevice)
{
    const std::string name = uioDevice.substr(uioDevice.find_last_of('/') + 1);
    return "/sys/class/uio/" + name + "/maps/map0/size";
}
} // namespace

int main(int argc, char* argv[])
{
    const std::string kind = argc == 4 ? argv[3] : "";
    const bool shortIdd = kind == "short-idd";
    const bool capacityCut = kind == "cap16-cut";
    const bool capacityRefused = kind == "cap16-refused";
    if (argc != 3 && !shortIdd && !capacityCut && !capacityRefused)
    {
        std::fprintf(stderr, "usage: guest_sim_target <uio device> <folder> [short-idd | cap16-cut | cap16-refused]\n");
        return 2;
    }
    const std::string folder = argv[2];
    sim::SimDrive drive(shortIdd          ? short_Idd_Drive()
                        : capacityCut     ? capacity_Drive(SIM_CAP_CUT_SERIAL)
                        : capacityRefused ? capacity_Drive(SIM_CAP_REFUSED_SERIAL)
                                          : sm2_Drive());
    const sim::SimDriveSpec& spec = drive.spec;
    if (capacityCut || capacityRefused)
    {
        drive.unreadableLbas = {SIM_CAP_BAD_LBA};
        drive.nextSelfTestScripts = {{0x00}};
        drive.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(SCSI_RECEIVE_DIAGNOSTIC_RESULTS));
        drive.add_Fault(capacityCut ? sim::short_Transfer_Fault(12).on_Scsi(0x9E)
                                    : sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x9E));
    }
    else if (shortIdd)
    {
        drive.clockNs = &g_driveClockNs;
        drive.iddEndsNs = 1;
        drive.iddResult = IDD_FAILED_READ_ELEMENT;
        drive.add_Fault(sim::header_Only_Fault().on_Scsi(SCSI_RECEIVE_DIAGNOSTIC_RESULTS).after(1));
    }
    else if (!write_File(folder + "/smart_thresholds.bin", spec.smartThresholds) ||
        !write_File(folder + "/smart_data.bin", spec.smartData) ||
        !write_File(folder + "/log_a2.bin", spec.ataLogs.at(0xA2)) ||
        !write_File(folder + "/log_a1.bin", spec.ataLogs.at(0xA1)))
    {
        std::fprintf(stderr, "cannot write the drive's logs into %s\n", folder.c_str());
        return 1;
    }

    size_t mapSize = 0;
    if (std::FILE* sizeFile = std::fopen(map_Size_File(argv[1]).c_str(), "r"))
    {
        unsigned long long value = 0;
        if (std::fscanf(sizeFile, "%llx", &value) == 1)
        {
            mapSize = static_cast<size_t>(value);
        }
        std::fclose(sizeFile);
    }
    const int uio = open(argv[1], O_RDWR | O_CLOEXEC);
    if (uio < 0 || mapSize == 0)
    {
        std::fprintf(stderr, "cannot open %s (map size %zu): %s\n", argv[1], mapSize, std::strerror(errno));
        return 1;
    }
    void* mapped = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, uio, 0);
    if (mapped == MAP_FAILED)
    {
        std::fprintf(stderr, "cannot map %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    auto* base = static_cast<uint8_t*>(mapped);
    if (sim_Target_Check_Mailbox(base) != 0)
    {
        std::fprintf(stderr, "the mailbox of %s is not of the version this target reads\n", argv[1]);
        return 1;
    }

    struct sigaction action = {};
    action.sa_handler = on_Signal;   // no SA_RESTART: a signal ends the wait below
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (!write_File(folder + "/ready", {}))
    {
        return 1;
    }
    std::printf("serving %s\n", argv[1]);
    std::fflush(stdout);

    const uint32_t kick = 0;
    while (g_stop == 0)
    {
        const int served = sim_Target_Serve_Ring(base, answer_Command, &drive);
        if (served < 0)
        {
            std::fprintf(stderr, "out of memory\n");
            return 1;
        }
        if (served > 0 && write(uio, &kick, sizeof(kick)) != static_cast<ssize_t>(sizeof(kick)))
        {
            std::fprintf(stderr, "cannot tell the kernel: %s\n", std::strerror(errno));
            return 1;
        }
        uint32_t events = 0;
        if (read(uio, &events, sizeof(events)) < 0 && errno != EINTR)
        {
            std::fprintf(stderr, "cannot wait for commands: %s\n", std::strerror(errno));
            return 1;
        }
    }
    munmap(mapped, mapSize);
    close(uio);
    return 0;
}

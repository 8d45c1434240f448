// A user-space SCSI target for the guest checks: answers every command the
// kernel's user backstore (TCMU) queues for it from a simulated drive of
// tests/support, so that a drive the emulator cannot offer - here a SATA drive
// of the NAS line that keeps SM2 vendor logs - sits behind the real kernel's
// SG_IO path (tcm_loop LUN, target core, TCMU ring).
//
//   guest_sim_target <uio device> <folder> [short-idd | cap16-cut | cap16-refused |
//                                            log-layouts | selftest-2003 | aligned-7 |
//                                            aligned-7-last]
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
// is answered whole.
//
// cap16-cut and cap16-refused: the same SAS drive (serials SIM_CAP_CUT_SERIAL
// and SIM_CAP_REFUSED_SERIAL), 7814037168 blocks of 512 bytes, so that READ
// CAPACITY (10) names FFFFFFFFh. Its READ CAPACITY (16) ends GOOD with 12 of
// its 32 bytes moved (the last LBA and the block length), or is refused
// (ILLEGAL REQUEST, invalid field in CDB). Its background scan results name
// one medium error, at LBA 5000000000, which does not read; its in-drive
// diagnostic status page is refused.
//
// log-layouts: the same SAS drive (serial SASLOGS01) whose log pages come
// from their start whatever the parameter pointer, their parameters out of
// order and a vendor's parameter first where drives put one
// (sim_target_drives.cpp lists the bytes): pages 02h/03h with the total bytes
// processed (0005h) after the other counters, 0Dh with a vendor's 8000h
// before the temperature, 0Eh with the accounting date first, 15h with a
// result before the scan status, 2Fh with a vendor's 0001h before 0000h.
//
// selftest-2003: the same SAS drive (serial SASDST01) whose newest self-test,
// a short one, failed reading LBA 2003, which does not read until written;
// a self-test started then passes at once and becomes the newest. The drive
// has no in-drive diagnostic (its status page is refused).
//
// aligned-7: as selftest-2003 (serial SASALN01), its self-test failing at
// LBA 3, on a drive whose lowest aligned LBA is 7 (READ CAPACITY (16) bytes
// 14-15 0007h, 8 logical blocks of 512 bytes to a physical sector): its first
// physical sector holds LBAs 0-6. aligned-7-last: the same drive, its
// self-test failing at its last LBA, 7814037167, which its last physical
// sector holds alone.
//
// Every drive keeps the data of the blocks written to it (the others read as
// zeros) and appends each write it takes, its first LBA and its number of
// blocks, as a line to "writes" in the folder; the SAS drives write nothing
// else there but "ready".
#include "sim_drive.h"
#include "sim_target_drives.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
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
volatile sig_atomic_t g_stop = 0;

void on_Signal(int)
{
    g_stop = 1;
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
    case 0xAE:   // WRITE AND VERIFY (12)
    case 0x8E:   // WRITE AND VERIFY (16)
    case 0x41:   // WRITE SAME (10)
    case 0x93:   // WRITE SAME (16)
    case 0x07:   // REASSIGN BLOCKS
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

uint64_t be_At(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index)
    {
        value = value << 8 | bytes[offset + index];
    }
    return value;
}

// What a block command does with the blocks of its range.
enum class eBlocks
{
    None,
    Read,
    Write,
    WriteSame,   // one block of data (none with NDOB) over the range
};

struct tBlockRange
{
    eBlocks access = eBlocks::None;
    uint64_t lba = 0;
    uint64_t count = 0;
};

tBlockRange block_Range(std::span<const uint8_t> cdb)
{
    const auto of = [&](eBlocks access, size_t lbaAt, size_t lbaWidth, size_t countAt, size_t countWidth) {
        if (cdb.size() < countAt + countWidth)
        {
            return tBlockRange{};
        }
        return tBlockRange{access, be_At(cdb, lbaAt, lbaWidth), be_At(cdb, countAt, countWidth)};
    };
    switch (cdb[0])
    {
    case 0x08:   // READ (6), WRITE (6): a count of 0 is 256 blocks
    case 0x0A:
    {
        if (cdb.size() < 6)
        {
            return {};
        }
        const uint64_t lba = (static_cast<uint64_t>(cdb[1] & 0x1F) << 16) | be_At(cdb, 2, 2);
        return {cdb[0] == 0x08 ? eBlocks::Read : eBlocks::Write, lba, cdb[4] == 0 ? 256u : cdb[4]};
    }
    case 0x28: return of(eBlocks::Read, 2, 4, 7, 2);
    case 0xA8: return of(eBlocks::Read, 2, 4, 6, 4);
    case 0x88: return of(eBlocks::Read, 2, 8, 10, 4);
    case 0x2A:   // WRITE and WRITE AND VERIFY (10), (12), (16)
    case 0x2E: return of(eBlocks::Write, 2, 4, 7, 2);
    case 0xAA:
    case 0xAE: return of(eBlocks::Write, 2, 4, 6, 4);
    case 0x8A:
    case 0x8E: return of(eBlocks::Write, 2, 8, 10, 4);
    case 0x41: return of(eBlocks::WriteSame, 2, 4, 7, 2);
    case 0x93: return of(eBlocks::WriteSame, 2, 8, 10, 4);
    default: return {};
    }
}

// The drive being served, the data of the blocks written to it by LBA, and
// the record of its writes.
struct tTarget
{
    sim::SimDrive& drive;
    std::map<uint64_t, sim::Bytes> medium;
    std::FILE* writes = nullptr;
    size_t writesRecorded = 0;
};

// Keeps the data a block command that ended GOOD wrote, and puts it in what
// a read gives back.
void keep_Data(tTarget& target, std::span<const uint8_t> cdb, const simTargetCommand& command)
{
    const tBlockRange range = block_Range(cdb);
    const uint64_t size = target.drive.spec.logicalBlockSize;
    if (range.access == eBlocks::None || size == 0)
    {
        return;
    }
    const auto first = target.medium.lower_bound(range.lba);
    switch (range.access)
    {
    case eBlocks::Read:
        for (auto block = first; block != target.medium.end() && block->first - range.lba < range.count; ++block)
        {
            const uint64_t at = (block->first - range.lba) * size;
            if (at + size <= command.dataLength)
            {
                std::memcpy(command.data + at, block->second.data(), size);
            }
        }
        break;
    case eBlocks::Write:
        if (range.count * size > command.dataLength)
        {
            return;
        }
        for (uint64_t index = 0; index < range.count; ++index)
        {
            const uint8_t* from = command.data + index * size;
            target.medium[range.lba + index] = sim::Bytes(from, from + size);
        }
        break;
    case eBlocks::WriteSame:
    {
        // A count of 0 runs to the end of the medium; a block of zeros (or
        // none sent) is what an unwritten block reads as.
        const auto last = range.count == 0 ? target.medium.end() : target.medium.lower_bound(range.lba + range.count);
        target.medium.erase(first, last);
        const bool zeros = command.dataLength < size ||
                           std::all_of(command.data, command.data + size, [](uint8_t byte) { return byte == 0; });
        for (uint64_t index = 0; !zeros && index < range.count; ++index)
        {
            target.medium[range.lba + index] = sim::Bytes(command.data, command.data + size);
        }
        break;
    }
    case eBlocks::None:
        break;
    }
}

// Answers one command of the ring from the drive.
void answer_Command(void* context, simTargetCommand* command)
{
    auto& target = *static_cast<tTarget*>(context);
    sim::SimDrive& drive = target.drive;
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
    if (exchange.status == 0 && !exchange.timedOut && exchange.ioctlError == 0 && exchange.hostStatus == 0)
    {
        keep_Data(target, cdb, *command);
    }
    for (; target.writesRecorded < drive.writes.size(); ++target.writesRecorded)
    {
        const sim::SimDrive::BlockWrite& write = drive.writes[target.writesRecorded];
        if (target.writes != nullptr)
        {
            std::fprintf(target.writes, "%llu %u\n", static_cast<unsigned long long>(write.lba), write.blocks);
            std::fflush(target.writes);
        }
    }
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
    const std::optional<sim::SimDriveSpec> described = sim_target::drive_Spec(kind);
    if ((argc != 3 && argc != 4) || !described || (argc == 4 && kind.empty()))
    {
        std::fprintf(stderr, "usage: guest_sim_target <uio device> <folder> [short-idd | cap16-cut | cap16-refused | "
                             "log-layouts | selftest-2003 | aligned-7 | aligned-7-last]\n");
        return 2;
    }
    const std::string folder = argv[2];
    sim::SimDrive drive(*described);
    sim_target::arm_Drive(kind, drive);
    const sim::SimDriveSpec& spec = drive.spec;
    if (kind.empty() && (!write_File(folder + "/smart_thresholds.bin", spec.smartThresholds) ||
                         !write_File(folder + "/smart_data.bin", spec.smartData) ||
                         !write_File(folder + "/log_a2.bin", spec.ataLogs.at(0xA2)) ||
                         !write_File(folder + "/log_a1.bin", spec.ataLogs.at(0xA1))))
    {
        std::fprintf(stderr, "cannot write the drive's logs into %s\n", folder.c_str());
        return 1;
    }
    tTarget target{drive, {}, std::fopen((folder + "/writes").c_str(), "w"), 0};
    if (target.writes == nullptr)
    {
        std::fprintf(stderr, "cannot make %s/writes: %s\n", folder.c_str(), std::strerror(errno));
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
        const int served = sim_Target_Serve_Ring(base, answer_Command, &target);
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
    std::fclose(target.writes);
    return 0;
}

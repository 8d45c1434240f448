// Fuzzes the SCSI-to-ATA translation on the translators' fuzz host
// (scsi_target_fuzz_host.h): the CDB, the host's data buffer, the IDENTIFY
// data and size of the drive, and every answer of the drive (data and
// returned registers) are the fuzzer's.
//
// Input: byte 0 flags (bit 0 descriptor sense, bit 1 no data buffer, bit 2
// data-out, bit 3 IDE interface), byte 1 the CDB length, bytes 2-33 the CDB,
// bytes 34-35 the buffer length (at most 8192), bytes 36-37 the last LBA,
// 512 bytes of IDENTIFY data, then the data-out bytes, then answers to the
// ATA PASS-THROUGH commands in turn: a kind byte (bit 0 the drive fails the
// command, bit 1 the ioctl fails), a length byte and that many bytes (the
// data, and the first 8 of them the returned registers). When the input
// runs out every command fails.
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sat_translation.h"
#include "scsi_target_fuzz_host.h"

namespace
{
constexpr size_t IDENTIFY_BYTES = 512;

// Descriptor sense with the ATA status return descriptor, as a SAT layer
// answers a command with returned registers.
void answer_Registers(sg_io_hdr_t* io, bool failed, const uint8_t* bytes, size_t length)
{
    uint8_t registers[8] = {};
    std::copy_n(bytes, std::min<size_t>(length, sizeof(registers)), registers);
    uint8_t sense[22] = {0x72, static_cast<uint8_t>(failed ? 0x0B : 0x00), 0x00, static_cast<uint8_t>(failed ? 0 : 0x1D),
                         0, 0, 0, 14, 0x09, 0x0C, 0x01, registers[0], registers[1], registers[2], registers[3],
                         registers[4], registers[5], registers[6], registers[7], 0, 0,
                         static_cast<uint8_t>(failed ? 0x51 : 0x50)};
    const size_t senseLength = std::min<size_t>(sizeof(sense), io->mx_sb_len);
    if (io->sbp != nullptr)
    {
        std::memcpy(io->sbp, sense, senseLength);
    }
    io->sb_len_wr = static_cast<unsigned char>(senseLength);
    io->status = 0x02;
    io->masked_status = 0x01;
    io->info = SG_INFO_CHECK;
}

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    if (request != SG_IO)
    {
        errno = EINVAL;
        return -1;
    }
    auto* io = static_cast<sg_io_hdr_t*>(argument);
    io->resid = 0;
    io->sb_len_wr = 0;
    io->status = 0;
    io->masked_status = 0;
    io->host_status = 0;
    io->driver_status = 0;
    io->info = 0;
    const target_fuzz::Answer answer = target_fuzz::next_Answer();
    if (!answer.present)
    {
        answer_Registers(io, true, nullptr, 0);
        return 0;
    }
    if ((answer.kind & 0x02) != 0)
    {
        errno = EIO;
        return -1;
    }
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr)
    {
        std::memset(io->dxferp, 0, io->dxfer_len);
        std::memcpy(io->dxferp, answer.bytes.data(), std::min<size_t>(answer.bytes.size(), io->dxfer_len));
    }
    answer_Registers(io, (answer.kind & 0x01) != 0, answer.bytes.data(), answer.bytes.size());
    return 0;
}

void describe(tDevice& device, uint8_t flags, std::span<const uint8_t> record)
{
    tDriveInfo& info = device.drive_info;
    info.interfaceType = (flags & 0x08) != 0 ? IDE_INTERFACE : SCSI_INTERFACE;
    info.driveType = ATA_DRIVE;
    info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_SAT;
    info.deviceBlockSize = 512;
    info.deviceMaxLBA = static_cast<uint64_t>(record[0] << 8 | record[1]);
    info.softSATFlags.senseDataDescriptorFormat = (flags & target_fuzz::FLAG_DESCRIPTOR_SENSE) != 0;
    info.softSATFlags.currentInternalStatusLogSupported = true;
    info.ata_Options.generalPurposeLoggingSupported = true;
    std::copy_n(record.begin() + 2, IDENTIFY_BYTES, info.IdentifyData.ata.rawData);
    // The translator identifies a drive whose IDENTIFY data is all zero; this
    // one has some.
    info.IdentifyData.ata.rawData[0] |= 0x40;
}

constexpr target_fuzz::tFuzzTarget target{32, 8192, 2 + IDENTIFY_BYTES, fuzz_Ioctl, describe, translate_SCSI_Command};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return target_fuzz::run_Input(target, data, size);
}

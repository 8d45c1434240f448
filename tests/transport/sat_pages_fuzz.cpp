// Fuzzes the SCSI-to-ATA translation on the translators' fuzz host
// (scsi_target_fuzz_host.h) with the drive's translation flags in the input,
// so the pages that depend on them (log pages, VPD pages from ATA logs, the
// application client page) are reached: the CDB, the host's data buffer (and
// the parameter list it carries), the IDENTIFY data and translation flags the
// translators answer from, and every answer the drive gives to the ATA
// commands they send (its data and whether it fails) are the fuzzer's.
//
// Input: byte 0 flags (bit 0 descriptor sense, bit 1 no data buffer, bit 2
// data-out, bit 3 General Purpose Logging, bit 4 logs by DMA), byte 1 the
// CDB length, bytes 2-17 the CDB, bytes 18-19 the buffer length (at most
// 16384), byte 20 the zoned type (modulo 5), byte 21 translation flags (bit
// n sets the n-th capability), then 512 bytes of IDENTIFY data, then the
// data-out bytes, then answers to the ATA commands in turn: a kind byte (bit
// 0 the command fails), a length byte and that many data bytes (repeated to
// fill the transfer). When the input runs out every command fails.
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sat_translation.h"
#include "scsi_target_fuzz_host.h"

namespace
{
constexpr size_t IDENTIFY_BYTES = 512;

// ATA status return descriptor sense: status 51h, error ABRT.
constexpr uint8_t abortSense[] = {0x72, 0x01, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x0E, 0x09, 0x0C, 0x00,
                                  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51};

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    if (request != SG_IO)
    {
        errno = EINVAL;
        return -1;
    }
    auto* io = static_cast<sg_io_hdr_t*>(argument);
    io->sb_len_wr = 0;
    io->info = 0;
    io->masked_status = 0;
    io->status = 0;
    io->resid = 0;
    bool fails = true;
    const target_fuzz::Answer answer = target_fuzz::next_Answer();
    if (answer.present)
    {
        const size_t length = answer.bytes.size();
        fails = (answer.kind & 0x01) != 0;
        if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr && length > 0)
        {
            auto* out = static_cast<uint8_t*>(io->dxferp);
            for (size_t at = 0; at < io->dxfer_len; at += length)
            {
                std::memcpy(out + at, answer.bytes.data(), std::min<size_t>(length, io->dxfer_len - at));
            }
        }
    }
    if (fails && io->sbp != nullptr)
    {
        const size_t n = std::min<size_t>(sizeof(abortSense), io->mx_sb_len);
        std::memcpy(io->sbp, abortSense, n);
        io->sb_len_wr = static_cast<unsigned char>(n);
        io->info = SG_INFO_CHECK;
        io->masked_status = 0x01;
        io->status = 0x02;
    }
    return 0;
}

void describe(tDevice& device, uint8_t flags, std::span<const uint8_t> record)
{
    tDriveInfo& info = device.drive_info;
    info.interfaceType = IDE_INTERFACE;
    info.driveType = ATA_DRIVE;
    info.softSATFlags.senseDataDescriptorFormat = (flags & target_fuzz::FLAG_DESCRIPTOR_SENSE) != 0;
    info.ata_Options.generalPurposeLoggingSupported = (flags & 0x08) != 0;
    info.ata_Options.readLogWriteLogDMASupported = (flags & 0x10) != 0;
    info.ata_Options.fortyEightBitAddressSupported = true;
    info.zonedDeviceType = static_cast<eZonedDeviceType>(record[0] % 5);
    const uint8_t capabilities = record[1];
    softwareSATFlags& sat = info.softSATFlags;
    sat.identifyDeviceDataLogSupported = (capabilities & 0x01) != 0;
    sat.rotatingMediaStatisticsSupported = sat.generalErrorsStatisticsSupported = (capabilities & 0x02) != 0;
    sat.temperatureStatisticsSupported = sat.solidStateStatisticsSupported = (capabilities & 0x04) != 0;
    sat.generalStatisticsSupported = (capabilities & 0x08) != 0;
    sat.hostLogsSupported = (capabilities & 0x10) != 0;
    sat.dataSetManagementXLSupported = (capabilities & 0x20) != 0;
    sat.dateAndTimeTimestampSupported = (capabilities & 0x40) != 0;
    sat.deferredMicrocodeSupported = sat.currentInternalStatusLogSupported = (capabilities & 0x80) != 0;
    std::copy_n(record.begin() + 2, IDENTIFY_BYTES, info.IdentifyData.ata.rawData);
    info.deviceBlockSize = 512;
    info.deviceMaxLBA = 0xFFFFF;
    info.IdentifyData.ata.rawData[0] |= 0x01;   // never all zero: no identification runs
}

constexpr target_fuzz::tFuzzTarget target{16, 16384, 2 + IDENTIFY_BYTES, fuzz_Ioctl, describe, translate_SCSI_Command};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return target_fuzz::run_Input(target, data, size);
}

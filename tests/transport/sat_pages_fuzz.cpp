// Fuzzes the SCSI-to-ATA translation with the drive's translation flags in
// the input, so the pages that depend on them (log pages, VPD pages from ATA
// logs, the application client page) are reached: the CDB, the host's data
// buffer (and the parameter list it carries), the IDENTIFY data and
// translation flags the translators answer from, and every answer the drive gives to the ATA
// commands they send (its data and whether it fails) are the fuzzer's. No
// translator may read or write past a buffer it was given or the drive
// filled, nor stop the process.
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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host_seams.h"
#include "os_device_seam.h"
#include "sat_translation.h"

namespace
{
constexpr size_t HEADER = 22;
constexpr size_t IDENTIFY_BYTES = 512;
constexpr uint32_t MOST_DATA = 16384;

const uint8_t* input = nullptr;
size_t remaining = 0;
uint64_t clockNs = 0;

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
    if (remaining >= 2)
    {
        const uint8_t kind = input[0];
        const size_t length = std::min<size_t>(input[1], remaining - 2);
        const uint8_t* bytes = input + 2;
        input += 2 + length;
        remaining -= 2 + length;
        fails = (kind & 0x01) != 0;
        if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr && length > 0)
        {
            auto* out = static_cast<uint8_t*>(io->dxferp);
            for (size_t at = 0; at < io->dxfer_len; at += length)
            {
                std::memcpy(out + at, bytes, std::min<size_t>(length, io->dxfer_len - at));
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

uint64_t fuzz_Clock()
{
    return clockNs;
}

void fuzz_Sleep(uint64_t nanoseconds)
{
    clockNs += nanoseconds;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER + IDENTIFY_BYTES)
    {
        return 0;
    }
    static tOsDeviceSeam seam = [] {
        tOsDeviceSeam s = real_Os_Device_Seam();
        s.ioctlNode = fuzz_Ioctl;
        return s;
    }();
    static tHostServices services = [] {
        tHostServices s = real_Host_Services();
        s.monotonicNanoseconds = fuzz_Clock;
        s.sleepNanoseconds = fuzz_Sleep;
        return s;
    }();
    set_Os_Device_Seam(&seam);
    set_Host_Services(&services);

    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);   // fails only for a null block
    device->os_info.fileDescriptor = 3;
    device->os_info.minimumAlignment = 8;
    tDriveInfo& info = device->drive_info;
    info.interfaceType = IDE_INTERFACE;
    info.driveType = ATA_DRIVE;
    info.softSATFlags.senseDataDescriptorFormat = (data[0] & 0x01) != 0;
    info.ata_Options.generalPurposeLoggingSupported = (data[0] & 0x08) != 0;
    info.ata_Options.readLogWriteLogDMASupported = (data[0] & 0x10) != 0;
    info.ata_Options.fortyEightBitAddressSupported = true;
    info.zonedDeviceType = static_cast<eZonedDeviceType>(data[20] % 5);
    const uint8_t flags = data[21];
    softwareSATFlags& sat = info.softSATFlags;
    sat.identifyDeviceDataLogSupported = (flags & 0x01) != 0;
    sat.rotatingMediaStatisticsSupported = sat.generalErrorsStatisticsSupported = (flags & 0x02) != 0;
    sat.temperatureStatisticsSupported = sat.solidStateStatisticsSupported = (flags & 0x04) != 0;
    sat.generalStatisticsSupported = (flags & 0x08) != 0;
    sat.hostLogsSupported = (flags & 0x10) != 0;
    sat.dataSetManagementXLSupported = (flags & 0x20) != 0;
    sat.dateAndTimeTimestampSupported = (flags & 0x40) != 0;
    sat.deferredMicrocodeSupported = sat.currentInternalStatusLogSupported = (flags & 0x80) != 0;
    std::memcpy(info.IdentifyData.ata.rawData, data + HEADER, IDENTIFY_BYTES);
    info.deviceBlockSize = 512;
    info.deviceMaxLBA = 0xFFFFF;
    info.IdentifyData.ata.rawData[0] |= 0x01;   // never all zero: no identification runs

    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(data[18] << 8 | data[19]), MOST_DATA);
    std::vector<uint8_t> buffer(length, 0);
    input = data + HEADER + IDENTIFY_BYTES;
    remaining = size - (HEADER + IDENTIFY_BYTES);
    const bool dataOut = (data[0] & 0x04) != 0;
    if (dataOut)
    {
        const size_t copied = std::min<size_t>(length, remaining);
        std::copy_n(input, copied, buffer.begin());
        input += copied;
        remaining -= copied;
    }

    ScsiIoCtx ctx{};
    ctx.device = device.get();
    std::memcpy(ctx.cdb, data + 2, 16);
    ctx.cdbLength = data[1];
    ctx.direction = dataOut ? XFER_DATA_OUT : XFER_DATA_IN;
    const bool noBuffer = (data[0] & 0x02) != 0 || buffer.empty();
    ctx.pdata = noBuffer ? nullptr : buffer.data();
    ctx.dataLength = noBuffer ? 0 : length;
    ctx.timeout = 15;
    (void)translate_SCSI_Command(device.get(), &ctx);   // any status will do: the bounds are the test

    set_Host_Services(nullptr);
    set_Os_Device_Seam(nullptr);
    return 0;
}

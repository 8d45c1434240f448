// Fuzzes the SCSI-to-ATA translation: the CDB, the host's data buffer, the
// IDENTIFY data and size of the drive, and every answer of the drive (data
// and returned registers) are the fuzzer's. No translator may read or write
// past a buffer it was given or the drive filled, wait for ever, nor stop
// the process.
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
constexpr size_t HEADER = 38;
constexpr size_t IDENTIFY_BYTES = 512;
constexpr uint32_t MOST_DATA = 8192;

const uint8_t* input = nullptr;
size_t remaining = 0;
uint64_t clockNs = 0;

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
    if (remaining < 2)
    {
        answer_Registers(io, true, nullptr, 0);
        return 0;
    }
    const uint8_t kind = input[0];
    const size_t length = std::min<size_t>(input[1], remaining - 2);
    const uint8_t* bytes = input + 2;
    input += 2 + length;
    remaining -= 2 + length;
    if ((kind & 0x02) != 0)
    {
        errno = EIO;
        return -1;
    }
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr)
    {
        std::memset(io->dxferp, 0, io->dxfer_len);
        std::memcpy(io->dxferp, bytes, std::min<size_t>(length, io->dxfer_len));
    }
    answer_Registers(io, (kind & 0x01) != 0, bytes, length);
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
    device->drive_info.interfaceType = (data[0] & 0x08) != 0 ? IDE_INTERFACE : SCSI_INTERFACE;
    device->drive_info.driveType = ATA_DRIVE;
    device->drive_info.passThroughHackSet.passthroughType = ATA_PASSTHROUGH_SAT;
    device->drive_info.deviceBlockSize = 512;
    device->drive_info.deviceMaxLBA = static_cast<uint64_t>(data[36] << 8 | data[37]);
    device->drive_info.softSATFlags.senseDataDescriptorFormat = (data[0] & 0x01) != 0;
    device->drive_info.softSATFlags.currentInternalStatusLogSupported = true;
    device->drive_info.ata_Options.generalPurposeLoggingSupported = true;
    std::memcpy(device->drive_info.IdentifyData.ata.rawData, data + HEADER, IDENTIFY_BYTES);
    // The translator identifies a drive whose IDENTIFY data is all zero; this
    // one has some.
    device->drive_info.IdentifyData.ata.rawData[0] |= 0x40;

    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(data[34] << 8 | data[35]), MOST_DATA);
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
    std::memcpy(ctx.cdb, data + 2, 32);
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

// Fuzzes what drives send back: sense data (fixed and descriptor format),
// mode parameter headers, and a whole ATA identification whose IDENTIFY data,
// log pages and sense data all come from the input.
//
// Input: byte 0 = length of the sense slice, then the sense slice, then the
// data every data-in command receives.
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ata_identify.h"
#include "os_device_seam.h"
#include "scsi_mode_header.h"
#include "scsi_sense.h"

namespace
{
std::vector<uint8_t> senseSlice;
std::vector<uint8_t> dataSlice;

int fuzz_Ioctl(int, unsigned long request, void* argument)
{
    if (request != SG_IO)
    {
        errno = EINVAL;
        return -1;
    }
    auto* io = static_cast<sg_io_hdr_t*>(argument);
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp != nullptr && !dataSlice.empty())
    {
        std::memcpy(io->dxferp, dataSlice.data(), std::min<size_t>(dataSlice.size(), io->dxfer_len));
    }
    io->sb_len_wr = 0;
    io->info = 0;
    if (!senseSlice.empty() && io->sbp != nullptr)
    {
        const size_t n = std::min<size_t>(senseSlice.size(), io->mx_sb_len);
        std::memcpy(io->sbp, senseSlice.data(), n);
        io->sb_len_wr = static_cast<unsigned char>(n);
        io->info = SG_INFO_CHECK;
        io->masked_status = 0x01;
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const size_t senseLength = std::min<size_t>(data[0], size - 1);
    senseSlice.assign(data + 1, data + 1 + senseLength);
    dataSlice.assign(data + 1 + senseLength, data + size);

    // Exactly the bytes given: any read past them is caught.
    auto sense = std::make_unique<uint8_t[]>(senseLength + 1);
    std::copy(senseSlice.begin(), senseSlice.end(), sense.get());
    senseDataFields fields{};
    get_Sense_Data_Fields(sense.get(), static_cast<uint32_t>(senseLength), &fields);
    (void)get_Sense_Status(0, fields.senseKey, fields.asc, fields.ascq, fields.fru);

    uint16_t modeLength = 0, descriptorLength = 0;
    uint64_t blocks = 0, blockLength = 0;
    bool longLBA = false;
    get_Mode_Header_And_Block_Descriptor(senseLength % 2 == 0, sense.get(), static_cast<uint32_t>(senseLength),
                                         &modeLength, nullptr, nullptr, &longLBA, &descriptorLength, &blocks,
                                         &blockLength);

    static tOsDeviceSeam seam = [] {
        tOsDeviceSeam s = real_Os_Device_Seam();
        s.ioctlNode = fuzz_Ioctl;
        return s;
    }();
    set_Os_Device_Seam(&seam);
    auto device = std::make_unique<tDevice>();
    device->os_info.minimumAlignment = 8;
    device->drive_info.interfaceType = (senseLength & 1) ? IDE_INTERFACE : SCSI_INTERFACE;
    (void)fill_In_ATA_Drive_Info(device.get());
    set_Os_Device_Seam(nullptr);
    return 0;
}

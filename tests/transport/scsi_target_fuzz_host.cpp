/*
 * Runs one fuzz input as one command to a translator. run_Input() checks that the fixed part is
 * complete, installs the target's ioctl and a simulated clock, builds the record and the buffer,
 * and calls translate. next_Answer() reads on from the same input cursor that supplied the
 * data-out bytes, so the answers start where those end. The seams are set from locals of
 * run_Input() and have to be cleared before it returns.
 */
#include "scsi_target_fuzz_host.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz_drive.h"
#include "host_seams.h"
#include "os_device_seam.h"

namespace target_fuzz
{
namespace
{
fuzz::Input* answers = nullptr;
uint64_t clockNs = 0;

uint64_t fuzz_Clock()
{
    return clockNs;
}

void fuzz_Sleep(uint64_t nanoseconds)
{
    // Sleeping only moves the clock on, so a wait with a time limit ends without real time
    // passing.
    clockNs += nanoseconds;
}
} // namespace

Answer next_Answer()
{
    if (answers == nullptr || answers->remaining() < 2)
    {
        return Answer{};
    }
    Answer answer;
    answer.present = true;
    answer.kind = answers->byte();
    answer.bytes = answers->take(answers->byte());
    return answer;
}

int run_Input(const tFuzzTarget& target, const uint8_t* data, size_t size)
{
    // With a 16-byte CDB and 8 record bytes, the length is at byte 18 and the fixed part is 28
    // bytes.
    const size_t lengthAt = 2 + target.cdbBytes;
    const size_t fixed = lengthAt + 2 + target.recordBytes;
    if (size < fixed)
    {
        return 0;
    }
    tOsDeviceSeam seam = real_Os_Device_Seam();
    seam.ioctlNode = target.ioctl;
    tHostServices services = real_Host_Services();
    services.monotonicNanoseconds = fuzz_Clock;
    services.sleepNanoseconds = fuzz_Sleep;
    set_Os_Device_Seam(&seam);
    set_Host_Services(&services);

    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);   // fails only for a null block
    device->os_info.fileDescriptor = 3;
    device->os_info.minimumAlignment = 8;
    target.describe(*device, data[0], {data + lengthAt + 2, target.recordBytes});

    const uint32_t length =
        std::min<uint32_t>(static_cast<uint32_t>(data[lengthAt] << 8 | data[lengthAt + 1]), target.mostData);
    std::vector<uint8_t> buffer(length, 0);
    fuzz::Input input(data + fixed, size - fixed);
    const bool dataOut = (data[0] & FLAG_DATA_OUT) != 0;
    if (dataOut)
    {
        const std::span<const uint8_t> out = input.take(length);
        std::copy(out.begin(), out.end(), buffer.begin());
    }
    answers = &input;

    ScsiIoCtx ctx{};
    ctx.device = device.get();
    std::copy_n(data + 2, target.cdbBytes, ctx.cdb);
    ctx.cdbLength = data[1];
    ctx.direction = dataOut ? XFER_DATA_OUT : XFER_DATA_IN;
    // An empty buffer counts as none, so pdata is null exactly when dataLength is 0.
    const bool noBuffer = (data[0] & FLAG_NO_BUFFER) != 0 || buffer.empty();
    ctx.pdata = noBuffer ? nullptr : buffer.data();
    ctx.dataLength = noBuffer ? 0 : length;
    ctx.timeout = 15;
    (void)target.translate(device.get(), &ctx);   // any status will do: the bounds are the test

    answers = nullptr;
    set_Host_Services(nullptr);
    set_Os_Device_Seam(nullptr);
    return 0;
}
} // namespace target_fuzz

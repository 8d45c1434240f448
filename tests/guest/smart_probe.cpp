// Guest probe of the SMART check and the device self-test: opens a drive
// node and prints, as "key: value" lines the guest checks compare with a
// reference tool, either the SMART check's verdict or the run of a short
// self-test with the newest entry of the self-test log.
//
//   guest_smart_probe check /dev/sgN|/dev/nvmeNn1
//   guest_smart_probe selftest /dev/sgN|/dev/nvmeNn1
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dst_operations.h"
#include "linux_device_open.h"
#include "smart_capability.h"
#include "smart_check_support.h"
#include "smart_operations.h"

namespace
{
const char* verdict(opStatus status)
{
    switch (status)
    {
    case STATUS_SUCCESS:
        return "PASSED";
    case STATUS_FAILURE:
        return "FAILED";
    case STATUS_IN_PROGRESS:
        return "WARNING";
    default:
        return "UNAVAILABLE";
    }
}

int smart_Check(tDevice* device)
{
    std::printf("Check supported: %s\n", is_SMART_Check_Supported(device) ? "yes" : "no");
    smartTripInfo trip{};
    const opStatus status = run_SMART_Check(device, &trip);
    std::printf("SMART check status: %d\n", status);
    std::printf("SMART check: %s\n", verdict(status));
    if (trip.reasonString[0] != '\0')
    {
        std::printf("Reason: %s\n", trip.reasonString);
    }
    return 0;
}

int self_Test(tDevice* device)
{
    std::printf("Self-test supported: %s\n", is_Self_Test_Supported(device) ? "yes" : "no");
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        // The words the ATA support test reads (SMART self-test: bit 1 of word 84 or 87).
        std::printf("IDENTIFY words 84/85/87: %04Xh %04Xh %04Xh\n", device->drive_info.IdentifyData.ata.Word[84],
                    device->drive_info.IdentifyData.ata.Word[85], device->drive_info.IdentifyData.ata.Word[87]);
    }
    const opStatus status = run_DST(device, DST_TYPE_SHORT, true, false, false);
    // The poll may leave its progress line open.
    std::printf("\nSelf-test status: %d\n", status);
    uint32_t percent = 0;
    uint8_t result = 0xFF;
    const opStatus progress = get_DST_Progress(device, &percent, &result);
    std::printf("Progress status: %d\n", progress);
    std::printf("Progress: %u%%\n", percent);
    std::printf("Progress result: %u\n", result);
    auto log = std::make_unique<dstLogEntries>();
    const opStatus read = get_DST_Log_Entries(device, log.get());
    std::printf("Log status: %d\n", read);
    std::printf("Log entries: %u\n", log->numberOfEntries);
    if (read == STATUS_SUCCESS && log->numberOfEntries > 0)
    {
        const dstLogEntry& newest = log->dstEntry[0];
        std::printf("Newest test: %u\n", newest.selfTestRun);
        std::printf("Newest result: %u\n", newest.selfTestExecutionStatus >> 4);
        std::printf("Newest hours: %" PRIu64 "\n", newest.powerOnHours);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "check") != 0 && std::strcmp(argv[1], "selftest") != 0))
    {
        std::fprintf(stderr, "usage: %s check|selftest /dev/node\n", argv[0]);
        return 2;
    }
    tDevice device{};
    (void)set_Version_Block(&device.versionBlock);
    if (get_Lin_Device(argv[2], &device) != STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    const int rc = std::strcmp(argv[1], "check") == 0 ? smart_Check(&device) : self_Test(&device);
    (void)close_Device_Handle(&device);
    return rc;
}

// Guest probe of the log pulls: opens a handle through get_Lin_Device and
// pulls one log of the real drive into a file of the given folder, printing
// "status: <opStatus>" and "file: <path>" (empty when none was written).
//   log_pull_probe <handle> <folder> ata-log <address>
//   log_pull_probe <handle> <folder> scsi-page <page>
//   log_pull_probe <handle> <folder> nvme-log <identifier> <length>
//   log_pull_probe <handle> <folder> lct
// Exit status 0 when the open succeeded.
#include "device_record.h"
#include "korvane_event_logs.h"
#include "linux_device_open.h"
#include "log_pulls.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: log_pull_probe <handle> <folder> <kind> [number [length]]\n");
        return 2;
    }
    auto device = std::make_unique<tDevice>();
    device->verbosityLevel = 0;
    if (set_Version_Block(&device->versionBlock) != STATUS_SUCCESS || get_Lin_Device(argv[1], device.get()) != STATUS_SUCCESS)
    {
        std::printf("open failed\n");
        return 1;
    }
    const std::string folder = argv[2];
    const std::string kind = argv[3];
    const auto number = static_cast<uint8_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 0) : 0);
    const auto length = static_cast<uint32_t>(argc > 5 ? std::strtoul(argv[5], nullptr, 0) : 0);
    opStatus status = STATUS_BAD_PARAMETER;
    if (kind == "ata-log" || kind == "scsi-page" || kind == "nvme-log")
    {
        status = pull_Generic_Log(device.get(), number, 0, PULL_LOG_FILE, folder.c_str(), 0, length);
    }
    else if (kind == "lct")
    {
        status = pull_Long_Command_Timeout_Debug_Log(device.get(), folder.c_str(), 0, nullptr, false, nullptr,
                                                     nullptr);
    }
    std::printf("status: %d\n", status);
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        written = entry.path().string();
    }
    std::printf("file: %s\n", written.c_str());
    std::printf("close status: %d\n", close_Device_Handle(device.get()));
    return 0;
}

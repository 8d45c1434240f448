#include "sim_device_bench.h"

#include "linux_device_open.h"

#include <gtest/gtest.h>

namespace sim
{
tDevice& DeviceBench::open(const std::string& handle)
{
    close();
    drive = host.drive_For_Node(handle);
    EXPECT_NE(drive, nullptr) << "no simulated drive at " << handle;
    device = new_Device_Record();
    EXPECT_EQ(get_Lin_Device(handle.c_str(), device.get()), STATUS_SUCCESS) << handle;
    if (drive != nullptr)
    {
        drive->log.clear();
    }
    return *device;
}

tDevice& DeviceBench::open(SimDriveSpec spec, const std::string& handle)
{
    host.add_Drive(std::move(spec));
    return open(handle);
}

void DeviceBench::close()
{
    if (device)
    {
        (void)close_Device_Handle(device.get());
        device.reset();
    }
}
} // namespace sim

/*
 * Opens simulated drives through the Linux device layer and runs the information printout on each,
 * then a self-test log read on a SATA one; the printed text is for reading by eye and is not
 * compared.
 */
#include "drive_info.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include <gtest/gtest.h>
TEST(Smoke, Print)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::nas_Sata_Hdd());
    host.add_Drive(sim::nas_Sas_Hdd());
    host.add_Drive(sim::nas_Sata_Ssd());
    host.add_Drive(sim::usb_Sata_Hdd());
    // The loop opens only the handles it lists, so a drive added here also needs its handle there.
    host.add_Drive(sim::nvme_Ssd());
    for (const char* handle : {"/dev/sg0", "/dev/sg1", "/dev/sg2", "/dev/sg3", "/dev/nvme0n1"})
    {
        auto device = sim::new_Device_Record();
        ASSERT_EQ(get_Lin_Device(handle, device.get()), STATUS_SUCCESS) << handle;
        printf("==== %s type %d iface %d\n", handle, device->drive_info.driveType, device->drive_info.interfaceType);
        // EXPECT, not ASSERT, so that after a failed print the handle is still closed and the
        // remaining drives run.
        EXPECT_EQ(print_Drive_Information(device.get(), false), STATUS_SUCCESS);
        close_Device_Handle(device.get());
    }
}
#include "dst_operations.h"
TEST(Smoke, Dst)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::nas_Sata_Hdd());
    auto device = sim::new_Device_Record();
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    printf("gpl %d\n", device->drive_info.ata_Options.generalPurposeLoggingSupported);
    // Zeroed, so the entry count starts at 0.
    dstLogEntries entries{};
    printf("status %d entries %d\n", get_DST_Log_Entries(device.get(), &entries), entries.numberOfEntries);
    close_Device_Handle(device.get());
}

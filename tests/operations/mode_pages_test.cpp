// Mode pages against simulated drives: the printed pages and their names, a
// page written over the current values, and pages reset to their defaults.
#include "mode_pages.h"

#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using sim::Bytes;

class ModePages : public testing::Test, public sim::DeviceBench
{
protected:
    ModePages() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
};

Bytes caching_Page()
{
    Bytes page(20, 0);
    page[0] = 0x88;   // PS, page 08h
    page[1] = 0x12;
    page[2] = 0x04;   // WCE
    return page;
}

// The extended INQUIRY page with or without RTD_SUP.
Bytes extended_Inquiry(bool revertToDefaults)
{
    Bytes page(64, 0);
    page[1] = 0x86;
    page[3] = 0x3C;
    page[8] = revertToDefaults ? 0x08 : 0x00;
    return page;
}

std::string line(size_t length)
{
    return std::string(length, '=');
}
} // namespace

TEST_F(ModePages, PagesPrintedWithTheirNames)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x0800] = caching_Page();
    open(std::move(spec), "/dev/sg0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_SCSI_Mode_Page(device.get(), 0x08, 0, 0, false), 0);
    const std::string bytes = "88 12 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n" + line(59) + "\n Page 8h Caching\n Current Values\n" + line(59) + "\n" + bytes + "\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(show_SCSI_Mode_Page(device.get(), 0x30, 0, 1, false), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n" + line(18) + "\n Page 30h\n Changable Values\n" + line(18) + "\nNot Supported.\n");

    const struct
    {
        uint8_t type;
        uint8_t page;
        uint8_t subpage;
        const char* name;
    } names[] = {
        {0, 0x0A, 0xF1, "PATA Control"},       {1, 0x1C, 0x00, "Informational Exceptions Control (Tape)"},
        {0, 0x1C, 0x00, "Informational Exceptions Control"}, {5, 0x1C, 0x00, "Fault/Failure Reporting"},
        {0, 0x19, 0x03, "Protocol Specific Port - 3"},       {0, 0x03, 0x00, "Format Device"},
        {5, 0x03, 0x00, "MRW CD-RW"},          {0, 0x0E, 0x02, "DT Devuce Primary Port"},
        {7, 0x03, 0x00, ""},                   {0, 0x1A, 0x01, "Power Consumption"},
    };
    for (const auto& n : names)
    {
        char name[SCSI_MODE_PAGE_NAME_MAX_LENGTH];
        get_SCSI_MP_Name(n.type, n.page, n.subpage, name);
        EXPECT_STREQ(name, n.name);
    }
}

TEST_F(ModePages, SetPageOverTheCurrentValues)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.modePages[0x0800] = caching_Page();
    open(std::move(spec), "/dev/sg0");
    Bytes page = caching_Page();
    page[0] = 0x08;
    page[2] = 0x00;   // write cache off
    EXPECT_EQ(scsi_Set_Mode_Page(device.get(), page.data(), 0, true), STATUS_BAD_PARAMETER);
    EXPECT_EQ(scsi_Set_Mode_Page(device.get(), nullptr, 20, true), STATUS_BAD_PARAMETER);
    // Bytes beyond the drive's page would be written past the buffer: not sent.
    Bytes longer = page;
    longer.resize(40, 0);
    EXPECT_EQ(scsi_Set_Mode_Page(device.get(), longer.data(), static_cast<uint16_t>(longer.size()), true),
              STATUS_FAILURE);
    EXPECT_TRUE(drive->modeSelects.empty());
    ASSERT_EQ(scsi_Set_Mode_Page(device.get(), page.data(), static_cast<uint16_t>(page.size()), true),
              STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->spec.modePages[0x0800][2], 0x00);
    EXPECT_EQ(drive->spec.savedModePages[0x0800][2], 0x00);
}

TEST_F(ModePages, ResetAllPagesOneByOneOrAtOnce)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.vpdPages[0x86] = extended_Inquiry(false);
    spec.modePages.clear();
    spec.modePages[0x0800] = caching_Page();
    Bytes control(12, 0);
    control[0] = 0x8A;
    control[1] = 0x0A;
    spec.modePages[0x0A00] = control;
    open(std::move(spec), "/dev/sg0");
    drive->add_Fault(sim::sense_Fault(0x05, 0x26, 0x00).on_Scsi(0x55).times(1));
    drive->add_Fault(sim::sense_Fault(0x05, 0x26, 0x00).on_Scsi(0x15).times(1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsi_Update_Mode_Page(device.get(), 0x3F, 0xFF, MODE_UPDATE_RESET_TO_DEFAULT), STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "WARNING! Unable to reset page 8h\n");
    EXPECT_EQ(drive->modeSelects.size(), 1u);   // the control page went through

    sim::SimDriveSpec withRtd = sim::nas_Sas_Hdd();
    withRtd.vpdPages[0x86] = extended_Inquiry(true);
    open(std::move(withRtd), "/dev/sg1");
    ASSERT_EQ(scsi_Update_Mode_Page(device.get(), 0x3F, 0xFF, MODE_UPDATE_RESET_TO_DEFAULT), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_TRUE(drive->modeSelects[0].empty());   // one MODE SELECT with RTD and no data
}

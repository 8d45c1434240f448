// Mode pages against simulated drives: the printed pages and their names, a
// page written over the current values, and pages reset to their defaults.
#include "mode_pages.h"

#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"
#include "scratch_dir.h"

#include <optional>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using sim::Bytes;

class ModePages : public testing::Test, public sim::DeviceBench
{
protected:
    ModePages() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned next = 0;
    // A drive of its own for each row.
    void open_Row(sim::SimDriveSpec spec) { open(std::move(spec), "/dev/sg" + std::to_string(next++)); }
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

// A page is written over, or reset from, only the page asked for as it came
// back whole: an answer cut in the header, in the page's header or before
// the page's end, or one carrying another page's code, sends no MODE SELECT.
// The first MODE SENSE (the size) goes through; the read of the page is cut.
// The drive answers an 8-byte block descriptor after the 8-byte header.
TEST_F(ModePages, NoModeSelectFromAShortOrForeignPage)
{
    struct cutCase
    {
        const char* what;
        int moved;            // bytes the page's MODE SENSE moves; -1: all
        uint8_t pageCode;     // of the drive's page
        opStatus status;      // a page the size read found that did not come back whole as itself: 1
    };
    const std::vector<cutCase> cases {
        {"whole", -1, 0x08, STATUS_SUCCESS},
        {"header only", 8, 0x08, STATUS_FAILURE},
        {"one byte short of the block descriptor", 15, 0x08, STATUS_FAILURE},
        {"header and block descriptor", 16, 0x08, STATUS_FAILURE},
        {"one byte of the page", 17, 0x08, STATUS_FAILURE},
        {"one byte short of the page's end", 35, 0x08, STATUS_FAILURE},
        {"another page's code", -1, 0x07, STATUS_FAILURE},
    };
    for (const cutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const int kind : {-1, int{MODE_UPDATE_RESET_TO_DEFAULT}, int{MODE_UPDATE_SAVE_CURRENT}})
        {
            SCOPED_TRACE(kind);
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.vpdPages[0x86] = extended_Inquiry(false);
            Bytes page = caching_Page();
            page[0] = static_cast<uint8_t>(0x80 | c.pageCode);
            spec.modePages[0x0800] = page;
            spec.defaultModePages[0x0800] = page;
            open_Row(std::move(spec));
            if (c.moved >= 0)
            {
                drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A).after(1));
                drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved - 4)).on_Scsi(0x1A).after(1));
            }
            Bytes mine = caching_Page();
            mine[0] = 0x08;
            mine[2] = 0x00;
            const opStatus status =
                kind < 0 ? scsi_Set_Mode_Page(device.get(), mine.data(), static_cast<uint16_t>(mine.size()), false)
                         : scsi_Update_Mode_Page(device.get(), 0x08, 0, kind);
            const bool sent = c.status == STATUS_SUCCESS;
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(drive->modeSelects.size(), sent ? 1u : 0u);
            if (sent)
            {
                ASSERT_EQ(drive->modeSelects[0].size(), 36u);    // header, descriptor, the 20-byte page
                EXPECT_EQ(drive->modeSelects[0][16] & 0x80, 0);  // PS is not sent
            }
        }
    }
}

// All pages reset one by one: only the pages that came back whole are sent.
TEST_F(ModePages, ResetAllPagesSendsOnlyPagesThatCameBackWhole)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.vpdPages[0x86] = extended_Inquiry(false);
    spec.modePages.clear();
    Bytes recovery(12, 0);
    recovery[0] = 0x81;
    recovery[1] = 0x0A;
    spec.modePages[0x0100] = recovery;
    spec.modePages[0x0800] = caching_Page();
    open_Row(std::move(spec));
    // Header 8, block descriptor 8, page 01h 12 bytes, then the caching page one byte short.
    drive->add_Fault(sim::short_Transfer_Fault(16 + 12 + 19).on_Scsi(0x5A).after(1));
    EXPECT_EQ(scsi_Update_Mode_Page(device.get(), 0x3F, 0, MODE_UPDATE_RESET_TO_DEFAULT), STATUS_SUCCESS);
    ASSERT_EQ(drive->modeSelects.size(), 1u);
    EXPECT_EQ(drive->modeSelects[0].size(), 16u + 12u);
    EXPECT_EQ(drive->modeSelects[0][16], 0x01);
}

// A page shown is the page asked for, and only when it came back whole: a
// failed read prints nothing.
TEST_F(ModePages, ShownPageIsWhatCameBack)
{
    struct showCase
    {
        const char* what;
        int moved;
        uint8_t pageCode;
        std::string shown;
    };
    const std::string cachingTitle = "\n" + line(59) + "\n Page 8h Caching\n Current Values\n" + line(59) + "\n";
    const std::vector<showCase> cases {
        {"whole", -1, 0x08, cachingTitle + "88 12 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"},
        {"cut in the block descriptor", 8 + 7, 0x08, ""},
        {"cut after byte 2", 16 + 3, 0x08, ""},
        {"one byte short of the page's end", 16 + 19, 0x08, ""},
        {"another page's code", -1, 0x07, ""},
    };
    for (const showCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        Bytes page = caching_Page();
        page[0] = static_cast<uint8_t>(0x80 | c.pageCode);
        spec.modePages[0x0800] = page;
        open_Row(std::move(spec));
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x5A).after(1));
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved - 4)).on_Scsi(0x1A).after(1));
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(show_SCSI_Mode_Page(device.get(), 0x08, 0, 0, false), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
    }
}

// RTD_SUP (extended INQUIRY byte 8 bit 3) and the mode page policy's MLUS
// bit count only when they came back in the page asked for.
TEST_F(ModePages, VpdAnswersOnlyWhereTheyCameBack)
{
    struct vpdCase
    {
        const char* what;
        int moved;
        bool foreign;
        bool rtd;
    };
    for (const vpdCase& c : {vpdCase{"whole", -1, false, true}, vpdCase{"header only", 4, false, false},
                             vpdCase{"one byte short of RTD_SUP", 8, false, false},
                             vpdCase{"RTD_SUP and no more", 9, false, true},
                             vpdCase{"another page's code", -1, true, false}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        Bytes extended = extended_Inquiry(true);
        extended[1] = c.foreign ? 0x87 : 0x86;
        spec.vpdPages[0x86] = extended;
        open_Row(std::move(spec));
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x12));
        }
        EXPECT_EQ(is_Mode_Select_RTD_Supported(device.get()), c.rtd);
    }

    // Policy descriptors: 1Ah/00h not shared, 08h/00h shared (MLUS).
    Bytes policy {0x00, 0x87, 0x00, 0x08, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x80, 0x00};
    struct policyCase
    {
        const char* what;
        int moved;   // of the second INQUIRY (the first reads the header)
        uint8_t pageCode;
        bool shared;
    };
    for (const policyCase& c : {policyCase{"whole", -1, 0x87, true}, policyCase{"one byte short of MLUS", 10, 0x87, false},
                                policyCase{"MLUS and no more", 11, 0x87, true}, policyCase{"header only", 4, 0x87, false},
                                policyCase{"another page's code", -1, 0x86, false}})
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        policy[1] = c.pageCode;
        spec.vpdPages[0x87] = policy;
        open_Row(std::move(spec));
        if (c.moved >= 0)
        {
            drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.moved)).on_Scsi(0x12).after(1));
        }
        EXPECT_EQ(scsi_Mode_Pages_Shared_By_Multiple_Logical_Units(device.get(), 0x08, 0), c.shared);
    }
}

// A caller's page shorter than the drive's goes over a drive page that came
// back whole only: cut one byte short of its end, nothing is sent.
TEST_F(ModePages, ShortCallerPageNeedsTheDrivesPageWhole)
{
    for (const bool cut : {false, true})
    {
        SCOPED_TRACE(cut);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.modePages[0x0800] = caching_Page();
        open_Row(std::move(spec));
        if (cut)
        {
            // Header 8, block descriptor 8, the 20-byte page less its last byte.
            drive->add_Fault(sim::short_Transfer_Fault(35).on_Scsi(0x5A).after(1));
        }
        Bytes mine = caching_Page();
        mine[0] = 0x08;
        mine[2] = 0x00;
        EXPECT_EQ(scsi_Set_Mode_Page(device.get(), mine.data(), 12, false), cut ? STATUS_FAILURE : STATUS_SUCCESS);
        EXPECT_EQ(drive->modeSelects.size(), cut ? 0u : 1u);
        if (!cut)
        {
            EXPECT_EQ(drive->modeSelects[0].size(), 36u);
            EXPECT_EQ(drive->spec.modePages[0x0800][2], 0x00);
        }
    }
}

// The page read after the size: a drive that refuses it (ILLEGAL REQUEST to
// MODE SENSE(10) with INVALID FIELD IN CDB, then to the 6-byte retry) does
// not support it; any other failure of the read is a failed read. Neither
// sends a MODE SELECT.
TEST_F(ModePages, RefusedPageReadIsNotSupportedOtherFailuresFail)
{
    struct refusalCase
    {
        const char* what;
        std::optional<sim::FaultRule> ten;
        std::optional<sim::FaultRule> six;
        opStatus status;
    };
    const std::vector<refusalCase> cases {
        {"refused by both forms", sim::sense_Fault(0x05, 0x24, 0x00), sim::sense_Fault(0x05, 0x24, 0x00),
         STATUS_NOT_SUPPORTED},
        {"refused by (10), a medium error on (6)", sim::sense_Fault(0x05, 0x24, 0x00),
         sim::sense_Fault(0x03, 0x11, 0x00), STATUS_FAILURE},
        {"a medium error on (10)", sim::sense_Fault(0x03, 0x11, 0x00), std::nullopt, STATUS_FAILURE},
    };
    for (const refusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const int kind : {-1, int{MODE_UPDATE_SAVE_CURRENT}})
        {
            SCOPED_TRACE(kind);
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            spec.vpdPages[0x86] = extended_Inquiry(false);
            spec.modePages[0x0800] = caching_Page();
            open_Row(std::move(spec));
            if (c.ten)
            {
                drive->add_Fault(sim::FaultRule(*c.ten).on_Scsi(0x5A).after(1));
            }
            if (c.six)
            {
                drive->add_Fault(sim::FaultRule(*c.six).on_Scsi(0x1A));
            }
            Bytes mine = caching_Page();
            mine[0] = 0x08;
            const opStatus status =
                kind < 0 ? scsi_Set_Mode_Page(device.get(), mine.data(), static_cast<uint16_t>(mine.size()), false)
                         : scsi_Update_Mode_Page(device.get(), 0x08, 0, kind);
            EXPECT_EQ(status, c.status);
            EXPECT_TRUE(drive->modeSelects.empty());
        }
    }
}

// The bytes a SCSI answer brought back: what the send entry records of the
// data phase on every road, and the page views decoders read through.
#include "scsi_returned_data.h"

#include "command_send.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using sim::Bytes;

std::span<const uint8_t> bytes(const Bytes& data)
{
    return {data.data(), data.size()};
}

struct tReturnedCase
{
    const char* name;
    sim::DriveKind kind;
    int shortBytes;       // -1: no fault
    uint32_t expected;    // bytes the view holds
};

class ReturnedData : public testing::TestWithParam<tReturnedCase>
{
protected:
    ReturnedData() : host(make_Test_Scratch_Dir()) {}
    sim::SimHost host;
};

sim::SimDriveSpec spec_Of(sim::DriveKind kind)
{
    switch (kind)
    {
    case sim::DriveKind::Nvme:
        return sim::nvme_Drive("KRV NVME 1TB", "NV0001", "NV10");
    case sim::DriveKind::Sas:
    default:
        return sim::sas_Drive("KORVANE", "ST4000NM0245", "ZC1TEST01", "E002");
    }
}
} // namespace

// The view is what moved: the allocation length minus the residual, whether
// the drive answered fewer bytes of its own accord (the standard INQUIRY is
// 96 bytes long, asked with 255), or a fault cut the transfer, or the answer
// came from the translation of an NVMe drive (its standard data is 96 bytes:
// additional length 5Ch).
TEST_P(ReturnedData, TheViewIsWhatTheDataPhaseMoved)
{
    const tReturnedCase& c = GetParam();
    sim::SimDrive& disk = host.add_Drive(spec_Of(c.kind));
    auto device = sim::new_Device_Record(0);
    const char* node = c.kind == sim::DriveKind::Nvme ? "/dev/nvme0n1" : "/dev/sg0";
    ASSERT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
    if (c.shortBytes >= 0)
    {
        disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(c.shortBytes)).on_Scsi(0x12).times(1));
    }
    Bytes data(255, 0);
    ASSERT_EQ(scsi_Inquiry(device.get(), data.data(), 255, 0, false, false), STATUS_SUCCESS);
    const std::span<const uint8_t> view = scsi_Returned_Data(device.get(), data.data(), 255);
    EXPECT_EQ(view.size(), c.expected);
    EXPECT_EQ(view.data(), data.data());
    // Never more than the caller's buffer.
    EXPECT_EQ(scsi_Returned_Data(device.get(), data.data(), 10).size(), std::min<uint32_t>(10, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ReturnedData,
    testing::Values(tReturnedCase{"sas_whole_answer", sim::DriveKind::Sas, -1, 96},
                    tReturnedCase{"sas_cut_at_36", sim::DriveKind::Sas, 36, 36},
                    tReturnedCase{"sas_cut_at_95", sim::DriveKind::Sas, 95, 95},
                    tReturnedCase{"sas_nothing_moved", sim::DriveKind::Sas, 0, 0},
                    tReturnedCase{"nvme_translated", sim::DriveKind::Nvme, -1, 96}),
    [](const testing::TestParamInfo<tReturnedCase>& row) { return std::string(row.param.name); });

// A command the route refuses before sending moved nothing; the record does
// not keep the last command's count.
TEST(ReturnedDataRecord, ARefusedCommandMovedNothing)
{
    auto device = sim::new_Device_Record(0);
    device->drive_info.interfaceType = MMC_INTERFACE;
    device->drive_info.lastCommandDataLength = 512;
    device->drive_info.lastCommandResidual = 0;
    uint8_t data[64] = {};
    ScsiIoCtx ctx{};
    ctx.device = device.get();
    ctx.cdb[0] = 0x12;
    ctx.cdb[4] = sizeof(data);
    ctx.cdbLength = 6;
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data;
    ctx.dataLength = sizeof(data);
    EXPECT_NE(send_IO(&ctx), STATUS_SUCCESS);
    EXPECT_EQ(device->drive_info.lastCommandDataLength, sizeof(data));
    EXPECT_EQ(device->drive_info.lastCommandResidual, sizeof(data));
    EXPECT_TRUE(scsi_Returned_Data(device.get(), data, sizeof(data)).empty());
    EXPECT_TRUE(scsi_Returned_Data(nullptr, data, sizeof(data)).empty());
    EXPECT_TRUE(scsi_Returned_Data(device.get(), nullptr, sizeof(data)).empty());
}

// Log pages: the header must have come back and name the page asked for;
// DS and SPF are flags, not part of the page code.
TEST(ScsiPageViews, LogPage)
{
    struct tCase
    {
        const char* name;
        Bytes answer;
        uint8_t page;
        uint8_t subpage;
        opStatus status;
        size_t size;
        bool whole;
    };
    const std::vector<tCase> cases = {
        {"whole page", {0x10, 0x00, 0x00, 0x04, 1, 2, 3, 4}, 0x10, 0, STATUS_SUCCESS, 8, true},
        {"DS set", {0x90, 0x00, 0x00, 0x02, 1, 2}, 0x10, 0, STATUS_SUCCESS, 6, true},
        {"SPF and DS with the subpage", {0xCD, 0x01, 0x00, 0x01, 9}, 0x0D, 1, STATUS_SUCCESS, 5, true},
        {"every flag, no subpage asked", {0xFF, 0x00, 0x00, 0x00}, 0x3F, 0, STATUS_SUCCESS, 4, true},
        {"SPF with another subpage", {0x4D, 0x02, 0x00, 0x01, 9}, 0x0D, 1, STATUS_FAILURE, 0, false},
        {"no SPF, subpage asked", {0x0D, 0x01, 0x00, 0x01, 9}, 0x0D, 1, STATUS_FAILURE, 0, false},
        {"another page", {0x2F, 0x00, 0x00, 0x02, 1, 2}, 0x10, 0, STATUS_FAILURE, 0, false},
        {"header cut at 3 bytes", {0x10, 0x00, 0x00}, 0x10, 0, STATUS_FAILURE, 0, false},
        {"nothing", {}, 0x10, 0, STATUS_FAILURE, 0, false},
        {"page longer than what came back", {0x10, 0x00, 0x01, 0x90, 1, 2, 3}, 0x10, 0, STATUS_SUCCESS, 7, false},
        {"page shorter than what came back", {0x10, 0x00, 0x00, 0x01, 1, 2, 3}, 0x10, 0, STATUS_SUCCESS, 5, true},
        {"length one past", {0x10, 0x00, 0x00, 0x04, 1, 2, 3}, 0x10, 0, STATUS_SUCCESS, 7, false},
    };
    for (const tCase& c : cases)
    {
        scsiPageView view{};
        EXPECT_EQ(scsi_Log_Page_View(bytes(c.answer), c.page, c.subpage, &view), c.status) << c.name;
        EXPECT_EQ(view.page.size(), c.size) << c.name;
        EXPECT_EQ(view.whole, c.whole) << c.name;
        if (!view.page.empty())
        {
            EXPECT_EQ(view.page.data(), c.answer.data()) << c.name;
        }
    }
    EXPECT_EQ(scsi_Log_Page_View({}, 0, 0, nullptr), STATUS_BAD_PARAMETER);
}

TEST(ScsiPageViews, VpdPage)
{
    struct tCase
    {
        const char* name;
        Bytes answer;
        uint8_t page;
        opStatus status;
        size_t size;
        bool whole;
    };
    const std::vector<tCase> cases = {
        {"whole page", {0x00, 0x80, 0x00, 0x03, 'A', 'B', 'C'}, 0x80, STATUS_SUCCESS, 7, true},
        {"length in both bytes", {0x00, 0xB0, 0x01, 0x00, 1}, 0xB0, STATUS_SUCCESS, 5, false},
        {"another page", {0x00, 0x83, 0x00, 0x03, 'A', 'B', 'C'}, 0x80, STATUS_FAILURE, 0, false},
        {"header cut", {0x00, 0x80, 0x00}, 0x80, STATUS_FAILURE, 0, false},
        {"one byte short of the length", {0x00, 0x80, 0x00, 0x03, 'A', 'B'}, 0x80, STATUS_SUCCESS, 6, false},
    };
    for (const tCase& c : cases)
    {
        scsiPageView view{};
        EXPECT_EQ(scsi_Vpd_Page_View(bytes(c.answer), c.page, &view), c.status) << c.name;
        EXPECT_EQ(view.page.size(), c.size) << c.name;
        EXPECT_EQ(view.whole, c.whole) << c.name;
    }
}

// Mode pages: after the header and the block descriptors it names; the page
// form (with or without SPF) says where its length is.
TEST(ScsiPageViews, ModePage)
{
    struct tCase
    {
        const char* name;
        Bytes answer;
        bool six;
        uint8_t page;
        uint8_t subpage;
        opStatus status;
        uint32_t offset;
        size_t size;
        bool whole;
    };
    const Bytes header10 = {0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes caching = {0x88, 0x03, 0x04, 0x05, 0x06};                     // PS set, length 3
    const Bytes consumption = {0x5A, 0x01, 0x00, 0x04, 0x00, 0x00, 0x01, 0x02};   // SPF, 1Ah/01h, length 4
    const Bytes descriptor8(8, 0xAA);
    Bytes header10WithDescriptor = header10;
    header10WithDescriptor[7] = 8;
    const std::vector<tCase> cases = {
        {"ten, page 08h", join(header10, caching), false, 0x08, 0, STATUS_SUCCESS, 8, 5, true},
        {"ten, subpage form", join(header10, consumption), false, 0x1A, 1, STATUS_SUCCESS, 8, 8, true},
        {"ten, after a block descriptor", join(join(header10WithDescriptor, descriptor8), caching), false, 0x08, 0,
         STATUS_SUCCESS, 16, 5, true},
        {"six, page 08h", join({0x0B, 0x00, 0x00, 0x00}, caching), true, 0x08, 0, STATUS_SUCCESS, 4, 5, true},
        {"six, after a block descriptor", join(join({0x13, 0x00, 0x00, 0x08}, descriptor8), caching), true, 0x08,
         0, STATUS_SUCCESS, 12, 5, true},
        {"header only", header10, false, 0x08, 0, STATUS_FAILURE, 0, 0, false},
        {"header cut", {0x00, 0x16, 0x00}, false, 0x08, 0, STATUS_FAILURE, 0, 0, false},
        {"descriptors past the answer", join(header10WithDescriptor, caching), false, 0x08, 0, STATUS_FAILURE, 0, 0,
         false},
        {"page one byte short", join(header10, {0x08, 0x03, 0x04, 0x05}), false, 0x08, 0, STATUS_SUCCESS, 8, 4,
         false},
        {"subpage header cut", join(header10, {0x5A, 0x01, 0x00}), false, 0x1A, 1, STATUS_FAILURE, 0, 0, false},
        {"another page", join(header10, caching), false, 0x1A, 0, STATUS_FAILURE, 0, 0, false},
        {"another subpage", join(header10, consumption), false, 0x1A, 2, STATUS_FAILURE, 0, 0, false},
        {"subpage asked, page without SPF", join(header10, {0x1A, 0x02, 0x00, 0x00}), false, 0x1A, 1,
         STATUS_FAILURE, 0, 0, false},
        // The header's total (mode data length + 2, or + 1) ends the page
        // only where it is shorter than what came back.
        {"ten, the total ends at the page's end", join({0x00, 0x0B, 0, 0, 0, 0, 0, 0}, caching), false, 0x08, 0,
         STATUS_SUCCESS, 8, 5, true},
        {"ten, the total one byte short of the page's end", join({0x00, 0x0A, 0, 0, 0, 0, 0, 0}, caching), false,
         0x08, 0, STATUS_SUCCESS, 8, 4, false},
        {"ten, the total ends inside the page's header", join({0x00, 0x06, 0, 0, 0, 0, 0, 0}, caching), false, 0x08,
         0, STATUS_FAILURE, 0, 0, false},
        {"six, the total ends at the page's end", join({0x08, 0x00, 0x00, 0x00}, caching), true, 0x08, 0,
         STATUS_SUCCESS, 4, 5, true},
        {"six, the total one byte short of the page's end", join({0x07, 0x00, 0x00, 0x00}, caching), true, 0x08,
         0, STATUS_SUCCESS, 4, 4, false},
        {"ten, the total a byte past the answer", join({0x00, 0x0C, 0, 0, 0, 0, 0, 0}, caching), false, 0x08, 0,
         STATUS_SUCCESS, 8, 5, true},
    };
    for (const tCase& c : cases)
    {
        scsiModePageView view{};
        EXPECT_EQ(scsi_Mode_Page_View(bytes(c.answer), c.six, c.page, c.subpage, &view), c.status) << c.name;
        EXPECT_EQ(view.offset, c.offset) << c.name;
        EXPECT_EQ(view.page.size(), c.size) << c.name;
        EXPECT_EQ(view.whole, c.whole) << c.name;
        if (!view.page.empty())
        {
            EXPECT_EQ(view.page.data(), c.answer.data() + c.offset) << c.name;
        }
    }
}

// A page is cut short only when the drive stopped inside it before the
// allocation was filled; one longer than the allocation is the part asked for.
TEST(ScsiPageViews, CutShortAgainstTheAllocation)
{
    const Bytes answer = {0x10, 0x00, 0x00, 0x08, 1, 2, 3, 4};   // names 12 bytes, 8 came back
    scsiPageView view{};
    ASSERT_EQ(scsi_Log_Page_View(bytes(answer), 0x10, 0, &view), STATUS_SUCCESS);
    EXPECT_FALSE(scsi_Page_Cut_Short(view, bytes(answer), 8));   // asked for 8: all of it came
    EXPECT_TRUE(scsi_Page_Cut_Short(view, bytes(answer), 9));    // asked for one more: it stopped short
    const Bytes whole = {0x10, 0x00, 0x00, 0x02, 1, 2};
    ASSERT_EQ(scsi_Log_Page_View(bytes(whole), 0x10, 0, &view), STATUS_SUCCESS);
    EXPECT_FALSE(scsi_Page_Cut_Short(view, bytes(whole), 512));
}

// A mode page is cut short when the drive stopped inside it, or the header's
// total ended it, before the allocation was filled; a header whose total
// overstates what came back does not cut a page that came back whole.
TEST(ScsiPageViews, ModePageCutShortAgainstTheHeaderAndTheAllocation)
{
    const Bytes caching = {0x08, 0x03, 0x04, 0x05, 0x06};
    const auto answer = [&caching](uint8_t modeDataLength, size_t pageBytes) {
        Bytes data = {0x00, modeDataLength, 0, 0, 0, 0, 0, 0};
        data.insert(data.end(), caching.begin(), caching.begin() + static_cast<std::ptrdiff_t>(pageBytes));
        return data;
    };
    struct tCase
    {
        const char* name;
        Bytes answer;
        uint32_t allocation;
        bool cutShort;
        eFieldAnswer lastByte;   // page byte 4
        eFieldAnswer pastPage;   // page byte 5
    };
    const std::vector<tCase> cases = {
        {"whole, the total 11 bytes past it", answer(0x16, 5), 24, false, eFieldAnswer::PRESENT, eFieldAnswer::ABSENT},
        {"whole, the total at its end", answer(0x0B, 5), 24, false, eFieldAnswer::PRESENT, eFieldAnswer::ABSENT},
        {"the drive stopped a byte short", answer(0x16, 4), 24, true, eFieldAnswer::NOT_RETURNED,
         eFieldAnswer::NOT_RETURNED},
        {"the total a byte short, the allocation one past it", answer(0x0A, 5), 13, true,
         eFieldAnswer::NOT_RETURNED, eFieldAnswer::NOT_RETURNED},
        {"longer than the allocation: the part asked", answer(0x16, 4), 12, false, eFieldAnswer::NOT_RETURNED,
         eFieldAnswer::NOT_RETURNED},
    };
    for (const tCase& c : cases)
    {
        scsiModePageView view{};
        ASSERT_EQ(scsi_Mode_Page_View(bytes(c.answer), false, 0x08, 0, &view), STATUS_SUCCESS) << c.name;
        EXPECT_EQ(scsi_Mode_Page_Cut_Short(view, bytes(c.answer), false, c.allocation), c.cutShort) << c.name;
        EXPECT_EQ(scsi_Page_Field(view, 3, 1), eFieldAnswer::PRESENT) << c.name;
        EXPECT_EQ(scsi_Page_Field(view, 4, 1), c.lastByte) << c.name;
        EXPECT_EQ(scsi_Page_Field(view, 5, 1), c.pastPage) << c.name;
    }
    // The mode data: ended by a total shorter than the answer, never
    // lengthened by a longer one; a header that did not come back ends nothing.
    const Bytes six = {0x07, 0x00, 0x00, 0x00, 0x08, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(scsi_Mode_Data(bytes(six), true).size(), 8u);
    EXPECT_EQ(scsi_Mode_Data(bytes(answer(0x16, 5)), false).size(), 13u);
    EXPECT_EQ(scsi_Mode_Data(bytes(answer(0x0A, 5)), false).size(), 12u);
    const Bytes headerCut = {0x00, 0x02, 0x00};
    EXPECT_EQ(scsi_Mode_Data(bytes(headerCut), false).size(), 3u);
}

// A field is present, absent from a whole page, or not returned from a cut
// one; a log parameter's fields are judged the same way inside it.
TEST(ScsiPageViews, FieldAnswersOfPagesAndParameters)
{
    // Page 0Dh: parameter 0000h with 2 data bytes, parameter 0001h with 1.
    const Bytes page = {0x0D, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x03, 0x02, 0xA1, 0xA2, 0x00, 0x01, 0x03, 0x01, 0xB1};
    struct tCase
    {
        const char* name;
        size_t returned;   // bytes of page that came back
        uint16_t code;
        eFieldAnswer parameter;
        size_t dataSize;
        eFieldAnswer fieldAt8;   // the first data byte of the parameter
        eFieldAnswer fieldAt9;   // its second data byte
    };
    const std::vector<tCase> cases = {
        {"whole page, first parameter", 15, 0x0000, eFieldAnswer::PRESENT, 2, eFieldAnswer::PRESENT,
         eFieldAnswer::PRESENT},
        {"whole page, parameter shorter than a field", 15, 0x0001, eFieldAnswer::PRESENT, 1,
         eFieldAnswer::PRESENT, eFieldAnswer::ABSENT},
        {"whole page, no such parameter", 15, 0x0002, eFieldAnswer::ABSENT, 0, eFieldAnswer::ABSENT,
         eFieldAnswer::ABSENT},
        {"cut inside the second parameter's header", 13, 0x0001, eFieldAnswer::NOT_RETURNED, 0,
         eFieldAnswer::NOT_RETURNED, eFieldAnswer::NOT_RETURNED},
        {"cut inside the second parameter's data", 14, 0x0001, eFieldAnswer::NOT_RETURNED, 0,
         eFieldAnswer::NOT_RETURNED, eFieldAnswer::NOT_RETURNED},
        {"cut inside the first parameter", 9, 0x0000, eFieldAnswer::NOT_RETURNED, 1, eFieldAnswer::PRESENT,
         eFieldAnswer::NOT_RETURNED},
        {"cut after the first parameter, another looked for", 10, 0x0002, eFieldAnswer::NOT_RETURNED, 0,
         eFieldAnswer::NOT_RETURNED, eFieldAnswer::NOT_RETURNED},
    };
    for (const tCase& c : cases)
    {
        scsiPageView view{};
        ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), c.returned), 0x0D, 0, &view),
                  STATUS_SUCCESS)
            << c.name;
        scsiLogParameter parameter{};
        EXPECT_EQ(scsi_Find_Log_Parameter(view, c.code, &parameter), c.parameter) << c.name;
        EXPECT_EQ(parameter.data.size(), c.dataSize) << c.name;
        if (c.parameter != eFieldAnswer::ABSENT && c.dataSize != 0)
        {
            EXPECT_EQ(parameter.code, c.code) << c.name;
        }
        EXPECT_EQ(scsi_Parameter_Field(parameter, 4, 1), c.fieldAt8) << c.name;
        EXPECT_EQ(scsi_Parameter_Field(parameter, 5, 1), c.fieldAt9) << c.name;
    }
    // The page's own fields: inside, past a whole page, past a cut one.
    scsiPageView whole{};
    ASSERT_EQ(scsi_Log_Page_View(bytes(page), 0x0D, 0, &whole), STATUS_SUCCESS);
    EXPECT_EQ(scsi_Page_Field(whole, 13, 2), eFieldAnswer::PRESENT);
    EXPECT_EQ(scsi_Page_Field(whole, 14, 2), eFieldAnswer::ABSENT);
    scsiPageView cut{};
    ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), 14), 0x0D, 0, &cut), STATUS_SUCCESS);
    EXPECT_EQ(scsi_Page_Field(cut, 13, 1), eFieldAnswer::PRESENT);
    EXPECT_EQ(scsi_Page_Field(cut, 14, 1), eFieldAnswer::NOT_RETURNED);
}

// One rule names the page of a log page's header, for every reader: the
// page code in byte 0 bits 5-0 (DS and SPF are flags), subpage 0 in either
// form, another subpage only in the subpage form (SPF) with that subpage in
// byte 1. The page view answers as the rule does.
TEST(ScsiPageViews, LogHeaderRule)
{
    struct tCase
    {
        const char* name;
        Bytes header;
        uint8_t subpage;   // asked, of page 15h
        bool named;
    };
    const std::vector<tCase> cases = {
        {"15h 00h", {0x15, 0x00, 0x00, 0x00}, 0x00, true},
        {"SPF: 55h 00h", {0x55, 0x00, 0x00, 0x00}, 0x00, true},
        {"DS: 95h 00h", {0x95, 0x00, 0x00, 0x00}, 0x00, true},
        {"DS and SPF: D5h 00h", {0xD5, 0x00, 0x00, 0x00}, 0x00, true},
        {"subpage 01h in the subpage form, subpage 0 asked", {0x55, 0x01, 0x00, 0x00}, 0x00, false},
        {"byte 1 01h without SPF, subpage 0 asked", {0x15, 0x01, 0x00, 0x00}, 0x00, false},
        {"subpage 01h in the subpage form", {0x55, 0x01, 0x00, 0x00}, 0x01, true},
        {"subpage 01h, DS and SPF", {0xD5, 0x01, 0x00, 0x00}, 0x01, true},
        {"subpage 01h without SPF", {0x15, 0x01, 0x00, 0x00}, 0x01, false},
        {"subpage 01h asked, 00h in the subpage form", {0x55, 0x00, 0x00, 0x00}, 0x01, false},
        {"subpage 01h asked, subpage 02h answered", {0x55, 0x02, 0x00, 0x00}, 0x01, false},
        {"a foreign page", {0x16, 0x00, 0x00, 0x00}, 0x00, false},
        {"a foreign page in the subpage form", {0x56, 0x01, 0x00, 0x00}, 0x01, false},
        {"the header a byte short", {0x15, 0x00, 0x00}, 0x00, false},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(scsi_Log_Header_Names(bytes(c.header), 0x15, c.subpage), c.named) << c.name;
        scsiPageView view{};
        EXPECT_EQ(scsi_Log_Page_View(bytes(c.header), 0x15, c.subpage, &view),
                  c.named ? STATUS_SUCCESS : STATUS_FAILURE)
            << c.name;
    }
}

// A parameter that a whole page's own length ends inside holds no more than
// the page does: its fields past that end are absent, and the walk ends with
// it. Cut by an answer that stopped before the page's end, they could not be
// read. Parameter 0001h of 6 data bytes at bytes 4-13, the page length 10
// (whole), one byte and two bytes short of it, or ending inside the
// parameter's header.
TEST(ScsiPageViews, AParameterThePageLengthCuts)
{
    struct tCase
    {
        const char* name;
        uint8_t pageLength;
        size_t returned;          // bytes that came back
        eFieldAnswer parameter;   // the search for 0001h
        size_t dataSize;
        eFieldAnswer firstFour;   // parameter bytes 4-7
        eFieldAnswer allSix;      // parameter bytes 4-9
    };
    const std::vector<tCase> cases = {
        {"the page ends with the parameter", 10, 14, eFieldAnswer::PRESENT, 6, eFieldAnswer::PRESENT,
         eFieldAnswer::PRESENT},
        {"the page ends a byte inside it", 9, 14, eFieldAnswer::PRESENT, 5, eFieldAnswer::PRESENT,
         eFieldAnswer::ABSENT},
        {"the page ends two bytes inside it, no byte more sent", 8, 12, eFieldAnswer::PRESENT, 4,
         eFieldAnswer::PRESENT, eFieldAnswer::ABSENT},
        {"the page ends after its first data byte", 5, 14, eFieldAnswer::PRESENT, 1, eFieldAnswer::ABSENT,
         eFieldAnswer::ABSENT},
        {"the page ends inside its header", 3, 14, eFieldAnswer::ABSENT, 0, eFieldAnswer::ABSENT,
         eFieldAnswer::ABSENT},
        {"the answer a byte short of a page ending inside it", 8, 11, eFieldAnswer::NOT_RETURNED, 3,
         eFieldAnswer::NOT_RETURNED, eFieldAnswer::NOT_RETURNED},
        {"the answer a byte short of the whole parameter", 10, 13, eFieldAnswer::NOT_RETURNED, 5,
         eFieldAnswer::PRESENT, eFieldAnswer::NOT_RETURNED},
    };
    for (const tCase& c : cases)
    {
        const Bytes page = {0x0E, 0x00, 0x00, c.pageLength, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '7'};
        scsiPageView view{};
        ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), c.returned), 0x0E, 0, &view),
                  STATUS_SUCCESS)
            << c.name;
        scsiLogParameter parameter{};
        EXPECT_EQ(scsi_Find_Log_Parameter(view, 0x0001, &parameter), c.parameter) << c.name;
        EXPECT_EQ(parameter.data.size(), c.dataSize) << c.name;
        EXPECT_EQ(scsi_Parameter_Field(parameter, 4, 4), c.firstFour) << c.name;
        EXPECT_EQ(scsi_Parameter_Field(parameter, 4, 6), c.allSix) << c.name;
    }
    // The walk ends with the parameter the page's length cuts: the bytes past
    // the page's end (another parameter's header) are not walked.
    const Bytes twoParameters = {0x0D, 0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0x02,
                                 0xA1, 0xA2, 0x00, 0x01, 0x03, 0x01, 0xB1};
    scsiPageView view{};
    ASSERT_EQ(scsi_Log_Page_View(bytes(twoParameters), 0x0D, 0, &view), STATUS_SUCCESS);
    size_t offset = 4;
    scsiLogParameter first{};
    ASSERT_TRUE(scsi_Next_Log_Parameter(view, &offset, &first));
    EXPECT_TRUE(first.whole);
    EXPECT_EQ(first.length, 2);
    EXPECT_EQ(first.data.size(), 1u);
    EXPECT_FALSE(scsi_Next_Log_Parameter(view, &offset, &first));
    EXPECT_EQ(scsi_Find_Log_Parameter(view, 0x0001, nullptr), eFieldAnswer::ABSENT);
}

// A parameter is found by its code wherever it stands: a drive may send a
// page's parameters in any order, so only a page that came back whole shows
// that it holds none; a later code before the cut tells nothing.
TEST(ScsiPageViews, AParameterIsFoundWhereverItStands)
{
    // Page 0Dh: parameter 0002h with 1 data byte, then 0000h with 2.
    const Bytes page = {0x0D, 0x00, 0x00, 0x0B, 0x00, 0x02, 0x03, 0x01, 0xB1, 0x00, 0x00, 0x03, 0x02, 0xA1, 0xA2};
    struct tCase
    {
        const char* name;
        size_t returned;   // bytes of page that came back
        uint16_t code;
        eFieldAnswer found;
        uint8_t firstByte;   // of the parameter's data, when found
    };
    const std::vector<tCase> cases = {
        {"the later code first", 15, 0x0002, eFieldAnswer::PRESENT, 0xB1},
        {"the earlier code after it", 15, 0x0000, eFieldAnswer::PRESENT, 0xA1},
        {"a code between the two, whole page", 15, 0x0001, eFieldAnswer::ABSENT, 0},
        {"a code between the two, the last parameter's data cut", 14, 0x0001, eFieldAnswer::NOT_RETURNED, 0},
        {"the earlier code, its data cut", 13, 0x0000, eFieldAnswer::NOT_RETURNED, 0},
        {"the earlier code, its header a byte short", 12, 0x0000, eFieldAnswer::NOT_RETURNED, 0},
        {"the earlier code, only the later one came back", 9, 0x0000, eFieldAnswer::NOT_RETURNED, 0},
        {"a code past every parameter, only the later one came back", 9, 0x0003, eFieldAnswer::NOT_RETURNED, 0},
    };
    for (const tCase& c : cases)
    {
        scsiPageView view{};
        ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), c.returned), 0x0D, 0, &view),
                  STATUS_SUCCESS)
            << c.name;
        scsiLogParameter parameter{};
        EXPECT_EQ(scsi_Find_Log_Parameter(view, c.code, &parameter), c.found) << c.name;
        // The fields of the parameter answer as the search did.
        EXPECT_EQ(scsi_Parameter_Field(parameter, 4, 1), c.found) << c.name;
        if (c.found == eFieldAnswer::PRESENT)
        {
            EXPECT_EQ(scsi_Parameter_Value(parameter, 4, 1), std::optional<uint64_t>(c.firstByte)) << c.name;
        }
    }
}

// A counter parameter is SPC's variable-length binary: a value as wide as the
// parameter, most significant byte first. Wider than 8 bytes it is a value
// while its high bytes are zero; a value past 64 bits, a parameter without
// data, or one cut before its end is none.
TEST(ScsiPageViews, ACounterIsAsWideAsItsParameter)
{
    struct tCase
    {
        const char* name;
        Bytes data;
        size_t returned;   // of the parameter's data bytes, when cut
        std::optional<uint64_t> value;
    };
    const std::vector<tCase> cases = {
        {"1 byte", {0xA1}, 1, 0xA1},
        {"2 bytes", {0xA1, 0xB2}, 2, 0xA1B2},
        {"3 bytes", {0xA1, 0xB2, 0xC3}, 3, 0xA1B2C3},
        {"5 bytes", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, 5, UINT64_C(0xA1B2C3D4E5)},
        {"8 bytes", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}, 8, UINT64_C(0xA1B2C3D4E5F60718)},
        {"10 bytes, the high two zero", {0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}, 10,
         UINT64_C(0xA1B2C3D4E5F60718)},
        {"10 bytes, the value at 2^64 - 1", {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 10, UINT64_MAX},
        {"10 bytes, the value at 2^64", {0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 10, std::nullopt},
        {"10 bytes, the highest byte set", {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 10, std::nullopt},
        {"no data", {}, 0, std::nullopt},
        {"8 bytes cut one short", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}, 7, std::nullopt},
    };
    for (const tCase& c : cases)
    {
        Bytes page = {0x02, 0x00, 0x00, static_cast<uint8_t>(4 + c.data.size()), 0x00, 0x05, 0x03,
                      static_cast<uint8_t>(c.data.size())};
        page.insert(page.end(), c.data.begin(), c.data.end());
        scsiPageView view{};
        ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), 8 + c.returned), 0x02, 0, &view),
                  STATUS_SUCCESS)
            << c.name;
        scsiLogParameter counter{};
        (void)scsi_Find_Log_Parameter(view, 0x0005, &counter);
        EXPECT_EQ(scsi_Parameter_Counter(counter), c.value) << c.name;
    }
    // A whole page whose own length ends inside the counter: the counter's
    // low bytes are not in the page, so it is no value.
    const Bytes endsInside = {0x02, 0x00, 0x00, 0x08, 0x00, 0x05, 0x03, 0x08, 0xA1, 0xB2, 0xC3, 0xD4};
    scsiPageView view{};
    ASSERT_EQ(scsi_Log_Page_View(bytes(endsInside), 0x02, 0, &view), STATUS_SUCCESS);
    scsiLogParameter counter{};
    EXPECT_EQ(scsi_Find_Log_Parameter(view, 0x0005, &counter), eFieldAnswer::PRESENT);
    EXPECT_EQ(scsi_Parameter_Counter(counter), std::nullopt);
}

// A parameter field's value, most significant byte first, only where the
// field is present: inside the parameter's own length and inside what came
// back. Parameter 0001h of 8 data bytes 11h-88h at bytes 4-15; the field at
// its threshold (the last data byte), one byte past it, from the header (no
// value), and widths 0, 8 and 9.
TEST(ScsiPageViews, ParameterValueOnlyWhereTheFieldIsPresent)
{
    const Bytes page = {0x0D, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x03, 0x08,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    struct tCase
    {
        const char* name;
        size_t returned;
        size_t offset;
        size_t width;
        std::optional<uint64_t> value;
    };
    const std::vector<tCase> cases = {
        {"the first byte", 16, 4, 1, 0x11},
        {"two bytes in the middle", 16, 6, 2, 0x3344},
        {"the last byte", 16, 11, 1, 0x88},
        {"one byte past the last", 16, 12, 1, std::nullopt},
        {"a field running one byte past the end", 16, 10, 3, std::nullopt},
        {"the whole data", 16, 4, 8, UINT64_C(0x1122334455667788)},
        {"the header's length byte", 16, 3, 1, std::nullopt},
        {"width 0", 16, 4, 0, std::nullopt},
        {"width 9", 16, 4, 9, std::nullopt},
        {"the last byte, cut", 15, 11, 1, std::nullopt},
        {"the byte before the cut", 15, 10, 1, 0x77},
    };
    for (const tCase& c : cases)
    {
        scsiPageView view{};
        ASSERT_EQ(scsi_Log_Page_View(std::span<const uint8_t>(page.data(), c.returned), 0x0D, 0, &view),
                  STATUS_SUCCESS)
            << c.name;
        scsiLogParameter parameter{};
        (void)scsi_Find_Log_Parameter(view, 0x0001, &parameter);
        EXPECT_EQ(scsi_Parameter_Value(parameter, c.offset, c.width), c.value) << c.name;
    }
    // A parameter of length 2 ends its fields there, though more bytes follow.
    const Bytes shortFirst = {0x0D, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x03, 0x02,
                              0x11, 0x22, 0x00, 0x02, 0x03, 0x02, 0x33, 0x44};
    scsiPageView view{};
    ASSERT_EQ(scsi_Log_Page_View(bytes(shortFirst), 0x0D, 0, &view), STATUS_SUCCESS);
    scsiLogParameter first{};
    EXPECT_EQ(scsi_Find_Log_Parameter(view, 0x0001, &first), eFieldAnswer::PRESENT);
    EXPECT_EQ(scsi_Parameter_Value(first, 4, 2), std::optional<uint64_t>(0x1122));
    EXPECT_EQ(scsi_Parameter_Value(first, 4, 3), std::nullopt);
    EXPECT_EQ(scsi_Parameter_Value(first, 6, 1), std::nullopt);
}

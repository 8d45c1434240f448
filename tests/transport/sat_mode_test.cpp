// MODE SENSE and MODE SELECT through the translator on the two simulated
// drives (sim_sat_fixtures.cpp): headers, short and long block descriptors
// and each mode page written from their layouts, and changes made through
// MODE SELECT read back through MODE SENSE and from what the drive recorded.
#include "sat_page_bench.h"

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::first;
using sat_test::put_Bytes;
using sat_test::Reply;

class SatMode : public sat_test::SatPageBench
{
protected:
    Reply sense6(uint8_t page, uint8_t subpage = 0, uint8_t pc = 0, bool dbd = false, uint8_t allocation = 255)
    {
        return run({0x1A, static_cast<uint8_t>(dbd ? 0x08 : 0x00), static_cast<uint8_t>(pc << 6 | page), subpage,
                    allocation, 0x00},
                   255);
    }
    Reply sense10(uint8_t page, uint8_t subpage = 0, uint8_t pc = 0, uint8_t byte1 = 0x00)
    {
        return run({0x5A, byte1, static_cast<uint8_t>(pc << 6 | page), subpage, 0, 0, 0, 0x01, 0x00, 0x00}, 256);
    }
    Reply select6(const Bytes& list, uint8_t byte1 = 0x10)
    {
        return run({0x15, byte1, 0, 0, static_cast<uint8_t>(list.size()), 0}, 0, list);
    }
    Reply select10(const Bytes& list)
    {
        return run({0x55, 0x10, 0, 0, 0, 0, 0, static_cast<uint8_t>(list.size() >> 8),
                    static_cast<uint8_t>(list.size()), 0},
                   0, list);
    }
    std::vector<std::pair<uint8_t, uint16_t>> commands_Sent() const
    {
        std::vector<std::pair<uint8_t, uint16_t>> sent;
        for (const AtaSent& one : ata_Sent())
        {
            sent.emplace_back(one.command, one.feature);
        }
        return sent;
    }
};

// Header (6) and short block descriptor of the 512-byte drive: LBAs
// 0-3FFFFh, so 40000h blocks.
Bytes hdd_Header6(uint8_t dataLength)
{
    return {dataLength, 0x00, 0x10, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
}

TEST_F(SatMode, HeadersAndBlockDescriptors)
{
    open_Hdd();
    Bytes recovery = hdd_Header6(23);
    put_Bytes(recovery, 12, {0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes withRest = recovery;
    withRest.push_back(0x00);
    EXPECT_EQ(first(sense6(0x01).data, 25), withRest);
    // Allocation length 12: 12 of the 24 bytes, the mode data length still 23.
    Bytes twelve = first(recovery, 12);
    twelve.push_back(0x00);
    EXPECT_EQ(first(sense6(0x01, 0, 0, false, 12).data, 13), twelve);
    // DBD: no descriptor.
    EXPECT_EQ(first(sense6(0x01, 0, 0, true).data, 16),
              Bytes({0x0F, 0x00, 0x10, 0x00, 0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // MODE SENSE (10) with LLBAA: the long descriptor, 36 bytes.
    Bytes longForm = {0x00, 0x22, 0x00, 0x10, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    longForm.push_back(0x00);
    EXPECT_EQ(first(sense10(0x01, 0, 0, 0x10).data, 37), longForm);

    open_Zoned();   // 4096-byte blocks, LBAs 0-7FFFFh: 80000h blocks
    EXPECT_EQ(first(sense10(0x01).data, 28),
              Bytes({0x00, 0x1A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                     0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SatMode, MoreThanThirtyTwoBitsOfBlocks)
{
    // The short descriptor holds the block count up to FFFFFFFFh, else
    // FFFFFFFFh; MODE SELECT takes a short descriptor only when it holds the
    // count itself.
    struct Case
    {
        uint64_t maxLba;
        Bytes longCount;
        bool shortTaken;
    };
    const Case cases[] = {
        {0xFFFFFFFE, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {0xFFFFFFFF, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, false},
        {0x1FFFFFFFF, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxLba);
        tDevice& dev = open_Hdd();
        dev.drive_info.deviceMaxLBA = c.maxLba;
        EXPECT_EQ(first(sense6(0x01).data, 8), Bytes({0x17, 0x00, 0x10, 0x08, 0xFF, 0xFF, 0xFF, 0xFF}));
        Bytes longForm = {0x00, 0x22, 0x00, 0x10, 0x01, 0x00, 0x00, 0x10};
        longForm.insert(longForm.end(), c.longCount.begin(), c.longCount.end());
        EXPECT_EQ(first(sense10(0x01, 0, 0, 0x10).data, 16), longForm);
        const Bytes list = {0x00, 0x00, 0x00, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
        const Reply taken = select6(list);
        if (c.shortTaken)
        {
            EXPECT_EQ(taken.status, STATUS_SUCCESS);
        }
        else
        {
            expect_Sense(taken, 0x05, 0x26, 0x00, field(4, 7, false));
        }
    }
}

Bytes caching_Page(uint8_t byte2, uint8_t byte12)
{
    Bytes page(20, 0);
    put_Bytes(page, 0, {0x08, 0x12, byte2});
    page[12] = byte12;
    return page;
}

TEST_F(SatMode, CachingPage)
{
    open_Hdd();
    // Write cache and look-ahead enabled: WCE set, DRA clear.
    Bytes current = hdd_Header6(31);
    const Bytes enabled = caching_Page(0x04, 0x00);
    current.insert(current.end(), enabled.begin(), enabled.end());
    current.push_back(0x00);
    EXPECT_EQ(first(sense6(0x08).data, 33), current);
    // Changeable: both supported.
    const Reply masks = sense6(0x08, 0, 1);
    EXPECT_EQ(Bytes(masks.data.begin() + 12, masks.data.begin() + 32), caching_Page(0x04, 0x20));
}

TEST_F(SatMode, PowerConditionPages)
{
    open_Hdd();
    // No EPC, a standby timer: STANDBY_Z and FFFFFFFFh only.
    Bytes standby(40, 0);
    put_Bytes(standby, 0, {0x1A, 0x26, 0x00, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    standby[39] = 0x54;
    const Reply timer = sense6(0x1A, 0, 0, true);
    EXPECT_EQ(Bytes(timer.data.begin() + 4, timer.data.begin() + 44), standby);
    // APM supported but not enabled.
    EXPECT_EQ(first(sense6(0x1A, 0xF1, 0, true).data, 20),
              Bytes({0x13, 0x00, 0x10, 0x00, 0x5A, 0xF1, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(first(sense6(0x1C, 0, 0, true).data, 16),
              Bytes({0x0F, 0x00, 0x10, 0x00, 0x1C, 0x0A, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}));

    open_Zoned();
    // Current: Idle_a (20), Idle_c (6000) and Standby_z (18000) enabled.
    Bytes epc(40, 0);
    put_Bytes(epc, 0, {0x1A, 0x26, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x46, 0x50, 0x00, 0x00, 0x04, 0xB0,
                       0x00, 0x00, 0x17, 0x70, 0x00, 0x00, 0x23, 0x28});
    epc[39] = 0x54;
    const Reply current = sense6(0x1A, 0, 0, true);
    EXPECT_EQ(Bytes(current.data.begin() + 4, current.data.begin() + 44), epc);
    // Changeable: all but Idle_c.
    Bytes changeable(40, 0);
    put_Bytes(changeable, 0, {0x1A, 0x26, 0x01, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    const Reply masks = sense6(0x1A, 0, 1, true);
    EXPECT_EQ(Bytes(masks.data.begin() + 4, masks.data.begin() + 44), changeable);
    // APM enabled at FEh; changeable FFh.
    EXPECT_EQ(first(sense6(0x1A, 0xF1, 0, true).data, 12),
              Bytes({0x13, 0x00, 0x10, 0x00, 0x5A, 0xF1, 0x00, 0x0C, 0x00, 0x01, 0xFE, 0x00}));
    EXPECT_EQ(first(sense6(0x1A, 0xF1, 1, true).data, 12),
              Bytes({0x13, 0x00, 0x10, 0x00, 0x5A, 0xF1, 0x00, 0x0C, 0x00, 0x01, 0xFF, 0x00}));
}

TEST_F(SatMode, RefusedSenseFields)
{
    open_Hdd();
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint16_t fieldPointer;
        uint8_t bit;
    };
    const Case cases[] = {
        {"control subpage 01h", {0x1A, 0x00, 0x0A, 0x01, 0xFF, 0x00}, 2, 5},
        {"control subpage F1h", {0x1A, 0x00, 0x0A, 0xF1, 0xFF, 0x00}, 2, 5},
        {"all pages, subpage 01h", {0x1A, 0x00, 0x3F, 0x01, 0xFF, 0x00}, 2, 5},
        {"LLBAA in (6)", {0x1A, 0x10, 0x08, 0x00, 0xFF, 0x00}, 1, 4},
        {"subpage 01h", {0x1A, 0x00, 0x08, 0x01, 0xFF, 0x00}, 2, 5},
        {"byte 5 of (10)", {0x5A, 0x00, 0x08, 0x00, 0x00, 0x20, 0x00, 0x00, 0xFF, 0x00}, 5, 5},
        {"byte 6 of (10)", {0x5A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00}, 6, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 255);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x24, 0x00, field(c.fieldPointer, c.bit));
    }
    // Without SMART the informational exceptions page is not answered.
    device->drive_info.IdentifyData.ata.Word[82] = 0x746A;
    expect_Sense(sense6(0x1C), 0x05, 0x24, 0x00, field(2, 5));
}

// The control page of a drive whose extended self-test takes `seconds`.
Bytes control_Page(uint8_t byte2, uint16_t seconds)
{
    return {0x0A, 0x0A, byte2, 0x12, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, static_cast<uint8_t>(seconds >> 8),
            static_cast<uint8_t>(seconds)};
}

TEST_F(SatMode, ControlPageByPageControl)
{
    struct Case
    {
        const char* name;
        bool zoned;
        uint8_t pc;
        bool descriptorSense;   // the translation answers sense in descriptor format
        Bytes page;
    };
    const Case cases[] = {
        // 90 minutes = 5400 s = 1518h; 320 minutes = 19200 s = 4B00h.
        {"current", false, 0, false, control_Page(0x00, 0x1518)},
        {"current, descriptor sense", false, 0, true, control_Page(0x04, 0x1518)},
        {"saved, descriptor sense", false, 3, true, control_Page(0x04, 0x1518)},
        {"default, descriptor sense", false, 2, true, control_Page(0x00, 0x1518)},
        {"changeable", false, 1, true, {0x0A, 0x0A, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"time from bytes 375-376", true, 0, false, control_Page(0x00, 0x4B00)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = c.zoned ? open_Zoned() : open_Hdd();
        dev.drive_info.softSATFlags.senseDataDescriptorFormat = c.descriptorSense;
        // MODE SENSE (6) and (10), both without block descriptor.
        Bytes six = {0x0F, 0x00, 0x10, 0x00};
        six.insert(six.end(), c.page.begin(), c.page.end());
        six.push_back(0x00);
        EXPECT_EQ(first(sense6(0x0A, 0, c.pc, true).data, 17), six);
        Bytes ten = {0x00, 0x12, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
        ten.insert(ten.end(), c.page.begin(), c.page.end());
        ten.push_back(0x00);
        EXPECT_EQ(first(sense10(0x0A, 0, c.pc, 0x08).data, 21), ten);
    }
}

TEST_F(SatMode, ControlPageSelfTestTime)
{
    struct Case
    {
        const char* name;
        uint8_t byte373;
        uint16_t minutes375;
        unsigned word;       // an IDENTIFY word changed (0: none)
        uint16_t value;
        bool readFails;      // SMART READ DATA fails
        uint16_t seconds;    // bytes 10-11
    };
    const Case cases[] = {
        {"1092 minutes fit", 0xFF, 1092, 0, 0, false, 0xFFF0},   // 65520 s
        {"1093 minutes do not", 0xFF, 1093, 0, 0, false, 0xFFFF},   // 65580 s
        {"254 minutes in byte 373", 254, 0, 0, 0, false, 0x3B88},   // 15240 s
        {"SMART READ DATA fails", 90, 0, 0, 0, true, 0},
        {"no self-test (word 84)", 90, 0, 84, 0x6161, false, 0},
        {"no self-test (word 87)", 90, 0, 87, 0x6161, false, 0},
        {"SMART disabled (word 85)", 90, 0, 85, 0x7468, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Hdd();
        drive->spec.smartData[373] = c.byte373;
        drive->spec.smartData[375] = static_cast<uint8_t>(c.minutes375);
        drive->spec.smartData[376] = static_cast<uint8_t>(c.minutes375 >> 8);
        sim::seal_Page(drive->spec.smartData);
        if (c.word != 0)
        {
            sim::set_Identify_Word(drive->spec.identify, c.word, c.value);
            sim::seal_Identify(drive->spec.identify);
            ASSERT_EQ(run({0x12, 0, 0, 0, 96, 0}, 96).status, STATUS_SUCCESS);   // reads IDENTIFY again
        }
        if (c.readFails)
        {
            drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0));
        }
        const Reply reply = sense6(0x0A, 0, 0, true);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(Bytes(reply.data.begin() + 4, reply.data.begin() + 16), control_Page(0x00, c.seconds));
    }
}

// The pages of the 512-byte drive, current values.
Bytes hdd_Page(uint8_t code, uint8_t subpage = 0)
{
    if (code == 0x01)
    {
        return {0x01, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    if (code == 0x08)
    {
        return caching_Page(0x04, 0x00);
    }
    if (code == 0x0A)
    {
        return control_Page(0x00, 0x1518);
    }
    if (code == 0x1C)
    {
        return {0x1C, 0x0A, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    if (subpage == 0xF1)
    {
        return {0x5A, 0xF1, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    Bytes standby(40, 0);   // no EPC, a standby timer
    put_Bytes(standby, 0, {0x1A, 0x26, 0x00, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    standby[39] = 0x54;
    return standby;
}

TEST_F(SatMode, AllPagesInPageOrder)
{
    open_Hdd();
    // 3Fh/00h through MODE SENSE (6): the pages without subpages, ascending;
    // 4 + 8 + 12 + 20 + 12 + 40 + 12 = 108 bytes, mode data length 107.
    Bytes six = hdd_Header6(107);
    for (const uint8_t code : {0x01, 0x08, 0x0A, 0x1A, 0x1C})
    {
        const Bytes page = hdd_Page(code);
        six.insert(six.end(), page.begin(), page.end());
    }
    six.push_back(0x00);
    EXPECT_EQ(first(sense6(0x3F).data, 109), six);

    // 3Fh/FFh through MODE SENSE (10) with LLBAA: the subpage 1Ah/F1h too;
    // 8 + 16 + 12 + 20 + 12 + 40 + 16 + 12 = 136 bytes, mode data length 134.
    Bytes ten = {0x00, 0x86, 0x00, 0x10, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    for (const auto& [code, subpage] : std::initializer_list<std::pair<uint8_t, uint8_t>>{
             {0x01, 0x00}, {0x08, 0x00}, {0x0A, 0x00}, {0x1A, 0x00}, {0x1A, 0xF1}, {0x1C, 0x00}})
    {
        const Bytes page = hdd_Page(code, subpage);
        ten.insert(ten.end(), page.begin(), page.end());
    }
    ten.push_back(0x00);
    EXPECT_EQ(first(sense10(0x3F, 0xFF, 0, 0x10).data, 137), ten);
}

TEST_F(SatMode, ModePagePolicyListsWhatModeSenseAnswers)
{
    struct Case
    {
        const char* name;
        uint16_t word82;   // bit 0: SMART
        uint16_t word83;   // bit 3: APM
        Bytes listed;      // page and subpage pairs of VPD page 87h
    };
    const Case cases[] = {
        {"SMART and APM", 0x746B, 0x7D09, {0x01, 0x00, 0x08, 0x00, 0x1A, 0x00, 0x1A, 0xF1, 0x1C, 0x00, 0x0A, 0x00}},
        {"neither", 0x746A, 0x7D01, {0x01, 0x00, 0x08, 0x00, 0x1A, 0x00, 0x0A, 0x00}},
    };
    const std::pair<uint8_t, uint8_t> candidates[] = {{0x01, 0x00}, {0x08, 0x00}, {0x0A, 0x00}, {0x0A, 0x01},
                                                       {0x0A, 0xF1}, {0x1A, 0x00}, {0x1A, 0xF1}, {0x1C, 0x00}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Hdd();
        sim::set_Identify_Word(drive->spec.identify, 82, c.word82);
        sim::set_Identify_Word(drive->spec.identify, 83, c.word83);
        sim::seal_Identify(drive->spec.identify);
        ASSERT_EQ(run({0x12, 0, 0, 0, 96, 0}, 96).status, STATUS_SUCCESS);   // reads IDENTIFY again
        const Reply policy = run({0x12, 0x01, 0x87, 0x00, 0xFF, 0x00}, 255);
        ASSERT_EQ(policy.status, STATUS_SUCCESS);
        const size_t length = static_cast<size_t>(policy.data[2] << 8 | policy.data[3]);
        ASSERT_EQ(length, c.listed.size() * 2);
        Bytes listed;
        for (size_t at = 4; at < 4 + length; at += 4)
        {
            listed.push_back(policy.data[at]);
            listed.push_back(policy.data[at + 1]);
            EXPECT_EQ(policy.data[at + 2], 0x01);   // policy 01b
            EXPECT_EQ(policy.data[at + 3], 0x00);
        }
        EXPECT_EQ(listed, c.listed);
        for (const auto& [code, subpage] : candidates)
        {
            bool inPolicy = false;
            for (size_t at = 0; at < listed.size(); at += 2)
            {
                inPolicy = inPolicy || (listed[at] == code && listed[at + 1] == subpage);
            }
            const Reply sensed = sense10(code, subpage);
            EXPECT_EQ(sensed.status == STATUS_SUCCESS, inPolicy) << std::hex << int(code) << "/" << int(subpage);
        }
    }
}

// ---- MODE SELECT -------------------------------------------------------------

Bytes with_Header6(const Bytes& page)
{
    Bytes list = {0x00, 0x00, 0x00, 0x00};
    list.insert(list.end(), page.begin(), page.end());
    return list;
}

TEST_F(SatMode, CachingRoundTrip)
{
    open_Hdd();
    // WCE clear, DRA set: write cache off, look-ahead off.
    Reply reply = select6(with_Header6(caching_Page(0x00, 0x20)));
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, sat_test::no_Specific());
    EXPECT_EQ(commands_Sent(), (std::vector<std::pair<uint8_t, uint16_t>>{{0xEF, 0x82}, {0xEF, 0x55}, {0xEC, 0x00}}));
    Reply read = sense6(0x08, 0, 0, true);
    EXPECT_EQ(Bytes(read.data.begin() + 4, read.data.begin() + 24), caching_Page(0x00, 0x20));

    clear_Log();
    reply = select6(with_Header6(caching_Page(0x04, 0x00)));
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(commands_Sent(), (std::vector<std::pair<uint8_t, uint16_t>>{{0xEF, 0x02}, {0xEF, 0xAA}, {0xEC, 0x00}}));
    read = sense6(0x08, 0, 0, true);
    EXPECT_EQ(Bytes(read.data.begin() + 4, read.data.begin() + 24), caching_Page(0x04, 0x00));

    // Both commands go out even when the first fails.
    clear_Log();
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEF));
    reply = select6(with_Header6(caching_Page(0x00, 0x00)));
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    expect_Sense(reply, 0x0B, 0x44, 0x71, sat_test::no_Specific());
    EXPECT_EQ(commands_Sent().size(), 3U);
}

TEST_F(SatMode, ApmRoundTrip)
{
    open_Hdd();
    Bytes list = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};   // MODE SELECT (10) header
    const Bytes page = {0x5A, 0xF1, 0x00, 0x0C, 0x00, 0x01, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    list.insert(list.end(), page.begin(), page.end());
    ASSERT_EQ(select10(list).status, STATUS_SUCCESS);
    // SET FEATURES, then IDENTIFY DEVICE for the new settings.
    ASSERT_EQ(ata_Sent().size(), 2U);
    EXPECT_EQ(ata_Sent()[1].command, 0xEC);
    EXPECT_EQ(ata_Sent()[0].feature, 0x05);
    EXPECT_EQ(ata_Sent()[0].count, 0x80);
    EXPECT_EQ(first(sense6(0x1A, 0xF1, 0, true).data, 12),
              Bytes({0x13, 0x00, 0x10, 0x00, 0x5A, 0xF1, 0x00, 0x0C, 0x00, 0x01, 0x80, 0x00}));
    // Level 0 turns APM off.
    list[14] = 0x00;
    clear_Log();
    ASSERT_EQ(select10(list).status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent()[0].feature, 0x85);
    EXPECT_EQ(first(sense6(0x1A, 0xF1, 0, true).data, 8 + 4)[9], 0x00);
}

Bytes power_Page(uint8_t byte2, uint8_t byte3, uint32_t idleA, uint32_t standbyZ, uint32_t idleB, uint32_t idleC,
                 uint32_t standbyY)
{
    Bytes page(40, 0);
    page[0] = 0x1A;
    page[1] = 0x26;
    page[2] = byte2;
    page[3] = byte3;
    const uint32_t timers[] = {idleA, standbyZ, idleB, idleC, standbyY};
    for (size_t index = 0; index < 5; ++index)
    {
        for (size_t b = 0; b < 4; ++b)
        {
            page[4 + 4 * index + b] = static_cast<uint8_t>(timers[index] >> (24 - 8 * b));
        }
    }
    page[39] = 0x54;
    return page;
}

TEST_F(SatMode, EpcTimerRoundTrip)
{
    open_Zoned();
    // Idle_a to 7000 s: 116 minutes (rounded); the others as they are.
    const Reply reply = select6(with_Header6(power_Page(0x00, 0x0B, 70000, 18000, 1200, 6000, 9000)));
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0x01, 0x37, 0x00, sat_test::no_Specific());
    // The Power Conditions log is read, then one EPC timer is set.
    ASSERT_EQ(ata_Sent().size(), 2U);
    EXPECT_EQ(ata_Sent()[1].command, 0xEF);
    EXPECT_EQ(ata_Sent()[1].feature, 0x4A);
    EXPECT_EQ(drive->ata.epcTimers.size(), 1U);
    EXPECT_EQ(drive->ata.epcTimers[0x81], 116U);
    EXPECT_TRUE(drive->ata.epcStates[0x81]);
    // MODE SENSE shows the new current timer: 116 minutes = 69600 x 100 ms.
    const Reply read = sense6(0x1A, 0, 0, true);
    EXPECT_EQ(Bytes(read.data.begin() + 4, read.data.begin() + 44),
              power_Page(0x00, 0x0B, 69600, 18000, 1200, 6000, 9000));

    // Idle_c is not changeable: a new timer is refused at its field, nothing sent.
    clear_Log();
    const Reply refused = select6(with_Header6(power_Page(0x00, 0x0B, 69600, 18000, 1200, 3000, 9000)));
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x26, 0x00, field(4 + 16, 7, false));
    for (const AtaSent& sent : ata_Sent())
    {
        EXPECT_NE(sent.command, 0xEF);
    }

    // Standby_y enabled at 1 hour: 36000 in 100 ms units, no rounding.
    clear_Log();
    const Reply standbyY = select6(with_Header6(power_Page(0x01, 0x0B, 69600, 18000, 1200, 6000, 36000)));
    EXPECT_EQ(standbyY.status, STATUS_SUCCESS);
    expect_Sense(standbyY, 0, 0, 0, sat_test::no_Specific());
    EXPECT_EQ(drive->ata.epcTimers[0x01], 36000U);
}

// An EPC timer goes in 100 ms units up to FFFFh, in whole minutes up to
// FFFFh minutes (a remainder is rounding), and as FFFFh minutes beyond.
TEST_F(SatMode, EpcTimerUnitsAtTheirEdges)
{
    struct Case
    {
        uint32_t timer;
        uint16_t value;
        bool minutes;
        int rounded;   // -1: not judged
    };
    const Case cases[] = {
        {65535, 65535, false, 0},
        {65536, 109, true, 1},
        {65535U * 600U, 65535, true, 0},
        {65535U * 600U + 1, 65535, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timer);
        open_Zoned();
        const Reply reply = select6(with_Header6(power_Page(0x00, 0x0B, c.timer, 18000, 1200, 6000, 9000)));
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        if (c.rounded >= 0)
        {
            expect_Sense(reply, c.rounded != 0 ? 0x01 : 0x00, c.rounded != 0 ? 0x37 : 0x00, 0x00,
                         sat_test::no_Specific());
        }
        ASSERT_EQ(ata_Sent().size(), 2U);
        EXPECT_EQ(ata_Sent()[1].count, 0x81);   // Idle_a
        EXPECT_EQ((ata_Sent()[1].lba >> 8) & 0xFFFF, c.value);
        EXPECT_EQ((ata_Sent()[1].lba & 0x80) != 0, c.minutes);
    }
}

TEST_F(SatMode, StandbyTimerForm)
{
    struct Case
    {
        uint32_t timer;
        uint8_t command;
        uint16_t count;
    };
    const Case cases[] = {{600, 0xE2, 12},    {36000, 0xE2, 0xF2},  {0, 0xE0, 0},       {12000, 0xE2, 240},
                          {12001, 0xE2, 0xFC}, {1, 0xE2, 1},         {12600, 0xE2, 0xFC}, {12601, 0xE2, 0xFF},
                          {12750, 0xE2, 0xFF}, {12751, 0xE2, 0xF1},  {17999, 0xE2, 0xF1}, {35999, 0xE2, 0xF1},
                          {198000, 0xE2, 0xFB}, {198001, 0xE2, 0xFD}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timer);
        open_Hdd();
        const Reply reply = select6(with_Header6(power_Page(0x00, 0x01, 0, c.timer, 0, 0, 0)));
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        ASSERT_EQ(ata_Sent().size(), 1U);
        EXPECT_EQ(ata_Sent()[0].command, c.command);
        EXPECT_EQ(ata_Sent()[0].count, c.count);
    }
    // An idle condition without EPC is refused at its bit.
    open_Hdd();
    expect_Sense(select6(with_Header6(power_Page(0x00, 0x03, 0, 600, 0, 0, 0))), 0x05, 0x26, 0x00,
                 field(4 + 3, 1, false));
}

TEST_F(SatMode, RefusedSelectFields)
{
    open_Hdd();
    expect_Sense(select6(with_Header6(caching_Page(0x04, 0)), 0x11), 0x05, 0x24, 0x00, field(1, 0));
    expect_Sense(select6(with_Header6(caching_Page(0x04, 0)), 0x00), 0x05, 0x24, 0x00, field(1, 4));
    // Length 0: nothing done.
    EXPECT_EQ(run({0x15, 0x10, 0, 0, 0, 0}).status, STATUS_SUCCESS);
    struct Case
    {
        const char* name;
        Bytes list;
        uint16_t fieldPointer;
        uint8_t bit;
    };
    // The maximum LBA where the block count belongs: one block short.
    Bytes wrongBlocks = {0x00, 0x00, 0x00, 0x08, 0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
    Bytes wrongLength = {0x00, 0x00, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    Bytes control = with_Header6({0x0A, 0x0A, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes cachingReserved = with_Header6(caching_Page(0x04, 0x00));
    cachingReserved[4 + 5] = 0x02;
    // The first and last bytes of each run of zero bytes of a page.
    const auto with_Byte = [](Bytes page, size_t index, uint8_t value) {
        page[index] = value;
        return with_Header6(page);
    };
    const Bytes caching = caching_Page(0x04, 0x00);
    const Bytes power = power_Page(0x00, 0x00, 0, 0, 0, 0, 0);
    const Case cases[] = {
        {"medium type", {0x00, 0x01, 0x00, 0x00}, 1, 7},
        {"number of blocks", wrongBlocks, 4, 7},
        {"block length", wrongLength, 9, 7},
        {"control page with D_SENSE", control, 7, 7},
        {"caching byte 5", cachingReserved, 9, 1},
        {"caching byte 3", with_Byte(caching, 3, 0x01), 7, 0},
        {"caching byte 11", with_Byte(caching, 11, 0x80), 15, 7},
        {"caching byte 13", with_Byte(caching, 13, 0x40), 17, 6},
        {"caching byte 19", with_Byte(caching, 19, 0x01), 23, 0},
        {"power condition byte 24", with_Byte(power, 24, 0x01), 28, 0},
        {"power condition byte 38", with_Byte(power, 38, 0x80), 42, 7},
        {"unknown page", with_Header6({0x19, 0x06, 0, 0, 0, 0, 0, 0}), 4, 5},
        {"caching subpage", with_Header6({0x48, 0x01, 0x00, 0x12}), 5, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clear_Log();
        const Reply reply = select6(c.list);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x26, 0x00, field(c.fieldPointer, c.bit, false));
        EXPECT_TRUE(ata_Sent().empty());
    }
    // The block count MODE SENSE reports is taken.
    EXPECT_EQ(select6({0x00, 0x00, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}).status,
              STATUS_SUCCESS);
}

TEST_F(SatMode, LongBlockDescriptorOfModeSelect10)
{
    open_Hdd();
    // Header with LONGLBA, the long descriptor as MODE SENSE shows it, the caching page.
    Bytes list = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    const Bytes page = caching_Page(0x04, 0x00);
    list.insert(list.end(), page.begin(), page.end());
    EXPECT_EQ(select10(list).status, STATUS_SUCCESS);
    list[15] = 0x01;   // one block more than the drive has
    clear_Log();
    expect_Sense(select10(list), 0x05, 0x26, 0x00, field(8, 7, false));
    list[15] = 0x00;
    list[17] = 0x01;   // a reserved byte of the descriptor
    clear_Log();
    expect_Sense(select10(list), 0x05, 0x26, 0x00, field(17, 0, false));
    list[17] = 0x00;
    list[22] = 0x10;   // block length 4096
    expect_Sense(select10(list), 0x05, 0x26, 0x00, field(20, 7, false));
    list[22] = 0x02;
    list[4] = 0x02;    // byte 4 above 1
    expect_Sense(select10(list), 0x05, 0x26, 0x00, field(4, 1, false));
    list[4] = 0x01;
    // Every byte of the header and of the descriptor that must be zero, its
    // first and last ones included, is named with its highest set bit.
    struct Case
    {
        size_t index;
        uint8_t value;
        uint8_t bit;
    };
    for (const Case& c : {Case{2, 0x01, 7}, Case{5, 0x01, 0}, Case{16, 0x01, 0}, Case{19, 0x80, 7}})
    {
        SCOPED_TRACE(c.index);
        Bytes refused = list;
        refused[c.index] = c.value;
        clear_Log();
        expect_Sense(select10(refused), 0x05, 0x26, 0x00, field(static_cast<uint16_t>(c.index), c.bit, false));
    }
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatMode, ListLengthIsCheckedAgainstTheData)
{
    open_Hdd();
    // The CDB claims 24 bytes; only 8 are handed over.
    const Bytes shortList = {0x00, 0x00, 0x00, 0x00, 0x08, 0x12, 0x04, 0x00};
    const Reply reply = run({0x15, 0x10, 0, 0, 24, 0}, 0, shortList);
    EXPECT_NE(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0x05, 0x24, 0x00, field(4, 7));
    EXPECT_TRUE(ata_Sent().empty());
    // A list that ends inside its page: PARAMETER LIST LENGTH ERROR.
    const Reply cut = run({0x15, 0x10, 0, 0, 8, 0}, 0, shortList);
    EXPECT_EQ(cut.status, STATUS_NOT_SUPPORTED);
    expect_Sense(cut, 0x05, 0x1A, 0x00, sat_test::no_Specific());
    EXPECT_TRUE(ata_Sent().empty());
}
} // namespace

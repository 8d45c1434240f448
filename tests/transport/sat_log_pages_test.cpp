// LOG SENSE and LOG SELECT through the translator: every log page of the two
// simulated drives (sim_sat_fixtures.cpp), written here from the page
// layouts, the refusals of the CDB, and the application client page stored
// in the host-specific logs.
#include "sat_page_bench.h"

namespace
{
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::first;
using sat_test::put_Bytes;
using sat_test::Reply;

// Fixture that adds one LOG SENSE helper to the shared bench. GoogleTest builds a new fixture
// object for each TEST_F, so drives and faults set up through the bench do not carry over between
// tests. Loops inside one test have to reopen a drive themselves when they need a fresh one.
class SatLogPages : public sat_test::SatPageBench
{
protected:
    // The page must stay below 40h, because it shares CDB byte 2 with the page control bits: page
    // 0Fh goes out as 4Fh, cumulative values. The length is used twice, as the 16-bit allocation
    // length in bytes 7-8 and as the buffer size given to run, so keep it within FFFFh or the two
    // disagree.
    Reply log_Sense(uint8_t page, uint16_t pointer = 0, uint8_t subpage = 0, uint32_t length = 512)
    {
        return run({0x4D, 0x00, static_cast<uint8_t>(0x40 | page), subpage, 0x00, static_cast<uint8_t>(pointer >> 8),
                    static_cast<uint8_t>(pointer), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                    0x00},
                   length);
    }
};

TEST_F(SatLogPages, SupportedPagesOfBothDrives)
{
    open_Hdd();
    // The page length of 8 counts the page codes after the 4-byte header, which makes 12 bytes.
    // The thirteenth, a zero, shows that nothing is written behind the page; several checks below
    // read one byte too many for the same reason.
    EXPECT_EQ(first(log_Sense(0x00).data, 13),
              Bytes({0x00, 0x00, 0x00, 0x08, 0x00, 0x03, 0x0D, 0x0F, 0x10, 0x15, 0x19, 0x2F, 0x00}));
    // With subpage FFh the entries become pairs of page and subpage: nine pairs give the length
    // 12h, and 40h in byte 0 is the bit that marks the subpage format.
    EXPECT_EQ(first(log_Sense(0x00, 0, 0xFF).data, 22),
              Bytes({0x40, 0xFF, 0x00, 0x12, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00, 0x0D, 0x00, 0x0F, 0x00, 0x10, 0x00,
                     0x15, 0x00, 0x19, 0x00, 0x2F, 0x00}));
    open_Zoned();
    // Being listed does not mean that a page can be read: 19h is in this list, yet
    // StatisticsPagesOfTheZonedDrive expects its read to be refused.
    EXPECT_EQ(first(log_Sense(0x00).data, 11), Bytes({0x00, 0x00, 0x00, 0x06, 0x00, 0x10, 0x11, 0x15, 0x19, 0x2F, 0x00}));
}

TEST_F(SatLogPages, StatisticsPagesOfTheHardDrive)
{
    open_Hdd();
    // Two parameters of 8 bytes each, a 4-byte header and a 4-byte value, make the length 10h.
    // Parameter 0004h holds 11h (17) and parameter 0006h holds 3.
    EXPECT_EQ(first(log_Sense(0x03).data, 21), Bytes({0x03, 0x00, 0x00, 0x10, 0x00, 0x04, 0x02, 0x04, 0x00, 0x00, 0x00,
                                                      0x11, 0x00, 0x06, 0x02, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00}));
    // Past the recovery attempts: only the uncorrectable errors.
    EXPECT_EQ(first(log_Sense(0x03, 5).data, 12),
              Bytes({0x03, 0x00, 0x00, 0x08, 0x00, 0x06, 0x02, 0x04, 0x00, 0x00, 0x00, 0x03}));
    // -5 C is shown as 0; the reference 70 C keeps the page.
    EXPECT_EQ(first(log_Sense(0x0D).data, 17), Bytes({0x0D, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00,
                                                      0x00, 0x01, 0x03, 0x02, 0x00, 0x46, 0x00}));
    // 1000 hours = 60000 minutes = EA60h.
    Bytes scan(20, 0);
    put_Bytes(scan, 0, {0x15, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x0C, 0x00, 0x00, 0xEA, 0x60});
    EXPECT_EQ(first(log_Sense(0x15).data, 20), scan);
    Bytes general(72, 0);
    // The length 44h is 68: a 4-byte parameter header and 40h (64) bytes of data, which is eight
    // 8-byte counters. Four are filled in below; the other four must read as the zeros the vector
    // starts with.
    put_Bytes(general, 0, {0x19, 0x00, 0x00, 0x44, 0x00, 0x01, 0x03, 0x40});
    put_Bytes(general, 8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x58});    // 7000 reads
    put_Bytes(general, 16, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x88});   // 5000 writes
    put_Bytes(general, 24, {0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});   // blocks received
    put_Bytes(general, 32, {0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x01});   // blocks transmitted
    EXPECT_EQ(first(log_Sense(0x19).data, 72), general);
    EXPECT_EQ(first(log_Sense(0x2F).data, 12),
              Bytes({0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 41, 0x00}));
}

TEST_F(SatLogPages, StatisticsPagesOfTheZonedDrive)
{
    open_Zoned();
    // One 8-byte parameter, code 0001h, whose value 7 sits in its last byte.
    EXPECT_EQ(first(log_Sense(0x11).data, 12),
              Bytes({0x11, 0x00, 0x00, 0x08, 0x00, 0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x07}));
    Bytes scan(20, 0);
    put_Bytes(scan, 0, {0x15, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x04, 0xB0});   // 1200 minutes
    EXPECT_EQ(first(log_Sense(0x15).data, 20), scan);
    // Threshold exceeded; no SCT, so no temperature.
    EXPECT_EQ(first(log_Sense(0x2F).data, 11),
              Bytes({0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x5D, 0x10, 0xFF}));
    // No usable general statistic; pages the drive cannot answer.
    for (const uint8_t page : {0x19, 0x03, 0x0D, 0x0F, 0x30})
    {
        const Reply reply = log_Sense(page);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED) << int(page);
        // The field pointer names CDB byte 2, bit 5, the top bit of the page code; bits 7 and 6
        // above it belong to the page control field.
        expect_Sense(reply, 0x05, 0x24, 0x00, field(2, 5));
    }
}

// The hard drive's SCT status holds 41 C at byte 200. Only the two defined
// layouts, versions 0002h and 0003h, give the exceptions page a temperature;
// a sector of any other version (the ones before them, the next one, all
// ones) gives none: the parameter's byte 10 stays FFh.
TEST_F(SatLogPages, ExceptionsTemperatureOnlyFromADefinedSctStatusLayout)
{
    const struct
    {
        uint16_t version;
        uint8_t temperature;
    } rows[] = {{0x0000, 0xFF}, {0x0001, 0xFF}, {0x0002, 41}, {0x0003, 41}, {0x0004, 0xFF}, {0xFFFF, 0xFF}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        sim::SimDriveSpec spec = sim::sat_Hdd_512();
        // The layout version is the first little-endian word of log E0h. It is changed in a fresh
        // copy of the specification before the drive is opened, so one row cannot influence the
        // next.
        sim::put_Le_Bytes(spec.ataLogs[0xE0], 0, row.version, 2);
        open(spec, "/dev/sg" + std::to_string(host.drives().size()));
        EXPECT_EQ(first(log_Sense(0x2F).data, 11),
                  Bytes({0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, row.temperature}));
    }
}

// Builds the whole page with empty results, not just its header: 4 bytes and 20 parameters of 20
// bytes make 404, so the page length is 0190h (400). Tests overlay the results they expect on the
// zero data.
Bytes self_Test_Header()
{
    Bytes page(404, 0);
    put_Bytes(page, 0, {0x10, 0x00, 0x01, 0x90});
    for (uint16_t code = 1; code <= 20; ++code)
    {
        // Codes count from 1 but places from 0, hence the code - 1: parameter 1 starts at byte 4
        // and parameter 20 at byte 384, ending exactly at 404. Each has 4 header bytes and 10h
        // bytes of data.
        put_Bytes(page, 4 + 20 * (code - 1), {0x00, static_cast<uint8_t>(code), 0x03, 0x10});
    }
    return page;
}

TEST_F(SatLogPages, SelfTestResultsNewestFirst)
{
    open_Hdd();
    Bytes page = self_Test_Header();
    // Descriptor 3: extended captive, failed with status 7 at LBA 1234h.
    put_Bytes(page, 8, {0xC7, 0x05, 0x03, 0xDE, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x03, 0x40, 0x87, 0x00});
    // Descriptor 2: extended off-line, passed; descriptor 1: short off-line.
    put_Bytes(page, 28, {0x40, 0x00, 0x03, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Offsets 8, 28 and 48 are the data of parameters 1, 2 and 3. Their power-on hours fall from
    // 03DEh (990) through 03B6h (950) to 0384h (900), which is what proves the order. A passed
    // test has FFh in all eight address bytes and zero sense bytes.
    put_Bytes(page, 48, {0x20, 0x00, 0x03, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(first(log_Sense(0x10).data, 404), page);

    // From parameter 2 on: the older tests move up to the first places.
    Bytes fromTwo(404, 0);
    // The expected length stays 0190h although codes 2 to 20 fill just 19 places; the last 20
    // bytes remain zero.
    put_Bytes(fromTwo, 0, {0x10, 0x00, 0x01, 0x90});
    for (uint16_t code = 2; code <= 20; ++code)
    {
        put_Bytes(fromTwo, 4 + 20 * (code - 2), {0x00, static_cast<uint8_t>(code), 0x03, 0x10});
    }
    // These 40 bytes are the data of parameters 2 and 3, each followed by the header of the next
    // parameter. The copied headers land at bytes 24 and 44, where the loop has already put the
    // same codes 3 and 4.
    std::copy(page.begin() + 28, page.begin() + 68, fromTwo.begin() + 8);
    EXPECT_EQ(first(log_Sense(0x10, 2).data, 404), fromTwo);

    open_Zoned();   // never self-tested
    EXPECT_EQ(first(log_Sense(0x10).data, 404), self_Test_Header());
}

TEST_F(SatLogPages, SelfTestIndexFromTheDriveStaysInsideItsLog)
{
    struct Case
    {
        const char* name;
        uint16_t index;
        size_t pages;
        Bytes expected1;   // data of parameter 1
    };
    Bytes later(16, 0);
    // The upper three bits of A1h hold self-test code 5 (short captive) and the low four the
    // status 1. The status comes back in the last sense byte as 80h plus its value: 81h here, 87h
    // for a status of 7.
    put_Bytes(later, 0, {0xA1, 0x09, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x40, 0x81, 0x00});
    put_Bytes(later, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Behind its 4-byte header a log page holds 19 descriptors of 26 bytes (4 + 19 x 26 = 498), so
    // page 0 has descriptors 1 to 19 and page 1 starts with 20. Index 25 is therefore place 5,
    // counted from 0, on page 1, and 20 is the smallest index that a one-page log cannot hold.
    // Both unusable indexes must give an empty parameter and still succeed.
    const Case cases[] = {
        {"descriptor 25 on the second page", 25, 2, later},
        {"an index past the log", 0xFFFF, 2, Bytes(16, 0)},
        {"an index past page 0 of a one-page log", 20, 1, Bytes(16, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open_Hdd();
        // A reference to the log inside the simulated drive, so the edits below act on the drive
        // directly. It has to be taken after open_Hdd, which sets up the drive for this case.
        Bytes& log = drive->spec.ataLogs[0x07];
        log.assign(c.pages * 512, 0);
        log[0] = 0x01;
        // The index of the newest descriptor is a little-endian word in bytes 2-3 of page 0.
        log[2] = static_cast<uint8_t>(c.index);
        log[3] = static_cast<uint8_t>(c.index >> 8);
        if (c.pages > 1)
        {
            // Descriptor 25: page 1, sixth place. Short captive (81h), status 1.
            const size_t at = 512 + 4 + 26 * 5;
            // Source bytes of the expected result: the high half of 10h is the status 1, 2Ah 00h
            // are the hours in little-endian order (002Ah), and 09h moves to the second byte of
            // the parameter data.
            put_Bytes(log, at, {0x81, 0x10, 0x2A, 0x00, 0x09});
            Bytes second(log.begin() + 512, log.end());
            // Each 512-byte page is sealed separately and after its last change, because the seal
            // belongs to the finished contents. Page 0 follows below, once the index is in place.
            sim::seal_Page(second);
            std::copy(second.begin(), second.end(), log.begin() + 512);
        }
        Bytes page0(log.begin(), log.begin() + 512);
        sim::seal_Page(page0);
        std::copy(page0.begin(), page0.end(), log.begin());
        const Reply reply = log_Sense(0x10);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        // Skips the 4-byte page header and the 4-byte parameter header to compare the 16 data
        // bytes of parameter 1.
        EXPECT_EQ(Bytes(reply.data.begin() + 8, reply.data.begin() + 24), c.expected1);
    }
}

TEST_F(SatLogPages, SelfTestResultsFromTheSmartLog)
{
    struct Case
    {
        const char* name;
        uint8_t index;
        Bytes expected1;   // data of parameter 1
    };
    const Case cases[] = {
        // Descriptor 2: short captive, failed with status 7 at LBA ABCDEFh.
        {"index 2", 2, {0xA7, 0x03, 0x01, 0x02, 0, 0, 0, 0, 0x00, 0xAB, 0xCD, 0xEF, 0x03, 0x40, 0x87, 0x00}},
        // 21 descriptors fit the sector; an index past them names none.
        {"index past the sector", 200, Bytes(16, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tDevice& dev = open_Hdd();
        // Without general purpose logging the translator has to take the self-test results from
        // SMART log 06h instead of log 07h.
        dev.drive_info.ata_Options.generalPurposeLoggingSupported = false;
        Bytes log(512, 0);
        log[0] = 0x01;
        // Descriptors here are 24 bytes long after a 2-byte revision, so descriptor 2 starts at
        // 26. The hours 02h 01h become 0102h and the LBA bytes EFh CDh ABh 00h become 00ABCDEFh.
        // Of 78h just the high half, the status 7, reaches the result.
        put_Bytes(log, 2 + 24, {0x81, 0x78, 0x02, 0x01, 0x03, 0xEF, 0xCD, 0xAB, 0x00});
        // The index is a single byte at 508, behind the last descriptor, which ends at 2 + 21 x 24
        // = 506. It must be set before the page is sealed.
        log[508] = c.index;
        sim::seal_Page(log);
        drive->spec.ataLogs[0x06] = log;
        const Reply reply = log_Sense(0x10);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(Bytes(reply.data.begin() + 8, reply.data.begin() + 24), c.expected1);
        EXPECT_EQ(ata_Sent().back().command, 0xB0);   // SMART READ LOG
    }
}

TEST_F(SatLogPages, AtaPassThroughResults)
{
    tDevice& dev = open_Hdd();
    // Results are planted in the device structure without sending a pass-through command. The
    // array index is the parameter code, so entry 14 is read back as parameter 000Eh.
    ataReturnTFRs& newest = dev.drive_info.softSATFlags.ataPassthroughResults[14];
    newest.status = 0x51;
    newest.error = 0x04;
    newest.lbaLo = 0x11;
    newest.lbaHiExt = 0x22;
    newest.device = 0x40;
    const Reply reply = log_Sense(0x16, 14);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // The length 12h is a 4-byte parameter header plus a 14-byte descriptor. Each extended
    // register comes before its normal one: 00h 11h is the low LBA pair, and 22h 00h the high
    // pair. Device 40h and status 51h close the descriptor.
    EXPECT_EQ(first(reply.data, 23), Bytes({0x16, 0x00, 0x00, 0x12, 0x00, 0x0E, 0x03, 0x0E, 0x09, 0x0C, 0x01, 0x04,
                                            0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x22, 0x00, 0x40, 0x51, 0x00}));
    const Reply all = log_Sense(0x16, 0);
    EXPECT_EQ(first(all.data, 4), Bytes({0x16, 0x00, 0x01, 0x0E}));   // 15 x 18
    const Reply refused = log_Sense(0x16, 15);
    EXPECT_EQ(refused.status, STATUS_NOT_SUPPORTED);
    expect_Sense(refused, 0x05, 0x24, 0x00, sat_test::no_Specific());
}

TEST_F(SatLogPages, RefusedFields)
{
    open_Hdd();
    struct Case
    {
        const char* name;
        Bytes cdb;
        uint16_t fieldPointer;
        uint8_t bit;
    };
    // These CDBs are written out because log_Sense cannot produce bad flag or page control bits. A
    // pointer names the top bit of the offending field, not the wrong bit itself: a parameter
    // pointer of 7 lies in byte 6, yet the sense points to byte 5, bit 7.
    const Case cases[] = {
        {"PPC", {0x4D, 0x02, 0x40, 0, 0, 0, 0, 0x02, 0x00, 0}, 1, 1},
        {"byte 4", {0x4D, 0x00, 0x40, 0, 0x08, 0, 0, 0x02, 0x00, 0}, 4, 3},
        {"current values", {0x4D, 0x00, 0x00, 0, 0, 0, 0, 0x02, 0x00, 0}, 2, 7},
        {"subpage of 03h", {0x4D, 0x00, 0x43, 0x01, 0, 0, 0, 0x02, 0x00, 0}, 3, 7},
        {"subpage 01h of 00h", {0x4D, 0x00, 0x40, 0x01, 0, 0, 0, 0x02, 0x00, 0}, 3, 7},
        {"no solid state statistics", {0x4D, 0x00, 0x51, 0, 0, 0, 0, 0x02, 0x00, 0}, 2, 5},
        {"read errors past 6", {0x4D, 0x00, 0x43, 0, 0, 0, 7, 0x02, 0x00, 0}, 5, 7},
        {"temperature past 1", {0x4D, 0x00, 0x4D, 0, 0, 0, 2, 0x02, 0x00, 0}, 5, 7},
        {"self-test past 20", {0x4D, 0x00, 0x50, 0, 0, 0, 21, 0x02, 0x00, 0}, 5, 7},
        {"scan results past 0", {0x4D, 0x00, 0x55, 0, 0, 0, 1, 0x02, 0x00, 0}, 5, 7},
        {"exceptions past 0", {0x4D, 0x00, 0x6F, 0, 0, 0, 1, 0x02, 0x00, 0}, 5, 7},
        {"application client past 511", {0x4D, 0x00, 0x4F, 0, 0, 0x02, 0x00, 0x02, 0x00, 0}, 5, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 512);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x24, 0x00, field(c.fieldPointer, c.bit));
        // A refused command must leave the data buffer as zeros.
        EXPECT_EQ(reply.data, Bytes(512, 0));
    }
    // SMART off: the exceptions page is a feature not enabled.
    drive->smartEnabled = false;
    // Bit 0 of word 85, clear in 7468h, says whether SMART is enabled. The identify data held by
    // the device is changed together with the simulated drive so that both tell the same story.
    device->drive_info.IdentifyData.ata.Word[85] = 0x7468;
    const Reply off = log_Sense(0x2F);
    EXPECT_EQ(off.status, STATUS_NOT_SUPPORTED);
    expect_Sense(off, 0x0B, 0x67, 0x0B, sat_test::no_Specific());
}

// Each page takes parameter pointers up to its last parameter (the refusals
// one step past them are in RefusedFields).
TEST_F(SatLogPages, ParameterPointersAtTheirLimits)
{
    struct Case
    {
        bool zoned;
        uint8_t page;
        uint16_t last;
    };
    const Case cases[] = {{false, 0x03, 6},  {false, 0x0D, 1}, {false, 0x10, 20}, {false, 0x15, 0}, {false, 0x2F, 0},
                          {false, 0x0F, 511}, {true, 0x11, 1},  {false, 0x19, 1},  {false, 0x16, 14}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "page " << std::hex << int(c.page));
        if (c.zoned)
        {
            open_Zoned();
        }
        else
        {
            open_Hdd();
        }
        const Reply atLast = log_Sense(c.page, c.last);
        EXPECT_EQ(atLast.status, STATUS_SUCCESS);
        // The mask drops the two flag bits above the page code in byte 0.
        EXPECT_EQ(atLast.data[0] & 0x3F, c.page);
        // These are the pages whose pointer limit has no row in RefusedFields, so the step past it
        // is checked here.
        if (c.page == 0x11 || c.page == 0x19 || c.page == 0x16)
        {
            // Page 16h refuses without a field pointer.
            const Reply past = log_Sense(c.page, static_cast<uint16_t>(c.last + 1));
            EXPECT_EQ(past.status, STATUS_NOT_SUPPORTED);
            expect_Sense(past, 0x05, 0x24, 0x00, c.page == 0x16 ? sat_test::no_Specific() : field(5, 7));
        }
    }
    // Read errors: pointers up to 4 start at parameter 0004h, 5 and 6 at 0006h.
    open_Hdd();
    EXPECT_EQ(first(log_Sense(0x03, 4).data, 6), Bytes({0x03, 0x00, 0x00, 0x10, 0x00, 0x04}));
    EXPECT_EQ(first(log_Sense(0x03, 5).data, 6), Bytes({0x03, 0x00, 0x00, 0x08, 0x00, 0x06}));
    // No parameter to give: past pointer 4 the pointer is wrong, up to it the page is empty.
    device->drive_info.softSATFlags.rotatingMediaStatisticsSupported = false;
    // Clears the first statistic of page 4 in log 04h, at byte 4 x 512 + 8 = 2056, including its
    // flags byte, so it no longer counts as supported. With the rotating media statistics switched
    // off above, neither parameter 0004h nor 0006h has a source.
    std::fill_n(drive->spec.ataLogs[0x04].begin() + 4 * 512 + 8, 8, uint8_t{0});
    expect_Sense(log_Sense(0x03, 5), 0x05, 0x24, 0x00, field(5, 7));
    expect_Sense(log_Sense(0x03, 4), 0x05, 0x24, 0x00, field(2, 5));
}

TEST_F(SatLogPages, FailedStatisticsReadGivesTheDrivesSense)
{
    open_Hdd();
    // Reading a log can go out as READ LOG EXT (2Fh) or as READ LOG DMA EXT (47h). Both get the
    // fault, so the test does not depend on which one is chosen.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x47));
    const Reply reply = log_Sense(0x0D);
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    expect_Sense(reply, 0x0B, 0x00, 0x00, sat_test::no_Specific());
    const Reply selfTest = log_Sense(0x10);
    // Page 10h reports a failed read as STATUS_ABORTED where page 0Dh gives STATUS_FAILURE;
    // callers see a different status depending on the page.
    EXPECT_EQ(selfTest.status, STATUS_ABORTED);
}

// ---- Application client page -----------------------------------------------

Bytes client_Parameter(uint16_t code, uint8_t fill)
{
    // A stored parameter is 256 bytes: a 4-byte header and FCh (252) bytes of fill. Control byte
    // 83h has DU set and both format and linking bits set, the form that the select accepts.
    Bytes parameter(256, fill);
    put_Bytes(parameter, 0, {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0x83, 0xFC});
    return parameter;
}

// Bit 0 of the flags is SP, which saves the parameters, and bit 1 is PCR, which resets them. The
// length is what the CDB claims, so a test can make it differ from the list that it hands over.
Bytes select_Cdb(uint8_t flags, uint16_t length)
{
    return {0x4C, flags, 0x4F, 0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
}

TEST_F(SatLogPages, ApplicationClientParametersAreStoredInTheirSlots)
{
    open_Hdd();
    Bytes list = {0x0F, 0x00, 0x01, 0x00};
    // Each log from 90h to 9Fh holds 8192 / 256 = 32 parameters. Code 0021h is 33 = 1 x 32 + 1, so
    // it belongs in log 91h, slot 1, at byte 256.
    const Bytes parameter = client_Parameter(0x0021, 0x5A);
    list.insert(list.end(), parameter.begin(), parameter.end());
    const Reply stored = run(select_Cdb(0x01, 260), 0, list);
    ASSERT_EQ(stored.status, STATUS_SUCCESS);
    // Only slot 1 of log 91h changed.
    Bytes expected91(8192, 0);
    std::copy(parameter.begin(), parameter.end(), expected91.begin() + 256);
    EXPECT_EQ(drive->spec.ataLogs[0x91], expected91);
    // Guards against a write that gets the slot right but picks the first log.
    EXPECT_EQ(drive->spec.ataLogs[0x90], Bytes(8192, 0));

    const Reply read = log_Sense(0x0F, 0x21, 0, 260);
    Bytes page = {0x0F, 0x00, 0x01, 0x00};
    page.insert(page.end(), parameter.begin(), parameter.end());
    EXPECT_EQ(read.data, page);
    // Allocation length 4: the header alone.
    EXPECT_EQ(log_Sense(0x0F, 0, 0, 4).data, Bytes({0x0F, 0x00, 0x00, 0x00}));
}

TEST_F(SatLogPages, ApplicationClientResetAndLastParameter)
{
    open_Hdd();
    // SP and PCR together with an empty list reset the parameters; no data is sent.
    ASSERT_EQ(run(select_Cdb(0x03, 0)).status, STATUS_SUCCESS);
    // Parameter 01FFh: slot 31 of log 9Fh, its own code and zero data.
    const Reply last = log_Sense(0x0F, 0x01FF, 0, 260);
    Bytes expected = {0x0F, 0x00, 0x01, 0x00};
    const Bytes parameter = client_Parameter(0x01FF, 0x00);
    expected.insert(expected.end(), parameter.begin(), parameter.end());
    EXPECT_EQ(last.data, expected);
    // Looks at the drive's own log, at byte 31 x 256 = 7936, to show that the reset stores the
    // parameter header and that the read above did not merely make it up.
    EXPECT_EQ(Bytes(drive->spec.ataLogs[0x9F].begin() + 31 * 256, drive->spec.ataLogs[0x9F].begin() + 31 * 256 + 4),
              Bytes({0x01, 0xFF, 0x83, 0xFC}));
}

// Whole 256-byte parameters fit the allocation length after its 4 header
// bytes, from the pointer up to 01FFh; pointer 512 is past the last code.
TEST_F(SatLogPages, ApplicationClientLengthsAndPointerAtTheirEdges)
{
    open_Hdd();
    ASSERT_EQ(run(select_Cdb(0x03, 0)).status, STATUS_SUCCESS);   // every parameter its own code
    struct Case
    {
        uint16_t pointer;
        uint32_t allocation;
        uint16_t pageLength;
    };
    // The page length is 256 times the whole parameters that fit behind the header: 259 leaves 255
    // bytes and gives none, 260 gives one, 515 leaves 511 and still gives one, and 516 gives two.
    const Case cases[] = {
        {0, 259, 0}, {0, 260, 256}, {0, 515, 256}, {0, 516, 512},
        {0x01FE, 772, 512},   // three would fit; two codes are left
        {0x01FF, 260, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pointer << " " << c.allocation);
        const Reply reply = log_Sense(0x0F, c.pointer, 0, c.allocation);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(first(reply.data, 4), Bytes({0x0F, 0x00, static_cast<uint8_t>(c.pageLength >> 8),
                                               static_cast<uint8_t>(c.pageLength)}));
        for (uint32_t at = 4; at < 4u + c.pageLength; at += 256)
        {
            // Each parameter must carry its own code, counted on from the pointer: from 01FEh,
            // byte 4 holds 01FEh and byte 260 holds 01FFh.
            EXPECT_EQ(reply.data[at] << 8 | reply.data[at + 1], c.pointer + (at - 4) / 256);
        }
    }
    const Reply past = log_Sense(0x0F, 0x0200, 0, 260);
    EXPECT_EQ(past.status, STATUS_NOT_SUPPORTED);
    expect_Sense(past, 0x05, 0x24, 0x00, field(5, 7));

    // The parameter at byte 4 (here its control byte with DU clear) is
    // checked only when both the page length and the list reach it: a page
    // length of 4 ends the select before any check, 5 reaches it; a list of
    // 7 bytes holds no whole parameter header, one of 8 does.
    struct Reach
    {
        const char* name;
        uint16_t pageLength;
        uint16_t listLength;
        bool checked;
    };
    const Reach reaches[] = {
        {"page length 4", 4, 260, false},
        {"page length 5", 5, 260, true},
        {"list of 7 bytes", 0x0100, 7, false},
        {"list of 8 bytes", 0x0100, 8, true},
    };
    for (const Reach& c : reaches)
    {
        SCOPED_TRACE(c.name);
        Bytes list = {0x0F, 0x00, static_cast<uint8_t>(c.pageLength >> 8), static_cast<uint8_t>(c.pageLength)};
        const Bytes parameter = client_Parameter(0x0002, 0x3C);
        list.insert(list.end(), parameter.begin(), parameter.end());
        list[6] = 0x03;
        // Cuts the list to the length in the CDB. Left at different sizes, the two would no longer
        // test a list that really ends there. The minimum keeps resize from padding a shorter list
        // with zeros.
        list.resize(std::min<size_t>(list.size(), c.listLength));
        clear_Log();
        const Reply reply = run(select_Cdb(0x01, c.listLength), 0, list);
        if (c.checked)
        {
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            expect_Sense(reply, 0x05, 0x26, 0x00, field(6, 7, false));
        }
        else
        {
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
        }
        // Holds for the accepted lists too: they end before a parameter is taken, so success here
        // stores nothing.
        EXPECT_TRUE(ata_Sent().empty());
    }
    // Codes up to 01FFh are stored; 0200h is past the last.
    for (const auto& [code, stored] : {std::pair<uint16_t, bool>{0x01FF, true}, {0x0200, false}})
    {
        SCOPED_TRACE(code);
        Bytes list = {0x0F, 0x00, 0x01, 0x00};
        const Bytes parameter = client_Parameter(code, 0x6B);
        list.insert(list.end(), parameter.begin(), parameter.end());
        clear_Log();
        const Reply reply = run(select_Cdb(0x01, 260), 0, list);
        if (stored)
        {
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            EXPECT_EQ(Bytes(drive->spec.ataLogs[0x9F].begin() + 31 * 256, drive->spec.ataLogs[0x9F].end()), parameter);
        }
        else
        {
            EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
            expect_Sense(reply, 0x05, 0x26, 0x00, field(4, 7, false));
            EXPECT_TRUE(ata_Sent().empty());
        }
    }
}

TEST_F(SatLogPages, ApplicationClientLogFailuresAreFailures)
{
    open_Hdd();
    // Writes can likewise use WRITE LOG EXT (3Fh) or WRITE LOG DMA EXT (57h), so both are made to
    // fail.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x3F));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x57));
    Bytes list = {0x0F, 0x00, 0x01, 0x00};
    const Bytes parameter = client_Parameter(0x0005, 0x77);
    list.insert(list.end(), parameter.begin(), parameter.end());
    const Reply stored = run(select_Cdb(0x01, 260), 0, list);
    EXPECT_EQ(stored.status, STATUS_FAILURE);
    expect_Sense(stored, 0x0B, 0x00, 0x00, sat_test::no_Specific());
    // Parameter 5 would go to slot 5 of log 90h, which must still be all zeros after the failed
    // write.
    EXPECT_EQ(drive->spec.ataLogs[0x90], Bytes(8192, 0));
}

TEST_F(SatLogPages, ApplicationClientListsAreCheckedBeforeAnyWrite)
{
    open_Hdd();
    struct Case
    {
        const char* name;
        uint16_t offset;
        uint8_t value;
        uint16_t fieldPointer;
        uint8_t bit;
    };
    // Offsets count from the start of the list: bytes 0-3 are the page header and 4-7 the
    // parameter header. Each row changes one byte of a valid list, so the refusal can have no
    // other cause. The expected bit is the highest of the field, as with format and linking, bits
    // 1-0, reported at bit 1.
    const Case cases[] = {
        {"code 0200h", 4, 0x02, 4, 7},
        {"DU clear", 6, 0x03, 6, 7},
        {"TSD", 6, 0xA3, 6, 5},
        {"format and linking", 6, 0x81, 6, 1},
        {"parameter length", 7, 0x10, 7, 7},
        {"subpage", 1, 0x01, 1, 7},
        {"DS", 0, 0x8F, 0, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes list = {0x0F, 0x00, 0x01, 0x00};
        const Bytes parameter = client_Parameter(0x0001, 0x11);
        list.insert(list.end(), parameter.begin(), parameter.end());
        list[c.offset] = c.value;
        clear_Log();
        const Reply reply = run(select_Cdb(0x01, 260), 0, list);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x26, 0x00, field(c.fieldPointer, c.bit, false));
        EXPECT_TRUE(ata_Sent().empty());
    }
    // SP clear; a list length past the bytes handed over.
    expect_Sense(run(select_Cdb(0x00, 4), 0, Bytes(4, 0)), 0x05, 0x24, 0x00, field(1, 0));
    // The CDB claims 260 bytes but 4 are handed over. The fault is in the CDB, so the sense is 24h
    // and points to the parameter list length in byte 7, unlike the 26h used for bad list
    // contents.
    const Reply tooLong = run(select_Cdb(0x01, 260), 0, Bytes({0x0F, 0x00, 0x01, 0x00}));
    EXPECT_NE(tooLong.status, STATUS_SUCCESS);
    expect_Sense(tooLong, 0x05, 0x24, 0x00, field(7, 7));
}
} // namespace

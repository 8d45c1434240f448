// ZONE MANAGEMENT IN and OUT through the translator to a simulated zoned
// SATA drive (four zones of 10000h blocks, the first conventional).
#include "sat_test_bench.h"

#include "byte_order.h"

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::Reply;

class SatZones : public sat_test::SatBench
{
protected:
    // The usual 40000h blocks divided by 10000h give the four zones. The zoned type is set on the
    // device record by hand; without it the translator is expected to refuse the zone commands.
    tDevice& open_Zoned()
    {
        tDevice& dev = open_Sata([](sim::SimDriveSpec& spec) { spec.zoneSizeLbas = 0x10000; });
        dev.drive_info.zonedDeviceType = ZONED_TYPE_HOST_MANAGED;
        return dev;
    }
    // Byte 14 holds the reporting options in its low bits and the PARTIAL bit at 80h.
    static Bytes report_Cdb(uint64_t locator, uint32_t allocation, uint8_t byte14 = 0)
    {
        Bytes cdb(16, 0);
        cdb[0] = 0x95;
        put_Be(cdb, 2, locator, 8);
        put_Be(cdb, 10, allocation, 4);
        cdb[14] = byte14;
        return cdb;
    }
    static Bytes action_Cdb(uint8_t serviceAction, uint64_t zoneId, bool all)
    {
        Bytes cdb(16, 0);
        cdb[0] = 0x94;
        cdb[1] = serviceAction;
        put_Be(cdb, 2, zoneId, 8);
        cdb[14] = all ? 1 : 0;
        return cdb;
    }
};

TEST_F(SatZones, ReportZonesTurnsTheDrivesFieldsBigEndian)
{
    open_Zoned();
    drive->ata.zones.clear();
    const Reply reply = run(report_Cdb(0, 512), 512);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // The list length counts 64 bytes per zone and leaves out the 64-byte header: four zones give
    // 256.
    EXPECT_EQ(be32_At(reply.data, 0), 4U * 64);
    EXPECT_EQ(be64_At(reply.data, 8), 0x3FFFFU);
    EXPECT_EQ(reply.data[64], 1);
    // Zone descriptors start at byte 64 and follow every 64 bytes. Within one, the length is at 8,
    // the start at 16 and the write pointer at 24, so 256 + 16 is the start of the fourth zone.
    EXPECT_EQ(be64_At(reply.data, 64 + 8), 0x10000U);
    EXPECT_EQ(be64_At(reply.data, 128 + 16), 0x10000U);
    EXPECT_EQ(be64_At(reply.data, 128 + 24), 0x10000U);
    EXPECT_EQ(be64_At(reply.data, 256 + 16), 0x30000U);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x4A, 0x00, 1, 0, 0x40}}));
    EXPECT_EQ(reply.residual, 0U);
    // The page goes straight to a larger buffer: the answer is the page.
    EXPECT_EQ(run(report_Cdb(0, 512), 1024).residual, 512U);

    // An allocation length that is no multiple of 512 reads one page and
    // copies no more than asked.
    clear_Log();
    // Starting at the third zone leaves two zones to report. Byte 14 of the CDB, 81h, must reach
    // the drive as the high byte of the feature register, hence 8100h below.
    const Reply shortOne = run(report_Cdb(0x20000, 100, 0x80 | 0x01), 200);
    ASSERT_EQ(shortOne.status, STATUS_SUCCESS);
    EXPECT_EQ(be32_At(shortOne.data, 0), 2U * 64);
    EXPECT_EQ(be64_At(shortOne.data, 64 + 16), 0x20000U);
    // A whole 512-byte page is read for these 100 bytes, so the rest of it must not spill into the
    // caller's buffer.
    EXPECT_EQ(Bytes(shortOne.data.begin() + 100, shortOne.data.end()), Bytes(100, 0));
    EXPECT_EQ(shortOne.residual, 100U);
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x4A, 0x8100, 1, 0x20000, 0x40}}));
}

TEST_F(SatZones, AnAllocationLengthPastTheBufferReadsOnlyWhatTheBufferHolds)
{
    open_Zoned();
    const Reply reply = run(report_Cdb(0, 4096), 512);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.data.size(), 512U);
    EXPECT_EQ(be32_At(reply.data, 0), 4U * 64);
    // One page, not the eight that 4096 bytes would ask for: the buffer of 512 bytes sets the
    // limit.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x4A, 0x00, 1, 0, 0x40}}));
}

TEST_F(SatZones, ZoneActionsAndTheirFailures)
{
    struct Case
    {
        const char* name;
        uint8_t serviceAction;
        uint64_t zoneId;
        bool all;
        uint16_t feature;
        uint8_t condition;   // of zone 1 afterwards
    };
    // The feature's low byte is the service action, and "all" adds 0100h. The cases share one
    // drive and build on each other: zone 1 is opened, closed to empty because nothing was
    // written, finished to full, then reset to empty.
    const Case cases[] = {
        {"open", 0x03, 0x10000, false, 0x0003, 0x3},
        {"close", 0x01, 0x10000, false, 0x0001, 0x1},
        {"finish", 0x02, 0x10000, false, 0x0002, 0xE},
        {"reset all", 0x04, 0, true, 0x0104, 0x1},
    };
    open_Zoned();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clear_Log();
        const Reply reply = run(action_Cdb(c.serviceAction, c.zoneId, c.all));
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        expect_Sense(reply, 0, 0, 0, no_Specific());
        EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x9F, c.feature, 0, c.zoneId, 0x40}}));
        EXPECT_EQ(drive->ata.zones[1].condition, c.condition);
    }
    // A zone ID that starts no zone: the drive aborts, and the status says so.
    const Reply failed = run(action_Cdb(0x03, 0x10001, false));
    EXPECT_EQ(failed.status, STATUS_FAILURE);
    expect_Sense(failed, 0x0B, 0x00, 0x00, no_Specific());

    // The failed open above did reach the drive, so the log is cleared before the requests that
    // must be refused without a command.
    clear_Log();
    const Reply unknown = run(action_Cdb(0x05, 0, false));
    EXPECT_EQ(unknown.status, STATUS_NOT_SUPPORTED);
    // Points at bit 4 of byte 1, the top bit of the service action field.
    expect_Sense(unknown, 0x05, 0x24, 0x00, field(1, 4));
    // Sets the bit next to ALL, which the translator must refuse rather than ignore.
    Bytes badAll = action_Cdb(0x03, 0, false);
    badAll[14] = 0x02;
    expect_Sense(run(badAll), 0x05, 0x24, 0x00, field(14, 1));
    expect_Sense(run(report_Cdb(0, 512, 0x40), 512), 0x05, 0x24, 0x00, field(14, 6));
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatZones, ADriveThatIsNotZonedKnowsNoZoneCommands)
{
    open_Sata();
    const Reply reply = run(report_Cdb(0, 512), 512);
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    expect_Sense(reply, 0x05, 0x20, 0x00, field(0, 7));
    EXPECT_TRUE(ata_Sent().empty());
}
} // namespace

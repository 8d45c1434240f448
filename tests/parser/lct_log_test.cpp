// The long command timeout log: header check, the walk of the event ring in
// both layouts, and the JSON and metric outputs compared whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lct_debug_log.h"
#include "parser_globals.h"
#include "sim_event_logs.h"
#include "tessaly_json.h"

using namespace tessaly_parser;
using sim::Bytes;

namespace
{
// Lets a unique_ptr release a whole tree through json_Node_Delete, so a test that returns early on
// a failed ASSERT still frees its root.
struct nodeDeleter
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

// Only borrows the node, so the caller's ownedNode stays its owner. A null text becomes an empty
// string, because building a std::string from a null pointer is undefined; the comparison then
// fails with a readable message.
std::string written(jsonTreeNode* node)
{
    char* text = json_Node_Write(node);
    std::string result = text != nullptr ? text : "";
    // The text belongs to the caller of json_Node_Write and is released only after its characters
    // have been copied into result.
    json_Text_Free(text);
    return result;
}

// Keeps the order of get_Events, so comparing the result checks the direction of the walk as well
// as which slots were read.
std::vector<uint64_t> event_Numbers(const CLCT_Debug_Log& log)
{
    std::vector<uint64_t> numbers;
    for (const lctEvent& event : log.get_Events())
    {
        numbers.push_back(event.eventNumber);
    }
    return numbers;
}

// Events in the given slots, each numbered after its slot.
sim::lctLogValues ring(uint64_t latest, uint64_t wrapped, size_t firstSlot, size_t lastSlot)
{
    sim::lctLogValues values;
    values.latestIndex = latest;
    values.wrapped = wrapped;
    // Both ends are included. A firstSlot above lastSlot fills nothing, which is how ring(0, 0, 1,
    // 0) makes a log without events.
    for (size_t slot = firstSlot; slot <= lastSlot; ++slot)
    {
        values.events[slot].eventNumber = slot;
        // The threshold also names the slot, so a test can tell that an event's other fields came
        // from the same record: slot 10 gives 1010.
        values.events[slot].threshold = 1000 + slot;
    }
    return values;
}

// Spells out an expected walk as descending runs with both ends included: {{10, 1}, {63, 11}}
// gives 10 down to 1, then 63 down to 11, which is 63 numbers.
std::vector<uint64_t> slots(std::initializer_list<std::pair<uint64_t, uint64_t>> runs)
{
    std::vector<uint64_t> list;
    for (const auto& [from, to] : runs)
    {
        // The counter is unsigned, so a run has to end at 1 or above; with an end of 0 the
        // condition would hold for every value and the loop would not stop.
        for (uint64_t slot = from; slot >= to; --slot)
        {
            list.push_back(slot);
        }
    }
    return list;
}

// One event for both layouts: the opcode, feature and sector count show up in the ATA JSON, the
// command bytes in the SCSI outputs. Several values are wider than what the JSON prints, so the
// expected texts also pin down how each one is narrowed.
sim::lctEventValues sample_Event()
{
    sim::lctEventValues event;
    event.eventNumber = 7;
    event.threshold = 600;
    event.driveActivity = 2;
    event.powerOnHours = 1000;
    // Half an hour: the metrics add it to the 1000 hours and print 1000.5, while the JSON prints
    // the milliseconds by themselves.
    event.millisecondsIntoHour = 1800000;
    event.hostLBA = 0x12345678;
    // Bits 0, 1 and 40: two causes that have a name and one that has none.
    event.causeMask = 0x0000010000000003ULL;
    event.completionTime = 700;
    event.opcode = 0x60;
    // Wider than a byte on purpose: the ATA JSON shows the low byte only, 0x1F.
    event.feature = 0x11F;
    event.sectorCount = 0xFFFFFFFF;
    // The JSON prints the low byte, 0x34 = 52, and the metrics the whole word, 4660.
    event.temperature = 0x1234;
    event.repeatCount = 3;
    // 24 bytes, with a last one that is not 0, so an output that stopped short of the final byte
    // would be noticed.
    event.cdb = {0x28, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x08, 0x00, 0xAB, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
    return event;
}
} // namespace

// With the wrapped word at 0 the walk starts at the latest index, 5, and ends at slot 1 without
// going round to slot 63.
TEST(LctLog, AnUnwrappedAtaLogListsItsEventsNewestFirst)
{
    const Bytes log = sim::lct_Ata_Log(ring(5, 0, 1, 5));
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    EXPECT_FALSE(parsed.is_SCSI());
    EXPECT_FALSE(parsed.is_Log_Wrapped());
    EXPECT_EQ(event_Numbers(parsed), (std::vector<uint64_t>{5, 4, 3, 2, 1}));
}

// All 63 event slots are filled and the newest is slot 10, so the walk runs from 10 to 1, goes
// round to 63 and ends at 11, the oldest. Each slot is met once.
TEST(LctLog, AWrappedRingIsWalkedBackwardsFromTheNewest)
{
    const Bytes ata = sim::lct_Ata_Log(ring(10, 1, 1, 63));
    const CLCT_Debug_Log parsed(ata.data(), static_cast<uint32_t>(ata.size()), false);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    EXPECT_TRUE(parsed.is_Log_Wrapped());
    EXPECT_EQ(event_Numbers(parsed), slots({{10, 1}, {63, 11}}));

    // The same log in the SCSI layout, page header in front and the caller's
    // flag clear: the page header sets the SCSI layout.
    const Bytes scsi = sim::lct_Scsi_Log(ring(10, 1, 1, 63));
    // 64 records (the header and 63 events) of 132 bytes are 8448 bytes, and the page header adds
    // 4.
    ASSERT_EQ(scsi.size(), 8452U);
    const CLCT_Debug_Log fromPage(scsi.data(), static_cast<uint32_t>(scsi.size()), false);
    ASSERT_EQ(fromPage.get_Status(), STATUS_SUCCESS);
    EXPECT_TRUE(fromPage.is_SCSI());
    EXPECT_EQ(event_Numbers(fromPage), slots({{10, 1}, {63, 11}}));
    // Slot 10's own threshold shows that the event's fields, and not just its number, are found at
    // their places in the SCSI record.
    EXPECT_EQ(fromPage.get_Events().front().threshold, 1010U);
}

// The page header is told by its page code (byte 0 bits 5-0, beside the DS
// and SPF flags in bits 7 and 6) and its subpage, which only the subpage form
// (SPF set) names: page 3Dh/02h with or without DS sets the SCSI layout,
// whatever the caller's flag.
TEST(LctLog, ThePageHeaderIsToldWithoutTheFlagBits)
{
    for (uint8_t pageByte : {uint8_t{0x7D}, uint8_t{0xFD}})
    {
        SCOPED_TRACE(static_cast<int>(pageByte));
        Bytes scsi = sim::lct_Scsi_Log(ring(3, 0, 1, 3));
        // Replaces the first byte of the page header: 7Dh is page 3Dh with SPF set, FDh the same
        // with DS set too. The caller's flag below stays false, so the SCSI layout can come only
        // from the header.
        scsi[0] = pageByte;
        const CLCT_Debug_Log parsed(scsi.data(), static_cast<uint32_t>(scsi.size()), false);
        ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
        EXPECT_TRUE(parsed.is_SCSI());
        EXPECT_EQ(event_Numbers(parsed), (std::vector<uint64_t>{3, 2, 1}));
    }
}

// Another page (3Eh, or 3Dh with another subpage, or byte 1 02h without the
// subpage form) is no page header: the bytes are taken whole, and the header
// record then does not begin where the log's layout puts it, so the header
// check refuses the log.
TEST(LctLog, AnotherPageIsNoPageHeader)
{
    // The first three rows name another page, FEh being page 3Eh with both flags set. The next two
    // are page 3Dh with subpages 3 and 1. In the last two page and subpage match, but bit 6 (SPF)
    // is clear: 3Dh has neither flag and BDh has DS alone.
    const struct
    {
        uint8_t pageByte, subpage;
    } rows[] = {{0x3E, 0x02}, {0xFE, 0x02}, {0x3C, 0x02}, {0x3D, 0x03}, {0xFD, 0x01}, {0x3D, 0x02}, {0xBD, 0x02}};
    for (const auto& r : rows)
    {
        for (bool scsiFlag : {false, true})
        {
            // The bytes are turned into int because a uint8_t would be streamed as a character.
            SCOPED_TRACE(testing::Message() << std::hex << int{r.pageByte} << "/" << int{r.subpage} << " " << scsiFlag);
            Bytes scsi = sim::lct_Scsi_Log(ring(3, 0, 1, 3));
            scsi[0] = r.pageByte;
            scsi[1] = r.subpage;
            const CLCT_Debug_Log parsed(scsi.data(), static_cast<uint32_t>(scsi.size()), scsiFlag);
            EXPECT_EQ(parsed.get_Status(), STATUS_BAD_PARAMETER);
            // With no page header recognised nothing overrides the caller's flag, so is_SCSI gives
            // it back even though the log is refused.
            EXPECT_EQ(parsed.is_SCSI(), scsiFlag);
            EXPECT_TRUE(parsed.get_Events().empty());
        }
    }
}

TEST(LctLog, HeaderIndex0StartsAtTheHeaderAndGoesOnAt63)
{
    // Only slots 1, 2 and 63 hold events. The unfilled slots 3 to 62 add nothing to the list, so
    // the two numbers found mark both ends of the walk, and the missing 1 shows that it stops
    // after 63 visits.
    sim::lctLogValues values = ring(0, 1, 1, 2);
    values.events[63].eventNumber = 63;
    const Bytes log = sim::lct_Ata_Log(values);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    // 63 visits: the header, then 63 down to 2; slot 1 is not reached.
    EXPECT_EQ(event_Numbers(parsed), (std::vector<uint64_t>{63, 2}));
}

TEST(LctLog, BadHeadersAreRefused)
{
    const Bytes good = sim::lct_Ata_Log(ring(2, 0, 1, 2));
    const std::vector<std::pair<const char*, Bytes>> signatures = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"LCTD in the low bytes", {0x4C, 0x43, 0x54, 0x44, 0, 0, 0, 0}},
    };
    for (const auto& [what, signature] : signatures)
    {
        Bytes log = good;
        // Overwrites just the 8 signature bytes of a fresh copy of a good log, so the refusal can
        // have no other cause.
        std::copy(signature.begin(), signature.end(), log.begin());
        const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
        EXPECT_EQ(parsed.get_Status(), STATUS_BAD_PARAMETER) << what;
        EXPECT_TRUE(parsed.get_Events().empty()) << what;
    }
    sim::lctLogValues oddSize = ring(2, 0, 1, 2);
    // The signature stays good here; the record size in the header is enough to have the log
    // refused.
    oddSize.recordSize = 4096;
    const Bytes odd = sim::lct_Ata_Log(oddSize);
    EXPECT_EQ(CLCT_Debug_Log(odd.data(), static_cast<uint32_t>(odd.size()), false).get_Status(),
              STATUS_BAD_PARAMETER);
    // No data at all leaves the status at STATUS_UNKNOWN, which keeps it apart from data that was
    // looked at and refused.
    EXPECT_EQ(CLCT_Debug_Log(nullptr, 0, false).get_Status(), STATUS_UNKNOWN);
    // The bytes are those of the good log, but 100 of them are fewer than one 128-byte ATA record,
    // so not even the header is complete.
    EXPECT_EQ(CLCT_Debug_Log(good.data(), 100, false).get_Status(), STATUS_BAD_PARAMETER);
}

TEST(LctLog, SlotsOutsideAShortLogOrWithTheOtherLayoutsSignatureAreSkipped)
{
    Bytes log = sim::lct_Ata_Log(ring(5, 0, 1, 5));
    // Slot 3 carries the SCSI form of the event signature.
    const uint8_t scsiForm[8] = {0, 0, 0, 0, 0x45, 0x56, 0x4E, 0x54};
    // An ATA record is 128 bytes and begins with its signature, so slot 3 starts at byte 384. The
    // walk passes over the slot and goes on: 5, 4, 2, 1.
    std::copy(std::begin(scsiForm), std::end(scsiForm), log.begin() + 3 * 128);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    EXPECT_EQ(event_Numbers(parsed), (std::vector<uint64_t>{5, 4, 2, 1}));
    // A log cut after slot 3 (and partway into slot 4): slots 4 and 5 are not read.
    const CLCT_Debug_Log cut(log.data(), 4 * 128 + 100, false);
    ASSERT_EQ(cut.get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(event_Numbers(cut), (std::vector<uint64_t>{2, 1}));
    // An index far past the ring reads nothing.
    sim::lctLogValues far = ring(1000000, 0, 1, 5);
    const Bytes farLog = sim::lct_Ata_Log(far);
    const CLCT_Debug_Log beyond(farLog.data(), static_cast<uint32_t>(farLog.size()), false);
    // A latest index outside the ring does not make the header bad. The index is not brought back
    // into range either, since slots 1 to 5 hold events and none is listed.
    EXPECT_EQ(beyond.get_Status(), STATUS_SUCCESS);
    EXPECT_TRUE(beyond.get_Events().empty());
}

TEST(LctLog, AtaEventJson)
{
    sim::lctLogValues values;
    values.latestIndex = 1;
    values.statusFlags = 3;
    // Bit 32 is set besides 0x500; the header JSON shows 1280, which is 0x500 alone.
    values.threshold = 0x100000500ULL;
    values.events[1] = sample_Event();
    const Bytes log = sim::lct_Ata_Log(values);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
    ASSERT_EQ(parsed.parse_LCT_Log(root.get()), STATUS_SUCCESS);
    // The whole text is compared, so the order, spelling and type of every member count. The
    // sector count FFFFFFFFh appears as the signed number -1, and the last cause repeats the full
    // mask, named bits included, because bit 40 has no name.
    EXPECT_EQ(written(root.get()),
              R"({"LCT Debug Log":{"LCT Header Information":{"Status":"LCT Debug Assist Disabled",)"
              R"("Index of most rescent LCT event":1,"Current Threshold in Milliseconds":1280,"Log Wrapped":false},)"
              R"("LCT Event Number: 7":{"Threshold value at time of Event":600,)"
              R"("Drive Activity":"Read After Write Active","Power on Hours":1000,)"
              R"("Milliseconds into the hour":"1800000","Host LBA":305419896,)"
              R"("Completion Time in Milliseconds":700,)"
              R"("LCT Cause Definitions":["Write-back committed to disc","Disc operation required error recovery",)"
              R"("Unknown LCT cause recorded 0x10000000003"],)"
              R"("Opcode of Command":"0x60","Feature Register of Command":"0x1F","Sector Count of Command":-1,)"
              R"("Raw Temperature Recorded at the time of Error":52,"Repeat Count":3}}})");
}

TEST(LctLog, ScsiEventJsonShowsTheCdbAndAnEmptyLogSaysSo)
{
    sim::lctLogValues values;
    values.latestIndex = 1;
    // A wrapped ring with the newest event in slot 1 goes on to slots 63 down to 2. They are
    // unfilled, so the JSON still has a single event.
    values.wrapped = 1;
    values.events[1] = sample_Event();
    values.events[1].causeMask = 0;
    // With activity 9 the expected event has no "Drive Activity" member at all.
    values.events[1].driveActivity = 9;
    // The largest value that is written as a number here; the sample's 1800000 comes out as text
    // in the ATA test.
    values.events[1].millisecondsIntoHour = 32767;
    const Bytes log = sim::lct_Scsi_Log(values);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), true);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
    parsed.parse_LCT_Log(root.get());
    EXPECT_EQ(written(root.get()),
              R"({"LCT Debug Log":{"LCT Header Information":{"Status":"LCT Debug Assist Enabled",)"
              R"("Index of most rescent LCT event":1,"Current Threshold in Milliseconds":500,"Log Wrapped":true},)"
              R"("LCT Event Number: 7":{"Threshold value at time of Event":600,"Power on Hours":1000,)"
              R"("Milliseconds into the hour":32767,"Host LBA":305419896,"Completion Time in Milliseconds":700,)"
              R"("LCT Cause Definitions":["No known LCT cause recorded 0x00"],)"
              R"("First 24 bytes of Command CDB":["0x28","0x00","0x01","0x02","0x03","0x04","0x00","0x00",)"
              R"("0x08","0x00","0xAB","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00",)"
              R"("0x00","0x00","0xFF"],)"
              R"("Raw Temperature Recorded at the time of Error":52,"Repeat Count":3}}})");

    // Latest index 0, not wrapped and no events: the header information is still written, and "LCT
    // Log":"Empty" stands where the events would be.
    const Bytes empty = sim::lct_Ata_Log(ring(0, 0, 1, 0));
    const CLCT_Debug_Log none(empty.data(), static_cast<uint32_t>(empty.size()), false);
    ownedNode emptyRoot(json_Node_New(JSON_TYPE_OBJECT));
    none.parse_LCT_Log(emptyRoot.get());
    EXPECT_EQ(written(emptyRoot.get()),
              R"({"LCT Debug Log":{"LCT Header Information":{"Status":"LCT Debug Assist Enabled",)"
              R"("Index of most rescent LCT event":0,"Current Threshold in Milliseconds":500,"Log Wrapped":false},)"
              R"("LCT Log":"Empty"}})");
}

TEST(LctLog, CauseDefinitionsByMask)
{
    struct row
    {
        uint64_t mask;
        const char* expected;
    };
    // Four outcomes: no bit gives the "no known" text, bit 17 gives an empty array, being neither
    // named nor reported as unknown, bits 20 and 39 give their names in bit order, and bit 40
    // gives the unknown text with the mask. The shifts need 1ULL because bits 39 and 40 do not fit
    // a 32-bit int.
    const row rows[] = {
        {0, R"({"causes":["No known LCT cause recorded 0x00"]})"},
        {1ULL << 17, R"({"causes":[]})"},
        {(1ULL << 20) | (1ULL << 39), R"({"causes":["DC Calibration occurred during TCC idle activity",)"
                                      R"("TCG Command Active for SED drives"]})"},
        {1ULL << 40, R"({"causes":["Unknown LCT cause recorded 0x10000000000"]})"},
    };
    for (const row& r : rows)
    {
        ownedNode node(json_Node_New(JSON_TYPE_OBJECT));
        // Returns 1 once the array has been added to the node and 0 for a null node, as checked
        // after the loop.
        ASSERT_EQ(add_LCT_Cause_Definitions(r.mask, node.get()), 1);
        jsonTreeNode* causes = json_Node_At(node.get(), 0);
        // Renames the added array so that the rows compare its contents and do not depend on the
        // name the function gave it.
        json_Node_Set_Name(causes, "causes");
        EXPECT_EQ(written(node.get()), r.expected) << r.mask;
    }
    EXPECT_EQ(add_LCT_Cause_Definitions(1, nullptr), 0);
    // The names: "Event" for mask 0 and bit 0, the array's own name otherwise.
    ownedNode node(json_Node_New(JSON_TYPE_OBJECT));
    // Mask 3 sets bits 0 and 1, giving one entry of each naming.
    add_LCT_Cause_Definitions(3, node.get());
    jsonTreeNode* causes = json_Node_At(node.get(), 0);
    char* first = json_Node_Name(json_Node_At(causes, 0));
    char* second = json_Node_Name(json_Node_At(causes, 1));
    EXPECT_STREQ(first, "Event");
    EXPECT_STREQ(second, "LCT Cause Definitions");
    // The names are texts the caller has to free. The checks above are EXPECTs, which do not leave
    // the test on a failure, so these calls are reached either way.
    json_Text_Free(first);
    json_Text_Free(second);
}

TEST(LctLog, UnderscoreNamesTouchOnlyTheCounterItems)
{
    // The switch is a global shared with the other tests, so its value is kept and put back. No
    // ASSERT may stand between setting and restoring it, since a failure there would return with
    // the switch still on.
    const bool before = g_parserUnderscoreNames;
    g_parserUnderscoreNames = true;
    sim::lctLogValues values;
    values.latestIndex = 1;
    values.events[1] = sample_Event();
    // 2 to the 59th, 576460752303423488, which is expected as text.
    values.events[1].powerOnHours = 0x0800000000000000ULL;
    // 2 to the 32nd, expected as a plain number under the underscore names, whereas the ordinary
    // names give text from 8000h on.
    values.events[1].millisecondsIntoHour = 0x100000000ULL;
    const Bytes log = sim::lct_Ata_Log(values);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
    parsed.parse_LCT_Log(root.get());
    // Can be restored before the tree is written: the names were settled while parse_LCT_Log built
    // the nodes.
    g_parserUnderscoreNames = before;
    const std::string json = written(root.get());
    EXPECT_NE(json.find(R"("log_wrapped":false)"), std::string::npos) << json;
    // "Drive Activity" keeps its ordinary name among the renamed counters.
    EXPECT_NE(json.find(R"({"threshold_value_at_time_of_event":600,"Drive Activity":"Read After Write Active",)"
                        R"("power_on_hours":"576460752303423488","milliseconds_into_the_hour":4294967296,)"
                        R"("host_lba":305419896,"completion_time_in_milliseconds":700,)"),
              std::string::npos)
        << json;
}

TEST(LctLog, Metrics)
{
    sim::lctLogValues values;
    values.latestIndex = 2;
    values.events[2] = sample_Event();
    // Bits 0, 5 and 31 add up to 1 + 32 + 2147483648 = 2147483681, the metric's value; their names
    // are joined by "|" in flag_expanded.
    values.events[2].causeMask = (1ULL << 0) | (1ULL << 5) | (1ULL << 31);
    values.events[1] = sample_Event();
    // Number 6 in slot 1 keeps event number and slot apart. The expected lct_index is the event
    // number, while metric_source counts the events as listed, 132 bytes each: number 7, read from
    // slot 2, comes first with 0x1:132, and number 6 follows with 0x2:264.
    values.events[1].eventNumber = 6;
    values.events[1].causeMask = 0;
    values.events[1].driveActivity = 3;
    const Bytes log = sim::lct_Scsi_Log(values);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
    ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
    ownedNode root(json_Node_New(JSON_TYPE_ARRAY));
    ASSERT_EQ(parsed.print_LCT_Metrics(root.get()), STATUS_SUCCESS);
    EXPECT_EQ(written(root.get()),
              R"([{"name":"lct_header","labels":{"lct_header":"LCTD","lct_version":"0001","lct_latest_index":"2",)"
              R"("lct_status":"active","lct_latest_threshold_ms":"500","lct_wrapped":"0","units":"flag",)"
              R"("metric_source":"scsi-log-page:0x3d,2:0x0:0"},"value":1},)"
              R"({"name":"lct_event","labels":{"metric_source":"scsi-log-page:0x3d,2:0x1:132","lct_header":"EVNT",)"
              R"("lct_index":"7","lct_threshold_ms":"600","lct_drive_activity":"2",)"
              R"("lct_drive_activity_string":"read after write active",)"
              R"("flag_expanded":"write-back committed to disc|long seek time|lct cause existed before lct cmdreceived",)"
              R"("power_on_hours":"1000.5","lct_lba":"305419896","lct_completion_time_ms":"700",)"
              R"("lct_cdb_24":"bytearray([0x28, 0x0, 0x1, 0x2, 0x3, 0x4, 0x0, 0x0, 0x8, 0x0, 0xAB, 0x0, 0x0, )"
              R"x(0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0xFF])","lct_raw_temperature":"4660",)x"
              R"("lct_repeat_count":"3","units":"flag"},"value":2147483681},)"
              R"({"name":"lct_event","labels":{"metric_source":"scsi-log-page:0x3d,2:0x2:264","lct_header":"EVNT",)"
              R"("lct_index":"6","lct_threshold_ms":"600","lct_drive_activity":"3",)"
              R"("lct_drive_activity_string":"roth RAW and background scan active",)"
              R"("flag_expanded":"no known lct cause recorded",)"
              R"("power_on_hours":"1000.5","lct_lba":"305419896","lct_completion_time_ms":"700",)"
              R"("lct_cdb_24":"bytearray([0x28, 0x0, 0x1, 0x2, 0x3, 0x4, 0x0, 0x0, 0x8, 0x0, 0xAB, 0x0, 0x0, )"
              R"x(0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0xFF])","lct_raw_temperature":"4660",)x"
              R"("lct_repeat_count":"3","units":"flag"},"value":0}])");

    // Bit 31 first: its own text; an empty list: the empty metric.
    ownedNode labels(json_Node_New(JSON_TYPE_OBJECT));
    // Called directly, since it needs nothing but a mask and a node to put the label on. Bit 45
    // has no name and adds the unknown text after that of bit 31.
    add_LCT_Cause_Flags(1ULL << 31 | 1ULL << 45, labels.get());
    EXPECT_EQ(written(labels.get()),
              R"({"flag_expanded":"lct cause existed before lct cmd received|unknown lct cause recorded"})");
    const Bytes empty = sim::lct_Ata_Log(ring(0, 0, 1, 0));
    const CLCT_Debug_Log none(empty.data(), static_cast<uint32_t>(empty.size()), false);
    ownedNode emptyRoot(json_Node_New(JSON_TYPE_ARRAY));
    none.print_LCT_Metrics(emptyRoot.get());
    // The closing bracket in the pattern makes the empty metric the last element of the array;
    // whatever stands before it is not compared.
    EXPECT_NE(written(emptyRoot.get())
                  .find(R"({"name":"lct_event","labels":{"stat_type":"lct log empty","units":"flag",)"
                        R"("metric_source":"scsi-log-page:0x3d,2, 0 ,0"},"value":0}])"),
              std::string::npos);
}

// The milliseconds into the hour are a number below 8000h and a text from
// 8000h on; only a wrapped word of exactly 1 marks the ring wrapped.
TEST(LctLog, MillisecondsAndWrappedWordAtTheirEdges)
{
    struct row
    {
        uint64_t milliseconds;
        uint64_t wrapped;
        const char* millisecondsMember;
        const char* wrappedMember;
    };
    // The first two rows sit on either side of the change from number to text, 32767 and 32768,
    // and the quotes in the pattern tell them apart. The third has a wrapped word of 2, which is
    // not 0 and still reads as false.
    const row rows[] = {
        {0x7FFF, 1, R"("Milliseconds into the hour":32767)", R"("Log Wrapped":true)"},
        {0x8000, 0, R"("Milliseconds into the hour":"32768")", R"("Log Wrapped":false)"},
        {0x7FFF, 2, R"("Milliseconds into the hour":32767)", R"("Log Wrapped":false)"},
    };
    for (const row& r : rows)
    {
        sim::lctLogValues values;
        values.latestIndex = 1;
        values.wrapped = r.wrapped;
        values.events[1] = sample_Event();
        values.events[1].millisecondsIntoHour = r.milliseconds;
        const Bytes log = sim::lct_Ata_Log(values);
        const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), false);
        // Stops the test before parsing if the log is refused; SUCCESS with a wrapped word of 2
        // also shows that the header check accepts that value.
        ASSERT_EQ(parsed.get_Status(), STATUS_SUCCESS);
        ownedNode root(json_Node_New(JSON_TYPE_OBJECT));
        parsed.parse_LCT_Log(root.get());
        const std::string text = written(root.get());
        EXPECT_NE(text.find(r.millisecondsMember), std::string::npos) << text;
        EXPECT_NE(text.find(r.wrappedMember), std::string::npos) << text;
    }
}

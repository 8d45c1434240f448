// The critical-event and field-event logs: code tables, records, the JSON
// outputs compared whole, and short or missing data.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "critical_event_log.h"
#include "field_event_log.h"
#include "parser_globals.h"
#include "scratch_dir.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

namespace
{
// Builds critical-event and field-event log images byte by byte, runs them through the two log
// parsers and checks the decoded events, the status codes and the JSON text. A test fills a byte
// buffer through the 16- and 32-bit writers and the 32-byte record writer, then hands it to a
// parser in memory or through a scratch file. The parser prints into an owned JSON root, whose
// written text is compared with the expected string, so key order and number formats count as well
// as values. The buffers start zeroed, so a slot that a test leaves alone reads as an empty
// record. The metric output is switched by a global that its test must put back.
struct nodeDeleter
{
    // Lets unique_ptr free the tree through the JSON library's own delete function, also when a
    // failed ASSERT leaves the test early.
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

// An empty JSON object for a parser to print into. An untouched one is written as {}, which lets a
// test prove that nothing was added.
ownedNode new_Root() { return ownedNode(json_Node_New(JSON_TYPE_OBJECT)); }

// Copies the library's text into a string before giving the buffer back with json_Text_Free, so
// callers have nothing to release. A null result becomes an empty string, because building a
// std::string from a null pointer is undefined.
std::string written(jsonTreeNode* node)
{
    char* text = json_Node_Write(node);
    std::string result = text ? text : "";
    json_Text_Free(text);
    return result;
}

// Writes the low byte first, in place. The vector is not grown and the index is not checked, so
// the buffer must already reach at + 2.
void le16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores the low half first, so 12345678h lies in the buffer as 78 56 34 12.
void le32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    le16(b, at, static_cast<uint16_t>(v));
    le16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// The mirror of le16 with the same signature, which lets put_Event choose between the two through
// one function pointer.
void be16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
// Stores the high half first, so 12345678h lies in the buffer as 12 34 56 78.
void be32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    be16(b, at, static_cast<uint16_t>(v >> 16));
    be16(b, at + 2, static_cast<uint16_t>(v));
}

// One 32-byte event record whose every field differs from the others.
struct eventFields
{
    // The members stand in the order of the record's bytes. Keep that order: some tests fill the
    // struct by position, and designated initializers must follow the order of declaration. The
    // zero defaults let a test name only the fields it cares about.
    uint8_t type = 0;
    uint8_t active = 0;
    uint16_t hours = 0;
    uint32_t milliseconds = 0;
    uint32_t lba = 0;
    uint32_t errorCode = 0;
    // Held as a raw byte but shown as a signed number: F6h comes out as -10 in the field-event
    // log, and FBh as 0xFFFB in the critical-event log.
    uint8_t temperature = 0;
    uint8_t derType = 0, derRetry = 0, command = 0;
    uint32_t cylinder = 0;
    uint8_t head = 0, flags = 0;
    uint16_t sector = 0, index = 0;
    // lbaHigh goes to byte 31, far from the other four LBA bytes. The field-event output joins
    // them, 9Ah and 12345678h giving 0x9A12345678, while the critical-event output shows the byte
    // on its own as "Entry LBA Byte".
    uint8_t sequence = 0, lbaHigh = 0;
};

// Lays one record over the 32 bytes from `at`, which must lie inside the buffer since nothing here
// checks it. A SCSI slot has a 4-byte parameter header in front, so callers add 4 to the slot's
// start themselves.
void put_Event(std::vector<uint8_t>& b, size_t at, const eventFields& e, bool bigEndian = false)
{
    // Only the multi-byte fields depend on the byte order. The single bytes keep the same offsets
    // in both forms, so one layout serves the ATA and the SCSI records.
    auto w16 = bigEndian ? be16 : le16;
    auto w32 = bigEndian ? be32 : le32;
    b[at] = e.type;
    b[at + 1] = e.active;
    w16(b, at + 2, e.hours);
    w32(b, at + 4, e.milliseconds);
    w32(b, at + 8, e.lba);
    w32(b, at + 12, e.errorCode);
    b[at + 16] = e.temperature;
    b[at + 17] = e.derType;
    b[at + 18] = e.derRetry;
    b[at + 19] = e.command;
    w32(b, at + 20, e.cylinder);
    b[at + 24] = e.head;
    b[at + 25] = e.flags;
    w16(b, at + 26, e.sector);
    w16(b, at + 28, e.index);
    b[at + 30] = e.sequence;
    b[at + 31] = e.lbaHigh;
}

// The values expose a wrong offset or byte order. Index 513 is 0201h and would read as 258 with
// its bytes swapped, temperature F6h is negative only as a signed byte, and head C5h has its top
// bits set, which the metric output splits off as the actuator.
const eventFields DISTINCT_EVENT = {5,   1,    300,  123456, 0x12345678, 0x000000C6, 0xF6, 2,  0x11,
                                    0x60, 0x0001E240, 0xC5, 0x07, 0x0ABC, 513, 4, 0x9A};
// DISTINCT_EVENT as the plain output shows it, in every layout that has a
// row for event type 5: each field from its own bytes.
const std::string DISTINCT_EVENT_JSON =
    R"j({"Event Type":"0x05","Event Description":"successful reallocation performed",)j"
    R"j("Active Flags":"0x01","Device Active Flag Description":"background scan in progress",)j"
    R"j("Time Stamp Hours":"300","Time Stamp Milliseconds":"123456","LBA":"0x9A12345678",)j"
    R"j("Error Code":"0x000000C6","Event Error Code Definitions":["disc operation required error recovery",)j"
    R"j("SMART threshold exceeded","data transfer paused because of HOLDs from the host",)j"
    R"j("message string sent through serial port"],"Temperature (Celsius)":-10,)j"
    R"j("DER Type Description":"emergency unload command","DER Retry":"0x11","Command For Entry":"0x60",)j"
    R"j("physical Cylinder":"0x0001E240","logical Head":"0xC5","Field Event Log Flags":"0x07",)j"
    R"j("pSector":"0x0ABC","Index":513,"Sequence Event":4})j";
} // namespace

// ---- critical-event code table ----

TEST(CriticalEventCodes, DataFileHoldsEveryRowOfTheTable)
{
    // Reads the table from the source tree, so the build must define TESSALY_SOURCE_DIR.
    std::ifstream data(std::string(TESSALY_SOURCE_DIR) + "/subprojects/tessaly-parser/data/critical_event_codes.txt");
    ASSERT_TRUE(data.is_open());
    size_t events = 0;
    size_t errors = 0;
    std::string line;
    while (std::getline(data, line))
    {
        // rfind with position 0 only tests the start of the line, and the bool it yields adds 0 or
        // 1. Lines with neither prefix are not counted.
        events += line.rfind("E\t", 0) == 0;
        errors += line.rfind("C\t", 0) == 0;
    }
    EXPECT_EQ(events, CRITICAL_EVENT_TYPE_ROWS);
    EXPECT_EQ(errors, CRITICAL_EVENT_ERROR_CODE_ROWS);

    // The row constants must agree with the data file and with what the parser holds, so a row
    // added to the file needs its constant raised too.
    CAtaCriticalEvtLog log(3);
    EXPECT_EQ(log.get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(log.get_Event_Area_Size(), 10240U);
    EXPECT_EQ(log.get_Event_Type_Count(), CRITICAL_EVENT_TYPE_ROWS + 1); // and " DOS No Cache Space Suspend"
    EXPECT_EQ(log.get_Error_Code_Count(), CRITICAL_EVENT_ERROR_CODE_ROWS);
}

// A miss must return false and leave the caller's string alone, which the "untouched" marker
// shows. The texts are compared exactly, including their leading and trailing spaces.
TEST(CriticalEventCodes, LookupsFindTheFirstRowOrNothing)
{
    CAtaCriticalEvtLog log(3);
    struct row
    {
        bool eventType;
        uint32_t code;
        bool found;
        const char* text;
    };
    // The event types probe both sides of the gap: 94 is the last row before it, 95 and 105 have
    // none, and 106 follows it. Type 262 is more than the one-byte type field of a record can
    // hold, yet the table has it. Error codes C4150183h and 84150183h differ only in bit 30, which
    // here separates the retryable text from the unretryable one.
    const row rows[] = {
        {true, 0, true, " Recoverd write error"},
        {true, 3, true, " Pending reallocation attempted LBA marked as BBM"},
        {true, 94, true, " Interface Error Trigger"},
        {true, 95, false, "untouched"},
        {true, 105, false, "untouched"},
        {true, 106, true, " Fast Flush Failure"},
        {true, 262, true, " System Sector Errors"},
        {false, 0, true, "Unknown"},
        {false, 0x26, false, "untouched"},
        {false, 0x00014001, true, "Invalid LDPC global iterations control specfieid."},
        {false, 0xC4150183, true, "RW_UNRECOVERED_SEEK - Unrecovered seek error encountered (Error is retryable)."},
        {false, 0x84150183, true, "RW_UNRECOVERED_SEEK - Unrecovered seek error encountered (Error is unretryable)."},
        {false, 0x05260083, true, "RW_INVALID_USER_LBA_01 - Perform Address Translation - Input LBA is invalid.  "},
        {false, 0x8E1D0081, true, "RW_DATA_MISCOMPARE_02 - Disc Xfr - Data miscompare error at erasure correction."},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.code);
        std::string text = "untouched";
        // The lookups take a signed code. The cast keeps the bit pattern, so codes from 80000000h
        // up are passed as negative numbers and must still match their rows.
        const bool found = r.eventType ? log.get_Event_Type_Description(static_cast<int32_t>(r.code), text)
                                       : log.get_Error_Code_Description(static_cast<int32_t>(r.code), text);
        EXPECT_EQ(found, r.found);
        EXPECT_EQ(text, r.text);
    }
    // Below version 3 even code 0 has no description, although version 3 has a row for it in both
    // tables.
    CAtaCriticalEvtLog version2(2);
    std::string text;
    EXPECT_FALSE(version2.get_Event_Type_Description(0, text));
    EXPECT_FALSE(version2.get_Error_Code_Description(0, text));
}

// ---- critical-event log ----

TEST(CriticalEventLog, KeepsRecordsWithAStampOrLBAAndPrintsThoseWithMilliseconds)
{
    // 320 slots of 32 bytes. The records sit in scattered slots so that the gaps between them, and
    // the difference between a slot number and a kept index, are put to the test.
    std::vector<uint8_t> area(10240, 0);
    put_Event(area, 0,
              {0x1C, 0x02, 0x0123, 0x00045678, 0x0ABCDEF0, 0x84150183, 0xFB, 0x01, 0x03, 0x25, 0x00001234, 0x05, 0x06,
               0x0789, 0x0A0B, 0x0C, 0x0D});
    put_Event(area, 5 * 32, {.lba = 7});                  // kept, not printed
    // Error code 26h has no row in the table, so the output must fall back to "Unknown".
    put_Event(area, 9 * 32, {.type = 3, .hours = 1, .milliseconds = 2, .errorCode = 0x26, .temperature = 25});
    put_Event(area, 12 * 32, {.type = 9, .errorCode = 0x84150183, .temperature = 40}); // empty: not kept
    put_Event(area, 319 * 32, {.type = 95, .hours = 0x1234, .milliseconds = 300}); // the last slot counts

    CAtaCriticalEvtLog log(3);
    ASSERT_EQ(log.parse_Critical_Events(area.data(), area.size()), 0);
    // Five records are written and four kept. Slot 12 has a type, an error code and a temperature
    // but neither a time stamp nor an LBA, so it counts as empty.
    ASSERT_EQ(log.get_Event_Count(), 4U);
    // Each getter at every kept index and one past the last: the value, or a
    // status with the caller's value left as it was (nothing thrown).
    struct getterCase
    {
        uint32_t index;
        opStatus status;
        uint32_t lba;
        uint32_t errorCode;
        uint8_t type;
    };
    // A pattern that none of the records holds, so a getter that writes its output despite
    // returning an error is noticed.
    constexpr uint32_t UNTOUCHED = 0xA5A5A5A5;
    // The index counts kept events, not slots: slots 0, 5, 9 and 319 become 0, 1, 2 and 3. Index 4
    // is the first one past the end, and UINT32_MAX catches a bounds check that wraps around.
    const getterCase getters[] = {
        {0, STATUS_SUCCESS, 0x0ABCDEF0, 0x84150183, 0x1C},
        {1, STATUS_SUCCESS, 7, 0, 0},
        {2, STATUS_SUCCESS, 0, 0x26, 3},
        {3, STATUS_SUCCESS, 0, 0, 95},   // the last kept event
        {4, STATUS_BAD_PARAMETER, UNTOUCHED, UNTOUCHED, 0xA5},
        {UINT32_MAX, STATUS_BAD_PARAMETER, UNTOUCHED, UNTOUCHED, 0xA5},
    };
    for (const getterCase& g : getters)
    {
        SCOPED_TRACE(g.index);
        uint32_t lba = UNTOUCHED;
        uint32_t errorCode = UNTOUCHED;
        uint8_t type = 0xA5;
        EXPECT_EQ(log.get_Event_LBA(g.index, &lba), g.status);
        EXPECT_EQ(log.get_Event_Error_Code(g.index, &errorCode), g.status);
        EXPECT_EQ(log.get_Event_Type(g.index, &type), g.status);
        EXPECT_EQ(lba, g.lba);
        EXPECT_EQ(errorCode, g.errorCode);
        EXPECT_EQ(type, g.type);
    }
    // Index 0 is valid here, so the bad-parameter status can only come from the null output
    // pointer.
    EXPECT_EQ(log.get_Event_LBA(0, nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(log.get_Event_Error_Code(0, nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(log.get_Event_Type(0, nullptr), STATUS_BAD_PARAMETER);

    ownedNode root = new_Root();
    ASSERT_EQ(log.print_Critical_Event_Log(root.get()), 0);
    // The number in "CE Log #" is the kept index, so slot 9 appears as 2 and slot 319 as 3. Number
    // 1 is missing because that event has an LBA but zero milliseconds. Type 5Fh (95) has no row
    // and prints "Unknown".
    EXPECT_EQ(written(root.get()),
              R"j({"Critical Event Log":{)j"
              R"j("CE Log #   0":{"Event Type":"0x1c","Event Discription":" Large Shock event","Active Flags":"0x02",)j"
              R"j("Time Stamp Hours":"0x123","TimeStampMS":"0x45678","LBA":"0xABCDEF0","Error Code":"0x84150183",)j"
              R"j("Error Discription":"RW_UNRECOVERED_SEEK - Unrecovered seek error encountered (Error is unretryable).",)j"
              R"j("temp":"0xFFFB","DER Type":"0x01","DER Retry":"0x03","cmd For Entry":"0x25","pCyl":"0x1234",)j"
              R"j("logical Head":"0x05","CE Log Flags":"0x06","pSector":"0x789","Count Of CE":"0xA0B",)j"
              R"j("Sequential Occurred Event":"0x0C","Entry LBA Byte":"0x0D"},)j"
              R"j("CE Log #   2":{"Event Type":"0x03","Event Discription":" Pending reallocation attempted LBA marked as BBM",)j"
              R"j("Active Flags":"0x00","Time Stamp Hours":"0x01","TimeStampMS":"0x02","LBA":"0x00","Error Code":"0x26",)j"
              R"j("Error Discription":"Unknown","temp":"0x19","DER Type":"0x00","DER Retry":"0x00","cmd For Entry":"0x00",)j"
              R"j("pCyl":"0x00","logical Head":"0x00","CE Log Flags":"0x00","pSector":"0x00","Count Of CE":"0x00",)j"
              R"j("Sequential Occurred Event":"0x00","Entry LBA Byte":"0x00"},)j"
              R"j("CE Log #   3":{"Event Type":"0x5f","Event Discription":"Unknown","Active Flags":"0x00",)j"
              R"j("Time Stamp Hours":"0x1234","TimeStampMS":"0x12C","LBA":"0x00","Error Code":"0x00",)j"
              R"j("Error Discription":"Unknown","temp":"0x00","DER Type":"0x00","DER Retry":"0x00","cmd For Entry":"0x00",)j"
              R"j("pCyl":"0x00","logical Head":"0x00","CE Log Flags":"0x00","pSector":"0x00","Count Of CE":"0x00",)j"
              R"j("Sequential Occurred Event":"0x00","Entry LBA Byte":"0x00"}}})j");

    // The hours alone keep a record as well.
    std::vector<uint8_t> hoursOnly(10240, 0);
    // Milliseconds and LBA stay zero, so only the hours can be what keeps this record.
    put_Event(hoursOnly, 0, {.type = 4, .hours = 9});
    CAtaCriticalEvtLog hoursLog(3);
    ASSERT_EQ(hoursLog.parse_Critical_Events(hoursOnly.data(), hoursOnly.size()), 0);
    EXPECT_EQ(hoursLog.get_Event_Count(), 1U);
}

TEST(CriticalEventLog, EmptyShortMissingAreasAndOldLogVersions)
{
    std::vector<uint8_t> area(10240, 0);
    // One root serves the whole test. The final comparison with {} therefore proves that none of
    // the prints, failed or not, left a node behind.
    ownedNode root = new_Root();
    {
        CAtaCriticalEvtLog log(4);
        // A full area of zeros is no parse error. The missing data shows only at the print, which
        // returns 1 and writes its message to stdout.
        EXPECT_EQ(log.parse_Critical_Events(area.data(), area.size()), 0);
        EXPECT_EQ(log.get_Event_Count(), 0U);
        testing::internal::CaptureStdout();
        EXPECT_EQ(log.print_Critical_Event_Log(root.get()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to find data");
    }
    {
        CAtaCriticalEvtLog log(3);
        testing::internal::CaptureStdout();
        EXPECT_EQ(log.parse_Critical_Events(nullptr, 10240), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to find data");
        // A cut-short area: an error, and nothing read or kept.
        put_Event(area, 0, {.type = 1, .milliseconds = 1});
        // One byte less than the 10240 the log needs. The record in slot 0 lies entirely within
        // the given length, so a count of 0 shows that the whole area is refused and not just its
        // last slot.
        EXPECT_EQ(log.parse_Critical_Events(area.data(), 10239), STATUS_INVALID_LENGTH);
        EXPECT_EQ(log.get_Event_Count(), 0U);
    }
    // The area still holds the valid record placed in slot 0 above, so the count of 0 comes from
    // the version alone. Here the print returns 0, unlike version 4 with an empty area, which
    // returns 1.
    for (int version : {0, 1, 2})
    {
        CAtaCriticalEvtLog log(version);
        EXPECT_EQ(log.parse_Critical_Events(area.data(), area.size()), 0);
        EXPECT_EQ(log.get_Event_Count(), 0U);
        EXPECT_EQ(log.print_Critical_Event_Log(root.get()), 0);
    }
    CAtaCriticalEvtLog defaulted;
    EXPECT_EQ(defaulted.parse_Critical_Events(area.data(), area.size()), 0);
    EXPECT_EQ(written(root.get()), "{}");
}

// ---- field-event log ----

TEST(FieldEventLog, SM2AreaGolden)
{
    // Slots start at byte 0 with no header in front, the form used with true as the constructor's
    // last argument.
    std::vector<uint8_t> area(10240, 0);
    put_Event(area, 0, {.type = 30});                        // no row: "vendor unique"
    put_Event(area, 12 * 32, DISTINCT_EVENT);
    // The event type alone decides whether a slot is printed. This record has hours and an LBA,
    // enough to be kept in the critical-event log, but type 0 drops it here, while slot 0 prints
    // with nothing but its type set.
    put_Event(area, 13 * 32, {.active = 1, .hours = 5, .lba = 9}); // event type 0: skipped
    CFieldEvtLog log(area.data(), 10240, true);
    ASSERT_EQ(log.get_Status(), STATUS_SUCCESS);
    ownedNode root = new_Root();
    ASSERT_EQ(log.print_Field_Event_Log(root.get()), 0);
    // The number in "Field Event #" is the slot number, padded to three places, not a count of
    // printed events: the second event printed comes from slot 12 and is shown as 12.
    EXPECT_EQ(written(root.get()),
              R"j({"Field Event Log":{)j"
              R"j("Field Event #   0":{"Event Type":"0x1E","Event Description":"vendor unique","Active Flags":"0x00",)j"
              R"j("Device Active Flag Description":"normal Drive state no special activity","Time Stamp Hours":"0",)j"
              R"j("Time Stamp Milliseconds":"0","LBA":"0x00","Error Code":"0x00000000",)j"
              R"j("Event Error Code Definitions":["no known FDE cause recorded"],"Temperature (Celsius)":0,)j"
              R"j("DER Type Description":"write not interrupted","DER Retry":"0x00","Command For Entry":"0x00",)j"
              R"j("physical Cylinder":"0x00000000","logical Head":"0x00","Field Event Log Flags":"0x00",)j"
              R"j("pSector":"0x0000","Index":0,"Sequence Event":0},)j"
              R"j("Field Event #  12":)j" +
                  DISTINCT_EVENT_JSON + "}}");

    // The last of the 320 slots is read like the others.
    std::vector<uint8_t> last(10240, 0);
    // Slot 319 starts at byte 10208 and ends exactly at byte 10240, so a loop bound one too low
    // would lose it.
    put_Event(last, 319 * 32, DISTINCT_EVENT);
    ownedNode lastRoot = new_Root();
    CFieldEvtLog(last.data(), 10240, true).print_Field_Event_Log(lastRoot.get());
    EXPECT_EQ(written(lastRoot.get()), R"j({"Field Event Log":{"Field Event # 319":)j" + DISTINCT_EVENT_JSON + "}}");

    std::vector<uint8_t> zeros(10240, 0);
    CFieldEvtLog empty(zeros.data(), 10240, true);
    ownedNode emptyRoot = new_Root();
    empty.print_Field_Event_Log(emptyRoot.get());
    // Without any event the node is still written, with a "Field Event" of "0" in place of the
    // records.
    EXPECT_EQ(written(emptyRoot.get()), R"j({"Field Event Log":{"Field Event":"0"}})j");
}

TEST(FieldEventLog, ErrorCodeDefinitionsAndDescriptions)
{
    struct row
    {
        uint32_t code;
        const char* members;
    };
    // Some neighbouring bits are read as a pair: 03000000h gives one text of its own, not the two
    // that 01000000h and 02000000h give. In the same way 0000000Ch gives a single text, different
    // from that of 00000008h. Code 0 gives the "no known" text instead of an empty list.
    const row rows[] = {
        {0x00000000, R"j(["no known FDE cause recorded"])j"},
        {0x03000000, R"j(["temperature calibration"])j"},
        {0x01000000, R"j(["servo calibration activity"])j"},
        {0x02000000, R"j(["SMART idle activity"])j"},
        {0x0000000C, R"j(["disc operation required an alternate sector access"])j"},
        {0x00000008, R"j(["read after write operation invoked"])j"},
        {0x00000040, R"j(["data transfer paused because of HOLDs from the host"])j"},
        {0x000F8001, R"j(["writeback currently committed to disc"])j"}, // bits 15-19 say nothing
        {0x80100020, R"j(["long seek time","DC calibration occurred during TCC idle activity",)j"
                     R"j("LCT cause existed before the LCT command was received"])j"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.code);
        // A new root for each row, since the definitions are added to the node passed in.
        ownedNode event = new_Root();
        CFieldEvtLog::add_Error_Code_Definitions(event.get(), r.code);
        EXPECT_EQ(written(event.get()), std::string(R"j({"Event Error Code Definitions":)j") + r.members + "}");
    }
    EXPECT_EQ(CFieldEvtLog::get_Active_Flag_Description(3), "background scan and read after write are both active");
    // Values without a text of their own are shown as reserved with the value in two hex digits,
    // so an unfamiliar flag stays visible in the output.
    EXPECT_EQ(CFieldEvtLog::get_Active_Flag_Description(4), "reserved 0x04");
    EXPECT_EQ(CFieldEvtLog::get_DER_Type_Description(0xAB), "reserved 0xAB");
}

TEST(FieldEventLog, SCSIPageFormAndNoReadPastTheData)
{
    // Page 3Dh/05h with the long header: slots from byte 20, 36 bytes each,
    // big-endian fields behind a 4-byte parameter header.
    std::vector<uint8_t> page(20 + 36 * 2, 0);
    page[0] = 0xFD;
    page[1] = 0x05;
    be16(page, 2, static_cast<uint16_t>(page.size()));
    const std::string header = "SER12345FW01";
    // In the SCSI page the serial number fills bytes 4 to 11 and the firmware revision bytes 12 to
    // 15, behind the 4-byte page header.
    std::copy(header.begin(), header.begin() + 8, page.begin() + 4);
    std::copy(header.begin() + 8, header.end(), page.begin() + 12);
    page[20] = 0x00;
    page[21] = 0x07; // parameter code 7
    put_Event(page, 20 + 4, DISTINCT_EVENT, true);
    // 108 bytes count three slots; the third (bytes 92-127) does not lie
    // within the data and is not read, though its event type byte is there.
    page.resize(108, 0);
    page[92 + 4] = 5;
    // The pointer and size are taken only now, because the resize above may have moved the
    // vector's storage. The last argument is false here, and the page form shows in is_SCSI.
    CFieldEvtLog log(page.data(), static_cast<uint32_t>(page.size()), false);
    ASSERT_TRUE(log.is_SCSI());
    ownedNode root = new_Root();
    log.print_Field_Event_Log(root.get());
    // Every multi-byte field big-endian (error code 000000C6h reads C6000000h
    // the other way round); the slots from the second on are not printed.
    EXPECT_EQ(written(root.get()),
              R"j({"Field Event Log":{"Serial Number":"SER12345","Firmware Rev":"FW01","Field Event #   0":)j" +
                  DISTINCT_EVENT_JSON + "}}");

    // Standalone ATA form: no row gives an empty description.
    std::vector<uint8_t> ata(16 + 32, 0);
    put_Event(ata, 16, {.type = 30});
    // The record starts after the 16-byte file header. Decoding needs no row for type 30; the
    // table matters only for the description.
    EXPECT_EQ(decode_Field_Event(frameBytes(ata.data() + 16, 32), false).eventType, 30);
    // A null pointer with a nonzero length must end in a failure status, not in a read.
    CFieldEvtLog none(nullptr, 100, true);
    EXPECT_EQ(none.get_Status(), STATUS_FAILURE);
}

TEST(FieldEventLog, MetricNodes)
{
    // Saves the global so that the tests that run after this one in the same process still get the
    // plain output.
    const int metric = g_metricOutput;
    g_metricOutput = 1;
    std::vector<uint8_t> area(10240, 0);
    // The sequence byte is left at 0, yet the metric value expected below is 1. The other record
    // has sequence 4 and reports 4.
    put_Event(area, 0, {.type = 84, .active = 2});
    put_Event(area, 3 * 32, DISTINCT_EVENT);
    CFieldEvtLog log(area.data(), 10240, true);
    ownedNode root = new_Root();
    log.print_Field_Event_Log(root.get());
    std::vector<uint8_t> zeros(10240, 0);
    ownedNode emptyRoot = new_Root();
    CFieldEvtLog(zeros.data(), 10240, true).print_Field_Event_Log(emptyRoot.get());
    // Restored before the first ASSERT, because a failed ASSERT returns at once and would leave
    // the metric output switched on for later tests.
    g_metricOutput = metric;

    ASSERT_EQ(json_Node_Size(root.get()), 2U);
    EXPECT_EQ(json_Node_As_Integer(json_Node_Get(json_Node_At(root.get(), 0), "value")), 1);
    char* second = json_Node_Write(json_Node_At(root.get(), 1));
    // Metric labels are strings with lower-case hex digits. Head byte C5h is split in two: its top
    // two bits give actuator 3 and the rest gives logical head 0x05, where the plain output shows
    // the whole byte.
    EXPECT_STREQ(second,
                 R"j({"name":"event_entry","labels":{"stat_type":"successful reallocation performed",)j"
                 R"j("event_type":"0x05","drive_activity":"1","time_stamp_hours":"300","event_lba":"0x9a12345678",)j"
                 R"j("error_code":"0x000000c6","temperature_celsius":"-10","event_field_0":"0x02",)j"
                 R"j("event_field_1":"0x11","command_op_code":"0x60","physical_cylinder":"0x0001e240","actuator":"3",)j"
                 R"j("logical_head":"0x05","physical_sector":"0x0abc","number_of_occurrence":"4","units":"event",)j"
                 R"j("metric_source":"scsi-log-page:0x3d,5:0x105"},"value":4})j");
    // The text belongs to the caller. The comparison above is an EXPECT, so this line is reached
    // even when it fails.
    json_Text_Free(second);
    // Unlike the plain output, the metric output adds nothing at all when the log has no events.
    EXPECT_EQ(json_Node_Size(emptyRoot.get()), 0U);
}

TEST(EventLogFiles, FormsAreToldFromTheFile)
{
    const std::string scratch = make_Test_Scratch_Dir();
    // Writes the bytes to a scratch file and returns its path. The stream is a temporary destroyed
    // at the end of its statement, so the file is flushed and closed before a parser opens it.
    auto write = [&scratch](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = scratch + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    // SCSI page (short header, slots from 16) whose page length counts one slot.
    std::vector<uint8_t> page(16 + 36 * 2, 0);
    page[0] = 0x7D;   // SPF: the subpage form
    page[1] = 0x05;
    be16(page, 2, 36);
    put_Event(page, 16 + 4, DISTINCT_EVENT, true);
    put_Event(page, 16 + 36 + 4, DISTINCT_EVENT, true); // beyond the page length
    CFieldEvtLog scsi(write("page.bin", page));
    ASSERT_EQ(scsi.get_Status(), STATUS_SUCCESS);
    EXPECT_TRUE(scsi.is_SCSI());
    // 36 is the page length field, not the 88 bytes of the file. That length limits the slots
    // read, so the complete record in the second slot must not be printed.
    EXPECT_EQ(scsi.get_Log_Size_Counted(), 36U);
    ownedNode root = new_Root();
    scsi.print_Field_Event_Log(root.get());
    const std::string text = written(root.get());
    EXPECT_NE(text.find(R"j("Field Event #   0":{"Event Type":"0x05")j"), std::string::npos) << text;
    EXPECT_EQ(text.find("Field Event #   1"), std::string::npos);

    // Standalone ATA form: a 16-byte header, then records; no row gives an
    // empty description. 79 bytes: the second slot (48-79) lacks its last byte.
    std::vector<uint8_t> ata(79, 0);
    // Here the serial number and firmware revision start at byte 0, not at byte 4 as in the SCSI
    // page. The first byte, 'Z' or 5Ah, has 1Ah in its low six bits and not 3Dh, so the file is
    // not taken for a SCSI page.
    std::copy_n("ZA1B2C3DAB12", 12, ata.begin());
    put_Event(ata, 16, {.type = 30, .milliseconds = 9});
    // Gives the cut-off slot a valid event type, so only the check of its length can keep it out
    // of the output.
    ata[48] = 5;
    CFieldEvtLog standalone(write("ata.bin", ata));
    ASSERT_EQ(standalone.get_Status(), STATUS_SUCCESS);
    EXPECT_FALSE(standalone.is_SCSI());
    ownedNode ataRoot = new_Root();
    standalone.print_Field_Event_Log(ataRoot.get());
    const std::string ataText = written(ataRoot.get());
    EXPECT_NE(ataText.find(R"j({"Field Event Log":{"Serial Number":"ZA1B2C3D","Firmware Rev":"AB12",)j"
                           R"j("Field Event #   0":{"Event Type":"0x1E","Event Description":"",)j"),
              std::string::npos)
        << ataText;
    EXPECT_EQ(ataText.find("Field Event #   1"), std::string::npos);

    // The long-header page (page byte FDh: page code 3Dh with the top bits
    // set): slots from byte 20.
    std::vector<uint8_t> longPage(20 + 36, 0);
    longPage[0] = 0xFD;
    longPage[1] = 0x05;
    be16(longPage, 2, 36);
    put_Event(longPage, 20 + 4, DISTINCT_EVENT, true);
    // The page length of 36 must be counted from the first slot at byte 20, or this only record
    // would be lost.
    CFieldEvtLog longForm(write("long.bin", longPage));
    EXPECT_TRUE(longForm.is_SCSI());
    ownedNode longRoot = new_Root();
    longForm.print_Field_Event_Log(longRoot.get());
    EXPECT_NE(written(longRoot.get()).find(R"j("Field Event #   0":)j" + DISTINCT_EVENT_JSON), std::string::npos);

    EXPECT_EQ(CFieldEvtLog(scratch + "/missing.bin").get_Status(), STATUS_FILE_OPEN_ERROR);

    // The critical-event log from a file takes the version it is given.
    std::vector<uint8_t> area(10240, 0);
    put_Event(area, 0, {.type = 1, .milliseconds = 1});
    const std::string areaPath = write("area.bin", area);
    // This constructor reads and parses the file itself, so the event can be counted without a
    // call to parse_Critical_Events.
    CAtaCriticalEvtLog critical(areaPath, 3);
    EXPECT_EQ(critical.get_Status(), STATUS_SUCCESS);
    EXPECT_EQ(critical.get_Event_Count(), 1U);
    // The same file under version 0 keeps no events, so the version comes from the argument and
    // not from the file's contents.
    CAtaCriticalEvtLog unversioned(areaPath, 0);
    EXPECT_EQ(unversioned.get_Event_Count(), 0U);
    EXPECT_EQ(CAtaCriticalEvtLog(scratch + "/missing.bin", 3).get_Status(), STATUS_FILE_OPEN_ERROR);
}

// A file is the SCSI page when byte 0 names page 3Dh in bits 5-0 (the DS flag
// in bit 7 aside) in the subpage form (SPF, bit 6) and byte 1 subpage 05h;
// only FDh 05h has the long header. Another page code or subpage, or the
// subpage without the subpage form, is the standalone ATA form.
TEST(EventLogFiles, ThePageIsToldByItsCodeWithoutTheFlagBits)
{
    const std::string scratch = make_Test_Scratch_Dir();
    const struct
    {
        uint8_t pageByte, subpage;
        bool scsi;
        size_t firstSlot;
    } rows[] = {
        {0x7D, 0x05, true, 16},  {0xFD, 0x05, true, 20},  {0x3D, 0x05, false, 16}, {0xBD, 0x05, false, 16},
        {0x3E, 0x05, false, 16}, {0xFE, 0x05, false, 16}, {0x3C, 0x05, false, 16}, {0xFD, 0x06, false, 16},
    };
    for (const auto& r : rows)
    {
        // The cast to int is needed because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << std::hex << int{r.pageByte} << "/" << int{r.subpage});
        // 56 bytes fit a record at either slot start: 16 + 4 + 32 ends at 52, and 20 + 4 + 32 ends
        // at 56.
        std::vector<uint8_t> page(20 + 36, 0);
        page[0] = r.pageByte;
        page[1] = r.subpage;
        be16(page, 2, 36);
        put_Event(page, r.firstSlot + 4, DISTINCT_EVENT, true);
        const std::string path = scratch + "/flags.bin";
        // The same path is reused for each row, so the old contents are cut away, and the
        // temporary stream closes the file before the parser opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        CFieldEvtLog log(path);
        ASSERT_EQ(log.get_Status(), STATUS_SUCCESS);
        EXPECT_EQ(log.is_SCSI(), r.scsi);
        // The two forms take their size from different places: the SCSI page from its length
        // field, 36, and the standalone form from the whole file, 56 bytes.
        EXPECT_EQ(log.get_Log_Size_Counted(), r.scsi ? 36U : page.size());
        // Only the SCSI rows hold a record laid out for the form they are read as, so the printed
        // event is checked for these alone.
        if (r.scsi)
        {
            ownedNode root = new_Root();
            log.print_Field_Event_Log(root.get());
            EXPECT_NE(written(root.get()).find(R"j("Field Event #   0":)j" + DISTINCT_EVENT_JSON), std::string::npos)
                << written(root.get());
        }
    }
}

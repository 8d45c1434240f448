// Turning runs of drive-order fields of a record into host order: every
// whole field of a run that lies inside the record, and no byte past it.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sm2_frame_bytes.h"

using namespace tessaly_parser;

TEST(SwapRecordFields, EveryWholeFieldOfEachRunInsideTheRecord)
{
    struct row
    {
        const char* what;
        size_t recordLength;
        std::vector<fieldRun> runs;
        std::vector<uint8_t> expected; // the record started as bytes 0, 1, 2, ...
    };
    const row rows[] = {
        {"five 16-bit fields", 12, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 10, 11}},
        {"a 32-bit and a 64-bit field", 12, {{0, 3, 4}, {4, 11, 8}}, {3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4}},
        {"the last 16-bit field ends with the record", 10, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8}},
        {"the last 16-bit field runs past the record", 9, {{0, 9, 2}}, {1, 0, 3, 2, 5, 4, 7, 6, 8}},
        {"a 64-bit field one byte past the record", 11, {{4, 11, 8}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a run that ends inside its last field", 12, {{0, 6, 4}}, {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const row& r : rows)
    {
        std::vector<uint8_t> record(r.recordLength);
        std::iota(record.begin(), record.end(), uint8_t{0});
        swap_Record_Fields(record.data(), record.size(), r.runs);
        EXPECT_EQ(record, r.expected) << r.what;
    }
}

// Joined runs convert exactly the fields the listed runs do, at every record
// length: runs of one width that continue each other become one, others stay.
TEST(SwapRecordFields, JoinedRunsConvertTheSameFields)
{
    constexpr fieldRun TABLE[] = {{0, 1, 2}, {2, 5, 2}, {6, 9, 4}, {10, 13, 4}, {14, 20, 4}, {21, 24, 4}, {25, 26, 2}};
    constexpr auto JOINED = join_Runs(TABLE);
    // 14-20 continues 6-13 but does not end on a field: 21-24 is not its
    // next field and stays apart.
    const std::vector<fieldRun> expected = {{0, 5, 2}, {6, 20, 4}, {21, 24, 4}, {25, 26, 2}};
    ASSERT_EQ(JOINED.count, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(JOINED.runs[i].first, expected[i].first) << i;
        EXPECT_EQ(JOINED.runs[i].last, expected[i].last) << i;
        EXPECT_EQ(JOINED.runs[i].width, expected[i].width) << i;
    }
    for (size_t length = 0; length <= 28; ++length)
    {
        std::vector<uint8_t> listed(length);
        std::iota(listed.begin(), listed.end(), uint8_t{0});
        std::vector<uint8_t> joined = listed;
        swap_Record_Fields(listed.data(), listed.size(), TABLE);
        swap_Record_Fields(joined.data(), joined.size(), JOINED.view());
        EXPECT_EQ(joined, listed) << length;
    }
}
